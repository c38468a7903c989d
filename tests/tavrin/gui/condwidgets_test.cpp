// The conditional switch and knob: enabled exactly while every condition parameter holds its
// value, a condition change from the host redraws (and the first evaluation always does),
// disabled they draw as the base widget in the disabled colours, clicks can be blocked while
// disabled or can switch the conditions on, and a third condition stops the process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tavrin/gui/condknob.h"
#include "tavrin/gui/condswitch.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/widget_test_support.h"

namespace
{

using tavrin::UICondKnob;
using tavrin::UICondSwitch;
using tessix::BoolParameter;
using tessix::box2i;
using tessix::IntegerParameter;
using tessix::MouseState;
using tessix::RGBA;
using tessix::test::kEnable;
using tessix::test::kOctave;
using tessix::test::kShift;
using widgettest::Editor;
using widgettest::isOneGesture;
using widgettest::Layers;

// Owns the editor and the parameters the conditional widgets test against; the conditions hold
// only raw parameter pointers.
struct Fixture
{
    // A second on/off parameter of no client; first, so it outlives the widgets.
    std::unique_ptr<BoolParameter, void (*)(BoolParameter*)> extra{
        tessix::mallocNew<BoolParameter>(0, "Extra", "", false),
        [](BoolParameter* p) { tessix::destroyFree(p); }};
    Editor ed;
    IntegerParameter* octave = ed.param<IntegerParameter>(kOctave); // -1 .. 1, 0

    // The host's events about parameter `index`, in order.
    std::vector<std::string> hostEventsOf(int index)
    {
        // Keeps the host events whose first number, read with atoi after the first space, equals
        // `index`; "host.begin 3" therefore counts for index 3.
        std::vector<std::string> out;
        for (const std::string& e : ed.events("host."))
            if (std::atoi(e.c_str() + e.find(' ') + 1) == index)
                out.push_back(e);
        return out;
    }

    // Clears the dirty state, runs one 60 Hz animation tick and reports whether the element asked
    // to be redrawn in it.
    bool redrawsOnTick(tessix::UIElement* e)
    {
        ed.clearDirty();
        e->animate(1.0 / 60, 0);
        return !ed.pullDirty().empty();
    }
};

// Two renders match only if diffuse, depth and material agree at every pixel of the w by h area.
bool sameLayers(Layers& a, Layers& b, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.d(x, y) != b.d(x, y) || a.z(x, y) != b.z(x, y) || a.m(x, y) != b.m(x, y))
                return false;
    return true;
}

TEST(CondSwitch, FollowsItsConditions)
{
    Fixture f;
    auto* sw = f.ed.add(
        tessix::mallocNew<UICondSwitch>(&f.ed.context(), f.ed.param<BoolParameter>(kEnable)),
        box2i::fromSize(0, 0, 20, 30));
    EXPECT_TRUE(sw->isEnabled()) << "no conditions";
    // Both conditions fail at first: octave starts at 0, not 1, and extra is false.
    sw->addCondition(f.octave, 1);
    sw->addCondition(f.extra.get(), true);
    EXPECT_TRUE(f.redrawsOnTick(sw)) << "the first evaluation redraws";
    EXPECT_FALSE(sw->isEnabled());
    // Host values are normalized: over octave's -1..1 range, 1.0 gives 1 and 0.5 gives 0.
    f.octave->setFromHost(1.0);
    EXPECT_FALSE(f.ed.pullDirty().empty()) << "a condition change marks it dirty";
    EXPECT_FALSE(sw->isEnabled()) << "the second condition does not hold";
    f.extra->setFromHost(1.0);
    EXPECT_TRUE(sw->isEnabled());
    EXPECT_TRUE(f.redrawsOnTick(sw));
    f.octave->setFromHost(0.5); // 0
    EXPECT_FALSE(sw->isEnabled());
}

