// The knob: drag speed per pixel for the editor's knob sizes and sensitivities, fine mode,
// one host gesture per drag, the end-of-range rule, reset by double click and Alt, corners
// and the wheel left to others, host changes marking it dirty, drawing (per dirty box, at two
// scales, no checkerboard, value arcs, styles), the press glide, and sizes that once divided
// by zero.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tessix/pbrwidgets/knob.h"
#include "widget_test_support.h"

namespace
{

using tessix::box2i;
using tessix::KnobShape;
using tessix::LinearFloatParameter;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UIKnob;
using tessix::test::kShift;
using tessix::test::kSteps;
using widgettest::Editor;
using widgettest::isOneGesture;
using widgettest::Layers;

// Radians for the angle fields below: -kPi, 0 and kPi put value 0 at 6 o'clock, the base at 12 and
// value 1 at 6 again.
constexpr float kPi = std::numbers::pi_v<float>;
// The trail colour expected on the lit arc when the value is above the base; the trail tests
// compare pixels to it exactly.
constexpr RGBA kLit{182, 255, 246, 110};
// The colour of the unlit ring, expected wherever the arc between base and value does not reach.
constexpr RGBA kUnlit{84, 81, 88, 0};
// The lit colour used instead of kLit when the value is below the base, because usesBelowBaseColor
// is set.
constexpr RGBA kBelow{255, 166, 186, 170};

// The editor's standard knob look.
void applyStandardStyle(UIKnob* k)
{
    // Every drawing and input test relies on these values, so a change here moves the expected
    // pixels and speeds. Tests that need another look override fields after addKnob returns.
    k->trailOnColor = kLit;
    k->trailOffColor = kUnlit;
    k->usesBelowBaseColor = true;
    k->trailOnColorBelowBase = kBelow;
    k->bodyColor = RGBA{255, 255, 238, 0};
    k->ledCount = 1;
    k->trailInnerRatio = 0.7f;
    k->trailOuterRatio = 1.0f;
    k->bodyRadiusRatio = 0.75f;
    // A chained assignment gives both LED size factors the same value.
    k->ledSizeFactor = k->ledSizeFactorAtValue = 0.18f;
    k->ledOrbitAtRest = 0.77f;
    k->ledOrbitPressed = 0.73f;
    k->angleAtZero = -kPi;
    k->angleAtBase = 0.0f;
    k->angleAtOne = kPi;
    k->ledColorPressed = RGBA{96, 96, 96, 150};
    k->ledColorAtRest = RGBA{96, 96, 96, 100};
    k->ledHeight = 0;
    k->bodyMaterialColor = RGBA{0, 192, 128, 255};
    k->bodyShape = KnobShape::button;
    // The member name is spelled this way in the API. With 0.2 on a 40 px knob the speed is 0.2 /
    // 40 = 0.005 per pixel, the figure the input tests use.
    k->sensivity(0.2f);
}

// Adds the knob to the editor at `box`, bound to parameter `index`, and applies the standard look.
// The default index is kShift, whose default normalized value the reset tests expect to be 0.5.
UIKnob* addKnob(Editor& ed, box2i box, int index = kShift)
{
    auto* knob = ed.add(tessix::mallocNew<UIKnob>(&ed.context(), ed.client.param(index)), box);
    applyStandardStyle(knob);
    return knob;
}

// Reads the bound parameter in the normalized 0..1 range that the host events also print.
double normalized(Editor& ed, int index = kShift)
{
    return ed.client.param(index)->getNormalized();
}

// ---- Input ------------------------------------------------------------------------------

struct SpeedCase
{
    const char* name;
    int size;          // element side in pixels
    float sensitivity; // the editor's setting
    // Modifiers held for the whole drag; Control or Shift select fine mode.
    MouseState state;
    double perPixel; // expected normalized change per pixel
};

// A MouseState with only Control held.
MouseState ctrl()
{
    MouseState s;
    s.ctrl = true;
    return s;
}

// A MouseState with only Shift held.
MouseState shift()
{
    MouseState s;
    s.shift = true;
    return s;
}

// Each case's perPixel is the sensitivity divided by the side, and a tenth of that in fine mode.
// For example 0.35 / 40 = 0.00875, or 0.000875 with Shift, and at scale 2 it is 0.2 / 80 = 0.0025.
TEST(Knob, DragSpeedPerPixelMatchesTheEditorsKnobs)
{
    const SpeedCase cases[] = {
        {"standard 40 px", 40, 0.2f, {}, 0.005},
        {"Correction", 40, 0.35f, {}, 0.00875},
        {"Pitch Shift 95 px", 95, 0.2375f, {}, 0.0025},
        {"standard, Control", 40, 0.2f, ctrl(), 0.0005},
        {"Correction, Shift", 40, 0.35f, shift(), 0.000875},
        {"Pitch Shift, Control", 95, 0.2375f, ctrl(), 0.00025},
        {"standard at scale 2", 80, 0.2f, {}, 0.0025},
    };
    for (const SpeedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Editor ed;
        UIKnob* knob = addKnob(ed, box2i::fromSize(100, 100, c.size, c.size));
        knob->sensivity(c.sensitivity);
        // Starting at 0.3 keeps even the fastest case inside the range: 20 * 0.00875 = 0.175
        // either way, so no end is hit and the return trip is exact.
        ed.client.param(kShift)->setNormalized(0.3);
        // The press lands at the box centre, which is on the disc; a corner press is refused.
        const int centre = 100 + c.size / 2;
        // A negative vertical move is upwards and raises the value by 20 * perPixel.
        ed.dragBy(centre, centre, c.size / 2, -20, c.state);
        EXPECT_NEAR(normalized(ed) - 0.3, 20 * c.perPixel, 1e-5);
        // Down again by the same amount comes back.
        ed.dragBy(centre, centre, c.size / 2, 20, c.state);
        EXPECT_NEAR(normalized(ed), 0.3, 1e-5);
    }
}

// A 20 px drag yields 22 host events: one begin, one automation per pixel and one end.
TEST(Knob, EachDragIsOneHostGestureWithTheFinalValueAutomated)
{
    Editor ed;
    addKnob(ed, box2i::fromSize(100, 100, 40, 40));
    ed.dragBy(120, 120, 20, -20);
    const auto host = ed.events("host.");
    EXPECT_TRUE(isOneGesture(host, kShift));
    EXPECT_EQ(host.size(), 22u); // begin, one automation per pixel, end
    char last[64];
    // Formats the expected final automation with four decimals, as the host log prints it.
    snprintf(last, sizeof last, "host.automate %d %.4f", kShift, normalized(ed));
    // The last automation is second to last, because the end of the gesture comes after it.
    EXPECT_EQ(host[host.size() - 2], last);
    // Zero open edits after the drag shows the knob closed its gesture on release.
    EXPECT_EQ(ed.client.param(kShift)->editCount(), 0);
}

// From 0.9 at 0.005 per pixel, the value reaches 1 after 0.1 / 0.005 = 20 px, so the loop goes
// about 15 px past that point.
TEST(Knob, PastAnEndTheValueWaitsForThePointerToComeBack)
{
    Editor ed;
    UIKnob* knob = addKnob(ed, box2i::fromSize(100, 100, 40, 40));
    ed.client.param(kShift)->setNormalized(0.9);
    ASSERT_TRUE(ed.press(120, 120));
    int row = 20;
    while (row > -15) // 35 px up: 1 is reached after about 20
        ed.dragTo(--row, -1);
    EXPECT_DOUBLE_EQ(normalized(ed), 1.0);
    // dragLimitHigh holds the row where 1 was reached. Starting at row 20 and going up 20 px, that
    // is about row 0.
    const float limit = knob->dragLimitHigh();
    ASSERT_TRUE(std::isfinite(limit));
    EXPECT_NEAR(limit, 0.0f, 1.0f);
    // While the pointer is still above that row, moving down must keep the value pinned at 1
    // rather than lowering it.
    while (float(row + 1) < limit) // back down, still above where 1 was reached
    {
        ed.dragTo(++row, 1);
        EXPECT_DOUBLE_EQ(normalized(ed), 1.0) << "row " << row;
    }
    // Once past the limit row, each pixel counts again: five pixels down give 1 - 5 * 0.005 =
    // 0.975.
    for (int i = 0; i < 5; ++i)
        ed.dragTo(++row, 1);
    EXPECT_NEAR(normalized(ed), 1.0 - 5 * 0.005, 1e-5);
    ed.release();
    // Releasing resets both limits to infinities that no pointer position can cross, so the next
    // drag starts unlimited.
    EXPECT_EQ(knob->dragLimitHigh(), -INFINITY);
    EXPECT_EQ(knob->dragLimitLow(), INFINITY);
}

// Run 0 resets with a double click (the press's fourth argument) and run 1 with Alt held on a
// single click. Both must send begin, the default and end as the first three host events.
TEST(Knob, DoubleClickAndAltResetToTheDefaultInOneGesture)
{
    for (int way = 0; way < 2; ++way)
    {
        Editor ed;
        addKnob(ed, box2i::fromSize(100, 100, 40, 40));
        ed.client.param(kShift)->setNormalized(0.9);
        MouseState alt;
        alt.alt = way == 1;
        ASSERT_TRUE(ed.press(120, 120, 0, way == 0, alt));
        ed.release();
        EXPECT_NEAR(normalized(ed), 0.5, 1e-12);
        const auto host = ed.events("host.");
        ASSERT_GE(host.size(), 3u);
        EXPECT_TRUE(isOneGesture({host.begin(), host.begin() + 3}, kShift));
        // The string spells out index 0, so it matches only while kShift is index 0.
        EXPECT_EQ(host[1], "host.automate 0 0.5000");
    }
}

// With Alt held on a drag step, the value jumps to the default instead of moving by one pixel's
// worth.
TEST(Knob, AltDragSendsTheDefault)
{
    Editor ed;
    addKnob(ed, box2i::fromSize(100, 100, 40, 40));
    ed.client.param(kShift)->setNormalized(0.1);
    MouseState alt;
    alt.alt = true;
    ASSERT_TRUE(ed.press(120, 120));
    ed.dragTo(19, -1, alt);
    EXPECT_NEAR(normalized(ed), 0.5, 1e-12);
    ed.release();
}

// 40 px at 0.005 per pixel is 0.2, or two steps of 0.1, so the value goes from 3 to 5. This only
// works if fractional moves are summed across single-pixel events rather than rounded one at a
// time.
TEST(Knob, IntegerParameterFollowsSlowDrags)
{
    Editor ed;
    addKnob(ed, box2i::fromSize(100, 100, 40, 40), kSteps); // 0 .. 10, default 3
    // 0.1 per step = 20 px at 0.005 per pixel: single-pixel events must add up.
    ed.dragBy(120, 120, 20, -40);
    EXPECT_EQ(ed.param<tessix::IntegerParameter>(kSteps)->value(), 5);
}

// (101, 101) is inside the 40 px box at 100 but outside the disc of radius 20 centred at 120, so
// the press must be refused and nothing may be dragged. The wheel must be unhandled and log
// nothing. (120, 101) is on the top edge of the disc.
TEST(Knob, CornersAndTheWheelAreLeftToOthers)
{
    Editor ed;
    addKnob(ed, box2i::fromSize(100, 100, 40, 40));
    EXPECT_FALSE(ed.press(101, 101)); // outside the inscribed disc
    EXPECT_EQ(ed.context().dragged, nullptr);
    EXPECT_FALSE(ed.root.root->mouseWheel(120, 120, 0, 1, {}));
    EXPECT_TRUE(ed.log.events.empty());
    EXPECT_TRUE(ed.press(120, 101)); // top of the disc
    ed.release();
}

// A host change must mark exactly the knob's box once. Hover marks it only when entering or
// leaving the disc.
TEST(Knob, HostChangesAndHoverMarkItDirty)
{
    Editor ed;
    UIKnob* knob = addKnob(ed, box2i::fromSize(100, 100, 40, 40));
    ed.clearDirty();
    ed.client.param(kShift)->setFromHost(0.7);
    auto dirty = ed.pullDirty();
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], box2i::fromSize(100, 100, 40, 40));

    // Over the disc: dirty once; moving on the disc changes nothing; leaving it marks again.
    knob->onMouseMove(20, 20, 1, 0, {});
    EXPECT_TRUE(knob->hoverOnBody());
    EXPECT_EQ(ed.pullDirty().size(), 1u);
    knob->onMouseMove(21, 20, 1, 0, {});
    EXPECT_TRUE(ed.pullDirty().empty());
    knob->onMouseMove(1, 1, 0, 0, {});
    EXPECT_FALSE(knob->hoverOnBody());
    EXPECT_EQ(ed.pullDirty().size(), 1u);
}

