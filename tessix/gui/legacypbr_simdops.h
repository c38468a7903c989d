#pragma once
/// Internal to the physically based compositor: the building blocks of the vector passes in
/// legacypbr_simd.h (which includes this, after its including file has defined
/// `TESSIX_PBR_TARGET` and `Lanes`): vector exp and log, depth lines, one-pixel-per-vector
/// colour helpers, normal (de)interleaving, and bilinear mipmap sampling split into a
/// vertical and a horizontal blend with the samplers' own coordinate rule.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "tessix/gui/legacypbr_kernels.h"

#define TESSIX_PBR_FN TESSIX_PBR_TARGET inline

namespace tessix
{

namespace
{

using namespace pbr;
using F = Lanes::F;
using I = Lanes::I;
constexpr int32_t N = Lanes::N;

// ---------------------------------------------------------------------------------------
// Small helpers

TESSIX_PBR_FN int32_t minInt(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

TESSIX_PBR_FN int32_t maxInt(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

TESSIX_PBR_FN F splat(float v)
{
    return Lanes::set1(v);
}

TESSIX_PBR_FN F clamp01(F v)
{
    return Lanes::min(Lanes::max(v, Lanes::zero()), splat(1.0f));
}

// 1 / sqrt(v) to about 22 bits: the estimate and one Newton step.
TESSIX_PBR_FN F rsqrtNewton(F v)
{
    const F y = Lanes::rsqrt(v);
    return y * (splat(1.5f) - splat(0.5f) * v * y * y);
}

// e^x for x clamped to [kExpMin, kExpMax]: x = n ln2 + r with |r| <= ln2 / 2, e^r by its
// Taylor polynomial to r^6 (relative error about 1e-7), 2^n through the exponent bits.
TESSIX_PBR_FN F expLanes(F x)
{
    x = Lanes::min(Lanes::max(x, splat(kExpMin)), splat(kExpMax));
    const I n = Lanes::cvtRound(x * splat(1.44269504f));
    const F fn = Lanes::cvt(n);
    const F r = x - fn * splat(0.693145751953125f) - fn * splat(1.4286068203e-6f);
    F p = splat(1.0f / 720.0f);
    p = p * r + splat(1.0f / 120.0f);
    p = p * r + splat(1.0f / 24.0f);
    p = p * r + splat(1.0f / 6.0f);
    p = p * r + splat(0.5f);
    p = p * r + splat(1.0f);
    p = p * r + splat(1.0f);
    const F scale = Lanes::castToFloat(Lanes::slli23(Lanes::addi(n, Lanes::set1i(127))));
    return p * scale;
}

// ln x for positive normal x: x = 2^e m with m in [sqrt(1/2), sqrt(2)), and
// ln m = 2 atanh((m - 1) / (m + 1)) by its odd series to the 9th power (error below 1e-9).
TESSIX_PBR_FN F logLanes(F x)
{
    const I bits = Lanes::castToInt(x);
    const I e = Lanes::subi(Lanes::srli23(bits), Lanes::set1i(127));
    F m = Lanes::castToFloat(
        Lanes::ori(Lanes::andi(bits, Lanes::set1i(0x7FFFFF)), Lanes::set1i(0x3F800000)));
    const F big = Lanes::cmpgt(m, splat(1.41421356f));
    m = Lanes::select(big, m * splat(0.5f), m);
    const F exponent = Lanes::cvt(e) + Lanes::andf(big, splat(1.0f));
    const F z = (m - splat(1.0f)) / (m + splat(1.0f));
    const F z2 = z * z;
    F p = splat(1.0f / 9.0f);
    p = p * z2 + splat(1.0f / 7.0f);
    p = p * z2 + splat(1.0f / 5.0f);
    p = p * z2 + splat(1.0f / 3.0f);
    p = p * z2 + splat(1.0f);
    return exponent * splat(0.69314718f) + splat(2.0f) * z * p;
}

// `cheapLog2` of every lane.
TESSIX_PBR_FN F cheapLog2Lanes(F v)
{
    const I bits = Lanes::castToInt(v);
    const I e =
        Lanes::subi(Lanes::andi(Lanes::srli23(bits), Lanes::set1i(0xFF)), Lanes::set1i(127));
    const F mantissa = Lanes::castToFloat(
        Lanes::ori(Lanes::andi(bits, Lanes::set1i(0x7FFFFF)), Lanes::set1i(0x3F800000)));
    return Lanes::cvt(e) + mantissa - splat(1.0f);
}

// N pixels of a layer row from column x. A group that runs past the row's end (the last
// group of a tile at the layer's right edge) reads a copy in which the last pixel repeats.
TESSIX_PBR_FN const RGBA* groupPixels(const RGBA* row, int32_t x, int32_t width, RGBA* temp)
{
    if (x + N <= width)
        return row + x;
    const int32_t valid = width - x;
    for (int32_t i = 0; i < N; ++i)
        temp[i] = row[x + minInt(i, valid - 1)];
    return temp;
}

// `count` depth values of row `y` from column `start` on, as floats, with the row and the
// columns clamped into the layer (so lines may start left of it or run past its end).
TESSIX_PBR_FN void depthLine(float* line, const OwnedImage<L16>* depth, int32_t y, int32_t start,
                             int32_t count)
{
    const L16* row = depth->scanline(minInt(maxInt(y, 0), depth->height - 1));
    const int32_t last = depth->width - 1;
    int32_t i = 0;
    const float first = float(row[0].l);
    for (; i < count && start + i < 0; ++i)
        line[i] = first;
    const int32_t inside = minInt(count, last + 1 - start);
    for (; i < inside; ++i)
        line[i] = float(row[start + i].l);
    const float end = float(row[last].l);
    for (; i < count; ++i)
        line[i] = end;
}

// ---------------------------------------------------------------------------------------
// One pixel per 4-lane vector: the layout of the accumulation buffer.

TESSIX_PBR_FN __m128 pixelToFloat(const RGBA& p)
{
    int32_t word;
    std::memcpy(&word, &p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return _mm_cvtepi32_ps(v);
}

// Two neighbouring pixels at p.
TESSIX_PBR_FN void pixelPairToFloat(const RGBA* p, __m128& first, __m128& second)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    first = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
    second = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
}

// acc[i] += colour x diffuse[i] x factor[i] for `count` pixels; `colour` is already divided by
// 255 and has 0 in the channels the pass leaves alone.
TESSIX_PBR_FN void addLitPixels(RGBAf* acc, const RGBA* diffuse, const float* factor, int32_t count,
                                __m128 colour)
{
    // Wide lanes take two pixels at a time; the rest goes one by one.
    for (int32_t i = Lanes::addLitPairs(acc, diffuse, factor, count, colour); i < count; ++i)
    {
        float* a = &acc[i].r;
        const __m128 lit = colour * pixelToFloat(diffuse[i]) * _mm_set1_ps(factor[i]);
        _mm_storeu_ps(a, _mm_loadu_ps(a) + lit);
    }
}

TESSIX_PBR_FN __m128 colourOf(vec3f c, float alpha)
{
    return _mm_setr_ps(c.x * kInv255, c.y * kInv255, c.z * kInv255, alpha * kInv255);
}

TESSIX_PBR_FN RGBAf* accumRow(const PBRTile& t, int32_t y, int32_t x)
{
    return t.accum->scanline(y - t.tile.min.y) + (x - t.tile.min.x);
}

TESSIX_PBR_FN RGBf* normalRow(const PBRTile& t, int32_t y, int32_t x)
{
    return t.normals->scanline(y - t.tile.min.y) + (x - t.tile.min.x);
}

TESSIX_PBR_FN float* curvatureRow(const PBRTile& t, int32_t y, int32_t x)
{
    return &t.scratch->scanline(y - t.tile.min.y)[x - t.tile.min.x].l;
}

// 4 normals (x, y, z, x, y, z, ...) split into their components.
TESSIX_PBR_FN void loadNormals4(const RGBf* p, __m128& x, __m128& y, __m128& z)
{
    const float* f = &p->r;
    const __m128 a = _mm_loadu_ps(f);                                // x0 y0 z0 x1
    const __m128 b = _mm_loadu_ps(f + 4);                            // y1 z1 x2 y2
    const __m128 c = _mm_loadu_ps(f + 8);                            // z2 x3 y3 z3
    const __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2)); // x2 y2 z2 x3
    x = _mm_shuffle_ps(a, bc, _MM_SHUFFLE(3, 0, 3, 0));
    const __m128 yLo = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1)); // y0 . y1 .
    const __m128 yHi = _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 2, 0, 3)); // y2 . y3 .
    y = _mm_shuffle_ps(yLo, yHi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 zLo = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 1, 0, 2)); // z0 . z1 .
    const __m128 zHi = _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 0, 0)); // z2 . z3 .
    z = _mm_shuffle_ps(zLo, zHi, _MM_SHUFFLE(2, 0, 2, 0));
}

