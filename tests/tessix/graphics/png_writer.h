#pragma once
// A minimal PNG writer for test fixtures: one IDAT of stored (uncompressed) deflate blocks,
// filter type 0 on every row. Enough to make exact 8- and 16-bit files of any colour type,
// and to build malformed files chunk by chunk.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pngtest
{

inline uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBE32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Appends a chunk with its length and CRC.
inline void putChunk(std::vector<uint8_t>& out, const char type[4],
                     const std::vector<uint8_t>& body)
{
    putBE32(out, uint32_t(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBE32(out, crc32(typed.data(), typed.size()));
}

inline std::vector<uint8_t> signature()
{
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
}

inline std::vector<uint8_t> ihdr(uint32_t w, uint32_t h, int bitDepth, int colourType)
{
    std::vector<uint8_t> body;
    putBE32(body, w);
    putBE32(body, h);
    body.push_back(uint8_t(bitDepth));
    body.push_back(uint8_t(colourType));
    body.push_back(0); // deflate
    body.push_back(0); // adaptive filtering
    body.push_back(0); // no interlace
    return body;
}

// zlib stream of stored blocks.
inline std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do
    {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw)
    {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBE32(z, (b << 16) | a);
    return z;
}

inline int channelsOf(int colourType)
{
    switch (colourType)
    {
    case 0:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    default:
        return 4;
    }
}

// `samples` holds w * h * channels values (0..255 or 0..65535), rows top first.
inline std::vector<uint8_t> encode(uint32_t w, uint32_t h, int bitDepth, int colourType,
                                   const std::vector<uint16_t>& samples)
{
    const int c = channelsOf(colourType);
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y)
    {
        raw.push_back(0);
        for (uint32_t i = 0; i < w * uint32_t(c); ++i)
        {
            uint16_t v = samples[size_t(y) * w * c + i];
            if (bitDepth == 16)
                raw.push_back(uint8_t(v >> 8));
            raw.push_back(uint8_t(v));
        }
    }
    std::vector<uint8_t> out = signature();
    putChunk(out, "IHDR", ihdr(w, h, bitDepth, colourType));
    putChunk(out, "IDAT", zlibStored(raw));
    putChunk(out, "IEND", {});
    return out;
}

} // namespace pngtest
