#pragma once
/// `fft`: the complex FFT of size M = 2^L in split format (real parts in one array, imaginary
/// parts in another), in place, forward sign (e^(-2 pi i jk/M)), natural-order output,
/// unscaled. Swapping the two arrays of input and output turns it into the inverse transform
/// (times M).
///
/// How it runs, for L >= 4 (smaller sizes are written out directly): the first L-2 radix-2
/// stages work on whole 4-lane vectors, as radix-4 passes in the form where every butterfly
/// group multiplies by a single twiddle triple (w, w^2, w^3) and the groups take their
/// twiddles in bit-reversed order; this form needs no twiddle at all in the first pass and
/// leaves the data in bit-reversed order. A 4 x 4-tile bit reversal restores natural order,
/// which turns the two stages still missing (pairs 2 and 1 apart, inside vectors) into stages
/// pairing elements M/4 and M/2 apart, run as one radix-4 pass with a twiddle per element.
/// From L = 14 on, the stages run block by block so that each block's working set fits the
/// cache (strips copied through a local scratch while a block is large).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessix::fftimpl {

/// Largest L of the complex transform (real sizes up to 2^31 fit below it).
constexpr int kMaxComplexLog2 = 30;

/// Where each part of the complex-transform table of size 2^L starts, in floats from the
/// table's start (each part 16-float aligned, so vector loads stay aligned).
struct ComplexTableLayout
{
    size_t radix4[16] = {}; ///< pass p (p >= 1): one triple w, w^2, w^3 (6 floats) per group
    size_t radix2 = 0;      ///< the closing radix-2 pass (when L-2 is odd): one pair per group
    size_t finalPass = 0;   ///< the last pass: per 4 elements, 4 x re/im of w, w^2 and w^3
    size_t bitReverse = 0;  ///< int32 count, then (tile, partner tile) pairs
    size_t totalFloats = 0; ///< 0 for L < 4: the small transforms need no table
};

/// The layout of the table of size 2^L. [any-thread]
ComplexTableLayout complexTableLayout(int L) noexcept;

/// Fills a table of `complexTableLayout(L).totalFloats` floats. [main-thread]
void buildComplexTable(float* table, int L) noexcept;

/// The transform for L <= 3 (M <= 8), the same on every path. [audio-thread]
void smallFft(float* re, float* im, int L) noexcept;

/// Reverses the low `bits` bits of x. [any-thread]
constexpr uint64_t reverseBits(uint64_t x, int bits) noexcept
{
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i)
    {
        r = (r << 1) | (x & 1);
        x >>= 1;
    }
    return r;
}

/// The passes of the transform on one lane type (`ScalarLanes` or `Sse2Lanes`).
template <class Lanes>
struct ComplexPasses
{
    using V = typename Lanes::V;

    // Radix-4 butterfly on the vectors at float offsets o0..o3 of both arrays; x1 is turned by
    // w, x2 by w^2 and x3 by w^3, and the results go back to the same slots.
    static void radix4(float* re, float* im, size_t o0, size_t o1, size_t o2, size_t o3, V wr, V wi,
                       V w2r, V w2i, V w3r, V w3i) noexcept
    {
        V x0r = Lanes::load(re + o0), x0i = Lanes::load(im + o0);
        V x1r = Lanes::load(re + o1), x1i = Lanes::load(im + o1);
        V x2r = Lanes::load(re + o2), x2i = Lanes::load(im + o2);
        V x3r = Lanes::load(re + o3), x3i = Lanes::load(im + o3);
        V t1r = x1r * wr - x1i * wi, t1i = x1r * wi + x1i * wr;
        V t2r = x2r * w2r - x2i * w2i, t2i = x2r * w2i + x2i * w2r;
        V t3r = x3r * w3r - x3i * w3i, t3i = x3r * w3i + x3i * w3r;
        butterfly4(re, im, o0, o1, o2, o3, x0r, x0i, t1r, t1i, t2r, t2i, t3r, t3i);
    }

    // The same with all twiddles 1 (the first pass).
    static void radix4Plain(float* re, float* im, size_t o0, size_t o1, size_t o2,
                            size_t o3) noexcept
    {
        butterfly4(re, im, o0, o1, o2, o3, Lanes::load(re + o0), Lanes::load(im + o0),
                   Lanes::load(re + o1), Lanes::load(im + o1), Lanes::load(re + o2),
                   Lanes::load(im + o2), Lanes::load(re + o3), Lanes::load(im + o3));
    }

