// Two editors opened, drawn, changed and closed from two threads at once, under a real X
// server: the shared display connection, its reference count and every flag the window's
// threads share with the host's thread are raced against each other (run under TSan).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/tessix/gui/editor_x11_fixture.h"

namespace
{

using guitest::TestEditor;

TEST(GUIGraphicsThreads, TwoEditorsOpenAndCloseFromTwoThreads)
{
    ASSERT_TRUE(tessix::test::startX11()) << tessix::test::x11Session().error;
    tessix::test::TestHost& host = tessix::test::x11Session().host;
    const Window parents[2] = {host.createWindow(700, 700), host.createWindow(700, 700, 0, 700)};
    std::atomic<int> failures{0};
    auto run = [&](Window parent)
    {
        for (int cycle = 0; cycle < 2; ++cycle)
        {
            TestEditor editor(2);
            // The passes' own races are the compositor's tests; here the tiles still run on
            // the pool, without the lighting arithmetic that is slow under the sanitizer.
            auto* compositor = static_cast<tessix::MultipassCompositor*>(editor.getCompositor());
            for (int i = 0; i < compositor->numPasses(); ++i)
                compositor->pass(i)->enabled = false;
            if (guitest::openEditor(editor, parent) == 0)
            {
                failures.fetch_add(1);
                return;
            }
            // Marks from this thread while the window's threads animate and draw.
            for (int i = 0; i < 2; ++i)
            {
                const int frames = editor.frames();
                editor.knob->setColour(tessix::RGBA{uint8_t(60 * i), 100, 50, 0});
                editor.getThreadPool()->numThreads();
                int w = 0, h = 0;
                editor.getGUISize(w, h);
                if (w != 666 || !guitest::waitForFrameAfter(editor, frames))
                    failures.fetch_add(1);
            }
            editor.closeUI();
        }
    };
    std::thread a(run, parents[0]);
    std::thread b(run, parents[1]);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(tessix::X11Window::liveWindowCount(), 0);
    host.destroyWindow(parents[0]);
    host.destroyWindow(parents[1]);
    tessix::test::stopX11();
}

} // namespace
