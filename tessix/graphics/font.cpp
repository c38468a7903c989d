/*
 * Turns UTF-8 text into positioned glyph boxes and blends their coverage into RGBA images. The
 * constructor reads the vertical metrics and the location of hmtx from the face.
 * iterateCharacterPositions combines scaleForPixelHeight, kerning and advanceWidth into a pixel
 * box per character; measureText takes the union of these boxes and fillText draws them. Coverage
 * bitmaps come from a GlyphCache keyed by code point, scale and eighth-pixel shifts, so fillText
 * holds the font's mutex across both measuring and drawing.
 */
#include "tessix/graphics/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tessix/core/heap.h"

namespace tessix {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
// Far beyond any text on screen; keeps glyph boxes and their areas in integer range.
constexpr float kMaxFontSizePx = 16384.0f;

// Big-endian reads, the byte order of TrueType tables.
int16_t readS16(const uint8_t* p) noexcept
{
    return int16_t(uint16_t(p[0] << 8 | p[1]));
}

uint16_t readU16(const uint8_t* p) noexcept
{
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

// Requires pos < text.size(), which every caller's loop keeps. A rejected lead byte (0x80-0xC1 or
// above 0xF4) consumes one byte. Example: E2 82 AC gives cp 0x2, then 0x2 << 6 | 0x02 = 0x82, then
// 0x82 << 6 | 0x2C = 0x20AC, with pos advanced by 3.
uint32_t decodeUtf8(std::string_view text, size_t& pos) noexcept
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    uint8_t lead = s[pos++];
    if (lead < 0x80)
        return lead;
    int extra;
    uint32_t cp;
    uint8_t lo = 0x80, hi = 0xBF;   // allowed range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        extra = 1;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        extra = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;      // no overlong forms
        if (lead == 0xED)
            hi = 0x9F;      // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        extra = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;      // nothing above U+10FFFF
    }
    else
    {
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i)
    {
        if (pos >= n)
            return kReplacement;
        uint8_t c = s[pos];
        // Only the first continuation byte has the narrowed range; later ones accept all of
        // 0x80-0xBF.
        uint8_t low = i == 0 ? lo : 0x80;
        uint8_t high = i == 0 ? hi : 0xBF;
        // Example: E0 80 fails here because 0x80 < lo = 0xA0, having consumed only E0.
        if (c < low || c > high)
            return kReplacement;   // the offending byte starts the next character
        cp = cp << 6 | (c & 0x3F);
        ++pos;
    }
    return cp;
}

GlyphCache::~GlyphCache()
{
    // Each value is a block allocated in requestGlyph; the face is not owned.
    for (auto& pair : map)
        free(pair.value);
}

ImageRef<L8> GlyphCache::requestGlyph(const GlyphKey& key, int32_t w, int32_t h) noexcept
{
    ImageRef<L8> view;
    // The side limit bounds one bitmap to 2048 x 2048 bytes and rejects empty boxes.
    if (w <= 0 || h <= 0 || w > kMaxGlyphSide || h > kMaxGlyphSide)
        return view;
    uint8_t** found = map.find(key);
    uint8_t* bitmap;
    if (found != nullptr)
    {
        bitmap = *found;
    }
    else
    {
        bitmap = static_cast<uint8_t*>(safeMalloc(size_t(w) * size_t(h)));
        // Without a face the glyph is stored as zero coverage and blends as nothing.
        if (face != nullptr)
            face->renderGlyph(bitmap, w, h, w, key.scale, key.xShift, key.yShift,
                              face->glyphIndex(key.codepoint));
        else
            memset(bitmap, 0, size_t(w) * size_t(h));
        // From here the map owns the bitmap until the destructor.
        map.opIndexAssign(bitmap, key);
    }
    view.w = w;
    view.h = h;
    view.pitch = w;
    view.pixels = reinterpret_cast<L8*>(bitmap);
    return view;
}

Font::Font(const void* data, size_t length) noexcept
{
    // Initialised before the face is opened, so the mutex exists even when the bytes fail and the
    // constructor returns early.
    mutex.lazyThreadSafeInitialization();
    if (!face_.open(static_cast<const uint8_t*>(data), length))
        return;
    glyphCache.face = &face_;
    TrueTypeTable hhea = face_.table("hhea");
    // hhea layout: ascender at byte 4, descender at 6, line gap at 8, count of long horizontal
    // metrics at 34.
    const uint8_t* h = face_.data() + hhea.offset;
    ascent = readS16(h + 4);
    descent = readS16(h + 6);
    lineGap = readS16(h + 8);
    horizontalMetrics_ = readU16(h + 34);
    hmtx_ = face_.table("hmtx");
}

Font::~Font() = default;

float Font::scaleForPixelHeight(float fontSizePx) const noexcept
{
    // descent is negative in font units: ascent 800 and descent -200 give extent 1000, so size 20
    // gives scale 0.02.
    int32_t extent = ascent - descent;
    if (extent <= 0 || !(fontSizePx > 0.0f))
        return 0.0f;
    // The negated test above also sends NaN to 0; sizes are clamped, so 1e6 with extent 1000 gives
    // 16.384.
    return std::min(fontSizePx, kMaxFontSizePx) / float(extent);
}

