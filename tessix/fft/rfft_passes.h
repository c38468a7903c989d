#pragma once
/// The real-FFT engine passes on one lane type: the forward pass (deinterleave, complex
/// transform of n/2 points, forward last pass) and the reverse pass (reverse last pass,
/// complex transform with the halves exchanged, interleave). Instantiated once per path.

#include "tessix/fft/fft_impl.h"
#include "tessix/fft/pfft.h"
#include "tessix/fft/shuffle.h"

namespace tessix::fftimpl {

template <class Lanes>
struct RealPasses
{
    using V = typename Lanes::V;

    // The real-pass twiddle (cos 2 pi k/n, -sin 2 pi k/n) of pair k (1 <= k <= n/4); from
    // n = 16 on the table holds groups of four cosines followed by four sines.
    static void twiddle(const float* table, size_t m, size_t k, float& c, float& s) noexcept
    {
        const size_t e = k - 1;
        if (m >= 8)
        {
            c = table[8 * (e / 4) + e % 4];
            s = table[8 * (e / 4) + 4 + e % 4];
        }
        else
        {
            c = table[2 * e];
            s = table[2 * e + 1];
        }
    }

    // Separates the spectra of the even and odd samples (packed as one complex sequence) into
    // the real spectrum; rr and ri are the halves of the work buffer, m = n/2 >= 2.
    static void forwardLastPass(float* rr, float* ri, const float* table, size_t m) noexcept
    {
        const size_t half = m / 2;
        size_t k = 1;
        if (m >= 8)
        {
            const V h = Lanes::splat(0.5f);
            for (; k + 3 < half; k += 4)
            {
                const V c = Lanes::load(table + 2 * (k - 1));
                const V s = Lanes::load(table + 2 * (k - 1) + 4);
                const V a = Lanes::loadu(rr + k), b = Lanes::loadu(ri + k);
                const V am = Lanes::reverse(Lanes::loadu(rr + m - k - 3));
                const V bm = Lanes::reverse(Lanes::loadu(ri + m - k - 3));
                const V mm = (a + am) * h, o = (b + bm) * h;
                const V hh = (a - am) * h, l = (bm - b) * h;
                const V r = c * o + s * hh, q = s * o - c * hh;
                Lanes::storeu(rr + k, mm + r);
                Lanes::storeu(ri + k, q - l);
                Lanes::storeu(rr + m - k - 3, Lanes::reverse(mm - r));
                Lanes::storeu(ri + m - k - 3, Lanes::reverse(q + l));
            }
        }
        for (; k < half; ++k)
        {
            float c, s;
            twiddle(table, m, k, c, s);
            const float a = rr[k], b = ri[k], am = rr[m - k], bm = ri[m - k];
            const float mm = (a + am) * 0.5f, o = (b + bm) * 0.5f;
            const float hh = (a - am) * 0.5f, l = (bm - b) * 0.5f;
            const float r = c * o + s * hh, q = s * o - c * hh;
            rr[k] = mm + r;
            ri[k] = q - l;
            rr[m - k] = mm - r;
            ri[m - k] = q + l;
        }
        ri[half] = -ri[half];
        const float a = rr[0], b = ri[0];
        rr[0] = a + b;
        ri[0] = a - b;
    }

    // The inverse of the forward last pass, times 2.
    static void reverseLastPass(float* rr, float* ri, const float* table, size_t m) noexcept
    {
        const size_t half = m / 2;
        size_t k = 1;
        if (m >= 8)
        {
            for (; k + 3 < half; k += 4)
            {
                const V c = Lanes::load(table + 2 * (k - 1));
                const V s = Lanes::load(table + 2 * (k - 1) + 4);
                const V a = Lanes::loadu(rr + k), b = Lanes::loadu(ri + k);
                const V cm = Lanes::reverse(Lanes::loadu(rr + m - k - 3));
                const V d = Lanes::reverse(Lanes::loadu(ri + m - k - 3));
                const V diff = a - cm, sum = b + d;
                const V t = s * diff - c * sum, u = c * diff + s * sum, v = d - b;
                const V ac = a + cm;
                Lanes::storeu(rr + k, ac + t);
                Lanes::storeu(ri + k, u - v);
                Lanes::storeu(rr + m - k - 3, Lanes::reverse(ac - t));
                Lanes::storeu(ri + m - k - 3, Lanes::reverse(u + v));
            }
        }
        for (; k < half; ++k)
        {
            float c, s;
            twiddle(table, m, k, c, s);
            const float a = rr[k], b = ri[k], cm = rr[m - k], d = ri[m - k];
            const float diff = a - cm, sum = b + d;
            const float t = s * diff - c * sum, u = c * diff + s * sum, v = d - b;
            const float ac = a + cm;
            rr[k] = ac + t;
            ri[k] = u - v;
            rr[m - k] = ac - t;
            ri[m - k] = u + v;
        }
        rr[half] = rr[half] * 2.0f;
        ri[half] = ri[half] * -2.0f;
        const float a = rr[0], b = ri[0];
        rr[0] = a + b;
        ri[0] = a - b;
    }

    static void forward(const Rfft& engine, float* work) noexcept
    {
        const size_t n = size_t(engine.realSize());
        if (n == 1)
            return;
        if (n == 2)
        {
            const float a = work[0], b = work[1];
            work[0] = a + b;
            work[1] = a - b;
            return;
        }
        const size_t m = n / 2;
        Shuffle<Lanes>::deinterleave(work, n, engine.interleaveTable());
        fft<Lanes>(work, work + m, engine.complexTable(), engine.log2Complex());
        forwardLastPass(work, work + m, engine.realTable(), m);
    }

    static void reverse(const Rfft& engine, float* work) noexcept
    {
        const size_t n = size_t(engine.realSize());
        if (n == 1)
            return;
        if (n == 2)
        {
            const float a = work[0], b = work[1];
            work[0] = a + b;
            work[1] = a - b;
            return;
        }
        const size_t m = n / 2;
        reverseLastPass(work, work + m, engine.realTable(), m);
        fft<Lanes>(work + m, work, engine.complexTable(), engine.log2Complex());
        Shuffle<Lanes>::interleave(work, n, engine.interleaveTable());
    }
};

/// The per-path entry points (the SSE2 ones forward to scalar in builds without SSE2).
void forwardScalar(const Rfft& engine, float* work) noexcept;
void reverseScalar(const Rfft& engine, float* work) noexcept;
void forwardSse2(const Rfft& engine, float* work) noexcept;
void reverseSse2(const Rfft& engine, float* work) noexcept;

} // namespace tessix::fftimpl
