/// Image loading: the format is chosen by signature, then PNG goes to stb_image's decoder,
/// QOI and JPEG to ours. Every failure ends in an empty image, never in a size without
/// pixels.

#include <climits>
#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/jpegload.h"
#include "tessix/graphics/pngload.h"
#include "tessix/graphics/qoi.h"

namespace tessix
{

namespace
{

enum class ImageFormat
{
    none,
    png,
    qoi,
    jpeg,
};

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

ImageFormat detectFormat(const uint8_t* data, size_t length) noexcept
{
    if (data == nullptr || length < 2)
        return ImageFormat::none;
    // QOI is tested first: it needs more than a bare header.
    if (length > 13 && memcmp(data, "qoif", 4) == 0)
        return ImageFormat::qoi;
    if (length >= 8 && memcmp(data, kPngSignature, 8) == 0)
        return ImageFormat::png;
    if (data[0] == 0xFF && data[1] == 0xD8)
        return ImageFormat::jpeg;
    return ImageFormat::none;
}

uint32_t readBigEndian32(const uint8_t* p) noexcept
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Decodes to `channels` bytes per pixel; returns the pixels (from malloc) or null with all
// outputs 0. The image is refused unless its whole size matches w * h * channels.
uint8_t* decode8(const uint8_t* data, size_t length, int32_t channels, int32_t* w, int32_t* h,
                 size_t* bytes) noexcept
{
    *w = 0;
    *h = 0;
    *bytes = 0;
    int32_t width = 0, height = 0;
    uint8_t* pixels = nullptr;
    size_t decodedBytes = 0;
    switch (detectFormat(data, length))
    {
    case ImageFormat::png:
        pixels = pngDecode8(data, length, channels, &width, &height);
        decodedBytes = size_t(width) * size_t(height) * size_t(channels);
        break;
    case ImageFormat::qoi:
    {
        // QOI allows 400 million pixels; nothing of ours is larger than the common cap.
        if (length > size_t(INT32_MAX) || readBigEndian32(data + 4) > kMaxImageDimension ||
            readBigEndian32(data + 8) > kMaxImageDimension)
            return nullptr;
        qoi_desc desc{};
        pixels = qoi_decode(data, int32_t(length), &desc, channels);
        if (pixels != nullptr)
        {
            width = int32_t(desc.width);
            height = int32_t(desc.height);
            decodedBytes = size_t(width) * size_t(height) * size_t(channels);
        }
        break;
    }
    case ImageFormat::jpeg:
    {
        int32_t components = 0;
        JpegBytes decoded =
            decompressJpegFromMemory(data, length, &width, &height, &components, channels);
        pixels = decoded.ptr;
        decodedBytes = decoded.length;
        break;
    }
    case ImageFormat::none:
        return nullptr;
    }
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        decodedBytes != size_t(width) * size_t(height) * size_t(channels))
    {
        free(pixels);
        return nullptr;
    }
    *w = width;
    *h = height;
    *bytes = decodedBytes;
    return pixels;
}

} // namespace

OwnedImage<RGBA>* loadOwnedImage(const void* data, size_t length) noexcept
{
    OwnedImage<RGBA>* image = mallocNew<OwnedImage<RGBA>>();
    int32_t w = 0, h = 0;
    size_t bytes = 0;
    uint8_t* pixels = decode8(static_cast<const uint8_t*>(data), length, 4, &w, &h, &bytes);
    image->adoptPacked(reinterpret_cast<RGBA*>(pixels), w, h);
    return image;
}

OwnedImage<L16>* loadOwnedImageDepth(const void* data, size_t length) noexcept
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    OwnedImage<L16>* depth = mallocNew<OwnedImage<L16>>();
    if (pngIs16Bit(bytes, length))
    {
        int32_t w = 0, h = 0;
        uint16_t* pixels = pngDecode16Grey(bytes, length, &w, &h);
        depth->adoptPacked(reinterpret_cast<L16*>(pixels), w, h);
        return depth;
    }

    OwnedImage<RGBA>* colour = loadOwnedImage(data, length);
    if (colour->width > 0 && colour->height > 0)
    {
        depth->size(colour->width, colour->height, 0, 0, 1);
        for (int32_t y = 0; y < colour->height; ++y)
        {
            const RGBA* src = colour->scanline(y);
            L16* dst = depth->scanline(y);
            for (int32_t x = 0; x < colour->width; ++x)
            {
                // (R + G + B) * 257 / 3 to the nearest integer; the remainder is never 1.5.
                const uint32_t sum = uint32_t(src[x].r) + src[x].g + src[x].b;
                dst[x].l = uint16_t((sum * 257 + 1) / 3);
            }
        }
    }
    destroyFree(colour);
    return depth;
}

IFImage readImageFromMem(const void* data, size_t length, int32_t channels) noexcept
{
    IFImage result;
    if (channels < 1 || channels > 4)
        return result;
    int32_t w = 0, h = 0;
    size_t bytes = 0;
    uint8_t* pixels = decode8(static_cast<const uint8_t*>(data), length, channels, &w, &h, &bytes);
    if (pixels == nullptr)
        return result;
    result.w = w;
    result.h = h;
    result.pixels = pixels;
    result.pixelsLength = bytes;
    result.channels = channels;
    return result;
}

} // namespace tessix
