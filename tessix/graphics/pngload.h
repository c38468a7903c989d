#pragma once
/// PNG decoding through stb_image's PNG decoder, compiled into pngload.cpp alone (static, no
/// stdio, no other formats). Every width and height above `kMaxImageDimension` is refused.
/// Before the decoder sees a file, its chunk list is walked: a chunk that does not fit in what
/// is left of the data, no IEND, or less image data than could inflate to the header's image
/// (at most 1032 bytes per byte) makes every function here fail, before anything is allocated.

#include <cstddef>
#include <cstdint>

namespace tessix
{

/// True when `data` parses as a PNG header with 16-bit samples. [any-thread]
bool pngIs16Bit(const uint8_t* data, size_t length) noexcept;

/// Decodes a PNG to 8-bit samples with `channels` (1 to 4) per pixel, converting from the
/// file's own count. Returns a `malloc` block of packed rows and sets *w and *h, or returns
/// null with *w = *h = 0. [any-thread, allocates]
uint8_t* pngDecode8(const uint8_t* data, size_t length, int32_t channels, int32_t* w,
                    int32_t* h) noexcept;

/// Decodes a PNG to 16-bit samples with one channel (8-bit files are widened by 257).
/// Returns a `malloc` block of packed rows or null with *w = *h = 0. [any-thread, allocates]
uint16_t* pngDecode16Grey(const uint8_t* data, size_t length, int32_t* w, int32_t* h) noexcept;

} // namespace tessix
