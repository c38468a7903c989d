/*
 * Draws anti-aliased shapes into `RGBA` and `L16` images. The rectangle routines are templates
 * over the pixel type; a private `PixelTraits` gives each type its full alpha, its
 * coverage-to-alpha conversion and its blend, so one body serves both. Rectangles are built from
 * small helpers (single pixels, row spans, column runs and half-open boxes) that bound-check their
 * writes. The disc and sector routines instead scan a clamped bounding box and compute a coverage
 * per pixel. Float coordinates are checked finite and clamped before integer conversion, and the
 * templates are instantiated explicitly at the end.
 */
#include "tessix/graphics/draw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "tessix/core/math.h"

namespace tessix {

namespace {

// Per-pixel-type constants and operations: `kMaxAlpha` is the alpha at which a write becomes a
// plain store, `alphaOf` turns a 0..1 coverage into that scale, and `blend` mixes with it.
template <class P>
struct PixelTraits;

template <>
struct PixelTraits<RGBA>
{
    static constexpr uint32_t kMaxAlpha = 255;
    static uint32_t alphaOf(float c) noexcept { return coverageToAlpha8(c); }
    static RGBA blend(RGBA src, RGBA dst, uint32_t a) noexcept { return blendRGBA(src, dst, a); }
};

template <>
struct PixelTraits<L16>
{
    static constexpr uint32_t kMaxAlpha = 65535;
    static uint32_t alphaOf(float c) noexcept { return coverageToAlpha16(c); }
    static L16 blend(L16 src, L16 dst, uint32_t a) noexcept { return blendL16(src, dst, a); }
};

template <class P>
P* rowOf(const ImageRef<P>& image, int32_t y) noexcept
{
    return image.scanline(y);
}

template <class P>
bool inside(const ImageRef<P>& image, int32_t x, int32_t y) noexcept
{
    return x >= 0 && y >= 0 && x < image.w && y < image.h;
}

/// Blends one pixel with alpha a when it lies inside the image.
template <class P>
void blendAt(ImageRef<P>& image, int32_t x, int32_t y, P color, uint32_t a) noexcept
{
    if (!inside(image, x, y))
        return;
    P& p = rowOf(image, y)[x];
    p = PixelTraits<P>::blend(color, p, a);
}

/// Pixels x0..x1 (inclusive) of row y, clipped: nothing for alpha 0, stores for the maximum,
/// blends otherwise.
template <class P>
void spanAt(ImageRef<P>& image, int32_t y, int32_t x0, int32_t x1, P color, uint32_t a) noexcept
{
    // Clipping can leave x0 > x1, for example for a span wholly left of the image; the loop then
    // writes nothing.
    if (a == 0 || y < 0 || y >= image.h)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, image.w - 1);
    P* row = rowOf(image, y);
    for (int32_t x = x0; x <= x1; ++x)
        row[x] = a == PixelTraits<P>::kMaxAlpha ? color : PixelTraits<P>::blend(color, row[x], a);
}

/// Pixels y0..y1 (inclusive) of column x, clipped, as `spanAt`.
template <class P>
void columnAt(ImageRef<P>& image, int32_t x, int32_t y0, int32_t y1, P color,
              uint32_t a) noexcept
{
    if (a == 0 || x < 0 || x >= image.w)
        return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, image.h - 1);
    for (int32_t y = y0; y <= y1; ++y)
    {
        P& p = rowOf(image, y)[x];
        p = a == PixelTraits<P>::kMaxAlpha ? color : PixelTraits<P>::blend(color, p, a);
    }
}

/// The box [x0, x1) x [y0, y1) clipped to the image; false when empty.
template <class P>
bool clipBox(const ImageRef<P>& image, int32_t& x0, int32_t& y0, int32_t& x1,
             int32_t& y1) noexcept
{
    // The box is half-open, so x1 and y1 are limited to the image size itself, not to size - 1.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.w);
    y1 = std::min(y1, image.h);
    return x0 < x1 && y0 < y1;
}

bool allFinite(std::initializer_list<float> values) noexcept
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

/// A float coordinate limited to [lo, hi] before it becomes an integer.
int32_t floorIn(float v, float lo, float hi) noexcept
{
    // Clamping first keeps the float inside int32 range, because converting an out-of-range float
    // to an integer is undefined.
    return int32_t(std::floor(std::clamp(v, lo, hi)));
}

} // namespace

uint8_t coverageToAlpha8(float c) noexcept
{
    // For example, c = 0.5 gives int(128.0) = 128, while c = 0.001 gives int(0.755) = 0.
    return uint8_t(int32_t(clampFinite(c, 0.0f, 1.0f) * 255.0f + 0.5f));
}

