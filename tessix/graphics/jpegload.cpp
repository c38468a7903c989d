/*
 * Runs the decoder's memory, input, frame and scan set-up, and the public entry points. All
 * allocations come from a chunk list that free_all_blocks releases in one go. Bytes arrive through
 * the read callback into a window that prep_in_buffer refills. rawByte serves header bytes, while
 * get_octet and fillBits feed entropy data into a 64-bit register, undoing 0xFF 0x00 stuffing and
 * stopping at markers. decompress_jpeg_image_from_stream calls decode_init (SOI and frame header),
 * then init_frame and either the first scan or the progressive set-up, then pulls rows one at a
 * time. Every failure goes through stop_decoding, which keeps the first status.
 */
#include "tessix/graphics/jpegload.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tessix/graphics/jpegdecoder.h"

namespace tessix
{

namespace jpeg
{

namespace
{

constexpr size_t kChunkHeader = 32; // keeps the storage 16-byte aligned
// New chunks hold at least this many bytes of storage, so small requests share one chunk instead
// of each taking its own.
constexpr size_t kChunkMinCapacity = 32512;

// Stores a * b and returns true unless the product would exceed SIZE_MAX; a zero factor always
// succeeds with 0.
inline bool checkedMultiply(size_t a, size_t b, size_t* product) noexcept
{
    if (a != 0 && b > SIZE_MAX / a)
        return false;
    *product = a * b;
    return true;
}

// Each allocation starts with the MemoryChunk header in its first kChunkHeader bytes, and the
// chunk's usable bytes follow it.
inline uint8_t* chunkStorage(MemoryChunk* chunk) noexcept
{
    return reinterpret_cast<uint8_t*>(chunk) + kChunkHeader;
}

} // namespace

// --- lifecycle and memory ---

bool jpeg_decoder::stop_decoding(int32_t failure) noexcept
{
    // Only the first failure is recorded; later calls leave status alone. It always returns false,
    // so callers can write return stop_decoding(...).
    if (status == 0)
        status = failure;
    return false;
}

// Frees every chunk, and with them every pointer chunk_alloc handed out; none of them may be used
// afterwards.
void jpeg_decoder::free_all_blocks() noexcept
{
    while (chunk_list != nullptr)
    {
        MemoryChunk* next = chunk_list->next;
        free(chunk_list);
        chunk_list = next;
    }
}

// Bump allocator: sizes are rounded up to 16 (0 becomes 16, 100 becomes 112), and the first chunk
// with that much room left serves the request. Otherwise a new chunk is pushed on the front of the
// list, sized to the request rounded up to 2048 and at least kChunkMinCapacity. Nothing is freed
// singly. On failure it records kStatusOutOfMemory and returns null.
void* jpeg_decoder::chunk_alloc(size_t size, bool zero) noexcept
{
    // Refusing sizes above half of SIZE_MAX keeps the rounding below from wrapping to a small
    // size.
    if (size > SIZE_MAX / 2)
    {
        (void)stop_decoding(kStatusOutOfMemory);
        return nullptr;
    }
    size = size == 0 ? 16 : (size + 15) & ~size_t(15);
    for (MemoryChunk* chunk = chunk_list; chunk != nullptr; chunk = chunk->next)
    {
        if (chunk->capacity - chunk->used >= size)
        {
            uint8_t* block = chunkStorage(chunk) + chunk->used;
            chunk->used += size;
            // Reused room may lie in a chunk made by malloc, so a zeroed request is cleared here.
            if (zero)
                memset(block, 0, size);
            return block;
        }
    }
    // Example: 40000 bytes give a 40960-byte chunk whose first 40000 bytes go to this request.
    size_t capacity = (size + 2047) & ~size_t(2047);
    if (capacity < kChunkMinCapacity)
        capacity = kChunkMinCapacity;
    // Fresh zeroed memory comes from calloc, which need not touch every page of a large block.
    void* memory = zero ? calloc(1, kChunkHeader + capacity) : malloc(kChunkHeader + capacity);
    if (memory == nullptr)
    {
        (void)stop_decoding(kStatusOutOfMemory);
        return nullptr;
    }
    MemoryChunk* chunk = static_cast<MemoryChunk*>(memory);
    chunk->next = chunk_list;
    chunk->used = size;
    chunk->capacity = capacity;
    chunk_list = chunk;
    return chunkStorage(chunk);
}

// --- input ---

void jpeg_decoder::prep_in_buffer() noexcept
{
    // Refills start at window + kWindowRoom, leaving room in front for pushBack. Every call here
    // is made with in_left at 0, so no unread byte is dropped.
    in_left = 0;
    in_pos = window + kWindowRoom;
    if (at_eof)
        return;
    int32_t held = 0;
    // Reads until the window is full, the callback reports the end, or a read returns 0 bytes, so
    // a callback that hands over a little at a time still fills the window.
    while (held < kWindowSize && !at_eof)
    {
        const int32_t got = read_fn(in_pos + held, kWindowSize - held, &at_eof, read_ctx);
        if (got < 0 || got > kWindowSize - held)
        {
            // Nothing more is read after a failed (or overrunning) read.
            (void)stop_decoding(kStatusReadError);
            at_eof = true;
            return;
        }
        if (got == 0)
            break;
        held += got;
    }
    in_left = held;
}

// Header-side byte reader: it does no unstuffing and sees markers as plain bytes.
uint32_t jpeg_decoder::rawByte() noexcept
{
    if (in_left == 0)
    {
        prep_in_buffer();
        if (in_left == 0)
        {
            // Past the end the input reads as an endless run of EOI markers.
            const uint32_t fake = fake_toggle != 0 ? 0xD9 : 0xFF;
            // The bytes alternate 0xFF and 0xD9, starting with 0xFF while fake_toggle is 0. Marker
            // searches past the end therefore find an EOI, which ends loops such as
            // process_markers and locate_soi_marker.
            fake_toggle ^= 1;
            return fake;
        }
    }
    --in_left;
    return *in_pos++;
}

// Big-endian 16-bit value, the byte order of segment lengths and header fields.
uint32_t jpeg_decoder::rawWord() noexcept
{
    const uint32_t high = rawByte();
    return (high << 8) | rawByte();
}

// Puts one byte back in front of in_pos so the next read returns it. When there is no room in
// front, the byte is dropped.
void jpeg_decoder::pushBack(uint32_t byte) noexcept
{
    // Only single bytes are pushed back, and every refill leaves room in front of the window.
    if (in_pos <= window)
        return;
    *--in_pos = uint8_t(byte);
    ++in_left;
}

// Entropy-data byte reader. A 0xFF followed by 0x00 is one stuffed 0xFF data byte; a 0xFF followed
// by anything else is a marker that ends the entropy data. After a marker, or once the input runs
// out, marker_hit makes every call return 0xFF, so decoding reads 1-bits.
uint32_t jpeg_decoder::get_octet() noexcept
{
    if (marker_hit)
        return 0xFF;
    if (in_left == 0)
    {
        prep_in_buffer();
        if (in_left == 0)
        {
            marker_hit = true;
            return 0xFF;
        }
    }
    const uint32_t c = *in_pos++;
    --in_left;
    if (c != 0xFF)
        return c;
    // The byte after 0xFF may lie past the window, so the window is refilled before looking at it.
    // The refill moves in_pos back to the window start, and the room in front still takes the
    // pushed-back 0xFF.
    if (in_left == 0)
        prep_in_buffer();
    if (in_left > 0 && *in_pos == 0)
    {
        ++in_pos;
        --in_left;
        return 0xFF;
    }
    // A marker (or the end): leave it for the marker reader and feed 1-bits from here on.
    pushBack(0xFF);
    marker_hit = true;
    return 0xFF;
}

// Tops bit_reg up, first bit highest, until it holds at least 57 bits; each byte lands just below
// the bits already held. Example: with 50 bits held, the next byte goes in at shift 6, giving 58.
// Bytes other than 0xFF come straight from the window; each 0xFF, and an empty window, goes
// through get_octet.
void jpeg_decoder::fillBits() noexcept
{
    while (bit_count <= 56)
    {
        uint32_t c;
        if (in_left > 0 && *in_pos != 0xFF)
        {
            c = *in_pos++;
            --in_left;
        }
        else
            c = get_octet();
        bit_reg |= uint64_t(c) << (56 - bit_count);
        bit_count += 8;
    }
}

// Starts the bit stream afresh at the current input position, dropping any bits still held and
// clearing the marker flag. This is needed at a scan start and after each restart marker.
void jpeg_decoder::resetEntropyBits() noexcept
{
    bit_reg = 0;
    bit_count = 0;
    marker_hit = false;
    fillBits();
}

void jpeg_decoder::fix_in_buffer() noexcept
{
    // Header fields are read byte by byte without look-ahead, so the entropy data starts at
    // the current position.
    resetEntropyBits();
}

// Returns the next n bits as an unsigned number, first bit highest. An n of 0 or less returns 0
// without touching the register, which also avoids a shift by 64; n must not exceed 32, the width
// of the result.
uint32_t jpeg_decoder::get_bits(int32_t n) noexcept
{
    if (n <= 0)
        return 0;
    if (bit_count < n)
        fillBits();
    const uint32_t bits = uint32_t(bit_reg >> (64 - n));
    bit_reg <<= n;
    bit_count -= n;
    return bits;
}

// Decodes one Huffman symbol. The top 8 bits index lookup: a non-negative entry is the symbol,
// whose length comes from code_len. A negative entry is a tree node, and each further bit picks
// entry -(node + bit) of nodes (bit 0 gives -node, bit 1 gives -node - 1) until a non-negative
// symbol turns up.
int32_t jpeg_decoder::huff_decode(const huff_tables& table) noexcept
{
    if (bit_count < 16)
        fillBits();
    int32_t x = table.lookup[bit_reg >> 56];
    int32_t length;
    if (x >= 0)
        length = table.code_len[x];
    else
    {
        uint64_t probe = bit_reg << 8;
        length = 8;
        do
        {
            x = table.nodes[-(x + int32_t(probe >> 63))];
            probe <<= 1;
            ++length;
        } while (x < 0);
    }
    bit_reg <<= length;
    bit_count -= length;
    return x;
}

// Same decode, but also hands back the symbol's raw magnitude bits through magnitudeBits (0 when
// there are none). A lookup_ext entry with bit 15 set already holds code and magnitude, so both
// are consumed at once. Example: symbol 0x03 with the 2-bit code 01, and stream bits 01101, gives
// a length of 5 and a magnitude of 5.
int32_t jpeg_decoder::huff_decode(const huff_tables& table, uint32_t* magnitudeBits) noexcept
{
    // 32 bits cover the longest code (16) and the longest magnitude (15).
    if (bit_count < 32)
        fillBits();
    int32_t x = table.lookup_ext[bit_reg >> 56];
    int32_t length;
    if (x >= 0)
    {
        length = (x >> 8) & 0x1F;
        if ((x & 0x8000) != 0)
        {
            bit_reg <<= length;
            bit_count -= length;
            *magnitudeBits = uint32_t(x) >> 16;
            return x & 0xFF;
        }
        x &= 0xFF;
    }
    else
    {
        uint64_t probe = bit_reg << 8;
        length = 8;
        do
        {
            x = table.nodes[-(x + int32_t(probe >> 63))];
            probe <<= 1;
            ++length;
        } while (x < 0);
    }
    bit_reg <<= length;
    bit_count -= length;
    // The symbol's low nibble counts the magnitude bits that follow its code, read raw; symbol
    // 0x23 is followed by 3 bits.
    const int32_t extra = x & 15;
    if (extra == 0)
        *magnitudeBits = 0;
    else
    {
        *magnitudeBits = uint32_t(bit_reg >> (64 - extra));
        bit_reg <<= extra;
        bit_count -= extra;
    }
    return x;
}

// --- frame and scan set-up ---

bool jpeg_decoder::init_frame() noexcept
{
    // Derives the output layout from the frame header and allocates the per-frame buffers. Grey
    // needs 1x1 sampling; colour needs chroma at 1x1 and luma at 1 or 2 each way, giving MCUs of 8
    // or 16 pixels a side and 4 output bytes a pixel. frame_mcu_blocks counts the luma blocks plus
    // one block per chroma component, so 2x2 gives 6.
    if (frame_comps == 1)
    {
        if (comp_h[0] != 1 || comp_v[0] != 1)
            return stop_decoding(kStatusUnsupportedSampling);
        frame_layout = 0;
        frame_mcu_blocks = 1;
        mcu_width = 8;
        mcu_height = 8;
        out_bpp = 1;
    }
    else if (frame_comps == 3)
    {
        if (comp_h[1] != 1 || comp_v[1] != 1 || comp_h[2] != 1 || comp_v[2] != 1)
            return stop_decoding(kStatusUnsupportedSampling);
        const int32_t h = comp_h[0];
        const int32_t v = comp_v[0];
        if (h < 1 || h > 2 || v < 1 || v > 2)
            return stop_decoding(kStatusUnsupportedSampling);
        // 1x1 -> 1, 2x1 -> 2, 1x2 -> 3, 2x2 -> 4.
        frame_layout = h == 1 ? (v == 1 ? 1 : 3) : (v == 1 ? 2 : 4);
        frame_mcu_blocks = h * v + 2;
        mcu_width = 8 * h;
        mcu_height = 8 * v;
        out_bpp = 4;
    }
    else
        return stop_decoding(kStatusUnsupportedComponents);

    // Example: width 100 with 2x2 sampling gives 7 MCUs across, row_bytes 400 and line_bytes 448
    // (the width rounded up to 112, times 4).
    frame_mcus_x = (image_width + mcu_width - 1) / mcu_width;
    frame_mcus_y = (image_height + mcu_height - 1) / mcu_height;
    row_bytes = image_width * out_bpp;
    line_bytes = ((image_width + 15) & 0xFFF0) * out_bpp;
    out_line0 = static_cast<uint8_t*>(chunk_alloc(size_t(line_bytes), true));
    if (out_line0 == nullptr)
        return false;
    frame_row_blocks = frame_mcus_x * frame_mcu_blocks;
    if (frame_row_blocks > kMaxBlocksPerRow)
        return stop_decoding(kStatusRowTooWide);

    // 128 bytes per block hold its 64 int16 coefficients.
    mcu_coeffs = static_cast<int16_t*>(chunk_alloc(size_t(frame_mcu_blocks) * 128, true));
    if (mcu_coeffs == nullptr)
        return false;
    // A zig-zag count of 64 tells the IDCT that any coefficient may be non-zero.
    for (int32_t b = 0; b < kMaxBlocksPerMcu; ++b)
        block_zag_count[b] = 64;

    exp_blocks_per_comp = comp_h[0] * comp_v[0];
    exp_blocks_per_mcu = exp_blocks_per_comp * frame_comps;
    exp_blocks_per_row = exp_blocks_per_mcu * frame_mcus_x;
    // Only three components with 2x2 luma reach 12. In that case each chroma block is upsampled
    // into four in the DCT domain, so the sample buffer holds 12 blocks per MCU instead of 6.
    upsample_in_dct = exp_blocks_per_mcu == 12;
    const int32_t sampleBlocks = upsample_in_dct ? exp_blocks_per_row : frame_row_blocks;
    block_samples = static_cast<uint8_t*>(chunk_alloc(size_t(sampleBlocks) * 64, true));
    if (block_samples == nullptr)
        return false;

    rows_left = image_height;
    mcu_rows_left = 0;
    fillColourTables();
    return true;
}

// Works out each component's size in blocks and the scan's MCU grid and block list. A component is
// ceil(ceil(width * h / hmax) / 8) blocks across: width 100 at 4:2:0 gives 13 for luma and 7 for
// chroma. A one-component scan is not interleaved, so each MCU is one block. An interleaved scan
// has ceil(ceil(width / 8) / hmax) MCUs across (7 here), each listing every scan component's h * v
// blocks in scan order.
bool jpeg_decoder::calc_mcu_block_order() noexcept
{
    int32_t hmax = 1;
    int32_t vmax = 1;
    for (int32_t c = 0; c < frame_comps; ++c)
    {
        hmax = comp_h[c] > hmax ? comp_h[c] : hmax;
        vmax = comp_v[c] > vmax ? comp_v[c] : vmax;
    }
    for (int32_t c = 0; c < frame_comps; ++c)
    {
        comp_blocks_x[c] = ((image_width * comp_h[c] + hmax - 1) / hmax + 7) / 8;
        comp_blocks_y[c] = ((image_height * comp_v[c] + vmax - 1) / vmax + 7) / 8;
    }
    if (scan_comps == 1)
    {
        const int32_t c = scan_list[0];
        scan_mcus_x = comp_blocks_x[c];
        scan_mcus_y = comp_blocks_y[c];
        mcu_block_comp[0] = c;
        mcu_blocks = 1;
        return true;
    }
    scan_mcus_x = ((image_width + 7) / 8 + hmax - 1) / hmax;
    scan_mcus_y = ((image_height + 7) / 8 + vmax - 1) / vmax;
    mcu_blocks = 0;
    for (int32_t i = 0; i < scan_comps; ++i)
    {
        const int32_t c = scan_list[i];
        for (int32_t n = comp_h[c] * comp_v[c]; n > 0; --n)
        {
            if (mcu_blocks == kMaxBlocksPerMcu)
                return stop_decoding(kStatusBadSosHeader);
            mcu_block_comp[mcu_blocks++] = c;
        }
    }
    return true;
}

// A scan whose band includes DC (scan_ss 0) needs each component's DC table built, and one
// reaching past DC (scan_se above 0) needs its AC table. Slots out of range count as undefined.
bool jpeg_decoder::check_huff_tables() noexcept
{
    for (int32_t i = 0; i < scan_comps; ++i)
    {
        const int32_t c = scan_list[i];
        if (scan_ss == 0 && (comp_dc_slot[c] >= kHuffSlots || !huff_built[comp_dc_slot[c]]))
            return stop_decoding(kStatusUndefinedHuffTable);
        if (scan_se > 0 && (comp_ac_slot[c] >= kHuffSlots || !huff_built[comp_ac_slot[c]]))
            return stop_decoding(kStatusUndefinedHuffTable);
    }
    return true;
}

// Reads markers up to the next scan. At EOI it returns true with found left false, which
// beginDecoding treats as an error for the first sequential scan. At SOS it parses and checks the
// header, resets the DC predictors, EOB run and restart count, and starts bit reading just after
// the header.
bool jpeg_decoder::init_scan(bool* found) noexcept
{
    *found = false;
    int32_t marker = 0;
    if (!process_markers(&marker))
        return false;
    if (marker == kEoi)
        return true;
    if (marker != kSos)
        return stop_decoding(kStatusUnexpectedMarker);
    if (!read_sos_marker())
        return false;
    // A sequential image is decoded from its first scan alone, so that scan must hold every
    // component (interleaved), or the rows would lack the others' blocks.
    if (progressive == 0 && scan_comps != frame_comps)
        return stop_decoding(kStatusBadSosHeader);
    // A progressive scan's band and bit position are checked before any table is looked at.
    if (progressive != 0)
    {
        // DC scans carry only the DC band, AC scans cover a single component, and a refinement
        // pass (scan_ah non-zero) lowers the bit position by exactly one.
        if (scan_ss > scan_se || scan_se > 63 || (scan_ss == 0 && scan_se != 0) ||
            (scan_ss != 0 && scan_comps > 1))
            return stop_decoding(kStatusBadSpectralSelection);
        if (scan_ah != 0 && scan_al != scan_ah - 1)
            return stop_decoding(kStatusBadSuccessiveApprox);
    }
    if (!calc_mcu_block_order() || !check_huff_tables())
        return false;
    for (int32_t i = 0; i < scan_comps; ++i)
    {
        const int32_t q = comp_qsel[scan_list[i]];
        if (q < 0 || q >= kQuantSlots || !quant_defined[q])
            return stop_decoding(kStatusUndefinedQuantTable);
    }
    for (int32_t c = 0; c < kMaxComponents; ++c)
        dc_pred[c] = 0;
    eob_run = 0;
    // With restart_mcus at 0, the restart counters are left untouched.
    if (restart_mcus != 0)
    {
        mcus_to_restart = restart_mcus;
        next_rst = 0;
    }
    fix_in_buffer();
    *found = true;
    return status == 0;
}

// Skips bytes to the next 0xFF, then over fill 0xFF bytes, and requires the marker to be RST0 +
// next_rst, which counts 0 to 7 and wraps. At most 1536 bytes are read across both loops, and past
// the end of input the fake EOI fails the check. On success the DC predictors, EOB run and
// interval are reset, and bit reading restarts after the marker, dropping any bits still held.
bool jpeg_decoder::process_restart() noexcept
{
    int32_t budget = 1536;
    uint32_t c = 0;
    do
    {
        if (budget-- == 0)
            return stop_decoding(kStatusBadRestartMarker);
        c = rawByte();
    } while (c != 0xFF);
    do
    {
        if (budget-- == 0)
            return stop_decoding(kStatusBadRestartMarker);
        c = rawByte();
    } while (c == 0xFF);
    if (c != uint32_t(kRst0 + next_rst) || status != 0)
        return stop_decoding(kStatusBadRestartMarker);
    for (int32_t i = 0; i < kMaxComponents; ++i)
        dc_pred[i] = 0;
    eob_run = 0;
    mcus_to_restart = restart_mcus;
    next_rst = (next_rst + 1) & 7;
    resetEntropyBits();
    return true;
}

// Finds SOI, handles table and other segments up to the frame marker, and reads the frame header.
// SOF9 gets its own arithmetic-coding status. Any other frame type besides SOF0, SOF1 and SOF2,
// and an SOS, SOI or EOI met before a frame, is refused. Failures are only recorded in status,
// which the caller checks.
void jpeg_decoder::decode_init(JpegReadCallback readFn, void* readCtx) noexcept
{
    read_fn = readFn;
    read_ctx = readCtx;
    in_pos = window + kWindowRoom;
    in_left = 0;
    for (int32_t b = 0; b < kMaxBlocksPerMcu; ++b)
        block_zag_count[b] = 64;
    if (!locate_soi_marker())
        return;
    int32_t marker = 0;
    if (!process_markers(&marker))
        return;
    if (marker == kSof9)
    {
        (void)stop_decoding(kStatusArithmeticCoding);
        return;
    }
    if (marker != kSof0 && marker != kSof1 && marker != kSof2)
    {
        (void)stop_decoding(kStatusUnsupportedFrame);
        return;
    }
    progressive = marker == kSof2 ? 1 : 0;
    (void)read_sof_marker();
}

} // namespace jpeg

// --- entry points ---

namespace
{

// Writes one delivered row (grey bytes, or R, G, B, 255 quadruples) with `components` bytes
// a pixel, for the requests that differ from the decoder's own format.
void storeRow(const uint8_t* row, int32_t width, int32_t actual, int32_t components,
              uint8_t* out) noexcept
{
    for (int32_t x = 0; x < width; ++x)
    {
        // Colour rows hold 4 bytes a pixel. Grey output uses BT.601 weights scaled to sum to
        // 65536, with rounding, so white (255, 255, 255) stays 255.
        if (actual == 3)
        {
            const uint8_t* p = row + x * 4;
            if (components == 1)
                out[x] = uint8_t((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
            else
            {
                out[x * 3 + 0] = p[0];
                out[x * 3 + 1] = p[1];
                out[x * 3 + 2] = p[2];
            }
            continue;
        }
        // Grey rows reach here only for 3 or 4 components (1 is delivered directly), so the first
        // three bytes always exist.
        uint8_t* q = out + size_t(x) * size_t(components);
        q[0] = q[1] = q[2] = row[x];
        if (components == 4)
            q[3] = 255;
    }
}

// Begins decoding: the frame, then the first scan (sequential) or every scan (progressive).
bool beginDecoding(jpeg::jpeg_decoder& d) noexcept
{
    // Once set-up has succeeded, ready makes a repeated call a no-op.
    if (d.ready)
        return true;
    if (!d.init_frame())
        return false;
    if (d.progressive != 0)
    {
        if (!d.init_progressive())
            return false;
    }
    else
    {
        bool found = false;
        if (!d.init_scan(&found))
            return false;
        if (!found)
            return d.stop_decoding(jpeg::kStatusUnexpectedMarker);
    }
    d.ready = true;
    return true;
}

} // namespace

// Null pointers, a negative count, or null data with a non-zero length give -1. atEof is set only
// on a call made with nothing left, so after the last bytes one more call returns 0.
int32_t read_from_memory_callback(uint8_t* dest, int32_t maxBytes, bool* atEof,
                                  void* readCtx) noexcept
{
    memory_source* source = static_cast<memory_source*>(readCtx);
    if (source == nullptr || dest == nullptr || atEof == nullptr || maxBytes < 0 ||
        (source->data == nullptr && source->length != 0))
        return -1;
    if (source->offset >= source->length)
    {
        *atEof = true;
        return 0;
    }
    size_t count = source->length - source->offset;
    if (count > size_t(maxBytes))
        count = size_t(maxBytes);
    memcpy(dest, source->data + source->offset, count);
    source->offset += count;
    return int32_t(count);
}

JpegBytes decompress_jpeg_image_from_stream(JpegReadCallback readFn, void* readCtx, int32_t* width,
                                            int32_t* height, int32_t* actualComponents,
                                            int32_t requestedComponents, int32_t* status) noexcept
{
    int32_t ignored;
    // Each null out pointer is pointed at a local, so the writes below need no checks; they may
    // all share it, since it is only written.
    width = width != nullptr ? width : &ignored;
    height = height != nullptr ? height : &ignored;
    actualComponents = actualComponents != nullptr ? actualComponents : &ignored;
    status = status != nullptr ? status : &ignored;
    *width = *height = *actualComponents = 0;
    *status = -1;
    if (readFn == nullptr || (requestedComponents != -1 && requestedComponents != 1 &&
                              requestedComponents != 3 && requestedComponents != 4))
        return {};

    // calloc leaves every decoder field zero, so status starts at 0, ready is false, and the chunk
    // list and tables are empty.
    jpeg::jpeg_decoder* d = static_cast<jpeg::jpeg_decoder*>(calloc(1, sizeof(jpeg::jpeg_decoder)));
    if (d == nullptr)
    {
        *status = jpeg::kStatusOutOfMemory;
        return {};
    }
    d->decode_init(readFn, readCtx);

    JpegBytes result;
    if (d->status == 0 && beginDecoding(*d))
    {
        const int32_t actual = d->frame_comps;
        const int32_t components = requestedComponents == -1 ? actual : requestedComponents;
        size_t pitch = 0;
        size_t bytes = 0;
        // pitch = width * components and bytes = pitch * height; either overflowing counts as out
        // of memory. For example, 16384 x 16384 at 4 components is 1 GiB.
        if (!jpeg::checkedMultiply(size_t(d->image_width), size_t(components), &pitch) ||
            !jpeg::checkedMultiply(pitch, size_t(d->image_height), &bytes))
            (void)d->stop_decoding(jpeg::kStatusOutOfMemory);
        // After a failure pixels stays null and the row loop does not run; stop_decoding keeps the
        // first code.
        uint8_t* pixels = d->status == 0 ? static_cast<uint8_t*>(malloc(bytes)) : nullptr;
        if (pixels == nullptr)
            (void)d->stop_decoding(jpeg::kStatusOutOfMemory);
        // Rows in the decoder's own format are converted straight into the image.
        const bool direct = components == (actual == 1 ? 1 : 4);
        for (int32_t y = 0; y < d->image_height && d->status == 0; ++y)
        {
            uint8_t* out = pixels + size_t(y) * pitch;
            const uint8_t* row = nullptr;
            int32_t rowLength = 0;
            // Direct rows are written straight into the image; other rows come back in the
            // decoder's buffer for storeRow. A non-zero result from either call is recorded as
            // corrupt data.
            if ((direct ? d->decodeInto(out) : d->decode(&row, &rowLength)) != 0)
            {
                (void)d->stop_decoding(jpeg::kStatusCorruptData);
                break;
            }
            if (!direct)
                storeRow(row, d->image_width, actual, components, out);
        }
        if (d->status == 0)
        {
            result.ptr = pixels;
            result.length = bytes;
            *width = d->image_width;
            *height = d->image_height;
            *actualComponents = actual;
        }
        else
            free(pixels);
    }
    *status = d->status;
    d->free_all_blocks();
    free(d);
    return result;
}

JpegBytes decompressJpegFromMemory(const void* data, size_t length, int32_t* width, int32_t* height,
                                   int32_t* actualComponents, int32_t requestedComponents,
                                   int32_t* status) noexcept
{
    // The source lives in this stack frame for the whole decode. Null data with a non-zero length
    // makes the callback fail, which ends as a read error.
    memory_source source{length, static_cast<const uint8_t*>(data), 0};
    return decompress_jpeg_image_from_stream(read_from_memory_callback, &source, width, height,
                                             actualComponents, requestedComponents, status);
}

} // namespace tessix
