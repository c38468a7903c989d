#pragma once
/// `Sse2Lanes`: the 4-lane float vector of the FFT passes on SSE2 (x86 and x64 only; included
/// by the SSE2 pass file alone). Same operations, same order, as `ScalarLanes`.

#include <emmintrin.h>

namespace tessix::fftimpl {

struct Sse2Lanes
{
    struct V
    {
        __m128 m;

        friend V operator+(V a, V b) noexcept { return {_mm_add_ps(a.m, b.m)}; }
        friend V operator-(V a, V b) noexcept { return {_mm_sub_ps(a.m, b.m)}; }
        friend V operator*(V a, V b) noexcept { return {_mm_mul_ps(a.m, b.m)}; }
    };

    static V load(const float* p) noexcept { return {_mm_load_ps(p)}; }
    static void store(float* p, V v) noexcept { _mm_store_ps(p, v.m); }
    static V loadu(const float* p) noexcept { return {_mm_loadu_ps(p)}; }
    static void storeu(float* p, V v) noexcept { _mm_storeu_ps(p, v.m); }
    static V splat(float f) noexcept { return {_mm_set1_ps(f)}; }
    static V reverse(V v) noexcept { return {_mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(0, 1, 2, 3))}; }

    static void transpose(V& a, V& b, V& c, V& d) noexcept
    {
        __m128 t0 = _mm_unpacklo_ps(a.m, b.m); // a0 b0 a1 b1
        __m128 t1 = _mm_unpacklo_ps(c.m, d.m); // c0 d0 c1 d1
        __m128 t2 = _mm_unpackhi_ps(a.m, b.m); // a2 b2 a3 b3
        __m128 t3 = _mm_unpackhi_ps(c.m, d.m); // c2 d2 c3 d3
        a.m = _mm_movelh_ps(t0, t1);
        b.m = _mm_movehl_ps(t1, t0);
        c.m = _mm_movelh_ps(t2, t3);
        d.m = _mm_movehl_ps(t3, t2);
    }

    static void uninterleave(V a, V b, V& even, V& odd) noexcept
    {
        even.m = _mm_shuffle_ps(a.m, b.m, _MM_SHUFFLE(2, 0, 2, 0));
        odd.m = _mm_shuffle_ps(a.m, b.m, _MM_SHUFFLE(3, 1, 3, 1));
    }

    static void interleave(V even, V odd, V& a, V& b) noexcept
    {
        a.m = _mm_unpacklo_ps(even.m, odd.m);
        b.m = _mm_unpackhi_ps(even.m, odd.m);
    }
};

} // namespace tessix::fftimpl
