#pragma once
/// The JPEG decoder's working state and the operations of its parts: the entry, input reader,
/// Huffman decoding and frame and scan set-up (jpegload.cpp), marker segments
/// (jpegmarkers.cpp), sequential scans and row delivery (jpegscan.cpp, with the inline bit
/// reading of jpegbits.h), the inverse transforms (jpegidct.cpp), the row conversions
/// (jpegconvert.cpp), the progressive scans (jpegprogressive.cpp) and the SSE2 kernels
/// (jpegsse2.cpp, see jpegsimd.h). Internal to the decoder and its tests; the public entry
/// points are in jpegload.h.

#include <cstddef>
#include <cstdint>

#include "tessix/graphics/jpegidct.h"
#include "tessix/graphics/jpegload.h"

namespace tessix::jpeg
{

/// Failure numbers recorded in `jpeg_decoder::status`; every failure abandons the decode.
enum Status : int32_t
{
    kStatusDhtCountsOver255 = -256,
    kStatusDhtBadSlot = -255,
    kStatusDhtBadLength = -254, ///< also a code set that over-fills or needs too many nodes
    kStatusDqtBadLength = -253,
    kStatusDqtBadSlot = -252,
    kStatusBadPrecision = -251,
    kStatusBadHeight = -250,
    kStatusBadWidth = -249,
    kStatusTooManyComponents = -248,
    kStatusBadSofLength = -247,
    kStatusBadSegmentLength = -246,
    kStatusBadDriLength = -245,
    kStatusBadSosHeader = -244, ///< also repeated, unordered or missing scan components
    kStatusUnknownScanComponent = -243,
    kStatusArithmeticCoding = -241,
    kStatusUnexpectedMarker = -240,
    kStatusNoSoi = -239,
    kStatusUnsupportedFrame = -238,
    kStatusDqtTooShort = -237,
    kStatusUndefinedQuantTable = -235,
    kStatusUndefinedHuffTable = -234,
    kStatusUnsupportedComponents = -232,
    kStatusUnsupportedSampling = -231,
    kStatusCorruptData = -230,
    kStatusBadRestartMarker = -229,
    kStatusRowTooWide = -228,
    kStatusBadSpectralSelection = -227,
    kStatusBadSuccessiveApprox = -226,
    kStatusReadError = -225,
    kStatusOutOfMemory = -224,
};

/// The marker codes that the decoder acts on (the byte after 0xFF).
enum Marker : int32_t
{
    kSof0 = 0xC0,
    kSof1 = 0xC1,
    kSof2 = 0xC2,
    kDht = 0xC4,
    kJpg = 0xC8,
    kSof9 = 0xC9,
    kDac = 0xCC,
    kRst0 = 0xD0,
    kRst7 = 0xD7,
    kSoi = 0xD8,
    kEoi = 0xD9,
    kSos = 0xDA,
    kDqt = 0xDB,
    kDri = 0xDD,
    kTem = 0x01,
};

inline constexpr int kMaxComponents = 4;
inline constexpr int kMaxBlocksPerMcu = 10;
inline constexpr int kHuffSlots = 8;
inline constexpr int kQuantSlots = 4;
inline constexpr int kMaxBlocksPerRow = 8192;
inline constexpr int kWindowSize = 8192;
inline constexpr int kWindowRoom = 128;

/// Bits looked at by the one-step Huffman lookup (`huff_tables::fast`).
inline constexpr int kHuffFastBits = 10;
/// `huff_tables::fast` entry flag: the entry holds the code's magnitude bits as well.
inline constexpr uint32_t kHuffFastMagnitude = 0x80;

/// One built Huffman table: codes of up to 8 bits resolve with one lookup of the next 8 bits,
/// longer ones continue through a binary tree. `fast` resolves codes of up to `kHuffFastBits`
/// bits, and their magnitude bits too when both fit, with one lookup.
struct huff_tables
{
    /// Symbol (>= 0) of a code of at most 8 bits, or a tree node (< 0).
    int32_t lookup[256];
    /// Short codes: symbol in bits 0-7, bits to consume in bits 8-12, 0x8000 when the code and
    /// its magnitude bits both fit in the 8 bits, then those magnitude bits from bit 16.
    /// Long codes: the same tree node as `lookup`.
    int32_t lookup_ext[256];
    uint8_t code_len[256];
    /// Node n (< 0) keeps its 1-branch at -n-1 and its 0-branch at -n; entries >= 0 are symbols.
    int32_t nodes[512];
    /// Indexed by the next `kHuffFastBits` bits; 0 when the code is longer. Otherwise the
    /// bits to consume in bits 0-4 (bits 5 and 6 are clear, so the entry itself can serve as
    /// a shift count) and the symbol in bits 8-15; with `kHuffFastMagnitude` the code's
    /// magnitude bits (symbol AND 15 of them) are included in that count and bits 16-31 hold
    /// their value, already extended to a signed number.
    uint32_t fast[1 << kHuffFastBits];
};

/// One component's coefficients for the whole image (progressive decoding).
struct coeff_buf
{
    int16_t* data;
    int32_t blocks_x, blocks_y;
    int32_t block_w, block_h;
    int32_t block_bytes;

