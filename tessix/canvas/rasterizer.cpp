#include "tessix/canvas/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tessix/core/heap.h"

namespace tessix {

namespace {

constexpr int32_t kEdgesPerBlock = 100;
// Depth 16 gives at most 65536 lines per curve: far more than any curve on screen needs to
// reach 0.7-pixel flatness, and a bound for curves that never get flat (NaN, coincident ends).
constexpr int kMaxCubicDepth = 16;

size_t nextPowerOfTwoAtLeast(size_t n) noexcept
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

/// a * b / c truncated toward zero, for |a|, |b| < 2^33 and c != 0. The exact 64-bit form
/// is used whenever the product fits; the rest (only lines with saturated ends) goes through
/// double and is kept between 0 and b.
int64_t interpolate(int64_t a, int64_t b, int64_t c) noexcept
{
    int64_t product;
    if (!__builtin_mul_overflow(a, b, &product))
        return product / c;
    double r = double(a) * double(b) / double(c);
    double lo = std::min(0.0, double(b));
    double hi = std::max(0.0, double(b));
    return int64_t(std::clamp(std::trunc(r), lo, hi));
}

/// (a * b) >> shift (arithmetic), limited to [-limit, limit]. A product that overflows takes
/// the limit of its sign: such values only come from rounding at near-vertical edges, where
/// the true area is bounded by the piece's height anyway.
int64_t mulShiftLimited(int64_t a, int64_t b, int shift, int64_t limit) noexcept
{
    int64_t product;
    if (__builtin_mul_overflow(a, b, &product))
        return ((a < 0) != (b < 0)) ? -limit : limit;
    int64_t r = product >> shift;
    return std::clamp(r, -limit, limit);
}

/// Adds with wrap-around: a pathological pile of edges in one column must not be undefined
/// behaviour; the blitter clamps coverage anyway.
inline void addDelta(int32_t* deltas, int32_t column, int64_t value) noexcept
{
    deltas[column] = int32_t(uint32_t(deltas[column]) + uint32_t(int32_t(value)));
}

inline void addAcc(Vec<int32_t>& acc, int32_t row, int64_t value) noexcept
{
    acc[size_t(row)] = int32_t(uint32_t(acc[size_t(row)]) + uint32_t(int32_t(value)));
}

template <class T>
void growAndZero(Vec<T>& v, size_t n) noexcept
{
    if (v.length() < n)
        v.resize(n);
    if (v.length() != 0)
        memset(v.ptr(), 0, v.length() * sizeof(T));
}

} // namespace

struct Rasterizer::EdgeBlock
{
    EdgeBlock* next;
    Edge edges[kEdgesPerBlock];
};

int32_t toFixed248(float pixels) noexcept
{
    float v = pixels * 256.0f;
    // NaN fails both tests.
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

Rasterizer::~Rasterizer()
{
    EdgeBlock* block = firstBlock_;
    while (block != nullptr)
    {
        EdgeBlock* next = block->next;
        free(block);
        block = next;
    }
}

void Rasterizer::initialise(int32_t left, int32_t top, int32_t right, int32_t bottom) noexcept
{
    left = std::clamp(left, 0, kMaxClip);
    top = std::clamp(top, 0, kMaxClip);
    right = std::clamp(right, left, kMaxClip);
    bottom = std::clamp(bottom, top, kMaxClip);

    clipLeft_ = left * 256;
    clipTop_ = top * 256;
    clipRight_ = right * 256;
    clipBottom_ = bottom * 256;

    // Columns up to right + 3 are walked (cells of 4) and right + 1 may receive a zero delta;
    // the mask needs a word for the cell of column right + 4.
    growAndZero(deltas_, nextPowerOfTwoAtLeast(size_t((right + 8) | 63)));
    growAndZero(mask_, nextPowerOfTwoAtLeast(size_t(right / 256 + 2)));
    growAndZero(buckets_, nextPowerOfTwoAtLeast(size_t(bottom + 2)));
    growAndZero(leftAcc_, nextPowerOfTwoAtLeast(size_t((bottom + 2) | 63)));
    growAndZero(rightAcc_, nextPowerOfTwoAtLeast(size_t((bottom + 2) | 63)));

    moveTo(0, 0, 0.0f, 0.0f);
    minY_ = clipBottom_;
    maxY_ = clipTop_;
    currentBlock_ = firstBlock_;
    nextFreeEdge_ = 0;
}

Rasterizer::Edge* Rasterizer::allocateEdge() noexcept
{
    if (currentBlock_ == nullptr || nextFreeEdge_ == kEdgesPerBlock)
    {
        EdgeBlock* next = currentBlock_ != nullptr ? currentBlock_->next : firstBlock_;
        if (next == nullptr)
        {
            next = static_cast<EdgeBlock*>(safeMalloc(sizeof(EdgeBlock)));
            next->next = nullptr;
            if (currentBlock_ != nullptr)
                currentBlock_->next = next;
            else
                firstBlock_ = next;
        }
        currentBlock_ = next;
        nextFreeEdge_ = 0;
    }
    return &currentBlock_->edges[nextFreeEdge_++];
}

void Rasterizer::addEdge(int32_t xTop, int32_t yTop, int32_t xBottom, int32_t yBottom,
                         int32_t direction) noexcept
{
    if (yTop >= yBottom)
        return;
    int64_t dx = int64_t(xBottom) - xTop;
    int64_t dy = int64_t(yBottom) - yTop;
    Edge* edge = allocateEdge();
    edge->x = int64_t(xTop) * (int64_t(1) << 32);
    edge->dxdy = dx * (int64_t(1) << 32) / dy;
    // |dx| <= 2^30 inside the clip, so the slope is at least 1 in magnitude and keeps the
    // direction in its sign.
    edge->dydx = dy * (int64_t(1) << 30) / std::max<int64_t>(dx < 0 ? -dx : dx, 1) * direction;
    edge->y = yTop;
    edge->yEnd = yBottom;
    int32_t row = yTop >> 8;
    edge->next = buckets_[size_t(row)];
    buckets_[size_t(row)] = edge;
}

void Rasterizer::addClipSegment(Vec<int32_t>& acc, int32_t yTop, int32_t yBottom,
                                int32_t direction) noexcept
{
    if (yTop >= yBottom)
        return;
    int32_t firstRow = yTop >> 8;
    int32_t lastRow = (yBottom - 1) >> 8;
    if (firstRow == lastRow)
    {
        int64_t c = int64_t(direction) * 128 * (yBottom - yTop);
        addAcc(acc, firstRow, c);
        addAcc(acc, firstRow + 1, -c);
        return;
    }
    int64_t full = int64_t(direction) * 32768;
    int64_t first = int64_t(direction) * 128 * ((firstRow + 1) * 256 - yTop);
    int64_t last = int64_t(direction) * 128 * (yBottom - lastRow * 256);
    addAcc(acc, firstRow, first);
    addAcc(acc, firstRow + 1, full - first);
    addAcc(acc, lastRow, last - full);
    addAcc(acc, lastRow + 1, -last);
}

void Rasterizer::intLineTo(int32_t x, int32_t y) noexcept
{
    int32_t x0 = currentX;
    int32_t y0 = currentY;
    currentX = x;
    currentY = y;
    if (y0 == y)
        return;

    int32_t dir = y > y0 ? 1 : -1;
    int64_t xt = dir > 0 ? x0 : x;
    int64_t yt = dir > 0 ? y0 : y;
    int64_t xb = dir > 0 ? x : x0;
    int64_t yb = dir > 0 ? y : y0;
    if (yb <= clipTop_ || yt >= clipBottom_)
        return;

    // Cut at the clip's top and bottom, both from the original ends.
    int64_t cutXt = xt;
    int64_t cutYt = yt;
    int64_t cutXb = xb;
    int64_t cutYb = yb;
    if (yt < clipTop_)
    {
        cutXt = xt + interpolate(clipTop_ - yt, xb - xt, yb - yt);
        cutYt = clipTop_;
    }
    if (yb > clipBottom_)
    {
        cutXb = xb + interpolate(clipBottom_ - yb, xt - xb, yt - yb);
        cutYb = clipBottom_;
    }
    minY_ = std::min(minY_, int32_t(cutYt));
    maxY_ = std::max(maxY_, int32_t(cutYb));
    addClippedLine(int32_t(std::clamp<int64_t>(cutXt, INT32_MIN, INT32_MAX)), int32_t(cutYt),
                   int32_t(std::clamp<int64_t>(cutXb, INT32_MIN, INT32_MAX)), int32_t(cutYb),
                   dir);
}

void Rasterizer::addClippedLine(int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                                int32_t dir) noexcept
{
    // (xa, ya) is the top end, (xb, yb) the bottom end, ya < yb, both inside vertically.
    auto side = [this](int32_t x) { return x < clipLeft_ ? -1 : (x > clipRight_ ? 1 : 0); };
    int sa = side(xa);
    int sb = side(xb);
    if (sa == 0 && sb == 0)
    {
        addEdge(xa, ya, xb, yb, dir);
        return;
    }
    if (sa == sb)
    {
        addClipSegment(sa < 0 ? leftAcc_ : rightAcc_, ya, yb, dir);
        return;
    }
    // The y where the line crosses the vertical clip line at clipX.
    auto crossing = [&](int32_t clipX) {
        return int32_t(int64_t(ya) +
                       interpolate(int64_t(clipX) - xa, int64_t(yb) - ya, int64_t(xb) - xa));
    };
    if (sa != 0 && sb != 0)
    {
        // From one side to the other: a segment on each clip edge and an edge across.
        int32_t topClipX = sa < 0 ? clipLeft_ : clipRight_;
        int32_t bottomClipX = sb < 0 ? clipLeft_ : clipRight_;
        int32_t yTop = crossing(topClipX);
        int32_t yBottom = crossing(bottomClipX);
        addClipSegment(sa < 0 ? leftAcc_ : rightAcc_, ya, yTop, dir);
        addEdge(topClipX, yTop, bottomClipX, yBottom, dir);
        addClipSegment(sb < 0 ? leftAcc_ : rightAcc_, yBottom, yb, dir);
        return;
    }
    if (sa != 0)
    {
        int32_t clipX = sa < 0 ? clipLeft_ : clipRight_;
        int32_t yc = crossing(clipX);
        addClipSegment(sa < 0 ? leftAcc_ : rightAcc_, ya, yc, dir);
        addEdge(clipX, yc, xb, yb, dir);
    }
    else
    {
        int32_t clipX = sb < 0 ? clipLeft_ : clipRight_;
        int32_t yc = crossing(clipX);
        addEdge(xa, ya, clipX, yc, dir);
        addClipSegment(sb < 0 ? leftAcc_ : rightAcc_, yc, yb, dir);
    }
}

void Rasterizer::cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) noexcept
{
    cubicRecursive(lastFloatX, lastFloatY, x1, y1, x2, y2, x3, y3, 0);
    lastFloatX = x3;
    lastFloatY = y3;
}

void Rasterizer::cubicRecursive(float fx0, float fy0, float fx1, float fy1, float fx2,
                                float fy2, float fx3, float fy3, int depth) noexcept
{
    float dx = fx3 - fx0;
    float dy = fy3 - fy0;
    float d1 = std::fabs(dy * (fx1 - fx3) - dx * (fy1 - fy3));
    float d2 = std::fabs(dy * (fx2 - fx3) - dx * (fy2 - fy3));
    double spread = double(d1) + double(d2);
    double chord = double(dx * dx + dy * dy);
    bool flat = chord * 0.5 > spread * spread;
    if (chord == 0.0)
    {
        // Distances to a zero-length chord say nothing: flat only when all points coincide.
        flat = fx1 == fx0 && fy1 == fy0 && fx2 == fx0 && fy2 == fy0;
    }
    bool finite = std::isfinite(chord) && std::isfinite(spread);
    if (flat || !finite || depth >= kMaxCubicDepth)
    {
        intLineTo(toFixed248(fx3), toFixed248(fy3));
        return;
    }
    float x01 = (fx0 + fx1) * 0.5f, y01 = (fy0 + fy1) * 0.5f;
    float x12 = (fx1 + fx2) * 0.5f, y12 = (fy1 + fy2) * 0.5f;
    float x23 = (fx2 + fx3) * 0.5f, y23 = (fy2 + fy3) * 0.5f;
    float xa = (x01 + x12) * 0.5f, ya = (y01 + y12) * 0.5f;
    float xb = (x12 + x23) * 0.5f, yb = (y12 + y23) * 0.5f;
    float xm = (xa + xb) * 0.5f, ym = (ya + yb) * 0.5f;
    cubicRecursive(fx0, fy0, x01, y01, xa, ya, xm, ym, depth + 1);
    cubicRecursive(xm, ym, xb, yb, x23, y23, fx3, fy3, depth + 1);
}

void Rasterizer::markCells(int32_t firstColumn, int32_t lastColumn) noexcept
{
    for (int32_t cell = firstColumn >> 2; cell <= (lastColumn >> 2); ++cell)
        mask_[size_t(cell >> 6)] |= uint64_t(1) << (cell & 63);
}

void Rasterizer::walkEdge(Edge& edge, int32_t row) noexcept
{
    int32_t yStop = std::min(edge.yEnd, (row + 1) * 256);
    int64_t dy = int64_t(yStop) - edge.y;
    int64_t d = edge.dydx < 0 ? -1 : 1;
    int64_t xsFull = edge.x;
    int64_t xeFull = xsFull + dy * edge.dxdy;
    int64_t xs = std::clamp<int64_t>(xsFull >> 32, clipLeft_, clipRight_);
    int64_t xe = std::clamp<int64_t>(xeFull >> 32, clipLeft_, clipRight_);
    int32_t cs = int32_t(xs >> 8);
    int32_t ce = int32_t(xe >> 8);
    int64_t fs = xs & 255;
    int64_t fe = xe & 255;
    int64_t full = d * dy * 128;
    int32_t* deltas = deltas_.ptr();

    if (cs == ce)
    {
        int64_t a = ((512 - fs - fe) * d * dy) >> 2;
        addDelta(deltas, cs, a);
        addDelta(deltas, cs + 1, full - a);
        markCells(cs, cs);
    }
    else
    {
        bool rightward = cs < ce;
        int32_t left = rightward ? cs : ce;
        int32_t right = rightward ? ce : cs;
        int64_t fLeft = rightward ? fs : fe;
        int64_t fRight = rightward ? fe : fs;
        int64_t o = edge.dydx;
        int64_t limit = dy * 128;
        int64_t previous = mulShiftLimited((256 - fLeft) * (256 - fLeft), o, 32, limit);
        addDelta(deltas, left, previous);
        for (int32_t k = left + 1; k < right; ++k)
        {
            int64_t distance = (256 - fLeft) + 128 + 256 * int64_t(k - left - 1);
            int64_t yk = mulShiftLimited(o, distance, 23, limit);
            addDelta(deltas, k, yk - previous);
            previous = yk;
        }
        int64_t tRight = mulShiftLimited(fRight * fRight, o, 32, limit);
        addDelta(deltas, right, full - previous - tRight);
        addDelta(deltas, right + 1, tRight);
        // Every cell up to the rightmost column's: the blitter then reaches the one after it
        // (which may hold `tRight`) by its continuation rule even when the rightmost cell's
        // deltas happen to cancel.
        markCells(left, right);
    }
    edge.x = xeFull;
    edge.y = yStop;
}

void Rasterizer::rasterize(const Blitter& blitter) noexcept
{
    int32_t firstRow = minY_ >> 8;
    int32_t endRow = (maxY_ + 255) >> 8;
    int32_t x0 = clipLeft_ >> 8;
    int32_t x1 = clipRight_ >> 8;
    int32_t cellX0 = x0 & ~3;
    int32_t cellX1 = (x1 + 3) & ~3;
    int32_t* deltas = deltas_.ptr();
    // Running sums wrap like the accumulators they add up.
    uint32_t sumLeft = 0;
    uint32_t sumRight = 0;
    Edge* active = nullptr;

    for (int32_t row = firstRow; row < endRow; ++row)
    {
        for (int32_t word = cellX0 >> 8; word <= ((x1 + 4) >> 8); ++word)
            mask_[size_t(word)] = 0;

        sumLeft += uint32_t(leftAcc_[size_t(row)]);
        leftAcc_[size_t(row)] = 0;
        if (sumLeft != 0)
        {
            markCells(x0, x0);
            addDelta(deltas, x0, int32_t(sumLeft));
        }
        sumRight += uint32_t(rightAcc_[size_t(row)]);
        rightAcc_[size_t(row)] = 0;
        if (sumRight != 0)
        {
            markCells(x1, x1);
            addDelta(deltas, x1, int32_t(sumRight));
        }

        // The row's new edges join the active list.
        Edge*& bucket = buckets_[size_t(row)];
        while (bucket != nullptr)
        {
            Edge* edge = bucket;
            bucket = edge->next;
            edge->next = active;
            active = edge;
        }

        Edge** link = &active;
        while (*link != nullptr)
        {
            Edge* edge = *link;
            walkEdge(*edge, row);
            if (edge->y >= edge->yEnd)
                *link = edge->next;
            else
                link = &edge->next;
        }

        if (blitter.doBlit != nullptr)
            blitter.doBlit(blitter.userData, deltas, mask_.ptr(), x0, x1, row);
        else
            memset(deltas + cellX0, 0, size_t(cellX1 - cellX0) * sizeof(int32_t));
        // Columns at and past the walk's end receive only contributions that lie wholly
        // outside the clip.
        deltas[cellX1] = 0;
        deltas[x1 + 1] = 0;
    }

    if (endRow >= 0 && size_t(endRow) < leftAcc_.length())
    {
        leftAcc_[size_t(endRow)] = 0;
        rightAcc_[size_t(endRow)] = 0;
    }
    if (endRow >= 0 && size_t(endRow) < buckets_.length())
        buckets_[size_t(endRow)] = nullptr;
    minY_ = clipBottom_;
    maxY_ = clipTop_;
    currentBlock_ = firstBlock_;
    nextFreeEdge_ = 0;
}

} // namespace tessix
