/*
 * Fits a requested size to the constraint kind stored in SizeConstraints: a continuous scale
 * range, one ratio list applied to both axes, separate ratio lists per axis, or free per-axis
 * bounds. Each query first calls isValid, and an invalid set leaves the caller's size untouched.
 * Scales are measured against the default size, and sizes come back through scaledWidth and
 * scaledHeight, which round half up with saturation. The make functions build each kind, capping
 * ratio counts at kMaxRatios and treating a null array as empty. A kind outside the four aborts.
 */
#include "tessix/gui/sizeconstraints.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessix
{

namespace
{

// Adds 0.5 and truncates toward zero, saturating to the int range (NaN gives 0) so that
// extreme scales cannot make the conversion undefined.
int32_t roundHalfUp(float v) noexcept
{
    const float r = v + 0.5f;
    if (std::isnan(r))
        return 0;
    if (r >= 2147483520.0f) // largest float below 2^31
        return INT32_MAX;
    if (r <= -2147483648.0f)
        return INT32_MIN;
    // Example: v = 2.4 gives r = 2.9 and 2; v = 2.5 gives r = 3.0 and 3.
    return int32_t(r);
}

// The index of the ratio nearest to `s`, the earliest on a tie.
int32_t nearestRatio(const float* ratios, int32_t count, float s) noexcept
{
    int32_t best = 0;
    // Only a strictly smaller distance replaces the current best, which gives the earliest-on-tie
    // rule. The callers pass count >= 1, which isValid ensures. Example: ratios {1, 2} and s = 1.5
    // give index 0.
    float bestDistance = std::fabs(ratios[0] - s);
    for (int32_t i = 1; i < count; ++i)
    {
        const float d = std::fabs(ratios[i] - s);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The index of the largest ratio not above `limit` (the earliest on a tie), or 0 when every
// ratio is above it.
int32_t largestRatioNotAbove(const float* ratios, int32_t count, float limit) noexcept
{
    // -1 means nothing found yet, and the strict > keeps the earliest of equal ratios. Example:
    // ratios {0.5, 1, 2} give index 1 for limit 1.2 and the fallback 0 for limit 0.3.
    int32_t best = -1;
    for (int32_t i = 0; i < count; ++i)
        if (ratios[i] <= limit && (best < 0 || ratios[i] > ratios[best]))
            best = i;
    return best < 0 ? 0 : best;
}

int32_t countOf(int32_t n) noexcept
{
    // Negative counts become 0 and large ones are capped, so no loop reads past the fixed ratio
    // arrays.
    return std::clamp<int32_t>(n, 0, SizeConstraints::kMaxRatios);
}

float clampScale(float s, float lo, float hi) noexcept
{
    // Lower bound first, then upper bound, as for the free-size kind.
    s = std::max(s, lo);
    // When lo > hi the upper bound wins. Example: lo 2, hi 1, s 1.5 gives 2 after max, then 1.
    return std::min(s, hi);
}

int32_t clampAxis(int32_t v, int32_t lo, int32_t hi) noexcept
{
    v = std::max(v, lo);
    return std::min(v, hi);
}

// An unknown kind can only come from a cast in our own code.
[[noreturn]] void unknownKind() noexcept
{
    abort();
}

} // namespace

int32_t SizeConstraints::scaledWidth(float ratio) const noexcept
{
    // Example: defaultWidth 300 and ratio 1.5 give 450.
    return roundHalfUp(float(defaultWidth) * ratio);
}

int32_t SizeConstraints::scaledHeight(float ratio) const noexcept
{
    return roundHalfUp(float(defaultHeight) * ratio);
}

bool SizeConstraints::isValid() const noexcept
{
    if (defaultWidth <= 0 || defaultHeight <= 0)
        return false;
    switch (type)
    {
    case SizeConstraintsKind::scaleRange:
    case SizeConstraintsKind::freeSize:
        return true;
    case SizeConstraintsKind::discreteRatios:
        return countOf(numRatios) > 0;
    case SizeConstraintsKind::discreteRatiosXY:
        return countOf(numRatios) > 0 && countOf(numRatiosY) > 0;
    }
    unknownKind();
}

bool SizeConstraints::isResizable() const noexcept
{
    switch (type)
    {
    case SizeConstraintsKind::scaleRange:
    case SizeConstraintsKind::freeSize:
        return true;
    case SizeConstraintsKind::discreteRatios:
        // A single ratio allows only one size, so resizing needs at least two.
        return countOf(numRatios) > 1;
    case SizeConstraintsKind::discreteRatiosXY:
        return countOf(numRatios) >= 2 && countOf(numRatiosY) >= 2;
    }
    unknownKind();
}

void SizeConstraints::getNearestValidSize(int* width, int* height) const noexcept
{
    if (!isValid())
        return;
    // isValid has made both defaults positive, so neither divisor is zero.
    const float sx = float(*width) / float(defaultWidth);
    const float sy = float(*height) / float(defaultHeight);
    switch (type)
    {
    case SizeConstraintsKind::scaleRange:
    {
        // Both axes share one scale, the mean of the two axis scales. Example: default 100x100 and
        // request 150x250 give s = 2.0 and 200x200, if the range allows it.
        const float s = clampScale((sx + sy) / 2, minScale, maxScale);
        *width = scaledWidth(s);
        *height = scaledHeight(s);
        return;
    }
    case SizeConstraintsKind::discreteRatios:
    {
        const float r = ratios[nearestRatio(ratios, countOf(numRatios), (sx + sy) / 2)];
        *width = scaledWidth(r);
        *height = scaledHeight(r);
        return;
    }
    // This kind ignores the default size and clamps each axis on its own.
    case SizeConstraintsKind::freeSize:
        *width = clampAxis(*width, minWidth, maxWidth);
        *height = clampAxis(*height, minHeight, maxHeight);
        return;
    // Each axis snaps to the nearest entry of its own list, independently of the other.
    case SizeConstraintsKind::discreteRatiosXY:
        *width = scaledWidth(ratios[nearestRatio(ratios, countOf(numRatios), sx)]);
        *height = scaledHeight(ratiosY[nearestRatio(ratiosY, countOf(numRatiosY), sy)]);
        return;
    }
    unknownKind();
}

void SizeConstraints::getMaxSmallerValidSize(int* width, int* height) const noexcept
{
    if (!isValid())
        return;
    switch (type)
    {
    case SizeConstraintsKind::scaleRange:
    {
        const float sx = float(*width) / float(defaultWidth);
        const float sy = float(*height) / float(defaultHeight);
        // The smaller axis scale keeps both axes within the request, unless minScale forces a
        // larger size.
        const float s = clampScale(std::min(sx, sy), minScale, maxScale);
        *width = scaledWidth(s);
        *height = scaledHeight(s);
        return;
    }
    case SizeConstraintsKind::discreteRatios:
    {
        // best starts at 0, so when no ratio fits, ratio 0 is returned even though it is larger
        // than the request.
        int32_t best = 0;
        int64_t bestLeftover = -1;
        for (int32_t i = 0; i < countOf(numRatios); ++i)
        {
            const int32_t w = scaledWidth(ratios[i]);
            const int32_t h = scaledHeight(ratios[i]);
            if (w > *width || h > *height)
                continue;
            // The leftover is computed in 64 bits so that the sum of two int32 differences cannot
            // overflow. Example: default 100x100, ratios {1, 2}, request 250x180: ratio 2
            // (200x200) is skipped because 200 > 180, and ratio 1 gives 100x100.
            const int64_t leftover = int64_t(*width) - w + int64_t(*height) - h;
            if (bestLeftover < 0 || leftover < bestLeftover)
            {
                bestLeftover = leftover;
                best = i;
            }
        }
        *width = scaledWidth(ratios[best]);
        *height = scaledHeight(ratios[best]);
        return;
    }
    case SizeConstraintsKind::freeSize:
        // For free sizes the largest smaller size is just the clamped size.
        getNearestValidSize(width, height);
        return;
    case SizeConstraintsKind::discreteRatiosXY:
    {
        // The added 0.5 lets a ratio r pass while r × default <= size + 0.5. Example: default 100,
        // width 150, ratios {1.5, 1.6}: x = 1.505, so 1.5 is picked and the width stays 150.
        const float x = (float(*width) + 0.5f) / float(defaultWidth);
        const float y = (float(*height) + 0.5f) / float(defaultHeight);
        *width = scaledWidth(ratios[largestRatioNotAbove(ratios, countOf(numRatios), x)]);
        *height = scaledHeight(ratiosY[largestRatioNotAbove(ratiosY, countOf(numRatiosY), y)]);
        return;
    }
    }
    unknownKind();
}

SizeConstraints makeSizeConstraintsDiscrete(int32_t defaultWidth, int32_t defaultHeight,
                                            const float* ratios, int32_t count) noexcept
{
    SizeConstraints c;
    c.type = SizeConstraintsKind::discreteRatios;
    c.defaultWidth = defaultWidth;
    c.defaultHeight = defaultHeight;
    // A null array gives zero ratios, so std::copy copies nothing.
    c.numRatios = ratios ? countOf(count) : 0;
    std::copy(ratios, ratios + c.numRatios, c.ratios);
    return c;
}

SizeConstraints makeSizeConstraintsDiscreteXY(int32_t defaultWidth, int32_t defaultHeight,
                                              const float* ratiosX, int32_t countX,
                                              const float* ratiosY, int32_t countY) noexcept
{
    // The x list is built by the single-list builder, and only the kind is changed afterwards.
    SizeConstraints c = makeSizeConstraintsDiscrete(defaultWidth, defaultHeight, ratiosX, countX);
    c.type = SizeConstraintsKind::discreteRatiosXY;
    c.numRatiosY = ratiosY ? countOf(countY) : 0;
    std::copy(ratiosY, ratiosY + c.numRatiosY, c.ratiosY);
    return c;
}

SizeConstraints makeSizeConstraintsScaleRange(int32_t defaultWidth, int32_t defaultHeight,
                                              float minScale, float maxScale) noexcept
{
    SizeConstraints c;
    c.type = SizeConstraintsKind::scaleRange;
    c.defaultWidth = defaultWidth;
    c.defaultHeight = defaultHeight;
    c.minScale = minScale;
    // The bounds are stored as given; clampScale resolves minScale > maxScale to maxScale.
    c.maxScale = maxScale;
    return c;
}

SizeConstraints makeSizeConstraintsFree(int32_t defaultWidth, int32_t defaultHeight,
                                        int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                        int32_t maxHeight) noexcept
{
    SizeConstraints c;
    c.type = SizeConstraintsKind::freeSize;
    c.defaultWidth = defaultWidth;
    c.defaultHeight = defaultHeight;
    c.minWidth = minWidth;
    c.minHeight = minHeight;
    c.maxWidth = maxWidth;
    c.maxHeight = maxHeight;
    return c;
}

} // namespace tessix
