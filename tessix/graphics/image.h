#pragma once
/// Image views and owned images.
///
/// `ImageRef` is a view of pixels that owns nothing: every drawing routine takes one.
/// `OwnedImage` owns a C-heap buffer with an optional border around the pixels (left, top and
/// bottom share `border`, the right side has `borderRight`) and a row alignment of 1 or 16
/// bytes. The loaders at the end decode PNG, QOI and JPEG bytes held in memory.

#include <cstddef>
#include <cstdint>

#include "tessix/graphics/color.h"
#include "tessix/math/box.h"

namespace tessix
{

/// A view of w x h pixels; row y starts `pitch` bytes after row y - 1. Never frees.
/// [any-thread]
template <class T> struct ImageRef
{
    int32_t w = 0;
    int32_t h = 0;
    int64_t pitch = 0;   ///< bytes from one row to the next
    T* pixels = nullptr; ///< pixel (0, 0)

    /// First pixel of row y (y may lie in a border the owner keeps around the view).
    T* scanline(int32_t y) const noexcept
    {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * pitch);
    }

    /// The view of `box`, which must lie inside this view: same pitch, first pixel at
    /// (box.min.x, box.min.y).
    ImageRef crop(const box2i& box) const noexcept
    {
        ImageRef r;
        r.w = box.width();
        r.h = box.height();
        r.pitch = pitch;
        r.pixels = scanline(box.min.y) + box.min.x;
        return r;
    }

    /// (0, 0)-(w, h).
    box2i bounds() const noexcept { return box2i::rectangle(0, 0, w, h); }

    /// True when the view has no pixel.
    bool isEmpty() const noexcept { return w <= 0 || h <= 0; }
};

/// An image that owns its pixels. Every field starts at zero; `size` gives it a geometry.
/// Not copyable; moving hands over the buffer. Concurrent writes to disjoint rectangles are
/// fine; sizing is not concurrent with anything. [any-thread]
template <class T> class OwnedImage
{
public:
    int32_t width = 0;
    int32_t height = 0;
    T* pixels = nullptr;     ///< pixel (0, 0), inside `buffer`
    int32_t pitch = 0;       ///< bytes from one row to the next
    void* buffer = nullptr;  ///< the C-heap block (realloc/free), null until first sized
    int32_t border = 0;      ///< extra pixels on the left, above and below
    int32_t borderRight = 0; ///< extra pixels on the right

    OwnedImage() noexcept = default;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    OwnedImage(OwnedImage&& other) noexcept { swap(other); }
    OwnedImage& operator=(OwnedImage&& other) noexcept
    {
        if (this != &other)
        {
            OwnedImage empty;
            swap(empty);
            swap(other);
        }
        return *this;
    }
    ~OwnedImage();

    /// Sets the geometry and reallocates: pitch = (border + w + borderRight) * sizeof(T)
    /// rounded up to `alignment` (1 or 16; any power of two works), rows = h + 2 * border,
    /// and with alignment A > 1 the first pixel is rounded up to a multiple of A inside A - 1
    /// spare bytes. Pixel contents are undefined afterwards. Negative sizes count as 0 and a
    /// geometry whose byte count does not fit stops the process like any failed allocation.
    /// [ui-thread]
    void size(int32_t w, int32_t h, int32_t borderPixels = 0, int32_t borderRightPixels = 0,
              int32_t alignment = 1) noexcept;

    /// Copies the edge pixels of the part of `box` that touches the image's edges into the
    /// adjacent border pixels (corners from the corner pixels). Edges that `box` does not touch
    /// keep their border values. Nothing happens for an empty image. `box` must lie inside
    /// the image. [ui-thread]
    void replicateBordersTouching(const box2i& box) noexcept;

    /// Takes ownership of a packed `malloc` block of w x h pixels (pitch w * sizeof(T), no
    /// border), freeing any previous buffer. A null block gives a 0 x 0 image. [any-thread]
    void adoptPacked(T* block, int32_t w, int32_t h) noexcept;

    /// First pixel of row y (y may lie in the border rows).
    T* scanline(int32_t y) const noexcept
    {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pixels) + int64_t(y) * pitch);
    }

    /// The whole image as a view, valid until the image is resized or destroyed.
    ImageRef<T> toRef() const noexcept
    {
        ImageRef<T> r;
        r.w = width;
        r.h = height;
        r.pitch = pitch;
        r.pixels = pixels;
        return r;
    }

private:
    void swap(OwnedImage& o) noexcept;
};

extern template class OwnedImage<RGBA>;
extern template class OwnedImage<L16>;
extern template class OwnedImage<L8>;
extern template class OwnedImage<RGBf>;
extern template class OwnedImage<RGBAf>;
extern template class OwnedImage<Lf>;

// ---------------------------------------------------------------------------------------
// Loading encoded images from memory. The format is chosen by signature: PNG
// (89 50 4E 47 0D 0A 1A 0A), QOI ("qoif", more than 13 bytes) or JPEG (FF D8).

/// Raw decoded pixels: packed rows of w * channels bytes. `pixels` comes from `malloc`; the
/// caller frees it. A failed decode gives all fields zero.
struct IFImage
{
    int32_t w = 0;
    int32_t h = 0;
    size_t pixelsLength = 0; ///< bytes at `pixels`
    uint8_t* pixels = nullptr;
    int32_t channels = 0;
};

/// Decodes PNG, QOI or JPEG bytes into a new 8-bit `RGBA` image (packed rows, no border);
/// destroy it with `destroyFree`. Bytes that fail to decode give a 0 x 0 image with no buffer.
/// Bytes with no recognised signature (or fewer than 2) also give a 0 x 0 image.
/// [ui-thread, allocates]
OwnedImage<RGBA>* loadOwnedImage(const void* data, size_t length) noexcept;

/// Decodes an image into a new 16-bit depth image. A 16-bit PNG keeps its first channel's
/// values; any other image is decoded as `RGBA` and each pixel becomes
/// round((R + G + B) * 257 / 3), so white gives 65535. Failures give a 0 x 0 image.
/// [ui-thread, allocates]
OwnedImage<L16>* loadOwnedImageDepth(const void* data, size_t length) noexcept;

/// Decodes an image to `channels` bytes per pixel (1 to 4). Failures, unknown signatures and
/// other channel counts give an all-zero result. [any-thread, allocates]
IFImage readImageFromMem(const void* data, size_t length, int32_t channels) noexcept;

/// Largest width or height accepted from any encoded image, and the largest pixel count:
/// enough for every asset of the system and far below what would overflow size arithmetic.
inline constexpr int32_t kMaxImageDimension = 16384;
inline constexpr int64_t kMaxImagePixels = int64_t(16384) * 16384;

} // namespace tessix
