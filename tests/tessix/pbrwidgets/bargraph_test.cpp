// The bar graph: values stored normalized and clamped (empty range included), the redraw asked
// once per change through the animation, the unlit amount of each LED (a table), the LED
// rectangles and colours it paints, drawing at two scales with no checkerboard, and values set
// from another thread.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessix/core/thread.h"

#include "tessix/pbrwidgets/bargraph.h"
#include "widget_test_support.h"

namespace
{

using tessix::box2i;
using tessix::RGBA;
using tessix::UIBargraph;
using widgettest::Editor;
using widgettest::Layers;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Bargraph, StoresValuesNormalizedAndClamped)
{
    struct Case
    {
        float min, max, v, stored;
    };
    const Case cases[] = {
        {-60, 0, -30, 0.5f},  {-60, 0, 5, 1.0f}, {-60, 0, -90, 0.0f},
        {-60, 0, kNaN, 0.0f}, {2, 2, 2, 0.0f},   {2, 2, 3, 1.0f},
        {5, 1, 3, 0.0f},      {5, 1, 6, 1.0f},   {0, 1, INFINITY, 1.0f},
    };
    for (const Case& c : cases)
    {
        Editor ed;
        auto* g = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 2, 4, c.min, c.max),
                         box2i::fromSize(0, 0, 20, 40));
        const float values[] = {c.v, 0.0f, 7.0f}; // the third has no bar
        g->setValues(values);
        EXPECT_EQ(g->getValue(0), c.stored) << c.min << " " << c.max << " " << c.v;
        EXPECT_EQ(g->getValue(2), 0.0f);
        EXPECT_EQ(g->getValue(-1), 0.0f);
    }
}

TEST(Bargraph, AChangeRedrawsOnceAtTheNextTick)
{
    Editor ed;
    auto* g = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 3, 5, 0.0f, 1.0f),
                     box2i::fromSize(10, 10, 30, 50));
    ed.clearDirty();
    g->animate(0.016, 0.016);
    EXPECT_TRUE(ed.pullDirty().empty());
    const float v[] = {0.3f, 0.6f, 0.9f};
    g->setValues(v);
    EXPECT_TRUE(ed.pullDirty().empty()); // setting only flags
    g->animate(0.016, 0.032);
    EXPECT_EQ(ed.pullDirty(), (std::vector<box2i>{box2i::fromSize(10, 10, 30, 50)}));
    g->animate(0.016, 0.048);
    EXPECT_TRUE(ed.pullDirty().empty());
}

TEST(Bargraph, UnlitAmountPerLed)
{
    struct Case
    {
        float t;
        int led, leds;
        float unlit;
    };
    // 5 LEDs: thresholds 1, 0.75, 0.5, 0.25, 0 from the top; c = t - 0.2.
    const Case cases[] = {
        {0.0f, 4, 5, 1.0f},                          // t <= threshold 0
        {0.2f, 4, 5, 0.0f},                          // c = 0 >= 0
        {0.1f, 4, 5, 0.5f},                          // s = 0.5: smoothstep 0.5
        {0.6f, 2, 5, 0.5f},                          // c = 0.4 < 0.5 < t: s = 0.5
        {0.55f, 2, 5, 0.84375f},                     // s = 0.15 / 0.2 = 0.75: (3 - 1.5) * 0.5625
        {1.0f, 0, 5, 1.0f},                          // the top threshold is 1: t <= 1
        {0.5f, 0, 1, 0.5f},                          // one LED: threshold 0, c = -0.5, s = 0.5
        {1.0f, 0, 1, 0.0f},      {0.5f, 0, 0, 1.0f}, // no LED
    };
    for (const Case& c : cases)
        EXPECT_NEAR(UIBargraph::unlitAmount(c.t, c.led, c.leds), c.unlit, 1e-6)
            << c.t << " led " << c.led << "/" << c.leds;
}

