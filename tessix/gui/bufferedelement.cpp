/*
 * Elements that draw themselves into private buffers the size of their position, then blend the
 * dirty parts of those buffers into the frame's layers on every draw. Each `setDirty` or
 * `setDirtyWhole` call also sets `mustBeRedrawn_`. A draw first resizes the buffers when the
 * position's size changed, which also sets the flag, then takes the flag with an exchange. When it
 * was set, the draw clears the buffers and calls the element's `onDrawBuffered*` hook. Finally it
 * copies each dirty box, pixel by pixel, weighted by the opacity planes the hook filled. Frames
 * with no mark only copy.
 */
#include "tessix/gui/bufferedelement.h"

#include <algorithm>

namespace tessix
{

namespace
{

// 8-bit blend with rounding: m = 255 reproduces the buffer exactly.
inline uint8_t blend8(uint32_t src, uint32_t dst, uint32_t m) noexcept
{
    // Example: with m = 255, (src*255 + 127)/255 gives src exactly. With m = 128, src 200 and dst
    // 0, the result is 25727/255 = 100.
    return uint8_t((src * m + dst * (255 - m) + 127) / 255);
}

inline RGBA blendPixel(RGBA src, RGBA dst, uint32_t m) noexcept
{
    return RGBA{blend8(src.r, dst.r, m), blend8(src.g, dst.g, m), blend8(src.b, dst.b, m),
                blend8(src.a, dst.a, m)};
}

// 16-bit blend. Unsigned: 65535 * 65535 + 32768 does not fit a signed int, but the sum of both
// products never exceeds 65535 * 65535 + 32768 < 2^32.
inline uint16_t blend16(uint32_t src, uint32_t dst, uint32_t m8) noexcept
{
    // Multiplying by 257 maps the 8-bit opacity range 0..255 onto 0..65535, the scale of the
    // 16-bit values.
    const uint32_t m = m8 * 257;
    return uint16_t((src * m + dst * (65535 - m) + 32768) >> 16);
}

template <class T> void fillImage(OwnedImage<T>& image, T value) noexcept
{
    for (int32_t y = 0; y < image.height; ++y)
        std::fill_n(image.scanline(y), image.width, value);
}

// The offset from a cropped view's origin to the element's own origin: the frame's layer
// starts at (0, 0), so an element hanging over its left or top edge is cropped there.
vec2i bufferOffset(const box2i& position) noexcept
{
    // Example: a position whose min is (-5, 3) gives offset (5, 0). Buffer column 5 lands on layer
    // column 0, and the first five columns are never copied.
    return vec2i{std::max(0, -position.min.x), std::max(0, -position.min.y)};
}

// The part of a view-local dirty box that the element's buffers cover, in buffer coordinates.
box2i toBuffer(const box2i& r, vec2i offset, int32_t w, int32_t h) noexcept
{
    // Intersecting with the buffer's extent keeps the copy loops from indexing past the buffers
    // for dirty boxes larger than the element.
    return r.translate(offset).intersection(box2i::rectangle(0, 0, w, h));
}

} // namespace

// ---- PBR ----------------------------------------------------------------------------------

UIBufferedElementPBR::UIBufferedElementPBR(UIContext* context, uint32_t flags) noexcept
    : UIElement(context, flags)
{
}

void UIBufferedElementPBR::setDirtyWhole(UILayer layer)
{
    UIElement::setDirtyWhole(layer);
    // The release store pairs with the acquire-release exchange in `onDrawPBR`, so the draw that
    // takes the flag sees the state behind the mark.
    mustBeRedrawn_.store(true, std::memory_order_release);
}

void UIBufferedElementPBR::setDirty(box2i rect, UILayer layer)
{
    UIElement::setDirty(rect, layer);
    mustBeRedrawn_.store(true, std::memory_order_release);
}

void UIBufferedElementPBR::redrawContent() noexcept
{
    // Opacities start at 0, so a pixel the hook does not paint leaves the layer untouched,
    // whatever the colour defaults below hold.
    fillImage(diffuseOpacity, L8{0});
    fillImage(depthOpacity, L8{0});
    fillImage(materialOpacity, L8{0});
    fillImage(diffuseBuffer, RGBA{128, 128, 128, 0});
    fillImage(depthBuffer, L16{15000});
    fillImage(materialBuffer, RGBA{128, 255, 128, 255});
    onDrawBufferedPBR(diffuseBuffer.toRef(), depthBuffer.toRef(), materialBuffer.toRef(),
                      diffuseOpacity.toRef(), depthOpacity.toRef(), materialOpacity.toRef());
}

void UIBufferedElementPBR::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                                     ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    const box2i& position = getPosition();
    const int32_t w = position.width();
    const int32_t h = position.height();
    // The buffers have just been resized, so the flag forces a full redraw before any of their
    // pixels are copied.
    if (diffuseBuffer.width != w || diffuseBuffer.height != h)
    {
        diffuseBuffer.size(w, h);
        depthBuffer.size(w, h);
        materialBuffer.size(w, h);
        diffuseOpacity.size(w, h);
        depthOpacity.size(w, h);
        materialOpacity.size(w, h);
        mustBeRedrawn_.store(true, std::memory_order_release);
    }
    // Taken before drawing: a mark that lands meanwhile sets the flag again for next frame.
    if (mustBeRedrawn_.exchange(false, std::memory_order_acq_rel))
        redrawContent();