uint16_t coverageToAlpha16(float c) noexcept
{
    return uint16_t(int32_t(clampFinite(c, 0.0f, 1.0f) * 65535.0f + 0.5f));
}

RGBA blendRGBA(RGBA src, RGBA dst, uint32_t a) noexcept
{
    RGBA out;
    for (int ch = 0; ch < 4; ++ch)
        out[ch] = uint8_t((uint32_t(src[ch]) * a + uint32_t(dst[ch]) * (255 - a)) / 255);
    return out;
}

L16 blendL16(L16 src, L16 dst, uint32_t a) noexcept
{
    // The largest sum is 65535 * 65535 = 4294836225, which still fits in uint32.
    return L16{uint16_t((uint32_t(src.l) * a + uint32_t(dst.l) * (65535 - a)) / 65535)};
}

template <class P>
void fillRectFloat(ImageRef<P>& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   P color, float g) noexcept
{
    if (g == 0.0f)
        return;
    int32_t left = std::min(x1, x2), right = std::max(x1, x2);
    int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (!clipBox(image, left, top, right, bottom))
        return;
    // A g of exactly 1 takes full alpha without conversion. A tiny g such as 0.001 rounds to alpha
    // 0, and the next test then draws nothing.
    uint32_t a = g == 1.0f ? PixelTraits<P>::kMaxAlpha : PixelTraits<P>::alphaOf(g);
    if (a == 0)
        return;
    for (int32_t y = top; y < bottom; ++y)
    {
        P* row = rowOf(image, y);
        // At full strength the row is stored directly; any other g blends pixel by pixel.
        if (g == 1.0f)
            std::fill(row + left, row + right, color);
        else
            for (int32_t x = left; x < right; ++x)
                row[x] = PixelTraits<P>::blend(color, row[x], a);
    }
}

template <bool checked, class P>
void aaFillRectFloat(ImageRef<P>& image, float x1, float y1, float x2, float y2, P color,
                     float g) noexcept
{
    if (g == 0.0f || !allFinite({x1, y1, x2, y2, g}))
        return;
    // Edges more than a pixel outside the image draw nothing there, so limiting them keeps
    // every integer in range without changing a visible pixel.
    const float xLo = -2.0f, xHi = float(image.w) + 2.0f;
    const float yLo = -2.0f, yHi = float(image.h) + 2.0f;
    float left = std::clamp(std::min(x1, x2), xLo, xHi);
    float right = std::clamp(std::max(x1, x2), xLo, xHi);
    float top = std::clamp(std::min(y1, y2), yLo, yHi);
    float bottom = std::clamp(std::max(y1, y2), yLo, yHi);
    int32_t X0 = floorIn(left, xLo, xHi), X1 = floorIn(right, xLo, xHi);
    int32_t Y0 = floorIn(top, yLo, yHi), Y1 = floorIn(bottom, yLo, yHi);
    // Each coverage is the part of a border pixel inside the edge. For example, left 2.25 and
    // right 5.5 give X0 = 2, X1 = 5, cl = 0.75 and cr = 0.5, leaving columns 3 and 4 as interior.
    // A right edge on an integer such as 5.0 gives cr = 0, so column 5 gets alpha 0 and stays
    // untouched.
    float cl = float(X0 + 1) - left, cr = right - float(X1);
    float ct = float(Y0 + 1) - top, cb = bottom - float(Y1);
    using T = PixelTraits<P>;

    // Each corner multiplies its two edge coverages and the global alpha.
    blendAt(image, X0, Y0, color, T::alphaOf((cl * g) * ct));
    spanAt(image, Y0, X0 + 1, X1 - 1, color, T::alphaOf(ct * g));
    blendAt(image, X1, Y0, color, T::alphaOf(ct * (cr * g)));
    columnAt(image, X0, Y0 + 1, Y1 - 1, color, T::alphaOf(cl * g));
    columnAt(image, X1, Y0 + 1, Y1 - 1, color, T::alphaOf(cr * g));
    blendAt(image, X0, Y1, color, T::alphaOf((cl * g) * cb));
    spanAt(image, Y1, X0 + 1, X1 - 1, color, T::alphaOf(cb * g));
    blendAt(image, X1, Y1, color, T::alphaOf((cr * g) * cb));
    // A rectangle within one pixel column or row has no interior: its edges already cover it.
    if (X1 > X0 && Y1 > Y0)
        fillRectFloat(image, X0 + 1, Y0 + 1, X1, Y1, color, g);
}