    int16_t* block(int32_t x, int32_t y) const noexcept
    {
        return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(data) +
                                          (size_t(y) * size_t(blocks_x) + size_t(x)) *
                                              size_t(block_bytes));
    }
};

/// A block of working memory; the storage follows the header.
struct MemoryChunk
{
    MemoryChunk* next;
    size_t used;
    size_t capacity;
};

/// The state of one decode. Created zeroed (it holds only plain data), used by one thread.
struct jpeg_decoder
{
    MemoryChunk* chunk_list;
    int32_t image_width, image_height;
    JpegReadCallback read_fn;
    void* read_ctx;
    int32_t progressive;

    huff_tables* huff_built[kHuffSlots];
    uint16_t quant_tables[kQuantSlots][64]; ///< zig-zag order
    bool quant_defined[kQuantSlots];

    int32_t frame_layout;
    int32_t frame_comps;
    int32_t comp_h[kMaxComponents], comp_v[kMaxComponents];
    int32_t comp_qsel[kMaxComponents];
    int32_t comp_id[kMaxComponents];
    int32_t comp_blocks_x[kMaxComponents], comp_blocks_y[kMaxComponents];
    int32_t scan_comps;
    int32_t scan_list[kMaxComponents];
    int32_t comp_dc_slot[kMaxComponents], comp_ac_slot[kMaxComponents];
    int32_t scan_ss, scan_se, scan_al, scan_ah;
    int32_t mcu_width, mcu_height;
    int32_t mcu_blocks;
    int32_t frame_row_blocks;
    int32_t scan_mcus_x, scan_mcus_y;
    int32_t mcu_block_comp[kMaxBlocksPerMcu];
    int32_t rows_left;
    int32_t mcu_rows_left;
    int32_t row_bytes;
    int32_t line_bytes;
    int32_t out_bpp;

    coeff_buf* dc_coeff_bufs[kMaxComponents];
    coeff_buf* ac_coeff_bufs[kMaxComponents];
    int32_t eob_run;
    int32_t block_row_pos[kMaxComponents];

    // Input: a window of raw bytes with room in front for pushed-back bytes.
    uint8_t* in_pos;
    int32_t in_left;
    int32_t fake_toggle;
    bool at_eof;
    uint8_t window[kWindowRoom + kWindowSize + kWindowRoom];

    // Entropy-coded bits, left-aligned: the next bit is bit 63 of `bit_reg`.
    uint64_t bit_reg;
    int32_t bit_count;
    bool marker_hit; ///< the entropy data has reached a marker or the end: only 1-bits follow

    int32_t restart_mcus;
    int32_t mcus_to_restart;
    int32_t next_rst;

    int32_t frame_mcus_x, frame_mcus_y;
    int32_t frame_mcu_blocks;
    int32_t exp_blocks_per_mcu;
    int32_t exp_blocks_per_row;
    int32_t exp_blocks_per_comp;
    bool upsample_in_dct;
    int32_t dc_pred[kMaxComponents];
    int16_t* mcu_coeffs;
    int32_t block_zag_count[kMaxBlocksPerMcu];
    uint8_t* block_samples;
    int32_t cr_r[256], cb_b[256], cr_g[256], cb_g[256];
    uint8_t* out_line0;
    int32_t status;
    bool ready;

    // --- jpegload.cpp and jpegmarkers.cpp: lifecycle, input, markers, Huffman, set-up ---
    void decode_init(JpegReadCallback readFn, void* readCtx) noexcept;
    [[nodiscard]] bool stop_decoding(int32_t failure) noexcept;
    void free_all_blocks() noexcept;
    [[nodiscard]] void* chunk_alloc(size_t size, bool zero) noexcept;

    void prep_in_buffer() noexcept;
    uint32_t rawByte() noexcept;
    uint32_t rawWord() noexcept;
    void pushBack(uint32_t byte) noexcept;
    uint32_t get_octet() noexcept;
    void fillBits() noexcept;
    void resetEntropyBits() noexcept;
    uint32_t get_bits(int32_t n) noexcept;
    int32_t huff_decode(const huff_tables& table) noexcept;
    int32_t huff_decode(const huff_tables& table, uint32_t* magnitudeBits) noexcept;

