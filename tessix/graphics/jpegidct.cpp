#include "tessix/graphics/jpegidct.h"

#include <cstring>

#include "tessix/graphics/jpegdecoder.h"
#include "tessix/graphics/jpegsimd.h"

namespace tessix::jpeg
{

namespace
{

inline uint8_t clampSample(int32_t v) noexcept
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The 8-point inverse transform shared by both passes, outputs scaled by 2^13. Unsigned
// arithmetic wraps where hostile coefficients would overflow; legal data never wraps.
inline void transform8(const uint32_t x[8], uint32_t y[8]) noexcept
{
    const uint32_t z1 = (x[2] + x[6]) * 4433u;
    const uint32_t e2 = z1 - x[6] * 15137u;
    const uint32_t e3 = z1 + x[2] * 6270u;
    const uint32_t e0 = (x[0] + x[4]) << 13;
    const uint32_t e1 = (x[0] - x[4]) << 13;
    const uint32_t s10 = e0 + e3;
    const uint32_t s13 = e0 - e3;
    const uint32_t s11 = e1 + e2;
    const uint32_t s12 = e1 - e2;

    const uint32_t z5 = (x[7] + x[3] + x[5] + x[1]) * 9633u;
    const uint32_t oz1 = (x[7] + x[1]) * uint32_t(-7373);
    const uint32_t oz2 = (x[5] + x[3]) * uint32_t(-20995);
    const uint32_t oz3 = (x[7] + x[3]) * uint32_t(-16069) + z5;
    const uint32_t oz4 = (x[5] + x[1]) * uint32_t(-3196) + z5;
    const uint32_t o0 = x[7] * 2446u + oz1 + oz3;
    const uint32_t o1 = x[5] * 16819u + oz2 + oz4;
    const uint32_t o2 = x[3] * 25172u + oz2 + oz3;
    const uint32_t o3 = x[1] * 12299u + oz1 + oz4;

    y[0] = s10 + o3;
    y[7] = s10 - o3;
    y[1] = s11 + o2;
    y[6] = s11 - o2;
    y[2] = s12 + o1;
    y[5] = s12 - o1;
    y[3] = s13 + o0;
    y[4] = s13 - o0;
}

// First pass, down the first `cols` columns (each reading its first kRows coefficients; the
// others are zero), into intermediates with 2 extra bits of precision. Columns first, as the
// reference integer decoder does, so that the rounding between the passes matches it.
template <int kRows> void columnPass(const int16_t* coeffs, int32_t* work, int32_t cols) noexcept
{
    for (int32_t c = 0; c < cols; ++c)
    {
        int32_t ac = 0;
        for (int j = 1; j < kRows; ++j)
            ac |= coeffs[j * 8 + c];
        if (ac == 0)
        {
            // (x0 << 13 + 1024) >> 11 is exactly 4 x0.
            const int32_t v = coeffs[c] * 4;
            for (int j = 0; j < 8; ++j)
                work[j * 8 + c] = v;
            continue;
        }
        uint32_t x[8];
        uint32_t y[8];
        for (int j = 0; j < 8; ++j)
            x[j] = j < kRows ? uint32_t(int32_t(coeffs[j * 8 + c])) : 0u;
        transform8(x, y);
        for (int j = 0; j < 8; ++j)
            work[j * 8 + c] = int32_t(y[j] + 1024u) >> 11;
    }
}

// Second pass, along the 8 rows reading their first kCols intermediates, with the level
// shift of 128 and the rounding folded into the final shift.
template <int kCols> void rowPass(const int32_t* work, uint8_t* samples) noexcept
{
    for (int r = 0; r < 8; ++r)
    {
        const int32_t* in = work + r * 8;
        uint8_t* out = samples + r * 8;
        if constexpr (kCols == 1)
        {
            memset(out, clampSample(int32_t(uint32_t(in[0]) + 4096u + 16u) >> 5), 8);
        }
        else
        {
            uint32_t x[8];
            uint32_t y[8];
            for (int i = 0; i < 8; ++i)
                x[i] = i < kCols ? uint32_t(in[i]) : 0u;
            transform8(x, y);
            for (int i = 0; i < 8; ++i)
                out[i] = clampSample(int32_t(y[i] + (128u << 18) + (1u << 17)) >> 18);
        }
    }
}

template <int kRows>
void transformRows(const int16_t* coeffs, uint8_t* samples, int32_t cols) noexcept
{
    int32_t work[64];
    columnPass<kRows>(coeffs, work, cols);
    switch (cols)
    {
    case 1:
        rowPass<1>(work, samples);
        break;
    case 2:
        rowPass<2>(work, samples);
        break;
    case 3:
        rowPass<3>(work, samples);
        break;
    case 4:
        rowPass<4>(work, samples);
        break;
    case 5:
        rowPass<5>(work, samples);
        break;
    case 6:
        rowPass<6>(work, samples);
        break;
    case 7:
        rowPass<7>(work, samples);
        break;
    default:
        rowPass<8>(work, samples);
        break;
    }
}

// The transform of a block whose coefficients outside the first `rows` rows and `cols`
// columns are zero.
void transformBlock(const int16_t* coeffs, uint8_t* samples, int32_t rows, int32_t cols) noexcept
{
    switch (rows)
    {
    case 1:
        transformRows<1>(coeffs, samples, cols);
        break;
    case 2:
        transformRows<2>(coeffs, samples, cols);
        break;
    case 3:
        transformRows<3>(coeffs, samples, cols);
        break;
    case 4:
        transformRows<4>(coeffs, samples, cols);
        break;
    case 5:
        transformRows<5>(coeffs, samples, cols);
        break;
    case 6:
        transformRows<6>(coeffs, samples, cols);
        break;
    case 7:
        transformRows<7>(coeffs, samples, cols);
        break;
    default:
        transformRows<8>(coeffs, samples, cols);
        break;
    }
}

inline int32_t roundD(int32_t v) noexcept
{
    return (v + 512) >> 10;
}

// The two 4-output transforms of one line of 8 coefficients that split a chroma line into
// the lines of its two upsampled halves (see expandChromaBlock).
inline void transformU(const int32_t x[8], int32_t out[4]) noexcept
{
    out[0] = x[0];
    out[1] = roundD(426 * x[1] + 810 * x[3] - 360 * x[5] + 284 * x[7]);
    out[2] = x[4];
    out[3] = roundD(23 * x[1] - 99 * x[3] + 502 * x[5] + 887 * x[7]);
}

inline void transformV(const int32_t x[8], int32_t out[4]) noexcept
{
    out[0] = roundD(928 * x[1] - 325 * x[3] + 218 * x[5] - 184 * x[7]);
    out[1] = x[2];
    out[2] = roundD(-75 * x[1] + 526 * x[3] + 787 * x[5] - 383 * x[7]);
    out[3] = x[6];
}

// Applies U and V down the columns of horizontally transformed lines: element (i, j) of
// `down` is output j of `transform` over h[0..7][i].
template <void (*transform)(const int32_t*, int32_t*)>
void transformDown(const int32_t h[8][4], int32_t rows, Matrix44* down) noexcept
{
    for (int i = 0; i < 4; ++i)
    {
        int32_t x[8] = {};
        for (int32_t j = 0; j < rows; ++j)
            x[j] = h[j][i];
        int32_t out[4];
        transform(x, out);
        for (int j = 0; j < 4; ++j)
            down->v[i][j] = out[j];
    }
}

} // namespace

void idctPortable(const int16_t* coeffs, uint8_t* samples, int32_t zagCount) noexcept
{
    if (zagCount <= 1)
    {
        const int32_t dc = coeffs[0];
        memset(samples, clampSample(((dc + 4) >> 3) + 128), 64);
        return;
    }
    if (zagCount > 64)
        zagCount = 64;
    const int32_t m = s_max_rc[zagCount - 1];
    transformBlock(coeffs, samples, m >> 4, m & 15);
}

void idct(const int16_t* coeffs, uint8_t* samples, int32_t zagCount) noexcept
{
    if constexpr (simd::kEnabled)
    {
        if (zagCount > 1)
        {
            const int32_t m = s_max_rc[(zagCount > 64 ? 64 : zagCount) - 1];
            if (simd::idct(coeffs, samples, m >> 4, m & 15))
                return;
        }
    }
    idctPortable(coeffs, samples, zagCount);
}

void idct_4x4(const int16_t* coeffs, uint8_t* samples) noexcept
{
    if constexpr (simd::kEnabled)
    {
        if (simd::idct(coeffs, samples, 4, 4))
            return;
    }
    transformBlock(coeffs, samples, 4, 4);
}

void DCT_Upsample(const int16_t* coeffs, int32_t rows, int32_t cols, Matrix44* p, Matrix44* q,
                  Matrix44* r, Matrix44* s) noexcept
{
    // Horizontal transforms of each coded row first, then the vertical ones.
    int32_t hu[8][4] = {};
    int32_t hv[8][4] = {};
    for (int32_t j = 0; j < rows; ++j)
    {
        int32_t x[8] = {};
        for (int32_t i = 0; i < cols; ++i)
            x[i] = coeffs[j * 8 + i];
        transformU(x, hu[j]);
        transformV(x, hv[j]);
    }
    transformDown<transformU>(hu, rows, p);
    transformDown<transformV>(hu, rows, q);
    transformDown<transformU>(hv, rows, r);
    transformDown<transformV>(hv, rows, s);
}

void expandChromaBlockPortable(const int16_t* coeffs, int32_t zagCount, uint8_t* samples) noexcept
{
    if (zagCount <= 1)
    {
        // Only element (0, 0) of the sums is set, and it is the DC itself.
        idctPortable(coeffs, samples, 1);
        memcpy(samples + 64, samples, 64);
        memcpy(samples + 128, samples, 128);
        return;
    }
    if (zagCount > 64)
        zagCount = 64;
    const int32_t m = s_max_rc[zagCount - 1];
    Matrix44 p, q, r, s;
    DCT_Upsample(coeffs, m >> 4, m & 15, &p, &q, &r, &s);
    for (int quarter = 0; quarter < 4; ++quarter)
    {
        // Top-left (P+Q)+(R+S), top-right (P+Q)-(R+S), bottom-left (P-Q)+(R-S),
        // bottom-right (P-Q)-(R-S).
        const int32_t signQ = quarter < 2 ? 1 : -1;
        const int32_t signRS = (quarter & 1) ? -1 : 1;
        int16_t block[64] = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                const int32_t a = p.v[i][j] + signQ * q.v[i][j];
                const int32_t c = r.v[i][j] + signQ * s.v[i][j];
                block[j * 8 + i] = int16_t(a + signRS * c);
            }
        transformBlock(block, samples + quarter * 64, 4, 4);
    }
}

