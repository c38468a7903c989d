// The global hint: a change (or, when asked, a hover) shows "name = value+label" for four
// seconds, the parameter changed before it joins the line while it is still being edited, an
// error message replaces the hint for its own time (none for 0 ms), changes from another
// thread only hand the parameter over, and only a shown line draws.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sarvello/gfx/assets.h"
#include "tavrin/gui/globalhint.h"
#include "tessix/core/thread.h"
#include "tessix/pbrwidgets/widget_test_support.h"

namespace
{

using tavrin::UIGlobalHint;
using tessix::box2i;
using tessix::FloatParameter;
using tessix::IntegerParameter;
using tessix::RGBA;
using tessix::test::kOctave;
using tessix::test::kShift;
using widgettest::Editor;

// Fixture: one 300 x 24 UIGlobalHint in a test editor, watching the shift and octave parameters,
// with its own clock so that each animate call gets both the step and the running time.
struct Hint
{
    std::unique_ptr<tessix::Font> font; // first: outlives the hint that draws with it
    Editor ed;
    UIGlobalHint* hint;
    double time = 0.0;
    Hint()
    {
        auto bytes = sarvello::assets::textFontTtf();
        font = std::make_unique<tessix::Font>(bytes.data(), bytes.size());
        hint = ed.add(tessix::mallocNew<UIGlobalHint>(&ed.context(), font.get()),
                      box2i::fromSize(0, 0, 300, 24));
        hint->addParameter(ed.param<FloatParameter>(kShift));
        hint->addParameter(ed.param<IntegerParameter>(kOctave));
        hint->addParameter(ed.param<IntegerParameter>(kOctave)); // once only
    }
    // The clock is advanced before animate, so `time` is the sum of every step so far: tick(0.1)
    // then tick(1.0 / 60) hands animate a time of about 0.117.
    void tick(double seconds)
    {
        time += seconds;
        hint->animate(seconds, time);
    }
    // copyHintText is given the buffer size so it can bound the copy, and the returned string ends
    // at the first NUL it writes.
    std::string text()
    {
        char buffer[1024];
        hint->copyHintText(buffer, sizeof buffer);
        return buffer;
    }
    // Clears a 300 x 24 image to all zeros, renders the whole element into it and counts the
    // pixels whose red channel is no longer zero, so 0 means nothing was drawn.
    int litPixels()
    {
        tessix::OwnedImage<RGBA> raw;
        raw.size(300, 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 300; ++x)
                raw.scanline(y)[x] = RGBA{0, 0, 0, 0};
        const box2i all[] = {box2i::rectangle(0, 0, 300, 24)};
        hint->renderRaw(raw.toRef(), all);
        int lit = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 300; ++x)
                lit += raw.scanline(y)[x].r != 0 ? 1 : 0;
        return lit;
    }
};

// The edit is begun and ended here, so it is finished before the next tick; the plain value goes
// through the parameter's own toNormalized mapping.
void setShift(Editor& ed, double plain)
{
    auto* p = ed.param<FloatParameter>(kShift);
    p->beginParamEdit();
    p->setFromGUINormalized(p->toNormalized(plain));
    p->endParamEdit();
}

TEST(GlobalHint, AChangeShowsItsLineForFourSeconds)
{
    Hint h;
    h.tick(0.1);
    // Kinds seen in these tests: 0 shows nothing, 1 the hint line, 2 an error message.
    EXPECT_EQ(h.hint->shownKind(), 0);
    EXPECT_EQ(h.litPixels(), 0);
    setShift(h.ed, 2.0);
    h.tick(1.0 / 60);
    EXPECT_EQ(h.text(), "Shift = 2.00st");
    EXPECT_EQ(h.hint->shownKind(), 1);
    EXPECT_GT(h.litPixels(), 50);
    // The line was first shown 1/60 s earlier, so about 3.92 s have passed and the four seconds
    // are not over yet; 0.2 s more makes about 4.12 s.
    h.tick(3.9);
    EXPECT_EQ(h.hint->shownKind(), 1);
    // Empties the dirty list, so the rectangles pulled below can only come from hiding the line.
    h.ed.clearDirty();
    h.tick(0.2);
    EXPECT_EQ(h.hint->shownKind(), 0);
    EXPECT_EQ(h.litPixels(), 0);
    tessix::Vec<box2i> raw;
    h.ed.context().dirtyListRaw.pullAllRectangles(raw, box2i{});
    EXPECT_FALSE(raw.isEmpty()) << "hiding redraws";
}

