// The grading tables and the raw-layer pass that applies them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/gui_test_support.h"
#include "tessix/pbrwidgets/colorcorrection.h"

namespace
{

using tessix::box2i;
using tessix::RGBA;

// Builds a fresh zeroed table so each probe sees only what buildColorCorrectionTable writes.
std::array<uint8_t, 256> tableOf(float lift, float gamma, float gain, float contrast)
{
    std::array<uint8_t, 256> t{};
    tessix::buildColorCorrectionTable(lift, gamma, gain, contrast, t);
    return t;
}

// One probe: the grading parameters, an input level from 0 to 255 and its expected output.
struct TablePoint
{
    const char* name;
    float lift, gamma, gain, contrast;
    int input;
    int expected;
};

// Hand-computed from the grading formula (x = i / 255, result * 255 + 0.5 truncated).
const TablePoint kPoints[] = {
    {"identity low", 0, 1, 1, 0, 0, 0},
    {"identity mid", 0, 1, 1, 0, 77, 77},
    {"identity high", 0, 1, 1, 0, 255, 255},
    {"smoothstep 64", 0, 1, 1, 1, 64, 40},
    {"smoothstep 128", 0, 1, 1, 1, 128, 128},
    {"smoothstep 192", 0, 1, 1, 1, 192, 216},
    {"lift raises black", 0.5f, 1, 1, 0, 0, 128},
    {"lift keeps white", 0.5f, 1, 1, 0, 255, 255},
    {"gain halves", 0, 1, 0.5f, 0, 200, 100},
    {"gain clips", 0, 1, 2, 0, 128, 255},
    {"gamma 2 is a square root", 0, 2, 1, 0, 64, 128},
    {"gamma 0.5 squares", 0, 0.5f, 1, 0, 128, 64},
    {"negative contrast flattens", 0, 1, 1, -1, 64, 88},
};

TEST(ColorCorrectionTable, MatchesHandComputedPoints)
{
    // Each point builds its own table. For smoothstep 64, x = 64/255 ≈ 0.251 and 3x² − 2x³ ≈
    // 0.157; times 255 plus 0.5 gives 40.6, truncated to 40. For gamma 2, (64/255)^(1/2) ≈ 0.501
    // gives 127.75 + 0.5, truncated to 128.
    for (const TablePoint& p : kPoints)
        EXPECT_EQ(tableOf(p.lift, p.gamma, p.gain, p.contrast)[size_t(p.input)], p.expected)
            << p.name;
}

TEST(ColorCorrectionTable, IdentityMapsEveryValueToItself)
{
    // The identity parameters are lift 0, gamma 1, gain 1 and contrast 0.
    const auto t = tableOf(0, 1, 1, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[size_t(i)], i);
}

// Values a careless caller could pass: no division by zero, no infinite power, no cast of an
// out-of-range float; the tables stay monotonic and in range.
TEST(ColorCorrectionTable, OutOfRangeInputGivesSaneMonotonicTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row is lift, gamma, gain, contrast. The rows cover zero, negative and NaN gamma,
    // contrast far outside -1..1 or NaN, NaN lift and infinite gain.
    const float cases[][4] = {
        {0, 0, 1, 0},  {0, -3, 1, 0},  {0, nan, 1, 0}, {0, 1, 1, 7},
        {0, 1, 1, -9}, {0, 1, 1, nan}, {nan, 1, 1, 0}, {0, 1, inf, 0},
    };
    for (const auto& c : cases)
    {
        const auto t = tableOf(c[0], c[1], c[2], c[3]);
        // Only monotonicity is asserted here; the uint8_t element type already bounds the range.
        for (int i = 1; i < 256; ++i)
            ASSERT_GE(t[size_t(i)], t[size_t(i - 1)]) << c[0] << " " << c[1] << " " << c[2];
    }
    // Gamma 0 counts as the smallest gamma (exponent 1000): all but the top values go black.
    const auto crushed = tableOf(0, 0, 1, 0);
    // 250/255 raised to the power 1000 is about e^-19.8, far below half a step, so it rounds to 0,
    // while 255 maps to 1.
    EXPECT_EQ(crushed[250], 0);
    EXPECT_EQ(crushed[255], 255);
    // Contrast beyond 1 counts as 1: the smoothstep curve.
    EXPECT_EQ(tableOf(0, 1, 1, 7), tableOf(0, 1, 1, 1));
}

// A stub root drawing PBR holds one grading element with 8 x 4 bounds. The constructor drains the
// raw dirty list so each test sees only the rectangles its own calls produce.
struct Fixture : ::testing::Test
{
    guitest::StubRoot<> root{tessix::UIElement::drawsPBRFlag};
    tessix::UIColorCorrection* grading = nullptr;

