#pragma once
// What the fuzz harnesses share: a check that names the broken promise before it stops the
// run, and the pixel cap. The decoders accept images of up to 16384 x 16384 pixels, a
// gigabyte of RGBA: a mutated header asks for that easily, and decoding it would exhaust the
// fuzzing machine without finding anything the unit tests do not already pin. Inputs whose
// headers announce more than the cap are skipped before any decoder runs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz
{

/// Prints the failed condition and aborts, which libFuzzer reports as a crash with the input.
[[noreturn]] inline void failed(const char* condition, const char* file, int line)
{
    fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    abort();
}

/// Largest width x height a harness lets through: 4 mega-pixels, 16 MiB of RGBA.
inline constexpr uint64_t kPixelCap = uint64_t(1) << 22;

/// Largest input a harness looks at.
inline constexpr size_t kMaxInputBytes = size_t(1) << 24;

inline uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

/// The largest width x height among the JPEG start-of-frame segments of the input. Every
/// byte pair FF C0..CF that is a frame marker counts (FF C4, FF C8 and FF CC are other
/// segments), wherever it stands, so no frame the decoder might find is missed.
inline uint64_t jpegAnnouncedPixels(const uint8_t* d, size_t n)
{
    uint64_t most = 0;
    for (size_t i = 0; i + 9 <= n; ++i)
    {
        if (d[i] != 0xFF || d[i + 1] < 0xC0 || d[i + 1] > 0xCF || d[i + 1] == 0xC4 ||
            d[i + 1] == 0xC8 || d[i + 1] == 0xCC)
            continue;
        // FF Cn, length (2), precision (1), height (2), width (2).
        const uint64_t h = uint64_t(d[i + 5]) << 8 | d[i + 6];
        const uint64_t w = uint64_t(d[i + 7]) << 8 | d[i + 8];
        if (w * h > most)
            most = w * h;
    }
    return most;
}

/// The width x height that the input's header announces, for the format its signature
/// names (as the image loader chooses): the QOI header, the PNG IHDR, or the largest JPEG
/// start-of-frame segment. 0 for anything else.
inline uint64_t announcedPixels(const uint8_t* d, size_t n)
{
    if (n >= 12 && memcmp(d, "qoif", 4) == 0)
        return uint64_t(readBigEndian32(d + 4)) * readBigEndian32(d + 8);
    if (n >= 24 && d[0] == 0x89 && memcmp(d + 12, "IHDR", 4) == 0)
        return uint64_t(readBigEndian32(d + 16)) * readBigEndian32(d + 20);
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xD8)
        return jpegAnnouncedPixels(d, n);
    return 0;
}

/// True when the harness should skip the input: too long, or more than `cap` pixels announced.
inline bool tooLarge(const uint8_t* data, size_t size, uint64_t cap = kPixelCap)
{
    return size > kMaxInputBytes || announcedPixels(data, size) > cap;
}

} // namespace fuzz

/// Stops the run with the input as a finding when `condition` is false.
#define TESSIX_FUZZ_CHECK(condition)                                                               \
    ((condition) ? void(0) : ::fuzz::failed(#condition, __FILE__, __LINE__))
