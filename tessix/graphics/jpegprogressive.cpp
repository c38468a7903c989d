// Progressive JPEG (T.81 Annex G, Huffman coding): every scan is decoded into whole-image
// coefficient buffers before the first row is delivered; rows are then transformed from the
// stored coefficients one MCU row at a time, like sequential rows.

#include <bit>
#include <cstring>

#include "tessix/graphics/jpegbits.h"
#include "tessix/graphics/jpegdecoder.h"
#include "tessix/graphics/jpegsimd.h"

namespace tessix::jpeg
{

namespace
{

inline void refineTowardsMagnitude(int16_t* coeff, int32_t p1, int32_t m1) noexcept
{
    // A correction bit of 1 on a coefficient that lacks this bit moves it away from zero.
    if ((*coeff & p1) == 0)
        *coeff = int16_t(*coeff >= 0 ? *coeff + p1 : *coeff + m1);
}

// The four block decoders. Each takes the block's entry in its component's DC buffer (kDc)
// or block buffer, and reads bits in exactly the order of T.81 Annex G.

struct DcFirst
{
    static constexpr bool kDc = true;

    bool operator()(jpeg_decoder& d, BitState& bits, int32_t c, int16_t* dc) const noexcept
    {
        const huff_tables& table = *d.huff_built[d.comp_dc_slot[c]];
        if (bits.count < 16)
            refillBits(d, bits);
        const uint32_t entry = peekFast(table, bits);
        int32_t category;
        int32_t diff;
        if ((entry & kHuffFastMagnitude) != 0)
        {
            dropEntry(bits, entry);
            category = fastSymbol(entry);
            diff = fastValue(entry);
        }
        else
        {
            category = decodeSymbol(d, bits, table);
            if (category > 11)
                return d.stop_decoding(kStatusCorruptData);
            diff = category != 0 ? extend(takeBits(d, bits, category), category) : 0;
        }
        if (category > 11)
            return d.stop_decoding(kStatusCorruptData);
        // The predictor and the shifted value wrap on hostile data instead of overflowing.
        d.dc_pred[c] = int32_t(uint32_t(d.dc_pred[c]) + uint32_t(diff));
        *dc = int16_t(uint32_t(d.dc_pred[c]) << d.scan_al);
        return true;
    }
};

struct DcRefine
{
    static constexpr bool kDc = true;

    bool operator()(jpeg_decoder& d, BitState& bits, int32_t, int16_t* dc) const noexcept
    {
        if (takeBits(d, bits, 1) != 0)
            *dc = int16_t(*dc | (1 << d.scan_al));
        return true;
    }
};

struct AcFirst
{
    static constexpr bool kDc = false;

    bool operator()(jpeg_decoder& d, BitState& bits, int32_t c, int16_t* coeffs) const noexcept
    {
        if (d.eob_run > 0)
        {
            --d.eob_run;
            return true;
        }
        const huff_tables& table = *d.huff_built[d.comp_ac_slot[c]];
        const int32_t se = d.scan_se;
        const int32_t al = d.scan_al;
        for (int32_t k = d.scan_ss; k <= se; ++k)
        {
            if (bits.count < 16)
                refillBits(d, bits);
            const uint32_t entry = peekFast(table, bits);
            int32_t symbol;
            int32_t value = 0;
            const bool withValue = (entry & kHuffFastMagnitude) != 0;
            if (withValue)
            {
                dropEntry(bits, entry);
                symbol = fastSymbol(entry);
                value = fastValue(entry);
            }
            else
                symbol = decodeSymbol(d, bits, table);
            const int32_t run = symbol >> 4;
            const int32_t size = symbol & 15;
            if (size != 0)
            {
                k += run;
                if (k > 63)
                    return d.stop_decoding(kStatusCorruptData);
                if (!withValue)
                    value = extend(takeBits(d, bits, size), size);
                coeffs[g_ZAG[k]] = int16_t(uint32_t(value) << al);
            }
            else if (run == 15)
            {
                k += 15;
                if (k > 63)
                    return d.stop_decoding(kStatusCorruptData);
            }
            else
            {
                d.eob_run = (1 << run) - 1;
                if (run != 0)
                    d.eob_run += int32_t(takeBits(d, bits, run));
                break;
            }
        }
        return true;
    }
};

struct AcRefine
{
    static constexpr bool kDc = false;