// The knob is built by hand rather than through ed.add, so destroyFree is its only teardown.
// Destroying it mid-drag must end the open edit, clear the dragged pointer and remove its
// parameter listener, leaving one complete host gesture.
TEST(Knob, DestroyedDuringADragItClosesTheGesture)
{
    Editor ed;
    auto* knob = tessix::mallocNew<UIKnob>(&ed.context(), ed.client.param(kShift));
    knob->setBounds(box2i::fromSize(0, 0, 40, 40));
    ASSERT_EQ(knob->onMouseClick(20, 20, 0, false, {}), tessix::Click::startDrag);
    ed.context().dragged = knob;
    knob->onBeginDrag();
    EXPECT_EQ(ed.client.param(kShift)->editCount(), 1);
    tessix::destroyFree(knob);
    EXPECT_EQ(ed.client.param(kShift)->editCount(), 0);
    EXPECT_EQ(ed.context().dragged, nullptr);
    EXPECT_EQ(ed.client.param(kShift)->numListeners(), 0);
    EXPECT_TRUE(isOneGesture(ed.events("host."), kShift));
}

// A box of height 0 would make a divisor zero. Click, drag and move must all do nothing: no hover,
// the value stays at the 0.5 default and no host events are sent.
TEST(Knob, SizesThatDivideByZeroDoNothing)
{
    Editor ed;
    UIKnob* knob = addKnob(ed, box2i::fromSize(100, 100, 40, 0));
    EXPECT_EQ(knob->onMouseClick(0, 0, 0, false, {}), tessix::Click::unhandled);
    knob->onMouseDrag(0, 5, 0, -3, {});
    knob->onMouseMove(0, 0, 0, 0, {});
    EXPECT_FALSE(knob->hoverOnBody());
    EXPECT_NEAR(normalized(ed), 0.5, 1e-12);
    EXPECT_TRUE(ed.events("host.").empty());
}

