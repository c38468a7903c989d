/*
 * Renders byte strings with fixed bitmap fonts into an RGBA image. tableOf maps a font type to its
 * glyph table and cell geometry. drawnScale and cellPixels turn the requested scale into a pixel
 * cell size. drawDOSText walks the text and hands each glyph to drawCell, which samples it by
 * nearest neighbour and blends set pixels with the colour. The size queries use the same lookup
 * and scaling, so layout matches drawing exactly.
 */
#include "tavrin/gui/dosfont.h"

#include <cmath>

namespace tavrin
{

namespace
{

#include "tavrin/gui/dosfont_glyphs.inc"

struct FontTable
{
    const uint8_t* glyphs;
    int32_t rows;    // bytes a glyph
    int32_t columns; // pixels a row; column 0 is bit (columns - 1)
};

// Returns false for a value outside the enumeration and leaves table untouched; callers initialize
// it beforehand, so they read zeros in that case.
bool tableOf(DOSFontType type, FontTable& table) noexcept
{
    switch (type)
    {
    case DOSFontType::verySmall:
        table = {very_small_font_data, 5, 5};
        return true;
    case DOSFontType::small:
        table = {small_font_data, 8, 8};
        return true;
    case DOSFontType::large:
        table = {large_font_data, 16, 8};
        return true;
    }
    return false;
}

/// The glyph position of cell pixel `offset` at `scale`: the pixel's centre mapped back, so
/// that at scale 2 every glyph row covers exactly two pixel rows.
int32_t glyphIndexAt(int32_t offset, float scale) noexcept
{
    // Example at scale 2.5: pixel 4 samples 4.5 / 2.5 = 1.8, truncated to glyph row 1.
    return static_cast<int32_t>((static_cast<float>(offset) + 0.5f) / scale);
}

void drawCell(tessix::ImageRef<tessix::RGBA> output, const FontTable& font, const uint8_t* glyph,
              tessix::RGBA color, int64_t x, int64_t y, int32_t w, int32_t h, float scale) noexcept
{
    const uint32_t alpha = color.a;
    for (int32_t i = 0; i < h; ++i)
    {
        const int64_t py = y + i;
        if (py < 0 || py >= output.h)
            continue;
        const int32_t row = glyphIndexAt(i, scale);
        // Rounding in cellPixels can make a cell taller than rows x scale. For example, 5 rows at
        // scale 1.3 give 7 pixels, and pixel 6 maps to row 5, which this check skips.
        if (row >= font.rows)
            continue;
        const uint32_t bits = glyph[row];
        if (bits == 0)
            continue;
        tessix::RGBA* line = output.scanline(static_cast<int32_t>(py));
        for (int32_t j = 0; j < w; ++j)
        {
            const int64_t px = x + j;
            if (px < 0 || px >= output.w)
                continue;
            const int32_t column = glyphIndexAt(j, scale);
            // Column 0 is the highest used bit: in an 8-wide font column 0 tests bit 7 and column
            // 7 tests bit 0.
            if (column >= font.columns || ((bits >> (font.columns - 1 - column)) & 1u) == 0)
                continue;
            tessix::RGBA& p = line[px];
            // Example with alpha 255: colour 200 over pixel 0 gives (51000 + 0 + 128) >> 8 = 199.
            p.r = static_cast<uint8_t>((color.r * alpha + p.r * (255 - alpha) + 128) >> 8);
            p.g = static_cast<uint8_t>((color.g * alpha + p.g * (255 - alpha) + 128) >> 8);
            p.b = static_cast<uint8_t>((color.b * alpha + p.b * (255 - alpha) + 128) >> 8);
            p.a = static_cast<uint8_t>(alpha);
        }
    }
}

// Cells larger than any image are pointless; the cap keeps the sizes in range.
constexpr float kCellCap = 65536.0f;

// The scale the glyphs are drawn at: never below 1, where nearest-neighbour sampling would
// skip glyph rows and columns. 0 for a scale that is not finite and positive.
float drawnScale(float scale) noexcept
{
    if (!std::isfinite(scale) || !(scale > 0.0f))
        return 0.0f;
    return std::fmax(scale, 1.0f);
}

void cellPixels(const FontTable& font, float scale, int32_t& w, int32_t& h) noexcept
{
    // Example: the small font at scale 1.5 gives 8 x 1.5 + 0.5 = 12.5, truncated to a 12 x 12
    // cell.
    w = static_cast<int32_t>(std::fmin(static_cast<float>(font.columns) * scale + 0.5f, kCellCap));
    h = static_cast<int32_t>(std::fmin(static_cast<float>(font.rows) * scale + 0.5f, kCellCap));
}

} // namespace

void dosTextCellPixels(DOSFontType type, float scale, int32_t* width, int32_t* height) noexcept
{
    FontTable font{nullptr, 0, 0};
    const float s = drawnScale(scale);
    *width = 0;
    *height = 0;
    // The outputs are zeroed first, so an unknown type or a rejected scale leaves them at 0.
    if (tableOf(type, font) && s > 0.0f)
        cellPixels(font, s, *width, *height);
}

void dosFontCellSize(DOSFontType type, int32_t* columns, int32_t* rows) noexcept
{
    FontTable table{nullptr, 0, 0};
    tableOf(type, table);
    *columns = table.columns;
    *rows = table.rows;
}

const uint8_t* dosFontGlyph(DOSFontType type, uint8_t character) noexcept
{
    FontTable table{};
    if (!tableOf(type, table))
        return nullptr;
    return table.glyphs + static_cast<size_t>(character) * static_cast<size_t>(table.rows);
}

void drawDOSText(tessix::ImageRef<tessix::RGBA> output, DOSFontType type, std::string_view text,
                 tessix::RGBA color, int32_t x, int32_t y, int32_t letterSpacing,
                 float scale) noexcept
{
    FontTable font{};
    const float s = drawnScale(scale);
    if (!tableOf(type, font) || !(s > 0.0f) || text.empty() || output.isEmpty())
        return;
    int32_t w = 0, h = 0;
    cellPixels(font, s, w, h);
    const auto length = static_cast<int64_t>(text.size());
    const int64_t right = int64_t{x} + int64_t{w} * length;
    // The whole run is skipped when its horizontal span or its cell row lies entirely off the
    // image; the 64-bit sums keep a long text or a large x from overflowing.
    if (right <= 0 || x >= output.w || int64_t{y} + h <= 0 || y >= output.h)
        return;

    int64_t penX = x;
    for (char c : text)
    {
        // Once the pen is past the right edge and the advance is not negative, no later cell can
        // come back into view. A negative spacing larger than the cell moves the pen left, so the
        // loop goes on.
        if (penX >= output.w && int64_t{w} + letterSpacing >= 0)
            break; // every later cell lies further right
        const uint8_t* glyph = font.glyphs + static_cast<size_t>(static_cast<uint8_t>(c)) *
                                                 static_cast<size_t>(font.rows);
        drawCell(output, font, glyph, color, penX, y, w, h, s);
        penX += int64_t{w} + letterSpacing;
    }
}

} // namespace tavrin