// A disabled switch must look exactly like a plain switch whose off and on colours are the
// disabled on and off colours.
TEST(CondSwitch, DisabledDrawsTheBaseSwitchInTheSwappedDisabledColours)
{
    Fixture f;
    auto* on = f.ed.param<BoolParameter>(kEnable);
    auto* sw = f.ed.add(tessix::mallocNew<UICondSwitch>(&f.ed.context(), on),
                        box2i::fromSize(0, 0, 20, 30));
    auto* plain = f.ed.add(tessix::mallocNew<tessix::UIOnOffSwitch>(&f.ed.context(), on),
                           box2i::fromSize(0, 0, 20, 30));
    sw->disabledOffColor = RGBA{10, 200, 30, 0};
    sw->disabledOnColor = RGBA{90, 20, 160, 120};
    plain->offColor = sw->disabledOnColor;
    plain->onColor = sw->disabledOffColor;
    // Octave starts at 0, so a condition of -1 keeps the switch disabled.
    sw->addCondition(f.octave, -1);
    // Both widgets get the same 30 ticks so any animation state matches before the layers are
    // compared.
    for (int i = 0; i < 30; ++i)
    {
        sw->animate(1.0 / 60, 0);
        plain->animate(1.0 / 60, 0);
    }
    Layers a(20, 30), b(20, 30);
    a.render(sw, box2i::rectangle(0, 0, 20, 30));
    b.render(plain, box2i::rectangle(0, 0, 20, 30));
    EXPECT_TRUE(sameLayers(a, b, 20, 30));
    // The switch swaps in its disabled colours only while drawing; its own off colour is back
    // afterwards.
    EXPECT_EQ(sw->offColor, (RGBA{230, 80, 43, 0})) << "restored after drawing";
}

TEST(CondSwitch, ClicksBlockedWhileDisabledOrEnablingTheConditions)
{
    Fixture f;
    auto* on = f.ed.param<BoolParameter>(kEnable);
    auto* sw = f.ed.add(tessix::mallocNew<UICondSwitch>(&f.ed.context(), on),
                        box2i::fromSize(0, 0, 20, 30));
    sw->addCondition(f.octave, 1);
    // While blocked, a press on the disabled switch is not handled and the parameter keeps its
    // value.
    sw->blockClicksUnlessEnabled = true;
    EXPECT_FALSE(f.ed.press(5, 5));
    EXPECT_TRUE(on->value());
    sw->blockClicksUnlessEnabled = false;
    // With enableOnClick, one press sets octave to its condition value 1 and toggles the switch
    // off; each parameter gets its own single gesture.
    sw->enableOnClick = true;
    f.ed.log.events.clear();
    ASSERT_TRUE(f.ed.press(5, 5));
    f.ed.release();
    EXPECT_FALSE(on->value());
    EXPECT_EQ(f.octave->value(), 1);
    EXPECT_TRUE(isOneGesture(f.hostEventsOf(kEnable), kEnable));
    EXPECT_TRUE(isOneGesture(f.hostEventsOf(kOctave), kOctave));
    // A second press finds the conditions holding, so the condition parameter gets no begin event.
    f.ed.log.events.clear();
    ASSERT_TRUE(f.ed.press(5, 5));
    f.ed.release();
    EXPECT_TRUE(f.ed.events("host.begin 3").empty()) << "a condition that holds is not set";
}

TEST(CondSwitchDeathTest, AThirdConditionStopsTheProcess)
{
    // The threadsafe style runs the death test in a fresh process, so the fixture built inside the
    // block does not depend on this process's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Fixture f;
            auto* sw = f.ed.add(tessix::mallocNew<UICondSwitch>(&f.ed.context(),
                                                                f.ed.param<BoolParameter>(kEnable)),
                                box2i::fromSize(0, 0, 20, 30));
            sw->addCondition(f.octave, 1);
            sw->addCondition(f.extra.get(), true);
            sw->addCondition(f.octave, 0);
        },
        "two conditions at most");
}