TEST(GlobalHint, HoverShowsOnlyWhenAsked)
{
    Hint h;
    auto* octave = h.ed.param<IntegerParameter>(kOctave);
    // Hovering while showOnHover is still false must show nothing.
    octave->beginParamHover();
    h.tick(0.1);
    EXPECT_EQ(h.hint->shownKind(), 0) << "off by default";
    // The first hover is ended before the flag is set, so the hover that follows is a new one.
    octave->endParamHover();
    h.hint->showOnHover = true;
    octave->beginParamHover();
    h.tick(0.1);
    EXPECT_EQ(h.text(), "Octave = 0oct");
    EXPECT_EQ(h.hint->shownKind(), 1);
    // 3.95 s after the showing tick the line is still up; 0.1 s more brings it to 4.05 s, past the
    // four seconds.
    h.tick(3.95);
    EXPECT_EQ(h.hint->shownKind(), 1);
    h.tick(0.1);
    EXPECT_EQ(h.hint->shownKind(), 0);
}

TEST(GlobalHint, TheParameterStillBeingEditedJoinsTheLine)
{
    Hint h;
    auto* shift = h.ed.param<FloatParameter>(kShift);
    auto* octave = h.ed.param<IntegerParameter>(kOctave);
    // Shift's edit stays open until further down, so shift is the parameter still being edited
    // when octave changes.
    shift->beginParamEdit();
    shift->setFromGUINormalized(shift->toNormalized(-3.0));
    h.tick(0.01);
    octave->beginParamEdit();
    octave->setFromGUINormalized(1.0);
    octave->endParamEdit();
    h.tick(0.01);
    // The parameter changed last comes first, and three spaces separate the two entries;
    // normalized 1.0 is the top of octave's range.
    EXPECT_EQ(h.text(), "Octave = 1oct   Shift = -3.00st");
    // Once shift's edit has ended, the next change shows octave alone; normalized 0.0 gives -1oct.
    shift->endParamEdit();
    octave->beginParamEdit();
    octave->setFromGUINormalized(0.0);
    octave->endParamEdit();
    h.tick(0.01);
    EXPECT_EQ(h.text(), "Octave = -1oct");
}

TEST(GlobalHint, AnErrorReplacesTheHintForItsOwnTime)
{
    Hint h;
    h.hint->displayErrorMessage("cannot load", 0);
    h.tick(0.01);
    EXPECT_EQ(h.hint->shownKind(), 0) << "0 ms shows nothing";
    // A negative duration is treated like 0 ms and shows nothing.
    h.hint->displayErrorMessage("cannot load", -5);
    h.tick(0.01);
    EXPECT_EQ(h.hint->shownKind(), 0);
    setShift(h.ed, 1.0);
    // The 600-character message is longer than anything the hint shows in the other tests.
    h.hint->displayErrorMessage(std::string(600, 'e').c_str(), 500);
    h.tick(0.01);
    EXPECT_EQ(h.hint->shownKind(), 2);
    // 0.46 s have passed, still inside the 500 ms.
    h.tick(0.45);
    EXPECT_EQ(h.hint->shownKind(), 2);
    // After 0.56 s the error is over, and the hint from the shift change made just before it is
    // only about 0.56 s into its four seconds, so kind 1 comes back.
    h.tick(0.1);
    EXPECT_EQ(h.hint->shownKind(), 1) << "the hint's own time is still running";
}

TEST(GlobalHint, ChangesFromAnotherThreadAreShownOnTheNextTick)
{
    Hint h;
    auto* shift = h.ed.param<FloatParameter>(kShift);
    // The core's thread: the Windows builds' thread model has no std::thread.
    tessix::Thread audio;
    // The worker sets shift 200 times through setFromHost while the main thread ticks 50 times, so
    // the two threads run at the same time.
    audio.start(
        [](void* p)
        {
            auto* parameter = static_cast<FloatParameter*>(p);
            for (int i = 0; i < 200; ++i)
                parameter->setFromHost((i % 10) / 10.0);
        },
        shift);
    for (int i = 0; i < 50; ++i)
        h.tick(0.001);
    // After the join, one more tick picks up the last handed-over parameter.
    audio.join();
    h.tick(0.001);
    EXPECT_EQ(h.hint->shownKind(), 1);
    // Only the prefix is checked, because which value is shown depends on how the two threads
    // interleaved.
    EXPECT_EQ(h.text().rfind("Shift = ", 0), 0u);
}

} // namespace
