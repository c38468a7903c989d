/*
 * Each pixel routine walks its box row by row through `scanline`, so images whose pitch is wider
 * than their rows work, and nothing outside the box is read or written. The batch cutter tests
 * each new candidate against every element already in the batch, so a batch of n elements costs
 * about n²/2 box tests.
 */
#include "tessix/gui/framepipeline.h"

#include <cstdint>
#include <cstring>

namespace tessix
{

void copyImageBox(ImageRef<RGBA> destination, ImageRef<RGBA> source, box2i sourceBox,
                  vec2i offset) noexcept
{
    if (sourceBox.empty())
        return;
    // Every row of the box has the same width, so the byte count is computed once; e.g. a box (2,
    // 3)-(5, 4) gives 3 × 4 = 12 bytes and copies one row.
    const size_t rowBytes = size_t(sourceBox.width()) * sizeof(RGBA);
    for (int32_t y = sourceBox.min.y; y < sourceBox.max.y; ++y)
        std::memcpy(destination.scanline(y + offset.y) + sourceBox.min.x + offset.x,
                    source.scanline(y) + sourceBox.min.x, rowBytes);
}

void reorderComponents(ImageRef<RGBA> image, box2i box, WindowPixelFormat format) noexcept
{
    if (box.empty())
        return;
    // Byte-wise forms: they hold on any byte order, and compilers vectorise these loops.
    for (int32_t y = box.min.y; y < box.max.y; ++y)
    {
        RGBA* p = image.scanline(y) + box.min.x;
        const int32_t n = box.width();
        switch (format)
        {
        case WindowPixelFormat::BGRA8:
            for (int32_t i = 0; i < n; ++i)
                p[i] = RGBA{p[i].b, p[i].g, p[i].r, 255};
            break;
        case WindowPixelFormat::ARGB8:
            for (int32_t i = 0; i < n; ++i)
                p[i] = RGBA{255, p[i].r, p[i].g, p[i].b};
            break;
        case WindowPixelFormat::RGBA8:
            for (int32_t i = 0; i < n; ++i)
                p[i].a = 255;
            break;
        default:
            return;
        }
    }
}

void fillOpaqueBlack(ImageRef<RGBA> image, WindowPixelFormat format) noexcept
{
    // In ARGB8 order alpha is the first byte, so opaque black is 255 there; every other format
    // keeps alpha last.
    const RGBA black = format == WindowPixelFormat::ARGB8 ? RGBA{255, 0, 0, 0} : RGBA{0, 0, 0, 255};
    for (int32_t y = 0; y < image.h; ++y)
    {
        RGBA* p = image.scanline(y);
        for (int32_t x = 0; x < image.w; ++x)
            p[x] = black;
    }
}

size_t nonOverlappingBatchLength(std::span<UIElement* const> list, size_t start) noexcept
{
    if (start >= list.size())
        return 0;
    // The element at `start` always fits, so the scan begins at the next one and the result is at
    // least 1.
    size_t end = start + 1;
    for (; end < list.size(); ++end)
    {
        const box2i candidate = list[end]->getPosition();
        // An empty candidate joins the batch without being tested and never ends it.
        if (candidate.empty())
            continue;
        bool conflicts = false;
        // E.g. boxes A (0,0)-(10,10), B (20,0)-(30,10), C (5,5)-(15,15) from start 0: B misses A,
        // C hits A, so the batch length is 2.
        for (size_t i = start; i < end && !conflicts; ++i)
            conflicts = candidate.intersects(list[i]->getPosition());
        if (conflicts)
            break;
    }
    return end - start;
}

} // namespace tessix