void aaFillRect(ImageRef<L16>& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                L16 color) noexcept
{
    int32_t left = std::min(x1, x2), right = std::max(x1, x2);
    int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    // The left column from top+1, the top row from left+1 and the interior box together store the
    // colour in [left, right) x [top, bottom), all but pixel (left, top).
    columnAt(image, left, top + 1, bottom - 1, color, 65535);
    spanAt(image, top, left + 1, right - 1, color, 65535);
    aaPutPixel(image, left, top, color, 0);
    aaPutPixel(image, left, bottom, color, 0);
    aaPutPixel(image, right, top, color, 0);
    aaPutPixel(image, right, bottom, color, 0);
    fillRectFloat(image, left + 1, top + 1, right, bottom, color, 1.0f);
}

void aaPutPixel(ImageRef<L16>& image, int32_t x, int32_t y, L16 color, uint16_t alpha) noexcept
{
    // The test keeps x + dx and y + dy from overflowing at INT32_MAX; such a pixel would lie
    // outside the image in any case.
    for (int32_t dy = 0; dy < 2; ++dy)
        for (int32_t dx = 0; dx < 2; ++dx)
            if (x <= INT32_MAX - dx && y <= INT32_MAX - dy)
                blendAt(image, x + dx, y + dy, color, alpha);
}

namespace {

L16 rampValue(L16 from, L16 to, int32_t offset, int32_t length) noexcept
{
    // The fraction offset/length becomes a 16-bit weight towards `to`. For example, length 4 and
    // offset 2 give a = 32768, so 0 to 65535 yields 32768. The last offset, 3, gives 0.75, so the
    // ramp never quite reaches `to`.
    uint32_t a = coverageToAlpha16(float(offset) / float(length));
    return L16{uint16_t((uint32_t(to.l) * a + uint32_t(from.l) * (65535 - a)) / 65535)};
}

} // namespace

void verticalSlope(ImageRef<L16>& image, const box2i& box, L16 top, L16 bottom) noexcept
{
    int32_t x0 = box.min.x, y0 = box.min.y, x1 = box.max.x, y1 = box.max.y;
    if (box.empty() || !clipBox(image, x0, y0, x1, y1))
        return;
    for (int32_t y = y0; y < y1; ++y)
    {
        // The ramp is measured from the unclipped box, so a box partly outside the image keeps the
        // same gradient on its visible part. Each row has a single value and is filled at once.
        L16 value = rampValue(top, bottom, y - box.min.y, box.height());
        std::fill(rowOf(image, y) + x0, rowOf(image, y) + x1, value);
    }
}

void horizontalSlope(ImageRef<L16>& image, const box2i& box, L16 left, L16 right) noexcept
{
    int32_t x0 = box.min.x, y0 = box.min.y, x1 = box.max.x, y1 = box.max.y;
    if (box.empty() || !clipBox(image, x0, y0, x1, y1))
        return;
    for (int32_t y = y0; y < y1; ++y)
    {
        L16* row = rowOf(image, y);
        for (int32_t x = x0; x < x1; ++x)
            row[x] = rampValue(left, right, x - box.min.x, box.width());
    }
}

void aaSoftDisc(ImageRef<L16>& image, float cx, float cy, float r1, float r2, L16 color,
                float g, float exponent) noexcept
{
    if (!allFinite({cx, cy, r1, r2, g, exponent}))
        return;
    const float w = float(image.w), h = float(image.h);
    // Bounds are clamped to [-1, size + 1] before conversion and then to the image, so a huge
    // radius or a far centre still gives loops inside the image.
    int32_t yFirst = std::max(int32_t(std::clamp(cy - r2 - 1.0f, -1.0f, h + 1.0f)), 0);
    int32_t yEnd = std::min(int32_t(std::clamp(cy + r2 + 1.0f, -1.0f, h + 1.0f)), image.h);
    int32_t xFirst = std::max(int32_t(std::clamp(cx - r2 - 1.0f, -1.0f, w + 1.0f)), 0);
    int32_t xEnd = std::min(int32_t(std::clamp(cx + r2 + 1.0f, -1.0f, w + 1.0f)), image.w);
    // Squared distances avoid a square root, so t is linear in d², not in d. For example, r1 = 2,
    // r2 = 4 and a pixel at distance 3 give t = (9 - 4) / (16 - 4) ≈ 0.42, which with exponent 1
    // is an alpha of about 0.58 g.
    const float inner2 = r1 * r1;
    const float outer2 = r2 * r2;
    const uint32_t full = coverageToAlpha16(g);
    for (int32_t y = yFirst; y < yEnd; ++y)
    {
        L16* row = rowOf(image, y);
        for (int32_t x = xFirst; x < xEnd; ++x)
        {
            float dx = cx - float(x);
            float dy = cy - float(y);
            float d2 = dx * dx + dy * dy;
            // When r1 equals r2, any pixel inside r2 takes this branch, so the division below
            // never meets a zero denominator.
            if (d2 < inner2)
            {
                row[x] = blendL16(color, row[x], full);
            }
            else if (d2 < outer2)
            {
                float t = (d2 - inner2) / (outer2 - inner2);
                // Exponent 1 skips the `pow` call and uses t directly.
                float falloff = exponent == 1.0f ? t : std::pow(t, exponent);
                row[x] = blendL16(color, row[x], coverageToAlpha16((1.0f - falloff) * g));
            }
        }
    }
}

