// SSE2 kernels of the JPEG decoder (see jpegsimd.h). Compiled to nothing where the target
// has no SSE2; the decoder then uses its portable forms only.

#include "tessix/graphics/jpegsimd.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace tessix::jpeg::simd
{

namespace
{

// Eight 32-bit lanes: lanes 0-3 and 4-7 of an 8 x 16-bit vector, widened.
struct Wide
{
    __m128i lo, hi;
};

// Constant pairs (a, b) for _mm_madd_epi16 on interleaved (x, y) lanes: a x + b y.
inline __m128i pairOf(int16_t a, int16_t b) noexcept
{
    return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

inline Wide interleave(__m128i x, __m128i y) noexcept
{
    return {_mm_unpacklo_epi16(x, y), _mm_unpackhi_epi16(x, y)};
}

// a x + b y per lane, exact in 32 bits (the products of 16-bit values and these constants
// stay far from overflowing).
inline Wide dot(const Wide& xy, int16_t a, int16_t b) noexcept
{
    const __m128i k = pairOf(a, b);
    return {_mm_madd_epi16(xy.lo, k), _mm_madd_epi16(xy.hi, k)};
}

inline Wide add(const Wide& a, const Wide& b) noexcept
{
    return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}

inline Wide sub(const Wide& a, const Wide& b) noexcept
{
    return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
}

inline Wide widen(__m128i x) noexcept
{
    return {_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16),
            _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)};
}

// ORs lane + 0x8000 into `range`: its top 16 bits stay clear while every lane fits in 16
// signed bits.
inline void trackRange(__m128i& range, const Wide& v) noexcept
{
    const __m128i bias = _mm_set1_epi32(0x8000);
    range = _mm_or_si128(range, _mm_or_si128(_mm_add_epi32(v.lo, bias), _mm_add_epi32(v.hi, bias)));
}

inline bool inRange(__m128i range) noexcept
{
    const __m128i high = _mm_srli_epi32(range, 16);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF;
}

inline __m128i pack(const Wide& v) noexcept
{
    return _mm_packs_epi32(v.lo, v.hi);
}

// The one-dimensional transform of the portable inverse DCT over eight vectors of 16-bit
// inputs, lane by lane, outputs scaled by 2^13. With kHalf the inputs 4 to 7 are zero and
// are not read. The portable form's products are regrouped per input, which modulo 2^32 is
// the same sum:
//   even: s10/s13 = 8192 (x0 + x4) +- (10703 x2 + 4433 x6),
//         s11/s12 = 8192 (x0 - x4) +- (4433 x2 - 10704 x6);
//   odd:  o0 = 2260 x1 - 6436 x3 + 9633 x5 - 11363 x7, o1 = 6437 x1 - 11362 x3 + 2261 x5
//         + 9633 x7, o2 = 9633 x1 - 2259 x3 - 11362 x5 - 6436 x7, o3 = 11363 x1 + 9633 x3
//         + 6437 x5 + 2260 x7.
template <bool kHalf> inline void transform8(const __m128i* x, Wide y[8]) noexcept
{
    Wide s10, s11, s12, s13;
    if constexpr (kHalf)
    {
        const Wide x02 = interleave(x[0], x[2]);
        s10 = dot(x02, 8192, 10703);
        s13 = dot(x02, 8192, -10703);
        s11 = dot(x02, 8192, 4433);
        s12 = dot(x02, 8192, -4433);
    }
    else
    {
        const Wide x04 = interleave(x[0], x[4]);
        const Wide x26 = interleave(x[2], x[6]);
        const Wide e0 = dot(x04, 8192, 8192);
        const Wide e1 = dot(x04, 8192, -8192);
        const Wide e2 = dot(x26, 4433, -10704);
        const Wide e3 = dot(x26, 10703, 4433);
        s10 = add(e0, e3);
        s13 = sub(e0, e3);
        s11 = add(e1, e2);
        s12 = sub(e1, e2);
    }
    const Wide x13 = interleave(x[1], x[3]);
    Wide o0 = dot(x13, 2260, -6436);
    Wide o1 = dot(x13, 6437, -11362);
    Wide o2 = dot(x13, 9633, -2259);
    Wide o3 = dot(x13, 11363, 9633);
    if constexpr (!kHalf)
    {
        const Wide x57 = interleave(x[5], x[7]);
        o0 = add(o0, dot(x57, 9633, -11363));
        o1 = add(o1, dot(x57, 2261, 9633));
        o2 = add(o2, dot(x57, -11362, -6436));
        o3 = add(o3, dot(x57, 6437, 2260));
    }
    y[0] = add(s10, o3);
    y[7] = sub(s10, o3);
    y[1] = add(s11, o2);
    y[6] = sub(s11, o2);
    y[2] = add(s12, o1);
    y[5] = sub(s12, o1);
    y[3] = add(s13, o0);
    y[4] = sub(s13, o0);
}

// 8 x 8 transpose of 16-bit lanes: out[i] lane j = in[j] lane i. With kHalf only out[0..3].
template <bool kHalf> inline void transpose(const __m128i* in, __m128i* out) noexcept
{
    const __m128i t0 = _mm_unpacklo_epi16(in[0], in[1]);
    const __m128i t1 = _mm_unpacklo_epi16(in[2], in[3]);
    const __m128i t2 = _mm_unpacklo_epi16(in[4], in[5]);
    const __m128i t3 = _mm_unpacklo_epi16(in[6], in[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t1);
    const __m128i u1 = _mm_unpackhi_epi32(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi32(t2, t3);
    const __m128i u3 = _mm_unpackhi_epi32(t2, t3);
    out[0] = _mm_unpacklo_epi64(u0, u2);
    out[1] = _mm_unpackhi_epi64(u0, u2);
    out[2] = _mm_unpacklo_epi64(u1, u3);
    out[3] = _mm_unpackhi_epi64(u1, u3);
    if constexpr (!kHalf)
    {
        const __m128i t4 = _mm_unpackhi_epi16(in[0], in[1]);
        const __m128i t5 = _mm_unpackhi_epi16(in[2], in[3]);
        const __m128i t6 = _mm_unpackhi_epi16(in[4], in[5]);
        const __m128i t7 = _mm_unpackhi_epi16(in[6], in[7]);
        const __m128i u4 = _mm_unpacklo_epi32(t4, t5);
        const __m128i u5 = _mm_unpackhi_epi32(t4, t5);
        const __m128i u6 = _mm_unpacklo_epi32(t6, t7);
        const __m128i u7 = _mm_unpackhi_epi32(t6, t7);
        out[4] = _mm_unpacklo_epi64(u4, u6);
        out[5] = _mm_unpackhi_epi64(u4, u6);
        out[6] = _mm_unpacklo_epi64(u5, u7);
        out[7] = _mm_unpackhi_epi64(u5, u7);
    }
}

// First pass, down the columns (one per lane) of eight coefficient rows: intermediates
// (y + 1024) >> 11 as 16-bit rows. False when one of them needs more than 16 bits.
template <bool kHalfRows> inline bool firstPass(const __m128i* rows, __m128i out[8]) noexcept
{
    Wide y[8];
    transform8<kHalfRows>(rows, y);
    const __m128i round = _mm_set1_epi32(1024);
    __m128i range = _mm_setzero_si128();
    for (int j = 0; j < 8; ++j)
    {
        const Wide v = {_mm_srai_epi32(_mm_add_epi32(y[j].lo, round), 11),
                        _mm_srai_epi32(_mm_add_epi32(y[j].hi, round), 11)};
        trackRange(range, v);
        out[j] = pack(v);
    }
    return inRange(range);
}

// Second pass, along the rows (one per lane) of the transposed intermediates, with the level
// shift and rounding folded into the final shift; stores the 8 x 8 samples row by row.
template <bool kHalfCols> inline void secondPass(const __m128i* cols, uint8_t* samples) noexcept
{
    Wide y[8];
    transform8<kHalfCols>(cols, y);
    const __m128i round = _mm_set1_epi32((128 << 18) + (1 << 17));
    __m128i c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(y[i].lo, round), 18),
                               _mm_srai_epi32(_mm_add_epi32(y[i].hi, round), 18));
    // c[i] holds output column i (lanes are rows); saturate to bytes and transpose.
    const __m128i p04 = _mm_packus_epi16(c[0], c[4]);
    const __m128i p15 = _mm_packus_epi16(c[1], c[5]);
    const __m128i p26 = _mm_packus_epi16(c[2], c[6]);
    const __m128i p37 = _mm_packus_epi16(c[3], c[7]);
    const __m128i a01 = _mm_unpacklo_epi8(p04, p15);
    const __m128i a45 = _mm_unpackhi_epi8(p04, p15);
    const __m128i a23 = _mm_unpacklo_epi8(p26, p37);
    const __m128i a67 = _mm_unpackhi_epi8(p26, p37);
    const __m128i b0123lo = _mm_unpacklo_epi16(a01, a23);
    const __m128i b0123hi = _mm_unpackhi_epi16(a01, a23);
    const __m128i b4567lo = _mm_unpacklo_epi16(a45, a67);
    const __m128i b4567hi = _mm_unpackhi_epi16(a45, a67);
    __m128i* out = reinterpret_cast<__m128i*>(samples);
    _mm_storeu_si128(out + 0, _mm_unpacklo_epi32(b0123lo, b4567lo));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(b0123lo, b4567lo));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(b0123hi, b4567hi));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(b0123hi, b4567hi));
}

