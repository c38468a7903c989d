// libFuzzer target: the QOI decoder on arbitrary bytes, with every channel request.
// Headers above a pixel cap are skipped so that a large but valid header cannot exhaust the
// fuzzing machine; the decoder's own limits are tested by the unit tests.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "tessix/graphics/qoi.h"

namespace
{

constexpr uint64_t kFuzzPixelCap = uint64_t(1) << 22;

uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 24)
        return 0;
    if (size >= 12 &&
        uint64_t(readBigEndian32(data + 4)) * readBigEndian32(data + 8) > kFuzzPixelCap)
        return 0;
    for (int channels : {0, 3, 4})
    {
        tessix::qoi_desc desc{};
        uint8_t* pixels = tessix::qoi_decode(data, int32_t(size), &desc, channels);
        if (pixels != nullptr)
        {
            // The whole buffer is as large as the header says.
            const size_t bytes =
                size_t(desc.width) * desc.height * size_t(channels == 0 ? desc.channels : channels);
            volatile uint8_t sink = pixels[bytes - 1];
            (void)sink;
            free(pixels);
        }
    }
    return 0;
}
