/// The SSE2 form of the compositor's passes: 4 float lanes. Every x86 and x64 build has SSE2
/// (32-bit builds are compiled with it), so this is the floor that the AVX2 form improves on.

#include "tessix/gui/legacypbr_kernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace tessix
{

namespace
{

using pbr::SkyLevels;
using pbr::SkyTaps;

#define TESSIX_PBR_LANE static inline __attribute__((always_inline))

struct Lanes
{
    static constexpr int32_t N = 4;
    using F = __m128;
    using I = __m128i;

    TESSIX_PBR_LANE F set1(float v) { return _mm_set1_ps(v); }
    TESSIX_PBR_LANE F zero() { return _mm_setzero_ps(); }
    TESSIX_PBR_LANE F iota() { return _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f); }
    TESSIX_PBR_LANE F load(const float* p) { return _mm_loadu_ps(p); }
    TESSIX_PBR_LANE void store(float* p, F v) { _mm_storeu_ps(p, v); }
    TESSIX_PBR_LANE F min(F a, F b) { return _mm_min_ps(a, b); }
    // Answers `b` when `a` is NaN, which clamps NaN to the lower bound.
    TESSIX_PBR_LANE F max(F a, F b) { return _mm_max_ps(a, b); }
    TESSIX_PBR_LANE F rsqrt(F v) { return _mm_rsqrt_ps(v); }
    TESSIX_PBR_LANE F cmpgt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    TESSIX_PBR_LANE F select(F mask, F a, F b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
    TESSIX_PBR_LANE F andf(F a, F b) { return _mm_and_ps(a, b); }
    TESSIX_PBR_LANE bool anyNonZero(F v)
    {
        return _mm_movemask_ps(_mm_cmpneq_ps(v, _mm_setzero_ps())) != 0;
    }

    TESSIX_PBR_LANE F cvt(I v) { return _mm_cvtepi32_ps(v); }
    TESSIX_PBR_LANE I cvtt(F v) { return _mm_cvttps_epi32(v); }
    TESSIX_PBR_LANE I cvtRound(F v) { return _mm_cvtps_epi32(v); }
    TESSIX_PBR_LANE I castToInt(F v) { return _mm_castps_si128(v); }
    TESSIX_PBR_LANE F castToFloat(I v) { return _mm_castsi128_ps(v); }
    TESSIX_PBR_LANE void storei(int32_t* p, I v)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    TESSIX_PBR_LANE I set1i(int32_t v) { return _mm_set1_epi32(v); }
    TESSIX_PBR_LANE I addi(I a, I b) { return _mm_add_epi32(a, b); }
    TESSIX_PBR_LANE I subi(I a, I b) { return _mm_sub_epi32(a, b); }
    TESSIX_PBR_LANE I andi(I a, I b) { return _mm_and_si128(a, b); }
    TESSIX_PBR_LANE I ori(I a, I b) { return _mm_or_si128(a, b); }
    TESSIX_PBR_LANE I srli23(I v) { return _mm_srli_epi32(v, 23); }
    TESSIX_PBR_LANE I slli23(I v) { return _mm_slli_epi32(v, 23); }

    /// Channel C of 4 RGBA pixels, as floats.
    template <int C> TESSIX_PBR_LANE F channel(const RGBA* p)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8 * C), _mm_set1_epi32(0xFF)));
    }

    /// One pixel per vector is this width's natural layout: no pixel is done here.
    TESSIX_PBR_LANE int32_t addLitPairs(RGBAf*, const RGBA*, const float*, int32_t, __m128)
    {
        return 0;
    }

    /// Two skybox pixels at once: not at this width.
    TESSIX_PBR_LANE bool skyPair(float*, const RGBA*, const SkyTaps*, const SkyLevels&,
                                 const float*, const float*, int32_t)
    {
        return false;
    }

    TESSIX_PBR_LANE F gather(const float* base, const int32_t* index)
    {
        return _mm_setr_ps(base[index[0]], base[index[1]], base[index[2]], base[index[3]]);
    }

    TESSIX_PBR_LANE F gatherTable(const float* table, I index)
    {
        int32_t i[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(i), index);
        return _mm_setr_ps(table[i[0]], table[i[1]], table[i[2]], table[i[3]]);
    }
};

#undef TESSIX_PBR_LANE

} // namespace

} // namespace tessix

#define TESSIX_PBR_TARGET
#include "tessix/gui/legacypbr_simd.h"
#undef TESSIX_PBR_TARGET

namespace tessix
{

const PBRKernels* sse2PBRKernels() noexcept
{
    return &kSimdKernels;
}

} // namespace tessix

#else

namespace tessix
{

const PBRKernels* sse2PBRKernels() noexcept
{
    return nullptr;
}

} // namespace tessix

#endif
