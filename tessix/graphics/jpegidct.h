#pragma once
/// The JPEG decoder's transforms: the accurate integer inverse DCT (the Loeffler-Ligtenberg-
/// Moschytz factorisation with 13-bit constants, columns first, the level shift folded into the
/// column pass) with reduced forms for sparse blocks, and the frequency-domain 2x2 upsampling
/// of chroma blocks used for 4:2:0 images. Arithmetic wraps instead of overflowing, so any
/// 16-bit coefficients give defined (clamped) samples.

#include <cstdint>

namespace tessix::jpeg
{

/// 4 x 4 values; element (i, j) holds horizontal index i and vertical index j.
struct Matrix44
{
    int32_t v[4][4];
};

/// Natural (row-major) index of each zig-zag position (T.81 Figure A.6).
inline constexpr int32_t g_ZAG[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/// Which rows and columns the first `count` zig-zag positions reach, per count - 1.
struct IdctReducedTables
{
    uint8_t row[64][8]; ///< per row: 1 + its largest column index, 0 when it has none
    uint8_t col[64];    ///< 1 + the largest row index
    uint8_t maxRc[64];  ///< (1 + largest row) * 16 + (1 + largest column)
};

constexpr IdctReducedTables makeIdctReducedTables()
{
    IdctReducedTables t{};
    uint8_t rowCols[8] = {};
    uint8_t rows = 0;
    uint8_t cols = 0;
    for (int k = 0; k < 64; ++k)
    {
        const int r = g_ZAG[k] / 8;
        const int c = g_ZAG[k] % 8;
        if (rowCols[r] < c + 1)
            rowCols[r] = uint8_t(c + 1);
        if (rows < r + 1)
            rows = uint8_t(r + 1);
        if (cols < c + 1)
            cols = uint8_t(c + 1);
        for (int i = 0; i < 8; ++i)
            t.row[k][i] = rowCols[i];
        t.col[k] = rows;
        t.maxRc[k] = uint8_t(rows * 16 + cols);
    }
    return t;
}

inline constexpr IdctReducedTables kIdctReduced = makeIdctReducedTables();
inline constexpr const auto& s_idct_row_table = kIdctReduced.row;
inline constexpr const auto& s_idct_col_table = kIdctReduced.col;
inline constexpr const auto& s_max_rc = kIdctReduced.maxRc;

/// Inverse DCT of one block of 64 dequantised coefficients (natural order) into 64 samples
/// (8 rows of 8). Every coefficient at zig-zag index >= `zagCount` (1 to 64) must be zero.
/// Uses the SSE2 form where it is built (see jpegsimd.h). [any-thread]
void idct(const int16_t* coeffs, uint8_t* samples, int32_t zagCount) noexcept;

/// `idct` in portable integer arithmetic only: the reference that the SSE2 form matches.
/// [any-thread]
void idctPortable(const int16_t* coeffs, uint8_t* samples, int32_t zagCount) noexcept;

/// Inverse DCT of a block whose non-zero coefficients all lie in rows 0-3 and columns 0-3.
/// [any-thread]
void idct_4x4(const int16_t* coeffs, uint8_t* samples) noexcept;

/// The four matrices of the frequency-domain upsampling of one chroma block (natural order),
/// reading only its first `rows` rows and `cols` columns (the rest are taken as zero).
/// [any-thread]
void DCT_Upsample(const int16_t* coeffs, int32_t rows, int32_t cols, Matrix44* p, Matrix44* q,
                  Matrix44* r, Matrix44* s) noexcept;

/// Upsamples one chroma block (with `zagCount` as for `idct`) into four sample blocks: the
/// top-left, top-right, bottom-left and bottom-right 8 x 8 quarters of its 16 x 16 area.
/// [any-thread]
void expandChromaBlock(const int16_t* coeffs, int32_t zagCount, uint8_t* samples) noexcept;

/// `expandChromaBlock` in portable integer arithmetic only. [any-thread]
void expandChromaBlockPortable(const int16_t* coeffs, int32_t zagCount, uint8_t* samples) noexcept;

} // namespace tessix::jpeg