TEST(Bargraph, PaintsEachLedWithItsColourAndDepth)
{
    Editor ed;
    // 100 x 112: m = 6, bar pitch 44, LED pitch 25 (4 LEDs).
    auto* g = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 2, 4, 0.0f, 1.0f),
                     box2i::fromSize(0, 0, 100, 112));
    g->setLEDColor(3, RGBA{200, 100, 0, 255});
    g->setLEDColor(9, RGBA{1, 1, 1, 1}); // no such row
    const float v[] = {1.0f, 0.0f};
    g->setValues(v);
    Layers l(100, 112);
    l.render(g, box2i::fromSize(0, 0, 100, 112));
    // Bar 0, bottom LED (j 3): x from 0.15 * 44 + 6 = 12.6 over 30.8, y from 3.1 * 25 + 6 =
    // 83.5 over 20. Value 1: fully lit, E = 160.
    const RGBA lit{uint8_t((200 * 415 + 255) / 510), uint8_t((100 * 415 + 255) / 510), 0, 160};
    EXPECT_EQ(l.d(28, 93), lit);
    EXPECT_EQ(l.z(28, 93), 16000);
    EXPECT_EQ(l.m(28, 93), (RGBA{0, 128, 255, 255}));
    // Bar 1, same LED, value 0: dark, E = 0.
    EXPECT_EQ(l.d(72, 93), (RGBA{uint8_t((200 * 255 + 255) / 510), 50, 0, 0}));
    // Between LEDs and in the margin nothing is painted.
    EXPECT_TRUE(l.untouched(28, 82));
    EXPECT_TRUE(l.untouched(3, 50));
    EXPECT_TRUE(l.untouched(50, 50)); // between the bars
    // The top LED stays dark even at full scale (its threshold is 1).
    EXPECT_EQ(l.d(28, 15).a, 0);
}

class BargraphScales : public ::testing::TestWithParam<int>
{
};

TEST_P(BargraphScales, DrawsOnlyInsideItsBoxAndNeverTheCheckerboard)
{
    const int s = GetParam();
    const box2i where = box2i::fromSize(10, 5, 30 * s, 60 * s);
    Editor ed;
    auto* g = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 2, 6, 0.0f, 1.0f), where);
    const float v[] = {0.5f, 0.8f};
    g->setValues(v);
    Layers l(100, 150);
    l.render(g, box2i::fromSize(0, 0, 100, 150));
    int lit = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 100; ++x)
        {
            ASSERT_NE(l.m(x, y), widgettest::kCheckerMaterial);
            if (!where.contains(x, y))
            {
                ASSERT_TRUE(l.untouched(x, y)) << x << "," << y;
            }
            lit += l.d(x, y).a == 160 ? 1 : 0;
        }
    // Six LEDs are fully lit (2 of bar 0, 4 of bar 1), each 0.7 x 13.2 by 0.8 x 9.4 pixels at
    // scale 1; their edges are blended, so the exact colour covers a little less.
    const double area = 6 * (0.7 * 13.2) * (0.8 * 9.4) * s * s;
    EXPECT_GT(lit, 0.6 * area);
    EXPECT_LT(lit, 1.05 * area);
}

INSTANTIATE_TEST_SUITE_P(Scales, BargraphScales, ::testing::Values(1, 2));

TEST(Bargraph, EmptyGraphsAndSizesDrawNothing)
{
    Editor ed;
    auto* none = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 0, 0, 0.0f, 1.0f),
                        box2i::fromSize(0, 0, 20, 20));
    auto* flat = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 2, 4, 0.0f, 1.0f),
                        box2i::fromSize(0, 0, 20, 0));
    auto* huge = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 1 << 30, -5, 0.0f, 1.0f),
                        box2i::fromSize(0, 0, 20, 20));
    EXPECT_EQ(huge->numBars(), UIBargraph::kMaxCount);
    EXPECT_EQ(huge->numLEDs(), 0);
    Layers l(20, 20);
    l.render(none, box2i::fromSize(0, 0, 20, 20));
    l.render(flat, box2i::fromSize(0, 0, 20, 20));
    l.render(huge, box2i::fromSize(0, 0, 20, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_TRUE(l.untouched(x, y));
}

TEST(Bargraph, ValuesFromAnotherThread)
{
    Editor ed;
    auto* g = ed.add(tessix::mallocNew<UIBargraph>(&ed.context(), 4, 8, 0.0f, 1.0f),
                     box2i::fromSize(0, 0, 40, 80));
    tessix::Thread writer;
    writer.start(
        [](void* context)
        {
            auto* graph = static_cast<UIBargraph*>(context);
            for (int i = 0; i < 2000; ++i)
            {
                const float v[] = {float(i % 7) / 6, 0.5f, 1.0f, 0.0f};
                graph->setValues(v);
            }
        },
        g);
    Layers l(40, 80);
    for (int i = 0; i < 50; ++i)
    {
        g->animate(0.016, 0.016 * i);
        l.render(g, box2i::fromSize(0, 0, 40, 80));
    }
    writer.join();
    EXPECT_EQ(g->getValue(1), 0.5f);
}

} // namespace