void expandChromaBlock(const int16_t* coeffs, int32_t zagCount, uint8_t* samples) noexcept
{
    if constexpr (simd::kEnabled)
    {
        if (zagCount > 1 && simd::expandChroma(coeffs, samples))
            return;
    }
    expandChromaBlockPortable(coeffs, zagCount, samples);
}

// --- decoder members: per-MCU transforms ---

void jpeg_decoder::transformMcu(int32_t mcu) noexcept
{
    if (upsample_in_dct)
    {
        transform_mcu_expand(mcu);
        return;
    }
    uint8_t* samples = block_samples + size_t(mcu) * size_t(mcu_blocks) * 64;
    for (int32_t b = 0; b < mcu_blocks; ++b)
        idct(mcu_coeffs + b * 64, samples + b * 64, block_zag_count[b]);
}

void jpeg_decoder::transform_mcu_expand(int32_t mcu) noexcept
{
    uint8_t* samples = block_samples + size_t(mcu) * size_t(exp_blocks_per_mcu) * 64;
    for (int b = 0; b < 4; ++b)
        idct(mcu_coeffs + b * 64, samples + b * 64, block_zag_count[b]);
    expandChromaBlock(mcu_coeffs + 4 * 64, block_zag_count[4], samples + 4 * 64);
    expandChromaBlock(mcu_coeffs + 5 * 64, block_zag_count[5], samples + 8 * 64);
}

} // namespace tessix::jpeg
