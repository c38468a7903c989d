// libFuzzer target: the resizer with sizes, channels, filter, alpha index, encoding, row
// pitches and pixels taken from the input, through the sample-level entries and through
// `ImageResizer`'s image views. Every resize either fails with the destination untouched or
// writes inside the destination rows only (the guard bytes around them and between them stay
// as they were), and a resize in linear light keeps a single-colour image single-coloured.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "fuzzsupport.h"
#include "tessix/graphics/resizer.h"
#include "tessix/graphics/stb_image_resize.h"

namespace
{

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

enum Mode
{
    kUint8,      // stbir_resize_uint8, 1 to 4 channels
    kUint8Srgb,  // stbir_resize_uint8_srgb, 1 to 4 channels, an alpha index
    kUint16,     // stbir_resize_uint16, 1 to 4 channels
    kViewRGBA8,  // ImageResizer::resizeRGBA8
    kViewL16,    // ImageResizer::resizeL16
    kViewSRGBA8, // ImageResizer::resizeSRGBA8
    kModeCount
};

struct Plan
{
    int32_t sw, sh, dw, dh, channels, filter, alpha, mode;
    bool constant, premultiplied;
    int32_t sampleBytes;
    int32_t srcPitch, dstPitch; // bytes; 0 only for packed rows in the sample-level modes
};

// The bytes of a destination image inside a guarded buffer.
struct Destination
{
    std::vector<uint8_t> bytes;
    size_t rowBytes;
    size_t pitch;
    int32_t rows;