// ---- Animation ----------------------------------------------------------------------------

TEST(Knob, PressGlideSettlesAndStopsRedrawing)
{
    // The press level glides towards 1 at rate 40 per second. After one 1/60 s tick it is 1 -
    // exp(-40 / 60), about 0.487. The loop counts ticks until one marks nothing dirty, which must
    // happen within 15 ticks (0.25 s) with the level above 0.99. After release the level must
    // glide back below 0.01 just as quickly.
    Editor ed;
    UIKnob* knob = addKnob(ed, box2i::fromSize(100, 100, 40, 40));
    ASSERT_TRUE(ed.press(120, 120));
    ed.clearDirty();
    const double dt = 1.0 / 60.0;
    knob->animate(dt, dt);
    EXPECT_NEAR(knob->pressLevel(), 1.0 - std::exp(-40.0 * dt), 1e-6);
    int ticks = 1;
    while (!ed.pullDirty().empty() && ticks < 100)
    {
        knob->animate(dt, dt);
        ++ticks;
    }
    EXPECT_LT(ticks, 15);
    EXPECT_GT(knob->pressLevel(), 0.99f);
    ed.release();
    ed.clearDirty();
    for (ticks = 0; ticks < 100; ++ticks)
    {
        knob->animate(dt, dt);
        if (ed.pullDirty().empty())
            break;
    }
    EXPECT_LT(ticks, 15);
    EXPECT_LT(knob->pressLevel(), 0.01f);
}

