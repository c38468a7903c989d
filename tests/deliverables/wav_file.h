/*
 * Builds the whole file in memory before a single write. Reading loads the whole file, then walks
 * its chunks from offset 12, taking the format from a `fmt ` chunk and converting the first `data`
 * chunk that comes after one. All fields are little-endian.
 */
#pragma once
// Minimal RIFF/WAVE files for the tests: writes mono 32-bit float, reads 16/24/32-bit integer
// or 32-bit float PCM (channel 0 only), checking every chunk against the file size.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wavfile {

inline void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline bool writeFloatMono(const std::string& path, const std::vector<float>& samples,
                           uint32_t sampleRate)
{
    std::vector<uint8_t> b;
    uint32_t dataBytes = uint32_t(samples.size() * 4);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after itself: "WAVE" (4), the fmt header and body (8 + 16),
    // the data header (8) and the samples; 1000 samples give 4036.
    put32(b, 4 + 8 + 16 + 8 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, 3); // IEEE float
    put16(b, 1);
    put32(b, sampleRate);
    put32(b, sampleRate * 4);
    put16(b, 4);
    put16(b, 32);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, dataBytes);
    size_t at = b.size();
    b.resize(at + dataBytes);
    memcpy(&b[at], samples.data(), dataBytes);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    // Success needs the full write and a clean fclose, because buffered bytes can still fail to
    // reach the file at close.
    return (fclose(f) == 0) && ok;
}

struct Audio
{
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    std::vector<float> channel0;
};

inline bool read(const std::string& path, Audio& audio)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::vector<uint8_t> b;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        b.insert(b.end(), buffer, buffer + n);
    fclose(f);
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16
               | uint32_t(b[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    if (b.size() < 12 || memcmp(&b[0], "RIFF", 4) != 0 || memcmp(&b[8], "WAVE", 4) != 0)
        return false;
    uint16_t format = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();)
    {
        uint32_t size = u32(at + 4);
        // Written as a subtraction so that a huge size cannot overflow; the loop condition keeps
        // at + 8 <= b.size(), so the right side never wraps.
        if (size > b.size() - at - 8)
            return false;
        const uint8_t* body = &b[at + 8];
        if (memcmp(&b[at], "fmt ", 4) == 0 && size >= 16)
        {
            format = u16(at + 8);
            audio.channels = u16(at + 10);
            audio.sampleRate = u32(at + 12);
            bits = u16(at + 22);
            if (format == 0xFFFE && size >= 40)
                format = u16(at + 32); // extensible: the sub-format's first two bytes
        }
        else if (memcmp(&b[at], "data", 4) == 0 && audio.channels > 0 && bits > 0)
        {
            // A frame holds one sample per channel, so stereo 16-bit gives 4 bytes; only each
            // frame's first sample is read, and a trailing partial frame is dropped.
            size_t frameBytes = size_t(audio.channels) * (bits / 8);
            size_t frames = size / frameBytes;
            audio.channel0.resize(frames);
            for (size_t i = 0; i < frames; ++i)
            {
                const uint8_t* s = body + i * frameBytes;
                float v = 0;
                // Integers scale to -1..1: 16-bit divides by 32768, and 24-bit is shifted into the
                // top three bytes so it scales by 2^31 like 32-bit, turning 0x7FFFFF into
                // 0x7FFFFF00, about 0.99999988.
                if (format == 3 && bits == 32)
                    memcpy(&v, s, 4);
                else if (format == 1 && bits == 16)
                    v = float(int16_t(s[0] | s[1] << 8)) / 32768.0f;
                else if (format == 1 && bits == 24)
                    v = float(int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16
                                      | uint32_t(s[2]) << 24))
                        / 2147483648.0f;
                else if (format == 1 && bits == 32)
                    v = float(int32_t(s[0] | s[1] << 8 | s[2] << 16 | uint32_t(s[3]) << 24))
                        / 2147483648.0f;
                else
                    return false;
                audio.channel0[i] = v;
            }
            return true;
        }
        // Chunk bodies are padded to an even length, so a 15-byte body advances 8 + 15 + 1 = 24
        // bytes.
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace wavfile
