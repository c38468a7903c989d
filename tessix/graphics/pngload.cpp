/// The one translation unit that holds stb_image, restricted to its PNG decoder.

#include "tessix/graphics/pngload.h"

#include <climits>
#include <cstdlib>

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

// stb_image takes an int length; larger inputs are no image of ours.
bool lengthOk(const uint8_t* data, size_t length) noexcept
{
    return data != nullptr && length > 0 && length <= size_t(INT_MAX);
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
