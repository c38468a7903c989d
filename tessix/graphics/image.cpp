/// OwnedImage: sizing with borders and row alignment, border replication, buffer adoption.

#include "tessix/graphics/image.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "tessix/core/heap.h"

namespace tessix
{

template <class T> OwnedImage<T>::~OwnedImage()
{
    // free(nullptr) does nothing, so an image never sized is destroyed without effect.
    free(buffer);
    buffer = nullptr;
}

// Move construction swaps with its zeroed self; move assignment first swaps into a local empty
// image, whose destructor then frees the old buffer.
template <class T> void OwnedImage<T>::swap(OwnedImage& o) noexcept
{
    std::swap(width, o.width);
    std::swap(height, o.height);
    std::swap(pixels, o.pixels);
    std::swap(pitch, o.pitch);
    std::swap(buffer, o.buffer);
    std::swap(border, o.border);
    std::swap(borderRight, o.borderRight);
}

template <class T>
void OwnedImage<T>::size(int32_t w, int32_t h, int32_t borderPixels, int32_t borderRightPixels,
                         int32_t alignment) noexcept
{
    w = w < 0 ? 0 : w;
    h = h < 0 ? 0 : h;
    borderPixels = borderPixels < 0 ? 0 : borderPixels;
    borderRightPixels = borderRightPixels < 0 ? 0 : borderRightPixels;
    // Alignment must be a power of two; anything else is treated as 1.
    if (alignment < 1 || (alignment & (alignment - 1)) != 0)
        alignment = 1;

    // Example: RGBA (4 bytes), w 10, border 2, borderRight 3, alignment 16: (2 + 10 + 3) * 4 = 60,
    // rounded to pitch 64; rows = h + 4.
    const int64_t bytesPerPixel = int64_t(sizeof(T));
    int64_t rowBytes = (int64_t(borderPixels) + w + borderRightPixels) * bytesPerPixel;
    rowBytes = (rowBytes + alignment - 1) & ~int64_t(alignment - 1);
    const int64_t rows = int64_t(h) + 2 * int64_t(borderPixels);
    // Every geometry of the system is far below these bounds; a larger one is as fatal as
    // an exhausted heap.
    if (rowBytes > INT32_MAX || rows > INT32_MAX)
        outOfMemory();
    const uint64_t total = uint64_t(rowBytes) * uint64_t(rows);
    if (rows != 0 && total / uint64_t(rows) != uint64_t(rowBytes))
        outOfMemory();
    // The alignment - 1 extra bytes leave room to round the first pixel up.
    const uint64_t allocation = total + uint64_t(alignment - 1);
    if (allocation > SIZE_MAX)
        outOfMemory();

    // Fields change only after every size check has passed.
    width = w;
    height = h;
    border = borderPixels;
    borderRight = borderRightPixels;
    pitch = int32_t(rowBytes);

    // realloc(p, 0) may free the block and answer null; a 1-byte block keeps `buffer` valid.
    const size_t bytes = allocation == 0 ? 1 : size_t(allocation);
    // realloc keeps old bytes, but under the new geometry they mean nothing, hence undefined
    // contents.
    void* block = realloc(buffer, bytes);
    if (block == nullptr)
        outOfMemory();
    buffer = block;

    // Pixel (0, 0) lies border rows plus border pixels into the block: in the example 2 * 64 + 2 *
    // 4 = 136 bytes, rounded up to 144.
    uintptr_t first = reinterpret_cast<uintptr_t>(buffer) + uintptr_t(rowBytes) * borderPixels +
                      uintptr_t(bytesPerPixel) * borderPixels;
    first = (first + uintptr_t(alignment - 1)) & ~uintptr_t(alignment - 1);
    pixels = reinterpret_cast<T*>(first);
}

template <class T> void OwnedImage<T>::adoptPacked(T* block, int32_t w, int32_t h) noexcept
{
    // The old buffer goes even when the new block is rejected.
    free(buffer);
    border = 0;
    borderRight = 0;
    // A rejected block is freed too, so the caller hands over ownership in every case.
    if (block == nullptr || w <= 0 || h <= 0)
    {
        free(block);
        buffer = nullptr;
        pixels = nullptr;
        width = height = pitch = 0;
        return;
    }
    buffer = block;
    pixels = block;
    width = w;
    height = h;
    // Packed rows: w 100 of RGBA gives pitch 400.
    pitch = int32_t(int64_t(w) * int64_t(sizeof(T)));
}

template <class T> void OwnedImage<T>::replicateBordersTouching(const box2i& box) noexcept
{
    if (width <= 0 || height <= 0)
        return;
    const int32_t x0 = box.min.x, x1 = box.max.x, y0 = box.min.y, y1 = box.max.y;
    const int32_t b = border, r = borderRight;
    // A side border is written only when the box reaches that side: x0 of 0 for the left, x1 equal
    // to width for the right.
    const bool left = x0 == 0;
    const bool right = x1 == width;

    // Copies of one row segment into the b border rows starting at `firstRow`, plus the
    // corners when the box touches the matching side.
    auto fillRows = [&](int32_t sourceRow, int32_t firstRow)
    {
        const T* src = scanline(sourceRow);
        for (int32_t y = firstRow; y < firstRow + b; ++y)
        {
            T* dst = scanline(y);
            if (left)
                for (int32_t x = -b; x < 0; ++x)
                    dst[x] = src[0];
            // Top and bottom border rows receive only the box's own columns.
            if (x1 > x0)
                memcpy(static_cast<void*>(dst + x0), src + x0, size_t(x1 - x0) * sizeof(T));
            if (right)
                for (int32_t x = width; x < width + r; ++x)
                    dst[x] = src[width - 1];
        }
    };

    // Row 0 is copied into the b rows above; row height - 1 goes into the b rows below, since
    // border serves top and bottom alike.
    if (y0 == 0)
        fillRows(0, -b);
    for (int32_t y = y0; y < y1; ++y)
    {
        T* row = scanline(y);
        if (left)
            for (int32_t x = -b; x < 0; ++x)
                row[x] = row[0];
        if (right)
            for (int32_t x = width; x < width + r; ++x)
                row[x] = row[width - 1];
    }
    if (y1 == height)
        fillRows(height - 1, height);
}

// The six pixel types the header declares extern; members exist only for these.
template class OwnedImage<RGBA>;
template class OwnedImage<L16>;
template class OwnedImage<L8>;
template class OwnedImage<RGBf>;
template class OwnedImage<RGBAf>;
template class OwnedImage<Lf>;

} // namespace tessix
