/*
 * Holds one colour spread over blend lanes for the target image, and paints each rasterized row
 * through walkCoverage, either filling whole runs or blending single pixels. Canvas::fillStyle
 * must call set before the rasterizer calls doBlit_ColorBlit with this data.
 */
#include "tessix/canvas/colorblit.h"

#include <algorithm>

#include "tessix/canvas/coveragewalk.h"

namespace tessix {

void ColorBlit::set(const ImageRef<RGBA>& image, uint32_t packedColor) noexcept
{
    pixels = image.pixels;
    pitch = image.pitch;
    height = std::max(image.h, 0);
    width = std::max(image.w, 0);
    color = packedColor;
    for (int i = 0; i < 8; ++i)
    {
        colorLanes[i] = uint16_t((packedColor >> (8 * (i & 3))) & 0xFF);
        // Opaque alpha gives 65280, which scales every coverage into the blend factor below.
        alphaLanes[i] = uint16_t((packedColor >> 24) * 256);
    }
}

void ColorBlit::color_blit(int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                           int32_t y) noexcept
{
    // Rows that are off the image still get walked, with an empty write range, so their deltas are
    // zeroed for the next row.
    bool visible = y >= 0 && y < height && pixels != nullptr;
    int32_t writeX0 = visible ? std::max(x0, 0) : 0;
    int32_t writeX1 = visible ? std::min(x1, width) : 0;
    RGBA* row = visible ? reinterpret_cast<RGBA*>(reinterpret_cast<uint8_t*>(pixels) +
                                                  int64_t(y) * pitch)
                        : nullptr;
    const uint32_t alpha256 = alphaLanes[0];
    const bool opaque = (color >> 24) == 255;

    auto run = [&](int32_t first, int32_t last, int64_t sum) {
        first = std::max(first, writeX0);
        last = std::min(last, writeX1);
        uint32_t v = runCoverage(sum);
        if (v <= 255 || first >= last)
            return;
        // With full alpha and coverage of 65281 or more, the colour is copied instead of blended.
        if (opaque && v >= 65281)
        {
            RGBA c = RGBA::fromPacked(color);
            std::fill(row + first, row + last, c);
            return;
        }
        // At half coverage (sum 0x4000, v 32768) with opaque alpha, a is 32640, and a channel of
        // 255 over 0 becomes 127.
        uint32_t a = (v * alpha256) >> 16;
        for (int32_t x = first; x < last; ++x)
        {
            for (int ch = 0; ch < 4; ++ch)
            {
                uint32_t dst = row[x][ch];
                uint32_t out = ((dst * (65535 - a)) >> 16) + ((colorLanes[ch] * a) >> 16);
                row[x][ch] = uint8_t(std::min<uint32_t>(out, 255));
            }
        }
    };
    auto pixel = [&](int32_t x, int64_t sum) {
        if (x < writeX0 || x >= writeX1)
            return;
        uint32_t a = (cellCoverage(sum) * alpha256) >> 16;
        for (int ch = 0; ch < 4; ++ch)
        {
            int32_t dst = row[x][ch];
            // This is the same blend as blendCoverage. It can be negative before the clamp, so it
            // uses signed arithmetic.
            int32_t out = dst + int32_t((colorLanes[ch] * a) >> 16) - int32_t((a * dst) >> 16);
            row[x][ch] = uint8_t(std::clamp(out, 0, 255));
        }
    };
    walkCoverage(deltas, mask, x0, x1, run, pixel);
}

void doBlit_ColorBlit(void* userData, int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                      int32_t y) noexcept
{
    // The userData is the ColorBlit that Canvas::fillStyle registered together with this function.
    static_cast<ColorBlit*>(userData)->color_blit(deltas, mask, x0, x1, y);
}

} // namespace tessix