// The inverse of `loadNormals4`.
TESSIX_PBR_FN void storeNormals4(RGBf* p, __m128 x, __m128 y, __m128 z)
{
    float* f = &p->r;
    const __m128 xyLo = _mm_unpacklo_ps(x, y);                          // x0 y0 x1 y1
    const __m128 xyHi = _mm_unpackhi_ps(x, y);                          // x2 y2 x3 y3
    const __m128 zx = _mm_shuffle_ps(z, xyLo, _MM_SHUFFLE(2, 2, 0, 0)); // z0 z0 x1 x1
    _mm_storeu_ps(f, _mm_shuffle_ps(xyLo, zx, _MM_SHUFFLE(2, 0, 1, 0)));
    const __m128 yz = _mm_shuffle_ps(xyLo, z, _MM_SHUFFLE(1, 1, 3, 3)); // y1 y1 z1 z1
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(yz, xyHi, _MM_SHUFFLE(1, 0, 2, 0)));
    const __m128 zx3 = _mm_shuffle_ps(z, xyHi, _MM_SHUFFLE(2, 2, 2, 2)); // z2 z2 x3 x3
    const __m128 yz3 = _mm_shuffle_ps(xyHi, z, _MM_SHUFFLE(3, 3, 3, 3)); // y3 y3 z3 z3
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(zx3, yz3, _MM_SHUFFLE(2, 0, 2, 0)));
}