    bool operator()(jpeg_decoder& d, BitState& bits, int32_t c, int16_t* coeffs) const noexcept
    {
        const int32_t p1 = 1 << d.scan_al;
        const int32_t m1 = -1 * (1 << d.scan_al);
        const int32_t se = d.scan_se;
        int32_t k = d.scan_ss;
        if (d.eob_run == 0)
        {
            const huff_tables& table = *d.huff_built[d.comp_ac_slot[c]];
            for (; k <= se; ++k)
            {
                const int32_t symbol = decodeSymbol(d, bits, table);
                int32_t run = symbol >> 4;
                const int32_t size = symbol & 15;
                int32_t value = 0;
                if (size != 0)
                {
                    if (size != 1)
                        return d.stop_decoding(kStatusCorruptData);
                    value = takeBits(d, bits, 1) != 0 ? p1 : m1;
                }
                else if (run != 15)
                {
                    d.eob_run = 1 << run;
                    if (run != 0)
                        d.eob_run += int32_t(takeBits(d, bits, run));
                    break;
                }
                // Pass `run` zero positions, refining the non-zero ones met on the way.
                do
                {
                    int16_t* coeff = coeffs + g_ZAG[k & 63];
                    if (*coeff != 0)
                    {
                        if (takeBits(d, bits, 1) != 0)
                            refineTowardsMagnitude(coeff, p1, m1);
                    }
                    else if (--run < 0)
                        break;
                    ++k;
                } while (k <= se);
                if (size != 0 && k <= 63)
                    coeffs[g_ZAG[k]] = int16_t(value);
            }
        }
        if (d.eob_run > 0)
        {
            // Inside an end-of-band run only the coefficients already non-zero take a bit.
            for (; k <= se; ++k)
            {
                int16_t* coeff = coeffs + g_ZAG[k & 63];
                if (*coeff != 0 && takeBits(d, bits, 1) != 0)
                    refineTowardsMagnitude(coeff, p1, m1);
            }
            --d.eob_run;
        }
        return true;
    }
};

// Zig-zag index of each natural index (the inverse of g_ZAG).
struct ZigzagOfNatural
{
    uint8_t index[64];
};

constexpr ZigzagOfNatural makeZigzagOfNatural()
{
    ZigzagOfNatural t{};
    for (int k = 0; k < 64; ++k)
        t.index[g_ZAG[k]] = uint8_t(k);
    return t;
}

constexpr ZigzagOfNatural kZigzagOfNatural = makeZigzagOfNatural();

} // namespace

uint64_t dequantizePortable(const int16_t* coeffs, const uint16_t* steps, int16_t* out) noexcept
{
    uint64_t nonZero = 0;
    for (int n = 0; n < 64; ++n)
    {
        out[n] = int16_t(coeffs[n] * int32_t(steps[n]));
        nonZero |= uint64_t(coeffs[n] != 0) << n;
    }
    return nonZero;
}

coeff_buf* jpeg_decoder::coeff_buf_open(int32_t blocksX, int32_t blocksY, int32_t blockW,
                                        int32_t blockH) noexcept
{
    coeff_buf* buf = static_cast<coeff_buf*>(chunk_alloc(sizeof(coeff_buf), false));
    if (buf == nullptr)
        return nullptr;
    buf->blocks_x = blocksX;
    buf->blocks_y = blocksY;
    buf->block_w = blockW;
    buf->block_h = blockH;
    buf->block_bytes = blockW * blockH * 2;
    // At most 4096 x 4096 blocks of 128 bytes: far from overflowing a 64-bit size, and
    // checked for 32-bit builds.
    const size_t blocks = size_t(blocksX) * size_t(blocksY);
    if (blocks != 0 && size_t(buf->block_bytes) > SIZE_MAX / blocks)
    {
        (void)stop_decoding(kStatusOutOfMemory);
        return nullptr;
    }
    buf->data = static_cast<int16_t*>(chunk_alloc(blocks * size_t(buf->block_bytes), true));
    return buf->data != nullptr ? buf : nullptr;
}

template <class BlockDecoder> bool jpeg_decoder::decode_scan(BlockDecoder decodeBlock) noexcept
{
    // The bit register lives in a local for the whole scan, and goes back into the decoder
    // around restarts and on the way out.
    BitState bits = loadBits(*this);
    for (int32_t mcuY = 0; mcuY < scan_mcus_y; ++mcuY)
    {
        for (int32_t mcuX = 0; mcuX < scan_mcus_x; ++mcuX)
        {
            if (restart_mcus != 0 && mcus_to_restart == 0)
            {
                storeBits(*this, bits);
                if (!process_restart())
                    return false;
                bits = loadBits(*this);
            }
            for (int32_t i = 0; i < scan_comps; ++i)
            {
                const int32_t c = scan_list[i];
                const coeff_buf& buf = *(BlockDecoder::kDc ? dc_coeff_bufs[c] : ac_coeff_bufs[c]);
                // A one-component scan walks that component's blocks one by one.
                const int32_t h = scan_comps == 1 ? 1 : comp_h[c];
                const int32_t v = scan_comps == 1 ? 1 : comp_v[c];
                for (int32_t y = 0; y < v; ++y)
                    for (int32_t x = 0; x < h; ++x)
                    {
                        const int32_t blockX = mcuX * h + x;
                        const int32_t blockY = mcuY * v + y;
                        if (blockX >= buf.blocks_x || blockY >= buf.blocks_y)
                        {
                            storeBits(*this, bits);
                            return stop_decoding(kStatusCorruptData);
                        }
                        if (!decodeBlock(*this, bits, c, buf.block(blockX, blockY)))
                        {
                            storeBits(*this, bits);
                            return false;
                        }
                    }
            }
            --mcus_to_restart;
            if (status != 0)
            {
                storeBits(*this, bits);
                return false;
            }
        }
    }
    storeBits(*this, bits);
    return true;
}

bool jpeg_decoder::init_progressive() noexcept
{
    for (int32_t c = 0; c < frame_comps; ++c)
    {
        const int32_t blocksX = frame_mcus_x * comp_h[c];
        const int32_t blocksY = frame_mcus_y * comp_v[c];
        dc_coeff_bufs[c] = coeff_buf_open(blocksX, blocksY, 1, 1);
        if (dc_coeff_bufs[c] == nullptr)
            return false;
        ac_coeff_bufs[c] = coeff_buf_open(blocksX, blocksY, 8, 8);
        if (ac_coeff_bufs[c] == nullptr)
            return false;
    }
    for (;;)
    {
        bool found = false;
        if (!init_scan(&found))
            return false;
        if (!found)
            break;
        bool decoded;
        if (scan_ss == 0)
            decoded = scan_ah == 0 ? decode_scan(DcFirst{}) : decode_scan(DcRefine{});
        else
            decoded = scan_ah == 0 ? decode_scan(AcFirst{}) : decode_scan(AcRefine{});
        if (!decoded)
            return false;
    }
    // Rows are delivered as from one interleaved scan of every component in frame order.
    scan_comps = frame_comps;
    for (int32_t c = 0; c < frame_comps; ++c)
    {
        scan_list[c] = c;
        block_row_pos[c] = 0;
    }
    return calc_mcu_block_order();
}

bool jpeg_decoder::load_next_row() noexcept
{
    // The quantisation steps of each component in natural order, for whole-block products.
    uint16_t steps[kMaxComponents][64];
    for (int32_t i = 0; i < scan_comps; ++i)
    {
        const int32_t c = scan_list[i];
        // A component that no scan named has only zero coefficients; its selector is kept in
        // range all the same.
        const uint16_t* q = quant_tables[comp_qsel[c] & (kQuantSlots - 1)];
        for (int32_t k = 0; k < 64; ++k)
            steps[i][g_ZAG[k]] = q[k];
    }
    for (int32_t mcuX = 0; mcuX < scan_mcus_x; ++mcuX)
    {
        int32_t b = 0;
        for (int32_t i = 0; i < scan_comps; ++i)
        {
            const int32_t c = scan_list[i];
            for (int32_t y = 0; y < comp_v[c]; ++y)
                for (int32_t x = 0; x < comp_h[c]; ++x, ++b)
                {
                    const int32_t blockX = mcuX * comp_h[c] + x;
                    const int32_t blockY = block_row_pos[c] + y;
                    if (b >= frame_mcu_blocks || blockX >= ac_coeff_bufs[c]->blocks_x ||
                        blockY >= ac_coeff_bufs[c]->blocks_y)
                        return stop_decoding(kStatusCorruptData);
                    const int16_t* dc = dc_coeff_bufs[c]->block(blockX, blockY);
                    const int16_t* ac = ac_coeff_bufs[c]->block(blockX, blockY);
                    int16_t* out = mcu_coeffs + b * 64;
                    // Entry 0 of the block buffer is always 0; the DC comes from its own.
                    uint64_t nonZero;
                    if constexpr (simd::kEnabled)
                        nonZero = simd::dequantize(ac, steps[i], out);
                    else
                        nonZero = dequantizePortable(ac, steps[i], out);
                    out[0] = int16_t(dc[0] * int32_t(steps[i][0]));
                    int32_t count = 1;
                    for (nonZero &= ~uint64_t(1); nonZero != 0; nonZero &= nonZero - 1)
                    {
                        const int32_t k = kZigzagOfNatural.index[std::countr_zero(nonZero)];
                        count = k + 1 > count ? k + 1 : count;
                    }
                    block_zag_count[b] = count;
                }
        }
        transformMcu(mcuX);
    }
    for (int32_t c = 0; c < scan_comps; ++c)
        block_row_pos[c] += comp_v[c];
    return true;
}

} // namespace tessix::jpeg
