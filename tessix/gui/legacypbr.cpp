/// The physically based compositor: its passes' settings, the checks every tile passes before
/// a kernel sees it, the choice of code path, and the per-thread buffers.

#include "tessix/gui/legacypbr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "tessix/core/heap.h"
#include "tessix/gui/legacypbr_kernels.h"

namespace tessix
{

namespace
{

// Maps each code path to its kernel table; a null result means the path is not available in this
// build or on this processor.
const PBRKernels* kernelsFor(PBRInstructionSet set) noexcept
{
    switch (set)
    {
    case PBRInstructionSet::scalar:
        return scalarPBRKernels();
    case PBRInstructionSet::sse2:
        return sse2PBRKernels();
    case PBRInstructionSet::avx2:
        return avx2PBRKernels();
    }
    return nullptr;
}

// Rounds up to the next multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16.
int32_t roundUpTo8(int32_t v) noexcept
{
    return (v + 7) & ~7;
}

// True when `image` holds the tile and rows of `paddedWidth` pixels.
template <class T>
bool holdsTile(const OwnedImage<T>* image, const box2i& tile, int32_t paddedWidth) noexcept
{
    // The pitch is in bytes, so it is compared with paddedWidth times the pixel size; the 64-bit
    // products keep a large width from overflowing.
    return image != nullptr && image->pixels != nullptr && image->width >= tile.width() &&
           image->height >= tile.height() &&
           int64_t(image->pitch) >= int64_t(paddedWidth) * int64_t(sizeof(T));
}

// Fills `t` from the buffers when the tile can be run safely.
bool checkTile(int32_t threadIndex, const box2i& tile, const CompositorPassBuffers& b,
               PBRTile& t) noexcept
{
    // Rejects an empty tile or one that starts at a negative coordinate before any buffer is
    // touched.
    if (tile.empty() || tile.min.x < 0 || tile.min.y < 0)
        return false;
    // The thread index must select an existing entry in each per-thread array.
    if (threadIndex < 0 || threadIndex >= b.numThreadBuffers || b.normalBuffers == nullptr ||
        b.accumBuffers == nullptr || b.scratchBuffers == nullptr)
        return false;
    // Each layer needs at least level 0, which is read just below.
    if (b.diffuseMap == nullptr || b.materialMap == nullptr || b.depthMap == nullptr ||
        b.diffuseMap->numLevels() == 0 || b.materialMap->numLevels() == 0 ||
        b.depthMap->numLevels() == 0 || b.outputBuf.pixels == nullptr)
        return false;
    t.tile = tile;
    t.output = b.outputBuf;
    t.diffuseMap = b.diffuseMap;
    t.materialMap = b.materialMap;
    t.depthMap = b.depthMap;
    t.diffuse0 = b.diffuseMap->levels[0];
    t.material0 = b.materialMap->levels[0];
    t.depth0 = b.depthMap->levels[0];
    // The usable area is the smallest width and height among the output and the three level-0
    // layers: an 800 x 600 output with a 790-wide diffuse layer allows only 790 columns.
    const box2i inside = box2i::rectangle(
        0, 0, std::min({t.output.w, t.diffuse0->width, t.material0->width, t.depth0->width}),
        std::min({t.output.h, t.diffuse0->height, t.material0->height, t.depth0->height}));
    if (!inside.contains(tile) || t.diffuse0->pixels == nullptr || t.material0->pixels == nullptr ||
        t.depth0->pixels == nullptr)
        return false;
    t.normals = b.normalBuffers[threadIndex];
    t.accum = b.accumBuffers[threadIndex];
    t.scratch = b.scratchBuffers[threadIndex];
    // Kernels may work on whole groups of 8 pixels, so a 13-pixel tile is processed as 16 and each
    // per-thread buffer must hold that many per row.
    t.paddedWidth = roundUpTo8(tile.width());
    t.threadIndex = threadIndex;
    return holdsTile(t.normals, tile, t.paddedWidth) && holdsTile(t.accum, tile, t.paddedWidth) &&
           holdsTile(t.scratch, tile, t.paddedWidth);
}

} // namespace

bool isPBRInstructionSetSupported(PBRInstructionSet set) noexcept
{
    // A path counts as supported exactly when its kernel table exists.
    return kernelsFor(set) != nullptr;
}

PBRInstructionSet bestPBRInstructionSet() noexcept
{
    // Tries the widest path first; scalar is the fallback and is returned without being checked.
    if (avx2PBRKernels() != nullptr)
        return PBRInstructionSet::avx2;
    if (sse2PBRKernels() != nullptr)
        return PBRInstructionSet::sse2;
    return PBRInstructionSet::scalar;
}

// ---------------------------------------------------------------------------------------
// Passes

PBRPass::PBRPass(int32_t threads) noexcept
    : CompositorPass(threads)
{
    // Each pass starts on the fastest path; the compositor can switch all passes later.
    useInstructionSet(bestPBRInstructionSet());
}

bool PBRPass::useInstructionSet(PBRInstructionSet set) noexcept
{
    // On an unsupported set, both the kernels and set_ keep their previous values.
    const PBRKernels* k = kernelsFor(set);
    if (k == nullptr)
        return false;
    kernels = k;
    set_ = set;
    return true;
}

void PBRPass::render(int32_t threadIndex, box2i tile, const CompositorPassBuffers& buffers) noexcept
{
    PBRTile t;
    // A tile that fails any check is skipped silently, so this pass adds nothing there.
    if (checkTile(threadIndex, tile, buffers, t))
        renderTile(t);
}

void PassComputeNormal::renderTile(const PBRTile& t) noexcept
{
    kernels->computeNormal(t);
}

void PassAmbientOcclusion::renderTile(const PBRTile& t) noexcept
{
    kernels->ambientOcclusion(t, ambientLight);
}

void PassObliqueShadowLight::renderTile(const PBRTile& t) noexcept
{
    kernels->obliqueShadow(t, light1Color);
}

void PassDirectionalLight::renderTile(const PBRTile& t) noexcept
{
    kernels->directional(t, light2Dir, light2Color);
}

PassSpecularLight::PassSpecularLight(int32_t threads) noexcept
    : PBRPass(threads)
{
    // Roughness byte 255 gives exp(0) x 2.24 = 2.24, and byte 0 gives exp(5.5) x 2.24, about 548,
    // so smoother surfaces get sharper highlights.
    for (int32_t i = 0; i < 256; ++i)
        exponentTable[i] = std::exp(5.5f * (1.0f - float(i) / 255.0f)) * 0.8f * 2.8f;
}

void PassSpecularLight::resizeBuffers(int32_t width, int32_t, int32_t, int32_t) noexcept
{
    // A negative width is treated as 0, which releases the lines instead of sizing them.
    lineWidth_ = std::max(width, 0);
    if (lineWidth_ == 0)
    {
        lines_ = Vec<float>();
        return;
    }
    // Three lines per thread: 4 threads and width 1000 give 12000 floats.
    lines_.resize(size_t(numThreads) * 3 * size_t(lineWidth_));
}

void PassSpecularLight::renderTile(const PBRTile& t) noexcept
{
    // The lines are indexed by UI column: a tile beyond the sized width has none.
    if (t.tile.max.x > lineWidth_ || t.threadIndex >= numThreads)
        return;
    // Each thread's slice starts at threadIndex x 3 x lineWidth_, so threads never share lines;
    // the dot, exponent and energy lines sit at offsets 0, lineWidth_ and 2 x lineWidth_.
    float* lines = lines_.ptr() + size_t(t.threadIndex) * 3 * size_t(lineWidth_);
    PBRSpecularParams p;
    p.direction = light3Dir;
    p.color = light3Color;
    p.exponentTable = exponentTable;
    p.dotLine = lines;
    p.exponentLine = lines + lineWidth_;
    p.energyLine = lines + 2 * size_t(lineWidth_);
    kernels->specular(t, p);
}

PassSkyboxReflections::~PassSkyboxReflections()
{
    // The pass owns the whole skybox mipmap, including the image it took over as level 0.
    destroyFree(skybox_);
}

void PassSkyboxReflections::setSkybox(OwnedImage<RGBA>* image) noexcept
{
    // The old skybox is released and the pointer cleared first, so every early return below leaves
    // the pass with no skybox.
    destroyFree(skybox_);
    skybox_ = nullptr;
    if (image == nullptr)
        return;
    // A failed decode gives a 0 x 0 image: it has no level 0 to build a pyramid from.
    if (image->width <= 0 || image->height <= 0 || image->pixels == nullptr)
    {
        // The rejected image is still freed here, because ownership passes to this call in every
        // case.
        destroyFree(image);
        return;
    }
    Mipmap<RGBA>* mipmap = mallocNew<Mipmap<RGBA>>();
    // Sizing the mipmap creates its own level 0, which is freed and replaced by the caller's image
    // so that the pixels are not copied.
    mipmap->size(12, image->width, image->height);
    destroyFree(mipmap->levels[0]);
    mipmap->levels[0] = image;
    for (int32_t level = 1; level < mipmap->numLevels(); ++level)
    {
        const OwnedImage<RGBA>* above = mipmap->levels[size_t(level - 1)];
        // Each level is filtered from the one above it: levels 1 and 2 use the box filter, deeper
        // levels the cubic one.
        const Mipmap<RGBA>::Quality quality =
            level <= 2 ? MipmapQuality::box : MipmapQuality::cubic;
        mipmap->generateNextLevel(quality, above->toRef().bounds(), level);
    }
    skybox_ = mipmap;
}

void PassSkyboxReflections::renderTile(const PBRTile& t) noexcept
{
    // With no skybox set, this pass leaves the accumulation untouched.
    if (skybox_ != nullptr)
        kernels->skybox(t, *skybox_, amount);
}

void PassEmissiveContribution::renderTile(const PBRTile& t) noexcept
{
    kernels->emissive(t);
}

void PassClampAndConvertTo8bit::renderTile(const PBRTile& t) noexcept
{
    kernels->convert(t);
}

// ---------------------------------------------------------------------------------------
// The compositor

PBRCompositor::PBRCompositor(CompositorCreationContext* context) noexcept
    : MultipassCompositor(context)
{
    // One normal, accumulation and scratch image per pool thread; they have no size until
    // resizeBuffers runs.
    const int32_t n = numThreads();
    for (int32_t i = 0; i < n; ++i)
    {
        normalBuffers.pushBack(mallocNew<OwnedImage<RGBf>>());
        accumBuffers.pushBack(mallocNew<OwnedImage<RGBAf>>());
        scratchBuffers.pushBack(mallocNew<OwnedImage<Lf>>());
    }
    normal_ = mallocNew<PassComputeNormal>(n);
    ambient_ = mallocNew<PassAmbientOcclusion>(n);
    shadow_ = mallocNew<PassObliqueShadowLight>(n);
    directional_ = mallocNew<PassDirectionalLight>(n);
    specular_ = mallocNew<PassSpecularLight>(n);
    skybox_ = mallocNew<PassSkyboxReflections>(n);
    emissive_ = mallocNew<PassEmissiveContribution>(n);
    conversion_ = mallocNew<PassClampAndConvertTo8bit>(n);
    // Passes run in the order they are added: normals first, since later passes read the normal
    // and curvature buffers, and the 8-bit conversion last.
    addPass(normal_);
    addPass(ambient_);
    addPass(shadow_);
    addPass(directional_);
    addPass(specular_);
    addPass(skybox_);
    addPass(emissive_);
    addPass(conversion_);
}

// Only the per-thread images are freed here.
PBRCompositor::~PBRCompositor()
{
    // The passes go with the base class; the per-thread images are this class's own.
    for (OwnedImage<RGBf>* image : normalBuffers)
        destroyFree(image);
    for (OwnedImage<RGBAf>* image : accumBuffers)
        destroyFree(image);
    for (OwnedImage<Lf>* image : scratchBuffers)
        destroyFree(image);
}

void PBRCompositor::resizeBuffers(int32_t width, int32_t height, int32_t tileWidth,
                                  int32_t tileHeight) noexcept
{
    // The pad is computed from tileWidth_ and tileHeight_ after the base call. A 60-pixel tile
    // width gives a pad of 4, so rows hold the 64 pixels that holdsTile requires.
    MultipassCompositor::resizeBuffers(width, height, tileWidth, tileHeight);
    // Rows are padded to a multiple of 8 pixels so that vector code may fill whole groups.
    const int32_t pad = roundUpTo8(tileWidth_) - tileWidth_;
    // All three arrays were filled together in the constructor, so the accumulation array's length
    // indexes the other two as well.
    for (size_t i = 0; i < accumBuffers.length(); ++i)
    {
        normalBuffers[i]->size(tileWidth_, tileHeight_, 0, pad, 16);
        accumBuffers[i]->size(tileWidth_, tileHeight_, 0, pad, 16);
        scratchBuffers[i]->size(tileWidth_, tileHeight_, 0, pad, 16);
    }
}

void PBRCompositor::compositeTile(ImageRef<RGBA> output, std::span<const box2i> areas,
                                  const Mipmap<RGBA>& diffuse, const Mipmap<RGBA>& material,
                                  const Mipmap<L16>& depth) noexcept
{
    CompositorPassBuffers buffers;
    buffers.outputBuf = output;
    buffers.diffuseMap = &diffuse;
    buffers.materialMap = &material;
    buffers.depthMap = &depth;
    buffers.normalBuffers = normalBuffers.ptr();
    buffers.accumBuffers = accumBuffers.ptr();
    buffers.scratchBuffers = scratchBuffers.ptr();
    buffers.numThreadBuffers = int32_t(accumBuffers.length());

    auto task = [&](int32_t i, int32_t threadIndex)
    {
        // Each area is clipped against the output and the layers; an empty result, an unsized
        // tile, or a thread with no buffers does nothing.
        const box2i area = clipArea(areas[size_t(i)], output, diffuse, material, depth);
        if (area.empty() || tileWidth_ <= 0 || tileHeight_ <= 0 ||
            threadIndex >= buffers.numThreadBuffers)
            return;
        // Only this thread's accumulation buffer is touched, so threads working on different areas
        // never share one.
        OwnedImage<RGBAf>* accum = accumBuffers[size_t(threadIndex)];
        // An area is meant to be one tile; a larger one is lit in tile-sized pieces.
        for (int32_t y = area.min.y; y < area.max.y; y += tileHeight_)
            for (int32_t x = area.min.x; x < area.max.x; x += tileWidth_)
            {
                // The last piece is cut at the area's edge: an area spanning x 0..150 with
                // 64-pixel tiles gives 0..64, 64..128 and 128..150.
                const box2i tile = box2i::rectangle(x, y, std::min(x + tileWidth_, area.max.x),
                                                    std::min(y + tileHeight_, area.max.y));
                // The clear covers the padded width, so a 22-pixel tile clears 24 pixels per row,
                // and the vector lanes past the tile start from zero.
                const size_t rowBytes = size_t(roundUpTo8(tile.width())) * sizeof(RGBAf);
                for (int32_t row = 0; row < tile.height(); ++row)
                    std::memset(accum->scanline(row), 0, rowBytes);
                // Each pass checks the tile again in render before its kernel runs.
                runPasses(threadIndex, tile, buffers);
            }
    };
    // The area count is clamped to INT_MAX because the callback takes an int32_t index.
    forEachArea(int32_t(std::min<size_t>(areas.size(), INT_MAX)), task);
}

// Each setter writes straight into the pass without locking, so it must not run while tiles are
// being lit.
void PBRCompositor::light1Color(vec3f color) noexcept
{
    shadow_->light1Color = color;
}

void PBRCompositor::light2Dir(vec3f direction) noexcept
{
    directional_->light2Dir = direction;
}

void PBRCompositor::light2Color(vec3f color) noexcept
{
    directional_->light2Color = color;
}

void PBRCompositor::light3Dir(vec3f direction) noexcept
{
    specular_->light3Dir = direction;
}

void PBRCompositor::light3Color(vec3f color) noexcept
{
    specular_->light3Color = color;
}

void PBRCompositor::skyboxAmount(float amount) noexcept
{
    skybox_->amount = amount;
}

void PBRCompositor::ambientLight(float amount) noexcept
{
    ambient_->ambientLight = amount;
}

bool PBRCompositor::useInstructionSet(PBRInstructionSet set) noexcept
{
    // Support is checked before any pass changes, so an unsupported set leaves every pass on its
    // current path; the per-pass results are not needed after that.
    if (!isPBRInstructionSetSupported(set))
        return false;
    for (PBRPass* p : {static_cast<PBRPass*>(normal_), static_cast<PBRPass*>(ambient_),
                       static_cast<PBRPass*>(shadow_), static_cast<PBRPass*>(directional_),
                       static_cast<PBRPass*>(specular_), static_cast<PBRPass*>(skybox_),
                       static_cast<PBRPass*>(emissive_), static_cast<PBRPass*>(conversion_)})
        p->useInstructionSet(set);
    return true;
}

} // namespace tessix
