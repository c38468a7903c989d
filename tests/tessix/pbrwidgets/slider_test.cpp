// The slider: drag speed per pixel for the editor's slider sizes, fine mode, one host gesture
// per drag, integer steps reached by slow drags, a fresh end-of-range rule for every drag,
// right-button drags, a subclass that answers a right click itself, reset, host changes,
// drawing (per dirty box, two scales, trail around the base value, handle), the press glide,
// and a zero height.

#include <gtest/gtest.h>

#include <cmath>

#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/slider.h"
#include "widget_test_support.h"

namespace
{

using tessix::BoolParameter;
using tessix::box2i;
using tessix::Click;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UISlider;
using tessix::test::kEnable;
using tessix::test::kShift;
using tessix::test::kSteps;
using widgettest::Editor;
using widgettest::isOneGesture;
using widgettest::Layers;

// Colour of the trail between the base value and a value above it.
constexpr RGBA kLit{182, 255, 246, 110};
// Colour of the slot where the trail is not lit.
constexpr RGBA kUnlit{84, 81, 88, 0};
// Colour of the trail when the value is below the base value. It is used because
// usesBelowBaseColor is set.
constexpr RGBA kBelow{255, 166, 186, 170};
constexpr RGBA kHandle{255, 255, 238, 0};
constexpr RGBA kHandleMaterial{0, 255, 128, 255};

// The editor's slider look B (sub-voice amounts, "Mod Octave").
void applyStyleB(UISlider* s)
{
    // Sets the drag speed. A full drag across the height changes the value by 0.6, so each pixel
    // moves it by 0.6 / height. For 80 px that is 0.6 / 80 = 0.0075.
    s->sensivity(0.6f);
    s->slotDepth = 40000;
    s->trailOffColor = kUnlit;
    s->trailOnColor = kLit;
    s->usesBelowBaseColor = true;
    s->trailOnColorBelowBase = kBelow;
    s->handleColor = kHandle;
    s->handleMaterialColor = kHandleMaterial;
    s->handleShape = 3;
    // 0.25 of an 80 px height gives a handle about 20 rows tall.
    s->handleHeightShare = 0.25f;
    // 0.6 of 25 columns is 15 columns, which are columns 5 .. 19 in the trail test.
    s->handleWidthShare = 0.6f;
    // 0.15 of 25 columns leaves a slot of about four columns, columns 11 .. 14.
    s->slotWidthRatio = 0.15f;
}

// Adds a slider in look B bound to kShift unless another parameter index is given.
UISlider* addSlider(Editor& ed, box2i box, int index = kShift)
{
    auto* slider = ed.add(tessix::mallocNew<UISlider>(&ed.context(), ed.client.param(index)), box);
    applyStyleB(slider);
    return slider;
}

double normalized(Editor& ed, int index = kShift)
{
    return ed.client.param(index)->getNormalized();
}

// Control and Shift both switch to fine mode, which moves the value at a tenth of the normal
// speed.
MouseState withCtrl()
{
    MouseState s;
    s.ctrl = true;
    return s;
}

MouseState withShift()
{
    MouseState s;
    s.shift = true;
    return s;
}

// ---- Input ------------------------------------------------------------------------------

TEST(Slider, DragSpeedPerPixelMatchesTheEditorsSliders)
{
    struct Case
    {
        const char* name;
        int height;
        MouseState state;
        double perPixel;
    };
    // Expected per-pixel speeds. The 110 px case is 0.6 / 110. At scale 2 an 80 px slider is 160
    // px tall, so its speed is 0.6 / 160 = 0.00375.
    const Case cases[] = {
        {"80 px", 80, {}, 0.0075},
        {"80 px, Control", 80, withCtrl(), 0.00075},
        {"80 px, Shift", 80, withShift(), 0.00075},
        {"110 px (Lead Gain, Output Level)", 110, {}, 0.6 / 110},
        {"80 px at scale 2", 160, {}, 0.00375},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Editor ed;
        addSlider(ed, box2i::fromSize(264, 118, 25, c.height));
        ed.client.param(kShift)->setNormalized(0.3);
        ed.dragBy(276, 118 + c.height / 2, c.height / 2, -20, c.state);
        // Moving up 20 px adds 20 * perPixel. For the 80 px case that is 0.15, taking 0.3 to 0.45.
        EXPECT_NEAR(normalized(ed) - 0.3, 20 * c.perPixel, 1e-5);
        // The whole drag, from press to release, reaches the host as one gesture.
        EXPECT_TRUE(isOneGesture(ed.events("host."), kShift));
    }
}

TEST(Slider, SlowDragsReachTheNextIntegerStep)
{
    Editor ed;
    // Each integer step of 0 .. 10 is 0.1 of the normalized range, which is more than 13 pixels of
    // movement.
    UISlider* slider = addSlider(ed, box2i::fromSize(0, 0, 25, 80), kSteps); // 0 .. 10, 3
    ASSERT_TRUE(ed.press(12, 40));
    // 0.0075 per pixel and 0.1 per step: no single event reaches a step.
    for (int row = 39; row >= 0; --row)
        ed.dragTo(row, -1);
    // While the button is held, movement not yet used by a step is kept as slack. Release clears
    // it.
    EXPECT_NE(slider->dragSlack(), 0.0f);
    ed.release();
    EXPECT_EQ(slider->dragSlack(), 0.0f);
    // 40 rows up at 0.0075 per row is 0.3 of the range, which is 3 steps: 3 + 3 = 6.
    EXPECT_EQ(ed.param<tessix::IntegerParameter>(kSteps)->value(), 6); // 3 + 40 * 0.075
}

TEST(Slider, EveryDragStartsWithoutTheLastDragsEndOfRange)
{
    Editor ed;
    UISlider* slider = addSlider(ed, box2i::fromSize(0, 0, 25, 80));
    ed.client.param(kShift)->setNormalized(0.9);
    // From 0.9 the remaining 0.1 takes about 13.3 px at 0.0075 per px, so the value hits 1 near
    // row 40 - 13 = 27.
    ed.dragBy(12, 40, 40, -30); // reaches 1 near row 27
    EXPECT_DOUBLE_EQ(normalized(ed), 1.0);
    // After the drag no upper limit is remembered, so -INFINITY means no row is waiting.
    EXPECT_EQ(slider->dragLimitHigh(), -INFINITY);
    // A new drag from above that row moves at once.
    ed.dragBy(12, 10, 10, 5);
    EXPECT_NEAR(normalized(ed), 1.0 - 5 * 0.0075, 1e-5);
}

// Starting at 0.05, the value reaches 0 after about 6.7 rows down. The rest of the 20-row move is
// recorded as the row the pointer must return past before the value moves again.
TEST(Slider, PastAnEndTheValueWaitsForThePointerToComeBack)
{
    Editor ed;
    UISlider* slider = addSlider(ed, box2i::fromSize(0, 0, 25, 80));
    ed.client.param(kShift)->setNormalized(0.05);
    ASSERT_TRUE(ed.press(12, 40));
    int row = 40;
    while (row < 60)
        ed.dragTo(++row, 1);
    EXPECT_DOUBLE_EQ(normalized(ed), 0.0);
    const float limit = slider->dragLimitLow();
    ASSERT_TRUE(std::isfinite(limit));
    // Moving back up, the value stays at 0 for every row until the pointer passes the recorded
    // limit.
    while (float(row - 1) > limit)
    {
        ed.dragTo(--row, -1);
        EXPECT_DOUBLE_EQ(normalized(ed), 0.0) << "row " << row;
    }
    for (int i = 0; i < 4; ++i)
        ed.dragTo(--row, -1);
    // After the limit, each further row counts normally: 4 rows give 4 * 0.0075 = 0.03.
    EXPECT_NEAR(normalized(ed), 4 * 0.0075, 1e-5);
    ed.release();
}

TEST(Slider, ARightButtonDragsLikeTheLeft)
{
    Editor ed;
    addSlider(ed, box2i::fromSize(0, 0, 25, 80));
    // Button 1 is the right button. It drags with the same speed and the same one-gesture rule as
    // the left.
    ASSERT_TRUE(ed.press(12, 40, 1));
    ed.dragTo(30, -10);
    ed.release();
    EXPECT_NEAR(normalized(ed), 0.5 + 10 * 0.0075, 1e-5);
    EXPECT_TRUE(isOneGesture(ed.events("host."), kShift));
}

// A slider whose right click flips another parameter, as the editor's sub-voice sliders do,
// and still answers `Click::startDrag` so that the handle shows the press.
class FlipOnRightClick : public UISlider
{
public:
    FlipOnRightClick(tessix::UIContext* c, tessix::Parameter* amount, BoolParameter* invert)
        : UISlider(c, amount)
        , invert_(invert)
    {
    }
    // A single right click flips invert in a gesture of its own and returns startDrag without
    // calling the base, so the drag that follows leaves the amount alone. Every other click goes
    // to the base.
    Click onMouseClick(int x, int y, int button, bool isDouble, MouseState s) override
    {
        if (button == 1 && !isDouble)
        {
            invert_->beginParamEdit();
            invert_->toggleFromGUI();
            invert_->endParamEdit();
            return Click::startDrag;
        }
        // The base's answer is ignored, so every click starts a drag and the handle shows the
        // press.
        UISlider::onMouseClick(x, y, button, isDouble, s);
        return Click::startDrag;
    }

private:
    BoolParameter* invert_;
};

TEST(Slider, ARightDragThatFlipsAnotherParameterOnlyFlips)
{
    Editor ed;
    auto* invert = ed.param<BoolParameter>(kEnable); // on
    auto* slider =
        ed.add(tessix::mallocNew<FlipOnRightClick>(&ed.context(), ed.client.param(kShift), invert),
               box2i::fromSize(0, 0, 25, 80));
    applyStyleB(slider);
    ASSERT_TRUE(ed.press(12, 40, 1));
    for (int row = 39; row > 20; --row)
        ed.dragTo(row, -1);
    ed.release();
    EXPECT_FALSE(invert->value());
    // 19 rows of right-button drag leave the amount exactly at its default, 0.5.
    EXPECT_NEAR(normalized(ed), 0.5, 1e-12);
    EXPECT_TRUE(isOneGesture(ed.events("host."), kEnable)); // nothing for the amount
    // The amount is never edited, and the host sees only the kEnable gesture.
    EXPECT_EQ(ed.client.param(kShift)->editCount(), 0);

    // The left button still drags the amount.
    ed.log.events.clear();
    ed.dragBy(12, 40, 40, -10);
    EXPECT_NEAR(normalized(ed), 0.5 + 10 * 0.0075, 1e-5);
    EXPECT_TRUE(isOneGesture(ed.events("host."), kShift));
    EXPECT_FALSE(invert->value());
}

TEST(Slider, DoubleClickAltClickAndAltDragGiveTheDefault)
{
    // Way 0 is a double click, way 1 is an Alt click, and way 2 is a plain press followed by an
    // Alt drag. Each must restore 0.5 from 0.9.
    for (int way = 0; way < 3; ++way)
    {
        SCOPED_TRACE(way);
        Editor ed;
        addSlider(ed, box2i::fromSize(0, 0, 25, 80));
        ed.client.param(kShift)->setNormalized(0.9);
        MouseState alt;
        alt.alt = true;
        ASSERT_TRUE(ed.press(12, 40, 0, way == 0, way == 1 ? alt : MouseState{}));
        if (way == 2)
            ed.dragTo(41, 1, alt);
        ed.release();
        EXPECT_NEAR(normalized(ed), 0.5, 1e-12);
    }
}

TEST(Slider, HostChangesAskForARedraw)
{
    Editor ed;
    UISlider* slider = addSlider(ed, box2i::fromSize(10, 10, 25, 80));
    Layers l(60, 100);
    // Rendering takes the redraw pending from when the slider was added, so the later check starts
    // from a clean state.
    l.render(slider, box2i::fromSize(0, 0, 60, 100)); // takes the pending redraw
    ed.clearDirty();
    ASSERT_FALSE(slider->mustBeRedrawn());
    ed.client.param(kShift)->setFromHost(0.2);
    // A host change both flags the slider for redraw and marks exactly its box dirty.
    EXPECT_TRUE(slider->mustBeRedrawn());
    auto dirty = ed.pullDirty();
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], box2i::fromSize(10, 10, 25, 80));
}

