#pragma once
/// TrueType text on `RGBA` images. A `Font` parses the font bytes once, measures glyphs from
/// the `hhea` and `hmtx` tables and caches every rendered glyph coverage bitmap per code point,
/// scale and sub-pixel position (1/8 pixel), so redrawing the same text only blends.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tessix/core/map.h"
#include "tessix/core/sync.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/truetype.h"
#include "tessix/math/box.h"

namespace tessix {

/// Where x lies in the text: 0 `left` (the pen starts at x), 1 `center` (the measured text is
/// centred on x). Any other value behaves as `left`.
enum class HorizontalAlignment : int32_t
{
    left = 0,
    center = 1,
};

/// Where y lies in the text: 0 `baseline`, 1 `center` (the measured text is centred on y).
/// Any other value behaves as `baseline`.
enum class VerticalAlignment : int32_t
{
    baseline = 0,
    center = 1,
};

/// A cached rendering: code point, pixels per font unit and sub-pixel shifts (multiples of
/// 1/8). Ordered by scale, then yShift, codepoint, xShift.
struct GlyphKey
{
    uint32_t codepoint = 0;
    float scale = 0.0f;
    float xShift = 0.0f;
    float yShift = 0.0f;

    bool operator<(const GlyphKey& o) const noexcept
    {
        if (scale != o.scale)
            return scale < o.scale;
        if (yShift != o.yShift)
            return yShift < o.yShift;
        if (codepoint != o.codepoint)
            return codepoint < o.codepoint;
        return xShift < o.xShift;
    }
};

/// Glyph bitmaps by key, rendered on first request and kept until the font dies. Used under
/// the font's mutex. [any-thread, serialised]
class GlyphCache
{
public:
    GlyphCache() noexcept = default;
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;
    ~GlyphCache();

    /// The w x h coverage bitmap (pitch w) of the key, rendered and stored on a miss. A glyph
    /// box larger than `kMaxGlyphSide` on a side is neither rendered nor stored: an empty
    /// view comes back. [allocates on a miss]
    ImageRef<L8> requestGlyph(const GlyphKey& key, int32_t w, int32_t h) noexcept;

    /// Number of cached bitmaps.
    uint64_t length() const noexcept { return map.length(); }

    static constexpr int32_t kMaxGlyphSide = 2048;

    Map<GlyphKey, uint8_t*> map;    ///< owned `malloc` blocks
    TrueTypeFace* face = nullptr;   ///< what it renders from
};

/// A TrueType font over bytes the caller keeps alive. Bytes that fail the font checks give a
/// font that measures nothing and draws nothing (`isValid` false). [any-thread]
class Font
{
public:
    explicit Font(const void* data, size_t length) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    bool isValid() const noexcept { return face_.isOpen(); }

    /// Pixels per font unit at a font size in pixels: size / (ascent - descent); 0 when the
    /// font's vertical extent is not positive or the size is not finite and positive.
    float scaleForPixelHeight(float fontSizePx) const noexcept;

    /// The height in pixels of "x" above the baseline at a font size; ascent times the scale
    /// when the font has no outline for "x". [any-thread, no lock]
    float getHeightOfx(float fontSizePx) const noexcept;

    /// Calls callback(index, codepoint, box, scale, xShift, yShift) per character of the
    /// UTF-8 text (invalid sequences as U+FFFD). `box` is the glyph's pixel box relative to
    /// the integer pen origin, empty at the pen for glyphs without outline. fracX and fracY
    /// are the pen's starting fraction. [any-thread, no lock]
    template <class Callback>
    void iterateCharacterPositions(std::string_view text, float fontSizePx,
                                   float letterSpacingPx, float fracX, float fracY,
                                   Callback&& callback) const noexcept;

    /// The bounding box of every character box of the text with the pen at (fracX, fracY);
    /// empty (all zero) for empty text. [any-thread, no lock]
    box2i measureText(std::string_view text, float fontSizePx, float letterSpacingPx,
                      float fracX = 0.0f, float fracY = 0.0f) const noexcept;

