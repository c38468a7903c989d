#pragma once
/// The JPEG decoder's hot entropy-decoding steps, inline: a copy of the bit register that the
/// scan decoders keep in locals, its refill, and the one-step Huffman lookup. They consume
/// exactly the bits, and refill at exactly the points, of `jpeg_decoder::get_bits` and
/// `jpeg_decoder::huff_decode`, so a stream (corrupt ones included) decodes the same either
/// way. Internal to the decoder.

#include <cstdint>
#include <cstring>

#include "tessix/graphics/jpegdecoder.h"

namespace tessix::jpeg
{

/// `jpeg_decoder::bit_reg` and `bit_count`, held in locals while a block is decoded.
struct BitState
{
    uint64_t reg;
    int32_t count;
};

inline BitState loadBits(const jpeg_decoder& d) noexcept
{
    return {d.bit_reg, d.bit_count};
}

inline void storeBits(jpeg_decoder& d, BitState bits) noexcept
{
    d.bit_reg = bits.reg;
    d.bit_count = bits.count;
}

/// True when one of the eight bytes of `word` is 0xFF.
inline bool hasByteFF(uint64_t word) noexcept
{
    const uint64_t inverted = ~word;
    return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

/// `jpeg_decoder::fillBits` on a local copy: tops the register up to more than 56 bits. When
/// the window holds eight more bytes and none is 0xFF (no stuffing, no marker), the bytes that
/// fit are taken in one step; otherwise byte by byte through the decoder.
inline void refillBits(jpeg_decoder& d, BitState& bits) noexcept
{
    if (bits.count > 56)
        return;
    if (d.in_left >= 8)
    {
        uint64_t word;
        memcpy(&word, d.in_pos, 8);
        word = __builtin_bswap64(word);
        if (!hasByteFF(word))
        {
            // As many whole bytes as the byte-wise loop would take: the register ends with
            // 57 to 64 bits and nothing below them.
            const int32_t bytes = (64 - bits.count) >> 3;
            const int32_t unused = 64 - 8 * bytes;
            bits.reg |= (word >> unused << unused) >> bits.count;
            bits.count += 8 * bytes;
            d.in_pos += bytes;
            d.in_left -= bytes;
            return;
        }
    }
    storeBits(d, bits);
    d.fillBits();
    bits = loadBits(d);
}

/// `jpeg_decoder::get_bits` (n from 1 to 16) on a local copy.
inline uint32_t takeBits(jpeg_decoder& d, BitState& bits, int32_t n) noexcept
{
    if (bits.count < n)
        refillBits(d, bits);
    const uint32_t value = uint32_t(bits.reg >> (64 - n));
    bits.reg <<= n;
    bits.count -= n;
    return value;
}

inline void dropBits(BitState& bits, int32_t n) noexcept
{
    bits.reg <<= n;
    bits.count -= n;
}

/// The `huff_tables::fast` entry for the next bits (0 for a code longer than the lookup).
/// The register must hold at least `kHuffFastBits` bits.
inline uint32_t peekFast(const huff_tables& table, const BitState& bits) noexcept
{
    return table.fast[bits.reg >> (64 - kHuffFastBits)];
}

/// Consumes an entry's bits: its code or, with `kHuffFastMagnitude`, code plus magnitude.
inline void dropEntry(BitState& bits, uint32_t entry) noexcept
{
    // The length is in bits 0-4 and bits 5 and 6 are clear: the entry is its own shift count.
    bits.reg <<= entry & 63;
    bits.count -= int32_t(entry & 31);
}

inline int32_t fastSymbol(uint32_t entry) noexcept
{
    return int32_t(entry >> 8) & 0xFF;
}

/// The extended magnitude of an entry with `kHuffFastMagnitude`.
inline int32_t fastValue(uint32_t entry) noexcept
{
    return int32_t(int16_t(uint16_t(entry >> 16)));
}

/// The code length of an entry, magnitude bits left out.
inline int32_t fastCodeLength(uint32_t entry) noexcept
{
    const int32_t length = int32_t(entry & 31);
    return (entry & kHuffFastMagnitude) != 0 ? length - (fastSymbol(entry) & 15) : length;
}

/// `jpeg_decoder::huff_decode` (table), the symbol alone: refills below 16 bits.
inline int32_t decodeSymbol(jpeg_decoder& d, BitState& bits, const huff_tables& table) noexcept
{
    if (bits.count < 16)
        refillBits(d, bits);
    const uint32_t entry = peekFast(table, bits);
    if (entry != 0)
    {
        dropBits(bits, fastCodeLength(entry));
        return fastSymbol(entry);
    }
    storeBits(d, bits);
    const int32_t symbol = d.huff_decode(table);
    bits = loadBits(d);
    return symbol;
}

} // namespace tessix::jpeg