// N normals split into their components, and back.
template <class L>
TESSIX_PBR_FN void loadNormals(const RGBf* p, typename L::F& x, typename L::F& y, typename L::F& z)
{
    if constexpr (L::N == 4)
        loadNormals4(p, x, y, z);
    else
    {
        __m128 x0, y0, z0, x1, y1, z1;
        loadNormals4(p, x0, y0, z0);
        loadNormals4(p + 4, x1, y1, z1);
        x = L::fromHalves(x0, x1);
        y = L::fromHalves(y0, y1);
        z = L::fromHalves(z0, z1);
    }
}

template <class L>
TESSIX_PBR_FN void storeNormals(RGBf* p, typename L::F x, typename L::F y, typename L::F z)
{
    if constexpr (L::N == 4)
        storeNormals4(p, x, y, z);
    else
    {
        storeNormals4(p, L::lowHalf(x), L::lowHalf(y), L::lowHalf(z));
        storeNormals4(p + 4, L::highHalf(x), L::highHalf(y), L::highHalf(z));
    }
}

// ---------------------------------------------------------------------------------------
// Bilinear mipmap sampling split into a vertical and a horizontal blend, with the samplers'
// own coordinate rule: level-0 coordinate (x + 0.5) maps to x' = (x + 0.5) 2^-k - 0.5,
// clamped at 0 and at the last column.

