// libFuzzer target: the image loaders (PNG, QOI and JPEG, chosen by signature) on arbitrary
// bytes: `loadOwnedImage`, `loadOwnedImageDepth` and `readImageFromMem` with every channel
// count. A result is either empty all through or a whole image: never a size without pixels
// or pixels without a size, and every pixel row readable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzzsupport.h"
#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"

namespace
{

template <class T> void checkAndFree(tessix::OwnedImage<T>* image)
{
    TESSIX_FUZZ_CHECK(image != nullptr);
    if (image->buffer == nullptr)
    {
        TESSIX_FUZZ_CHECK(image->width == 0 && image->height == 0);
    }
    else
    {
        TESSIX_FUZZ_CHECK(image->width >= 1 && image->width <= tessix::kMaxImageDimension);
        TESSIX_FUZZ_CHECK(image->height >= 1 && image->height <= tessix::kMaxImageDimension);
        TESSIX_FUZZ_CHECK(int64_t(image->pitch) >= int64_t(image->width) * int64_t(sizeof(T)));
        // First and last pixel of the image: ASan reports a buffer shorter than the size.
        volatile uint8_t first = reinterpret_cast<uint8_t*>(image->scanline(0))[0];
        const T* lastRow = image->scanline(image->height - 1);
        volatile uint8_t last = reinterpret_cast<const uint8_t*>(lastRow + image->width)[-1];
        (void)first;
        (void)last;
    }
    tessix::destroyFree(image);
}

void checkRaw(const uint8_t* data, size_t size, int32_t channels)
{
    tessix::IFImage raw = tessix::readImageFromMem(data, size, channels);
    if (raw.pixels == nullptr)
    {
        TESSIX_FUZZ_CHECK(raw.w == 0 && raw.h == 0 && raw.pixelsLength == 0 && raw.channels == 0);
        return;
    }
    TESSIX_FUZZ_CHECK(channels >= 1 && channels <= 4 && raw.channels == channels);
    TESSIX_FUZZ_CHECK(raw.w >= 1 && raw.w <= tessix::kMaxImageDimension);
    TESSIX_FUZZ_CHECK(raw.h >= 1 && raw.h <= tessix::kMaxImageDimension);
    TESSIX_FUZZ_CHECK(raw.pixelsLength == size_t(raw.w) * size_t(raw.h) * size_t(channels));
    volatile uint8_t last = raw.pixels[raw.pixelsLength - 1];
    (void)last;
    free(raw.pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz::tooLarge(data, size))
        return 0;
    checkAndFree(tessix::loadOwnedImage(data, size));
    checkAndFree(tessix::loadOwnedImageDepth(data, size));
    // One channel count per input (decoding is the costly part), and the refused ones.
    checkRaw(data, size, int32_t(1 + size % 4));
    checkRaw(data, size, 0);
    checkRaw(data, size, 5);
    return 0;
}
