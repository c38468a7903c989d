#pragma once
/// JPEG decoder for images held in memory or read through a callback: the Huffman-coded
/// sequential (baseline and extended, SOF0/SOF1) and progressive (SOF2) DCT processes of
/// ITU-T T.81 with 8-bit samples and one or three components (grey, or YCbCr at 4:4:4, 4:2:2,
/// 4:4:0 or 4:2:0). Arithmetic coding, lossless, hierarchical, 12-bit and four-component
/// images are refused. Every failure gives an empty result; the input is never read outside
/// what the callback hands over.

#include <cstddef>
#include <cstdint>

namespace tessix
{

/// Reads up to `maxBytes` bytes into `dest` and returns how many it stored (0 to `maxBytes`),
/// or -1 on an error. Sets `*atEof` once no more data will come; may store fewer bytes than
/// asked for.
using JpegReadCallback = int32_t (*)(uint8_t* dest, int32_t maxBytes, bool* atEof, void* readCtx);

/// The context of `read_from_memory_callback`: `length` bytes at `data`, `offset` of them
/// already handed out (0 at the start).
struct memory_source
{
    size_t length;
    const uint8_t* data;
    size_t offset;
};

/// Read callback over a `memory_source` (`readCtx`). Copies min(maxBytes, length - offset)
/// bytes and advances `offset`; once nothing is left it sets `*atEof` and returns 0.
/// [any-thread]
int32_t read_from_memory_callback(uint8_t* dest, int32_t maxBytes, bool* atEof,
                                  void* readCtx) noexcept;

/// A decoded image: `length` bytes at `ptr`, from `malloc` (the caller frees it with `free`).
/// Both are 0 when decoding failed.
struct JpegBytes
{
    uint8_t* ptr = nullptr;
    size_t length = 0;
};

/// Largest width and height that the decoder accepts.
inline constexpr int32_t kJpegMaxDimension = 16384;

/// Decodes one whole JPEG image read through `readFn` (called with `readCtx`).
/// `requestedComponents` is -1 (the image's own count), 1 (grey), 3 (R, G, B) or 4
/// (R, G, B, 255). On success the result holds width * height * components bytes, top row
/// first, rows packed; `*width`, `*height` and `*actualComponents` (1 or 3) describe it.
/// Colour decoded to grey is the BT.601 luma; grey decoded to colour repeats the grey value.
/// A stream cut short still gives the whole image (the missing data decodes as if it were
/// all 1-bits).
///
/// On any failure (null callback, a request of 0, 2, 5 or another value, malformed or
/// unsupported data, a size above `kJpegMaxDimension`, memory) the result is empty and
/// width, height and actual components are all 0. `status`, when not null, receives 0 on
/// success, -1 for a bad argument, or the negative number of the first failure. The out
/// pointers may be null.
/// [any-thread, allocates]
JpegBytes decompress_jpeg_image_from_stream(JpegReadCallback readFn, void* readCtx, int32_t* width,
                                            int32_t* height, int32_t* actualComponents,
                                            int32_t requestedComponents,
                                            int32_t* status = nullptr) noexcept;

/// `decompress_jpeg_image_from_stream` over `length` bytes at `data` (a `memory_source`
/// read by `read_from_memory_callback`). [any-thread, allocates]
JpegBytes decompressJpegFromMemory(const void* data, size_t length, int32_t* width, int32_t* height,
                                   int32_t* actualComponents, int32_t requestedComponents,
                                   int32_t* status = nullptr) noexcept;

} // namespace tessix
