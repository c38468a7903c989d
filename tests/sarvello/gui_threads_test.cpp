// The editor and the host at once, under ThreadSanitizer: one thread automates every parameter
// and processes audio (parameter mutexes, listener calls marking widgets dirty, the editor
// hand-off), while this thread drives the editor as its window would (gestures that take the
// parameter mutexes, animation, dirty-area collection, frames). A lock-order inversion between
// the parameters' mutexes and the editor's locks, or a data race, fails the run. A second run
// resizes the editor through its six sizes while the automation runs: the listeners read the
// widgets' boxes to mark them dirty while the resize moves them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "sarvello/gui.h"
#include "sarvello/main.h"
#include "tessix/core/thread.h"
#include "tests/sarvello/editor_test_support.h"

namespace
{

using tessix::MouseButton;
using tessix::MouseState;

struct Automation
{
    sarvello::SarvelloClient* client = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};

    static void run(void* self) { static_cast<Automation*>(self)->loop(); }

    void loop()
    {
        std::vector<float> in(64, 0.1f), out(64, 0.0f);
        const int numParams = client->numParams();
        for (int round = 0; !stop.load(std::memory_order_acquire); ++round)
        {
            for (int i = 0; i < numParams; ++i)
                client->setParameterFromHost(i, float((round * 7 + i) % 11) / 10.0f);
            const float* ins[] = {in.data()};
            float* outs[] = {out.data()};
            client->processAudioFromHost(ins, outs, 64, {}, false);
            rounds.fetch_add(1, std::memory_order_release);
        }
    }
};

/// The editor at its default size, driven by the test's thread, while another thread automates
/// every parameter and processes audio.
class EditorThreads : public testing::Test
{
protected:
    void SetUp() override
    {
        f.client->resetFromHost(48000.0, 64, 1, 1);
        gui = static_cast<sarvello::SarvelloGUI*>(f.client->getOrCreateGraphics());
        ASSERT_NE(gui, nullptr);
        listener = gui->getWindowListener();
        listener->onResized(666, 638);
        automation.client = f.client;
        host.start(&Automation::run, &automation);
    }

    /// Stops the automation thread; the rounds it ran.
    int stopAutomation()
    {
        automation.stop.store(true, std::memory_order_release);
        host.join();
        return automation.rounds.load();
    }

    int rounds() const { return automation.rounds.load(std::memory_order_acquire); }

    editortest::ClientFixture f;
    sarvello::SarvelloGUI* gui = nullptr;
    tessix::IWindowListener* listener = nullptr;
    Automation automation;
    tessix::Thread host;
};

TEST_F(EditorThreads, AutomationAndAudioWhileTheEditorIsDriven)
{
    const tessix::box2i knob = sarvello::SarvelloGUI::kKnobBoxes[0].box;
    const int kx = (knob.min.x + knob.max.x) / 2, ky = (knob.min.y + knob.max.y) / 2;
    MouseState none{};
    MouseState right{};
    right.rightDown = true;
    for (int frame = 0; frame < 24 || rounds() < 3; ++frame)
    {
        // A knob drag, a click on the keyboard's C and a right click on E: gestures on the
        // parameters that the other thread automates at the same time.
        listener->onMouseMove(kx, ky, 0, 0, none);
        listener->onMouseClick(kx, ky, MouseButton::left, false, none);
        listener->onMouseMove(kx, ky - 5, 0, -5, none);
        listener->onMouseRelease(kx, ky - 5, MouseButton::left, none);
        listener->onMouseClick(215, 610, MouseButton::left, false, none);
        listener->onMouseRelease(215, 610, MouseButton::left, none);
        listener->onMouseClick(262, 620, MouseButton::right, false, right);
        listener->onMouseRelease(262, 620, MouseButton::right, none);
        listener->onAnimate(1.0 / 60.0, frame / 60.0);
        listener->recomputeDirtyAreas();
        listener->onDraw(tessix::WindowPixelFormat::BGRA8);
    }
    EXPECT_GE(stopAutomation(), 3);
    // Every gesture the editor opened was closed again.
    int begins = 0, ends = 0;
    for (const std::string& event : f.host.trace)
    {
        begins += event[0] == 'b';
        ends += event[0] == 'e';
    }
    EXPECT_GT(begins, 0);
    EXPECT_EQ(begins, ends);
}

TEST_F(EditorThreads, ResizesWhileAutomationRuns)
{
    // The editor's six sizes, 0.75 to 2.0 of 666 x 638.
    const int sizes[6][2] = {{500, 479}, {666, 638}, {833, 798}, {999, 957}, {1166, 1117},
                             {1332, 1276}};
    int step = 0;
    for (; step < 24 || rounds() < 3; ++step)
    {
        const int* size = sizes[step % 6];
        listener->onResized(size[0], size[1]);
        listener->onAnimate(1.0 / 60.0, step / 60.0);
        listener->recomputeDirtyAreas();
        // One frame per pass through the sizes keeps the drawing in the race at a cost the
        // sanitizer can afford.
        if (step % 6 == 0)
            listener->onDraw(tessix::WindowPixelFormat::BGRA8);
    }
    EXPECT_GE(stopAutomation(), 3);
    int w = 0, h = 0;
    gui->getGUISize(w, h);
    EXPECT_EQ(w, sizes[(step - 1) % 6][0]);
    EXPECT_EQ(h, sizes[(step - 1) % 6][1]);
}

} // namespace
