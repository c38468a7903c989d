// The effect's editor without a window: its layout at every allowed size, the sub-voice
// slider's right click and inset window, the double-click rule, the audio hand-off, and one
// whole frame drawn at 1.0.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sarvello/gui.h"
#include "sarvello/keyboard.h"
#include "sarvello/main.h"
#include "sarvello/scaleselection.h"
#include "sarvello/waveformpanel.h"
#include "tavrin/gui/clickablevalue.h"
#include "tessix/flatwidgets/windowresizer.h"
#include "tessix/pbrwidgets/colorcorrection.h"
#include "tessix/pbrwidgets/label.h"
#include "tessix/pbrwidgets/logo.h"
#include "tessix/pbrwidgets/onoffswitch.h"
#include "tessix/pbrwidgets/paramhint.h"
#include "tests/sarvello/editor_test_support.h"
#include "tests/tessix/gui/test_editor.h"

namespace
{

using sarvello::PTMSlider;
using sarvello::SarvelloGUI;
using tessix::box2i;
using tessix::Click;

/// The real client and its editor, made the way a binding makes it.
struct EditorFixture : editortest::ClientFixture
{
    SarvelloGUI* gui = nullptr;

    EditorFixture()
    {
        gui = static_cast<SarvelloGUI*>(client->getOrCreateGraphics());
    }
    /// Lays the editor out for a window of w x h, as the window's first resize does.
    void resize(int w, int h) { gui->getWindowListener()->onResized(w, h); }
};

class EditorLayout : public ::testing::TestWithParam<float>
{
};

TEST_P(EditorLayout, EveryBoxIsTheDesignScaled)
{
    EditorFixture f;
    const float s = GetParam();
    const int w = int(std::lround(666 * s)), h = int(std::lround(638 * s));
    f.resize(w, h);
    const float scale = float(w) / 666.0f;
    auto expectBox = [&](tessix::UIElement* e, box2i design, const char* what)
    { EXPECT_EQ(e->getPosition(), SarvelloGUI::scaledBox(design, scale)) << what << " at " << s; };
    for (const auto& k : SarvelloGUI::kKnobBoxes)
        expectBox(f.gui->knobFor(k.index), k.box, "knob");
    for (int i = 0; i < SarvelloGUI::kNumHints; ++i)
        expectBox(f.gui->hint(i), SarvelloGUI::kHintBoxes[i].box, "hint");
    for (int i = 0; i < SarvelloGUI::kNumShortcuts; ++i)
        expectBox(f.gui->shortcut(i), SarvelloGUI::kShortcutBoxes[i], "shortcut");
    for (int i = 0; i < 4; ++i)
        expectBox(f.gui->subVoiceSlider(i), SarvelloGUI::kSubVoiceBoxes[i], "sub-voice slider");
    expectBox(f.gui->waveformPanel(), box2i::rectangle(175, 246, 529, 394), "waveform");
    expectBox(f.gui->keyboard(), box2i::rectangle(207, 519, 445, 634), "keyboard");
    expectBox(f.gui->scaleSelection(), box2i::rectangle(183, 519, 445, 638), "scale menu");
    expectBox(f.gui->outputLevelSlider(), box2i::rectangle(588, 429, 613, 539), "output");
    expectBox(f.gui->titleLabel(), box2i::rectangle(528, 46, 647, 58), "title");
    // Not scaled: the grade covers the editor, the grip is its 28 x 28 corner.
    EXPECT_EQ(f.gui->colorCorrection()->getPosition(), box2i::rectangle(0, 0, w, h));
    EXPECT_EQ(f.gui->windowResizer()->getPosition(), box2i::rectangle(w - 28, h - 28, w, h));
    EXPECT_FLOAT_EQ(f.gui->shortcut(0)->radius(), 2.7f * scale);
    EXPECT_FLOAT_EQ(f.gui->titleLabel()->textSize(), 12.0f * scale);
    EXPECT_FLOAT_EQ(f.gui->titleLabel()->letterSpacing(), 0.8f * scale);
}

INSTANTIATE_TEST_SUITE_P(SixSizes, EditorLayout,
                         ::testing::Values(0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f));

TEST(Editor, DefaultSizeIsTheDesignAndDoubleIsTwice)
{
    EditorFixture f;
    f.resize(1332, 1276);
    EXPECT_EQ(f.gui->knobFor(sarvello::kParamPitchShift)->getPosition(),
              box2i::rectangle(88, 894, 278, 1084));
    f.resize(666, 638);
    EXPECT_EQ(f.gui->knobFor(sarvello::kParamPitchShift)->getPosition(),
              box2i::rectangle(44, 447, 139, 542));
}

TEST(Editor, BindsEveryKnobToItsParameterWithItsSensitivity)
{
    EditorFixture f;
    struct Case
    {
        int index;
        float sensitivity;
    };
    const Case cases[] = {{14, 0.35f}, {11, 0.275f}, {10, 0.275f}, {15, 0.2375f}, {16, 0.2f},
                          {21, 0.175f}, {18, 0.2f},  {19, 0.2f},   {20, 0.2f},    {17, 0.35f},
                          {7, 0.2f},   {6, 0.2f},    {5, 0.3f}};
    for (const Case& c : cases)
    {
        tessix::UIKnob* knob = f.gui->knobFor(c.index);
        ASSERT_NE(knob, nullptr) << c.index;
        EXPECT_EQ(knob->boundParameter(), f.client->param(c.index));
        EXPECT_FLOAT_EQ(knob->sensivity(), c.sensitivity) << c.index;
    }
    // The Dry/Wet knob keeps the knob's own LED count, shape and outer trail.
    tessix::UIKnob* dryWet = f.gui->knobFor(sarvello::kParamDryWet);
    EXPECT_EQ(dryWet->ledCount, 7);
    EXPECT_EQ(dryWet->bodyShape, tessix::KnobShape::dish);
    EXPECT_FLOAT_EQ(dryWet->trailOuterRatio, 0.97f);
}

TEST(Editor, ShortcutsSetPitchShiftExactly)
{
    EditorFixture f;
    f.resize(666, 638);
    const float semitones[] = {12.0f, 7.0f, 0.0f, -7.0f, -12.0f};
    auto* pitch = static_cast<tessix::FloatParameter*>(f.client->param(15));
    for (int i = 0; i < 5; ++i)
    {
        f.gui->shortcut(i)->onMouseClick(5, 5, 0, false, {});
        EXPECT_DOUBLE_EQ(pitch->value(), semitones[i]);
    }
}

TEST(PTMSliderTest, RightClickFlipsOnlyWithRingModeOffAndNeverDrags)
{
    EditorFixture f;
    f.resize(666, 638);
    PTMSlider* slider = f.gui->subVoiceSlider(0);
    auto* invert = static_cast<tessix::BoolParameter*>(f.client->param(34));
    auto* ring = static_cast<tessix::BoolParameter*>(f.client->param(12));
    const int right = int(tessix::MouseButton::right);

    ring->setFromHost(1.0);
    invert->setFromHost(0.0);
    f.host.trace.clear();
    EXPECT_EQ(slider->onMouseClick(10, 40, right, false, {}), Click::unhandled);
    EXPECT_TRUE(f.host.trace.empty());

    ring->setFromHost(0.0);
    EXPECT_EQ(slider->onMouseClick(10, 40, right, false, {}), Click::handled);
    EXPECT_TRUE(invert->value());
    EXPECT_EQ(f.host.trace, (std::vector<std::string>{"b34", "a34=1", "e34"}));
    // A left click after it drags the amount as usual.
    EXPECT_EQ(slider->onMouseClick(10, 40, 0, false, {}), Click::startDrag);
}

TEST(PTMSliderTest, InsetWindowFollowsTheHandleWhilePressed)
{
    // At rest the window is the designed one: H = 80, W = 25, share 0.25 / 0.6, v = 0.5.
    EXPECT_EQ(PTMSlider::insetWindow(25, 80, 0.5f, 0.0f, 0.25f, 0.6f),
              box2i::rectangle(8, 34, 17, 37));
    // Pressed, the slider's handle shrinks about its place: the window stays inside it.
    for (float p : {0.25f, 0.5f, 1.0f})
        for (float v : {0.0f, 0.3f, 1.0f})
        {
            const int handleH = int((1.0f - 0.12f * p) * 80 * 0.25f + 0.5f);
            const int handleW = int((1.0f - 0.06f * p) * 0.6f * 25 + 0.5f);
            const int top = int(float(80 - handleH) * (1.0f - v) + 0.5f);
            const int left = int(float(25 - handleW) * 0.5f + 0.5f);
            const box2i handle = box2i::rectangle(left, top, left + handleW, top + handleH);
            const box2i window = PTMSlider::insetWindow(25, 80, v, p, 0.25f, 0.6f);
            EXPECT_TRUE(handle.contains(window)) << "p " << p << " v " << v;
        }
    // Degenerate sizes paint nothing and divide by nothing.
    EXPECT_TRUE(PTMSlider::insetWindow(0, 80, 0.5f, 0.0f, 0.25f, 0.6f).empty());
    EXPECT_TRUE(PTMSlider::insetWindow(25, 0, 0.5f, 0.0f, 0.25f, 0.6f).empty());
    EXPECT_TRUE(PTMSlider::insetWindow(25, 80, 0.5f, 0.0f, 0.0f, 0.6f).empty());
}

TEST(DoubleClickFilterTest, SameControlSameButtonWithin500ms)
{
    struct Step
    {
        int element;
        int button;
        bool windowSaysDouble;
        int64_t timeUs;
        bool expected;
    };
    const Step steps[] = {
        {1, 0, false, 1000000, false}, // first press
        {2, 0, true, 1200000, false},  // another control: not a double click
        {2, 0, true, 1400000, true},   // the same control and button
        {2, 1, true, 1500000, false},  // another button
        {2, 1, true, 2100000, false},  // too late (the window may lag behind)
        {2, 1, false, 2200000, false}, // the window says no
    };
    sarvello::DoubleClickFilter filter;
    int elements[3];
    for (const Step& s : steps)
        EXPECT_EQ(filter.confirm(&elements[s.element], s.button, s.windowSaysDouble, s.timeUs),
                  s.expected)
            << "at " << s.timeUs;
}

TEST(Editor, AudioHandOffFeedsTheWaveformPanel)
{
    EditorFixture f;
    f.client->resetFromHost(44100.0, 512, 1, 1);
    // Zero frames still update the pitch status.
    f.gui->fetchProcessedData(nullptr, 0, 44100.0f, 220.0f, 0.9f, 233.0f, 57.0f);
    EXPECT_FLOAT_EQ(f.gui->waveformPanel()->inputFrequency(), 220.0f);
    EXPECT_FLOAT_EQ(f.gui->waveformPanel()->outputFrequency(), 233.0f);
    EXPECT_FLOAT_EQ(f.gui->waveformPanel()->confidence(), 0.9f);
    EXPECT_FLOAT_EQ(f.gui->waveformPanel()->midiNote(), 57.0f);

    // A processed chunk of silence reports 100 Hz and no confidence.
    std::vector<float> in(512, 0.0f), out(512, 0.0f);
    for (int block = 0; block < 2; ++block)
    {
        // The client advances the channel pointers in place.
        const float* ins[] = {in.data()};
        float* outs[] = {out.data()};
        f.client->processAudioFromHost(ins, outs, 512, {}, false);
    }
    EXPECT_FLOAT_EQ(f.gui->waveformPanel()->confidence(), 0.0f);
}

TEST(Editor, FirstFrameDrawsEverything)
{
    EditorFixture f;
    tessix::IWindowListener* listener = f.gui->getWindowListener();
    tessix::ImageRef<tessix::RGBA> window = listener->onResized(666, 638);
    listener->recomputeDirtyAreas();
    listener->onDraw(tessix::WindowPixelFormat::BGRA8);
    std::vector<uint32_t> rgb(size_t(666) * 638);
    size_t lit = 0;
    for (int y = 0; y < 638; ++y)
        for (int x = 0; x < 666; ++x)
        {
            const tessix::RGBA p = window.scanline(y)[x];
            // BGRA8 in memory: the struct's r is blue.
            rgb[size_t(y) * 666 + size_t(x)] = uint32_t(p.b) << 16 | uint32_t(p.g) << 8 | p.r;
            lit += int(p.r) + p.g + p.b > 24;
        }
    EXPECT_GT(double(lit) / double(rgb.size()), 0.9);
    EXPECT_LT(guitest::checkerboardShare(rgb, 666, 638), 0.02);
}

} // namespace