// ---- Drawing ------------------------------------------------------------------------------

class KnobDrawing : public ::testing::TestWithParam<int> // scale 1 or 2
{
};

// Rendering the whole area must touch only the knob's box, never paint the checkerboard material,
// and change over half the box.
TEST_P(KnobDrawing, DrawsOnlyInsideItsDirtyBoxAndNeverTheCheckerboard)
{
    const int s = GetParam();
    const box2i where = box2i::fromSize(30, 20, 40 * s, 40 * s);
    Editor ed;
    UIKnob* knob = addKnob(ed, where);
    ed.client.param(kShift)->setNormalized(0.8);
    // The dragged pointer is set by hand, without a press, so the knob draws its pressed look.
    ed.context().dragged = knob; // lit trail and pressed LED too

    Layers whole(200, 200);
    whole.render(knob, box2i::fromSize(0, 0, 200, 200));
    int changed = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            ASSERT_NE(whole.m(x, y), widgettest::kCheckerMaterial);
            if (!where.contains(x, y))
            {
                ASSERT_TRUE(whole.untouched(x, y)) << x << "," << y;
            }
            else
                changed += whole.untouched(x, y) ? 0 : 1;
        }
    EXPECT_GT(changed, where.area() / 2);

    // A dirty box over part of the knob draws exactly those pixels of the whole drawing.
    const box2i part = box2i::fromSize(30 + 7 * s, 20 + 3 * s, 17 * s, 29 * s);
    Layers partial(200, 200);
    partial.render(knob, part);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (part.contains(x, y))
            {
                ASSERT_EQ(partial.d(x, y), whole.d(x, y)) << x << "," << y;
                ASSERT_EQ(partial.z(x, y), whole.z(x, y)) << x << "," << y;
                ASSERT_EQ(partial.m(x, y), whole.m(x, y)) << x << "," << y;
            }
            else
            {
                ASSERT_TRUE(partial.untouched(x, y)) << x << "," << y;
            }
    // Clears the hand-set dragged pointer before the editor goes out of scope.
    ed.context().dragged = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Scales, KnobDrawing, ::testing::Values(1, 2));

