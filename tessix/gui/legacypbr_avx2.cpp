/// The AVX2 form of the compositor's passes: 8 float lanes and hardware gathers. Its functions
/// carry their own instruction-set attribute, so the rest of the build stays plain x86; the
/// form is offered only when the processor (and the system, which must save the wide
/// registers) supports AVX2 and FMA.

#include "tessix/gui/legacypbr_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace tessix
{

namespace
{

using pbr::SkyLevels;
using pbr::SkyTaps;

#define TESSIX_PBR_LANE static inline __attribute__((always_inline, target("avx2,fma")))

struct Lanes
{
    static constexpr int32_t N = 8;
    using F = __m256;
    using I = __m256i;

    TESSIX_PBR_LANE F set1(float v) { return _mm256_set1_ps(v); }
    TESSIX_PBR_LANE F zero() { return _mm256_setzero_ps(); }
    TESSIX_PBR_LANE F iota() { return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7); }
    TESSIX_PBR_LANE F load(const float* p) { return _mm256_loadu_ps(p); }
    TESSIX_PBR_LANE void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    TESSIX_PBR_LANE F min(F a, F b) { return _mm256_min_ps(a, b); }
    // Answers `b` when `a` is NaN, which clamps NaN to the lower bound.
    TESSIX_PBR_LANE F max(F a, F b) { return _mm256_max_ps(a, b); }
    TESSIX_PBR_LANE F rsqrt(F v) { return _mm256_rsqrt_ps(v); }
    TESSIX_PBR_LANE F cmpgt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    TESSIX_PBR_LANE F select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    TESSIX_PBR_LANE F andf(F a, F b) { return _mm256_and_ps(a, b); }
    TESSIX_PBR_LANE bool anyNonZero(F v)
    {
        return _mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_NEQ_UQ)) != 0;
    }

    TESSIX_PBR_LANE F cvt(I v) { return _mm256_cvtepi32_ps(v); }
    TESSIX_PBR_LANE I cvtt(F v) { return _mm256_cvttps_epi32(v); }
    TESSIX_PBR_LANE I cvtRound(F v) { return _mm256_cvtps_epi32(v); }
    TESSIX_PBR_LANE I castToInt(F v) { return _mm256_castps_si256(v); }
    TESSIX_PBR_LANE F castToFloat(I v) { return _mm256_castsi256_ps(v); }
    TESSIX_PBR_LANE void storei(int32_t* p, I v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    TESSIX_PBR_LANE I set1i(int32_t v) { return _mm256_set1_epi32(v); }
    TESSIX_PBR_LANE I addi(I a, I b) { return _mm256_add_epi32(a, b); }
    TESSIX_PBR_LANE I subi(I a, I b) { return _mm256_sub_epi32(a, b); }
    TESSIX_PBR_LANE I andi(I a, I b) { return _mm256_and_si256(a, b); }
    TESSIX_PBR_LANE I ori(I a, I b) { return _mm256_or_si256(a, b); }
    TESSIX_PBR_LANE I srli23(I v) { return _mm256_srli_epi32(v, 23); }
    TESSIX_PBR_LANE I slli23(I v) { return _mm256_slli_epi32(v, 23); }

    /// Channel C of 8 RGBA pixels, as floats.
    template <int C> TESSIX_PBR_LANE F channel(const RGBA* p)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return _mm256_cvtepi32_ps(
            _mm256_and_si256(_mm256_srli_epi32(v, 8 * C), _mm256_set1_epi32(0xFF)));
    }

    // Eight plain loads: faster than the gather instruction on some processors, and never
    // slower by much.
    TESSIX_PBR_LANE F gather(const float* base, const int32_t* index)
    {
        return _mm256_setr_ps(base[index[0]], base[index[1]], base[index[2]], base[index[3]],
                              base[index[4]], base[index[5]], base[index[6]], base[index[7]]);
    }

    TESSIX_PBR_LANE F gatherTable(const float* table, I index)
    {
        int32_t i[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(i), index);
        return gather(table, i);
    }

    /// acc += colour x diffuse x factor, two pixels at a time, for as many whole pairs as
    /// `count` holds; returns the number of pixels done.
    TESSIX_PBR_LANE int32_t addLitPairs(RGBAf* acc, const RGBA* diffuse, const float* factor,
                                        int32_t count, __m128 colour)
    {
        const __m256 c = _mm256_insertf128_ps(_mm256_castps128_ps256(colour), colour, 1);
        int32_t i = 0;
        for (; i + 2 <= count; i += 2)
        {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(diffuse + i));
            const __m256 d = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
            const __m256 f = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(factor[i])),
                                                  _mm_set1_ps(factor[i + 1]), 1);
            float* a = &acc[i].r;
            _mm256_storeu_ps(a, _mm256_loadu_ps(a) + c * d * f);
        }
        return i;
    }

    /// (a, a, a, a, b, b, b, b).
    TESSIX_PBR_LANE __m256 pairOf(float a, float b)
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(a)), _mm_set1_ps(b), 1);
    }

    /// The 8 bytes (two pixels) at p.
    TESSIX_PBR_LANE __m128i load(const RGBA* p)
    {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }

    /// The bilinear samples of taps i and i + 1 (pixel i in the low half).
    TESSIX_PBR_LANE __m256 skySamplePair(const SkyTaps& taps, const SkyLevels& levels, int32_t i)
    {
        const auto load = [](const RGBA* p)
        { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
        // Bytes: texel 0 of both pixels, then texel 1 of both, for each of the two rows.
        const __m128i top = _mm_unpacklo_epi32(load(levels.texel(taps, i, taps.y0[i])),
                                               load(levels.texel(taps, i + 1, taps.y0[i + 1])));
        const __m128i bottom = _mm_unpacklo_epi32(load(levels.texel(taps, i, taps.y1[i])),
                                                  load(levels.texel(taps, i + 1, taps.y1[i + 1])));
        const __m256 p00 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(top));
        const __m256 p10 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(top, 8)));
        const __m256 p01 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bottom));
        const __m256 p11 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(bottom, 8)));
        const __m256 tx = pairOf(taps.tx[i], taps.tx[i + 1]);
        const __m256 ty = pairOf(taps.ty[i], taps.ty[i + 1]);
        const __m256 upper = p00 + tx * (p10 - p00);
        const __m256 lower = p01 + tx * (p11 - p01);
        return upper + ty * (lower - upper);
    }

    /// Adds the trilinear skybox reflection of pixels i and i + 1 to acc (their 8 floats);
    /// false, doing nothing, when either lacks the texel column right of its own (then each
    /// goes alone).
    TESSIX_PBR_LANE bool skyPair(float* acc, const RGBA* diffuse, const SkyTaps* taps,
                                 const SkyLevels& levels, const float* blend, const float* strength,
                                 int32_t i)
    {
        if (strength[i] == 0.0f && strength[i + 1] == 0.0f)
            return true;
        if ((taps[0].pair[i] & taps[0].pair[i + 1] & taps[1].pair[i] & taps[1].pair[i + 1]) == 0)
            return false;
        // A blend weight of 0 gives exactly the first level's sample.
        const __m256 t = pairOf(blend[i], blend[i + 1]);
        const __m256 sample = skySamplePair(taps[1], levels, i) * t +
                              skySamplePair(taps[0], levels, i) * (_mm256_set1_ps(1.0f) - t);
        const __m256 k = pairOf(strength[i] * pbr::kInv255, strength[i + 1] * pbr::kInv255);
        const __m256 d = _mm256_cvtepi32_ps(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(diffuse))));
        _mm256_storeu_ps(acc, _mm256_loadu_ps(acc) + sample * k * d);
        return true;
    }

    TESSIX_PBR_LANE F fromHalves(__m128 low, __m128 high)
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    }
    TESSIX_PBR_LANE __m128 lowHalf(F v) { return _mm256_castps256_ps128(v); }
    TESSIX_PBR_LANE __m128 highHalf(F v) { return _mm256_extractf128_ps(v, 1); }
};

#undef TESSIX_PBR_LANE

} // namespace

} // namespace tessix

#define TESSIX_PBR_TARGET __attribute__((target("avx2,fma")))
#include "tessix/gui/legacypbr_simd.h"
#undef TESSIX_PBR_TARGET

namespace tessix
{

const PBRKernels* avx2PBRKernels() noexcept
{
    // The processor test also checks that the system saves the AVX registers.
    static const bool supported = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return supported ? &kSimdKernels : nullptr;
}

} // namespace tessix

#else

namespace tessix
{

const PBRKernels* avx2PBRKernels() noexcept
{
    return nullptr;
}

} // namespace tessix

#endif
