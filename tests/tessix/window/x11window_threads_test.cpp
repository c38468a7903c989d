// Two hosts' threads open and close X11 windows at the same time: the shared display
// connection's count, its opening and closing and the error handler must stay consistent; and
// an editor that resizes its window from inside a drag (a resize grip) while the host resizes
// it too keeps the window's lock order (run under ThreadSanitizer by the `threads` label, whose
// lock-order checker sees every pair of locks taken).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

/// An editor with a resize grip: every pointer motion with the first button down asks the
/// window for a size that follows the pointer, from inside the listener call.
class GripListener : public StubListener
{
public:
    static std::pair<int, int> sizeFor(int x, int y) { return {150 + x, 100 + y}; }

    void onMouseMove(int x, int y, int dx, int dy, MouseState state) override
    {
        StubListener::onMouseMove(x, y, dx, dy, state);
        X11Window* window = window_.load();
        if (state.leftDown && window != nullptr)
        {
            const auto [width, height] = sizeFor(x, y);
            EXPECT_TRUE(window->requestResize(width, height, false));
        }
    }

    std::atomic<X11Window*> window_{nullptr};
};

TEST(X11WindowThreads, GripDragResizesWhileTheHostResizesToo)
{
    ASSERT_TRUE(startX11()) << x11Session().error;
    TestHost& host = x11Session().host;
    const Window parent = host.createWindow(600, 600);
    GripListener listener;
    WindowPtr window = openWindow(parent, listener, 200, 150);
    ASSERT_NE(window, nullptr);
    listener.window_.store(window.get());
    const Window child = windowIdOf(*window);
    ASSERT_TRUE(waitUntil([&] { return listener.draws() > 0; }));

    // Another of the host's threads resizes the editor all through the drag.
    std::atomic<bool> dragging{true};
    std::atomic<int> hostResizes{0};
    std::thread hostThread(
        [&]
        {
            while (dragging.load())
            {
                EXPECT_TRUE(window->requestResize(240 + hostResizes.load() % 2, 180, false));
                hostResizes.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    const int startX = 20, startY = 20, endX = 120, endY = 90;
    host.moveTo(child, startX, startY);
    host.pressNow(1);
    ASSERT_TRUE(waitUntil([&] { return !listener.callsOf(ListenerCall::Kind::click).empty(); }));
    // The pointer stays where the window was: its origin does not move when it resizes, and
    // the press grabbed the pointer for it.
    const Window root = DefaultRootWindow(host.display());
    int rootX = 0, rootY = 0;
    Window ignored = 0;
    XTranslateCoordinates(host.display(), child, root, 0, 0, &rootX, &rootY, &ignored);
    constexpr int kSteps = 25;
    for (int s = 1; s <= kSteps; ++s)
        host.moveTo(root, rootX + startX + (endX - startX) * s / kSteps,
                    rootY + startY + (endY - startY) * s / kSteps);
    host.release(1);
    // The release comes after every motion: once it arrived, every size asked during the drag
    // has gone out.
    ASSERT_TRUE(waitUntil([&] { return !listener.callsOf(ListenerCall::Kind::release).empty(); }));
    dragging.store(false);
    hostThread.join();
    EXPECT_GT(hostResizes.load(), 0);

    // The last size the grip asked for reached the listener; the host's next request wins.
    const std::pair<int, int> lastGrip = GripListener::sizeFor(endX, endY);
    auto saw = [&](std::pair<int, int> size)
    {
        const auto sizes = listener.sizes();
        return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
    };
    EXPECT_TRUE(waitUntil([&] { return saw(lastGrip); })) << "no " << lastGrip.first << "x"
                                                          << lastGrip.second;
    EXPECT_TRUE(window->requestResize(300, 200, false));
    EXPECT_TRUE(waitUntil([&] { return listener.sizes().back() == std::make_pair(300, 200); }));
    listener.window_.store(nullptr);
    window.reset();
    host.destroyWindow(parent);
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
