/// Mipmap levels, their four filters, dirty-rectangle propagation and the samplers.

#include "tessix/graphics/mipmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tessix/core/heap.h"

namespace tessix
{

namespace
{

// Sampling factors 2^-k of the levels the samplers support.
constexpr int32_t kMaxSampledLevel = 13;
// Indexed by level. linearSample multiplies level-0 coordinates by entry k, and the table's length
// is why sampling stops at level 13.
constexpr float kLevelFactor[kMaxSampledLevel + 1] = {
    1.0f,          0.5f,           0.25f,           0.125f,          0.0625f,
    0.03125f,      0.015625f,      0.0078125f,      0.00390625f,     0.001953125f,
    0.0009765625f, 0.00048828125f, 0.000244140625f, 0.0001220703125f};

// The destination rectangle clipped to the destination level and to the pixels whose 2x2
// source block lies inside the source level.
box2i clipToLevels(box2i rect, int32_t dstW, int32_t dstH, int32_t srcW, int32_t srcH) noexcept
{
    // Using srcW / 2 keeps 2x + 1 below srcW, so both box columns and the cubic's unclamped third
    // tap stay inside the source. For srcW = 7 the limit is 3, and x = 2 reads columns 4 and 5.
    box2i limit = box2i::rectangle(0, 0, std::min(dstW, srcW / 2), std::min(dstH, srcH / 2));
    return rect.intersection(limit);
}

template <class T> const T* row(const OwnedImage<T>* image, int32_t y) noexcept
{
    return image->scanline(y);
}

template <class T> T* row(OwnedImage<T>* image, int32_t y) noexcept
{
    return image->scanline(y);
}

// Clamps a float coordinate into a range where truncation to int is defined; beyond 2^24
// floats are whole numbers, so the fraction is 0 there as before.
float sanitizeCoordinate(float v) noexcept
{
    // Written as a negated comparison so that NaN also maps to 0, not only negative values.
    if (!(v > 0.0f))
        return 0.0f;
    return std::min(v, 16777216.0f);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Builders

void generateLevelBoxRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src, box2i rect) noexcept
{
    rect = clipToLevels(rect, dst->width, dst->height, src->width, src->height);
    if (rect.empty())
        return;
    for (int32_t y = rect.min.y; y < rect.max.y; ++y)
    {
        // Rows are read as bytes, so destination pixel x starts at byte 8x of the source (two
        // 4-byte pixels) and channel c is offset by c.
        const uint8_t* s0 = reinterpret_cast<const uint8_t*>(row(src, 2 * y));
        const uint8_t* s1 = reinterpret_cast<const uint8_t*>(row(src, 2 * y + 1));
        uint8_t* d = reinterpret_cast<uint8_t*>(row(dst, y));
        for (int32_t x = rect.min.x; x < rect.max.x; ++x)
        {
            const int32_t i = 8 * x;
            for (int32_t c = 0; c < 4; ++c)
            {
                int32_t sum = s0[i + c] + s0[i + 4 + c] + s1[i + c] + s1[i + 4 + c];
                // Adding 2 before the shift rounds the mean of four to nearest: channel values 1,
                // 2, 2, 2 sum to 7 and give (7 + 2) >> 2 = 2.
                d[4 * x + c] = uint8_t((sum + 2) >> 2);
            }
        }
    }
}

void generateLevelBoxL16(OwnedImage<L16>* dst, const OwnedImage<L16>* src, box2i rect) noexcept
{
    rect = clipToLevels(rect, dst->width, dst->height, src->width, src->height);
    if (rect.empty())
        return;
    for (int32_t y = rect.min.y; y < rect.max.y; ++y)
    {
        const L16* s0 = row(src, 2 * y);
        const L16* s1 = row(src, 2 * y + 1);
        L16* d = row(dst, y);
        for (int32_t x = rect.min.x; x < rect.max.x; ++x)
        {
            int32_t sum = s0[2 * x].l + s0[2 * x + 1].l + s1[2 * x].l + s1[2 * x + 1].l;
            d[x].l = uint16_t((sum + 2) >> 2);
        }
    }
}

void generateLevelBoxAlphaCovRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src,
                                  box2i rect) noexcept
{
    rect = clipToLevels(rect, dst->width, dst->height, src->width, src->height);
    if (rect.empty())
        return;
    for (int32_t y = rect.min.y; y < rect.max.y; ++y)
    {
        const RGBA* s0 = row(src, 2 * y);
        const RGBA* s1 = row(src, 2 * y + 1);
        RGBA* d = row(dst, y);
        for (int32_t x = rect.min.x; x < rect.max.x; ++x)
        {
            const RGBA p[4] = {s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]};
            const int32_t alphaSum = p[0].a + p[1].a + p[2].a + p[3].a;
            // When all four source pixels have alpha 0 there is no weight to divide by, so the
            // output is transparent black.
            if (alphaSum == 0)
            {
                d[x] = RGBA{0, 0, 0, 0};
                continue;
            }
            RGBA out;
            for (int32_t c = 0; c < 3; ++c)
            {
                int32_t weighted = 0;
                for (const RGBA& q : p)
                    weighted += q.a * q[c];
                // Colour is the alpha-weighted mean, so transparent pixels add nothing. Two opaque
                // pixels of red 200 and two with alpha 0 give weighted 102000 over alphaSum 510,
                // which is 200, while alpha becomes (510 + 2) >> 2 = 128. The 0.5 rounds on
                // truncation.
                float v = float(weighted) / float(alphaSum) + 0.5f;
                int32_t iv = int32_t(v);
                out[c] = uint8_t(std::clamp(iv, 0, 255));
            }
            out.a = uint8_t((alphaSum + 2) >> 2);
            d[x] = out;
        }
    }
}

