// Bitmap-font text: cell sizes per font and scale, the glyph bits as documented ("A" of the
// small font), every glyph row and column covering the same number of pixels at scale 2 (the
// first row once and the last row dropped was the old mapping's fault), no glyph shrunk below
// its own size (a 5 x 5 glyph in 4 x 4 pixels loses a row and a column: "B" reads as "D"),
// per-pixel clipping at every edge, the blend, and input that must draw nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tavrin/gui/dosfont.h"

namespace
{

using tavrin::DOSFontType;
using tavrin::drawDOSText;
using tessix::RGBA;

constexpr RGBA kBack{20, 40, 60, 7};
constexpr RGBA kInk{255, 255, 255, 255};

struct Canvas
{
    int w, h;
    std::vector<RGBA> pixels;
    Canvas(int width, int height)
        : w(width)
        , h(height)
        , pixels(static_cast<size_t>(width * height), kBack)
    {
    }
    tessix::ImageRef<RGBA> ref()
    {
        return {w, h, static_cast<int64_t>(w * sizeof(RGBA)), pixels.data()};
    }
    bool inked(int x, int y) const { return !(pixels[static_cast<size_t>(y * w + x)] == kBack); }
    // Bounding box of changed pixels: x0, y0, x1, y1 (exclusive); all -1 when none.
    std::vector<int> extent() const
    {
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inked(x, y))
                {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        if (x1 < 0)
            return {-1, -1, -1, -1};
        return {x0, y0, x1, y1};
    }
};

TEST(DOSFont, SmallFontLetterAIsAsDocumented)
{
    const uint8_t* a = tavrin::dosFontGlyph(DOSFontType::verySmall, 'A');
    ASSERT_NE(a, nullptr);
    const uint8_t expected[5] = {0x06, 0x09, 0x0F, 0x09, 0x09};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(a[r], expected[r]) << r;
    EXPECT_EQ(tavrin::dosFontGlyph(static_cast<DOSFontType>(3), 'A'), nullptr);
}

TEST(DOSFont, EveryPrintableCharacterHasAGlyphInEveryFont)
{
    for (auto type : {DOSFontType::verySmall, DOSFontType::small, DOSFontType::large})
    {
        int columns, rows;
        tavrin::dosFontCellSize(type, &columns, &rows);
        for (int c = 33; c <= 126; ++c)
        {
            const uint8_t* g = tavrin::dosFontGlyph(type, static_cast<uint8_t>(c));
            int bits = 0;
            for (int r = 0; r < rows; ++r)
            {
                bits += __builtin_popcount(g[r]);
                EXPECT_EQ(g[r] >> columns, 0) << "bits beyond the cell";
            }
            EXPECT_GT(bits, 0) << static_cast<int>(type) << " '" << static_cast<char>(c) << "'";
        }
        const uint8_t* space = tavrin::dosFontGlyph(type, ' ');
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(space[r], 0);
    }
}

struct CellCase
{
    DOSFontType type;
    float scale;
    int cellW, cellH;
};

class DOSCells : public testing::TestWithParam<CellCase>
{
};

// "HH" at (0, 0) with spacing 0: the ink spans two cells, and the second H starts exactly one
// cell width after the first (H fills its glyph's whole height).
TEST_P(DOSCells, CellSizes)
{
    const CellCase& c = GetParam();
    Canvas canvas(64, 64);
    drawDOSText(canvas.ref(), c.type, "H", kInk, 0, 0, 0, c.scale);
    std::vector<int> one = canvas.extent();
    Canvas two(64, 64);
    drawDOSText(two.ref(), c.type, "HH", kInk, 0, 0, 0, c.scale);
    std::vector<int> both = two.extent();
    EXPECT_EQ(both[2] - one[2], c.cellW) << "advance = cell width";
    EXPECT_LE(one[3], c.cellH);
    Canvas spaced(64, 64);
    drawDOSText(spaced.ref(), c.type, "HH", kInk, 0, 0, 3, c.scale);
    EXPECT_EQ(spaced.extent()[2] - one[2], c.cellW + 3);
}

INSTANTIATE_TEST_SUITE_P(Table, DOSCells,
                         testing::Values(CellCase{DOSFontType::verySmall, 1.0f, 5, 5},
                                         CellCase{DOSFontType::verySmall, 0.75f, 5, 5},
                                         CellCase{DOSFontType::small, 0.5f, 8, 8},
                                         CellCase{DOSFontType::verySmall, 2.0f, 10, 10},
                                         CellCase{DOSFontType::verySmall, 1.5f, 8, 8},
                                         CellCase{DOSFontType::small, 1.0f, 8, 8},
                                         CellCase{DOSFontType::small, 2.0f, 16, 16},
                                         CellCase{DOSFontType::large, 1.0f, 8, 16},
                                         CellCase{DOSFontType::large, 2.0f, 16, 32}));

TEST(DOSFont, ScaleTwoDoublesEveryRowAndColumn)
{
    Canvas one(8, 8), two(16, 16);
    drawDOSText(one.ref(), DOSFontType::verySmall, "A", kInk, 0, 0, 0, 1.0f);
    drawDOSText(two.ref(), DOSFontType::verySmall, "A", kInk, 0, 0, 0, 2.0f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(two.inked(x, y), one.inked(x / 2, y / 2)) << x << "," << y;
    // The glyph's last row (row 4) shows at scale 2 as pixel rows 8 and 9.
    EXPECT_TRUE(two.inked(2, 9));
    EXPECT_EQ(two.extent(), (std::vector<int>{2, 0, 10, 10}));
}

TEST(DOSFont, CellPixelsAreWhatTheTextUses)
{
    const struct
    {
        DOSFontType type;
        float scale;
        int w, h;
    } cases[] = {{DOSFontType::verySmall, 0.75f, 5, 5}, {DOSFontType::verySmall, 1.25f, 6, 6},
                 {DOSFontType::verySmall, 1.75f, 9, 9}, {DOSFontType::large, 0.1f, 8, 16},
                 {DOSFontType::large, 2.0f, 16, 32},    {DOSFontType::small, NAN, 0, 0},
                 {DOSFontType::small, 0.0f, 0, 0},      {static_cast<DOSFontType>(3), 1.0f, 0, 0}};
    for (const auto& c : cases)
    {
        int32_t w = -1, h = -1;
        tavrin::dosTextCellPixels(c.type, c.scale, &w, &h);
        EXPECT_EQ(w, c.w) << static_cast<int>(c.type) << " at " << c.scale;
        EXPECT_EQ(h, c.h) << static_cast<int>(c.type) << " at " << c.scale;
    }
}

// Below scale 1 every glyph keeps all its rows and columns: the text is the one of scale 1.
TEST(DOSFont, NeverShrinksBelowItsOwnCellSize)
{
    std::string printable;
    for (int c = 32; c <= 126; ++c)
        printable += static_cast<char>(c);
    for (auto type : {DOSFontType::verySmall, DOSFontType::small, DOSFontType::large})
        for (float scale : {0.75f, 0.5f, 0.99f, 1e-3f})
        {
            Canvas one(960, 20), small(960, 20);
            drawDOSText(one.ref(), type, printable, kInk, 0, 2, 1, 1.0f);
            drawDOSText(small.ref(), type, printable, kInk, 0, 2, 1, scale);
            EXPECT_TRUE(small.pixels == one.pixels) << static_cast<int>(type) << " at " << scale;
        }
}

TEST(DOSFont, ClipsPerPixelAtEveryEdge)
{
    const int offsets[][2] = {{-3, 0}, {0, -2}, {12, 0}, {0, 12}, {-7, -7}};
    for (const auto& o : offsets)
    {
        Canvas full(40, 40), clipped(14, 14);
        drawDOSText(full.ref(), DOSFontType::verySmall, "CORREC.", kInk, 13 + o[0], 13 + o[1], 1,
                    2.0f);
        drawDOSText(clipped.ref(), DOSFontType::verySmall, "CORREC.", kInk, o[0], o[1], 1, 2.0f);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x)
                ASSERT_EQ(clipped.inked(x, y), full.inked(13 + x, 13 + y))
                    << o[0] << "," << o[1] << " at " << x << "," << y;
    }
}

TEST(DOSFont, BlendsColourByItsAlphaAndTakesTheAlpha)
{
    Canvas canvas(8, 8);
    drawDOSText(canvas.ref(), DOSFontType::verySmall, "A", RGBA{200, 100, 0, 128}, 0, 0, 0, 1.0f);
    RGBA p = canvas.pixels[2]; // (2, 0) is set in "A"
    EXPECT_EQ(p.r, (200 * 128 + 20 * 127 + 128) >> 8);
    EXPECT_EQ(p.g, (100 * 128 + 40 * 127 + 128) >> 8);
    EXPECT_EQ(p.b, (0 * 128 + 60 * 127 + 128) >> 8);
    EXPECT_EQ(p.a, 128);
}

TEST(DOSFont, DrawsNothingForBadInput)
{
    const float scales[] = {0.0f, -1.0f, NAN, INFINITY};
    for (float s : scales)
    {
        Canvas canvas(16, 16);
        drawDOSText(canvas.ref(), DOSFontType::small, "A", kInk, 0, 0, 0, s);
        EXPECT_EQ(canvas.extent()[0], -1) << s;
    }
    Canvas canvas(16, 16);
    drawDOSText(canvas.ref(), static_cast<DOSFontType>(7), "A", kInk, 0, 0, 0, 1.0f);
    drawDOSText(canvas.ref(), DOSFontType::small, "AAAA", kInk, -2000000000, 0, 0, 1.0f);
    drawDOSText(canvas.ref(), DOSFontType::small, "AAAA", kInk, 2000000000, 2000000000,
                2000000000, 1e9f);
    drawDOSText(tessix::ImageRef<RGBA>{}, DOSFontType::small, "A", kInk, 0, 0, 0, 1.0f);
    EXPECT_EQ(canvas.extent()[0], -1);
}

} // namespace
