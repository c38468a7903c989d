/*
 * Composites a private RGBA copy of an image over the raw layer, stretched to the element's size.
 * setImage copies the pixels and invalidates the scaled copy. onDrawRaw rebuilds that copy lazily
 * through updateScaledCopy, then alpha-blends it inside each dirty rectangle. contains reports no
 * point inside, so pointer hit-testing never picks this layer.
 */
#include "tavrin/gui/rawlayer.h"

#include <cstring>

#include "tessix/graphics/draw.h"

namespace tavrin
{

using tessix::box2i;
using tessix::RGBA;

UIRawLayer::UIRawLayer(tessix::UIContext* context) noexcept
    : UIElement(context, UIElement::drawsRawFlag)
{
}

void UIRawLayer::setImage(tessix::ImageRef<RGBA> image) noexcept
{
    // An empty image leaves a 0 × 0 source, which updateScaledCopy refuses, so nothing is drawn.
    const int32_t w = image.isEmpty() ? 0 : image.w;
    const int32_t h = image.isEmpty() ? 0 : image.h;
    source_.size(w, h);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(source_.scanline(y), image.scanline(y), size_t(w) * sizeof(RGBA));
    scaledValid_ = false;
    setDirtyWhole();
}

bool UIRawLayer::contains(int x, int y)
{
    (void)x;
    (void)y;
    // Every point is outside, whatever the position.
    return false;
}

bool UIRawLayer::updateScaledCopy() noexcept
{
    const int32_t w = getPosition().width();
    const int32_t h = getPosition().height();
    if (hasScaledCopy())
        return true;
    scaledValid_ = false;
    if (w <= 0 || h <= 0 || source_.width <= 0 || source_.height <= 0)
        return false;
    scaled_.size(w, h);
    // At equal sizes the rows are copied directly. Otherwise the resizer's result decides
    // validity; on failure the next draw tries again.
    if (w == source_.width && h == source_.height)
    {
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(scaled_.scanline(y), source_.scanline(y), size_t(w) * sizeof(RGBA));
        scaledValid_ = true;
    }
    else
    {
        scaledValid_ = resizer_.resizeRGBA8(source_.toRef(), scaled_.toRef());
    }
    return scaledValid_;
}

void UIRawLayer::onDrawRaw(tessix::ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    if (!updateScaledCopy())
        return;
    for (const box2i& dirty : dirtyRects)
    {
        // Also clipped to the scaled copy, so a rawMap larger than the element never reads past
        // it.
        const box2i box =
            dirty.intersection(rawMap.bounds()).intersection(scaled_.toRef().bounds());
        for (int32_t y = box.min.y; y < box.max.y; ++y)
        {
            RGBA* dst = rawMap.scanline(y);
            const RGBA* src = scaled_.scanline(y);
            for (int32_t x = box.min.x; x < box.max.x; ++x)
                dst[x] = tessix::blendRGBA(src[x], dst[x], src[x].a);
        }
    }
}

} // namespace tavrin
