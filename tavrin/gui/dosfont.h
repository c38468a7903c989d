#pragma once
/// Text in small built-in bitmap fonts of the PC text-mode kind, scaled up by nearest neighbour
/// and never shrunk below their own cell size: crisp and legible at any editor size, and cheap
/// enough to draw on every frame. The waveform panel writes its note names and status words
/// with it.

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

/// The cell size in pixels that `drawDOSText` uses at `scale`: columns x s and rows x s
/// rounded, with s = max(scale, 1). Below scale 1 a cell would be smaller than its glyph and
/// whole glyph rows and columns would vanish (a 5 x 5 "B" drawn in 4 x 4 pixels reads as "D"),
/// so the fonts never shrink below their own size. 0 x 0 for a scale that is not finite and
/// positive, or a font type outside the enumeration. [any-thread]
void dosTextCellPixels(DOSFontType type, float scale, int32_t* width, int32_t* height) noexcept;

/// Draws `text` (bytes) with its first cell's top-left corner at (x, y) of `output`. Cells are
/// `dosTextCellPixels` in size, one after the other with `letterSpacing` pixels between them.
/// With s = max(scale, 1), cell pixel (i, j) shows glyph row (i + 0.5) / s and column
/// (j + 0.5) / s (truncated), so every glyph row and column covers the same number of pixels
/// and none is dropped. A set pixel becomes (colour x A + pixel x (255 - A) + 128) >> 8 in
/// red, green and blue, with A the colour's alpha, and takes alpha A. Pixels outside the image
/// are skipped; a scale that is not finite and positive, and a font type outside the
/// enumeration, draw nothing. [any-thread]
void drawDOSText(tessix::ImageRef<tessix::RGBA> output, DOSFontType type, std::string_view text,
                 tessix::RGBA color, int32_t x, int32_t y, int32_t letterSpacing,
                 float scale) noexcept;

} // namespace tavrin
