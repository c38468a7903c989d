#pragma once
/// SSE2 forms (x86 and x64) of the JPEG decoder's inverse DCT, 4:2:0 chroma upsampling and
/// colour conversion. They give exactly the results of the portable forms: the integer
/// transforms are rearranged into 16 x 16-bit multiply-adds, which is exact modulo 2^32 like
/// the portable 32-bit arithmetic, and the 16-bit data path between the passes is checked, so
/// that hostile coefficients whose intermediates need more than 16 bits are left to the
/// portable code. Built only where the compiler targets SSE2 (`kEnabled`); callers choose at
/// compile time. Internal to the decoder and its tests.

#include <cstdint>

namespace tessix::jpeg::simd
{

#if defined(__SSE2__)
inline constexpr bool kEnabled = true;
#else
inline constexpr bool kEnabled = false;
#endif

/// Inverse DCT of a block (64 coefficients, natural order) whose coefficients outside the
/// first `rows` rows and `cols` columns (1 to 8 each) are zero, into 64 samples. Returns
/// false, having written nothing, when an intermediate does not fit in 16 bits; the portable
/// transform must then be used. [any-thread]
bool idct(const int16_t* coeffs, uint8_t* samples, int32_t rows, int32_t cols) noexcept;

/// `expandChromaBlock` for a block with more than its DC coefficient: the four upsampled
/// quarter blocks (256 samples). Returns false when a value leaves 16 bits (the samples are
/// then undefined and the portable form must be used). [any-thread]
bool expandChroma(const int16_t* coeffs, uint8_t* samples) noexcept;

/// Multiplies 64 coefficients by 64 quantisation steps (both in natural order) into `out`,
/// keeping the low 16 bits of each product, and returns the mask of the non-zero input
/// coefficients (bit n for coefficient n). [any-thread]
uint64_t dequantize(const int16_t* coeffs, const uint16_t* steps, int16_t* out) noexcept;

/// Colour conversion of 16 pixels into R, G, B, 255 quadruples (64 bytes at `out`). Pixels
/// 0-7 take luma from `y0` and pixels 8-15 from `y1`, 8 samples each. With `halfChroma`
/// false the chroma of pixels 0-7 comes from `cb0`/`cr0` and of 8-15 from `cb1`/`cr1`; with
/// it true, chroma sample j of `cb0`/`cr0` serves pixels 2j and 2j + 1 (`cb1`/`cr1` unused).
/// [any-thread]
void yccToRgba16(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb0, const uint8_t* cb1,
                 const uint8_t* cr0, const uint8_t* cr1, bool halfChroma, uint8_t* out) noexcept;

} // namespace tessix::jpeg::simd