// The pixel of the trail ring at `angle` (radians clockwise from 12 o'clock), mid-ring.
RGBA trailPixel(Layers& l, box2i where, float angle)
{
    const float half = where.width() * 0.5f;
    const float r = 0.85f * half;
    const float cx = where.min.x + (where.width() - 1) * 0.5f;
    const float cy = where.min.y + (where.height() - 1) * 0.5f;
    return l.d(int(std::lround(cx + std::sin(angle) * r)),
               int(std::lround(cy - std::cos(angle) * r)));
}

// Value 0.5 sits at the base. At 0.75 the value angle is +pi/2 (3 o'clock), so +pi/4 is lit and
// -pi/4 is not. At 0.25 the value angle is -pi/2, so -pi/4 is lit in the below-base colour. 0.9 pi
// is past the value in both cases and stays unlit.
TEST(Knob, TrailLightsFromTheBaseToTheValue)
{
    struct Case
    {
        double value;
        float litAt, unlitAt; // angles from 12 o'clock
        RGBA litColor;
    };
    // Standard look: 0 at 6 o'clock (-pi), base at 12 (0), 1 at 6 again (+pi).
    const Case cases[] = {
        {0.75, 0.25f * kPi, -0.25f * kPi, kLit},   // lit from 12 to 3 o'clock
        {0.25, -0.25f * kPi, 0.25f * kPi, kBelow}, // lit from 9 to 12, below-base colour
    };
    for (const Case& c : cases)
    {
        Editor ed;
        const box2i where = box2i::fromSize(0, 0, 80, 80);
        UIKnob* knob = addKnob(ed, where);
        ed.client.param(kShift)->setNormalized(c.value);
        Layers l(80, 80);
        l.render(knob, where);
        EXPECT_EQ(trailPixel(l, where, c.litAt), c.litColor);
        EXPECT_EQ(trailPixel(l, where, c.unlitAt), kUnlit);
        EXPECT_EQ(trailPixel(l, where, 0.9f * kPi), kUnlit);
    }
}

