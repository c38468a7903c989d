// The JPEG decoder's sequential scans and row delivery: each MCU row is entropy-decoded block
// by block with the bit register in locals, transformed, and handed out one pixel row at a
// time (into a line buffer, or straight into the caller's image).

#include <cstdint>
#include <cstring>

#include "tessix/graphics/jpegbits.h"
#include "tessix/graphics/jpegdecoder.h"

namespace tessix::jpeg
{

namespace
{

// One Huffman symbol of a sequential scan with its magnitude, as
// `jpeg_decoder::huff_decode` (table, out magnitude bits) takes them, and the magnitude
// extended to a signed value (0 for a symbol without magnitude bits).
inline int32_t decodeWithValue(jpeg_decoder& d, BitState& bits, const huff_tables& table,
                               int32_t* value) noexcept
{
    // 32 bits cover the longest code and the longest magnitude.
    if (bits.count < 32)
        refillBits(d, bits);
    const uint32_t entry = peekFast(table, bits);
    if ((entry & kHuffFastMagnitude) != 0)
    {
        dropEntry(bits, entry);
        *value = fastValue(entry);
        return fastSymbol(entry);
    }
    int32_t symbol;
    uint32_t magnitude = 0;
    if (entry != 0)
    {
        dropEntry(bits, entry);
        symbol = fastSymbol(entry);
        const int32_t extra = symbol & 15;
        if (extra != 0)
        {
            magnitude = uint32_t(bits.reg >> (64 - extra));
            dropBits(bits, extra);
        }
    }
    else
    {
        storeBits(d, bits);
        symbol = d.huff_decode(table, &magnitude);
        bits = loadBits(d);
    }
    *value = extend(magnitude, symbol & 15);
    return symbol;
}

// What one block of the MCU decodes with, looked up once per MCU row.
struct BlockTables
{
    const huff_tables* dc;
    const huff_tables* ac;
    const uint16_t* quant;
    int32_t component;
};

// Block b of the current MCU into `mcu_coeffs`, dequantised, in natural order; sets its
// zig-zag count. False (with the status set) on corrupt data.
inline bool decodeBlock(jpeg_decoder& d, BitState& bits, const BlockTables& tables,
                        int32_t b) noexcept
{
    const int32_t c = tables.component;
    const uint16_t* q = tables.quant;
    int16_t* coeffs = d.mcu_coeffs + b * 64;
    memset(coeffs, 0, 64 * sizeof(int16_t));

    int32_t diff;
    const int32_t category = decodeWithValue(d, bits, *tables.dc, &diff);
    if (category > 11)
        return d.stop_decoding(kStatusCorruptData);
    // The predictor and its product wrap on hostile data instead of overflowing.
    d.dc_pred[c] = int32_t(uint32_t(d.dc_pred[c]) + uint32_t(diff));
    coeffs[0] = int16_t(uint32_t(d.dc_pred[c]) * q[0]);

    const huff_tables& ac = *tables.ac;
    int32_t k = 1;
    while (k < 64)
    {
        int32_t value;
        const int32_t symbol = decodeWithValue(d, bits, ac, &value);
        const int32_t run = symbol >> 4;
        if ((symbol & 15) != 0)
        {
            k += run;
            if (k > 63)
                return d.stop_decoding(kStatusCorruptData);
            coeffs[g_ZAG[k]] = int16_t(value * int32_t(q[k]));
            ++k;
        }
        else if (run == 15)
        {
            if (k > 48)
                return d.stop_decoding(kStatusCorruptData);
            k += 16;
        }
        else
            break;
    }
    d.block_zag_count[b] = k;
    return true;
}

} // namespace

bool jpeg_decoder::decode_next_row() noexcept
{
    BlockTables tables[kMaxBlocksPerMcu];
    for (int32_t b = 0; b < mcu_blocks; ++b)
    {
        const int32_t c = mcu_block_comp[b];
        tables[b] = {huff_built[comp_dc_slot[c]], huff_built[comp_ac_slot[c]],
                     quant_tables[comp_qsel[c]], c};
    }
    for (int32_t mcu = 0; mcu < scan_mcus_x; ++mcu)
    {
        if (restart_mcus != 0 && mcus_to_restart == 0 && !process_restart())
            return false;
        BitState bits = loadBits(*this);
        for (int32_t b = 0; b < mcu_blocks; ++b)
        {
            if (!decodeBlock(*this, bits, tables[b], b))
                return false;
        }
        storeBits(*this, bits);
        if (status != 0)
            return false;
        transformMcu(mcu);
        --mcus_to_restart;
    }
    return true;
}

int32_t jpeg_decoder::prepareRow() noexcept
{
    if (status != 0 || !ready)
        return -1;
    if (rows_left == 0)
        return 1;
    if (mcu_rows_left == 0)
    {
        const bool decoded = progressive != 0 ? load_next_row() : decode_next_row();
        if (!decoded)
            return -1;
        if (rows_left <= mcu_height && progressive == 0)
        {
            // Read on to the end marker; the code found is not needed.
            int32_t marker;
            if (!process_markers(&marker))
                return -1;
        }
        mcu_rows_left = mcu_height;
    }
    return 0;
}

int32_t jpeg_decoder::decode(const uint8_t** row, int32_t* rowLength) noexcept
{
    const int32_t prepared = prepareRow();
    if (prepared != 0)
        return prepared;
    *row = convertRow();
    *rowLength = row_bytes;
    --mcu_rows_left;
    --rows_left;
    return 0;
}

int32_t jpeg_decoder::decodeInto(uint8_t* dest) noexcept
{
    const int32_t prepared = prepareRow();
    if (prepared != 0)
        return prepared;
    convertRowTo(dest, image_width);
    --mcu_rows_left;
    --rows_left;
    return 0;
}

} // namespace tessix::jpeg