    /// Advance width of a glyph in font units from `hmtx` (the last entry for glyphs past
    /// the metrics count).
    int32_t advanceWidth(int32_t glyph) const noexcept;

    int32_t ascent = 0;     ///< from `hhea`, font units
    int32_t descent = 0;
    int32_t lineGap = 0;
    GlyphCache glyphCache;
    UncheckedMutex mutex;   ///< serialises `fillText` calls on this font

    TrueTypeFace& face() noexcept { return face_; }

private:
    TrueTypeFace face_;
    TrueTypeTable hmtx_;
    uint32_t horizontalMetrics_ = 0;
};

/// Decodes one UTF-8 character at `pos`, advancing it: the code point, or U+FFFD for an
/// invalid sequence (which consumes its longest valid prefix, at least one byte). [any-thread]
uint32_t decodeUtf8(std::string_view text, size_t& pos) noexcept;

/// Draws UTF-8 text with its pen at (x, y), aligned as asked. Each glyph's box blends R, G, B
/// by its coverage c as (dst * (255 - c) + colour * c + 128) >> 8 and takes the colour's
/// alpha. Holds the font's mutex for the whole call. [any-thread, allocates on cache misses]
void fillText(ImageRef<RGBA> surface, Font& font, std::string_view text, float fontSizePx,
              float letterSpacingPx, RGBA color, float x, float y,
              HorizontalAlignment horizontal = HorizontalAlignment::left,
              VerticalAlignment vertical = VerticalAlignment::baseline) noexcept;

// ---- implementation ------------------------------------------------------------------------

namespace fontdetail {

/// floor(v) as an integer, v limited to +-2^30 (NaN as 0) so that pixel boxes stay in range.
inline int32_t floorToInt(float v) noexcept
{
    if (!(v > -1073741824.0f))
        return v != v ? 0 : -1073741824;
    if (v > 1073741824.0f)
        return 1073741824;
    return int32_t(std::floor(v));
}

inline int32_t ceilToInt(float v) noexcept
{
    return -floorToInt(-v);
}

} // namespace fontdetail

template <class Callback>
void Font::iterateCharacterPositions(std::string_view text, float fontSizePx,
                                     float letterSpacingPx, float fracX, float fracY,
                                     Callback&& callback) const noexcept
{
    if (!isValid())
        return;
    const float scale = scaleForPixelHeight(fontSizePx);
    const float spacing = std::isfinite(letterSpacingPx) ? letterSpacingPx : 0.0f;
    float penX = std::isfinite(fracX) ? fracX : 0.0f;
    const float penY = std::isfinite(fracY) ? fracY : 0.0f;
    const int32_t iy = fontdetail::floorToInt(penY);
    const float yShift = std::round((penY - float(iy)) * 8.0f) / 8.0f;
    uint32_t previous = 0xFFFF;
    size_t pos = 0;
    for (int32_t index = 0; pos < text.size(); ++index)
    {
        uint32_t codepoint = decodeUtf8(text, pos);
        if (index > 0)
            penX += float(face_.kernAdvance(previous, codepoint)) * scale;
        int32_t ix = fontdetail::floorToInt(penX);
        float xShift = std::round((penX - float(ix)) * 8.0f) / 8.0f;
        int32_t glyph = face_.glyphIndex(codepoint);
        int32_t x0, y0, x1, y1;
        box2i box = box2i::rectangle(ix, iy, ix, iy);
        if (face_.glyphBox(glyph, x0, y0, x1, y1))
        {
            using fontdetail::ceilToInt;
            using fontdetail::floorToInt;
            box = box2i::rectangle(ix + floorToInt(float(x0) * scale + xShift),
                                   iy + floorToInt(float(-y1) * scale + yShift),
                                   ix + ceilToInt(float(x1) * scale + xShift),
                                   iy + ceilToInt(float(-y0) * scale + yShift));
        }
        callback(index, codepoint, box, scale, xShift, yShift);
        penX += float(advanceWidth(glyph)) * scale + spacing;
        // Keep the pen where integer boxes stay representable.
        penX = std::fmax(std::fmin(penX, 1e9f), -1e9f);
        previous = codepoint;
    }
}

} // namespace tessix