// The knob is disabled because extra is false; a plain knob given the greyed colours by hand must
// then render the same.
TEST(CondKnob, DisabledIsGreyedOrInTheAlternateColours)
{
    Fixture f;
    auto* shift = f.ed.param<tessix::FloatParameter>(kShift);
    auto* knob = f.ed.add(tessix::mallocNew<UICondKnob>(&f.ed.context(), shift),
                          box2i::fromSize(0, 0, 40, 40));
    auto* plain = f.ed.add(tessix::mallocNew<tessix::UIKnob>(&f.ed.context(), shift),
                           box2i::fromSize(0, 0, 40, 40));
    knob->addCondition(f.extra.get(), true);
    ASSERT_FALSE(knob->isEnabled());
    // greyOf keeps the alpha and sets red, green and blue to one value.
    EXPECT_EQ(UICondKnob::greyOf(RGBA{255, 140, 220, 215}), (RGBA{154, 154, 154, 215}));
    const RGBA body = plain->bodyColor;
    // Body colour darkened to 90 percent with truncation, for example 200 gives 180; the alpha is
    // kept.
    plain->bodyColor = RGBA{uint8_t(int(0.9 * body.r)), uint8_t(int(0.9 * body.g)),
                            uint8_t(int(0.9 * body.b)), body.a};
    plain->ledColorPressed = UICondKnob::greyOf(plain->ledColorPressed);
    plain->ledColorAtRest = UICondKnob::greyOf(plain->ledColorAtRest);
    plain->ledMaterialColor = UICondKnob::greyOf(plain->ledMaterialColor);
    plain->trailOnColor = UICondKnob::greyOf(plain->trailOnColor);
    plain->trailOffColor = UICondKnob::greyOf(plain->trailOffColor);
    plain->trailOnColorBelowBase = UICondKnob::greyOf(plain->trailOnColorBelowBase);
    Layers a(40, 40), b(40, 40);
    a.render(knob, box2i::rectangle(0, 0, 40, 40));
    b.render(plain, box2i::rectangle(0, 0, 40, 40));
    EXPECT_TRUE(sameLayers(a, b, 40, 40)) << "greyed";
    // The greyed colours are applied only while drawing; the knob's body colour is unchanged
    // afterwards.
    EXPECT_EQ(knob->bodyColor, body) << "restored after drawing";

    // With greying off, the disabled colours replace body, LED and trails, while the LED material
    // colour stays the knob's own.
    knob->greyWhenDisabled = false;
    knob->disabledBodyColor = RGBA{1, 2, 3, 0};
    knob->disabledLedColor = RGBA{4, 5, 6, 7};
    knob->disabledTrailOnColor = RGBA{8, 9, 10, 11};
    knob->disabledTrailOffColor = RGBA{12, 13, 14, 15};
    plain->bodyColor = knob->disabledBodyColor;
    plain->ledColorPressed = plain->ledColorAtRest = knob->disabledLedColor;
    plain->ledMaterialColor = knob->ledMaterialColor;
    plain->trailOnColor = knob->disabledTrailOnColor;
    plain->trailOffColor = knob->disabledTrailOffColor;
    Layers c(40, 40), d(40, 40);
    c.render(knob, box2i::rectangle(0, 0, 40, 40));
    d.render(plain, box2i::rectangle(0, 0, 40, 40));
    EXPECT_TRUE(sameLayers(c, d, 40, 40)) << "alternate colours";

    // Setting extra enables the knob, the next tick redraws, and the drawing must differ from the
    // disabled one.
    f.extra->setFromHost(1.0);
    EXPECT_TRUE(f.redrawsOnTick(knob));
    Layers e(40, 40);
    e.render(knob, box2i::rectangle(0, 0, 40, 40));
    EXPECT_FALSE(sameLayers(e, c, 40, 40)) << "enabled again";
}

TEST(CondKnob, ADragStartEnablesTheConditionsOrIsBlocked)
{
    Fixture f;
    auto* shift = f.ed.param<tessix::FloatParameter>(kShift);
    auto* knob = f.ed.add(tessix::mallocNew<UICondKnob>(&f.ed.context(), shift),
                          box2i::fromSize(0, 0, 40, 40));
    // Octave is 0, so the condition of -1 leaves the knob disabled.
    knob->addCondition(f.octave, -1);
    knob->blockClicksUnlessEnabled = true;
    EXPECT_FALSE(f.ed.press(20, 20));
    knob->blockClicksUnlessEnabled = false;
    knob->enableOnClick = true;
    // (1, 1) is in a corner of the 40 by 40 box, outside the knob's disc, so no drag starts and
    // octave stays 0.
    EXPECT_FALSE(f.ed.press(1, 1)) << "outside the disc: no drag, nothing enabled";
    EXPECT_EQ(f.octave->value(), 0);
    // A press at the centre starts a drag, first sets octave to -1 and so enables the knob.
    ASSERT_TRUE(f.ed.press(20, 20));
    EXPECT_EQ(f.octave->value(), -1);
    EXPECT_TRUE(knob->isEnabled());
    f.ed.release();
}

} // namespace
