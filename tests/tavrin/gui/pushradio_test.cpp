// The push-radio set: a click on a button selects its value in one gesture (integer: min +
// index, on/off: index != 0), the selected one of exactly two selects the other, Alt gives
// the default, clicks between buttons are unhandled, only the selected button stays pressed
// (exclusive), the hover glow moves with the pointer, and the buttons stay inside the element.

#include <gtest/gtest.h>

#include "tavrin/gui/pushradio.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/widget_test_support.h"

namespace
{

using tavrin::UIPushRadio;
using tessix::BoolParameter;
using tessix::box2i;
using tessix::IntegerParameter;
using tessix::MouseState;
using tessix::test::kEnable;
using tessix::test::kOctave;
using tessix::test::kSteps;
using widgettest::Editor;
using widgettest::isOneGesture;
using widgettest::Layers;

// Three 20 x 10 buttons at x 0, 30 and 60, which leaves 10 px gaps at 20..30 and 50..60.
const box2i kThree[] = {box2i::fromSize(0, 0, 20, 10), box2i::fromSize(30, 0, 20, 10),
                        box2i::fromSize(60, 0, 20, 10)};

// 200 frames of 1/60 s, about 3.3 s in all, are enough for the press and glow glides to finish.
void settle(UIPushRadio* r)
{
    for (int i = 0; i < 200; ++i)
        r->animate(1.0 / 60, 0);
}

TEST(PushRadio, AClickSelectsItsButtonExclusivelyInOneGesture)
{
    Editor ed;
    auto* p = ed.param<IntegerParameter>(kOctave); // -1 .. 1, 0
    auto* r =
        ed.add(tessix::mallocNew<UIPushRadio>(&ed.context(), p), box2i::fromSize(100, 50, 80, 10));
    r->setButtonsPositions(kThree);
    settle(r);
    // Octave's default of 0 in -1 .. 1 is min + 1, which is button 1.
    EXPECT_EQ(r->selectedButton(), 1);
    // The element starts at x 100, so x = 100 + 30b + 5 lies inside button b; the repeated 0
    // clicks a button that is already selected, and with three buttons it stays selected.
    for (int b : {2, 0, 0, 1})
    {
        ed.log.events.clear();
        ASSERT_TRUE(ed.press(100 + 30 * b + 5, 55));
        ed.release();
        EXPECT_EQ(p->value(), -1 + b);
        EXPECT_TRUE(isOneGesture(ed.events("host."), kOctave));
        settle(r);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r->pressLevel(i), i == b ? 1.0f : 0.0f, 0.01f);
    }
    // x 125 falls in the first gap (20..30 inside the element).
    EXPECT_FALSE(ed.press(100 + 25, 55)) << "between buttons";
    MouseState alt;
    alt.alt = true;
    // Alt-clicking button 2 (x 165) sets the default, 0, instead of the button's value of 1.
    ASSERT_TRUE(ed.press(100 + 65, 55, 0, false, alt));
    ed.release();
    EXPECT_EQ(p->value(), 0) << "default";
}

TEST(PushRadio, TheSelectedOneOfTwoSelectsTheOther)
{
    Editor ed;
    const box2i two[] = {kThree[0], kThree[1]};
    auto* b = ed.param<BoolParameter>(kEnable); // on
    auto* rb =
        ed.add(tessix::mallocNew<UIPushRadio>(&ed.context(), b), box2i::fromSize(0, 0, 80, 10));
    rb->setButtonsPositions(two);
    // On/off: on is index 1 under the index != 0 rule.
    EXPECT_EQ(rb->selectedButton(), 1);
    // x 35 is on button 1, the selected one of two, so the click selects button 0 and the value
    // becomes off; the next identical click hits the now unselected button 1 and turns it on
    // again.
    rb->onMouseClick(35, 5, 0, false, MouseState{});
    EXPECT_FALSE(b->value());
    rb->onMouseClick(35, 5, 0, false, MouseState{});
    EXPECT_TRUE(b->value());
    rb->onMouseClick(5, 5, 0, false, MouseState{});
    EXPECT_FALSE(b->value());
    rb->onMouseClick(5, 5, 0, false, MouseState{}); // first selected: selects the second
    EXPECT_TRUE(b->value());

    // Steps is 0 .. 10 with a default of 3, but two buttons cover only the values 0 and 1.
    auto* p = ed.param<IntegerParameter>(kSteps); // 0 .. 10, 3
    auto* ri =
        ed.add(tessix::mallocNew<UIPushRadio>(&ed.context(), p), box2i::fromSize(0, 20, 80, 10));
    ri->setButtonsPositions(two);
    EXPECT_EQ(ri->selectedButton(), -1) << "3 has no button";
    ri->onMouseClick(5, 5, 0, false, MouseState{});
    EXPECT_EQ(p->value(), 0);
    // Button 0 is now selected, and clicking it again selects the other button, which is value 1.
    ri->onMouseClick(5, 5, 0, false, MouseState{});
    EXPECT_EQ(p->value(), 1);
}