    Fixture()
    {
        grading = tessix::mallocNew<tessix::UIColorCorrection>(&root.context);
        root.root->appendChild(grading);
        grading->setBounds(box2i::rectangle(0, 0, 8, 4));
        pullRaw();
    }

    std::vector<box2i> pullRaw()
    {
        tessix::Vec<box2i> boxes;
        root.context.dirtyListRaw.pullAllRectangles(boxes, box2i{});
        return std::vector<box2i>(boxes.begin(), boxes.end());
    }
};

TEST_F(Fixture, SettersBuildPerChannelTablesAndMarkTheRawLayer)
{
    // Rows are per channel in lift, gamma, gain, contrast order. Channel 0 gets the smoothstep (64
    // to 40), channel 1 lift 0.5 (0 to 128) and channel 2 gamma 2 (64 to 128).
    const float m[3][4] = {{0, 1, 1, 1}, {0.5f, 1, 1, 0}, {0, 2, 1, 0}};
    grading->setLiftGammaGainContrastRGB(m);
    EXPECT_EQ(grading->table(0)[64], 40);
    EXPECT_EQ(grading->table(1)[0], 128);
    EXPECT_EQ(grading->table(2)[64], 128);
    const auto dirty = pullRaw();
    // Three tables changed, yet there is one dirty rectangle covering the element's bounds.
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], box2i::rectangle(0, 0, 8, 4));

    // The expected values show the nine arguments run per channel: lift, gamma and gain for
    // channel 0, then 1, then 2. Channel 0 halves, channel 1 stays identity, and channel 2 lifts
    // black to 128.
    grading->setLiftGammaGainRGB(0, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1);
    EXPECT_EQ(grading->table(0)[200], 100);
    EXPECT_EQ(grading->table(1)[200], 200);
    EXPECT_EQ(grading->table(2)[0], 128);
    // The four-argument form sets the same curve on all three channels, here the smoothstep that
    // maps 192 to 216.
    grading->setLiftGammaGainContrast(0, 1, 1, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(grading->table(c)[192], 216);
}

TEST_F(Fixture, DrawMapsColourInsideTheDirtyBoxesAndKeepsAlpha)
{
    grading->setLiftGammaGainRGB(0, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1);
    tessix::OwnedImage<RGBA> raw;
    raw.size(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            raw.scanline(y)[x] = RGBA{200, 200, 0, 77};
    // Max is exclusive, so only x 2 to 4 and y 1 to 2 are graded.
    const box2i areas[] = {box2i::rectangle(2, 1, 5, 3)};
    grading->renderRaw(raw.toRef(), areas);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            // With the tables set above, 200 halves to 100 on channel 0, stays 200 on channel 1,
            // and 0 lifts to 128 on channel 2; alpha 77 passes through unchanged.
            const RGBA want = inside ? RGBA{100, 200, 128, 77} : RGBA{200, 200, 0, 77};
            ASSERT_EQ(raw.scanline(y)[x], want) << x << "," << y;
        }
}

TEST_F(Fixture, NeverTakesTheMouse)
{
    // contains reports false even for a point inside the bounds, so the click below is reported as
    // unhandled by the root.
    EXPECT_FALSE(grading->contains(1, 1));
    EXPECT_FALSE(root.root->mouseClick(1, 1, 0, false, {}));
}

} // namespace
