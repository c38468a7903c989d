// Two hosts' threads open and close X11 windows at the same time: the shared display
// connection's count, its opening and closing and the error handler must stay consistent
// (run under ThreadSanitizer by the `threads` label).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/tessix/window/x11_fixture.h"

namespace tessix::test
{
namespace
{

TEST(X11WindowThreads, TwoThreadsOpenAndCloseWindowsAtOnce)
{
    ASSERT_TRUE(startX11()) << x11Session().error;
    TestHost& host = x11Session().host;
    const int clientsBefore = host.clientCount();
    const int threadsBefore = processThreadCount();
    // The host's connection belongs to this thread: the parents are made here.
    constexpr int kThreads = 2;
    constexpr int kCycles = 6;
    Window parents[kThreads];
    for (int i = 0; i < kThreads; ++i)
        parents[i] = host.createWindow(300, 300, kScreen24, 400 * i, 0); // side by side

    std::atomic<int> ready{0};
    std::atomic<int> opened{0};
    std::atomic<int> drawn{0};
    auto worker = [&](Window parent)
    {
        ready.fetch_add(1);
        while (ready.load() < kThreads)
        {
        }
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            StubListener listener;
            WindowPtr window = openWindow(parent, listener, 200, 150);
            if (window == nullptr)
                continue;
            opened.fetch_add(1);
            // Every other cycle closes at once, while the threads are starting up.
            if (cycle % 2 == 0 && waitUntil([&] { return listener.draws() > 0; }))
                drawn.fetch_add(1);
        }
    };
    std::thread a(worker, parents[0]);
    std::thread b(worker, parents[1]);
    a.join();
    b.join();

    EXPECT_EQ(opened.load(), kThreads * kCycles);
    EXPECT_EQ(drawn.load(), kThreads * kCycles / 2);
    EXPECT_EQ(X11Window::liveWindowCount(), 0);
    EXPECT_EQ(processThreadCount(), threadsBefore);
    EXPECT_TRUE(waitUntil([&] { return host.clientCount() == clientsBefore; }));
    for (Window parent : parents)
    {
        EXPECT_TRUE(host.children(parent).empty());
        host.destroyWindow(parent);
    }
}

TEST(X11WindowThreads, ParentDestroyedWhileTheWindowsThreadsRun)
{
    ASSERT_TRUE(startX11()) << x11Session().error;
    TestHost& host = x11Session().host;
    const Window parent = host.createWindow(300, 300);
    StubListener listener;
    WindowPtr window = openWindow(parent, listener, 200, 150);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return listener.draws() > 0; }));
    // The timer keeps posting, the event thread keeps drawing, and this thread asks and
    // resizes while the server destroys the window underneath.
    listener.change(1, box2i::rectangle(0, 0, 200, 150));
    host.destroyWindow(parent);
    for (int i = 0; i < 20 && !window->terminated(); ++i)
    {
        listener.change(i % 2, box2i::rectangle(0, 0, 200, 150));
        window->requestResize(200 + i, 150, false);
    }
    EXPECT_TRUE(waitUntil([&] { return window->terminated(); }));
    window.reset();
    EXPECT_EQ(X11Window::liveWindowCount(), 0);
    stopX11();
}

} // namespace
} // namespace tessix::test
