/*
 * Checks Font and fillText against stb_truetype, which is compiled into this test as a reference,
 * using DejaVu Sans loaded from the system fonts directory. The tests cover vertical and
 * horizontal metrics, kerning, byte-for-byte equality of cached glyph bitmaps at sub-pixel pen
 * positions, glyph cache reuse, clipping at the surface's edges, alignment, alpha blending, UTF-8
 * decoding with U+FFFD replacement, and fonts with patched bytes. Those patched fonts are copies
 * of the loaded file, altered through helpers that read the sfnt table directory. Such fonts must
 * either be refused or draw nothing, and refused fonts must not draw, measure or report an
 * x-height.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tessix/graphics/font.h"

// The reference: the parser's own sub-pixel rendering, compiled into this test on its own.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace tessix {
namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::vector<uint8_t>& dejaVu()
{
    // The lambda runs once, on first use. A missing file leaves the shared vector empty, and SetUp
    // reports that.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        if (FILE* f = fopen(kFontPath, "rb"))
        {
            uint8_t chunk[65536];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
                b.insert(b.end(), chunk, chunk + n);
            fclose(f);
        }
        return b;
    }();
    return bytes;
}

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dejaVu().empty()) << "needs fonts-dejavu-core: " << kFontPath;
        // The reference parser reads the same bytes, at font index 0.
        ASSERT_TRUE(stbtt_InitFont(&reference, dejaVu().data(), 0));
    }
    stbtt_fontinfo reference{};
};

// A packed RGBA target like TestImage in the drawing tests, transparent black by default.
struct Surface
{
    std::vector<RGBA> pixels;
    ImageRef<RGBA> view;
    Surface(int w, int h, RGBA fill = rgba(0, 0, 0, 0)) : pixels(size_t(w * h), fill)
    {
        view.w = w;
        view.h = h;
        view.pitch = int64_t(w) * 4;
        view.pixels = pixels.data();
    }
};

// ---- glyph bitmaps ------------------------------------------------------------------------

TEST_F(FontTest, MetricsComeFromTheHorizontalHeader)
{
    Font font(dejaVu().data(), dejaVu().size());
    ASSERT_TRUE(font.isValid());
    int ascent, descent, lineGap;
    stbtt_GetFontVMetrics(&reference, &ascent, &descent, &lineGap);
    EXPECT_EQ(font.ascent, ascent);
    EXPECT_EQ(font.descent, descent);
    EXPECT_EQ(font.lineGap, lineGap);
    // The descent is negative, so ascent - descent is the full vertical extent, and a 12 px size
    // scales that extent to 12 px.
    EXPECT_FLOAT_EQ(font.scaleForPixelHeight(12.0f), 12.0f / float(ascent - descent));
    // Space, U+2019 and U+FFFD are included alongside letters. Each advance is compared through
    // the font's own glyph lookup.
    for (int cp : {int('A'), int('x'), int(' '), 0x2019, 0xFFFD})
    {
        int advance, bearing;
        stbtt_GetGlyphHMetrics(&reference, stbtt_FindGlyphIndex(&reference, cp), &advance,
                               &bearing);
        EXPECT_EQ(font.advanceWidth(font.face().glyphIndex(uint32_t(cp))), advance) << cp;
    }
    int x0, y0, x1, y1;
    ASSERT_TRUE(stbtt_GetGlyphBox(&reference, stbtt_FindGlyphIndex(&reference, 'x'), &x0, &y0,
                                  &x1, &y1));
    // The x-height is the top of the box of 'x', in font units, times the pixel scale.
    EXPECT_FLOAT_EQ(font.getHeightOfx(20.0f), float(y1) * font.scaleForPixelHeight(20.0f));
}

TEST_F(FontTest, KerningComesFromTheKernTable)
{
    Font font(dejaVu().data(), dejaVu().size());
    int nonZero = 0;
    for (auto [a, b] : {std::pair{'A', 'V'}, {'T', 'o'}, {'L', 'T'}, {'a', 'b'}, {'V', 'a'}})
    {
        int expected = stbtt__GetGlyphKernInfoAdvance(&reference,
                                                      stbtt_FindGlyphIndex(&reference, a),
                                                      stbtt_FindGlyphIndex(&reference, b));
        EXPECT_EQ(font.face().kernAdvance(uint32_t(a), uint32_t(b)), expected) << a << b;
        nonZero += expected != 0;
    }
    // At least one pair must kern, so the equality checks are not all trivially comparing zeros.
    EXPECT_GT(nonZero, 0);
}

// Each case gives a text, a pixel size and the fractional pen offsets within one pixel.
struct GlyphCase
{
    const char* text;
    float sizePx;
    float fracX, fracY;
};

class GlyphBitmaps : public FontTest, public ::testing::WithParamInterface<GlyphCase>
{
};

TEST_P(GlyphBitmaps, EqualTheParsersSubpixelRendering)
{
    const GlyphCase& c = GetParam();
    Font font(dejaVu().data(), dejaVu().size());
    const float expectedScale = c.sizePx / float(font.ascent - font.descent);
    int checked = 0;
    font.iterateCharacterPositions(
        c.text, c.sizePx, 0.0f, c.fracX, c.fracY,
        [&](int32_t, uint32_t cp, box2i box, float scale, float xShift, float yShift) {
            // Every glyph callback must report exactly size / (ascent - descent) as its scale.
            EXPECT_EQ(scale, expectedScale);
            // The horizontal shift must be a multiple of 1/8. Multiplying it by 8 must give a
            // whole number.
            EXPECT_EQ(xShift * 8.0f, std::round(xShift * 8.0f));
            int glyph = stbtt_FindGlyphIndex(&reference, int(cp));
            int bx0, by0, bx1, by1;
            stbtt_GetGlyphBitmapBoxSubpixel(&reference, glyph, scale, scale, xShift, yShift,
                                            &bx0, &by0, &bx1, &by1);
            // Glyphs without ink, such as the space, get an empty box and are skipped.
            if (box.empty())
                return;
            // The pixel box is the parser's, relative to the integer pen.
            EXPECT_EQ(box.width(), bx1 - bx0) << cp;
            EXPECT_EQ(box.height(), by1 - by0) << cp;
            // Fetches the cached 8-bit bitmap for this glyph key. stbtt renders the same glyph,
            // scale and shifts into a buffer whose stride equals the width.
            ImageRef<L8> cached = font.glyphCache.requestGlyph(GlyphKey{cp, scale, xShift, yShift},
                                                              box.width(), box.height());
            std::vector<uint8_t> expected(size_t(box.width() * box.height()), 0);
            stbtt_MakeGlyphBitmapSubpixel(&reference, expected.data(), box.width(),
                                          box.height(), box.width(), scale, scale, xShift,
                                          yShift, glyph);
            // The pitch must equal the width, because memcmp compares the whole bitmap as one
            // contiguous block.
            ASSERT_EQ(cached.pitch, box.width());
            EXPECT_EQ(0, memcmp(cached.pixels, expected.data(), expected.size())) << cp;
            ++checked;
        });
    // At least one glyph must have been compared, so the test cannot pass vacuously.
    EXPECT_GT(checked, 0);
}

const GlyphCase kGlyphCases[] = {
    {"Sarvello 2", 12.0f, 0.0f, 0.0f},
    {"Hz dB", 17.5f, 0.375f, 0.5f},
    {"@&%gjQ", 31.0f, 0.95f, 0.2f},
    {"\xE2\x80\x99\xC3\xA9\xEF\xBF\xBD", 9.0f, 0.1f, 0.9f},   // U+2019 U+00E9 U+FFFD
};

INSTANTIATE_TEST_SUITE_P(Cases, GlyphBitmaps, ::testing::ValuesIn(kGlyphCases));

TEST_F(FontTest, PenFractionRoundsToEighths)
{
    Font font(dejaVu().data(), dejaVu().size());
    // The -1 start value makes the check fail if the callback never runs.
    float firstShift = -1.0f;
    font.iterateCharacterPositions("A", 12.0f, 0.0f, 0.95f, 0.0f,
                                   [&](int32_t, uint32_t, box2i, float, float xShift, float) {
                                       firstShift = xShift;
                                   });
    EXPECT_EQ(firstShift, 1.0f);   // round(7.6) / 8
}

// ---- caching -----------------------------------------------------------------------------

TEST_F(FontTest, SameTextTwiceRendersNoNewGlyph)
{
    // The second identical draw must add no cache entries and must produce identical pixels.
    Font font(dejaVu().data(), dejaVu().size());
    Surface a(120, 40), b(120, 40);
    fillText(a.view, font, "Pitch 440 Hz", 14.0f, 0.5f, rgba(255, 255, 255, 255), 3.25f, 20.5f);
    uint64_t cached = font.glyphCache.length();
    EXPECT_GE(cached, 8u);   // distinct glyphs with ink, some at different shifts
    fillText(b.view, font, "Pitch 440 Hz", 14.0f, 0.5f, rgba(255, 255, 255, 255), 3.25f, 20.5f);
    EXPECT_EQ(font.glyphCache.length(), cached);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST_F(FontTest, TextOutsideTheSurfaceStillCachesItsGlyphs)
{
    Font font(dejaVu().data(), dejaVu().size());
    Surface s(32, 16, rgba(9, 9, 9, 9));
    // The pen at (500, -300) is far outside the 32 x 16 surface. Each of the three glyphs is still
    // cached once, and no pixel changes.
    fillText(s.view, font, "abc", 12.0f, 0.0f, rgba(255, 0, 0, 255), 500.0f, -300.0f);
    EXPECT_EQ(font.glyphCache.length(), 3u);
    for (RGBA p : s.pixels)
        EXPECT_EQ(p, rgba(9, 9, 9, 9));
}

TEST_F(FontTest, PartlyOutsideDrawsOnlyTheInsidePixels)
{
    // Drawing at the surface's edge equals drawing into a larger surface and cropping.
    Font font(dejaVu().data(), dejaVu().size());
    Surface big(60, 40, rgba(20, 30, 40, 50));
    Surface small(30, 20, rgba(20, 30, 40, 50));
    // The small surface's pen is the big one's moved by (-20, -20), with the same fractions. So
    // small pixel (x, y) must equal big pixel (x + 20, y + 20).
    fillText(big.view, font, "Wave", 16.0f, 0.0f, rgba(250, 200, 100, 255), 10.5f, 30.25f);
    fillText(small.view, font, "Wave", 16.0f, 0.0f, rgba(250, 200, 100, 255), -9.5f, 10.25f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(small.pixels[size_t(y * 30 + x)], big.pixels[size_t((y + 20) * 60 + x + 20)])
                << x << "," << y;
}

// ---- alignment and blending -----------------------------------------------------------------

TEST_F(FontTest, CentringMovesTheOriginByHalfTheMeasuredBox)
{
    Font font(dejaVu().data(), dejaVu().size());
    for (const char* text : {"Key", "C#", "-12.5 dB", "j"})
    {
        // The expected offsets come from the measured box of each text.
        box2i b = font.measureText(text, 13.0f, 1.0f);
        Surface centred(80, 60), placed(80, 60);
        fillText(centred.view, font, text, 13.0f, 1.0f, rgba(255, 255, 255, 255), 40.75f, 30.5f,
                 HorizontalAlignment::center, VerticalAlignment::center);
        // The same text with its pen moved by the truncated half sums, same fractions.
        int dx = (b.min.x + b.max.x) / 2;
        int dy = (b.min.y + b.max.y) / 2;
        fillText(placed.view, font, text, 13.0f, 1.0f, rgba(255, 255, 255, 255),
                 float(40 - dx) + 0.75f, float(30 - dy) + 0.5f);
        EXPECT_EQ(centred.pixels, placed.pixels) << text;
        // Unknown alignment values behave as left and baseline.
        Surface odd(80, 60);
        // Out-of-range enum values such as HorizontalAlignment(7) must draw exactly like the
        // default left and baseline placement.
        fillText(odd.view, font, text, 13.0f, 1.0f, rgba(255, 255, 255, 255),
                 float(40 - dx) + 0.75f, float(30 - dy) + 0.5f, HorizontalAlignment(7),
                 VerticalAlignment(-3));
        EXPECT_EQ(odd.pixels, placed.pixels) << text;
    }
}

TEST_F(FontTest, BlendRoundsAndReplacesAlphaOverTheGlyphBox)
{
    Font font(dejaVu().data(), dejaVu().size());
    Surface s(40, 40, rgba(0, 0, 0, 0));
    // The ink is drawn with alpha 200 onto a fully transparent black surface.
    fillText(s.view, font, "I", 30.0f, 0.0f, rgba(255, 128, 0, 200), 10.0f, 30.0f);
    // The stem of "I" is fully covered somewhere: 255 over black gives 254.
    int full = 0, boxAlpha = 0;
    for (RGBA p : s.pixels)
    {
        full += p.r == 254 && p.g == 128 && p.b == 0;
        boxAlpha += p.a == 200;
        // Every pixel whose alpha is not 200 must be untouched. Drawing therefore writes only
        // inside glyph boxes, and it sets alpha 200 on every pixel there.
        if (p.a != 200)
        {
            EXPECT_EQ(p, rgba(0, 0, 0, 0));
        }
    }
    EXPECT_GT(full, 10);
    EXPECT_GT(boxAlpha, full);   // the whole box takes the alpha, inked or not
}

TEST_F(FontTest, EmptyTextDrawsAndMeasuresNothing)
{
    Font font(dejaVu().data(), dejaVu().size());
    // Empty text measures as an empty box, and even with centring it draws nothing.
    EXPECT_EQ(font.measureText("", 12.0f, 0.0f), box2i{});
    Surface s(8, 8, rgba(1, 2, 3, 4));
    fillText(s.view, font, "", 12.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f, 6.0f,
             HorizontalAlignment::center, VerticalAlignment::center);
    for (RGBA p : s.pixels)
        EXPECT_EQ(p, rgba(1, 2, 3, 4));
}

// ---- UTF-8 ---------------------------------------------------------------------------------

struct Utf8Case
{
    const char* bytes;
    std::vector<uint32_t> codepoints;
};

TEST(Utf8, InvalidSequencesDecodeAsReplacement)
{
    // A truncated but otherwise valid prefix yields one U+FFFD, and the byte after it is decoded
    // normally. A lead byte followed by a byte outside its allowed range yields one U+FFFD for
    // each byte.
    const Utf8Case cases[] = {
        {"a\xC3\xA9z", {'a', 0xE9, 'z'}},
        {"\xF0\x9F\x8E\xB5", {0x1F3B5}},
        {"\x80", {0xFFFD}},
        {"\xC3", {0xFFFD}},                      // truncated
        {"\xE2\x82z", {0xFFFD, 'z'}},            // truncated, next byte kept
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},          // overlong
        {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // surrogate
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
        {"\xF5\xFF", {0xFFFD, 0xFFFD}},
    };
    for (const Utf8Case& c : cases)
    {
        std::string_view text(c.bytes);
        std::vector<uint32_t> got;
        size_t pos = 0;
        // The loop relies on each decodeUtf8 call advancing pos by at least one byte.
        while (pos < text.size())
            got.push_back(decodeUtf8(text, pos));
        EXPECT_EQ(got, c.codepoints) << c.bytes;
    }
}

TEST_F(FontTest, BadUtf8DrawsTheReplacementGlyph)
{
    Font font(dejaVu().data(), dejaVu().size());
    // The font must have a real U+FFFD glyph, or the drawn and reference texts could match without
    // showing anything.
    ASSERT_NE(font.face().glyphIndex(0xFFFD), 0);
    for (const char* bad : {"\xC3", "\x80", "\xED\xA0"})
    {
        Surface drawn(40, 30), reference(40, 30);
        std::string badText = std::string("x") + bad;
        std::string goodText = "x";
        // By the decoder rules above, the two-byte surrogate prefix becomes two replacement
        // characters, and each other bad input becomes one.
        goodText += strlen(bad) == 2 && bad[0] == '\xED' ? "\xEF\xBF\xBD\xEF\xBF\xBD" : "\xEF\xBF\xBD";
        fillText(drawn.view, font, badText, 18.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f, 22.0f);
        fillText(reference.view, font, goodText, 18.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f,
                 22.0f);
        EXPECT_EQ(drawn.pixels, reference.pixels) << bad;
    }
}

// ---- hostile fonts -----------------------------------------------------------------------

std::vector<uint8_t> patched(size_t offset, std::vector<uint8_t> bytes)
{
    // Copies the loaded font and overwrites bytes.size() bytes starting at offset.
    std::vector<uint8_t> font = dejaVu();
    for (size_t i = 0; i < bytes.size(); ++i)
        font[offset + i] = bytes[i];
    return font;
}

/// Offset of a table's directory record.
size_t recordOf(const char* tag)
{
    const auto& d = dejaVu();
    // In the sfnt header the table count is a big-endian 16-bit value at bytes 4 and 5. Records of
    // 16 bytes start at byte 12, each beginning with its 4-byte tag. The function returns 0 when
    // no record carries the tag.
    size_t count = size_t(d[4] << 8 | d[5]);
    for (size_t i = 0; i < count; ++i)
        if (memcmp(&d[12 + 16 * i], tag, 4) == 0)
            return 12 + 16 * i;
    return 0;
}

size_t tableOf(const char* tag)
{
    const auto& d = dejaVu();
    size_t r = recordOf(tag);
    // A table's file offset is the big-endian 32-bit field at bytes 8 to 11 of its directory
    // record.
    return size_t(d[r + 8]) << 24 | size_t(d[r + 9]) << 16 | size_t(d[r + 10]) << 8 | d[r + 11];
}

TEST_F(FontTest, DamagedFontsAreRefused)
{
    const auto& good = dejaVu();
    // Each of these fonts must be invalid, draw no pixels, measure an empty box and report an
    // x-height of 0.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {0, 1, 0, 0},
        std::vector<uint8_t>(good.begin(), good.begin() + 1000),            // truncated
        patched(recordOf("glyf") + 12, {0x7F, 0xFF, 0xFF, 0xFF}),            // length past end
        patched(recordOf("hhea") + 8, {0x00, 0x0F, 0xFF, 0xF0}),             // offset past end
        patched(recordOf("hhea"), {'x', 'x', 'x', 'x'}),                    // no hhea
        patched(tableOf("hhea") + 34, {0, 0}),                               // zero metrics
        patched(tableOf("maxp") + 4, {0xFF, 0xFF}),                          // loca too short
        patched(tableOf("head") + 50, {0, 7}),                               // bad loca format
        patched(4, {0xFF, 0xFF}),                                            // directory too long
    };
    for (size_t i = 0; i < bad.size(); ++i)
    {
        Font font(bad[i].data(), bad[i].size());
        EXPECT_FALSE(font.isValid()) << i;
        Surface s(16, 16, rgba(5, 5, 5, 5));
        fillText(s.view, font, "abc", 12.0f, 0.0f, rgba(255, 255, 255, 255), 1.0f, 12.0f);
        EXPECT_EQ(font.measureText("abc", 12.0f, 0.0f), box2i{});
        EXPECT_EQ(font.getHeightOfx(12.0f), 0.0f);
        for (RGBA p : s.pixels)
            ASSERT_EQ(p, rgba(5, 5, 5, 5));
    }
}

/// DejaVu with its format 12 character map hidden (its Windows record renamed), so that the
/// parser uses the format 4 map, and then `bytes` written at `offset` of that map.
std::vector<uint8_t> withFormat4Map(size_t offset, std::vector<uint8_t> bytes)
{
    std::vector<uint8_t> font = dejaVu();
    const size_t cmap = tableOf("cmap");
    // The cmap header holds its record count at bytes 2 and 3. Records of 8 bytes follow from byte
    // 4: a 16-bit platform ID, a 16-bit encoding ID and a 32-bit offset from the start of the cmap
    // table.
    const size_t records = size_t(font[cmap + 2] << 8 | font[cmap + 3]);
    size_t format4 = 0;
    for (size_t i = 0; i < records; ++i)
    {
        uint8_t* r = &font[cmap + 4 + 8 * i];
        const size_t at =
            cmap + (size_t(r[4]) << 24 | size_t(r[5]) << 16 | size_t(r[6]) << 8 | r[7]);
        // Only the record with platform 3 and encoding 10 is altered. Any other record whose
        // subtable starts with the format number 4 is remembered as the target.
        if (r[0] == 0 && r[1] == 3 && r[2] == 0 && r[3] == 10)
            r[3] = 0xFF; // no longer an encoding the parser picks
        else if (font[at] == 0 && font[at + 1] == 4)
            format4 = at;
    }
    // Checks that a format 4 subtable was found before the patch bytes are written relative to it.
    EXPECT_NE(format4, 0u);
    for (size_t i = 0; i < bytes.size(); ++i)
        font[format4 + offset + i] = bytes[i];
    return font;
}

TEST_F(FontTest, Format4SearchFieldsMustStayInsideTheSegments)
{
    // The parser's binary search trusts the header's search range and range shift.
    struct Case
    {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    const Case cases[] = {
        {"as shipped", 0, {}, true},
        {"range shift past the segments", 12, {0xFF, 0xFE}, false},
        {"search range past the segments", 8, {0xFF, 0xFE}, false},
        {"no segments", 6, {0, 0}, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = withFormat4Map(c.offset, c.bytes);
        Font font(bytes.data(), bytes.size());
        EXPECT_EQ(font.isValid(), c.valid) << c.name;
        Surface s(40, 20);
        // Every case draws text, including a character beyond ASCII, even when the font is
        // refused. Only the intact case compares its glyph lookup with the reference.
        fillText(s.view, font, "abc\xE2\x82\xAC", 12.0f, 0.0f, rgba(255, 255, 255, 255), 1.0f,
                 14.0f);
        if (c.valid)
        {
            EXPECT_EQ(font.face().glyphIndex('a'), stbtt_FindGlyphIndex(&reference, 'a'));
        }
    }
}

TEST_F(FontTest, GlyphsTheParserMisreadsAreDamaged)
{
    const int a = stbtt_FindGlyphIndex(&reference, 'a');
    const int eAcute = stbtt_FindGlyphIndex(&reference, 0xE9);
    // stbtt gives the file offset of each glyph's outline data. Both offsets must be positive for
    // the patches below to land inside a glyph.
    const int aAt = stbtt__GetGlyfOffset(&reference, a);
    const int eAcuteAt = stbtt__GetGlyfOffset(&reference, eAcute);
    ASSERT_GT(aAt, 0);
    ASSERT_GT(eAcuteAt, 0);
    // A contour count of -1 in the glyph header marks a composite glyph, which the second case
    // relies on.
    ASSERT_EQ(int16_t(dejaVu()[size_t(eAcuteAt)] << 8 | dejaVu()[size_t(eAcuteAt) + 1]), -1)
        << "U+00E9 is a composite glyph";
    // The first component's flags follow the 10-byte glyph header. Byte 11 is their low byte, and
    // clearing bit value 2 switches the component's arguments from x/y offsets to point numbers.
    const uint8_t firstFlags = dejaVu()[size_t(eAcuteAt) + 11];

    struct Case
    {
        const char* name;
        int glyph;
        const char* text;
        std::vector<uint8_t> font;
    };
    const Case cases[] = {
        // One contour of one off-curve point: the parser looks at the point after it.
        {"last contour one off-curve point", a, "a",
         patched(size_t(aAt), {0, 1, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0, 0, 0, 0x00, 0, 50, 0, 50})},
        // A component placed by matching points instead of x/y offsets.
        {"component placed by points", eAcute, "\xC3\xA9",
         patched(size_t(eAcuteAt) + 11, {uint8_t(firstFlags & ~2)})},
    };
    for (const Case& c : cases)
    {
        Font font(c.font.data(), c.font.size());
        // The font as a whole stays valid. Only the patched glyph must report no box and draw
        // nothing, while 'b' still draws, so the damage stays with that one glyph.
        ASSERT_TRUE(font.isValid()) << c.name;
        int32_t x0, y0, x1, y1;
        EXPECT_FALSE(font.face().glyphBox(c.glyph, x0, y0, x1, y1)) << c.name;
        Surface damaged(30, 30, rgba(5, 5, 5, 5));
        fillText(damaged.view, font, c.text, 24.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f, 24.0f);
        for (RGBA p : damaged.pixels)
            ASSERT_EQ(p, rgba(5, 5, 5, 5)) << c.name;
        // Other glyphs still draw.
        Surface other(30, 30, rgba(5, 5, 5, 5));
        fillText(other.view, font, "b", 24.0f, 0.0f, rgba(255, 255, 255, 255), 2.0f, 24.0f);
        EXPECT_NE(other.pixels, damaged.pixels) << c.name;
    }
}

TEST_F(FontTest, DegenerateVerticalMetricsDivideByNothing)
{
    // ascent == descent (both 0): no scale, so nothing is drawn and the pen stays put.
    auto flat = patched(tableOf("hhea") + 4, {0, 0, 0, 0});
    Font font(flat.data(), flat.size());
    ASSERT_TRUE(font.isValid());
    // A zero vertical extent gives a scale of 0 instead of a division by zero.
    EXPECT_EQ(font.scaleForPixelHeight(12.0f), 0.0f);
    Surface s(16, 16, rgba(5, 5, 5, 5));
    fillText(s.view, font, "abc", 12.0f, 0.0f, rgba(255, 255, 255, 255), 1.0f, 12.0f,
             HorizontalAlignment::center, VerticalAlignment::center);
    for (RGBA p : s.pixels)
        ASSERT_EQ(p, rgba(5, 5, 5, 5));
    EXPECT_EQ(font.getHeightOfx(12.0f), 0.0f);
}

TEST_F(FontTest, HostileSizesAndPositions)
{
    // Covers a NaN size, a huge size and fraction, a NaN pen, extreme pens with centring, and a
    // negative size. Nothing is checked except that every call returns.
    Font font(dejaVu().data(), dejaVu().size());
    Surface s(16, 16, rgba(5, 5, 5, 5));
    const float nan = std::nanf("");
    fillText(s.view, font, "abc", nan, 0.0f, rgba(255, 255, 255, 255), 1.0f, 12.0f);
    fillText(s.view, font, "abc", 1e30f, 1e30f, rgba(255, 255, 255, 255), 1.0f, 12.0f);
    fillText(s.view, font, "abc", 12.0f, nan, rgba(255, 255, 255, 255), nan, 12.0f);
    fillText(s.view, font, "abc", 12.0f, -1e30f, rgba(255, 255, 255, 255), -1e30f, 1e30f,
             HorizontalAlignment::center, VerticalAlignment::center);
    fillText(s.view, font, "abc", -5.0f, 0.0f, rgba(255, 255, 255, 255), 1.0f, 12.0f);
    SUCCEED();
}

} // namespace
} // namespace tessix
