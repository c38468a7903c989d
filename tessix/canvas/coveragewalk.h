#pragma once
/// The row walk shared by the blitters: integrates a rasterized row's coverage deltas cell by
/// cell (4 pixels a cell) and hands out runs of constant coverage and single pixels.
///
/// From the first cell, the walk looks for the next cell with a mask bit; the cells before it
/// form a run whose coverage is the running sum. From a marked cell on, every pixel adds its
/// delta to the sum; the walk goes on to the next cell while that cell holds any non-zero
/// delta (this is how cells that received deltas without a mask bit are consumed), else it
/// looks for the next marked cell. Every delta read is zeroed, so the row buffer is clean for
/// the next row. Only [x0, x1) is handed to the callbacks, although whole cells are walked.

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tessix {

/// The first cell at or after `cell` whose mask bit is set, or `endCell` if none before it.
/// Reads mask words only up to the one holding cell endCell - 1. [any-thread]
inline int32_t nextMarkedCell(const uint64_t* mask, int32_t cell, int32_t endCell) noexcept
{
    if (cell >= endCell)
        return endCell;
    int32_t word = cell >> 6;
    uint64_t bits = mask[word] & (~uint64_t(0) << (cell & 63));
    while (bits == 0)
    {
        ++word;
        if (word * 64 >= endCell)
            return endCell;
        bits = mask[word];
    }
    return std::min(word * 64 + std::countr_zero(bits), endCell);
}

/// Walks one row. `run(first, last, sum)` receives a run [first, last) (already limited to
/// [x0, x1), never empty) with its running sum; `pixel(x, sum)` one pixel inside [x0, x1)
/// with the sum after its delta. Sums are signed; 0x8000 is one full coverage. [any-thread]
template <class RunFn, class PixelFn>
inline void walkCoverage(int32_t* deltas, const uint64_t* mask, int32_t x0, int32_t x1,
                         RunFn&& run, PixelFn&& pixel) noexcept
{
    int32_t cell = x0 >> 2;
    const int32_t endCell = (x1 + 3) >> 2;
    int64_t sum = 0;
    while (cell < endCell)
    {
        int32_t marked = nextMarkedCell(mask, cell, endCell);
        if (marked > cell)
        {
            int32_t first = cell * 4;
            sum += deltas[first];
            deltas[first] = 0;
            int32_t from = std::max(first, x0);
            int32_t to = std::min(marked * 4, x1);
            if (from < to)
                run(from, to, sum);
            cell = marked;
            if (cell >= endCell)
                break;
        }
        for (;;)
        {
            int32_t column = cell * 4;
            for (int32_t i = 0; i < 4; ++i, ++column)
            {
                sum += deltas[column];
                deltas[column] = 0;
                if (column >= x0 && column < x1)
                    pixel(column, sum);
            }
            ++cell;
            if (cell >= endCell)
                break;
            const int32_t* next = deltas + cell * 4;
            if ((next[0] | next[1] | next[2] | next[3]) == 0)
                break;
        }
    }
}

/// Run coverage: min(2 |sum|, 65535).
inline uint32_t runCoverage(int64_t sum) noexcept
{
    int64_t magnitude = sum < 0 ? -sum : sum;
    return uint32_t(std::min<int64_t>(2 * magnitude, 65535));
}

/// Pixel coverage inside a walked cell: 2 min(|sum|, 32767).
inline uint32_t cellCoverage(int64_t sum) noexcept
{
    int64_t magnitude = sum < 0 ? -sum : sum;
    return uint32_t(2 * std::min<int64_t>(magnitude, 32767));
}

} // namespace tessix

namespace tessix {

/// Blends one pixel with a packed colour under a 16-bit coverage: a = (coverage * A * 256)
/// >> 16 and every channel becomes dst + ((C * a) >> 16) - ((a * dst) >> 16), within 0..255.
inline void blendCoverage(uint8_t* pixel, uint32_t packed, uint32_t coverage) noexcept
{
    uint32_t a = (coverage * ((packed >> 24) * 256)) >> 16;
    for (int ch = 0; ch < 4; ++ch)
    {
        int32_t dst = pixel[ch];
        int32_t c = int32_t((packed >> (8 * ch)) & 0xFF);
        int32_t out = dst + int32_t((uint32_t(c) * a) >> 16) - int32_t((a * uint32_t(dst)) >> 16);
        pixel[ch] = uint8_t(std::clamp(out, 0, 255));
    }
}

/// Paints row y of an `RGBA` target (`row` its first pixel, null when the row lies outside the
/// target) with a colour per pixel from `lookup` at `indexOf(x)` (0..255), writing only
/// [writeX0, writeX1). Runs are skipped only when their coverage is 0. [any-thread]
template <class IndexFn>
inline void gradientRow(uint8_t* row, const uint32_t* lookup, int32_t* deltas,
                        const uint64_t* mask, int32_t x0, int32_t x1, int32_t writeX0,
                        int32_t writeX1, IndexFn&& indexOf) noexcept
{
    if (row == nullptr)
        writeX0 = writeX1 = 0;
    auto run = [&](int32_t first, int32_t last, int64_t sum) {
        uint32_t coverage = runCoverage(sum);
        if (coverage == 0)
            return;
        for (int32_t x = std::max(first, writeX0); x < std::min(last, writeX1); ++x)
            blendCoverage(row + 4 * int64_t(x), lookup[indexOf(x)], coverage);
    };
    auto pixel = [&](int32_t x, int64_t sum) {
        if (x >= writeX0 && x < writeX1)
            blendCoverage(row + 4 * int64_t(x), lookup[indexOf(x)], cellCoverage(sum));
    };
    walkCoverage(deltas, mask, x0, x1, run, pixel);
}

/// A float lookup position truncated toward zero and limited to 0..255; NaN gives 0.
inline int32_t lookupIndex(float t) noexcept
{
    if (!(t >= 0.0f))
        return 0;
    if (t >= 255.0f)
        return 255;
    return int32_t(t);
}

} // namespace tessix