TEST(Slider, AZeroHeightIgnoresDrags)
{
    Editor ed;
    UISlider* slider = addSlider(ed, box2i::fromSize(0, 0, 25, 0));
    // Even with zero height the click still answers startDrag.
    EXPECT_EQ(slider->onMouseClick(0, 0, 0, false, {}), Click::startDrag);
    ed.context().dragged = slider;
    // The test sets dragged itself, so it begins the drag by hand as well.
    slider->onBeginDrag();
    slider->onMouseDrag(0, -5, 0, -5, {});
    ed.release();
    // A 5 px drag on a zero-height slider leaves the value at 0.5.
    EXPECT_NEAR(normalized(ed), 0.5, 1e-12);
    Layers l(30, 30);
    l.render(slider, box2i::fromSize(0, 0, 30, 30));
    // With zero height nothing is drawn, not even the slot.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_TRUE(l.untouched(x, y));
}

TEST(Slider, PressGlideSettles)
{
    Editor ed;
    UISlider* slider = addSlider(ed, box2i::fromSize(0, 0, 25, 80));
    ASSERT_TRUE(ed.press(12, 40));
    const double dt = 1.0 / 60;
    int ticks = 0;
    do
    {
        ed.clearDirty();
        slider->animate(dt, 0);
    } while (!ed.pullDirty().empty() && ++ticks < 100);
    // Each tick that still marked the slider adds one to the count. The press glide must settle
    // within 20 ticks both while pressed and after release.
    EXPECT_LT(ticks, 20);
    EXPECT_GT(slider->pressLevel(), 0.99f);
    ed.release();
    ticks = 0;
    do
    {
        ed.clearDirty();
        slider->animate(dt, 0);
    } while (!ed.pullDirty().empty() && ++ticks < 100);
    EXPECT_LT(ticks, 20);
    EXPECT_LT(slider->pressLevel(), 0.01f);
}

