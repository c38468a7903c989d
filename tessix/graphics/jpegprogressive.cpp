// Progressive JPEG (T.81 Annex G, Huffman coding): every scan is decoded into whole-image
// coefficient buffers before the first row is delivered; rows are then transformed from the
// stored coefficients one MCU row at a time, like sequential rows.

#include <cstring>

#include "tessix/graphics/jpegdecoder.h"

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

bool decode_block_dc_first(jpeg_decoder& d, int32_t c, int32_t blockX, int32_t blockY) noexcept
{
    const int32_t category = d.huff_decode(*d.huff_built[d.comp_dc_slot[c]]);
    if (category > 11)
        return d.stop_decoding(kStatusCorruptData);
    const int32_t diff = category != 0 ? extend(d.get_bits(category), category) : 0;
    // The predictor and the shifted value wrap on hostile data instead of overflowing.
    d.dc_pred[c] = int32_t(uint32_t(d.dc_pred[c]) + uint32_t(diff));
    *d.dc_coeff_bufs[c]->block(blockX, blockY) = int16_t(uint32_t(d.dc_pred[c]) << d.scan_al);
    return true;
}

bool decode_block_dc_refine(jpeg_decoder& d, int32_t c, int32_t blockX, int32_t blockY) noexcept
{
    if (d.get_bits(1) != 0)
    {
        int16_t* dc = d.dc_coeff_bufs[c]->block(blockX, blockY);
        *dc = int16_t(*dc | (1 << d.scan_al));
    }
    return true;
}

bool decode_block_ac_first(jpeg_decoder& d, int32_t c, int32_t blockX, int32_t blockY) noexcept
{
    if (d.eob_run > 0)
    {
        --d.eob_run;
        return true;
    }
    int16_t* coeffs = d.ac_coeff_bufs[c]->block(blockX, blockY);
    const huff_tables& table = *d.huff_built[d.comp_ac_slot[c]];
    for (int32_t k = d.scan_ss; k <= d.scan_se; ++k)
    {
        const int32_t symbol = d.huff_decode(table);
        const int32_t run = symbol >> 4;
        const int32_t size = symbol & 15;
        if (size != 0)
        {
            k += run;
            if (k > 63)
                return d.stop_decoding(kStatusCorruptData);
            const int32_t value = extend(d.get_bits(size), size);
            coeffs[g_ZAG[k]] = int16_t(uint32_t(value) << d.scan_al);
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
                d.eob_run += int32_t(d.get_bits(run));
            break;
        }
    }
    return true;
}

bool decode_block_ac_refine(jpeg_decoder& d, int32_t c, int32_t blockX, int32_t blockY) noexcept
{
    const int32_t p1 = 1 << d.scan_al;
    const int32_t m1 = -1 * (1 << d.scan_al);
    int16_t* coeffs = d.ac_coeff_bufs[c]->block(blockX, blockY);
    const int32_t se = d.scan_se;
    int32_t k = d.scan_ss;
    if (d.eob_run == 0)
    {
        const huff_tables& table = *d.huff_built[d.comp_ac_slot[c]];
        for (; k <= se; ++k)
        {
            const int32_t symbol = d.huff_decode(table);
            int32_t run = symbol >> 4;
            const int32_t size = symbol & 15;
            int32_t value = 0;
            if (size != 0)
            {
                if (size != 1)
                    return d.stop_decoding(kStatusCorruptData);
                value = d.get_bits(1) != 0 ? p1 : m1;
            }
            else if (run != 15)
            {
                d.eob_run = 1 << run;
                if (run != 0)
                    d.eob_run += int32_t(d.get_bits(run));
                break;
            }
            // Pass `run` zero positions, refining the non-zero ones met on the way.
            do
            {
                int16_t* coeff = coeffs + g_ZAG[k & 63];
                if (*coeff != 0)
                {
                    if (d.get_bits(1) != 0)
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
            if (*coeff != 0 && d.get_bits(1) != 0)
                refineTowardsMagnitude(coeff, p1, m1);
        }
        --d.eob_run;
    }
    return true;
}

} // namespace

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

bool jpeg_decoder::decode_scan(BlockDecoder decodeBlock) noexcept
{
    for (int32_t mcuY = 0; mcuY < scan_mcus_y; ++mcuY)
    {
        for (int32_t mcuX = 0; mcuX < scan_mcus_x; ++mcuX)
        {
            if (restart_mcus != 0 && mcus_to_restart == 0 && !process_restart())
                return false;
            for (int32_t i = 0; i < scan_comps; ++i)
            {
                const int32_t c = scan_list[i];
                // A one-component scan walks that component's blocks one by one.
                const int32_t h = scan_comps == 1 ? 1 : comp_h[c];
                const int32_t v = scan_comps == 1 ? 1 : comp_v[c];
                for (int32_t y = 0; y < v; ++y)
                    for (int32_t x = 0; x < h; ++x)
                    {
                        const int32_t blockX = mcuX * h + x;
                        const int32_t blockY = mcuY * v + y;
                        if (blockX >= ac_coeff_bufs[c]->blocks_x ||
                            blockY >= ac_coeff_bufs[c]->blocks_y)
                            return stop_decoding(kStatusCorruptData);
                        if (!decodeBlock(*this, c, blockX, blockY))
                            return false;
                    }
            }
            --mcus_to_restart;
            if (status != 0)
                return false;
        }
    }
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
        BlockDecoder decodeBlock;
        if (scan_ss == 0)
            decodeBlock = scan_ah == 0 ? decode_block_dc_first : decode_block_dc_refine;
        else
            decodeBlock = scan_ah == 0 ? decode_block_ac_first : decode_block_ac_refine;
        if (!decode_scan(decodeBlock))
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
    for (int32_t mcuX = 0; mcuX < scan_mcus_x; ++mcuX)
    {
        int32_t b = 0;
        for (int32_t i = 0; i < scan_comps; ++i)
        {
            const int32_t c = scan_list[i];
            // A component that no scan named has only zero coefficients; its selector is
            // kept in range all the same.
            const uint16_t* q = quant_tables[comp_qsel[c] & (kQuantSlots - 1)];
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
                    int32_t count = 1;
                    for (int32_t k = 63; k >= 1; --k)
                        if (ac[g_ZAG[k]] != 0)
                        {
                            count = k + 1;
                            break;
                        }
                    int16_t* out = mcu_coeffs + b * 64;
                    memset(out, 0, 64 * sizeof(int16_t));
                    out[0] = int16_t(dc[0] * int32_t(q[0]));
                    for (int32_t k = 1; k < count; ++k)
                    {
                        const int32_t n = g_ZAG[k];
                        if (ac[n] != 0)
                            out[n] = int16_t(ac[n] * int32_t(q[k]));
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
