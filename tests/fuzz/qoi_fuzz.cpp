// libFuzzer target: the QOI decoder on arbitrary bytes, with every channel request, against
// the reference decoder of libqoi-dev (an oracle for this harness only). Both must refuse
// the same inputs and decode the rest to the same bytes, but for files too short to hold the
// pixels their header claims, which ours alone refuses; our result must be exactly as large
// as its header says.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzzsupport.h"
#include "tessix/graphics/qoi.h"

#if __has_include(<qoi.h>)
#define TESSIX_QOI_ORACLE 1
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <qoi.h>
#pragma GCC diagnostic pop
#else
#define TESSIX_QOI_ORACLE 0
#endif

namespace
{

// Each input is decoded six times (three requests, two decoders), and a few header bytes make
// a large image of a short file: a lower cap keeps the fuzzer fast. The decoder's size limits
// are pinned by the unit tests.
constexpr uint64_t kQoiPixelCap = uint64_t(1) << 16;

// More pixels claimed than the chunk bytes between the header and the end marker could code
// at 62 a byte: our decoder refuses the file; the reference decodes it by repeating the last
// pixel, so it is no oracle there.
bool cannotBeComplete(const uint8_t* data, size_t size)
{
    if (size < 22)
        return false;
    const uint64_t pixels =
        uint64_t(fuzz::readBigEndian32(data + 4)) * fuzz::readBigEndian32(data + 8);
    return pixels > uint64_t(size - 22) * tessix::kQoiPixelsPerByteMax;
}

void compareWithReference(const uint8_t* data, size_t size, int32_t channels, const uint8_t* ours,
                          const tessix::qoi_desc& desc)
{
    if (cannotBeComplete(data, size))
    {
        TESSIX_FUZZ_CHECK(ours == nullptr);
        return;
    }
#if TESSIX_QOI_ORACLE
    ::qoi_desc referenceDesc{};
    void* reference = ::qoi_decode(data, int(size), &referenceDesc, channels);
    TESSIX_FUZZ_CHECK((reference == nullptr) == (ours == nullptr));
    if (reference != nullptr)
    {
        TESSIX_FUZZ_CHECK(
            desc.width == referenceDesc.width && desc.height == referenceDesc.height &&
            desc.channels == referenceDesc.channels && desc.colorspace == referenceDesc.colorspace);
        const size_t bytes =
            size_t(desc.width) * desc.height * size_t(channels == 0 ? desc.channels : channels);
        TESSIX_FUZZ_CHECK(memcmp(ours, reference, bytes) == 0);
    }
    free(reference);
#else
    (void)data, (void)size, (void)channels, (void)ours, (void)desc;
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz::tooLarge(data, size, kQoiPixelCap))
        return 0;
    for (int32_t channels : {0, 3, 4})
    {
        tessix::qoi_desc desc{};
        uint8_t* pixels = tessix::qoi_decode(data, int32_t(size), &desc, channels);
        if (pixels != nullptr)
        {
            TESSIX_FUZZ_CHECK(desc.width >= 1 && desc.height >= 1);
            TESSIX_FUZZ_CHECK(desc.channels == 3 || desc.channels == 4);
            TESSIX_FUZZ_CHECK(desc.colorspace <= 1);
            // The whole buffer is as large as the header says: ASan reports a short one.
            const size_t bytes =
                size_t(desc.width) * desc.height * size_t(channels == 0 ? desc.channels : channels);
            volatile uint8_t last = pixels[bytes - 1];
            (void)last;
        }
        compareWithReference(data, size, channels, pixels, desc);
        free(pixels);
    }
    // Requests other than 0, 3 and 4 are refused.
    for (int32_t channels : {-1, 1, 2, 5})
    {
        tessix::qoi_desc desc{};
        TESSIX_FUZZ_CHECK(tessix::qoi_decode(data, int32_t(size), &desc, channels) == nullptr);
    }
    return 0;
}