template <bool kHalfRows, bool kHalfCols>
inline bool transformBlock(const int16_t* coeffs, uint8_t* samples) noexcept
{
    const __m128i* in = reinterpret_cast<const __m128i*>(coeffs);
    __m128i rows[8];
    for (int j = 0; j < (kHalfRows ? 4 : 8); ++j)
        rows[j] = _mm_loadu_si128(in + j);
    __m128i work[8];
    if (!firstPass<kHalfRows>(rows, work))
        return false;
    __m128i cols[8];
    transpose<kHalfCols>(work, cols);
    secondPass<kHalfCols>(cols, samples);
    return true;
}

// Two 4 x 4 blocks side by side: lanes 0-3 of `rows` (4 rows) hold block A's coefficients,
// lanes 4-7 block B's. They share the first pass and the transpose.
inline bool transformPair4x4(const __m128i rows[4], uint8_t* samplesA, uint8_t* samplesB) noexcept
{
    __m128i work[8];
    if (!firstPass<true>(rows, work))
        return false;
    __m128i cols[8];
    transpose<false>(work, cols);
    secondPass<true>(cols, samplesA);
    secondPass<true>(cols + 4, samplesB);
    return true;
}

// (v + 512) >> 10, the rounding of the upsampling transforms.
inline Wide roundD(const Wide& v) noexcept
{
    const __m128i round = _mm_set1_epi32(512);
    return {_mm_srai_epi32(_mm_add_epi32(v.lo, round), 10),
            _mm_srai_epi32(_mm_add_epi32(v.hi, round), 10)};
}

