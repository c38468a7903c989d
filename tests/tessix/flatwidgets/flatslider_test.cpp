// The filmstrip slider: the frame a value shows (a table, ends clamped), drags along either
// axis at its speed as one host gesture, the offset that lets slow drags add up, the end rule,
// reset by double click and Alt, parameters that cannot be dragged, and zero lengths.

#include <gtest/gtest.h>

#include "filmstrip_fixture.h"
#include "tessix/flatwidgets/flatslider.h"

namespace
{

using flattest::frameColor;
using flattest::makeFilmstrip;
using flattest::RawLayer;
using tessix::box2i;
using tessix::Click;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UIFilmstripSlider;
using tessix::test::kShift;
using tessix::test::kSteps;
using widgettest::Editor;
using widgettest::isOneGesture;

// The strip's frames are made at the box's own size, so each frame is copied unresized and colours
// compare exactly.
UIFilmstripSlider* addSlider(Editor& ed, box2i box, bool horizontal = false, int index = kShift,
                             int frames = 9)
{
    const auto strip = makeFilmstrip(box.width(), box.height(), frames);
    return ed.add(tessix::mallocNew<UIFilmstripSlider>(&ed.context(), ed.client.param(index),
                                                       strip.toRef(), frames, horizontal),
                  box);
}

// The normalized value of kShift, which every slider here drives unless told otherwise.
double value(Editor& ed)
{
    return ed.client.param(kShift)->getNormalized();
}

TEST(FilmstripSlider, ShowsTheFrameOfItsValue)
{
    // With 9 frames the frame is value × 8 rounded: 0.06 × 8 = 0.48 gives 0, 0.0625 × 8 = 0.5
    // gives 1, 0.93 × 8 = 7.44 gives 7, and 0.95 × 8 = 7.6 gives 8.
    const struct
    {
        double value;
        int frame;
    } cases[] = {{0.0, 0}, {0.06, 0}, {0.0625, 1}, {0.5, 4}, {0.93, 7}, {0.95, 8}, {1.0, 8}};
    Editor ed;
    UIFilmstripSlider* slider = addSlider(ed, box2i::fromSize(0, 0, 12, 30));
    for (const auto& c : cases)
    {
        ed.client.param(kShift)->setFromHost(c.value);
        RawLayer raw(12, 30);
        raw.render(slider, box2i::fromSize(0, 0, 12, 30));
        EXPECT_EQ(slider->currentFrame(), c.frame) << c.value;
        EXPECT_EQ(raw.at(6, 15), frameColor(c.frame)) << c.value;
    }
}

TEST(FilmstripSlider, DragsAlongItsAxisAsOneGesture)
{
    struct Case
    {
        const char* name;
        bool horizontal;
        int dx, dy; // per event, 10 events
        double change;
    };
    // Ten pixels at sensitivity 1 move the value by 10 over the axis length: 50 px tall gives 0.2
    // and 40 px wide gives 0.25. The value starts at 0.5, and a vertical slider ignores x.
    const Case cases[] = {
        {"vertical up", false, 0, -1, 10.0 / 50},    {"vertical down", false, 0, 1, -10.0 / 50},
        {"horizontal right", true, 1, 0, 10.0 / 40}, {"horizontal left", true, -1, 0, -10.0 / 40},
        {"vertical ignores x", false, 1, 0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Editor ed;
        UIFilmstripSlider* slider = addSlider(ed, box2i::fromSize(0, 0, 40, 50), c.horizontal);
        EXPECT_EQ(slider->sensivity(), 1.0f);
        ASSERT_TRUE(ed.press(3, 3)); // anywhere starts a drag
        ASSERT_EQ(ed.context().dragged, slider);
        int x = 3, y = 3;
        for (int i = 0; i < 10; ++i)
        {
            x += c.dx;
            y += c.dy;
            slider->onMouseDrag(x, y, c.dx, c.dy, {});
        }
        ed.release();
        EXPECT_NEAR(value(ed) - 0.5, c.change, 1e-5);
        // A drag that changes nothing need not form a gesture.
        EXPECT_TRUE(isOneGesture(ed.events("host."), kShift) || c.change == 0.0);
        EXPECT_EQ(ed.client.param(kShift)->editCount(), 0);
    }
}

TEST(FilmstripSlider, FineModeAndSlowDragsAddUp)
{
    Editor ed;
    // 1000 px at sensitivity 0.01 is 1e-5 per pixel, and Control makes it ten times finer.
    UIFilmstripSlider* slider = addSlider(ed, box2i::fromSize(0, 0, 20, 1000));
    slider->sensivity(0.01f);
    MouseState ctrl;
    ctrl.ctrl = true;
    // 1e-6 per pixel, about 17 float steps near 0.5: every step still counts (within the
    // rounding of 2000 float additions).
    ed.dragBy(10, 500, 500, -2000, ctrl);
    EXPECT_NEAR(value(ed) - 0.5, 2000 * 1e-6, 1e-4);
    // The lower bound fails if many of the 2000 one-pixel steps were dropped rather than added up.
    EXPECT_GT(value(ed) - 0.5, 0.0019);
}

TEST(FilmstripSlider, PastAnEndTheValueWaits)
{
    Editor ed;
    // 20 px at sensitivity 1 is 0.05 per pixel: from 0.5 the value reaches 1 after 10 pixels, and
    // the 30 pixels go 20 past it.
    UIFilmstripSlider* slider = addSlider(ed, box2i::fromSize(0, 0, 20, 20));
    ASSERT_TRUE(ed.press(10, 10));
    int row = 10;
    for (int i = 0; i < 30; ++i)
        ed.dragTo(--row, -1);
    EXPECT_DOUBLE_EQ(value(ed), 1.0);
    ed.dragTo(++row, 1); // still beyond where 1 was reached
    EXPECT_DOUBLE_EQ(value(ed), 1.0);
    ed.release();
    (void)slider;
}

TEST(FilmstripSlider, DoubleClickAndAltResetFirst)
{
    // way 0 double clicks, way 1 holds Alt, and way 2 is a plain click.
    for (int way = 0; way < 3; ++way)
    {
        Editor ed;
        addSlider(ed, box2i::fromSize(0, 0, 20, 40));
        ed.client.param(kShift)->setNormalized(0.9);
        MouseState alt;
        alt.alt = way == 1;
        ASSERT_TRUE(ed.press(5, 5, 0, way == 0, alt));
        ed.release();
        if (way == 2) // a plain click changes nothing
        {
            EXPECT_NEAR(value(ed), 0.9, 1e-9);
            continue;
        }
        EXPECT_NEAR(value(ed), 0.5, 1e-12);
        const auto host = ed.events("host.");
        ASSERT_GE(host.size(), 3u);
        EXPECT_TRUE(isOneGesture({host.begin(), host.begin() + 3}, kShift));
    }
}

TEST(FilmstripSlider, OnlyDecimalParametersAreDraggedAndZeroLengthsNot)
{
    Editor ed;
    UIFilmstripSlider* steps = addSlider(ed, box2i::fromSize(0, 0, 20, 40), false, kSteps);
    steps->onMouseDrag(0, 0, 0, -20, {});
    // An integer parameter is not dragged: 20 pixels up leave it at its starting 3.
    EXPECT_EQ(ed.param<tessix::IntegerParameter>(kSteps)->value(), 3);

    // Zero height for a vertical slider and zero width for a horizontal one: their drags must not
    // move the value, and neither they nor their drawing may reach the host.
    UIFilmstripSlider* flat = addSlider(ed, box2i::fromSize(0, 50, 20, 0), false);
    UIFilmstripSlider* thin = addSlider(ed, box2i::fromSize(0, 60, 0, 20), true);
    flat->onMouseDrag(0, 0, 0, -5, {});
    thin->onMouseDrag(5, 0, 5, 0, {});
    EXPECT_NEAR(value(ed), 0.5, 1e-12);
    RawLayer raw(40, 100);
    raw.render(flat, box2i::fromSize(0, 0, 40, 100));
    raw.render(thin, box2i::fromSize(0, 0, 40, 100));
    EXPECT_TRUE(ed.events("host.").empty());
}

} // namespace