TEST(Knob, ValueAtTheBaseLightsNothing)
{
    Editor ed;
    const box2i where = box2i::fromSize(0, 0, 80, 80);
    UIKnob* knob = addKnob(ed, where);
    // Putting the base on the zero angle while the value is 0 makes the lit arc empty, so no pixel
    // anywhere may carry kLit.
    knob->angleAtBase = knob->angleAtZero = -0.7f * kPi;
    knob->angleAtOne = 0.7f * kPi;
    ed.client.param(kShift)->setNormalized(0.0);
    Layers l(80, 80);
    l.render(knob, where);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_NE(l.d(x, y), kLit) << x << "," << y;
}

// Mean absolute difference per channel between a 40 px drawing and a 80 px one averaged
// 2 x 2 (pixel i of the small one samples where pixels 2i and 2i + 1 of the large one meet).
double scaleDifference(Layers& small, Layers& large)
{
    // Sums four diffuse channels plus depth, with depth divided by 257 to bring it to the 8-bit
    // scale. The division by 40 * 40 * 5 gives the mean per channel; each 2 x 2 average is
    // truncated by integer division.
    double sum = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            for (int c = 0; c < 4; ++c)
            {
                int avg = (large.d(2 * x, 2 * y)[c] + large.d(2 * x + 1, 2 * y)[c] +
                           large.d(2 * x, 2 * y + 1)[c] + large.d(2 * x + 1, 2 * y + 1)[c]) /
                          4;
                sum += std::abs(avg - small.d(x, y)[c]);
            }
            int zavg = (large.z(2 * x, 2 * y) + large.z(2 * x + 1, 2 * y) +
                        large.z(2 * x, 2 * y + 1) + large.z(2 * x + 1, 2 * y + 1)) /
                       4;
            sum += std::abs(zavg - small.z(x, y)) / 257.0;
        }
    return sum / (40 * 40 * 5);
}

TEST(Knob, LooksTheSameAtScaleTwo)
{
    // Each drawing uses its own editor, with the pointer hovering at the centre so the hover glow
    // is part of the comparison.
    auto draw = [](int size, double value, Layers& out, bool hover)
    {
        Editor ed;
        UIKnob* knob = addKnob(ed, box2i::fromSize(0, 0, size, size));
        ed.client.param(kShift)->setNormalized(value);
        if (hover)
            knob->onMouseMove(size / 2, size / 2, 0, 0, {});
        out.render(knob, box2i::fromSize(0, 0, size, size));
    };
    Layers small(40, 40), large(80, 80), other(80, 80);
    draw(40, 0.8, small, true);
    draw(80, 0.8, large, true);
    draw(80, 0.3, other, true);
    // The same value at 40 and 80 px must differ by under 5 per channel, while a different value
    // must differ at least three times as much. RecordProperty writes both numbers to the test
    // output.
    const double same = scaleDifference(small, large);
    const double different = scaleDifference(small, other);
    RecordProperty("same", std::to_string(same));
    RecordProperty("different", std::to_string(different));
    EXPECT_LT(same, 5.0);
    EXPECT_GT(different, 3 * same);
}