// The computed outputs of the upsampling transforms U (1 and 3) and V (0 and 2) over lines
// whose odd inputs are interleaved in x13 and x57; outputs U0 = x0, U2 = x4, V1 = x2 and
// V3 = x6 are copies.
inline Wide transformU1(const Wide& x13, const Wide& x57) noexcept
{
    return roundD(add(dot(x13, 426, 810), dot(x57, -360, 284)));
}

inline Wide transformU3(const Wide& x13, const Wide& x57) noexcept
{
    return roundD(add(dot(x13, 23, -99), dot(x57, 502, 887)));
}

inline Wide transformV0(const Wide& x13, const Wide& x57) noexcept
{
    return roundD(add(dot(x13, 928, -325), dot(x57, 218, -184)));
}

inline Wide transformV2(const Wide& x13, const Wide& x57) noexcept
{
    return roundD(add(dot(x13, -75, 526), dot(x57, 787, -383)));
}

// Low 16 bits of each 32-bit lane, sign-extended (the portable form's int16_t conversion).
inline __m128i wrap16(__m128i v) noexcept
{
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

inline __m128i packWrapped(__m128i a, __m128i b) noexcept
{
    return _mm_packs_epi32(wrap16(a), wrap16(b));
}

} // namespace

bool idct(const int16_t* coeffs, uint8_t* samples, int32_t rows, int32_t cols) noexcept
{
    if (rows <= 4)
        return cols <= 4 ? transformBlock<true, true>(coeffs, samples)
                         : transformBlock<true, false>(coeffs, samples);
    return cols <= 4 ? transformBlock<false, true>(coeffs, samples)
                     : transformBlock<false, false>(coeffs, samples);
}

