/*
 * Tests the anti-aliased drawing primitives of draw.h on small RGBA and 16-bit luminance images:
 * float and integer rectangles, single-pixel blends, vertical and horizontal ramps, soft discs and
 * ring sectors. Each test draws into a TestImage and compares its pixels with values built from
 * the library's own blendRGBA, blendL16 and coverageToAlpha16, so the expected values follow the
 * same rounding as the code under test. Clipping is checked by drawing into a cropped view and
 * comparing with the same shape drawn, offset, into an uncropped image. Hostile inputs such as
 * NaN, infinities and extreme integers must leave the pixels alone or simply return.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tessix/core/math.h"
#include "tessix/graphics/draw.h"

namespace tessix {
namespace {

// Owns its pixels in a vector and exposes a packed view over them. The pitch is in bytes, so a
// 4-pixel-wide RGBA image has a pitch of 16. at() indexes the vector directly in row-major order,
// so it still addresses the whole image after the view has been cropped elsewhere.
template <class P>
struct TestImage
{
    std::vector<P> pixels;
    ImageRef<P> view;
    TestImage(int w, int h, P fill) : pixels(size_t(w * h), fill)
    {
        view.w = w;
        view.h = h;
        view.pitch = int64_t(w) * int64_t(sizeof(P));
        view.pixels = pixels.data();
    }
    P& at(int x, int y) { return pixels[size_t(y * view.w + x)]; }
};

// Every channel differs between the background and the ink, so a blend at any coverage shows up in
// each channel.
const RGBA kBack = rgba(10, 20, 30, 40);
const RGBA kInk = rgba(200, 100, 50, 255);

// ---- aaFillRectFloat ------------------------------------------------------------------------

TEST(AaFillRectFloat, CornerEdgeAndInsideAlphaRGBA)
{
    // Runs both template variants. The unchecked call gets its corners swapped, from (2.5, 2.5) to
    // (0.5, 0.5), so it must order them itself to produce the same grid.
    for (bool checked : {true, false})
    {
        TestImage<RGBA> c(4, 4, kBack);
        if (checked)
            aaFillRectFloat<true>(c.view, 0.5f, 0.5f, 2.5f, 2.5f, kInk, 1.0f);
        else
            aaFillRectFloat<false>(c.view, 2.5f, 2.5f, 0.5f, 0.5f, kInk, 1.0f);
        const RGBA corner = blendRGBA(kInk, kBack, 64);   // 0.25 * 255 + 0.5
        const RGBA edge = blendRGBA(kInk, kBack, 128);    // 0.5 * 255 + 0.5
        // The span from 0.5 to 2.5 covers half of pixels 0 and 2 on each axis and all of pixel 1.
        // Corner pixels therefore get 0.5 * 0.5 = 0.25 coverage, edge pixels get 0.5, pixel (1, 1)
        // gets the full ink, and row 3 and column 3 stay untouched.
        const RGBA expected[4][4] = {{corner, edge, corner, kBack},
                                     {edge, kInk, edge, kBack},
                                     {corner, edge, corner, kBack},
                                     {kBack, kBack, kBack, kBack}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(c.at(x, y), expected[y][x]) << checked << " " << x << "," << y;
    }
}

TEST(AaFillRectFloat, CornerEdgeAndInsideAlphaL16)
{
    // The same geometry in L16 uses 16-bit alphas: 0.25 coverage gives 16384 and 0.5 gives 32768.
    TestImage<L16> c(4, 4, L16{1000});
    aaFillRectFloat<true>(c.view, 0.5f, 0.5f, 2.5f, 2.5f, L16{60000}, 1.0f);
    EXPECT_EQ(c.at(0, 0), blendL16(L16{60000}, L16{1000}, 16384));
    EXPECT_EQ(c.at(1, 0), blendL16(L16{60000}, L16{1000}, 32768));
    EXPECT_EQ(c.at(1, 1), L16{60000});
    EXPECT_EQ(c.at(3, 3), L16{1000});
}

TEST(AaFillRectFloat, GlobalAlpha)
{
    TestImage<RGBA> zero(4, 4, kBack);
    // A global alpha of 0 must leave every pixel alone, even for a rectangle that covers most of
    // the image.
    aaFillRectFloat<true>(zero.view, 0.5f, 0.5f, 3.5f, 3.5f, kInk, 0.0f);
    for (RGBA p : zero.pixels)
        EXPECT_EQ(p, kBack);

    TestImage<RGBA> half(4, 4, kBack);
    // The span from 0 to 3 covers pixel (1, 1) fully, so its blend comes from the 0.5 global alpha
    // alone. In L16, 0 blended halfway towards 65535 gives 32768.
    aaFillRectFloat<true>(half.view, 0.0f, 0.0f, 3.0f, 3.0f, kInk, 0.5f);
    EXPECT_EQ(half.at(1, 1), blendRGBA(kInk, kBack, 128));
    TestImage<L16> depth(4, 4, L16{0});
    aaFillRectFloat<true>(depth.view, 0.0f, 0.0f, 3.0f, 3.0f, L16{65535}, 0.5f);
    EXPECT_EQ(depth.at(1, 1), L16{32768});
}

TEST(AaFillRectFloat, CheckedDrawsOnlyTheInsidePart)
{
    // Drawing into a view cropped out of a larger image equals drawing into the larger image
    // and looking at the same region; the pixels around the view are untouched.
    struct Rect
    {
        float x1, y1, x2, y2;
    };
    // The rectangles lie partly or fully outside the 8 x 8 view, one is very thin, and some reach
    // ±1e9 or ±1e30, which stresses the clipping arithmetic.
    const Rect rects[] = {{-3.25f, -2.5f, 5.75f, 4.5f}, {6.5f, 1.25f, 20.0f, 9.75f},
                          {2.2f, -1e9f, 3.9f, 1e9f},    {-1e30f, 3.5f, 1e30f, 4.25f},
                          {7.9f, 7.9f, 8.1f, 8.1f}};
    for (const Rect& r : rects)
    {
        TestImage<RGBA> big(20, 20, kBack);
        TestImage<RGBA> reference(20, 20, kBack);
        // The crop spans (4, 5) to (12, 13), so the reference draws the same rectangle shifted by
        // (+4, +5) into an uncropped image.
        ImageRef<RGBA> view = big.view.crop(box2i::rectangle(4, 5, 12, 13));
        aaFillRectFloat<true>(view, r.x1, r.y1, r.x2, r.y2, kInk, 0.75f);
        aaFillRectFloat<true>(reference.view, r.x1 + 4, r.y1 + 5, r.x2 + 4, r.y2 + 5, kInk,
                              0.75f);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
            {
                // Pixels outside the crop must keep the background, which shows that drawing stays
                // inside the view even though the buffer continues around it.
                bool inView = x >= 4 && x < 12 && y >= 5 && y < 13;
                EXPECT_EQ(big.at(x, y), inView ? reference.at(x, y) : kBack)
                    << r.x1 << " " << x << "," << y;
            }
    }
}

TEST(AaFillRectFloat, NonFiniteInputDrawsNothing)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    TestImage<L16> c(8, 8, L16{7});
    // The three calls put NaN in a coordinate, infinity in a coordinate and NaN in the alpha. Each
    // must skip drawing entirely.
    aaFillRectFloat<true>(c.view, nan, 1.0f, 5.0f, 5.0f, L16{9}, 1.0f);
    aaFillRectFloat<true>(c.view, 1.0f, 1.0f, 5.0f, INFINITY, L16{9}, 1.0f);
    aaFillRectFloat<true>(c.view, 1.0f, 1.0f, 5.0f, 5.0f, L16{9}, nan);
    for (L16 p : c.pixels)
        EXPECT_EQ(p, L16{7});
}

TEST(AaFillRectFloat, ThinRectangleIsNotFilledAsAWholeColumn)
{
    // Width 0.5 inside column 2: the column gets edge coverage, never the full colour.
    TestImage<RGBA> c(6, 6, rgba(0, 0, 0, 0));
    // The span from 2.25 to 2.75 covers half of column 2 on every row, so no row of that column
    // may reach full white.
    aaFillRectFloat<true>(c.view, 2.25f, 0.5f, 2.75f, 5.5f, rgba(255, 255, 255, 255), 1.0f);
    for (int y = 1; y < 5; ++y)
        EXPECT_LT(c.at(2, y).r, 255) << y;
}

// ---- integer rectangles and ramps --------------------------------------------------------

TEST(AaFillRect, KeepsTheTopLeftPixel)
{
    TestImage<L16> c(8, 6, L16{5});
    // The corners are passed as (5, 4) and (2, 2). The expected area is the half-open box [2, 5) x
    // [2, 4) without pixel (2, 2), which keeps the background.
    aaFillRect(c.view, 5, 4, 2, 2, L16{900});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            bool filled = x >= 2 && x < 5 && y >= 2 && y < 4 && !(x == 2 && y == 2);
            EXPECT_EQ(c.at(x, y), filled ? L16{900} : L16{5}) << x << "," << y;
        }
}

TEST(AaPutPixel, BlendsTheTwoByTwoBlockInsideTheImage)
{
    TestImage<L16> c(4, 4, L16{0});
    // A 32768 alpha at the bottom-right pixel halves it. A zero alpha leaves (0, 0) alone, and (2,
    // 2) staying 0 shows that the block does not extend up and to the left of its anchor.
    aaPutPixel(c.view, 3, 3, L16{65535}, 32768);
    aaPutPixel(c.view, 0, 0, L16{65535}, 0);
    EXPECT_EQ(c.at(3, 3), L16{32768});
    EXPECT_EQ(c.at(0, 0), L16{0});
    EXPECT_EQ(c.at(2, 2), L16{0});
}

TEST(FillRectFloat, SortsCornersAndStoresOrBlends)
{
    TestImage<L16> c(8, 8, L16{100});
    // The corners are reversed and the result is half-open: (4, 4) is stored, (5, 5) is not. The
    // second call spans x from -10 to 100, is clipped to the 8 columns of row 6, and is blended at
    // half alpha.
    fillRectFloat(c.view, 5, 5, 4, 4, L16{200}, 1.0f);
    EXPECT_EQ(c.at(4, 4), L16{200});
    EXPECT_EQ(c.at(5, 5), L16{100});
    fillRectFloat(c.view, -10, 6, 100, 7, L16{300}, 0.5f);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(c.at(x, 6), blendL16(L16{300}, L16{100}, 32768));
}

TEST(Slopes, FirstGetsStartLastStopsShortOfEnd)
{
    TestImage<L16> v(3, 4, L16{1});
    verticalSlope(v.view, box2i::rectangle(0, 0, 3, 4), L16{0}, L16{65535});
    // Row y of an h-row box gets from + (to - from) * y / h, so the last row is 3/4 of the way and
    // never reaches the end value. The values 49151 and 32767 show the rounding of each direction.
    const int rows[4] = {0, 16384, 32768, 49151};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(v.at(x, y).l, rows[y]);

    TestImage<L16> h(4, 2, L16{1});
    horizontalSlope(h.view, box2i::rectangle(0, 0, 4, 2), L16{65535}, L16{0});
    const int cols[4] = {65535, 49151, 32767, 16384};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(h.at(x, 1).l, cols[x]);
}

TEST(Slopes, ClippedBoxKeepsTheUnclippedRamp)
{
    // The box starts 2 rows above the image: row 0 of the image is the box's third row.
    TestImage<L16> v(2, 4, L16{1});
    // This box runs from -2 to 6, which is 8 rows, so image row y is box row y + 2 and gets
    // coverage (y + 2) / 8, as computed below.
    verticalSlope(v.view, box2i::rectangle(0, -2, 2, 6), L16{0}, L16{65535});
    for (int y = 0; y < 4; ++y)
    {
        uint32_t a = coverageToAlpha16(float(y + 2) / 8.0f);
        EXPECT_EQ(v.at(1, y).l, (65535u * a) / 65535u);
    }
}

// ---- soft disc and sector ----------------------------------------------------------------

TEST(AaSoftDisc, DiagonalGetsTwoThirds)
{
    for (float exponent : {1.0f, 1.2f})
    {
        TestImage<L16> c(9, 9, L16{0});
        // The disc is centred on pixel (4, 4) with radii 1 and 2. The centre and its four
        // neighbours must be full, the diagonals take 1 - (1/3)^exponent, and pixels two steps
        // away along the axes get nothing.
        aaSoftDisc(c.view, 4.0f, 4.0f, 1.0f, 2.0f, L16{65535}, 1.0f, exponent);
        const uint32_t diagonal = coverageToAlpha16(1.0f - std::pow(1.0f / 3.0f, exponent));
        EXPECT_EQ(c.at(4, 4).l, 65535);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            EXPECT_EQ(c.at(4 + dx, 4 + dy).l, 65535);
        for (auto [dx, dy] : {std::pair{1, 1}, {-1, 1}, {1, -1}, {-1, -1}})
            EXPECT_EQ(c.at(4 + dx, 4 + dy).l, diagonal);
        for (auto [dx, dy] : {std::pair{2, 0}, {-2, 0}, {0, 2}, {0, -2}})
            EXPECT_EQ(c.at(4 + dx, 4 + dy).l, 0);
    }
    // 65535 * 2 / 3 is exactly 43690, the diagonal value at exponent 1.
    EXPECT_EQ(coverageToAlpha16(2.0f / 3.0f), 43690);
}

TEST(AaFillSector, EqualAnglesDrawNothing)
{
    TestImage<RGBA> c(16, 16, kBack);
    // Equal start and end angles make an empty sector, whatever the radii.
    aaFillSector(c.view, 8.0f, 8.0f, 2.0f, 7.0f, 1.0f, 1.0f, kInk);
    for (RGBA p : c.pixels)
        EXPECT_EQ(p, kBack);
}

TEST(AaFillSector, RightHalfOfTheRing)
{
    TestImage<RGBA> c(32, 32, kBack);
    // This is the ring from radius 4 to 12 around (16, 16), between -π/2 and π/2. Nothing may
    // appear left of x = 16, and pixels at least 2 px from the ends and 1.5 px from both radii
    // must be solid ink.
    aaFillSector(c.view, 16.0f, 16.0f, 4.0f, 12.0f, -kPiF / 2.0f, kPiF / 2.0f, kInk);
    int painted = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            float d = std::hypot(float(x) - 16.0f, float(y) - 16.0f);
            if (x < 16)
            {
                EXPECT_EQ(c.at(x, y), kBack) << x << "," << y;
            }
            // Well inside the ring and away from the ends: full coverage.
            if (x >= 18 && d >= 5.5f && d <= 10.5f)
            {
                EXPECT_EQ(c.at(x, y), kInk) << x << "," << y;
                ++painted;
            }
        }
    // The count makes sure the full-coverage check actually ran on a real area of pixels.
    EXPECT_GT(painted, 50);

    // The same sector given the other way round wraps to the left half.
    TestImage<RGBA> left(32, 32, kBack);
    // Swapping the angles selects the complementary half: (24, 16) on the right stays background
    // and (8, 16) on the left is inked.
    aaFillSector(left.view, 16.0f, 16.0f, 4.0f, 12.0f, kPiF / 2.0f, -kPiF / 2.0f, kInk);
    EXPECT_EQ(left.at(24, 16), kBack);
    EXPECT_EQ(left.at(8, 16), kInk);
}

TEST(Primitives, HostileValuesStayInside)
{
    // This test makes no pixel checks. It passes as long as every call below returns.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    TestImage<L16> depth(8, 8, L16{3});
    aaSoftDisc(depth.view, nan, 2.0f, 1.0f, 3.0f, L16{9}, 1.0f);
    aaSoftDisc(depth.view, 1e30f, -1e30f, 1.0f, 1e30f, L16{9}, 1.0f);
    aaSoftDisc(depth.view, 4.0f, 4.0f, 3.0f, 1.0f, L16{9}, 1.0f);   // r1 > r2
    verticalSlope(depth.view, box2i::rectangle(0, 5, 8, 5), L16{0}, L16{9});
    // The extents span the whole int32 range, so subtracting the corners would overflow a 32-bit
    // int.
    aaFillRect(depth.view, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, L16{9});
    aaPutPixel(depth.view, INT32_MAX, INT32_MAX, L16{9}, 65535);
    TestImage<RGBA> color(8, 8, kBack);
    // The sector calls use a NaN end angle with a huge radius, an angle span of ±1e30, and an
    // ordinary sector.
    aaFillSector(color.view, 4.0f, 4.0f, 0.0f, 1e30f, 0.0f, nan, kInk);
    aaFillSector(color.view, 4.0f, 4.0f, 0.0f, 3.0f, -1e30f, 1e30f, kInk);
    aaFillSector(color.view, 4.0f, 4.0f, 0.0f, 3.0f, 0.0f, 1.0f, kInk);
    SUCCEED();
}

} // namespace
} // namespace tessix
