// The JPEG decoder's header side: the start-of-image search, marker segments, and the
// Huffman, quantisation, frame and scan headers, each field checked where it is read.

#include <cstdint>
#include <cstring>

#include "tessix/graphics/jpegdecoder.h"

namespace tessix::jpeg
{

namespace
{

// Fills `huff_tables::fast` from a code set that has been checked: every code of up to
// kHuffFastBits bits, with its magnitude when code and magnitude fit together. A code whose
// symbol also has a code of another length is left to the slower lookups, which take such a
// symbol's length from `code_len`.
void buildFastLookup(huff_tables& table, const uint8_t* counts, const uint8_t* values) noexcept
{
    // Regenerates the canonical codes as make_huff_table does, but only up to kHuffFastBits bits.
    // Each code fills the 2^(kHuffFastBits - length) entries that it prefixes.
    uint32_t code = 0;
    int32_t next = 0;
    for (int32_t length = 1; length <= kHuffFastBits; ++length, code <<= 1)
    {
        for (int32_t i = 0; i < counts[length]; ++i, ++code)
        {
            const int32_t symbol = values[next++];
            // code_len keeps the length of the symbol's last code.
            if (table.code_len[symbol] != length)
                continue;
            const int32_t spare = kHuffFastBits - length;
            const uint32_t first = code << spare;
            const int32_t extra = symbol & 15;
            for (uint32_t p = first; p < first + (1u << spare); ++p)
            {
                // Entry layout: total length in the low bits, the kHuffFastMagnitude flag, the
                // symbol from bit 8, and from bit 16 the 16-bit value that extend makes of the
                // magnitude. Example: a 3-bit code for symbol 0x02, with at least 2 spare bits,
                // takes its magnitude from the two bits after the code.
                if (extra > 0 && extra <= spare)
                {
                    const uint32_t magnitude = (p >> (spare - extra)) & ((1u << extra) - 1);
                    const int32_t value = extend(magnitude, extra);
                    table.fast[p] = uint32_t(length + extra) | kHuffFastMagnitude |
                                    uint32_t(symbol) << 8 | uint32_t(uint16_t(value)) << 16;
                }
                else
                    table.fast[p] = uint32_t(length) | uint32_t(symbol) << 8;
            }
        }
    }
}

} // namespace

// Accepts SOI as the first two bytes. Otherwise it scans up to 4095 more bytes for 0xFF followed
// by the SOI code and gives up early at an EOI. Once the input runs out, rawByte yields EOI
// markers, so the search also ends then.
bool jpeg_decoder::locate_soi_marker() noexcept
{
    uint32_t last = rawByte();
    uint32_t current = rawByte();
    if (last == 0xFF && current == kSoi)
        return true;
    for (int32_t i = 0; i < 4095; ++i)
    {
        last = current;
        current = rawByte();
        if (last != 0xFF)
            continue;
        if (current == kSoi)
        {
            // A start marker found inside junk must be followed by another marker.
            const uint32_t next = rawByte();
            // The peeked byte is pushed back so marker reading starts on it.
            pushBack(next);
            return next == 0xFF || stop_decoding(kStatusNoSoi);
        }
        if (current == kEoi)
            return stop_decoding(kStatusNoSoi);
    }
    return stop_decoding(kStatusNoSoi);
}

// The length counts its own two bytes, so length - 2 bytes follow; a length below 2 is malformed.
bool jpeg_decoder::skipSegment() noexcept
{
    const uint32_t length = rawWord();
    if (length < 2)
        return stop_decoding(kStatusBadSegmentLength);
    for (uint32_t i = 2; i < length && status == 0; ++i)
        (void)rawByte();
    return status == 0;
}

// Handles table, restart-interval and unknown segments itself and returns the next SOFn, SOI, EOI
// or SOS marker to the caller. Runs of 0xFF fill bytes before a marker code are skipped. A status
// set while reading, such as a read error, ends it with false.
bool jpeg_decoder::process_markers(int32_t* marker) noexcept
{
    for (;;)
    {
        uint32_t c;
        do
            c = rawByte();
        while (c != 0xFF && status == 0);
        do
            c = rawByte();
        while (c == 0xFF && status == 0);
        if (status != 0)
            return false;

        switch (c)
        {
        // 0xFF 0x00 is a stuffed byte, not a marker, so the search goes on.
        case 0x00:
            continue;
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
        case kSoi:
        case kEoi:
        case kSos:
            *marker = int32_t(c);
            return true;
        case kDht:
            if (!read_dht_marker())
                return false;
            break;
        case kDqt:
            if (!read_dqt_marker())
                return false;
            break;
        case kDri:
            if (rawWord() != 4)
                return stop_decoding(kStatusBadDriLength);
            // The interval in MCUs; init_scan sets up restarts only when it is non-zero.
            restart_mcus = int32_t(rawWord());
            break;
        case kDac:
            return stop_decoding(kStatusArithmeticCoding);
        // TEM, JPG and RST0 to RST7 are refused between segments.
        case kTem:
        case kJpg:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
            return stop_decoding(kStatusUnexpectedMarker);
        // Any other marker, such as an application or comment segment, is skipped by its length.
        default:
            if (!skipSegment())
                return false;
            break;
        }
        if (status != 0)
            return false;
    }
}

// A segment may define several tables; each takes a class and index byte, 16 code counts and then
// that many symbols (17 + total bytes). The bytes are read before the length is checked, and a
// segment too short for them is refused. The slot is the low index nibble plus 4 when bit 4 (AC)
// is set, so 0x11 gives slot 5.
bool jpeg_decoder::read_dht_marker() noexcept
{
    const int32_t length = int32_t(rawWord());
    if (length < 2)
        return stop_decoding(kStatusDhtBadLength);
    int32_t left = length - 2;
    while (left > 0)
    {
        const uint32_t index = rawByte();
        uint8_t counts[17];
        counts[0] = 0;
        int32_t total = 0;
        for (int i = 1; i <= 16; ++i)
        {
            counts[i] = uint8_t(rawByte());
            total += counts[i];
        }
        if (total > 255)
            return stop_decoding(kStatusDhtCountsOver255);
        // Zero-filled so entries past total are defined.
        uint8_t values[256] = {};
        for (int32_t i = 0; i < total; ++i)
            values[i] = uint8_t(rawByte());
        if (left < 17 + total)
            return stop_decoding(kStatusDhtBadLength);
        left -= 17 + total;
        const int32_t slot = int32_t(index & 0x0F) + ((index & 0x10) != 0 ? 4 : 0);
        if (slot >= kHuffSlots)
            return stop_decoding(kStatusDhtBadSlot);
        if (!make_huff_table(slot, counts, values))
            return false;
    }
    return status == 0;
}

// Builds the lookups for one slot, reusing and clearing its table when the slot is redefined. A
// code of up to 8 bits fills every lookup entry it prefixes (a 3-bit code fills 32). A longer code
// puts a tree node in the entry for its first 8 bits and walks its remaining bits through nodes.
bool jpeg_decoder::make_huff_table(int32_t slot, const uint8_t* counts,
                                   const uint8_t* values) noexcept
{
    huff_tables* table = huff_built[slot];
    if (table == nullptr)
    {
        table = static_cast<huff_tables*>(chunk_alloc(sizeof(huff_tables), false));
        if (table == nullptr)
            return false;
        huff_built[slot] = table;
    }
    memset(table, 0, sizeof(huff_tables));

    // Canonical codes (T.81 Figure C.2). A set that over-fills some length, or whose long
    // codes need more tree nodes than there is room for, is refused; the table stays defined
    // but is never used, since the decode stops here.
    uint32_t code = 0;
    int32_t next = 0;
    // Node ids start at -1 and go down by 2, so node -k owns entries k - 1 (bit 1) and k (bit 0),
    // as huff_decode indexes them; kLastNode allows 256 nodes.
    int32_t freeNode = -1;
    constexpr int32_t kLastNode = -511; // entries 510 and 511
    for (int32_t length = 1; length <= 16; ++length, code <<= 1)
    {
        for (int32_t i = 0; i < counts[length]; ++i, ++code)
        {
            // A length with too many codes runs past its range: counts of 3 at length 1 give codes
            // 0, 1 and then 2, which does not fit in one bit.
            if (code >= (1u << length))
                return stop_decoding(kStatusDhtBadLength);
            const int32_t symbol = values[next++];
            table->code_len[symbol] = uint8_t(length);
            if (length <= 8)
            {
                const int32_t span = 1 << (8 - length);
                const int32_t first = int32_t(code) << (8 - length);
                const int32_t extra = symbol & 15;
                for (int32_t p = first; p < first + span; ++p)
                {
                    table->lookup[p] = symbol;
                    // When code and magnitude fit in 8 bits, lookup_ext holds both. Example:
                    // symbol 0x01 with a 3-bit code takes 4 bits in all, and its magnitude is the
                    // fourth bit.
                    if (extra > 0 && length + extra <= 8)
                    {
                        const int32_t magnitude = (p >> (8 - length - extra)) & ((1 << extra) - 1);
                        table->lookup_ext[p] =
                            symbol | 0x8000 | ((length + extra) << 8) | (magnitude << 16);
                    }
                    else
                        table->lookup_ext[p] = symbol | (length << 8);
                }
                continue;
            }
            const uint32_t prefix = code >> (length - 8);
            int32_t node = table->lookup[prefix];
            // A positive prefix entry is a shorter code's symbol, so this code would share its
            // prefix.
            if (node > 0)
                return stop_decoding(kStatusDhtBadLength);
            if (node == 0)
            {
                if (freeNode < kLastNode)
                    return stop_decoding(kStatusDhtBadLength);
                node = freeNode;
                freeNode -= 2;
                table->lookup[prefix] = node;
                table->lookup_ext[prefix] = node;
            }
            // Bits after the first 8, except the last, pick inner nodes, and the last bit picks
            // the leaf. A 10-bit code uses bit 1 for one inner step and bit 0 for the leaf.
            for (int32_t shift = length - 9; shift >= 1; --shift)
            {
                int32_t& branch = table->nodes[((code >> shift) & 1) != 0 ? -node - 1 : -node];
                if (branch > 0)
                    return stop_decoding(kStatusDhtBadLength);
                if (branch == 0)
                {
                    if (freeNode < kLastNode)
                        return stop_decoding(kStatusDhtBadLength);
                    branch = freeNode;
                    freeNode -= 2;
                }
                node = branch;
            }
            int32_t& leaf = table->nodes[(code & 1) != 0 ? -node - 1 : -node];
            if (leaf != 0)
                return stop_decoding(kStatusDhtBadLength);
            leaf = symbol;
        }
    }
    // The fast lookup relies on code_len, which is complete only after every code has been placed.
    buildFastLookup(*table, counts, values);
    return true;
}

// A segment may hold several tables. A precision nibble above 0 (a first byte of 16 or more) means
// 16-bit entries, taking 129 bytes instead of 65. Entries are kept in the order read, a
// redefinition overwrites the slot, and the length is checked after the table is read.
bool jpeg_decoder::read_dqt_marker() noexcept
{
    const int32_t length = int32_t(rawWord());
    if (length < 2)
        return stop_decoding(kStatusDqtBadLength);
    int32_t left = length - 2;
    while (left > 0)
    {
        const uint32_t precisionIndex = rawByte();
        const uint32_t index = precisionIndex & 0x0F;
        if (index >= kQuantSlots)
            return stop_decoding(kStatusDqtBadSlot);
        const bool wide = precisionIndex >= 16;
        for (int k = 0; k < 64; ++k)
            quant_tables[index][k] = uint16_t(wide ? rawWord() : rawByte());
        const int32_t took = wide ? 129 : 65;
        if (left < took)
            return stop_decoding(kStatusDqtTooShort);
        left -= took;
        quant_defined[index] = true;
    }
    return status == 0;
}

// Checks a precision of 8, sizes from 1 to kJpegMaxDimension, and a length of 8 + 3 per component.
// A count of 0 passes here, but init_frame refuses any count except 1 or 3. Sampling factors are
// checked in init_frame and quantisation selectors in init_scan.
bool jpeg_decoder::read_sof_marker() noexcept
{
    const uint32_t length = rawWord();
    if (rawByte() != 8)
        return stop_decoding(kStatusBadPrecision);
    const int32_t height = int32_t(rawWord());
    if (height < 1 || height > kJpegMaxDimension)
        return stop_decoding(kStatusBadHeight);
    const int32_t width = int32_t(rawWord());
    if (width < 1 || width > kJpegMaxDimension)
        return stop_decoding(kStatusBadWidth);
    const int32_t comps = int32_t(rawByte());
    if (comps > kMaxComponents)
        return stop_decoding(kStatusTooManyComponents);
    if (length != uint32_t(8 + 3 * comps))
        return stop_decoding(kStatusBadSofLength);
    for (int32_t i = 0; i < comps; ++i)
    {
        comp_id[i] = int32_t(rawByte());
        const uint32_t sampling = rawByte();
        comp_h[i] = int32_t(sampling >> 4);
        comp_v[i] = int32_t(sampling & 15);
        comp_qsel[i] = int32_t(rawByte());
    }
    image_width = width;
    image_height = height;
    frame_comps = comps;
    return status == 0;
}

// Maps each scan component id to its frame index and records its table slots: DC from the high
// nibble, and AC from the low nibble plus 4, matching the DHT slot layout. For sequential frames
// the band is set to 0-63 whatever the header says.
bool jpeg_decoder::read_sos_marker() noexcept
{
    const uint32_t length = rawWord();
    const int32_t comps = int32_t(rawByte());
    if (comps < 1 || comps > kMaxComponents || length != uint32_t(6 + 2 * comps))
        return stop_decoding(kStatusBadSosHeader);
    scan_comps = comps;
    for (int32_t i = 0; i < comps; ++i)
    {
        const int32_t id = int32_t(rawByte());
        const uint32_t tables = rawByte();
        int32_t c = 0;
        while (c < frame_comps && comp_id[c] != id)
            ++c;
        if (c == frame_comps)
            return stop_decoding(kStatusUnknownScanComponent);
        // Scan components follow the frame's order (T.81 B.2.3); a repeat would also overrun
        // the MCU's block lists.
        if (i > 0 && c <= scan_list[i - 1])
            return stop_decoding(kStatusBadSosHeader);
        scan_list[i] = c;
        comp_dc_slot[c] = int32_t(tables >> 4);
        comp_ac_slot[c] = int32_t(tables & 15) + 4;
    }
    scan_ss = int32_t(rawByte());
    scan_se = int32_t(rawByte());
    const uint32_t approx = rawByte();
    scan_ah = int32_t(approx >> 4);
    scan_al = int32_t(approx & 15);
    if (progressive == 0)
    {
        scan_ss = 0;
        scan_se = 63;
    }
    return status == 0;
}

} // namespace tessix::jpeg
