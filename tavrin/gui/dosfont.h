#pragma once
/// Text in small built-in bitmap fonts of the PC text-mode kind, scaled by nearest neighbour:
/// crisp at any editor size and cheap enough to draw on every frame. The waveform panel writes
/// its note names and status words with it.

#include <cstdint>
#include <string_view>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"

namespace tavrin
{

/// The three fonts; each has 256 glyphs indexed by the character's byte value.
enum class DOSFontType : int32_t
{
    verySmall = 0, ///< 5 x 5 cells
    small = 1,     ///< 8 x 8 cells
    large = 2,     ///< 8 x 16 cells
};

/// Cell size of a font at scale 1 (0 x 0 for a value outside the enumeration).
void dosFontCellSize(DOSFontType type, int32_t* columns, int32_t* rows) noexcept;

/// The glyph rows of `character` (5, 8 or 16 bytes; column c is set when bit
/// (columns - 1 - c) is), or null for a value outside the enumeration. [any-thread]
const uint8_t* dosFontGlyph(DOSFontType type, uint8_t character) noexcept;

/// Draws `text` (bytes) with its first cell's top-left corner at (x, y) of `output`. Cells are
/// columns x scale and rows x scale pixels (rounded), one after the other with
/// `letterSpacing` pixels between them. Cell pixel (i, j) shows glyph row (i + 0.5) / scale and
/// column (j + 0.5) / scale (truncated), so every glyph row and column covers the same number
/// of pixels. A set pixel becomes (colour x A + pixel x (255 - A) + 128) >> 8 in red, green
/// and blue, with A the colour's alpha, and takes alpha A. Pixels outside the image are
/// skipped; a scale that is not finite and positive, and a font type outside the enumeration,
/// draw nothing. [any-thread]
void drawDOSText(tessix::ImageRef<tessix::RGBA> output, DOSFontType type, std::string_view text,
                 tessix::RGBA color, int32_t x, int32_t y, int32_t letterSpacing,
                 float scale) noexcept;

} // namespace tavrin
