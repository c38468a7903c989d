#pragma once
/// The compositor interface and the multipass framework.
///
/// A compositor turns the three lit layers that the elements paint (diffuse colour whose alpha
/// says how much a pixel emits, 16-bit depth, material) into the 8-bit image that the window
/// shows. It is handed the dirty area as tiles and lights them in parallel on the editor's
/// thread pool. `MultipassCompositor` runs an ordered list of `CompositorPass` objects over
/// each tile; the physically based compositor of legacypbr.h builds on it.

#include <cstdint>
#include <span>

#include "tessix/core/threadpool.h"
#include "tessix/core/vec.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/mipmap.h"
#include "tessix/math/box.h"

namespace tessix
{

/// What a compositor is built with. [ui-thread]
struct CompositorCreationContext
{
    ThreadPool* threadPool = nullptr; ///< the editor's pool; not owned, outlives the compositor
};

/// Turns the lit layers into the 8-bit output image, one batch of tiles per call.
class ICompositor
{
public:
    virtual ~ICompositor() = default;

    /// Sizes the internal buffers for a user interface of width x height pixels lit in tiles
    /// of at most tileWidth x tileHeight. Called on every editor resize before any frame;
    /// sizes below 0 count as 0. [ui-thread, allocates]
    virtual void resizeBuffers(int32_t width, int32_t height, int32_t tileWidth,
                               int32_t tileHeight) noexcept = 0;

    /// Lights every area into `output` at the same coordinates and returns when all are done.
    /// The areas must not overlap; each is meant to be at most one tile. Parts of an area that
    /// lie outside the output, outside level 0 of any layer or beyond the size given to
    /// `resizeBuffers` are left out, and an area larger than a tile is lit tile by tile, so bad
    /// geometry never reaches memory outside the images. Nothing may write the mipmaps or the
    /// output during the call. [ui-thread; runs the tiles on the thread pool]
    virtual void compositeTile(ImageRef<RGBA> output, std::span<const box2i> areas,
                               const Mipmap<RGBA>& diffuse, const Mipmap<RGBA>& material,
                               const Mipmap<L16>& depth) noexcept = 0;
};

/// Everything a pass sees for one tile. The per-thread arrays hold `numThreadBuffers` images
/// each (or are null with a count of 0 when the compositor brings none); pixel (x, y) of the
/// tile is element (x - tile.min.x, y - tile.min.y) of the thread's images.
struct CompositorPassBuffers
{
    ImageRef<RGBA> outputBuf;                         ///< output view, absolute UI coordinates
    const Mipmap<RGBA>* diffuseMap = nullptr;         ///< colour; alpha = emission
    const Mipmap<RGBA>* materialMap = nullptr;        ///< roughness, metalness, specular, physical
    const Mipmap<L16>* depthMap = nullptr;            ///< larger = nearer the viewer
    OwnedImage<RGBf>* const* normalBuffers = nullptr; ///< per thread, tile-sized: normals
    OwnedImage<RGBAf>* const* accumBuffers = nullptr; ///< per thread, tile-sized: light sum
    OwnedImage<Lf>* const* scratchBuffers = nullptr;  ///< per thread, tile-sized: curvature
    int32_t numThreadBuffers = 0;                     ///< entries of each per-thread array
};

/// One step of a multipass compositor. A pass runs concurrently for different tiles on the
/// pool's threads; it writes only its own thread's buffers and the output pixels of its tile.
class CompositorPass
{
public:
    /// `numThreads` is the pool's worker count, the number of thread indices `render` sees.
    explicit CompositorPass(int32_t numThreads) noexcept;
    virtual ~CompositorPass() = default;
    CompositorPass(const CompositorPass&) = delete;
    CompositorPass& operator=(const CompositorPass&) = delete;

    /// Sizes what the pass keeps per UI size. Default: nothing. [ui-thread, allocates]
    virtual void resizeBuffers(int32_t width, int32_t height, int32_t tileWidth,
                               int32_t tileHeight) noexcept;

    /// Runs the pass over `tile` on the thread with index `threadIndex`. [pool thread]
    virtual void render(int32_t threadIndex, box2i tile,
                        const CompositorPassBuffers& buffers) noexcept = 0;

    int32_t numThreads = 1; ///< the pool's thread count when the pass was made
    bool enabled = true;    ///< a disabled pass is skipped; change it between frames only
};

/// A compositor that runs its passes in order over each tile. It owns the passes.
class MultipassCompositor : public ICompositor
{
public:
    /// Stores the pool (which must outlive the compositor; a null pool runs everything on the
    /// calling thread). [ui-thread]
    explicit MultipassCompositor(CompositorCreationContext* context) noexcept;
    /// Destroys every pass.
    ~MultipassCompositor() override;
    MultipassCompositor(const MultipassCompositor&) = delete;
    MultipassCompositor& operator=(const MultipassCompositor&) = delete;

    /// Appends `pass` (made with `mallocNew`); the compositor owns and destroys it from now on.
    /// Null is ignored. [ui-thread, allocates]
    virtual void addPass(CompositorPass* pass) noexcept;

    /// Every pass's `resizeBuffers` with the same arguments; also records the size that
    /// `compositeTile` clips to.
    void resizeBuffers(int32_t width, int32_t height, int32_t tileWidth,
                       int32_t tileHeight) noexcept override;

    /// Runs the enabled passes over each area, in parallel, with no per-thread buffers and no
    /// clearing (for compositors that bring their own buffers).
    void compositeTile(ImageRef<RGBA> output, std::span<const box2i> areas,
                       const Mipmap<RGBA>& diffuse, const Mipmap<RGBA>& material,
                       const Mipmap<L16>& depth) noexcept override;

    /// The pool given at construction (not owned). [any-thread]
    virtual ThreadPool* threadPool() noexcept;

    /// Number of passes, and pass i in running order (null outside the range). [ui-thread]
    int32_t numPasses() const noexcept;
    CompositorPass* pass(int32_t index) const noexcept;

    /// The pool's worker count, at least 1. [any-thread]
    int32_t numThreads() const noexcept { return numThreads_; }

protected:
    /// The part of `area` that every image of the call holds: the output, level 0 of the three
    /// layers and the size given to `resizeBuffers`. May be empty.
    box2i clipArea(const box2i& area, const ImageRef<RGBA>& output, const Mipmap<RGBA>& diffuse,
                   const Mipmap<RGBA>& material, const Mipmap<L16>& depth) const noexcept;

    /// Runs the enabled passes over `tile` in order.
    void runPasses(int32_t threadIndex, box2i tile, const CompositorPassBuffers& buffers) noexcept;

    /// Runs task(areaIndex, threadIndex) for every area on the pool (or inline without one).
    template <class F> void forEachArea(int32_t count, F& task) noexcept;

    ThreadPool* threadPool_ = nullptr;
    Vec<CompositorPass*> passes;
    int32_t numThreads_ = 1;
    int32_t width_ = 0; ///< size of the last `resizeBuffers`
    int32_t height_ = 0;
    int32_t tileWidth_ = 0;
    int32_t tileHeight_ = 0;
};

template <class F> void MultipassCompositor::forEachArea(int32_t count, F& task) noexcept
{
    if (threadPool_ != nullptr)
    {
        threadPool_->parallelFor(count, task);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        task(i, 0);
}

} // namespace tessix