TEST(Knob, HoverGlowsTheBodyAndPressingSinksIt)
{
    // The dome shape is used so the body has depth to sink.
    Editor ed;
    const box2i where = box2i::fromSize(0, 0, 40, 40);
    UIKnob* knob = addKnob(ed, where);
    knob->bodyShape = KnobShape::dome;
    Layers rest(40, 40);
    rest.render(knob, where);
    EXPECT_EQ(rest.d(20, 20).a, 0);

    knob->onMouseMove(20, 20, 0, 0, {});
    Layers hover(40, 40);
    hover.render(knob, where);
    // Hovering the body adds an alpha of 30 over the resting alpha of 0.
    EXPECT_EQ(hover.d(20, 20).a, 30);

    ASSERT_TRUE(ed.press(20, 20));
    // Thirty ticks of 1/60 s, half a second, let the press glide settle.
    for (int i = 0; i < 30; ++i)
        knob->animate(1.0 / 60, 0);
    Layers pressed(40, 40);
    pressed.render(knob, where);
    // While dragged there is no hover glow, and the centre depth falls from over 64000 at rest to
    // under 46000.
    EXPECT_EQ(pressed.d(20, 20).a, 0); // no hover glow while dragged
    EXPECT_GT(rest.z(20, 20), 64000);
    EXPECT_LT(pressed.z(20, 20), 46000);
    ed.release();
}

TEST(Knob, NoLedsAndAnUnknownShapeStillPaintColourAndMaterial)
{
    // With no LEDs, a shape value outside the named shapes and no trail, the depth layer must stay
    // at the background everywhere. Colour must still fill within 1 px of the body radius, and
    // material within 5 px of it.
    Editor ed;
    const box2i where = box2i::fromSize(0, 0, 40, 40);
    UIKnob* knob = addKnob(ed, where);
    knob->ledCount = 0;
    knob->bodyShape = static_cast<KnobShape>(4);
    knob->showsTrail = false;
    Layers l(40, 40);
    l.render(knob, where);
    // r is 0.75 of the 20 px half side, and 19.5 is the pixel-centre middle of a 40 px box.
    const float r = 15.0f, c = 19.5f;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const float d = std::hypot(x - c, y - c);
            ASSERT_EQ(l.z(x, y), widgettest::kBackDepth); // no body depth, no LED depth
            if (d < r - 1.0f)
            {
                ASSERT_EQ(l.d(x, y), (RGBA{255, 255, 238, 0})) << x << "," << y;
            }
            if (d < r - 5.0f)
            {
                ASSERT_EQ(l.m(x, y), (RGBA{0, 192, 128, 255}));
            }
        }
}

TEST(Knob, ATinyKnobKeepsItsDiscsInsideItsBody)
{
    // A body radius under the material rim's 5 pixels once made the rim's inner radius
    // negative, which painted a square larger than the body.
    Editor ed;
    // A 6 px box gives a body radius of 0.75 * 3 = 2.25, below the material rim's 5 px. Every
    // pixel whose material changed must lie within that radius of the centre 12.5, and at least
    // one must change.
    const box2i where = box2i::fromSize(10, 10, 6, 6);
    UIKnob* knob = addKnob(ed, where);
    knob->ledCount = 0;
    Layers l(30, 30);
    l.render(knob, box2i::fromSize(0, 0, 30, 30));
    const float r = 0.75f * 3.0f, c = 10 + 2.5f;
    int touched = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (l.m(x, y) != widgettest::kBackMaterial)
            {
                ++touched;
                EXPECT_LT(std::hypot(x - c, y - c), r) << x << "," << y;
            }
    EXPECT_GT(touched, 0);
}

} // namespace