    uint8_t* pixels() { return bytes.data() + kGuardBytes; }
    bool insideRow(size_t index) const
    {
        if (index < kGuardBytes)
            return false;
        const size_t offset = index - kGuardBytes;
        return offset / pitch < size_t(rows) && offset % pitch < rowBytes;
    }
};

bool runResize(const Plan& p, const std::vector<uint8_t>& src, Destination& dst,
               tessix::ImageResizer& resizer)
{
    const uint8_t* s = src.data();
    uint8_t* d = dst.pixels();
    auto viewOf = [](auto* pixels, int32_t w, int32_t h, int32_t pitch)
    {
        tessix::ImageRef<std::remove_cv_t<std::remove_pointer_t<decltype(pixels)>>> view;
        view.w = w;
        view.h = h;
        view.pitch = pitch;
        view.pixels = pixels;
        return view;
    };
    switch (p.mode)
    {
    case kUint8:
        return tessix::stbir_resize_uint8(s, p.sw, p.sh, p.srcPitch, d, p.dw, p.dh, p.dstPitch,
                                          p.channels, p.filter, &resizer) == 1;
    case kUint8Srgb:
        return tessix::stbir_resize_uint8_srgb(
                   s, p.sw, p.sh, p.srcPitch, d, p.dw, p.dh, p.dstPitch, p.channels, p.alpha,
                   p.premultiplied ? tessix::kStbirFlagAlphaPremultiplied : 0u, &resizer,
                   p.filter) == 1;
    case kUint16:
        return tessix::stbir_resize_uint16(reinterpret_cast<const uint16_t*>(s), p.sw, p.sh,
                                           p.srcPitch, reinterpret_cast<uint16_t*>(d), p.dw, p.dh,
                                           p.dstPitch, p.channels, p.filter, &resizer) == 1;
    case kViewRGBA8:
        return resizer.resizeRGBA8(
            viewOf(reinterpret_cast<tessix::RGBA*>(const_cast<uint8_t*>(s)), p.sw, p.sh,
                   p.srcPitch),
            viewOf(reinterpret_cast<tessix::RGBA*>(d), p.dw, p.dh, p.dstPitch), p.filter);
    case kViewL16:
        return resizer.resizeL16(
            viewOf(reinterpret_cast<tessix::L16*>(const_cast<uint8_t*>(s)), p.sw, p.sh, p.srcPitch),
            viewOf(reinterpret_cast<tessix::L16*>(d), p.dw, p.dh, p.dstPitch), p.filter);
    default:
        return resizer.resizeSRGBA8(
            viewOf(reinterpret_cast<tessix::RGBA*>(const_cast<uint8_t*>(s)), p.sw, p.sh,
                   p.srcPitch),
            viewOf(reinterpret_cast<tessix::RGBA*>(d), p.dw, p.dh, p.dstPitch), p.alpha);
    }
}

// Whether the resize is one that must succeed.
bool mustSucceed(const Plan& p)
{
    const bool sameSize = p.sw == p.dw && p.sh == p.dh;
    const bool filterKnown = p.filter >= 0 && p.filter < tessix::kStbirFilterCount;
    const bool alphaKnown = p.alpha < p.channels; // every negative index means "no alpha"
    switch (p.mode)
    {
    case kUint8:
    case kUint16:
        return filterKnown;
    case kUint8Srgb:
        return filterKnown && alphaKnown;
    case kViewRGBA8:
    case kViewL16:
        return sameSize || filterKnown; // equal sizes copy the rows
    default:
        return sameSize || alphaKnown;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 11)
        return 0;
    Plan p{};
    p.sw = 1 + data[0] % 64;
    p.sh = 1 + data[1] % 64;
    p.dw = 1 + data[2] % 96;
    p.dh = 1 + data[3] % 96;
    p.mode = data[6] % kModeCount;
    p.channels = p.mode == kViewRGBA8 || p.mode == kViewSRGBA8 ? 4
                 : p.mode == kViewL16                          ? 1
                                                               : 1 + data[4] % 4;
    p.filter = int32_t(int8_t(data[5])) % 16; // -15 .. 15: 14 and up, and below 0, are unknown
    p.alpha = int32_t(data[7] % 7) - 2;       // -2 .. 4: some past the last channel
    p.constant = (data[8] & 1) != 0;
    p.premultiplied = (data[8] & 2) != 0;
    p.sampleBytes = p.mode == kUint16 || p.mode == kViewL16 ? 2 : 1;
    // Pitches: packed (0 for the sample-level entries), or rows padded by 4 to 28 bytes.
    const int32_t srcRow = p.sw * p.channels * p.sampleBytes;
    const int32_t dstRow = p.dw * p.channels * p.sampleBytes;
    const bool views = p.mode >= kViewRGBA8;
    const int32_t srcPad = 4 * ((data[9] >> 1) & 7);
    const int32_t dstPad = 4 * ((data[9] >> 4) & 7);
    p.srcPitch = srcPad == 0 && !views ? 0 : srcRow + srcPad;
    p.dstPitch = dstPad == 0 && !views ? 0 : dstRow + dstPad;
    const uint8_t* fill = data + 10;
    const size_t fillSize = size - 10;

    const size_t srcPitchBytes = size_t(p.srcPitch != 0 ? p.srcPitch : srcRow);
    std::vector<uint8_t> src(srcPitchBytes * size_t(p.sh));
    const size_t sample = size_t(p.channels * p.sampleBytes);
    for (size_t i = 0; i < src.size(); ++i)
    {
        const size_t inRow = i % srcPitchBytes;
        src[i] = p.constant ? fill[inRow % sample % fillSize] : fill[i % fillSize];
    }

    Destination dst;
    dst.rowBytes = size_t(dstRow);
    dst.pitch = size_t(p.dstPitch != 0 ? p.dstPitch : dstRow);
    dst.rows = p.dh;
    dst.bytes.assign(kGuardBytes + dst.pitch * size_t(p.dh) + kGuardBytes, kGuard);

    tessix::ImageResizer resizer;
    const std::vector<uint8_t> before = src;
    const bool ok = runResize(p, src, dst, resizer);

    TESSIX_FUZZ_CHECK(ok == mustSucceed(p));
    // Nothing outside the destination rows changes, and nothing at all on failure.
    for (size_t i = 0; i < dst.bytes.size(); ++i)
        if (!ok || !dst.insideRow(i))
            TESSIX_FUZZ_CHECK(dst.bytes[i] == kGuard);
    TESSIX_FUZZ_CHECK(src == before);
    if (!ok)
        return 0;

    // In linear light the weights of every output sample sum to one, so a single colour
    // stays exactly what it was, whatever the filter.
    const bool linear = p.mode == kUint8 || p.mode == kUint16 || p.mode == kViewRGBA8 ||
                        p.mode == kViewL16 || (p.sw == p.dw && p.sh == p.dh);
    if (p.constant && linear)
        for (int32_t y = 0; y < p.dh; ++y)
        {
            const uint8_t* row = dst.pixels() + size_t(y) * dst.pitch;
            for (size_t i = 0; i < dst.rowBytes; ++i)
                TESSIX_FUZZ_CHECK(row[i] == src[i % sample]);
        }
    return 0;
}
