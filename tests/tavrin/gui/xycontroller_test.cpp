// The XY pad: the pointer maps to the pair with its margins, a click and a drag each edit both
// parameters inside one pair of gestures (vertical value first), Alt sends both to their
// defaults and freezes a drag, an off enable switch is turned on by the click and turns the
// glow off, and a pad too small for its margins neither divides by zero nor draws NaNs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tavrin/gui/xycontroller.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/widget_test_support.h"

namespace
{

using tavrin::UIXYController;
using tessix::box2i;
using tessix::FloatParameter;
using tessix::MouseState;
using tessix::RGBA;
using tessix::test::kEnable;
using tessix::test::kReference;
using tessix::test::kShift;
using widgettest::Editor;
using widgettest::isOneGesture;

constexpr box2i kPad = box2i::fromSize(20, 30, 109, 109); // travel range 100 px with margin 4

// Owns an editor holding one pad bound to kShift for the horizontal value, kReference for the
// vertical and, when asked, kEnable as its switch; x() and y() read the normalized values.
struct Pad
{
    Editor ed;
    UIXYController* pad;
    explicit Pad(bool withEnable = false, box2i box = kPad)
    {
        pad = ed.add(tessix::mallocNew<UIXYController>(
                         &ed.context(), ed.param<FloatParameter>(kShift),
                         ed.param<FloatParameter>(kReference),
                         withEnable ? ed.param<tessix::BoolParameter>(kEnable) : nullptr),
                     box);
    }
    double x() { return ed.param<FloatParameter>(kShift)->getNormalized(); }
    double y() { return ed.param<FloatParameter>(kReference)->getNormalized(); }
};

TEST(XYController, PointerMapsToThePairInsideTheMargins)
{
    Pad p;
    struct Case
    {
        int x, y;
        double vx, vy;
    };
    // Coordinates are local to the pad, the travel runs from 4 to 104 and the vertical value rises
    // upwards: (54, 29) gives vx = (54 - 4) / 100 = 0.5 and vy = 1 - (29 - 4) / 100 = 0.75, and
    // points outside the travel clamp, so (-30, 500) gives (0, 0).
    const Case cases[] = {{4, 4, 0.0, 1.0},     {104, 104, 1.0, 0.0}, {54, 29, 0.5, 0.75},
                          {-30, 500, 0.0, 0.0}, {0, 0, 0.0, 1.0},     {108, 108, 1.0, 0.0}};
    for (const Case& c : cases)
    {
        double vx = -1, vy = -1;
        p.pad->pointerToValues(c.x, c.y, vx, vy);
        EXPECT_DOUBLE_EQ(vx, c.vx) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(vy, c.vy) << c.x << "," << c.y;
        float px = 0, py = 0;
        p.pad->valuesToPoint(vx, vy, px, py);
        // Mapping back lands on the pointer clamped into the travel, so the two functions invert
        // each other there.
        EXPECT_FLOAT_EQ(px, float(std::clamp(c.x, 4, 104)));
        EXPECT_FLOAT_EQ(py, float(std::clamp(c.y, 4, 104)));
    }
}

TEST(XYController, ClickAndDragEachEditBothParametersInOnePairOfGestures)
{
    Pad p;
    // press takes editor coordinates, so adding kPad.min gives local (4, 4).
    ASSERT_TRUE(p.ed.press(kPad.min.x + 4, kPad.min.y + 4)); // top-left of the range
    EXPECT_DOUBLE_EQ(p.x(), 0.0);
    EXPECT_DOUBLE_EQ(p.y(), 1.0);
    // The click's own gesture is closed; the drag's is open on both.
    EXPECT_EQ(p.ed.events("host."),
              (std::vector<std::string>{"host.begin 0", "host.begin 1", "host.automate 1 1.0000",
                                        "host.automate 0 0.0000", "host.end 1", "host.end 0",
                                        "host.begin 0", "host.begin 1"}));
    // The drag handler takes local coordinates plus the movement since the previous call.
    p.ed.context().dragged->onMouseDrag(54, 29, 50, 25, MouseState{});
    p.ed.context().dragged->onMouseDrag(104, 104, 50, 75, MouseState{});
    p.ed.release();
    EXPECT_DOUBLE_EQ(p.x(), 1.0);
    EXPECT_DOUBLE_EQ(p.y(), 0.0);
    // After the click's six events, the drag is one gesture on each parameter.
    const std::vector<std::string> all = p.ed.events("host.");
    ASSERT_GT(all.size(), 6u);
    std::vector<std::string> onX, onY;
    for (size_t i = 6; i < all.size(); ++i)
        (std::atoi(all[i].c_str() + all[i].find(' ') + 1) == kShift ? onX : onY).push_back(all[i]);
    EXPECT_TRUE(isOneGesture(onX, kShift));
    EXPECT_TRUE(isOneGesture(onY, kReference));
    // Four each: the begin opened by the click, one automate per drag call, and the end on
    // release.
    EXPECT_EQ(onX.size(), 4u);
    EXPECT_EQ(onY.size(), 4u);
    EXPECT_EQ(all[6], "host.begin 0");
    // all[6] and all[7] are the two begins, so all[8] is the first drag's first automate: vertical
    // 0.75 from local (54, 29).
    EXPECT_EQ(all[8], "host.automate 1 0.7500") << "vertical first";
}

TEST(XYController, AltClickSetsBothDefaultsAndAnAltDragChangesNothing)
{
    Pad p;
    // A plain click at local (90, 10) first moves both values away from their defaults.
    p.ed.press(kPad.min.x + 90, kPad.min.y + 10);
    p.ed.release();
    ASSERT_NE(p.ed.param<FloatParameter>(kShift)->value(), 0.0);
    MouseState alt;
    alt.alt = true;
    ASSERT_TRUE(p.ed.press(kPad.min.x + 90, kPad.min.y + 10, 0, false, alt));
    // The defaults are checked as plain values: 0 for the horizontal parameter and 440 for the
    // vertical.
    EXPECT_DOUBLE_EQ(p.ed.param<FloatParameter>(kShift)->value(), 0.0);
    EXPECT_NEAR(p.ed.param<FloatParameter>(kReference)->value(), 440.0, 1e-9);
    const double x0 = p.x(), y0 = p.y();
    // Emptied so any automate seen below can only come from the Alt drag.
    p.ed.log.events.clear();
    p.ed.context().dragged->onMouseDrag(5, 100, -85, 90, alt);
    p.ed.release();
    EXPECT_EQ(p.x(), x0);
    EXPECT_EQ(p.y(), y0);
    EXPECT_TRUE(p.ed.events("host.automate").empty());
}

TEST(XYController, AClickSwitchesTheEnableOnAndTheGlowFollowsIt)
{
    Pad p(true);
    auto* enable = p.ed.param<tessix::BoolParameter>(kEnable);
    // Toggling inside its own gesture turns the switch off, as the assert confirms.
    enable->beginParamEdit();
    enable->toggleFromGUI();
    enable->endParamEdit();
    ASSERT_FALSE(enable->value());
    // Off: no glow and, while not hovered, no wash: a pixel two radii from the point stays.
    tessix::OwnedImage<RGBA> raw;
    raw.size(300, 300);
    auto fill = [&]
    {
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                raw.scanline(y)[x] = RGBA{0, 0, 0, 0};
    };
    auto draw = [&]
    {
        fill();
        const box2i all[] = {box2i::rectangle(0, 0, 300, 300)};
        p.pad->renderRaw(raw.toRef(), all);
    };
    float px = 0, py = 0;
    p.pad->valuesToPoint(p.x(), p.y(), px, py);
    // gx lies 6 px right of the point, where the glow is checked later; cx, cy is the point
    // itself.
    const int gx = kPad.min.x + int(px) + 6, gy = kPad.min.y + int(py);
    const int cx = kPad.min.x + int(px), cy = kPad.min.y + int(py);
    draw();
    EXPECT_EQ(raw.scanline(gy)[gx], (RGBA{0, 0, 0, 0}));
    // The point is drawn even while the switch is off; uint8_t(255 * 191 / 255) is 191, the blue
    // it must have.
    EXPECT_EQ(raw.scanline(cy)[cx].b, uint8_t(255 * 191 / 255)) << "the point itself";

    p.ed.log.events.clear();
    // Local (54, 54) is the middle of the travel, giving 0.5 on both values, and the click must
    // turn the switch on.
    ASSERT_TRUE(p.ed.press(kPad.min.x + 54, kPad.min.y + 54));
    p.ed.release();
    EXPECT_TRUE(enable->value());
    // Exactly one begin on the enable parameter, and it is the first event logged after the clear.
    const auto enableEvents = p.ed.events("host.begin 4");
    EXPECT_EQ(enableEvents.size(), 1u);
    EXPECT_EQ(p.ed.log.events.front(), "host.begin 4") << "the enable gesture comes first";
    p.pad->valuesToPoint(p.x(), p.y(), px, py);
    draw();
    EXPECT_GT(raw.scanline(kPad.min.y + int(py))[kPad.min.x + int(px) + 6].a, 0) << "glow";
    // (10, 10) is above and left of kPad, which starts at (20, 30), so nothing may be drawn there.
    EXPECT_EQ(raw.scanline(10)[10], (RGBA{0, 0, 0, 0})) << "outside the pad";
}

TEST(XYController, APadSmallerThanItsMarginsStaysFinite)
{
    // The 109 px pad travels 100 px, so its margins take 9 px; widths 8 and 0 fall short of that,
    // and 9×200 has no horizontal travel but 191 px vertically.
    for (const box2i box : {box2i::fromSize(10, 10, 8, 8), box2i::fromSize(10, 10, 0, 0),
                            box2i::fromSize(10, 10, 9, 200)})
    {
        Pad p(false, box);
        double vx = -1, vy = -1;
        p.pad->pointerToValues(3, 3, vx, vy);
        EXPECT_TRUE(vx >= 0.0 && vx <= 1.0);
        EXPECT_TRUE(vy >= 0.0 && vy <= 1.0);
        float px = NAN, py = NAN;
        p.pad->valuesToPoint(0.3, 0.6, px, py);
        EXPECT_TRUE(std::isfinite(px) && std::isfinite(py));
        // Called directly with local coordinates, bypassing the editor's hit test.
        p.pad->onMouseClick(3, 3, 0, false, MouseState{});
        EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
        tessix::OwnedImage<RGBA> raw;
        raw.size(240, 240);
        const box2i all[] = {box2i::rectangle(0, 0, 240, 240)};
        // Only has to return; the image is not checked.
        p.pad->renderRaw(raw.toRef(), all);
    }
}

} // namespace