void generateLevelBoxAlphaCovIntoPremulRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src,
                                            box2i rect) noexcept
{
    rect = clipToLevels(rect, dst->width, dst->height, src->width, src->height);
    if (rect.empty())
        return;
    for (int32_t y = rect.min.y; y < rect.max.y; ++y)
    {
        const RGBA* s0 = row(src, 2 * y);
        const RGBA* s1 = row(src, 2 * y + 1);
        RGBA* d = row(dst, y);
        for (int32_t x = rect.min.x; x < rect.max.x; ++x)
        {
            const RGBA p[4] = {s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]};
            RGBA out;
            for (int32_t c = 0; c < 3; ++c)
            {
                int32_t weighted = 0;
                for (const RGBA& q : p)
                    weighted += q.a * q[c];
                // Shifting by 10 divides the sum of four alpha-times-colour products by 1024 with
                // rounding, so the stored colour already carries the alpha factor.
                out[c] = uint8_t((weighted + 512) >> 10);
            }
            int32_t alphaSquares = 0;
            for (const RGBA& q : p)
                alphaSquares += q.a * q.a;
            // Alpha is derived from the squares of the four alphas, scaled by the same shift as
            // the colours.
            out.a = uint8_t((alphaSquares + 512) >> 10);
            d[x] = out;
        }
    }
}

namespace
{

// The cubic filter's source rows and columns for destination index i of a source axis of n
// pixels, with weights 1, 3, 3, 1.
inline void cubicTaps(int32_t i, int32_t n, int32_t taps[4]) noexcept
{
    // Only the outer taps need clamping: the first at the top or left edge (i = 0 gives -1,
    // clamped to 0), the last when 2i + 2 reaches n. Tap 2i + 1 is kept in range by clipToLevels.
    taps[0] = std::max(2 * i - 1, 0);
    taps[1] = 2 * i;
    taps[2] = 2 * i + 1;
    taps[3] = std::min(2 * i + 2, n - 1);
}

template <class T, int N>
void generateLevelCubic(OwnedImage<T>* dst, const OwnedImage<T>* src, box2i rect,
                        int32_t maxValue) noexcept
{
    using C = typename T::Component;
    rect = clipToLevels(rect, dst->width, dst->height, src->width, src->height);
    if (rect.empty())
        return;
    // Row weights 1, 3, 3, 1 times column weights 1, 3, 3, 1 total 64, hence the shift by 6 below.
    static constexpr int32_t kWeight[4] = {1, 3, 3, 1};
    for (int32_t y = rect.min.y; y < rect.max.y; ++y)
    {
        int32_t rowsIndex[4];
        cubicTaps(y, src->height, rowsIndex);
        const C* rows[4];
        for (int32_t k = 0; k < 4; ++k)
            rows[k] = reinterpret_cast<const C*>(row(src, rowsIndex[k]));
        C* d = reinterpret_cast<C*>(row(dst, y));
        for (int32_t x = rect.min.x; x < rect.max.x; ++x)
        {
            int32_t cols[4];
            cubicTaps(x, src->width, cols);
            for (int32_t c = 0; c < N; ++c)
            {
                int32_t sum = 0;
                for (int32_t ky = 0; ky < 4; ++ky)
                {
                    const C* r = rows[ky];
                    int32_t line = r[cols[0] * N + c] + 3 * r[cols[1] * N + c] +
                                   3 * r[cols[2] * N + c] + r[cols[3] * N + c];
                    sum += kWeight[ky] * line;
                }
                // (sum + 32) >> 6 is the rounded weighted mean, and maxValue caps it to the
                // component range before narrowing.
                d[x * N + c] = C(std::min((sum + 32) >> 6, maxValue));
            }
        }
    }
}

} // namespace

void generateLevelCubicRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src, box2i rect) noexcept
{
    generateLevelCubic<RGBA, 4>(dst, src, rect, 255);
}

void generateLevelCubicL16(OwnedImage<L16>* dst, const OwnedImage<L16>* src, box2i rect) noexcept
{
    generateLevelCubic<L16, 1>(dst, src, rect, 65535);
}

// ---------------------------------------------------------------------------------------
// Mipmap

template <class T> Mipmap<T>::~Mipmap()
{
    // Each level is owned through its pointer and released here, pairing with the mallocNew in
    // size.
    for (OwnedImage<T>* level : levels)
        destroyFree(level);
}

template <class T> void Mipmap<T>::size(int32_t maxLevel, int32_t w, int32_t h) noexcept
{
    // Counts levels while both shifted sizes stay positive. With maxLevel 10 and 5 x 3, levels 5 x
    // 3 and 2 x 1 are counted, then 1 x 0 stops the loop, so count is 2.
    int32_t count = 0;
    // Shifts of 31 or more are undefined; no image has that many levels.
    while (count <= maxLevel && count < 31 && (w >> count) > 0 && (h >> count) > 0)
        ++count;

    // Surplus levels from a larger earlier sizing are destroyed first, then missing ones are
    // allocated, so existing level objects are reused and resized in place.
    while (levels.length() > size_t(count))
        destroyFree(levels.popBack());
    while (levels.length() < size_t(count))
        levels.pushBack(mallocNew<OwnedImage<T>>());
    for (int32_t k = 0; k < count; ++k)
        levels[size_t(k)]->size(w >> k, h >> k, 0, 0, 1);
}

template <class T>
box2i Mipmap<T>::impactOnNextLevel(Quality quality, box2i area, int32_t w, int32_t h) noexcept
{
    const int32_t x0 = area.min.x, y0 = area.min.y, x1 = area.max.x, y1 = area.max.y;
    int32_t nx0, nx1, ny0, ny1;
    // Box filters read source 2i and 2i + 1, so changed source columns [x0, x1) reach destination
    // [x0 / 2, (x1 + 1) / 2); for example [3, 7) gives [1, 4).
    switch (quality)
    {
    case Quality::box:
    case Quality::boxAlphaCov:
    case Quality::boxAlphaCovIntoPremul:
        nx0 = x0 / 2;
        nx1 = (x1 + 1) / 2;
        ny0 = y0 / 2;
        ny1 = (y1 + 1) / 2;
        break;
    case Quality::cubic:
        // The cubic reads 2i - 1 .. 2i + 2, which widens the span by one on each side before
        // halving: [3, 7) gives [1, 4) and [2, 7) gives [0, 4).
        nx0 = (x0 - 1) / 2;
        nx1 = (x1 + 2) / 2;
        ny0 = (y0 - 1) / 2;
        ny1 = (y1 + 2) / 2;
        break;
    default:
        return box2i{};
    }
    // A zero-width or zero-height span is returned as it is, without clipping.
    if (nx0 == nx1 || ny0 == ny1)
        return box2i::rectangle(nx0, ny0, nx1, ny1);
    // A level one pixel or less across has no next level, so the result is the empty box at the
    // origin.
    if ((w >= -1 && w <= 1) || (h >= -1 && h <= 1))
        return box2i::rectangle(0, 0, w / 2, h / 2);
    nx0 = std::max(nx0, 0);
    ny0 = std::max(ny0, 0);
    // Clipping to half the level size matches the next level's size. The max with nx0 keeps the
    // box from turning inverted when the span lies wholly past the edge.
    nx1 = std::max(std::min(nx1, w / 2), nx0);
    ny1 = std::max(std::min(ny1, h / 2), ny0);
    return box2i::rectangle(nx0, ny0, nx1, ny1);
}