    static void butterfly4(float* re, float* im, size_t o0, size_t o1, size_t o2, size_t o3, V x0r,
                           V x0i, V t1r, V t1i, V t2r, V t2i, V t3r, V t3i) noexcept
    {
        V ar = x0r + t2r, ai = x0i + t2i;
        V br = x0r - t2r, bi = x0i - t2i;
        V cr = t1r + t3r, ci = t1i + t3i;
        V dr = t1r - t3r, di = t1i - t3i;
        Lanes::store(re + o0, ar + cr);
        Lanes::store(im + o0, ai + ci);
        Lanes::store(re + o1, ar - cr);
        Lanes::store(im + o1, ai - ci);
        // b - i d and b + i d
        Lanes::store(re + o2, br + di);
        Lanes::store(im + o2, bi - dr);
        Lanes::store(re + o3, br - di);
        Lanes::store(im + o3, bi + dr);
    }

    // Runs stages [stage, stage + count) on a block of `vectors` vectors that is group `group`
    // of `stage` (group numbering is global, so the twiddles are the whole transform's).
    static void runStages(float* re, float* im, size_t vectors, int stage, size_t group, int count,
                          const float* table, const ComplexTableLayout& layout) noexcept
    {
        int s = stage;
        const int end = stage + count;
        for (; s + 1 < end; s += 2)
        {
            const int depth = s - stage;
            const size_t groups = size_t(1) << depth;
            const size_t span = vectors >> depth;
            const size_t quarter = span / 4;
            if (s == 0)
            {
                for (size_t j = 0; j < quarter; ++j)
                    radix4Plain(re, im, 4 * j, 4 * (j + quarter), 4 * (j + 2 * quarter),
                                4 * (j + 3 * quarter));
                continue;
            }
            const float* twiddles = table + layout.radix4[s / 2];
            for (size_t local = 0; local < groups; ++local)
            {
                const float* t = twiddles + 6 * ((group << depth) + local);
                V wr = Lanes::splat(t[0]), wi = Lanes::splat(t[1]);
                V w2r = Lanes::splat(t[2]), w2i = Lanes::splat(t[3]);
                V w3r = Lanes::splat(t[4]), w3i = Lanes::splat(t[5]);
                const size_t base = local * span;
                for (size_t j = base; j < base + quarter; ++j)
                    radix4(re, im, 4 * j, 4 * (j + quarter), 4 * (j + 2 * quarter),
                           4 * (j + 3 * quarter), wr, wi, w2r, w2i, w3r, w3i);
            }
        }
        if (s < end)
        {
            // The closing radix-2 stage: pairs of neighbouring vectors, one twiddle per group.
            const int depth = s - stage;
            const size_t groups = size_t(1) << depth;
            const size_t span = vectors >> depth;
            const size_t half = span / 2;
            const float* twiddles = table + layout.radix2;
            for (size_t local = 0; local < groups; ++local)
            {
                const float* t = twiddles + 2 * ((group << depth) + local);
                V wr = Lanes::splat(t[0]), wi = Lanes::splat(t[1]);
                const size_t base = local * span;
                for (size_t j = base; j < base + half; ++j)
                {
                    float* r0 = re + 4 * j;
                    float* i0 = im + 4 * j;
                    float* r1 = re + 4 * (j + half);
                    float* i1 = im + 4 * (j + half);
                    V xr = Lanes::load(r1), xi = Lanes::load(i1);
                    V tr = xr * wr - xi * wi, ti = xr * wi + xi * wr;
                    V ar = Lanes::load(r0), ai = Lanes::load(i0);
                    Lanes::store(r0, ar + tr);
                    Lanes::store(i0, ai + ti);
                    Lanes::store(r1, ar - tr);
                    Lanes::store(i1, ai - ti);
                }
            }
        }
    }

    // Stages [stage, stage + count) of a large block (count even), strip by strip: each strip
    // of 32 columns of the block's 2^count rows is copied to a local scratch, transformed
    // there and copied back.
    static void runStrips(float* re, float* im, size_t vectors, int stage, size_t group, int count,
                          const float* table, const ComplexTableLayout& layout) noexcept
    {
        constexpr size_t kStrip = 32;
        alignas(64) float scratchRe[kStrip * 16 * 4];
        alignas(64) float scratchIm[kStrip * 16 * 4];
        const size_t rows = size_t(1) << count;
        const size_t columns = vectors >> count;
        for (size_t c = 0; c < columns; c += kStrip)
        {
            for (size_t k = 0; k < rows; ++k)
            {
                memcpy(scratchRe + 4 * kStrip * k, re + 4 * (c + k * columns),
                       sizeof(float) * 4 * kStrip);
                memcpy(scratchIm + 4 * kStrip * k, im + 4 * (c + k * columns),
                       sizeof(float) * 4 * kStrip);
            }
            runStages(scratchRe, scratchIm, rows * kStrip, stage, group, count, table, layout);
            for (size_t k = 0; k < rows; ++k)
            {
                memcpy(re + 4 * (c + k * columns), scratchRe + 4 * kStrip * k,
                       sizeof(float) * 4 * kStrip);
                memcpy(im + 4 * (c + k * columns), scratchIm + 4 * kStrip * k,
                       sizeof(float) * 4 * kStrip);
            }
        }
    }

