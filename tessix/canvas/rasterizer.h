#pragma once
/// Scanline rasterizer with exact signed-area coverage.
///
/// Lines arrive in 24.8 fixed point (pixel coordinate times 256), are clipped to a rectangle
/// and stored as edges bucketed by their top row. `rasterize` walks the rows, accumulating for
/// every edge piece the exact area to its right in each pixel, as differences between
/// neighbouring columns (`deltas`, a whole pixel being 0x8000). A bit per 4-pixel cell marks
/// where deltas were added, so the blitter integrates only there and paints the runs between
/// with one constant coverage. Parts of lines outside the clip's left or right edge become
/// vertical segments on that edge, kept as row-to-row differences and added at the edge column.

#include <cstdint>

#include "tessix/core/vec.h"

namespace tessix {

/// How accumulated winding turns into coverage. Only the non-zero rule exists.
enum class WindingRule : int32_t
{
    nonZero = 0,
};

/// The painter of one rasterized row.
///
/// `doBlit(userData, deltas, mask, x0, x1, y)`: `deltas` holds one coverage difference per
/// column, `mask` one bit per 4-pixel cell (bit c % 64 of word c / 64) for the cells that
/// received deltas, [x0, x1) is the clip's exact column range and y the row. The blitter walks
/// the cells from x0 rounded down to x1 rounded up to a multiple of 4, consumes (reads and
/// zeroes) every delta it integrates, and writes only pixels inside [x0, x1), so neighbouring
/// areas drawn by other threads are never touched.
struct Blitter
{
    void* userData = nullptr;
    void (*doBlit)(void* userData, int32_t* deltas, uint64_t* mask, int32_t x0, int32_t x1,
                   int32_t y) = nullptr;
};

/// The 24.8 value of a float pixel coordinate, truncated toward zero. Values outside the
/// 32-bit range and NaN give -2^31. [any-thread]
int32_t toFixed248(float pixels) noexcept;

/// The rasterizer of one canvas. Storage grows on demand and is reused across paths; one
/// thread at a time. [ui-thread]
class Rasterizer
{
public:
    /// One clipped line piece, top to bottom, inside the clip horizontally.
    struct Edge
    {
        int64_t x;      ///< current x in 24.8, shifted left by 32
        int64_t dxdy;   ///< x step per 1/256 pixel of y, same scale as x
        int64_t dydx;   ///< slope dy * 2^30 / max(|dx|, 1); negative for an upward line
        int32_t y;      ///< current y (24.8), the top end at first
        int32_t yEnd;   ///< bottom end (24.8)
        Edge* next;     ///< next edge in the same bucket or the active list
    };

    /// Largest clip coordinate in pixels: keeps every 24.8 value and every 64-bit product of
    /// the edge walk in range.
    static constexpr int32_t kMaxClip = 1 << 22;

    Rasterizer() noexcept = default;
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;
    ~Rasterizer();

    /// Starts an empty path clipped to [left, right) x [top, bottom) pixels. Coordinates are
    /// limited to 0 .. kMaxClip and an inverted rectangle becomes empty. Grows the buffers
    /// when needed. [ui-thread, allocates]
    void initialise(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept;

    /// Adds the line from the current point to (x, y) (24.8) and makes (x, y) current.
    void intLineTo(int32_t x, int32_t y) noexcept;

    /// Adds a cubic Bezier from the last float point through (x1, y1) and (x2, y2) to
    /// (x3, y3), float pixels, flattened into lines within about 0.7 pixel of the curve.
    /// Subdivision stops at a fixed depth, so degenerate or non-finite curves end.
    void cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) noexcept;

    /// Paints the accumulated path row by row through `blitter`, then empties the path.
    void rasterize(const Blitter& blitter) noexcept;

    /// Starts a subpath at (x, y) (24.8), also the current point; the float point follows.
    void moveTo(int32_t x, int32_t y, float fx, float fy) noexcept
    {
        startX = currentX = x;
        startY = currentY = y;
        lastFloatX = fx;
        lastFloatY = fy;
    }

    int32_t startX = 0;         ///< start of the current subpath (24.8)
    int32_t startY = 0;
    int32_t currentX = 0;       ///< current point (24.8)
    int32_t currentY = 0;
    float lastFloatX = 0.0f;    ///< last point of the float curve interface
    float lastFloatY = 0.0f;

private:
    struct EdgeBlock;

    Edge* allocateEdge() noexcept;
    void addEdge(int32_t xTop, int32_t yTop, int32_t xBottom, int32_t yBottom,
                 int32_t direction) noexcept;
    void addClipSegment(Vec<int32_t>& acc, int32_t yTop, int32_t yBottom,
                        int32_t direction) noexcept;
    void addClippedLine(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t dir) noexcept;
    void cubicRecursive(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                        float y3, int depth) noexcept;
    void walkEdge(Edge& edge, int32_t row) noexcept;
    void markCells(int32_t firstColumn, int32_t lastColumn) noexcept;

    EdgeBlock* firstBlock_ = nullptr;
    EdgeBlock* currentBlock_ = nullptr;
    int32_t nextFreeEdge_ = 0;

    Vec<Edge*> buckets_;
    Vec<int32_t> deltas_;
    Vec<uint64_t> mask_;
    Vec<int32_t> leftAcc_;
    Vec<int32_t> rightAcc_;

    int32_t clipLeft_ = 0;      ///< clip rectangle in 24.8
    int32_t clipTop_ = 0;
    int32_t clipRight_ = 0;
    int32_t clipBottom_ = 0;
    int32_t minY_ = 0;          ///< rows touched by lines (24.8)
    int32_t maxY_ = 0;
};

} // namespace tessix