// ---- Drawing ------------------------------------------------------------------------------

class SliderDrawing : public ::testing::TestWithParam<int> // scale 1 or 2
{
};

TEST_P(SliderDrawing, DrawsOnlyInsideItsDirtyBoxAndNeverTheCheckerboard)
{
    const int s = GetParam();
    const box2i where = box2i::fromSize(20, 10, 25 * s, 80 * s);
    Editor ed;
    UISlider* slider = addSlider(ed, where);
    // Replaces look B's handle shape 3 with shape 0 for this test.
    slider->handleShape = 0;
    ed.client.param(kShift)->setNormalized(0.7);

    Layers whole(120, 200);
    whole.render(slider, box2i::fromSize(0, 0, 120, 200));
    int changed = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 120; ++x)
        {
            ASSERT_NE(whole.m(x, y), widgettest::kCheckerMaterial);
            if (!where.contains(x, y))
            {
                ASSERT_TRUE(whole.untouched(x, y)) << x << "," << y;
            }
            else
                changed += whole.untouched(x, y) ? 0 : 1;
        }
    // More than 200 pixels changed at s = 1, and 800 at s = 2.
    EXPECT_GT(changed, 10 * s * s * 20);

    // At s = 1 this box covers x 29 .. 40 and y 23 .. 64, inside the slider at (20, 10) .. (45,
    // 90).
    const box2i part = box2i::fromSize(20 + 9 * s, 10 + 13 * s, 11 * s, 41 * s);
    Layers partial(120, 200);
    partial.render(slider, part);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 120; ++x)
            if (part.contains(x, y))
            {
                // Inside the partial box every layer matches the full render pixel for pixel.
                ASSERT_EQ(partial.d(x, y), whole.d(x, y)) << x << "," << y;
                ASSERT_EQ(partial.z(x, y), whole.z(x, y)) << x << "," << y;
                ASSERT_EQ(partial.m(x, y), whole.m(x, y)) << x << "," << y;
            }
            else
            {
                ASSERT_TRUE(partial.untouched(x, y)) << x << "," << y;
            }
}