    [[nodiscard]] bool locate_soi_marker() noexcept;
    [[nodiscard]] bool process_markers(int32_t* marker) noexcept;
    [[nodiscard]] bool skipSegment() noexcept;
    [[nodiscard]] bool read_dht_marker() noexcept;
    [[nodiscard]] bool read_dqt_marker() noexcept;
    [[nodiscard]] bool read_sof_marker() noexcept;
    [[nodiscard]] bool read_sos_marker() noexcept;
    [[nodiscard]] bool make_huff_table(int32_t slot, const uint8_t* counts,
                                       const uint8_t* values) noexcept;
    [[nodiscard]] bool init_frame() noexcept;
    /// Sets `*found` to false at EOI. Returns false on a failure.
    [[nodiscard]] bool init_scan(bool* found) noexcept;
    [[nodiscard]] bool calc_mcu_block_order() noexcept;
    [[nodiscard]] bool check_huff_tables() noexcept;
    void fix_in_buffer() noexcept;
    [[nodiscard]] bool process_restart() noexcept;

    // --- jpegscan.cpp: sequential MCU rows and row delivery ---
    [[nodiscard]] bool decode_next_row() noexcept;
    /// 0 with a row, 1 after the last row, -1 after a failure.
    int32_t decode(const uint8_t** row, int32_t* rowLength) noexcept;
    /// `decode`, with the row converted straight into `dest` (`image_width` pixels of
    /// `out_bpp` bytes) instead of a line buffer.
    int32_t decodeInto(uint8_t* dest) noexcept;
    /// Steps 1 and 2 of `decode`: 0 when a row can be converted, else `decode`'s result.
    int32_t prepareRow() noexcept;

    // --- jpegidct.cpp: transforms ---
    void transformMcu(int32_t mcu) noexcept;
    void transform_mcu_expand(int32_t mcu) noexcept;

    // --- jpegconvert.cpp: row conversions ---
    void fillColourTables() noexcept;
    /// Converts the next row of the current MCU row into `out_line0` and returns it.
    const uint8_t* convertRow() noexcept;
    /// Converts the next row of the current MCU row into `pixels` pixels at `dest`: grey
    /// bytes, or R, G, B, 255 quadruples. At most the MCUs of one row fit.
    void convertRowTo(uint8_t* dest, int32_t pixels) noexcept;

    // --- jpegprogressive.cpp ---
    [[nodiscard]] bool init_progressive() noexcept;
    [[nodiscard]] coeff_buf* coeff_buf_open(int32_t blocksX, int32_t blocksY, int32_t blockW,
                                            int32_t blockH) noexcept;
    /// Walks one scan, calling `decodeBlock` (one of the four block decoders of
    /// jpegprogressive.cpp) for each block. Defined in jpegprogressive.cpp.
    template <class BlockDecoder> [[nodiscard]] bool decode_scan(BlockDecoder decodeBlock) noexcept;
    [[nodiscard]] bool load_next_row() noexcept;
};

/// The portable forms of the SSE2 kernels of jpegsimd.h, used where SSE2 is not built (and
/// by the tests, as the reference). `yccToRgba16Portable` converts through `d`'s colour
/// tables; the arguments are those of `simd::yccToRgba16`. [any-thread]
void yccToRgba16Portable(const jpeg_decoder& d, const uint8_t* y0, const uint8_t* y1,
                         const uint8_t* cb0, const uint8_t* cb1, const uint8_t* cr0,
                         const uint8_t* cr1, bool halfChroma, uint8_t* out) noexcept;
/// See `simd::dequantize`. [any-thread]
uint64_t dequantizePortable(const int16_t* coeffs, const uint16_t* steps, int16_t* out) noexcept;

/// The EXTEND procedure of T.81 F.2.2.1 as tables: category s (1 to 15) with bits r gives r
/// when r >= `s_extend_test`[s], else r + `s_extend_offset`[s]. Both are 0 for s = 0.
inline constexpr int32_t s_extend_test[16] = {0,   1,   2,   4,    8,    16,   32,   64,
                                              128, 256, 512, 1024, 2048, 4096, 8192, 16384};
inline constexpr int32_t s_extend_offset[16] = {
    0,       1 - 2,   1 - 4,    1 - 8,    1 - 16,   1 - 32,   1 - 64,    1 - 128,
    1 - 256, 1 - 512, 1 - 1024, 1 - 2048, 1 - 4096, 1 - 8192, 1 - 16384, 1 - 32768};

/// `bits` read for category `s` (0 to 15) as a signed value.
inline int32_t extend(uint32_t bits, int32_t s) noexcept
{
    const int32_t r = int32_t(bits);
    return r < s_extend_test[s & 15] ? r + s_extend_offset[s & 15] : r;
}

} // namespace tessix::jpeg
