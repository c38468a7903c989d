// The on/off switch: any click toggles in one host gesture, Alt sets the default, host changes
// mark it dirty and the glide follows, the rocker tilts the right way for both orientations,
// glows while hovered or held, and draws only inside its inner rectangle and dirty boxes.

#include <gtest/gtest.h>

#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/onoffswitch.h"
#include "widget_test_support.h"

namespace
{

using tessix::BoolParameter;
using tessix::box2i;
using tessix::Click;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UIOnOffSwitch;
using tessix::test::kEnable;
using widgettest::Editor;
using widgettest::isOneGesture;
using widgettest::Layers;

// Off colour. Its alpha, 110, is the emissive amount the drawing checks against.
constexpr RGBA kOff{182, 255, 246, 110};
// On colour. Its alpha is 170, and hover or hold adds 40 to it.
constexpr RGBA kOn{255, 166, 186, 170};

// Creates a switch bound to kEnable, places it at the box, and sets both colours so the tests can
// compare pixels against them.
UIOnOffSwitch* addSwitch(Editor& ed, box2i box)
{
    auto* sw = ed.add(
        tessix::mallocNew<UIOnOffSwitch>(&ed.context(), ed.param<BoolParameter>(kEnable)), box);
    sw->offColor = kOff;
    sw->onColor = kOn;
    return sw;
}

// Ticks the glide until it stops marking the switch dirty; returns the tick count.
int settle(Editor& ed, UIOnOffSwitch* sw)
{
    int ticks = 0;
    do
    {
        ed.clearDirty();
        sw->animate(1.0 / 60, 0);
    } while (!ed.pullDirty().empty() && ++ticks < 200);
    return ticks;
}

TEST(OnOffSwitch, EveryClickOfAnyButtonTogglesInOneGesture)
{
    Editor ed;
    addSwitch(ed, box2i::fromSize(209, 147, 22, 30));
    auto* p = ed.param<BoolParameter>(kEnable); // on
    struct Press
    {
        int button;
        bool isDouble;
    };
    // Left, right and a third button, then a left click and a left double click. Every one of them
    // must toggle.
    const Press presses[] = {{0, false}, {1, false}, {2, false}, {0, false}, {0, true}};
    // kEnable starts on, so the first press turns it off.
    bool expected = true;
    for (const Press& press : presses)
    {
        ed.log.events.clear();
        ASSERT_TRUE(ed.press(220, 162, press.button, press.isDouble));
        ed.release();
        expected = !expected;
        EXPECT_EQ(p->value(), expected);
        const auto host = ed.events("host.");
        EXPECT_TRUE(isOneGesture(host, kEnable));
        // Exactly three host events per press, with the automate message in the middle carrying
        // the new value.
        ASSERT_EQ(host.size(), 3u);
        EXPECT_EQ(host[1], expected ? "host.automate 4 1.0000" : "host.automate 4 0.0000");
    }
}

TEST(OnOffSwitch, AltClickSetsTheDefault)
{
    Editor ed;
    addSwitch(ed, box2i::fromSize(0, 0, 22, 30));
    auto* p = ed.param<BoolParameter>(kEnable); // default on
    MouseState alt;
    alt.alt = true;
    // Sets the value off directly, so the first Alt click has something to restore.
    p->setNormalized(0.0);
    ASSERT_TRUE(ed.press(10, 10, 0, false, alt));
    ed.release();
    EXPECT_TRUE(p->value());
    ASSERT_TRUE(ed.press(10, 10, 0, false, alt));
    ed.release();
    EXPECT_TRUE(p->value());
    // Neither Alt click counts as an edit, although the first one turns the value from off to on.
    EXPECT_EQ(p->editCount(), 0);
}

TEST(OnOffSwitch, HostChangesMarkItAndTheGlideFollows)
{
    Editor ed;
    UIOnOffSwitch* sw = addSwitch(ed, box2i::fromSize(5, 6, 22, 30));
    auto* p = ed.param<BoolParameter>(kEnable);
    // kEnable starts on, so the glide rises to full in fewer than 60 ticks.
    EXPECT_LT(settle(ed, sw), 60);
    EXPECT_GT(sw->onLevel(), 0.99f);

    ed.clearDirty();
    p->setFromHost(0.0);
    auto dirty = ed.pullDirty();
    ASSERT_EQ(dirty.size(), 1u);
    // A host change marks exactly the switch's own box, and nothing else.
    EXPECT_EQ(dirty[0], box2i::fromSize(5, 6, 22, 30));
    sw->animate(1.0 / 60, 0);
    // The glide is exponential at rate 10 per second. One 1/60 s tick leaves exp(-10/60) ≈ 0.846
    // of the distance to off.
    EXPECT_NEAR(sw->onLevel(), std::exp(-10.0 / 60), 0.01);
    EXPECT_LT(settle(ed, sw), 60);
    EXPECT_LT(sw->onLevel(), 0.01f);
}

class SwitchDrawing : public ::testing::TestWithParam<int> // scale 1 or 2
{
};

TEST_P(SwitchDrawing, TiltsGlowsAndDrawsOnlyItsInnerRectangle)
{
    const int s = GetParam();
    // At s = 1 the inner rectangle below works out to x 12 .. 30 and y 23 .. 47. At s = 2 it is x
    // 14 .. 50 and y 26 .. 74.
    const box2i where = box2i::fromSize(10, 20, 22 * s, 30 * s);
    // Inner rectangle: 10 % to 90 % of each side, rounded.
    const box2i inner = box2i::rectangle(10 + int(2.2f * s + 0.5f), 20 + 3 * s,
                                         10 + int(19.8f * s + 0.5f), 20 + 27 * s);
    Editor ed;
    UIOnOffSwitch* sw = addSwitch(ed, where);
    auto* p = ed.param<BoolParameter>(kEnable);
    for (bool on : {false, true})
    {
        SCOPED_TRACE(on);
        p->setNormalized(on ? 1.0 : 0.0);
        settle(ed, sw);
        Layers l(80, 120);
        l.render(sw, box2i::fromSize(0, 0, 80, 120));
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 80; ++x)
            {
                ASSERT_NE(l.m(x, y), widgettest::kCheckerMaterial);
                // Every pixel inside the inner rectangle is drawn and every pixel outside is left
                // alone, in both states.
                ASSERT_EQ(l.untouched(x, y), !inner.contains(x, y)) << x << "," << y;
            }
        const int topZ = l.z(inner.min.x, inner.min.y);
        const int bottomZ = l.z(inner.min.x, inner.max.y - 1);
        // On tilts the rocker so its bottom end sits more than 20000 depth units above its top.
        // Off tilts the other way.
        if (on)
            EXPECT_GT(bottomZ, topZ + 20000);
        else
            EXPECT_GT(topZ, bottomZ + 20000);
        const RGBA centre = l.d(inner.min.x + 2, inner.min.y + 2);
        EXPECT_NEAR(centre.r, on ? kOn.r : kOff.r, 1);
        EXPECT_NEAR(centre.a, on ? kOn.a : kOff.a, 1);
        // The material at the inner corner is the same for both states.
        EXPECT_EQ(l.m(inner.min.x, inner.min.y), (RGBA{192, 10, 128, 255}));

        // Hovered: 40 more emissive. A dirty box over part of it draws just that part.
        ed.context().mouseOver = sw;
        // A box inside the inner rectangle, 1 pixel right and 4s down from its corner. At s = 1
        // that is x 13 .. 19 and y 27 .. 36.
        const box2i part = box2i::fromSize(inner.min.x + 1, inner.min.y + 4 * s, 6 * s, 9 * s);
        Layers partial(80, 120);
        partial.render(sw, part);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 80; ++x)
                if (!part.contains(x, y))
                {
                    ASSERT_TRUE(partial.untouched(x, y));
                }
                else
                {
                    ASSERT_EQ(partial.z(x, y), l.z(x, y));
                    // Depth matches the full render, and the emissive amount is exactly 40 higher
                    // while hovered.
                    ASSERT_EQ(partial.d(x, y).a, l.d(x, y).a + 40);
                }
        // Clears the hover so the next state renders without it.
        ed.context().mouseOver = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SwitchDrawing, ::testing::Values(1, 2));

