// libFuzzer target: the JPEG decoder on arbitrary bytes.
//
// Each input is decoded twice with the same component request: from memory, and through a
// read callback that hands the bytes over in small, uneven pieces.
// Both must give the same outcome, byte for byte, and each outcome must keep the decoder's
// promises: an empty result with every size 0 and a negative status, or a width x height
// image whose buffer is exactly as long as width x height x components.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzzsupport.h"
#include "tessix/graphics/jpegload.h"

namespace
{

struct Decoded
{
    tessix::JpegBytes bytes;
    int32_t width = -1;
    int32_t height = -1;
    int32_t components = -1;
    int32_t status = 1;
};

// Hands the input over in pieces of 1 to 96 bytes, in a pattern fixed by the input size so
// that each input always decodes the same way.
struct PiecewiseSource
{
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    uint32_t step = 0;
};

int32_t readPiecewise(uint8_t* dest, int32_t maxBytes, bool* atEof, void* context) noexcept
{
    auto* source = static_cast<PiecewiseSource*>(context);
    if (source->offset >= source->size)
    {
        *atEof = true;
        return 0;
    }
    source->step = source->step * 1103515245u + 12345u + uint32_t(source->size);
    const uint32_t piece = 1 + (source->step >> 16) % 96;
    size_t n = source->size - source->offset;
    n = n < piece ? n : piece;
    n = n < size_t(maxBytes) ? n : size_t(maxBytes);
    memcpy(dest, source->data + source->offset, n);
    source->offset += n;
    return int32_t(n);
}

void checkOutcome(const Decoded& d, int32_t request)
{
    if (d.bytes.ptr == nullptr)
    {
        // A failure is empty all through and says why.
        TESSIX_FUZZ_CHECK(d.bytes.length == 0 && d.width == 0 && d.height == 0 &&
                          d.components == 0 && d.status < 0);
        return;
    }
    TESSIX_FUZZ_CHECK(d.status == 0);
    TESSIX_FUZZ_CHECK(d.width >= 1 && d.width <= tessix::kJpegMaxDimension);
    TESSIX_FUZZ_CHECK(d.height >= 1 && d.height <= tessix::kJpegMaxDimension);
    TESSIX_FUZZ_CHECK(d.components == 1 || d.components == 3);
    const size_t perPixel = size_t(request == -1 ? d.components : request);
    TESSIX_FUZZ_CHECK(d.bytes.length == size_t(d.width) * size_t(d.height) * perPixel);
    // The whole buffer must be ours to read: ASan reports a short allocation here.
    volatile uint8_t first = d.bytes.ptr[0];
    volatile uint8_t last = d.bytes.ptr[d.bytes.length - 1];
    (void)first;
    (void)last;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::kMaxInputBytes || fuzz::jpegAnnouncedPixels(data, size) > fuzz::kPixelCap)
        return 0;

    // Requests outside -1, 1, 3 and 4 are refused before any byte is read.
    for (int32_t bad : {0, 2, 5})
    {
        Decoded refused;
        refused.bytes = tessix::decompressJpegFromMemory(
            data, size, &refused.width, &refused.height, &refused.components, bad, &refused.status);
        TESSIX_FUZZ_CHECK(refused.bytes.ptr == nullptr && refused.status == -1);
    }

    static constexpr int32_t kRequests[4] = {-1, 1, 3, 4};
    const int32_t request = kRequests[size % 4];

    Decoded whole;
    whole.bytes = tessix::decompressJpegFromMemory(data, size, &whole.width, &whole.height,
                                                   &whole.components, request, &whole.status);
    checkOutcome(whole, request);

    PiecewiseSource source{data, size};
    Decoded pieces;
    pieces.bytes = tessix::decompress_jpeg_image_from_stream(readPiecewise, &source, &pieces.width,
                                                             &pieces.height, &pieces.components,
                                                             request, &pieces.status);
    checkOutcome(pieces, request);

    // How the bytes arrive must not change what they decode to.
    TESSIX_FUZZ_CHECK(whole.status == pieces.status && whole.width == pieces.width &&
                      whole.height == pieces.height && whole.components == pieces.components);
    TESSIX_FUZZ_CHECK(whole.bytes.length == pieces.bytes.length);
    TESSIX_FUZZ_CHECK(whole.bytes.length == 0 ||
                      memcmp(whole.bytes.ptr, pieces.bytes.ptr, whole.bytes.length) == 0);

    free(whole.bytes.ptr);
    free(pieces.bytes.ptr);
    return 0;
}
