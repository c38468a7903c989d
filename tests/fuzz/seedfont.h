#pragma once
// Small TrueType fonts written from scratch as seeds for the font fuzz target: a few glyphs
// (simple outlines with on- and off-curve points, short and long coordinates, repeated flags,
// and a composite glyph), horizontal metrics, a character map and a kerning table. A small
// seed lets the fuzzer reach the parser's every table within seconds, where a real font of
// several hundred kilobytes would spend them copying bytes.

#include <cstdint>
#include <vector>

namespace fuzz
{

struct SeedFontOptions
{
    bool longLoca = false;       ///< 32-bit glyph offsets instead of 16-bit halves
    bool fullUnicodeMap = false; ///< a format 12 character map (with U+1F600) instead of format 4
    bool kerning = true;         ///< a `kern` table with two pairs
    bool fewerMetrics = false;   ///< fewer `hmtx` entries than glyphs (the last one repeats)
};

/// The bytes of a small, valid TrueType font.
std::vector<uint8_t> makeSeedFont(const SeedFontOptions& options);

} // namespace fuzz
