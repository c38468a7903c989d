#include "tessix/pbrwidgets/pbrbackgroundgui.h"

#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/compositor.h"
#include "tessix/gui/legacypbr.h"

namespace tessix
{

namespace
{

// Destroys a decoded image and clears the pointer.
template <class T> void freeImage(OwnedImage<T>*& image) noexcept
{
    if (image != nullptr)
        destroyFree(image);
    image = nullptr;
}

// A decoded image, or null when decoding failed (the loaders give 0 x 0 then).
template <class T> OwnedImage<T>* keepIfDecoded(OwnedImage<T>* image) noexcept
{
    if (image != nullptr && image->width > 0 && image->height > 0)
        return image;
    freeImage(image);
    return nullptr;
}

template <class T> void fillImage(OwnedImage<T>& image, T value) noexcept
{
    for (int32_t y = 0; y < image.height; ++y)
    {
        T* row = image.scanline(y);
        for (int32_t x = 0; x < image.width; ++x)
            row[x] = value;
    }
}

// Scales `source` into `target` (already sized) with `resize`; a missing source, or a resize
// that cannot run, paints `fallback` instead, so the layer never shows uninitialised memory.
template <class T, class Resize>
void scaleOrFill(const OwnedImage<T>* source, OwnedImage<T>& target, T fallback,
                 Resize resize) noexcept
{
    if (source == nullptr || !resize(source->toRef(), target.toRef()))
        fillImage(target, fallback);
}

// Copies the rows of `box` from `source` into `target`; both cover the same area.
template <class T>
void copyBox(const OwnedImage<T>& source, ImageRef<T> target, const box2i& box) noexcept
{
    const size_t bytes = size_t(box.width()) * sizeof(T);
    for (int32_t y = box.min.y; y < box.max.y; ++y)
        std::memcpy(target.scanline(y) + box.min.x, source.scanline(y) + box.min.x, bytes);
}

} // namespace

PBRBackgroundGUI::PBRBackgroundGUI(SizeConstraints constraints, const BackgroundImageBytes& images,
                                   int poolThreads) noexcept
    : GUIGraphics(constraints, drawsPBRFlag | animatedFlag, poolThreads)
    , images_(images)
{
    applySkybox();
}

PBRBackgroundGUI::~PBRBackgroundGUI()
{
    // The window's threads draw through `onDrawPBR`, which uses this part of the object.
    closeUI();
    freeBackgroundImages();
}

void PBRBackgroundGUI::applySkybox() noexcept
{
    auto* multipass = dynamic_cast<MultipassCompositor*>(getCompositor());
    if (multipass == nullptr)
        return;
    for (int32_t i = 0; i < multipass->numPasses(); ++i)
        if (auto* pass = dynamic_cast<PassSkyboxReflections*>(multipass->pass(i)))
            // Each pass owns and frees its skybox, so each gets its own copy. A skybox that
            // fails to decode leaves the pass without reflections.
            pass->setSkybox(loadOwnedImage(images_.skybox.data(), images_.skybox.size()));
}

void PBRBackgroundGUI::loadBackgroundImages(std::span<const uint8_t> basecolor,
                                            std::span<const uint8_t> emissive,
                                            std::span<const uint8_t> material,
                                            std::span<const uint8_t> depth) noexcept
{
    freeBackgroundImages();
    fullDiffuse = keepIfDecoded(loadOwnedImage(basecolor.data(), basecolor.size()));
    if (fullDiffuse != nullptr)
    {
        IFImage glow = readImageFromMem(emissive.data(), emissive.size(), 1);
        // The emissive image must match the base colour pixel for pixel; when it does not
        // (or fails to decode), the panel simply does not glow.
        const bool matches =
            glow.pixels != nullptr && glow.w == fullDiffuse->width && glow.h == fullDiffuse->height;
        for (int32_t y = 0; y < fullDiffuse->height; ++y)
        {
            RGBA* row = fullDiffuse->scanline(y);
            const uint8_t* grey = matches ? glow.pixels + size_t(y) * size_t(glow.w) : nullptr;
            for (int32_t x = 0; x < fullDiffuse->width; ++x)
                row[x].a = grey != nullptr ? grey[x] : 0;
        }
        std::free(glow.pixels);
    }
    fullMaterial = keepIfDecoded(loadOwnedImage(material.data(), material.size()));
    fullDepth = keepIfDecoded(loadOwnedImageDepth(depth.data(), depth.size()));
}

void PBRBackgroundGUI::freeBackgroundImages() noexcept
{
    freeImage(fullDiffuse);
    freeImage(fullMaterial);
    freeImage(fullDepth);
}

void PBRBackgroundGUI::rebuildScaledLayers(int32_t w, int32_t h) noexcept
{
    loadBackgroundImages(images_.basecolor, images_.emissive, images_.material, images_.depth);
    resizedDiffuse.size(w, h);
    resizedMaterial.size(w, h);
    resizedDepth.size(w, h);
    {
        // A fresh resizer: its scratch is freed as soon as the layers are scaled.
        ImageResizer resizer;
        scaleOrFill(fullDiffuse, resizedDiffuse, kFallbackDiffuse,
                    [&](ImageRef<RGBA> s, ImageRef<RGBA> d)
                    { return resizer.resizeRGBA8(s, d, 11); });
        scaleOrFill(fullMaterial, resizedMaterial, kFallbackMaterial,
                    [&](ImageRef<RGBA> s, ImageRef<RGBA> d)
                    { return resizer.resizeRGBA8(s, d, 0); });
        scaleOrFill(fullDepth, resizedDepth, L16{kFallbackDepth},
                    [&](ImageRef<L16> s, ImageRef<L16> d) { return resizer.resizeL16(s, d, 13); });
    }
    forceResize = false;
    freeBackgroundImages();
}

void PBRBackgroundGUI::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                                 ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    const int32_t w = getPosition().width();
    const int32_t h = getPosition().height();
    if (w <= 0 || h <= 0)
        return;
    if (forceResize || resizedDiffuse.width != w || resizedDiffuse.height != h)
        rebuildScaledLayers(w, h);
    // The boxes come cropped to the element's views; clip again so that no box can reach
    // past the scaled layers or any of the three views.
    const box2i whole = box2i::rectangle(0, 0, w, h)
                            .intersection(diffuseMap.bounds())
                            .intersection(depthMap.bounds())
                            .intersection(materialMap.bounds());
    for (const box2i& dirty : dirtyRects)
    {
        const box2i box = dirty.intersection(whole);
        if (box.empty())
            continue;
        copyBox(resizedDiffuse, diffuseMap, box);
        copyBox(resizedDepth, depthMap, box);
        copyBox(resizedMaterial, materialMap, box);
    }
}

void PBRBackgroundGUI::reflow() {}

} // namespace tessix
