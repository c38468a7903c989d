// libFuzzer target: the image loaders (PNG, QOI and JPEG, chosen by signature) on arbitrary
// bytes. Inputs whose header asks for more than a pixel cap are skipped so that a large but
// valid header cannot exhaust the fuzzing machine.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"

namespace
{

constexpr uint64_t kFuzzPixelCap = uint64_t(1) << 22;

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The largest width x height that any header-like field of the input announces: the PNG
// IHDR, the QOI header, and every JPEG start-of-frame marker.
uint64_t announcedPixels(const uint8_t* d, size_t n)
{
    uint64_t most = 0;
    if (n >= 24 && memcmp(d + 12, "IHDR", 4) == 0)
        most = uint64_t(be32(d + 16)) * be32(d + 20);
    if (n >= 12 && memcmp(d, "qoif", 4) == 0)
        most = uint64_t(be32(d + 4)) * be32(d + 8);
    for (size_t i = 0; i + 9 <= n; ++i)
        if (d[i] == 0xFF && d[i + 1] >= 0xC0 && d[i + 1] <= 0xCF && d[i + 1] != 0xC4 &&
            d[i + 1] != 0xC8 && d[i + 1] != 0xCC)
        {
            uint64_t h = uint64_t(d[i + 5]) << 8 | d[i + 6];
            uint64_t w = uint64_t(d[i + 7]) << 8 | d[i + 8];
            if (w * h > most)
                most = w * h;
        }
    return most;
}

template <class T> void touchAndFree(tessix::OwnedImage<T>* image)
{
    if ((image->width == 0) != (image->buffer == nullptr))
        abort(); // a size without pixels, or pixels without a size
    if (image->buffer != nullptr)
    {
        volatile uint8_t sink = reinterpret_cast<uint8_t*>(image->scanline(image->height - 1))[0];
        (void)sink;
    }
    tessix::destroyFree(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 24 || announcedPixels(data, size) > kFuzzPixelCap)
        return 0;
    touchAndFree(tessix::loadOwnedImage(data, size));
    touchAndFree(tessix::loadOwnedImageDepth(data, size));
    const int channels = size > 0 ? 1 + data[size - 1] % 4 : 4;
    tessix::IFImage raw = tessix::readImageFromMem(data, size, channels);
    if ((raw.pixels == nullptr) != (raw.pixelsLength == 0))
        abort();
    if (raw.pixels != nullptr)
    {
        volatile uint8_t sink = raw.pixels[raw.pixelsLength - 1];
        (void)sink;
    }
    free(raw.pixels);
    return 0;
}