// Per span and level: for each pixel of the span, the two columns of the line to blend and
// the weight of the second.
struct ColumnMap
{
    int32_t first = 0; // the level column that line entry 0 holds
    int32_t count = 0; // line entries needed
    int32_t i0[kSpan];
    int32_t i1[kSpan];
    float tx[kSpan];
};

TESSIX_PBR_FN float levelCoordinate(int32_t pixel, float factor)
{
    const float v = (float(pixel) + 0.5f) * factor - 0.5f;
    return v > 0.0f ? v : 0.0f;
}

template <class T>
TESSIX_PBR_FN void mapColumns(ColumnMap& map, const OwnedImage<T>* level, float factor, int32_t x,
                              int32_t lanes)
{
    const int32_t last = level->width - 1;
    for (int32_t i = 0; i < lanes; ++i)
    {
        const float fx = levelCoordinate(x + i, factor);
        const int32_t ix = int32_t(fx);
        const int32_t x0 = minInt(ix, last);
        if (i == 0)
            map.first = x0;
        map.i0[i] = x0 - map.first;
        map.i1[i] = minInt(x0 + 1, last) - map.first;
        map.tx[i] = fx - float(ix);
    }
    map.count = map.i1[lanes - 1] + 1;
}

// Rows and weight of the vertical blend of row y.
struct RowBlend
{
    int32_t y0, y1;
    float ty;
};

template <class T>
TESSIX_PBR_FN RowBlend blendRows(const OwnedImage<T>* level, float factor, int32_t y)
{
    const float fy = levelCoordinate(y, factor);
    const int32_t iy = int32_t(fy);
    RowBlend b;
    b.y0 = minInt(iy, level->height - 1);
    b.y1 = minInt(b.y0 + 1, level->height - 1);
    b.ty = fy - float(iy);
    return b;
}

// The level's rows blended horizontally for a span (the first step of the bilinear sample),
// `C` floats a pixel, times a weight. Output rows y and y + 1 mostly read the same level rows,
// so each is blended once: a row and its successor differ in parity, and each parity keeps
// its last row.
template <int C> struct BlendedRows
{
    int32_t row[2];
    float values[2][(kSpan + N) * C];

    TESSIX_PBR_FN void forget() { row[0] = row[1] = -1; }

    template <class T>
    TESSIX_PBR_FN const float* get(const OwnedImage<T>* level, const ColumnMap& map, int32_t lanes,
                                   int32_t y, float weight)
    {
        float* out = values[y & 1];
        if (row[y & 1] == y)
            return out;
        row[y & 1] = y;
        const T* src = level->scanline(y) + map.first;
        if constexpr (C == 1)
        {
            for (int32_t i = 0; i < lanes; ++i)
            {
                const float tx = map.tx[i];
                out[i] =
                    weight * (tx * float(src[map.i1[i]].l) + (1.0f - tx) * float(src[map.i0[i]].l));
            }
        }
        else
        {
            const __m128 w = _mm_set1_ps(weight);
            for (int32_t i = 0; i < lanes; ++i)
            {
                const __m128 tx = _mm_set1_ps(map.tx[i]);
                const __m128 blend = tx * pixelToFloat(src[map.i1[i]]) +
                                     (_mm_set1_ps(1.0f) - tx) * pixelToFloat(src[map.i0[i]]);
                _mm_storeu_ps(out + 4 * i, w * blend);
            }
        }
        return out;
    }
};

template <class T>
TESSIX_PBR_FN const OwnedImage<T>* sampledLevel(const Mipmap<T>& map, int32_t level, float& factor)
{
    const int32_t k = minInt(minInt(level, map.numLevels() - 1), 13);
    factor = 1.0f / float(1 << k);
    return map.levels[size_t(k)];
}

} // namespace

} // namespace tessix