void aaFillSector(ImageRef<RGBA>& image, float cx, float cy, float r1, float r2, float a1,
                  float a2, RGBA color) noexcept
{
    if (a1 == a2 || !allFinite({cx, cy, r1, r2, a1, a2}))
        return;
    // A reversed range wraps forward a full turn. For example, a1 = 3 and a2 = -3 become a2 ≈
    // 3.28, a sector across the -x axis.
    if (a2 < a1)
        a2 += kTwoPiF;
    // `atan2` returns values in [-π, π]. Shifting a range that starts below -π lets the theta and
    // theta + 2π tests below reach it.
    if (a1 < -kPiF || a2 < -kPiF)
    {
        a1 += kTwoPiF;
        a2 += kTwoPiF;
    }
    const float w = float(image.w), h = float(image.h);
    int32_t yFirst = std::max(floorIn(cy - r2 - 1.0f, -1.0f, h + 1.0f), 0);
    int32_t yLast = std::min(int32_t(std::ceil(std::clamp(cy + r2 + 1.0f, -1.0f, h + 1.0f))),
                             image.h - 1);
    int32_t xFirst = std::max(floorIn(cx - r2 - 1.0f, -1.0f, w + 1.0f), 0);
    int32_t xLast = std::min(int32_t(std::ceil(std::clamp(cx + r2 + 1.0f, -1.0f, w + 1.0f))),
                             image.w - 1);
    for (int32_t y = yFirst; y <= yLast; ++y)
    {
        RGBA* row = rowOf(image, y);
        for (int32_t x = xFirst; x <= xLast; ++x)
        {
            float dx = float(x) - cx;
            float dy = float(y) - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            // d = 0 only at the centre of a ring with no hole, whose angular coverage is 0.
            if (!(d >= r1 && d < r2) || d <= 0.0f)
                continue;
            // Within one pixel of the outer radius the coverage is r2 - d, within one pixel of the
            // inner radius it is d - r1, and elsewhere it is 1. For example, r2 = 10 and d = 9.4
            // give 0.6.
            float coverage = d + 1.0f > r2 ? r2 - d : (d < r1 + 1.0f ? d - r1 : 1.0f);
            float theta = std::atan2(dy, dx);
            // Retrying with theta + 2π finds pixels of a range that runs past π.
            if (!(a1 <= theta && theta <= a2))
            {
                theta += kTwoPiF;
                if (!(a1 <= theta && theta <= a2))
                    continue;
            }
            // 1/d radians is about one pixel of arc at distance d, so each end fades over one
            // pixel. For example, at d = 10 a pixel 0.05 rad past a1 keeps half its coverage.
            float step = 1.0f / d;
            if (theta < a1 + step)
                coverage *= (theta - a1) / step;
            else if (a2 < theta + step)
                coverage *= (a2 - theta) / step;
            row[x] = blendRGBA(color, row[x], coverageToAlpha8(coverage));
        }
    }
}

// The template bodies exist only in this file, so these instantiations are the only combinations
// callers can link against.
template void aaFillRectFloat<true, RGBA>(ImageRef<RGBA>&, float, float, float, float, RGBA,
                                          float) noexcept;
template void aaFillRectFloat<true, L16>(ImageRef<L16>&, float, float, float, float, L16,
                                         float) noexcept;
template void aaFillRectFloat<false, RGBA>(ImageRef<RGBA>&, float, float, float, float, RGBA,
                                           float) noexcept;
template void aaFillRectFloat<false, L16>(ImageRef<L16>&, float, float, float, float, L16,
                                          float) noexcept;
template void fillRectFloat<RGBA>(ImageRef<RGBA>&, int32_t, int32_t, int32_t, int32_t, RGBA,
                                  float) noexcept;
template void fillRectFloat<L16>(ImageRef<L16>&, int32_t, int32_t, int32_t, int32_t, L16,
                                 float) noexcept;

} // namespace tessix
