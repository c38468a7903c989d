/// QOI decoding with every header field checked before use and chunk reads kept inside the
/// data: a chunk starts only before the 8-byte end marker, and no chunk is longer than 5
/// bytes, so a chunk that starts in time always ends inside the buffer. The header's size is
/// trusted only as far as the chunk bytes could fill it, so a short file never sizes a large
/// allocation.

#include "tessix/graphics/qoi.h"

#include <cstdlib>
#include <cstring>

namespace tessix
{

namespace
{

constexpr int32_t kHeaderBytes = 14;
constexpr int32_t kEndMarkerBytes = 8;

constexpr uint8_t kOpIndex = 0x00;
constexpr uint8_t kOpDiff = 0x40;
constexpr uint8_t kOpLuma = 0x80;
constexpr uint8_t kOpRun = 0xC0;
constexpr uint8_t kOpRGB = 0xFE;
constexpr uint8_t kOpRGBA = 0xFF;
constexpr uint8_t kOpMask = 0xC0;

struct Pixel
{
    uint8_t r, g, b, a;
};

uint32_t readBigEndian32(const uint8_t* p) noexcept
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

int colorHash(const Pixel& p) noexcept
{
    return (p.r * 3 + p.g * 5 + p.b * 7 + p.a * 11) % 64;
}

} // namespace

uint8_t* qoi_decode(const void* data, int32_t size, qoi_desc* desc, int32_t channels) noexcept
{
    if (data == nullptr || desc == nullptr)
        return nullptr;
    if (channels != 0 && channels != 3 && channels != 4)
        return nullptr;
    if (size < kHeaderBytes + kEndMarkerBytes)
        return nullptr;

    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const bool magicOk = memcmp(bytes, "qoif", 4) == 0;
    desc->width = readBigEndian32(bytes + 4);
    desc->height = readBigEndian32(bytes + 8);
    const uint8_t headerChannels = bytes[12];
    const uint8_t colorspace = bytes[13];

    // The width is tested for zero before it divides the pixel bound.
    if (desc->width == 0 || desc->height == 0)
        return nullptr;
    if (headerChannels < 3 || headerChannels > 4 || colorspace > 1 || !magicOk)
        return nullptr;
    if (desc->height >= kQoiPixelsMax / desc->width)
        return nullptr;
    // No chunk codes more pixels than a run's 62, so the bytes between the header and the end
    // marker bound the pixels a complete stream can hold: a header that claims more belongs
    // to a file that cannot be whole, and must not size the allocation. (The product fits 64
    // bits: fewer than 2^31 bytes times 62.)
    const uint64_t chunkBytes = uint64_t(size - kHeaderBytes - kEndMarkerBytes);
    if (uint64_t(desc->width) * desc->height > chunkBytes * kQoiPixelsPerByteMax)
        return nullptr;
    desc->channels = headerChannels;
    desc->colorspace = colorspace;

    const int outChannels = channels == 0 ? headerChannels : channels;
    // width * height < 400000000 and channels <= 4: the product fits 32 bits.
    const size_t pixelBytes = size_t(desc->width) * desc->height * size_t(outChannels);
    uint8_t* out = static_cast<uint8_t*>(malloc(pixelBytes));
    if (out == nullptr)
        return nullptr;

    Pixel index[64];
    memset(index, 0, sizeof(index));
    Pixel px{0, 0, 0, 255};
    int run = 0;
    const int32_t chunksEnd = size - kEndMarkerBytes;
    int32_t p = kHeaderBytes;

    for (size_t pos = 0; pos < pixelBytes; pos += size_t(outChannels))
    {
        if (run > 0)
        {
            --run;
        }
        else if (p < chunksEnd)
        {
            const uint8_t b1 = bytes[p++];
            if (b1 == kOpRGB)
            {
                px.r = bytes[p++];
                px.g = bytes[p++];
                px.b = bytes[p++];
            }
            else if (b1 == kOpRGBA)
            {
                px.r = bytes[p++];
                px.g = bytes[p++];
                px.b = bytes[p++];
                px.a = bytes[p++];
            }
            else if ((b1 & kOpMask) == kOpIndex)
            {
                px = index[b1];
            }
            else if ((b1 & kOpMask) == kOpDiff)
            {
                px.r = uint8_t(px.r + ((b1 >> 4) & 3) - 2);
                px.g = uint8_t(px.g + ((b1 >> 2) & 3) - 2);
                px.b = uint8_t(px.b + (b1 & 3) - 2);
            }
            else if ((b1 & kOpMask) == kOpLuma)
            {
                const uint8_t b2 = bytes[p++];
                const int dg = (b1 & 0x3F) - 32;
                px.r = uint8_t(px.r + dg - 8 + ((b2 >> 4) & 0x0F));
                px.g = uint8_t(px.g + dg);
                px.b = uint8_t(px.b + dg - 8 + (b2 & 0x0F));
            }
            else if ((b1 & kOpMask) == kOpRun)
            {
                run = b1 & 0x3F;
            }
            index[colorHash(px)] = px;
        }

        out[pos + 0] = px.r;
        out[pos + 1] = px.g;
        out[pos + 2] = px.b;
        if (outChannels == 4)
            out[pos + 3] = px.a;
    }
    return out;
}

} // namespace tessix