TEST(PushRadio, PressedButtonSinksAndGlowsAndTheHoverGlowFollows)
{
    Editor ed;
    auto* p = ed.param<IntegerParameter>(kOctave);
    auto* r =
        ed.add(tessix::mallocNew<UIPushRadio>(&ed.context(), p), box2i::fromSize(0, 0, 80, 10));
    r->setButtonsPositions(kThree);
    settle(r);
    // x 65 is inside button 2.
    ed.root.root->mouseMove(65, 5, 0, 0, MouseState{}, false);
    EXPECT_EQ(r->hoveredButton(), 2);
    Layers layers(80, 10);
    layers.render(r, box2i::rectangle(0, 0, 80, 10));
    // The selected button 1 sinks by 40000 times its press level below the back depth, with the
    // result kept at 0 or above.
    const int sunk = widgettest::kBackDepth - int(40000.0f * r->pressLevel(1));
    EXPECT_EQ(layers.z(35, 5), std::max(sunk, 0));
    // Alpha 60 for the selected button and 20 for the hovered one; the unselected, unhovered
    // button 0 and the gap are left untouched.
    EXPECT_EQ(layers.d(35, 5).a, 60);
    EXPECT_EQ(layers.d(65, 5).a, 20);
    EXPECT_TRUE(layers.untouched(5, 5));
    EXPECT_TRUE(layers.untouched(25, 5)) << "between buttons";
}

TEST(PushRadio, AClickSwitchesTheEnableOnAndButtonsStayInside)
{
    Editor ed;
    auto* p = ed.param<IntegerParameter>(kOctave);
    auto* enable = ed.param<BoolParameter>(kEnable);
    // Toggled from its default of on, so enable starts off.
    enable->beginParamEdit();
    enable->toggleFromGUI();
    enable->endParamEdit();
    auto* r = ed.add(tessix::mallocNew<UIPushRadio>(&ed.context(), p, enable),
                     box2i::fromSize(0, 0, 50, 10));
    // Clipped to the 50 x 10 element: (-5, -5, 20, 30) becomes 0..15 x 0..10, 40..70 becomes
    // 40..50, and the box at x 200 lies wholly outside, so it becomes empty.
    const box2i wide[] = {box2i::fromSize(-5, -5, 20, 30), box2i::fromSize(40, 0, 30, 10),
                          box2i::fromSize(200, 0, 10, 10)};
    r->setButtonsPositions(wide);
    EXPECT_EQ(r->buttonPosition(0), box2i::rectangle(0, 0, 15, 10));
    EXPECT_EQ(r->buttonPosition(1), box2i::rectangle(40, 0, 50, 10));
    EXPECT_TRUE(r->buttonPosition(2).empty());
    // Shrinking the element clips the buttons again, so button 1 ends at 45.
    r->setBounds(box2i::fromSize(0, 0, 45, 10));
    EXPECT_EQ(r->buttonPosition(1), box2i::rectangle(40, 0, 45, 10));
    ed.log.events.clear();
    // x 42 is on button 1, so octave becomes -1 + 1 = 0 and the enable is switched on; the first
    // host event logged is a gesture begin for parameter index 4.
    EXPECT_EQ(r->onMouseClick(42, 5, 0, false, MouseState{}), tessix::Click::startDrag);
    EXPECT_TRUE(enable->value());
    EXPECT_EQ(p->value(), 0);
    EXPECT_EQ(ed.log.events.front(), "host.begin 4");
}

} // namespace
