#pragma once
/// The image resampler: separable filtering in 32-bit floats, each axis with its own kernel
/// from a table of 14, for 8-bit (linear or sRGB) and 16-bit samples of 1 to 4 channels, with
/// or without an alpha channel. Colour is premultiplied by alpha while it is filtered (so
/// transparent pixels do not bleed), and edges repeat the nearest pixel.
///
/// All the working memory of one resize is one scratch block whose size
/// `stbir__calculate_memory` gives in advance: contributor ranges and weights per axis, one
/// decoded source row, and a ring of horizontally filtered rows as tall as the vertical
/// filter. Each source row is decoded and filtered horizontally once.

#include <cstddef>
#include <cstdint>

namespace tessix
{

class ImageResizer;

/// One filter: its kernel at distance x (in source pixels when upsampling, destination pixels
/// when downsampling) for a scale, and its support (half-width) for a scale.
struct stbir__filter_info
{
    float (*kernel)(float x, float scale);
    float (*support)(float scale);
};

/// Number of filters; valid filter numbers are 0 .. kStbirFilterCount - 1.
inline constexpr int32_t kStbirFilterCount = 14;

/// The filters by number: 0 default (replaced per axis by 4 when enlarging, 5 otherwise),
/// 1 trapezoid (box), 2 triangle, 3 cubic B-spline, 4 Catmull-Rom, 5 Mitchell-Netravali
/// (B = C = 1/3), 6 to 9 Lanczos with A = 2, 2.5, 3 and 4, 10 Magic Kernel (2013), 11 a blend
/// of 0.86 x Magic Kernel Sharp (2013) and 0.14 x Magic Kernel, 12 Magic Kernel Sharp (2013),
/// 13 Magic Kernel Sharp (2021).
extern const stbir__filter_info stbir__filter_info_table[kStbirFilterCount];

/// sRGB decoding of i / 255, to 6 decimals.
extern const float stbir__srgb_uchar_to_linear_float[256];

/// Piecewise-linear table of the sRGB encoding of floats in [2^-13, 1).
extern const uint32_t fp32_to_srgb8_tab4[104];

/// Bytes per sample of the sample types (0: 8-bit, 1: 16-bit; 2 and 3 are unused).
extern const int32_t stbir__type_size[4];

/// Flag: the source alpha is premultiplied already (nothing is premultiplied or divided).
inline constexpr uint32_t kStbirFlagAlphaPremultiplied = 1;
/// Flag: the alpha channel goes through the sRGB conversion like the colour channels.
inline constexpr uint32_t kStbirFlagAlphaUsesColorspace = 2;
/// The one edge mode: a sample outside the image takes the nearest edge pixel.
inline constexpr int32_t kStbirEdgeClamp = 1;
/// Colour encodings.
inline constexpr int32_t kStbirColorspaceLinear = 0;
inline constexpr int32_t kStbirColorspaceSRGB = 1;

/// The first and last pixel, inclusive, that one contributor reaches.
struct stbir__contributors
{
    int32_t first;
    int32_t last;
};

/// The state of one resize. Make it zeroed, then fill it with `stbir__info_setup`.
struct stbir__info
{
    const void* src;
    int32_t src_w, src_h;
    int32_t src_pitch;
    void* dst;
    int32_t dst_w, dst_h;
    int32_t dst_pitch;
    float region[4];
    float shift_x, shift_y;
    float ratio_x, ratio_y;
    int32_t nchan;
    int32_t alpha_index;
    uint32_t mode_flags;
    int32_t sample_type;
    int32_t filter_x, filter_y;
    int32_t edge_x, edge_y;
    int32_t encoding;
    stbir__contributors* contrib_x;
    float* coeff_x;
    stbir__contributors* contrib_y;
    float* coeff_y;
    int32_t line_pixels;
    float* line_buf;
    float* row_buf;
    int32_t taps_x, taps_y;
    int32_t span_x, span_y;
    int32_t margin_x, margin_y;
    int32_t ncontrib_x, ncontrib_y;
    int32_t ring_entry_bytes;
    int32_t ring_entries;
    int32_t ring_first, ring_last;
    int32_t ring_start;
    float* ring;
    float* out_buf;
    int32_t size_contrib_x, size_coeff_x, size_contrib_y, size_coeff_y;
    int32_t size_line_buf, size_row_buf, size_ring, size_out_buf;
};

/// Zeroes `info` and sets the sizes, the channel count, the whole-image region, no shift,
/// the ratios (destination over source size per axis) and the filter of each axis (0 becomes
/// 4 on an enlarged axis, 5 otherwise). [any-thread]
void stbir__info_setup(stbir__info* info, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                       int32_t nchan, int32_t filterX, int32_t filterY) noexcept;

/// Scratch bytes that the resize set up in `info` needs; fills the contributor counts,
/// `ring_entries` and the eight area sizes. Returns 0 for a resize that cannot run: sizes
/// below 1, channels outside 1..4, unknown filters, or a need that does not fit 32 bits.
/// [any-thread]
uint32_t stbir__calculate_memory(stbir__info* info) noexcept;

/// Runs the resize set up in `info` inside `scratch` (`scratchSize` bytes), which it clears.
/// Pitches of 0 mean packed rows; other pitches must be at least one row. Returns 1, or 0
/// without touching the destination when: the scratch is null or too small, channels are
/// outside 1..4, a filter is unknown, the alpha index is not below the channel count, the
/// sample type, encoding or edge mode is not one of the supported (16-bit samples are
/// linear only), or a pointer or pitch is invalid. [any-thread]
int32_t stbir__resize_allocated(stbir__info* info, const void* src, int32_t srcPitch, void* dst,
                                int32_t dstPitch, int32_t alphaIndex, uint32_t flags,
                                int32_t sampleType, int32_t edgeX, int32_t edgeY, int32_t encoding,
                                void* scratch, size_t scratchSize) noexcept;

/// Resizes 8-bit linear samples without an alpha channel, using the scratch of `context`
/// (grown as needed). Returns 1 on success, 0 on failure with the destination untouched.
/// [any-thread, allocates]
int32_t stbir_resize_uint8(const uint8_t* src, int32_t srcW, int32_t srcH, int32_t srcPitch,
                           uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch,
                           int32_t channels, int32_t filter, ImageResizer* context) noexcept;

/// As `stbir_resize_uint8` for 16-bit samples. [any-thread, allocates]
int32_t stbir_resize_uint16(const uint16_t* src, int32_t srcW, int32_t srcH, int32_t srcPitch,
                            uint16_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch,
                            int32_t channels, int32_t filter, ImageResizer* context) noexcept;

/// Resizes 8-bit sRGB samples; `alphaIndex` is the alpha channel or -1 (then every channel
/// is converted and nothing is premultiplied). [any-thread, allocates]
int32_t stbir_resize_uint8_srgb(const uint8_t* src, int32_t srcW, int32_t srcH, int32_t srcPitch,
                                uint8_t* dst, int32_t dstW, int32_t dstH, int32_t dstPitch,
                                int32_t channels, int32_t alphaIndex, uint32_t flags,
                                ImageResizer* context, int32_t filter) noexcept;

} // namespace tessix
