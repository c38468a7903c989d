#pragma once
/// `ImageResizer`: a reusable scratch buffer for image resizes. It keeps the largest scratch
/// any of its resizes needed, so resizing the same images again does not allocate.

#include <cstddef>
#include <cstdint>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"

namespace tessix
{

/// Scratch memory plus the GUI's three resize operations. Serves one resize at a time; use
/// one per thread. Starts zeroed; the destructor frees the scratch. [ui-thread]
class ImageResizer
{
public:
    /// Scratch from `realloc`, or null.
    void* buffer = nullptr;
    /// Bytes at `buffer`; only grows.
    size_t capacity = 0;
    /// The reallocation used to grow the scratch; null means the C `realloc`. Lets a test
    /// stand in an allocator that fails.
    void* (*reallocFunction)(void* block, size_t bytes) = nullptr;

    ImageResizer() noexcept = default;
    ImageResizer(const ImageResizer&) = delete;
    ImageResizer& operator=(const ImageResizer&) = delete;
    ~ImageResizer();

    /// Makes `buffer` hold at least `bytes`. On failure returns false and keeps the previous
    /// buffer and capacity. [ui-thread, allocates]
    bool reserve(size_t bytes) noexcept;

    /// 8-bit linear resize of 4 channels with `filter` (0 to 13; 0 picks Catmull-Rom when
    /// enlarging an axis, Mitchell otherwise). Same sizes copy the rows. Returns false, with
    /// the destination untouched, when the resize cannot run (empty images, a bad filter,
    /// scratch that cannot be grown). [ui-thread, allocates]
    bool resizeRGBA8(ImageRef<RGBA> src, ImageRef<RGBA> dst, int32_t filter = 0) noexcept;

    /// 16-bit linear resize of one channel; as `resizeRGBA8`. [ui-thread, allocates]
    bool resizeL16(ImageRef<L16> src, ImageRef<L16> dst, int32_t filter = 0) noexcept;

    /// 8-bit sRGB resize of 4 channels with filter 11. `alphaIndex` is 3 (colour filtered
    /// premultiplied by alpha) or -1 (all four channels filtered alike, through sRGB).
    /// [ui-thread, allocates]
    bool resizeSRGBA8(ImageRef<RGBA> src, ImageRef<RGBA> dst, int32_t alphaIndex) noexcept;
};

} // namespace tessix