bool expandChroma(const int16_t* coeffs, uint8_t* samples) noexcept
{
    const __m128i* in = reinterpret_cast<const __m128i*>(coeffs);
    __m128i rows[8];
    for (int j = 0; j < 8; ++j)
        rows[j] = _mm_loadu_si128(in + j);
    // Columns as vectors (lanes are rows): the horizontal transforms run lane by lane.
    __m128i c[8];
    transpose<false>(rows, c);
    const Wide c13 = interleave(c[1], c[3]);
    const Wide c57 = interleave(c[5], c[7]);
    const Wide hu1 = transformU1(c13, c57);
    const Wide hu3 = transformU3(c13, c57);
    const Wide hv0 = transformV0(c13, c57);
    const Wide hv2 = transformV2(c13, c57);
    __m128i range = _mm_setzero_si128();
    trackRange(range, hu1);
    trackRange(range, hu3);
    trackRange(range, hv0);
    trackRange(range, hv2);
    if (!inRange(range))
        return false;
    // Transposed back, vector j holds line j's outputs U0-U3 in lanes 0-3 and V0-V3 in 4-7,
    // so the vertical transforms give P and R (U down the lines) and Q and S (V down them)
    // side by side.
    const __m128i h[8] = {c[0], pack(hu1), c[4], pack(hu3), pack(hv0), c[2], pack(hv2), c[6]};
    __m128i v[8];
    transpose<false>(h, v);
    const Wide v13 = interleave(v[1], v[3]);
    const Wide v57 = interleave(v[5], v[7]);
    const Wide pr[4] = {widen(v[0]), transformU1(v13, v57), widen(v[4]), transformU3(v13, v57)};
    const Wide qs[4] = {transformV0(v13, v57), widen(v[2]), transformV2(v13, v57), widen(v[6])};
    // Row j of each quarter: (P + Q) +- (R + S) on top, (P - Q) +- (R - S) below.
    __m128i top[4];
    __m128i bottom[4];
    for (int j = 0; j < 4; ++j)
    {
        const __m128i a = _mm_add_epi32(pr[j].lo, qs[j].lo);
        const __m128i b = _mm_sub_epi32(pr[j].lo, qs[j].lo);
        const __m128i cc = _mm_add_epi32(pr[j].hi, qs[j].hi);
        const __m128i d = _mm_sub_epi32(pr[j].hi, qs[j].hi);
        top[j] = packWrapped(_mm_add_epi32(a, cc), _mm_sub_epi32(a, cc));
        bottom[j] = packWrapped(_mm_add_epi32(b, d), _mm_sub_epi32(b, d));
    }
    return transformPair4x4(top, samples, samples + 64) &&
           transformPair4x4(bottom, samples + 128, samples + 192);
}

uint64_t dequantize(const int16_t* coeffs, const uint16_t* steps, int16_t* out) noexcept
{
    const __m128i* in = reinterpret_cast<const __m128i*>(coeffs);
    const __m128i* q = reinterpret_cast<const __m128i*>(steps);
    __m128i* dest = reinterpret_cast<__m128i*>(out);
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int j = 0; j < 8; j += 2)
    {
        const __m128i a = _mm_loadu_si128(in + j);
        const __m128i b = _mm_loadu_si128(in + j + 1);
        _mm_storeu_si128(dest + j, _mm_mullo_epi16(a, _mm_loadu_si128(q + j)));
        _mm_storeu_si128(dest + j + 1, _mm_mullo_epi16(b, _mm_loadu_si128(q + j + 1)));
        const __m128i isZero = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        zeros |= uint64_t(uint32_t(_mm_movemask_epi8(isZero))) << (j * 8);
    }
    return ~zeros;
}