    // All remaining vector stages of a block, depth first while the block is large.
    static void runLarge(float* re, float* im, size_t vectors, int stage, size_t group, int L,
                         const float* table, const ComplexTableLayout& layout) noexcept
    {
        const int remaining = (L - 2) - stage;
        if (vectors <= 1024)
        {
            runStages(re, im, vectors, stage, group, remaining, table, layout);
            return;
        }
        int log2Vectors = 0;
        while ((size_t(1) << log2Vectors) < vectors)
            ++log2Vectors;
        int f = log2Vectors - 10;
        f = f < 4 ? f : 4;
        f += f & 1;
        runStrips(re, im, vectors, stage, group, f, table, layout);
        const size_t sub = vectors >> f;
        for (size_t j = 0; j < (size_t(1) << f); ++j)
            runLarge(re + 4 * j * sub, im + 4 * j * sub, sub, stage + f, (group << f) + j, L, table,
                     layout);
    }

    // Loads rows r, r+2q, r+q, r+3q (vector offsets), transposes them, and the caller stores
    // the results to the partner rows in the order 0, 2q, q, 3q.
    static void loadTile(const float* a, size_t r, size_t q, V& t0, V& t1, V& t2, V& t3) noexcept
    {
        t0 = Lanes::load(a + 4 * r);
        t1 = Lanes::load(a + 4 * (r + 2 * q));
        t2 = Lanes::load(a + 4 * (r + q));
        t3 = Lanes::load(a + 4 * (r + 3 * q));
        Lanes::transpose(t0, t1, t2, t3);
    }

    static void storeTile(float* a, size_t r, size_t q, V t0, V t1, V t2, V t3) noexcept
    {
        Lanes::store(a + 4 * r, t0);
        Lanes::store(a + 4 * (r + 2 * q), t1);
        Lanes::store(a + 4 * (r + q), t2);
        Lanes::store(a + 4 * (r + 3 * q), t3);
    }

    static void bitReverse(float* a, const int32_t* entries, size_t q) noexcept
    {
        const int32_t count = entries[0];
        for (int32_t e = 0; e < count; ++e)
        {
            const size_t r = size_t(uint32_t(entries[1 + 2 * e]));
            const size_t partner = size_t(uint32_t(entries[2 + 2 * e]));
            V a0, a1, a2, a3;
            loadTile(a, partner, q, a0, a1, a2, a3);
            if (r == partner)
            {
                storeTile(a, r, q, a0, a1, a2, a3);
                continue;
            }
            V b0, b1, b2, b3;
            loadTile(a, r, q, b0, b1, b2, b3);
            storeTile(a, r, q, a0, a1, a2, a3);
            storeTile(a, partner, q, b0, b1, b2, b3);
        }
    }

    static void finalPass(float* re, float* im, const float* twiddles, size_t q) noexcept
    {
        for (size_t v = 0; v < q; ++v)
        {
            const float* t = twiddles + 24 * v;
            radix4(re, im, 4 * v, 4 * (v + 2 * q), 4 * (v + q), 4 * (v + 3 * q), Lanes::load(t),
                   Lanes::load(t + 4), Lanes::load(t + 8), Lanes::load(t + 12), Lanes::load(t + 16),
                   Lanes::load(t + 20));
        }
    }
};

/// The complex forward transform of size 2^L on `re` and `im` (16-byte aligned for L >= 4),
/// with the table built by `buildComplexTable(table, L)`. [audio-thread]
template <class Lanes>
void fft(float* re, float* im, const float* table, int L) noexcept
{
    if (L <= 3)
    {
        smallFft(re, im, L);
        return;
    }
    using Passes = ComplexPasses<Lanes>;
    const ComplexTableLayout layout = complexTableLayout(L);
    const size_t vectors = size_t(1) << (L - 2);
    if (L < 14)
        Passes::runStages(re, im, vectors, 0, 0, L - 2, table, layout);
    else
        Passes::runLarge(re, im, vectors, 0, 0, L, table, layout);
    const int32_t* entries = reinterpret_cast<const int32_t*>(table + layout.bitReverse);
    const size_t q = vectors / 4;
    Passes::bitReverse(re, entries, q);
    Passes::bitReverse(im, entries, q);
    Passes::finalPass(re, im, table + layout.finalPass, q);
}

} // namespace tessix::fftimpl
