/// The multipass compositor framework.

#include "tessix/gui/compositor.h"

#include <algorithm>
#include <climits>

#include "tessix/core/heap.h"

namespace tessix
{

// Clamps the thread count to at least 1, so a pass made with 0 or a negative count still has one
// valid thread index.
CompositorPass::CompositorPass(int32_t threads) noexcept
    : numThreads(std::max(threads, 1))
{
}

// The default keeps nothing per size; passes with per-size state override it.
void CompositorPass::resizeBuffers(int32_t, int32_t, int32_t, int32_t) noexcept {}

MultipassCompositor::MultipassCompositor(CompositorCreationContext* context) noexcept
    : threadPool_(context != nullptr ? context->threadPool : nullptr)
{
    // With no pool, or a pool that reports fewer than 1 thread, the count is 1, matching
    // forEachArea's inline loop that passes thread index 0.
    numThreads_ = threadPool_ != nullptr ? std::max(threadPool_->numThreads(), 1) : 1;
}

MultipassCompositor::~MultipassCompositor()
{
    // Passes are owned from addPass on and are destroyed in the order they were added.
    for (CompositorPass* p : passes)
        destroyFree(p);
}

void MultipassCompositor::addPass(CompositorPass* pass) noexcept
{
    if (pass != nullptr)
        passes.pushBack(pass);
}

void MultipassCompositor::resizeBuffers(int32_t width, int32_t height, int32_t tileWidth,
                                        int32_t tileHeight) noexcept
{
    // Negative sizes become 0; while the width or height is 0, clipArea turns every area empty and
    // nothing is lit.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    tileWidth_ = std::max(tileWidth, 0);
    tileHeight_ = std::max(tileHeight, 0);
    for (CompositorPass* p : passes)
        p->resizeBuffers(width_, height_, tileWidth_, tileHeight_);
}

void MultipassCompositor::compositeTile(ImageRef<RGBA> output, std::span<const box2i> areas,
                                        const Mipmap<RGBA>& diffuse, const Mipmap<RGBA>& material,
                                        const Mipmap<L16>& depth) noexcept
{
    CompositorPassBuffers buffers;
    buffers.outputBuf = output;
    buffers.diffuseMap = &diffuse;
    buffers.materialMap = &material;
    buffers.depthMap = &depth;
    // The lambda captures by reference; the per-thread buffer arrays stay null with a count of 0.
    auto task = [&](int32_t i, int32_t threadIndex)
    {
        // Each area is clipped on its own. Example: area (90,90)-(200,200), output 128x128, resize
        // size 100x100 gives (90,90)-(100,100); an area fully outside becomes empty and is
        // skipped.
        box2i tile = clipArea(areas[size_t(i)], output, diffuse, material, depth);
        if (!tile.empty())
            runPasses(threadIndex, tile, buffers);
    };
    // Indices are int32_t, so the count is capped at INT_MAX.
    forEachArea(int32_t(std::min<size_t>(areas.size(), INT_MAX)), task);
}

ThreadPool* MultipassCompositor::threadPool() noexcept
{
    return threadPool_;
}

int32_t MultipassCompositor::numPasses() const noexcept
{
    return int32_t(passes.length());
}

CompositorPass* MultipassCompositor::pass(int32_t index) const noexcept
{
    if (index < 0 || size_t(index) >= passes.length())
        return nullptr;
    return passes[size_t(index)];
}

box2i MultipassCompositor::clipArea(const box2i& area, const ImageRef<RGBA>& output,
                                    const Mipmap<RGBA>& diffuse, const Mipmap<RGBA>& material,
                                    const Mipmap<L16>& depth) const noexcept
{
    // A layer with no levels has no level 0 to clip against, so every area becomes empty.
    if (diffuse.numLevels() == 0 || material.numLevels() == 0 || depth.numLevels() == 0)
        return box2i{};
    const OwnedImage<RGBA>* d = diffuse.levels[0];
    const OwnedImage<RGBA>* m = material.levels[0];
    const OwnedImage<L16>* z = depth.levels[0];
    // The smallest width of the output, the three level-0 images and the recorded size, so a tile
    // never reaches past any of them.
    int32_t w = std::min({output.w, d->width, m->width, z->width, width_});
    int32_t h = std::min({output.h, d->height, m->height, z->height, height_});
    // A null output forces width 0, which empties every area.
    if (output.pixels == nullptr)
        w = 0;
    return area.intersection(box2i::rectangle(0, 0, std::max(w, 0), std::max(h, 0)));
}

void MultipassCompositor::runPasses(int32_t threadIndex, box2i tile,
                                    const CompositorPassBuffers& buffers) noexcept
{
    // Passes run in the order they were added; a disabled pass is skipped for this tile.
    for (CompositorPass* p : passes)
        if (p->enabled)
            p->render(threadIndex, tile, buffers);
}

} // namespace tessix