template <class T>
box2i Mipmap<T>::generateNextLevel(Quality quality, box2i updateRect, int32_t level) noexcept
{
    if (level < 1 || level >= numLevels())
        return box2i{};
    // Level k is built from level k - 1. The impact rectangle is computed in the source level's
    // size, and each builder clips it again to both levels.
    OwnedImage<T>* src = levels[size_t(level - 1)];
    OwnedImage<T>* dst = levels[size_t(level)];
    box2i next = impactOnNextLevel(quality, updateRect, src->width, src->height);
    if constexpr (std::is_same_v<T, RGBA>)
    {
        switch (quality)
        {
        case Quality::box:
            generateLevelBoxRGBA(dst, src, next);
            break;
        case Quality::cubic:
            generateLevelCubicRGBA(dst, src, next);
            break;
        case Quality::boxAlphaCov:
            generateLevelBoxAlphaCovRGBA(dst, src, next);
            break;
        case Quality::boxAlphaCovIntoPremul:
            generateLevelBoxAlphaCovIntoPremulRGBA(dst, src, next);
            break;
        default:
            return box2i{};
        }
    }
    else
    {
        // L16 has only box and cubic builders, so alpha-weighted qualities fall to the default and
        // build nothing.
        switch (quality)
        {
        case Quality::box:
            generateLevelBoxL16(dst, src, next);
            break;
        case Quality::cubic:
            generateLevelCubicL16(dst, src, next);
            break;
        default:
            return box2i{};
        }
    }
    // The rebuilt rectangle is exactly what changed in this level, so it can be passed as
    // updateRect for level + 1 to carry one edit down the pyramid.
    return next;
}

template <class T>
typename Mipmap<T>::Sample Mipmap<T>::linearSample(int32_t level, float x, float y) const noexcept
{
    if (levels.length() == 0)
        return Sample{};
    // The cap at 13 keeps the index inside kLevelFactor.
    level = std::clamp(level, 0, std::min(numLevels() - 1, kMaxSampledLevel));
    const OwnedImage<T>* image = levels[size_t(level)];
    const float f = kLevelFactor[level];
    // Scaling by 2^-level moves to level coordinates, and subtracting 0.5 puts pixel centres on
    // integers. At level 1, x = 5 gives 2.0, so ix = 2 and tx = 0, reading pixel 2 exactly.
    const float fx = sanitizeCoordinate(x * f - 0.5f);
    const float fy = sanitizeCoordinate(y * f - 0.5f);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    // Past the right or bottom edge, x0 and x1 both become the last pixel, so the leftover
    // fraction blends a pixel with itself and the edge is clamped.
    const int32_t x0 = std::min(ix, image->width - 1);
    const int32_t y0 = std::min(iy, image->height - 1);
    const int32_t x1 = std::min(x0 + 1, image->width - 1);
    const int32_t y1 = std::min(y0 + 1, image->height - 1);
    const float tx = fx - float(ix);
    const float ty = fy - float(iy);

    const T* r0 = image->scanline(y0);
    const T* r1 = image->scanline(y1);
    if constexpr (std::is_same_v<T, RGBA>)
    {
        vec4f result;
        for (int32_t c = 0; c < 4; ++c)
        {
            float p00 = r0[x0][c], p10 = r0[x1][c], p01 = r1[x0][c], p11 = r1[x1][c];
            // ty weights row y1 and tx weights column x1, giving the bilinear blend of the four
            // neighbours.
            result[c] = ty * (tx * p11 + (1 - tx) * p01) + (1 - ty) * (tx * p10 + (1 - tx) * p00);
        }
        return result;
    }
    else
    {
        float p00 = r0[x0].l, p10 = r0[x1].l, p01 = r1[x0].l, p11 = r1[x1].l;
        return ty * (tx * p11 + (1 - tx) * p01) + (1 - ty) * (tx * p10 + (1 - tx) * p00);
    }
}

template <class T>
typename Mipmap<T>::Sample Mipmap<T>::linearMipmapSample(float level, float x,
                                                         float y) const noexcept
{
    // Keeps the truncation to int defined; NaN reads level 0.
    if (!(level == level))
        level = 0.0f;
    level = std::clamp(level, -64.0f, 64.0f);
    // Truncation picks the lower level. A level of 2.25 reads levels 2 and 3 and returns 0.75 of
    // level 2 plus 0.25 of level 3.
    const int32_t n = int32_t(level);
    const int32_t last = std::max(numLevels() - 1, 0);
    Sample a = linearSample(std::clamp(n, 0, last), x, y);
    const float t = level - float(n);
    if (t == 0.0f)
        return a;
    // Beyond the last level both indices clamp to it, so the blend reads the same level twice.
    Sample b = linearSample(std::clamp(n + 1, 0, last), x, y);
    return b * t + a * (1 - t);
}

// The member definitions live in this file, so the two supported pixel types are instantiated here
// to back the header's extern declarations.
template class Mipmap<RGBA>;
template class Mipmap<L16>;

} // namespace tessix