INSTANTIATE_TEST_SUITE_P(Scales, SliderDrawing, ::testing::Values(1, 2));

// Column 12 of a 25 x 80 slider of look B: slot columns 11 .. 14, handle 5 .. 19.
TEST(Slider, TrailLightsFromTheBaseValueUpOrDown)
{
    struct Case
    {
        double value;
        int litRow;    // a row of the lit trail not under the handle
        RGBA litColor; // or kUnlit when nothing is lit
        int handleRow; // a row of the handle
    };
    const Case cases[] = {
        {0.75, 38, kLit, 20},   // handle rows 15 .. 35, lit rows 24 .. 40
        {0.25, 42, kBelow, 60}, // handle rows 45 .. 65, lit rows 40 .. 56
        {0.5, 55, kUnlit, 40},  // at the base: nothing lit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Editor ed;
        const box2i where = box2i::fromSize(0, 0, 25, 80);
        UISlider* slider = addSlider(ed, where);
        // With base 0.5 the trail is lit from the middle toward the value: kLit above the base,
        // kBelow below it.
        slider->trailBaseValue = 0.5f;
        ed.client.param(kShift)->setNormalized(c.value);
        Layers l(25, 80);
        l.render(slider, where);
        EXPECT_EQ(l.d(12, c.litRow), c.litColor);
        // Row 70 is outside the lit range in all three cases, so it always shows the unlit slot.
        EXPECT_EQ(l.d(12, 70), kUnlit);
        EXPECT_EQ(l.d(12, c.handleRow), kHandle);
        // The buffered blend's ">> 16" loses one unit at a full mask.
        EXPECT_NEAR(l.z(12, c.handleRow), 50000, 1);
        EXPECT_EQ(l.m(12, c.handleRow), kHandleMaterial);
        // The slot depth is the slotDepth of 40000 set by look B.
        EXPECT_NEAR(l.z(12, 10), 40000, 1); // the slot (rows 8 .. 72)
        EXPECT_TRUE(l.untouched(12, 3));    // above the slot
        // Runs only in the at-base case. No pixel of the column may be lit.
        for (int y = 0; y < 80 && c.litColor == kUnlit; ++y)
            ASSERT_NE(l.d(12, y), kLit);
    }
}

TEST(Slider, HoverBrightensTheHandleAndDraggingTheTrail)
{
    Editor ed;
    const box2i where = box2i::fromSize(0, 0, 25, 80);
    UISlider* slider = addSlider(ed, where);
    ed.context().mouseOver = slider;
    // Marks the whole slider dirty so the render picks up the new hover state.
    slider->setDirtyWhole();
    Layers hovered(25, 80);
    hovered.render(slider, where);
    // At 0.5 the handle covers row 40. Its colour has alpha 0, so the 50 comes from the hover
    // alone.
    EXPECT_EQ(hovered.d(12, 40).a, 50);

    ed.client.param(kShift)->setNormalized(0.75);
    ed.context().dragged = slider;
    slider->setDirtyWhole();
    Layers dragged(25, 80);
    dragged.render(slider, where);
    EXPECT_EQ(dragged.d(12, 20).a, 0);   // no hover glow while dragged
    // Dragging raises the lit trail's emissive from 110 by half: 110 * 3 / 2 = 165.
    EXPECT_EQ(dragged.d(12, 38).a, 165); // 110 * 3 / 2
    ed.context().dragged = nullptr;
    ed.context().mouseOver = nullptr;
}

} // namespace
