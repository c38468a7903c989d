// The JPEG decoder's row conversions: one pixel row of the current MCU row, from the sample
// blocks to grey bytes or R, G, B, 255 quadruples, 16 pixels at a time (SSE2 where built,
// else through the colour tables).

#include <cstdint>
#include <cstring>

#include "tessix/graphics/jpegdecoder.h"
#include "tessix/graphics/jpegsimd.h"

namespace tessix::jpeg
{

namespace
{

inline uint8_t clampSample(int32_t v) noexcept
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Converts the 16 pixels that start at pixel x into `dest`, or only the first
// `pixels` - x of them when the row ends inside the group.
void emit16(const jpeg_decoder& d, const uint8_t* y0, const uint8_t* y1, const uint8_t* cb0,
            const uint8_t* cb1, const uint8_t* cr0, const uint8_t* cr1, bool halfChroma,
            uint8_t* dest, int32_t x, int32_t pixels) noexcept
{
    uint8_t group[64];
    uint8_t* out = x + 16 <= pixels ? dest + x * 4 : group;
    if constexpr (simd::kEnabled)
        simd::yccToRgba16(y0, y1, cb0, cb1, cr0, cr1, halfChroma, out);
    else
        yccToRgba16Portable(d, y0, y1, cb0, cb1, cr0, cr1, halfChroma, out);
    if (out == group)
        memcpy(dest + x * 4, group, size_t(pixels - x) * 4);
}

} // namespace

void yccToRgba16Portable(const jpeg_decoder& d, const uint8_t* y0, const uint8_t* y1,
                         const uint8_t* cb0, const uint8_t* cb1, const uint8_t* cr0,
                         const uint8_t* cr1, bool halfChroma, uint8_t* out) noexcept
{
    for (int32_t x = 0; x < 16; ++x)
    {
        const int32_t y = x < 8 ? y0[x] : y1[x - 8];
        const int32_t at = halfChroma ? x >> 1 : x & 7;
        const int32_t cb = halfChroma || x < 8 ? cb0[at] : cb1[at];
        const int32_t cr = halfChroma || x < 8 ? cr0[at] : cr1[at];
        out[x * 4 + 0] = clampSample(y + d.cr_r[cr]);
        out[x * 4 + 1] = clampSample(y + ((d.cr_g[cr] + d.cb_g[cb]) >> 16));
        out[x * 4 + 2] = clampSample(y + d.cb_b[cb]);
        out[x * 4 + 3] = 255;
    }
}

void jpeg_decoder::fillColourTables() noexcept
{
    for (int32_t i = 0; i < 256; ++i)
    {
        const int32_t k = i - 128;
        cr_r[i] = (91881 * k + 32768) >> 16;
        cb_b[i] = (116130 * k + 32768) >> 16;
        cr_g[i] = -46802 * k;
        cb_g[i] = -22554 * k + 32768;
    }
}

const uint8_t* jpeg_decoder::convertRow() noexcept
{
    const int32_t mcuPixels = upsample_in_dct || frame_layout == 2 ? 16 : 8;
    convertRowTo(out_line0, frame_mcus_x * mcuPixels);
    return out_line0;
}

void jpeg_decoder::convertRowTo(uint8_t* dest, int32_t pixels) noexcept
{
    const int32_t t = mcu_height - mcu_rows_left;
    const uint8_t* src = block_samples;
    if (upsample_in_dct)
    {
        // 12 blocks an MCU: Y0-Y3, then Cb and Cr each as four quarter blocks; row t runs
        // through the left and right block of quarter row t / 8.
        const int32_t at = (t >> 3) * 2 * 64 + (t & 7) * 8;
        for (int32_t x = 0; x < pixels; x += 16, src += 12 * 64)
        {
            const uint8_t* y = src + at;
            emit16(*this, y, y + 64, y + 256, y + 320, y + 512, y + 576, false, dest, x, pixels);
        }
        return;
    }
    switch (frame_layout)
    {
    case 0:
        for (int32_t x = 0; x < pixels; x += 8, src += 64)
            memcpy(dest + x, src + t * 8, size_t(pixels - x < 8 ? pixels - x : 8));
        return;
    case 1:
    {
        // 3 blocks an MCU of 8 pixels; two MCUs make a group (the second repeats the first
        // when the row has an odd count, and is then cut off).
        const int32_t mcus = (pixels + 7) / 8;
        for (int32_t m = 0; m < mcus; m += 2)
        {
            const uint8_t* a = src + m * 3 * 64 + t * 8;
            const uint8_t* b = m + 1 < mcus ? a + 3 * 64 : a;
            emit16(*this, a, b, a + 64, b + 64, a + 128, b + 128, false, dest, m * 8, pixels);
        }
        return;
    }
    case 2:
        // 4 blocks an MCU of 16 pixels: Y0, Y1, then Cb and Cr at half the width.
        for (int32_t x = 0; x < pixels; x += 16, src += 4 * 64)
        {
            const uint8_t* y = src + t * 8;
            emit16(*this, y, y + 64, y + 128, y + 128, y + 192, y + 192, true, dest, x, pixels);
        }
        return;
    default:
    {
        // 4 blocks an MCU of 8 x 16 pixels: Y0 over Y1, then Cb and Cr at half the height.
        const int32_t mcus = (pixels + 7) / 8;
        const int32_t luma = (t >> 3) * 64 + (t & 7) * 8;
        const int32_t chroma = (t >> 1) * 8;
        for (int32_t m = 0; m < mcus; m += 2)
        {
            const uint8_t* a = src + m * 4 * 64;
            const uint8_t* b = m + 1 < mcus ? a + 4 * 64 : a;
            emit16(*this, a + luma, b + luma, a + 128 + chroma, b + 128 + chroma, a + 192 + chroma,
                   b + 192 + chroma, false, dest, m * 8, pixels);
        }
        return;
    }
    }
}

} // namespace tessix::jpeg