float Font::getHeightOfx(float fontSizePx) const noexcept
{
    if (!isValid())
        return 0.0f;
    float scale = scaleForPixelHeight(fontSizePx);
    int32_t glyph = face_.glyphIndex('x');
    int32_t x0, y0, x1, y1;
    // y1 is the top of the outline above the baseline; glyph 0 (no mapping) falls back to ascent.
    if (glyph != 0 && face_.glyphBox(glyph, x0, y0, x1, y1))
        return float(y1) * scale;
    return float(ascent) * scale;
}

int32_t Font::advanceWidth(int32_t glyph) const noexcept
{
    if (!isValid() || horizontalMetrics_ == 0 || glyph < 0)
        return 0;
    // hmtx holds 4-byte records (advance, then left side bearing); with 10 records glyph 15 reads
    // record 9 at offset 36.
    uint32_t entry = std::min(uint32_t(glyph), horizontalMetrics_ - 1);
    return readU16(face_.data() + hmtx_.offset + 4 * entry);
}

box2i Font::measureText(std::string_view text, float fontSizePx, float letterSpacingPx,
                        float fracX, float fracY) const noexcept
{
    box2i area{};
    // Index 0 replaces the zero box, so the origin is not forced into the result.
    iterateCharacterPositions(text, fontSizePx, letterSpacingPx, fracX, fracY,
                              [&](int32_t index, uint32_t, box2i box, float, float, float) {
                                  // extendArea: a plain union of the corners, so the pen
                                  // positions of blank glyphs count too.
                                  if (index == 0)
                                  {
                                      area = box;
                                      return;
                                  }
                                  area.min.x = std::min(area.min.x, box.min.x);
                                  area.min.y = std::min(area.min.y, box.min.y);
                                  area.max.x = std::max(area.max.x, box.max.x);
                                  area.max.y = std::max(area.max.y, box.max.y);
                              });
    return area;
}

void fillText(ImageRef<RGBA> surface, Font& font, std::string_view text, float fontSizePx,
              float letterSpacingPx, RGBA color, float x, float y,
              HorizontalAlignment horizontal, VerticalAlignment vertical) noexcept
{
    if (!font.isValid() || !std::isfinite(x) || !std::isfinite(y))
        return;
    // Held across measuring and drawing because requestGlyph mutates the shared cache.
    MutexLock lock(font.mutex);
    // Measured at fraction 0, so alignment ignores the sub-pixel pen offset.
    box2i measured = font.measureText(text, fontSizePx, letterSpacingPx, 0.0f, 0.0f);
    int32_t ox = fontdetail::floorToInt(x);
    int32_t oy = fontdetail::floorToInt(y);
    // Centring divides the sum with truncation toward zero, in 64 bits.
    if (horizontal == HorizontalAlignment::center)
        ox = int32_t(std::clamp<int64_t>(
            int64_t(ox) - (int64_t(measured.min.x) + measured.max.x) / 2, INT32_MIN / 2,
            INT32_MAX / 2));
    // Example: min.y -15 and max.y 5 sum to -10, so oy grows by 5 and the measured middle lands on
    // floor(y).
    if (vertical == VerticalAlignment::center)
        oy = int32_t(std::clamp<int64_t>(
            int64_t(oy) - (int64_t(measured.min.y) + measured.max.y) / 2, INT32_MIN / 2,
            INT32_MAX / 2));
    // x 10.3 gives ox 10 and fracX 0.3; boxes are relative to the integer origin, with the
    // fraction carried in the pen.
    const float fracX = x - std::floor(x);
    const float fracY = y - std::floor(y);

    auto drawCharacter = [&](int32_t, uint32_t codepoint, box2i box, float scale, float xShift,
                             float yShift) {
        if (box.empty())
            return;
        ImageRef<L8> bitmap =
            font.glyphCache.requestGlyph(GlyphKey{codepoint, scale, xShift, yShift},
                                         box.width(), box.height());
        if (bitmap.isEmpty())
            return;
        // 64-bit so origins near the clamp limits cannot overflow before clipping.
        int64_t left = int64_t(box.min.x) + ox;
        int64_t top = int64_t(box.min.y) + oy;
        int64_t x0 = std::max<int64_t>(left, 0);
        int64_t y0 = std::max<int64_t>(top, 0);
        // Clip to the surface; coverage is then read at px - left and py - top.
        int64_t x1 = std::min<int64_t>(left + bitmap.w, surface.w);
        int64_t y1 = std::min<int64_t>(top + bitmap.h, surface.h);
        for (int64_t py = y0; py < y1; ++py)
        {
            RGBA* row = surface.scanline(int32_t(py));
            const uint8_t* coverage =
                reinterpret_cast<const uint8_t*>(bitmap.scanline(int32_t(py - top)));
            for (int64_t px = x0; px < x1; ++px)
            {
                uint32_t c = coverage[px - left];
                RGBA& d = row[px];
                // Example: d.r 0, color.r 255, c 128 gives (32640 + 128) >> 8 = 128.
                d.r = uint8_t((d.r * (255 - c) + color.r * c + 128) >> 8);
                d.g = uint8_t((d.g * (255 - c) + color.g * c + 128) >> 8);
                d.b = uint8_t((d.b * (255 - c) + color.b * c + 128) >> 8);
                // Alpha is replaced for every pixel of the clipped box, zero coverage included.
                d.a = color.a;
            }
        }
    };
    font.iterateCharacterPositions(text, fontSizePx, letterSpacingPx, fracX, fracY,
                                   drawCharacter);
}

} // namespace tessix