void yccToRgba16(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb0, const uint8_t* cb1,
                 const uint8_t* cr0, const uint8_t* cr1, bool halfChroma, uint8_t* out) noexcept
{
    auto load8 = [](const uint8_t* p)
    { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    const __m128i y = _mm_unpacklo_epi64(load8(y0), load8(y1));
    __m128i cb;
    __m128i cr;
    if (halfChroma)
    {
        const __m128i b = load8(cb0);
        const __m128i r = load8(cr0);
        cb = _mm_unpacklo_epi8(b, b);
        cr = _mm_unpacklo_epi8(r, r);
    }
    else
    {
        cb = _mm_unpacklo_epi64(load8(cb0), load8(cb1));
        cr = _mm_unpacklo_epi64(load8(cr0), load8(cr1));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128);
    __m128i r16[2];
    __m128i g16[2];
    __m128i b16[2];
    for (int half = 0; half < 2; ++half)
    {
        const __m128i yy = half == 0 ? _mm_unpacklo_epi8(y, zero) : _mm_unpackhi_epi8(y, zero);
        const __m128i kb = _mm_sub_epi16(
            half == 0 ? _mm_unpacklo_epi8(cb, zero) : _mm_unpackhi_epi8(cb, zero), k128);
        const __m128i kr = _mm_sub_epi16(
            half == 0 ? _mm_unpacklo_epi8(cr, zero) : _mm_unpackhi_epi8(cr, zero), k128);
        // The colour tables' (f k + 32768) >> 16 with f split into a multiple of 65536 and a
        // 16-bit rest m: the multiple adds whole k, and (m k + 32768) >> 16 is the high half
        // of m k plus bit 15 of its low half.
        const __m128i m91881 = _mm_set1_epi16(26345);   // 91881 = 65536 + 26345
        const __m128i m116130 = _mm_set1_epi16(-14942); // 116130 = 2 * 65536 - 14942
        const __m128i red = _mm_add_epi16(_mm_add_epi16(kr, _mm_mulhi_epi16(kr, m91881)),
                                          _mm_srli_epi16(_mm_mullo_epi16(kr, m91881), 15));
        const __m128i blue =
            _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(kb, kb), _mm_mulhi_epi16(kb, m116130)),
                          _mm_srli_epi16(_mm_mullo_epi16(kb, m116130), 15));
        // (-46802 kr - 22554 kb + 32768) >> 16, with -46802 = -65536 + 18734.
        const Wide rb = interleave(kr, kb);
        const Wide g = dot(rb, 18734, -22554);
        const __m128i round = _mm_set1_epi32(32768);
        const __m128i green =
            _mm_sub_epi16(_mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(g.lo, round), 16),
                                          _mm_srai_epi32(_mm_add_epi32(g.hi, round), 16)),
                          kr);
        r16[half] = _mm_add_epi16(yy, red);
        g16[half] = _mm_add_epi16(yy, green);
        b16[half] = _mm_add_epi16(yy, blue);
    }
    const __m128i r8 = _mm_packus_epi16(r16[0], r16[1]);
    const __m128i g8 = _mm_packus_epi16(g16[0], g16[1]);
    const __m128i b8 = _mm_packus_epi16(b16[0], b16[1]);
    const __m128i a8 = _mm_set1_epi8(-1);
    const __m128i rgLo = _mm_unpacklo_epi8(r8, g8);
    const __m128i rgHi = _mm_unpackhi_epi8(r8, g8);
    const __m128i baLo = _mm_unpacklo_epi8(b8, a8);
    const __m128i baHi = _mm_unpackhi_epi8(b8, a8);
    __m128i* dest = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(dest + 0, _mm_unpacklo_epi16(rgLo, baLo));
    _mm_storeu_si128(dest + 1, _mm_unpackhi_epi16(rgLo, baLo));
    _mm_storeu_si128(dest + 2, _mm_unpacklo_epi16(rgHi, baHi));
    _mm_storeu_si128(dest + 3, _mm_unpackhi_epi16(rgHi, baHi));
}

} // namespace tessix::jpeg::simd

#endif
