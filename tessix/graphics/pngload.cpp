/// The one translation unit that holds stb_image, restricted to its PNG decoder. Our own walk
/// over the chunk list vets the data first, as the font face does with its table directory.

#include "tessix/graphics/pngload.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "tessix/graphics/image.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STB_IMAGE_STATIC
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC(size) malloc(size)
#define STBI_REALLOC(p, newSize) realloc(p, newSize)
#define STBI_FREE(p) free(p)
#define STB_IMAGE_IMPLEMENTATION

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

static_assert(STBI_MAX_DIMENSIONS == tessix::kMaxImageDimension);

namespace tessix {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Length, type and CRC around every chunk's data.
constexpr uint64_t kChunkFramingBytes = 12;

// No deflate stream inflates to more than 1032 bytes per compressed byte: a 258-byte match
// needs at least a 1-bit length code and a 1-bit distance code.
constexpr uint64_t kInflateBytesPerByteMax = 1032;

uint32_t readBigEndian32(const uint8_t* p) noexcept
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool typeIs(const uint8_t* chunk, const char type[4]) noexcept
{
    return memcmp(chunk + 4, type, 4) == 0;
}

// The fewest bytes of filtered rows that the image of a 13-byte IHDR body needs, interlaced or
// not (filter bytes left out); 0 for fields the decoder refuses anyway.
uint64_t leastRawBytes(const uint8_t* ihdr) noexcept
{
    const uint64_t width = readBigEndian32(ihdr);
    const uint64_t height = readBigEndian32(ihdr + 4);
    const uint64_t depth = ihdr[8];
    uint64_t samples = 0;
    switch (ihdr[9])
    {
    case 0:
    case 3:
        samples = 1;
        break;
    case 2:
        samples = 3;
        break;
    case 4:
        samples = 2;
        break;
    case 6:
        samples = 4;
        break;
    default:
        return 0;
    }
    if (depth > 16 || width > uint64_t(kMaxImageDimension) || height > uint64_t(kMaxImageDimension))
        return 0;
    return width * height * samples * depth / 8;
}

// Walks the chunk list before the decoder sees it, which grows its buffers to the sizes that
// lengths and the header claim: every chunk with its framing must lie inside the data, the
// walk must reach IEND, and the image data must be long enough to inflate to the header's
// image. Bytes after IEND are never read, as by the decoder. Content checks are left to it.
bool chunksAreSound(const uint8_t* data, size_t length) noexcept
{
    if (length < sizeof(kSignature) || memcmp(data, kSignature, sizeof(kSignature)) != 0)
        return false;
    uint64_t at = sizeof(kSignature);
    uint64_t leastRaw = 0;
    bool headerSeen = false;
    uint64_t imageDataBytes = 0;
    while (length - at >= kChunkFramingBytes)
    {
        const uint8_t* chunk = data + at;
        const uint64_t dataBytes = readBigEndian32(chunk);
        if (dataBytes + kChunkFramingBytes > length - at)
            return false;
        if (typeIs(chunk, "IEND"))
            return imageDataBytes * kInflateBytesPerByteMax >= leastRaw;
        if (typeIs(chunk, "IHDR") && !headerSeen && dataBytes == 13)
        {
            headerSeen = true;
            leastRaw = leastRawBytes(chunk + 8);
        }
        else if (typeIs(chunk, "IDAT"))
        {
            imageDataBytes += dataBytes;
        }
        at += dataBytes + kChunkFramingBytes;
    }
    return false;
}

// stb_image takes an int length; larger inputs are no image of ours. Neither are files whose
// chunk list fails the walk.
bool lengthOk(const uint8_t* data, size_t length) noexcept
{
    return data != nullptr && length > 0 && length <= size_t(INT_MAX) &&
           chunksAreSound(data, length);
}

} // namespace

bool pngIs16Bit(const uint8_t* data, size_t length) noexcept
{
    if (!lengthOk(data, length))
        return false;
    return stbi_is_16_bit_from_memory(data, int(length)) != 0;
}

uint8_t* pngDecode8(const uint8_t* data, size_t length, int32_t channels, int32_t* w,
                    int32_t* h) noexcept
{
    *w = 0;
    *h = 0;
    if (!lengthOk(data, length) || channels < 1 || channels > 4)
        return nullptr;
    int width = 0, height = 0, fileChannels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, int(length), &width, &height, &fileChannels,
                                            int(channels));
    if (pixels == nullptr)
        return nullptr;
    *w = width;
    *h = height;
    return pixels;
}

uint16_t* pngDecode16Grey(const uint8_t* data, size_t length, int32_t* w, int32_t* h) noexcept
{
    *w = 0;
    *h = 0;
    if (!lengthOk(data, length))
        return nullptr;
    int width = 0, height = 0, fileChannels = 0;
    stbi_us* pixels = stbi_load_16_from_memory(data, int(length), &width, &height,
                                               &fileChannels, 1);
    if (pixels == nullptr)
        return nullptr;
    *w = width;
    *h = height;
    return pixels;
}

} // namespace tessix
