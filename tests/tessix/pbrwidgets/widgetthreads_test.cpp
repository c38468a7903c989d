// Host changes arriving on another thread (as the audio thread delivers automation) while the
// editor's thread animates and draws the knob, the slider and the switch: no data race (this
// program also runs under ThreadSanitizer), and the last host values show after one frame.

#include <gtest/gtest.h>

#include <atomic>

#include "tessix/core/thread.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/knob.h"
#include "tessix/pbrwidgets/onoffswitch.h"
#include "tessix/pbrwidgets/slider.h"
#include "widget_test_support.h"

namespace
{

using tessix::BoolParameter;
using tessix::box2i;
using tessix::UIKnob;
using tessix::UIOnOffSwitch;
using tessix::UISlider;
using tessix::test::kEnable;
using tessix::test::kShift;
using tessix::test::kSteps;
using widgettest::Editor;
using widgettest::Layers;

constexpr int kHostChanges = 3000;

struct Race
{
    Editor* editor = nullptr;
    std::atomic<bool> hostDone{false};
};

void automate(void* context)
{
    auto* race = static_cast<Race*>(context);
    tessix::Client& client = race->editor->client;
    for (int i = 0; i < kHostChanges; ++i)
    {
        client.setParameterFromHost(kShift, float(i % 101) / 100.0f);
        client.setParameterFromHost(kSteps, float(i % 11) / 10.0f);
        client.setParameterFromHost(kEnable, float(i & 1));
    }
    race->hostDone.store(true, std::memory_order_release);
}

void finalValues(void* context)
{
    tessix::Client& client = static_cast<Race*>(context)->editor->client;
    client.setParameterFromHost(kShift, 1.0f);
    client.setParameterFromHost(kSteps, 0.0f);
    client.setParameterFromHost(kEnable, 1.0f);
}

TEST(WidgetThreads, HostChangesRaceTheEditorAndShowWithinOneFrame)
{
    Editor ed;
    const box2i knobBox = box2i::fromSize(0, 0, 40, 40);
    const box2i sliderBox = box2i::fromSize(50, 0, 25, 80);
    const box2i switchBox = box2i::fromSize(80, 0, 22, 30);
    auto* knob = ed.add(tessix::mallocNew<UIKnob>(&ed.context(), ed.client.param(kShift)), knobBox);
    auto* slider =
        ed.add(tessix::mallocNew<UISlider>(&ed.context(), ed.client.param(kSteps)), sliderBox);
    auto* sw =
        ed.add(tessix::mallocNew<UIOnOffSwitch>(&ed.context(), ed.param<BoolParameter>(kEnable)),
               switchBox);
    ed.param<BoolParameter>(kEnable)->setNormalized(0.0);
    Layers layers(110, 80);
    const box2i all = box2i::fromSize(0, 0, 110, 80);

    Race race;
    race.editor = &ed;
    {
        tessix::Thread host;
        host.start(automate, &race);
        int frames = 0;
        while (!race.hostDone.load(std::memory_order_acquire) || frames < 3)
        {
            ed.root.root->animate(1.0 / 60, frames / 60.0);
            ed.clearDirty();
            layers.render(knob, all);
            layers.render(slider, all);
            layers.render(sw, all);
            ++frames;
        }
        host.join();
    }
    ed.clearDirty();
    {
        tessix::Thread host;
        host.start(finalValues, &race);
        host.join();
    }

    // One frame later: every widget is on the dirty list and draws the new value.
    auto dirty = ed.pullDirty();
    auto listed = [&](box2i b)
    {
        for (const box2i& d : dirty)
            if (d == b)
                return true;
        return false;
    };
    EXPECT_TRUE(listed(knobBox));
    EXPECT_TRUE(listed(sliderBox));
    EXPECT_TRUE(listed(switchBox));
    EXPECT_TRUE(slider->mustBeRedrawn());
    EXPECT_FLOAT_EQ(knob->getValueAngle(), knob->getMaxAngle());
    const float before = sw->onLevel();
    ed.root.root->animate(1.0 / 60, 1.0);
    EXPECT_GT(sw->onLevel(), before);
    Layers frame(110, 80);
    frame.render(slider, all);
    // Value 0: the handle (20 rows) sits at the bottom of the 80-row slider.
    EXPECT_EQ(frame.m(62, 70), (tessix::RGBA{0, 255, 128, 255}));
    EXPECT_TRUE(frame.untouched(62, 30) || frame.m(62, 30) != (tessix::RGBA{0, 255, 128, 255}));
}

} // namespace
