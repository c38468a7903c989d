// libFuzzer target: the resizer with sizes, channels, filter, alpha index, encoding and
// pixels taken from the input. Checks that every resize either fails cleanly or writes only
// inside the destination, and that a constant source stays constant.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessix/graphics/resizer.h"
#include "tessix/graphics/stb_image_resize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    const int32_t sw = 1 + data[0] % 64, sh = 1 + data[1] % 64;
    const int32_t dw = 1 + data[2] % 96, dh = 1 + data[3] % 96;
    const int32_t channels = 1 + data[4] % 4;
    const int32_t filter = data[5] % 16; // 14 and 15 must fail
    const int32_t mode = data[6] % 3;    // 8-bit linear, 8-bit sRGB, 16-bit
    const int32_t alpha = int32_t(data[7] % (channels + 1)) - 1;
    const bool constant = data[8] & 1;
    const uint8_t* fill = data + 9;
    const size_t fillSize = size - 9;

    const int32_t sampleBytes = mode == 2 ? 2 : 1;
    std::vector<uint8_t> src(size_t(sw) * sh * channels * sampleBytes);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] =
            constant ? fill[i % size_t(channels * sampleBytes) % fillSize] : fill[i % fillSize];
    // A guard band after the destination catches writes past its end.
    const size_t dstBytes = size_t(dw) * dh * channels * sampleBytes;
    std::vector<uint8_t> dst(dstBytes + 64, 0xA5);

    tessix::ImageResizer resizer;
    int32_t ok = 0;
    if (mode == 0)
        ok = tessix::stbir_resize_uint8(src.data(), sw, sh, 0, dst.data(), dw, dh, 0, channels,
                                        filter, &resizer);
    else if (mode == 1)
        ok = tessix::stbir_resize_uint8_srgb(src.data(), sw, sh, 0, dst.data(), dw, dh, 0, channels,
                                             alpha, 0, &resizer, filter);
    else
        ok = tessix::stbir_resize_uint16(reinterpret_cast<const uint16_t*>(src.data()), sw, sh, 0,
                                         reinterpret_cast<uint16_t*>(dst.data()), dw, dh, 0,
                                         channels, filter, &resizer);

    if ((filter >= tessix::kStbirFilterCount) == (ok == 1))
        abort();
    for (size_t i = dstBytes; i < dst.size(); ++i)
        if (dst[i] != 0xA5)
            abort();
    if (!ok)
    {
        for (size_t i = 0; i < dstBytes; ++i)
            if (dst[i] != 0xA5)
                abort();
        return 0;
    }
    // Linear resizes keep a constant image constant, whatever the filter.
    if (constant && mode != 1)
        for (size_t i = 0; i < dstBytes; ++i)
            if (dst[i] != src[i % size_t(channels * sampleBytes)])
                abort();
    return 0;
}