    const vec2i offset = bufferOffset(position);
    for (const box2i& r : dirtyRects)
    {
        const box2i b = toBuffer(r, offset, w, h);
        for (int32_t y = b.min.y; y < b.max.y; ++y)
        {
            // Buffer row y maps to layer row y - offset.y, the reverse of the translation in
            // `toBuffer`.
            const int32_t ly = y - offset.y;
            RGBA* diffuse = diffuseMap.scanline(ly);
            L16* depth = depthMap.scanline(ly);
            RGBA* material = materialMap.scanline(ly);
            const RGBA* srcDiffuse = diffuseBuffer.scanline(y);
            const L16* srcDepth = depthBuffer.scanline(y);
            const RGBA* srcMaterial = materialBuffer.scanline(y);
            const L8* opDiffuse = diffuseOpacity.scanline(y);
            const L8* opDepth = depthOpacity.scanline(y);
            const L8* opMaterial = materialOpacity.scanline(y);
            for (int32_t x = b.min.x; x < b.max.x; ++x)
            {
                const int32_t lx = x - offset.x;
                // An opacity of 0 skips the blend and leaves the layer pixel as it was.
                if (uint32_t m = opDiffuse[x].l)
                    diffuse[lx] = blendPixel(srcDiffuse[x], diffuse[lx], m);
                if (uint32_t m = opDepth[x].l)
                    depth[lx].l = blend16(srcDepth[x].l, depth[lx].l, m);
                if (uint32_t m = opMaterial[x].l)
                    material[lx] = blendPixel(srcMaterial[x], material[lx], m);
            }
        }
    }
}

// ---- Raw ----------------------------------------------------------------------------------

UIBufferedElementRaw::UIBufferedElementRaw(UIContext* context, uint32_t flags) noexcept
    : UIElement(context, flags)
{
}

void UIBufferedElementRaw::setDirtyWhole(UILayer layer)
{
    UIElement::setDirtyWhole(layer);
    mustBeRedrawn_.store(true, std::memory_order_release);
}

void UIBufferedElementRaw::setDirty(box2i rect, UILayer layer)
{
    UIElement::setDirty(rect, layer);
    mustBeRedrawn_.store(true, std::memory_order_release);
}

void UIBufferedElementRaw::onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    const box2i& position = getPosition();
    const int32_t w = position.width();
    const int32_t h = position.height();
    if (rawBuffer.width != w || rawBuffer.height != h)
    {
        rawBuffer.size(w, h);
        opacity.size(w, h);
        mustBeRedrawn_.store(true, std::memory_order_release);
    }
    // Same sequence as the PBR path: the flag is taken before drawing, and a raw pixel counts only
    // where the hook raises its opacity.
    if (mustBeRedrawn_.exchange(false, std::memory_order_acq_rel))
    {
        fillImage(opacity, L8{0});
        fillImage(rawBuffer, RGBA{0, 0, 0, 255});
        onDrawBufferedRaw(rawBuffer.toRef(), opacity.toRef());
    }

    const vec2i offset = bufferOffset(position);
    for (const box2i& r : dirtyRects)
    {
        const box2i b = toBuffer(r, offset, w, h);
        for (int32_t y = b.min.y; y < b.max.y; ++y)
        {
            // The same buffer-to-layer mapping as in `onDrawPBR`: buffer (x, y) blends into layer
            // (x - offset.x, y - offset.y).
            RGBA* dst = rawMap.scanline(y - offset.y);
            const RGBA* src = rawBuffer.scanline(y);
            const L8* op = opacity.scanline(y);
            for (int32_t x = b.min.x; x < b.max.x; ++x)
                if (uint32_t m = op[x].l)
                    dst[x - offset.x] = blendPixel(src[x], dst[x - offset.x], m);
        }
    }
}

} // namespace tessix