TEST(OnOffSwitch, AHorizontalRockerTiltsLeftAndRight)
{
    Editor ed;
    const box2i where = box2i::fromSize(0, 0, 40, 20);
    UIOnOffSwitch* sw = addSwitch(ed, where);
    sw->rockerOrientation = 1;
    ed.param<BoolParameter>(kEnable)->setNormalized(0.0);
    Layers l(40, 20);
    l.render(sw, where);
    // The horizontal rocker slopes along x. Off raises the left end to 30000 and drops the right
    // end below 2000.
    EXPECT_EQ(l.z(4, 10), 30000); // off: the left end is raised
    EXPECT_LT(l.z(35, 10), 2000);
    EXPECT_EQ(l.z(4, 2), l.z(4, 17)); // no slope along y
}

TEST(OnOffSwitch, ClickAnswerStartsADragSoItGlowsWhileHeld)
{
    Editor ed;
    UIOnOffSwitch* sw = addSwitch(ed, box2i::fromSize(0, 0, 22, 30));
    EXPECT_EQ(sw->onMouseClick(3, 3, 0, false, {}), Click::startDrag);
    ed.context().dragged = sw;
    Layers l(22, 30);
    l.render(sw, box2i::fromSize(0, 0, 22, 30));
    // No tick has run, so the drawing still uses the off colour. Holding adds the same 40 as
    // hovering: 110 + 40 = 150.
    EXPECT_EQ(l.d(10, 10).a, kOff.a + 40); // the glide has not moved yet; held
    ed.context().dragged = nullptr;
}

} // namespace
