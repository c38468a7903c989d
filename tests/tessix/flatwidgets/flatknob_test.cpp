// The filmstrip knob and the pieces the flat widgets share: which frame a value shows (a table,
// ends and bad values included), the frame drawn at the element's own size and resized, the
// raw-layer blend, strips whose height is not a multiple of their frame count, the drag
// gestures the host sees (speed, fine mode, ends, reset by double click and Alt, disabling),
// integer parameters held to their range, and zero sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "filmstrip_fixture.h"
#include "tessix/flatwidgets/flatknob.h"

namespace
{

using flattest::frameColor;
using flattest::kRawBack;
using flattest::makeFilmstrip;
using flattest::RawLayer;
using tessix::box2i;
using tessix::Click;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UIFilmstripKnob;
using tessix::test::kShift;
using tessix::test::kSteps;
using widgettest::Editor;
using widgettest::isOneGesture;

// A NaN value fed to the frame table; it must land on frame 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Puts a knob on kShift by default over a strip of square frames frameSide wide. extraRows adds
// stray rows under the last frame, and frames is also the count the knob is told.
UIFilmstripKnob* addKnob(Editor& ed, box2i box, int frames = 5, int index = kShift,
                         int frameSide = 20, int extraRows = 0)
{
    const auto strip = makeFilmstrip(frameSide, frameSide, frames, extraRows);
    return ed.add(tessix::mallocNew<UIFilmstripKnob>(&ed.context(), ed.client.param(index),
                                                     strip.toRef(), frames),
                  box);
}

TEST(FilmstripFrame, IndexForAValue)
{
    struct Case
    {
        double value;
        int frames;
        int expected;
    };
    // The expected frames fit rounding value × (frames − 1) to the nearest, halves up, then
    // clamping. 0.124 × 4 = 0.496 gives 0, 0.125 × 4 = 0.5 gives 1, and 0.3 × 63 = 18.9 gives 19.
    // Values below 0, NaN and frame counts of 1 or fewer give 0; values above 1 and infinity give
    // the last frame.
    const Case cases[] = {
        {0.0, 5, 0},   {0.124, 5, 0},
        {0.125, 5, 1}, {0.5, 5, 2},
        {0.874, 5, 3}, {0.875, 5, 4},
        {1.0, 5, 4},   {1.7, 5, 4},
        {-0.3, 5, 0},  {kNaN, 5, 0},
        {0.3, 64, 19}, {1.0, 64, 63},
        {0.9, 1, 0},   {0.9, 0, 0},
        {0.9, -3, 0},  {std::numeric_limits<double>::infinity(), 7, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tessix::filmstripFrameIndex(c.value, c.frames), c.expected)
            << c.value << " of " << c.frames;
}

TEST(FilmstripFrame, KnobShowsTheFrameOfItsValue)
{
    // An integer parameter of 0 .. 10 over 11 frames: each value has its own frame; values
    // set from the host show after the next draw.
    struct Case
    {
        int value;
        int frame;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {7, 7}, {10, 10}};
    Editor ed;
    // The 20 px knob at (10, 10) covers 10 .. 29 on both axes, so (9, 9) and (30, 30) are the
    // first pixels outside it and must keep the raw back.
    UIFilmstripKnob* knob = addKnob(ed, box2i::fromSize(10, 10, 20, 20), 11, kSteps);
    for (const Case& c : cases)
    {
        // setFromHost takes a normalized value: 7 becomes 0.7, and 0.7 × 10 rounds to frame 7.
        ed.client.param(kSteps)->setFromHost(c.value / 10.0);
        RawLayer raw(40, 40);
        raw.render(knob, box2i::fromSize(0, 0, 40, 40));
        EXPECT_EQ(knob->currentFrame(), c.frame);
        // Same size as the frames: the frame's rows are copied, so the colour is exact.
        EXPECT_EQ(raw.at(20, 20), frameColor(c.frame)) << c.value;
        EXPECT_EQ(raw.at(9, 9), kRawBack);
        EXPECT_EQ(raw.at(30, 30), kRawBack);
    }
}

TEST(FilmstripFrame, ResizedFramesKeepTheirColourAndAreCachedOnce)
{
    Editor ed;
    // 37 × 29 differs from the 20 px frames, so the frame is resized rather than copied, which is
    // why the colour check allows 1 per channel.
    UIFilmstripKnob* knob = addKnob(ed, box2i::fromSize(0, 0, 37, 29), 5);
    ed.client.param(kShift)->setNormalized(0.5);
    RawLayer raw(37, 29);
    raw.render(knob, box2i::fromSize(0, 0, 37, 29));
    // 0.5 × 4 = 2: only the shown frame is resized into the cache, and frame 1 stays empty.
    EXPECT_TRUE(knob->isFrameCached(2));
    EXPECT_FALSE(knob->isFrameCached(1));
    // The cache keeps room for every frame at the element's size, one above the other: five frames
    // of 29 rows.
    EXPECT_EQ(knob->cache().width, 37);
    EXPECT_EQ(knob->cache().height, 29 * 5);
    const RGBA want = frameColor(2);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(raw.at(x, y)[c], want[c], 1) << x << "," << y;
    // A new size forgets the cache.
    knob->setBounds(box2i::fromSize(0, 0, 20, 20));
    EXPECT_FALSE(knob->isFrameCached(2));
}

TEST(FilmstripFrame, BlendsEveryChannelWithTheFramesAlpha)
{
    // Two 8 px frames whose pixels carry alpha 100, the same alpha frameColor(1, 100) is given
    // below.
    const auto strip = makeFilmstrip(8, 8, 2, 0, 100);
    Editor ed;
    auto* knob = ed.add(tessix::mallocNew<UIFilmstripKnob>(&ed.context(), ed.client.param(kShift),
                                                           strip.toRef(), 2),
                        box2i::fromSize(0, 0, 8, 8));
    ed.client.param(kShift)->setNormalized(1.0);
    RawLayer raw(8, 8);
    raw.render(knob, box2i::fromSize(0, 0, 8, 8));
    const RGBA want = flattest::blendExpected(frameColor(1, 100), kRawBack);
    EXPECT_EQ(raw.at(3, 3), want);
    // (10000 + 39525) / 255 truncates to 194: the back counts with weight 255 − 100 = 155, as in a
    // colour channel.
    EXPECT_EQ(want.a, (100 * 100 + 255 * 155) / 255); // alpha blends like the colours
}

TEST(FilmstripFrame, PartialDirtyBoxesDrawOnlyThere)
{
    Editor ed;
    UIFilmstripKnob* knob = addKnob(ed, box2i::fromSize(10, 10, 20, 20));
    RawLayer raw(40, 40);
    // Only the 4 × 3 box at (15, 12) is dirty, although the knob covers 10 .. 29; its pixels
    // outside that box must keep the back.
    raw.render(knob, box2i::fromSize(15, 12, 4, 3));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const bool inside = x >= 15 && x < 19 && y >= 12 && y < 15;
            ASSERT_EQ(raw.at(x, y) == kRawBack, !inside) << x << "," << y;
        }
}

TEST(FilmstripFrame, StripsWhoseHeightIsNotAMultipleStayInside)
{
    // 4 frames of 8 rows plus 3 stray rows: the last frame is rows 24 .. 31, and the stray rows
    // are never read (ASan watches the copy of the strip, which is exactly this tall).
    struct Case
    {
        int claimedFrames, stripFrames, extraRows, side;
        int expectedFrames, lastFrameColour;
    };
    // Each row gives the frames claimed, the frames in the strip, the stray rows, the frame side,
    // the frames the knob keeps and the colour of its last frame. The first strip is 4 × 8 + 3 =
    // 35 rows tall. The last is only 4 rows, so a claim of 100 is cut to 4 one-row frames, all of
    // colour 0 since the strip holds a single frame.
    const Case cases[] = {
        {4, 4, 3, 8, 4, 3},
        {5, 5, 4, 6, 5, 4},
        {0, 1, 0, 8, 1, 0},   // no frame: one
        {100, 1, 0, 4, 4, 0}, // more frames than rows: one row each
    };
    for (const Case& c : cases)
    {
        Editor ed;
        const auto strip = makeFilmstrip(c.side, c.side, c.stripFrames, c.extraRows);
        auto* knob =
            ed.add(tessix::mallocNew<UIFilmstripKnob>(&ed.context(), ed.client.param(kShift),
                                                      strip.toRef(), c.claimedFrames),
                   box2i::fromSize(0, 0, c.side, c.side));
        EXPECT_EQ(knob->numFrames(), c.expectedFrames);
        ed.client.param(kShift)->setNormalized(1.0);
        RawLayer raw(c.side, c.side);
        raw.render(knob, box2i::fromSize(0, 0, c.side, c.side));
        // At 1.0 the knob shows its last frame, which must come from inside the strip even when
        // stray rows follow it.
        EXPECT_EQ(knob->currentFrame(), c.expectedFrames - 1);
        const RGBA want = frameColor(c.lastFrameColour);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(raw.at(c.side - 1, c.side - 1)[ch], want[ch], 1) << c.claimedFrames;
    }
}

TEST(FilmstripKnob, DragIsOneGestureAtTheKnobsSpeed)
{
    struct Case
    {
        const char* name;
        int size;
        float sensitivity;
        MouseState state;
        double perPixel;
    };
    MouseState ctrl, shift;
    ctrl.ctrl = true;
    shift.shift = true;
    // Speed per pixel is sensitivity over the knob's size, and Control or Shift make it ten times
    // finer: 0.25 / 40 becomes 0.025 / 40.
    const Case cases[] = {
        {"40 px", 40, 0.25f, {}, 0.25 / 40},
        {"80 px, 0.5", 80, 0.5f, {}, 0.5 / 80},
        {"Control", 40, 0.25f, ctrl, 0.025 / 40},
        {"Shift", 40, 0.25f, shift, 0.025 / 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Editor ed;
        UIFilmstripKnob* knob = addKnob(ed, box2i::fromSize(100, 100, c.size, c.size));
        // The setter returns the sensitivity now in use, here the one just set.
        EXPECT_EQ(knob->sensivity(c.sensitivity), c.sensitivity);
        ed.client.param(kShift)->setNormalized(0.3);
        const int centre = 100 + c.size / 2;
        ed.dragBy(centre, centre, c.size / 2, -10, c.state);
        // The drag goes up by 10 pixels, so the value must rise by 10 × perPixel from 0.3.
        EXPECT_NEAR(ed.client.param(kShift)->getNormalized() - 0.3, 10 * c.perPixel, 1e-5);
        const auto host = ed.events("host.");
        EXPECT_TRUE(isOneGesture(host, kShift));
        EXPECT_EQ(host.size(), 12u); // begin, one automation per pixel, end
        EXPECT_EQ(ed.client.param(kShift)->editCount(), 0);
    }
}

TEST(FilmstripKnob, PastAnEndTheValueWaitsAndIntegersStayInRange)
{
    Editor ed;
    // An 11-frame integer knob at sensitivity 1 on 40 px: 40 pixels cross the whole range, so 120
    // pixels up go far past 10.
    UIFilmstripKnob* knob = addKnob(ed, box2i::fromSize(0, 0, 40, 40), 11, kSteps);
    knob->sensivity(1.0f);
    ASSERT_TRUE(ed.press(20, 20));
    int row = 20;
    for (int i = 0; i < 120; ++i) // far past the top
        ed.dragTo(--row, -1);
    EXPECT_EQ(ed.param<tessix::IntegerParameter>(kSteps)->value(), 10);
    // While the pointer is beyond the end, the knob keeps a finite high limit; release sets it
    // back to minus infinity.
    EXPECT_TRUE(std::isfinite(knob->dragLimitHigh()));
    ed.dragTo(++row, 1); // still above where 1 was reached
    EXPECT_EQ(ed.param<tessix::IntegerParameter>(kSteps)->value(), 10);
    ed.release();
    EXPECT_EQ(knob->dragLimitHigh(), -INFINITY);
    RawLayer raw(40, 40);
    raw.render(knob, box2i::fromSize(0, 0, 40, 40));
    // The drawn frame follows the integer value: 10 of 0 .. 10 is frame 10 of 11.
    EXPECT_EQ(knob->currentFrame(), 10);
}

TEST(FilmstripKnob, DoubleClickAndAltResetInOneGesture)
{
    // way 0 is a double click and way 1 an Alt press; both must set the default 0.5 and report
    // begin, automate and end as the first three host events.
    for (int way = 0; way < 2; ++way)
    {
        Editor ed;
        addKnob(ed, box2i::fromSize(0, 0, 40, 40));
        ed.client.param(kShift)->setNormalized(0.9);
        MouseState alt;
        alt.alt = way == 1;
        ASSERT_TRUE(ed.press(20, 20, 0, way == 0, alt));
        ed.release();
        EXPECT_NEAR(ed.client.param(kShift)->getNormalized(), 0.5, 1e-12);
        const auto host = ed.events("host.");
        ASSERT_GE(host.size(), 3u);
        EXPECT_TRUE(isOneGesture({host.begin(), host.begin() + 3}, kShift));
    }
}

TEST(FilmstripKnob, CornersAreNotTheKnobAndDisablingStopsDrags)
{
    Editor ed;
    UIFilmstripKnob* knob = addKnob(ed, box2i::fromSize(0, 0, 40, 40));
    // (1, 1) is a corner of the 40 px box, about 26.9 px from its centre (20, 20), more than half
    // the side away, so the press is not taken.
    EXPECT_FALSE(ed.press(1, 1));
    // The arguments pair up as a 3 by 4 offset, giving 5.
    EXPECT_EQ(knob->distance(0, 3, 0, 4), 5.0f);
    knob->disable();
    EXPECT_TRUE(knob->isDisabled());
    // A full drag over a disabled knob must neither move the value from 0.5 nor automate.
    ed.dragBy(20, 20, 20, -10);
    EXPECT_NEAR(ed.client.param(kShift)->getNormalized(), 0.5, 1e-12);
    EXPECT_TRUE(ed.events("host.automate").empty());
}

TEST(FilmstripKnob, HostChangesMarkTheRawLayerDirty)
{
    Editor ed;
    addKnob(ed, box2i::fromSize(10, 20, 30, 30));
    // Clears what adding the knob marked, so the one box left comes from the host change.
    ed.clearDirty();
    ed.client.param(kShift)->setFromHost(0.8);
    const auto dirty = flattest::pullRawDirty(ed);
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(dirty[0], box2i::fromSize(10, 20, 30, 30));
}

TEST(FilmstripKnob, ZeroSizesDoNothing)
{
    // Zero height, then zero width: neither may take a click, move the value, draw or cache a
    // frame, and the host hears nothing.
    for (const box2i box : {box2i::fromSize(0, 0, 40, 0), box2i::fromSize(0, 0, 0, 40)})
    {
        Editor ed;
        UIFilmstripKnob* knob = addKnob(ed, box);
        EXPECT_EQ(knob->onMouseClick(0, 0, 0, false, {}), Click::unhandled);
        if (box.height() == 0)
            knob->onMouseDrag(0, 5, 0, -3, {});
        RawLayer raw(40, 40);
        raw.render(knob, box2i::fromSize(0, 0, 40, 40));
        knob->setCurrentImage();
        EXPECT_FALSE(knob->isFrameCached(knob->currentFrame()));
        EXPECT_TRUE(ed.events("host.").empty());
    }
    // An empty strip draws nothing.
    Editor ed;
    // A default OwnedImage holds no pixels, so the knob has no frame to cut and the raw back must
    // show through.
    tessix::OwnedImage<RGBA> empty;
    auto* knob = ed.add(tessix::mallocNew<UIFilmstripKnob>(&ed.context(), ed.client.param(kShift),
                                                           empty.toRef(), 5),
                        box2i::fromSize(0, 0, 10, 10));
    RawLayer raw(10, 10);
    raw.render(knob, box2i::fromSize(0, 0, 10, 10));
    EXPECT_EQ(raw.at(5, 5), kRawBack);
}

} // namespace
