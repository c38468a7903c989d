#pragma once
/// Decoder of the QOI image format ("Quite OK Image"): a 14-byte header, a stream of chunks
/// (RGB, RGBA, index, diff, luma, run) against a 64-entry colour index, and an 8-byte end
/// marker.

#include <cstdint>

namespace tessix
{

/// The header fields of a QOI image.
struct qoi_desc
{
    uint32_t width;
    uint32_t height;
    uint8_t channels;   ///< 3 or 4
    uint8_t colorspace; ///< 0 sRGB with linear alpha, 1 all linear
};

/// Pixel counts from this bound up are refused, whatever the channel count.
inline constexpr uint32_t kQoiPixelsMax = 400000000u;

/// The most pixels one chunk byte can code (a run chunk codes 1 to 62 pixels).
inline constexpr uint32_t kQoiPixelsPerByteMax = 62u;

/// Decodes `size` bytes at `data` into a `malloc` block of width * height * channels bytes
/// (packed rows, top row first) that the caller frees. `channels` is 3, 4, or 0 for the
/// header's count. `desc` receives the header's width and height even when decoding is then
/// refused, and the channel count and colour space on success.
///
/// Returns null on null arguments, a channel request other than 0, 3 or 4, fewer than 22
/// bytes, a wrong magic, a zero size, a header channel count other than 3 or 4, a colour
/// space above 1, width * height of 400000000 or more, width * height above 62 times the
/// bytes between the header and the 8-byte end marker (more pixels than any complete stream
/// of that length codes; checked before allocating), or a failed allocation. A stream cut
/// short within that bound gives the whole image, the last decoded pixel repeated. Never
/// reads outside [data, data + size). [any-thread, allocates]
uint8_t* qoi_decode(const void* data, int32_t size, qoi_desc* desc, int32_t channels) noexcept;

} // namespace tessix
