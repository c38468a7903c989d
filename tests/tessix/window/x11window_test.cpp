// The X11 window under a real X server (Xvfb of this program's own), driven by a stub listener:
// placement, the first frame on screen, input through the server, resizing, the timer, closing
// and what closing leaves behind, and the cases a host can get wrong (parent destroyed first,
// a screen of another depth, a bad parent handle, its own X error handler).

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/tessix/window/x11_fixture.h"

namespace tessix::test
{
namespace
{

using Kind = ListenerCall::Kind;

class X11Environment : public ::testing::Environment
{
public:
    void SetUp() override { startX11(); }
    void TearDown() override { stopX11(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new X11Environment);

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/// A stub listener that can hold the window's event thread inside a pointer-motion call, as an
/// editor busy drawing or a loaded machine would: events that arrive meanwhile wait in the
/// queue and are handled late.
class StallingListener : public StubListener
{
public:
    void onMouseMove(int x, int y, int dx, int dy, MouseState state) override
    {
        StubListener::onMouseMove(x, y, dx, dy, state);
        std::unique_lock lock(gateMutex_);
        if (!holding_)
            return;
        stalled_ = true;
        gate_.notify_all();
        // Bounded, so that a failing test cannot hang the run.
        gate_.wait_for(lock, std::chrono::seconds(20), [this] { return !holding_; });
        stalled_ = false;
    }

    /// The next motion call blocks until `release`.
    void hold()
    {
        std::lock_guard lock(gateMutex_);
        holding_ = true;
    }
    /// Waits until the event thread is blocked in a motion call.
    bool waitStalled()
    {
        std::unique_lock lock(gateMutex_);
        return gate_.wait_for(lock, std::chrono::seconds(20), [this] { return stalled_; });
    }
    void release()
    {
        std::lock_guard lock(gateMutex_);
        holding_ = false;
        gate_.notify_all();
    }

private:
    std::mutex gateMutex_;
    std::condition_variable gate_;
    bool holding_ = false;
    bool stalled_ = false;
};

class X11WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(startX11()) << x11Session().error; }

    void TearDown() override
    {
        window_.reset();
        if (parent_ != 0)
            host().destroyWindow(parent_);
    }

    TestHost& host() { return x11Session().host; }

    /// A host window of parentWidth x parentHeight with an editor window of width x height.
    void open(int parentWidth, int parentHeight, int width, int height, int screen = kScreen24)
    {
        parent_ = host().createWindow(parentWidth, parentHeight, screen);
        window_ = openWindow(parent_, listener_, width, height);
        ASSERT_NE(window_, nullptr);
        child_ = windowIdOf(*window_);
        // The window maps itself on its own connection, which the server reads in its own
        // time: until then the host could neither focus it nor take its picture.
        ASSERT_TRUE(waitUntil([&] { return host().query(child_).viewable; }));
    }

    /// Waits until the editor window shows pattern `phase` everywhere; saves the last
    /// screenshot as a PNG when it never does.
    bool showsPattern(int phase, uint32_t precision = 0xFFFFFF)
    {
        Screenshot shot;
        const bool shown = waitUntil(
            [&]
            {
                shot = host().screenshot(child_);
                return !shot.empty() && patternMismatches(shot, phase, precision) == 0;
            });
        if (!shown && !shot.empty())
        {
            const std::string path =
                ::testing::TempDir() + "x11window_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
            shot.savePng(path);
            ADD_FAILURE() << "screenshot saved to " << path;
        }
        return shown;
    }

    /// Waits until at least `count` calls of `kind` arrived; returns them.
    std::vector<ListenerCall> waitForCalls(Kind kind, size_t count)
    {
        waitUntil([&] { return listener_.callsOf(kind).size() >= count; });
        return listener_.callsOf(kind);
    }

    StallingListener listener_; // declared before the window, so it outlives it
    Window parent_ = 0;
    WindowPtr window_;
    Window child_ = 0;
};

TEST_F(X11WindowTest, SitsAtItsSizeInTheParentAndShowsTheFirstFrame)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    // The size reached the listener before `create` returned.
    ASSERT_EQ(listener_.sizes().size(), 1u);
    EXPECT_EQ(listener_.sizes()[0], std::make_pair(666, 638));

    // `open` waited for the map, which the server handles in its own time.
    const WindowInfo child = host().query(child_);
    const WindowInfo parent = host().query(parent_);
    ASSERT_TRUE(child.exists);
    EXPECT_EQ(child.parent, parent_);
    EXPECT_EQ(child.x, 0);
    EXPECT_EQ(child.y, 0);
    EXPECT_EQ(child.width, 666);
    EXPECT_EQ(child.height, 638);
    EXPECT_EQ(child.depth, parent.depth);
    EXPECT_EQ(child.visual, parent.visual);
    EXPECT_TRUE(child.viewable);

    EXPECT_TRUE(showsPattern(0));
    EXPECT_GE(listener_.draws(), 1);
    EXPECT_EQ(listener_.wrongFormats(), 0);
}

struct ClickCase
{
    unsigned xButton;
    int x, y;
    MouseButton button;
};

TEST_F(X11WindowTest, ClicksAndReleasesArriveWithWindowCoordinates)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    const ClickCase cases[] = {
        {1, 10, 20, MouseButton::left},
        {3, 300, 200, MouseButton::right},
        {2, 665, 637, MouseButton::middle},
    };
    for (const ClickCase& c : cases)
    {
        SCOPED_TRACE(c.xButton);
        listener_.clearCalls();
        host().moveTo(child_, c.x, c.y);
        host().click(c.xButton);
        const auto releases = waitForCalls(Kind::release, 1);
        const auto clicks = listener_.callsOf(Kind::click);
        ASSERT_EQ(clicks.size(), 1u);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(clicks[0].x, c.x);
        EXPECT_EQ(clicks[0].y, c.y);
        EXPECT_EQ(clicks[0].a, int(c.button));
        EXPECT_FALSE(clicks[0].doubleClick);
        EXPECT_EQ(releases[0].x, c.x);
        EXPECT_EQ(releases[0].y, c.y);
        EXPECT_EQ(releases[0].a, int(c.button));
        // The release carries the state from before it: the button was still down.
        const MouseState& held = releases[0].state;
        EXPECT_EQ(held.leftDown, c.button == MouseButton::left);
        EXPECT_EQ(held.rightDown, c.button == MouseButton::right);
        EXPECT_EQ(held.middleDown, c.button == MouseButton::middle);
    }
}

TEST_F(X11WindowTest, DragReportsMovementAndKeepsTheWindowOutsideItsArea)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    host().moveTo(child_, 50, 60);
    host().pressNow(1); // whether it counts as a double click does not matter here
    waitForCalls(Kind::click, 1);
    listener_.clearCalls();
    host().moveTo(child_, 80, 70);
    host().moveTo(child_, 700, 90); // beyond the window: the press grabbed the pointer
    host().release(1);
    waitForCalls(Kind::release, 1);
    const auto moves = listener_.callsOf(Kind::move);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].x, 80);
    EXPECT_EQ(moves[0].y, 70);
    EXPECT_EQ(moves[0].a, 30);
    EXPECT_EQ(moves[0].b, 10);
    EXPECT_TRUE(moves[0].state.leftDown);
    EXPECT_EQ(moves[1].x, 700);
    EXPECT_EQ(moves[1].y, 90);
    EXPECT_EQ(moves[1].a, 620);
    EXPECT_EQ(moves[1].b, 20);
    const auto releases = listener_.callsOf(Kind::release);
    EXPECT_EQ(releases[0].x, 700);
    EXPECT_EQ(releases[0].y, 90);
    EXPECT_EQ(releases[0].a, int(MouseButton::left));
}

struct WheelCase
{
    unsigned xButton;
    int dx, dy;
};

TEST_F(X11WindowTest, WheelStepsAreWheelEventsNotClicks)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    host().moveTo(child_, 100, 120);
    // 4/5 vertical, 6/7 horizontal (left is negative, right positive).
    const WheelCase cases[] = {{4, 0, 1}, {5, 0, -1}, {6, -1, 0}, {7, 1, 0}};
    listener_.clearCalls();
    for (const WheelCase& c : cases)
    {
        SCOPED_TRACE(c.xButton);
        host().wheel(c.xButton);
        const auto wheels = waitForCalls(Kind::wheel, 1);
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(wheels[0].x, 100);
        EXPECT_EQ(wheels[0].y, 120);
        EXPECT_EQ(wheels[0].a, c.dx);
        EXPECT_EQ(wheels[0].b, c.dy);
        EXPECT_TRUE(listener_.callsOf(Kind::click).empty());
        listener_.clearCalls();
    }
    // A motion after the steps: once it arrived, so had every release of the steps.
    listener_.clearCalls();
    host().moveTo(child_, 101, 120);
    waitForCalls(Kind::move, 1);
    EXPECT_TRUE(listener_.callsOf(Kind::click).empty());
    EXPECT_TRUE(listener_.callsOf(Kind::release).empty());
}

TEST_F(X11WindowTest, DoubleClickNeedsTwoPressesWithin500MsAndIgnoresWheelSteps)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    host().moveTo(child_, 200, 200);
    host().click(1);
    host().pressNow(1); // right after the first: a double click
    host().release(1);
    auto clicks = waitForCalls(Kind::click, 2);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_FALSE(clicks[0].doubleClick);
    EXPECT_TRUE(clicks[1].doubleClick);

    // 600 ms after the last click a wheel step, 200 ms later a press: within 500 ms of the
    // wheel step but not of a click, so not a double click.
    sleepMs(600);
    host().wheel(4);
    sleepMs(200);
    host().pressNow(1);
    host().release(1);
    clicks = waitForCalls(Kind::click, 3);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_FALSE(clicks[2].doubleClick);
}

struct DoubleClickCase
{
    uint32_t previousPressMs;
    uint32_t pressMs;
    bool doubleClick;
};

TEST(X11DoubleClick, PressesAtMost500MsApartByServerTimeAcrossTheClockWrap)
{
    const DoubleClickCase cases[] = {
        {1000, 1000, true},
        {1000, 1500, true},
        {1000, 1501, false},
        {1000, 1650, false},
        {1000, 999, false}, // a stamp older than the press before it
        {0xFFFFFF00u, 244, true}, // 256 ms before the wrap, 244 after: 500 ms
        {0xFFFFFF00u, 245, false},
        {0xFFFFFFFFu, 0, true},
        {0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {0, 0x80000000u, false},
    };
    for (const DoubleClickCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.previousPressMs << " -> " << c.pressMs);
        EXPECT_EQ(X11Window::isDoubleClick(c.previousPressMs, c.pressMs), c.doubleClick);
    }
}

TEST_F(X11WindowTest, PressesHandledLateAreJudgedByWhenTheyWereMade)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    host().moveTo(child_, 200, 200);
    host().click(1);
    ASSERT_EQ(waitForCalls(Kind::click, 1).size(), 1u);

    // The event thread is held while two presses 650 ms apart arrive; it then handles both
    // at once. By when they were handled they would be a double click; they were not made so.
    listener_.hold();
    host().moveTo(child_, 201, 200);
    ASSERT_TRUE(listener_.waitStalled());
    host().click(1);
    host().click(1);
    listener_.release();
    const auto clicks = waitForCalls(Kind::click, 3);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_FALSE(clicks[0].doubleClick);
    EXPECT_FALSE(clicks[1].doubleClick);
    EXPECT_FALSE(clicks[2].doubleClick);

    // The judgement still pairs presses made close together, however late they are handled.
    listener_.hold();
    host().moveTo(child_, 202, 200);
    ASSERT_TRUE(listener_.waitStalled());
    host().click(1);
    host().pressNow(1);
    host().release(1);
    listener_.release();
    const auto more = waitForCalls(Kind::click, 5);
    ASSERT_EQ(more.size(), 5u);
    EXPECT_FALSE(more[3].doubleClick);
    EXPECT_TRUE(more[4].doubleClick);
}

TEST_F(X11WindowTest, LeavingReportsExitAndReenteringStartsWithZeroMovement)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    host().moveTo(child_, 100, 100);
    host().moveTo(parent_, 750, 650); // the host's area beside the editor
    waitForCalls(Kind::exited, 1);
    listener_.clearCalls();
    host().moveTo(child_, 200, 300);
    host().moveTo(child_, 210, 295);
    const auto moves = waitForCalls(Kind::move, 2);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].x, 200);
    EXPECT_EQ(moves[0].y, 300);
    EXPECT_EQ(moves[0].a, 0);
    EXPECT_EQ(moves[0].b, 0);
    EXPECT_EQ(moves[1].a, 10);
    EXPECT_EQ(moves[1].b, -5);
}

TEST_F(X11WindowTest, WaitEventAndDispatchReturnsOnceTheNextEventWasDispatched)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 300, 200));
    ASSERT_TRUE(showsPattern(0));
    host().moveTo(child_, 10, 10);
    waitForCalls(Kind::move, 1);
    listener_.clearCalls();
    std::atomic<bool> returned{false};
    std::thread waiter(
        [&]
        {
            window_->waitEventAndDispatch();
            returned = true;
        });
    sleepMs(50);
    EXPECT_FALSE(returned.load()) << "returned with no event";
    host().moveTo(child_, 20, 15);
    waiter.join();
    const auto moves = listener_.callsOf(Kind::move);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].a, 10);
    EXPECT_EQ(moves[0].b, 5);
}

struct KeyCase
{
    KeySym symbol;
    Key key;
};

TEST_F(X11WindowTest, KeysArriveAsKeyValues)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    host().moveTo(child_, 100, 100);
    host().focus(child_);
    const KeyCase cases[] = {
        {XK_space, Key::space},
        {XK_0, Key::digit0},
        {XK_9, Key::digit9},
        {XK_KP_7, Key::digit7},
        {XK_a, Key::a},
        {XK_z, Key::z},
        {XK_A, Key::A},
        {XK_Q, Key::Q},
        {XK_BackSpace, Key::backspace},
        {XK_Return, Key::enter},
        {XK_KP_Enter, Key::enter},
        {XK_Escape, Key::escape},
        {XK_Left, Key::left},
        {XK_Up, Key::up},
        {XK_Right, Key::right},
        {XK_Down, Key::down},
        {XK_Delete, Key::del},
        {XK_F1, Key::unsupported},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(int(c.key));
        listener_.clearCalls();
        host().typeKey(c.symbol);
        // Shifted keys also send Shift itself (an unsupported key): look at the others.
        auto ofKey = [&](Kind kind)
        {
            const auto calls = listener_.callsOf(kind);
            return std::count_if(calls.begin(), calls.end(),
                                 [&](const ListenerCall& call) { return call.a == int(c.key); });
        };
        waitUntil([&] { return ofKey(Kind::keyUp) >= 1; });
        EXPECT_EQ(ofKey(Kind::keyDown), 1);
        EXPECT_EQ(ofKey(Kind::keyUp), 1);
    }
}

TEST_F(X11WindowTest, ResizesReachTheListenerOnceAndTheNewBufferIsShown)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    ASSERT_TRUE(showsPattern(0));
    // Asked by the editor.
    EXPECT_TRUE(window_->requestResize(500, 400, false));
    ASSERT_TRUE(waitUntil([&] { return listener_.sizes().back() == std::make_pair(500, 400); }));
    // The same size again is not reported again; then the host resizes the editor's window.
    EXPECT_TRUE(window_->requestResize(500, 400, false));
    host().resize(child_, 640, 480);
    ASSERT_TRUE(waitUntil([&] { return listener_.sizes().back() == std::make_pair(640, 480); }));
    const std::vector<std::pair<int, int>> expected = {{666, 638}, {500, 400}, {640, 480}};
    EXPECT_EQ(listener_.sizes(), expected);
    const WindowInfo child = host().query(child_);
    EXPECT_EQ(child.width, 640);
    EXPECT_EQ(child.height, 480);

    // The image follows the new buffer.
    listener_.change(1, box2i::rectangle(0, 0, 640, 480));
    EXPECT_TRUE(showsPattern(1));
    EXPECT_FALSE(window_->requestResize(0, 10, false));
    EXPECT_FALSE(window_->requestResize(10, 40000, false));
}

TEST_F(X11WindowTest, TimerAnimatesAbout60TimesASecond)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 320, 240));
    const size_t before = listener_.animations().size();
    const int64_t start = monotonicMs();
    // However late a loaded machine runs them, ticks keep coming; and it can only stretch
    // them, never add any, so their count bounds the rate from above only.
    ASSERT_TRUE(waitUntil([&] { return listener_.animations().size() >= before + 10; }));
    const int64_t elapsedMs = monotonicMs() - start;
    const auto ticks = listener_.animations();
    const size_t count = ticks.size() - before;
    EXPECT_LE(double(count), 3.0 + double(elapsedMs) * 90.0 / 1000.0)
        << count << " ticks in " << elapsedMs << " ms";
    for (size_t i = 1; i < ticks.size(); ++i)
    {
        EXPECT_GT(ticks[i].first, 0.0);
        EXPECT_NEAR(ticks[i].second - ticks[i - 1].second, ticks[i].first, 1e-6);
    }
}

TEST_F(X11WindowTest, PostsAnExposeOnlyForADirtyRectangleAndPutsOnlyThatArea)
{
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 400, 300));
    ASSERT_TRUE(showsPattern(0));
    const int draws = listener_.draws();
    const int recomputes = listener_.recomputes();
    // A few timer ticks with nothing dirty: each recomputes, none draws.
    ASSERT_TRUE(waitUntil([&] { return listener_.recomputes() >= recomputes + 3; }));
    EXPECT_EQ(listener_.draws(), draws) << "nothing dirty, yet a frame was drawn";

    // The whole buffer changes, but only the reported rectangle is put on screen; a rectangle
    // partly outside the window is cut to it.
    const box2i dirty = box2i::rectangle(100, 50, 180, 90);
    listener_.change(1, dirty);
    ASSERT_TRUE(waitUntil([&] { return listener_.draws() > draws; }));
    Screenshot shot;
    auto regionOk = [&]
    {
        shot = host().screenshot(child_);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (shot.at(x, y) != StubListener::patternRGB(x, y, dirty.contains(x, y) ? 1 : 0))
                    return false;
        return true;
    };
    EXPECT_TRUE(waitUntil(regionOk));

    listener_.change(2, box2i::rectangle(350, 250, 5000, 5000));
    const box2i inside = box2i::rectangle(350, 250, 400, 300);
    EXPECT_TRUE(waitUntil(
        [&]
        {
            shot = host().screenshot(child_, 350, 250, 50, 50);
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 50; ++x)
                    if (shot.at(x, y) !=
                        StubListener::patternRGB(inside.min.x + x, inside.min.y + y, 2))
                        return false;
            return true;
        }));
}

TEST_F(X11WindowTest, ClosingJoinsBothThreadsPromptly)
{
    const int threadsBefore = processThreadCount();
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 666, 638));
    EXPECT_EQ(processThreadCount(), threadsBefore + 2);
    ASSERT_TRUE(showsPattern(0));
    sleepMs(200); // the event thread is in its longest idle sleep now
    const int64_t start = monotonicMs();
    window_.reset();
    const int64_t closeMs = monotonicMs() - start;
    EXPECT_LT(closeMs, 1000); // generous: the benchmark measures the real figure
    EXPECT_EQ(processThreadCount(), threadsBefore);
    EXPECT_TRUE(host().children(parent_).empty());
}

TEST_F(X11WindowTest, TenOpenCloseCyclesLeaveNoThreadWindowOrResource)
{
    // A window that stays open keeps the shared connection, so the server keeps its count of
    // that client's resources (windows, GCs, colormaps...) across the cycles.
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 100, 100));
    Window cycleParent = host().createWindow(700, 700);
    const long resourcesBefore = host().clientResourceCount(child_);
    ASSERT_GT(resourcesBefore, 0);
    const int threadsBefore = processThreadCount();
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        StubListener listener;
        WindowPtr window = openWindow(cycleParent, listener, 666, 638);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([&] { return listener.draws() > 0; }));
        listener.change(1, box2i::rectangle(0, 0, 10, 10));
        ASSERT_TRUE(waitUntil([&] { return listener.draws() > 1; }));
    }
    EXPECT_EQ(processThreadCount(), threadsBefore);
    EXPECT_TRUE(host().children(cycleParent).empty());
    EXPECT_EQ(host().clientResourceCount(child_), resourcesBefore);
    EXPECT_EQ(X11Window::liveWindowCount(), 1);
    host().destroyWindow(cycleParent);
}

TEST_F(X11WindowTest, WindowsShareOneConnectionUntilTheLastCloses)
{
    const int clientsBefore = host().clientCount();
    Window parentA = host().createWindow(300, 300);
    Window parentB = host().createWindow(300, 300);
    StubListener listenerA;
    StubListener listenerB;
    WindowPtr a = openWindow(parentA, listenerA, 200, 200);
    WindowPtr b = openWindow(parentB, listenerB, 200, 200);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(X11Window::liveWindowCount(), 2);
    EXPECT_EQ(host().clientCount(), clientsBefore + 1);
    a.reset();
    EXPECT_EQ(host().clientCount(), clientsBefore + 1);
    // The survivor still draws.
    const int draws = listenerB.draws();
    listenerB.change(1, box2i::rectangle(0, 0, 200, 200));
    EXPECT_TRUE(waitUntil([&] { return listenerB.draws() > draws; }));
    b.reset();
    EXPECT_EQ(X11Window::liveWindowCount(), 0);
    EXPECT_TRUE(waitUntil([&] { return host().clientCount() == clientsBefore; }));
    host().destroyWindow(parentA);
    host().destroyWindow(parentB);
}

TEST_F(X11WindowTest, HostDestroyingTheParentFirstDoesNotEndTheProcess)
{
    for (bool waitForTheServer : {true, false})
    {
        SCOPED_TRACE(waitForTheServer);
        StubListener listener;
        Window parent = host().createWindow(500, 500);
        WindowPtr window = openWindow(parent, listener, 400, 400);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(waitUntil([&] { return listener.draws() > 0; }));
        // Keep the timer posting exposes to the window that is about to go.
        listener.change(1, box2i::rectangle(0, 0, 400, 400));
        host().destroyWindow(parent);
        for (int i = 0; i < 5; ++i)
        {
            listener.change(i % 2, box2i::rectangle(0, 0, 400, 400));
            sleepMs(5);
        }
        if (waitForTheServer)
        {
            EXPECT_TRUE(waitUntil([&] { return window->terminated(); }));
            EXPECT_FALSE(window->requestResize(100, 100, false));
        }
        window.reset(); // closing after the parent is gone
    }
    // The host and the next editor carry on.
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 300, 200));
    EXPECT_TRUE(showsPattern(0));
}

TEST_F(X11WindowTest, WorksOnADepth16Screen)
{
    ASSERT_NO_FATAL_FAILURE(open(400, 300, 300, 200, kScreen16));
    const WindowInfo child = host().query(child_);
    EXPECT_EQ(child.depth, 16);
    EXPECT_EQ(child.visual, host().query(parent_).visual);
    EXPECT_TRUE(showsPattern(0, 0xF8FCF8)); // 5-6-5
    listener_.change(1, box2i::rectangle(0, 0, 300, 200));
    EXPECT_TRUE(showsPattern(1, 0xF8FCF8));
}

TEST_F(X11WindowTest, ParentsItCannotServeFailCleanly)
{
    const int threadsBefore = processThreadCount();
    Window pseudoColour = host().createWindow(64, 64, kScreen8);
    Window inputOnly = XCreateWindow(host().display(), RootWindow(host().display(), 0), 0, 0, 50,
                                     50, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    host().sync();
    struct Case
    {
        const char* what;
        Window parent;
        int width, height;
    } cases[] = {
        {"pseudo-colour visual", pseudoColour, 32, 32},
        {"input-only parent", inputOnly, 32, 32},
        {"no such window", Window(0x1FFFFFF0), 32, 32},
        {"zero size", 0, 0, 10},
        {"too large", 0, 10, 40000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StubListener listener;
        WindowPtr window = openWindow(c.parent, listener, c.width, c.height);
        EXPECT_EQ(window, nullptr);
        EXPECT_TRUE(listener.sizes().empty());
        EXPECT_EQ(X11Window::liveWindowCount(), 0);
    }
    StubListener listener;
    EXPECT_EQ(X11Window::create(WindowUsage(7), nullptr, &listener, 10, 10), nullptr);
    EXPECT_EQ(X11Window::create(WindowUsage::host, nullptr, nullptr, 10, 10), nullptr);
    EXPECT_EQ(processThreadCount(), threadsBefore);
    XDestroyWindow(host().display(), inputOnly);
    host().destroyWindow(pseudoColour);
    // The host carries on.
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 300, 200));
    EXPECT_TRUE(showsPattern(0));
}

int gHostErrors = 0;
int countHostError(Display*, XErrorEvent*)
{
    ++gHostErrors;
    return 0;
}

TEST_F(X11WindowTest, ErrorHandlerPassesTheHostsErrorsOnAndIsRemovedAfterTheLastWindow)
{
    ASSERT_EQ(X11Window::liveWindowCount(), 0);
    XErrorHandler original = XSetErrorHandler(countHostError);
    gHostErrors = 0;
    ASSERT_NO_FATAL_FAILURE(open(800, 700, 300, 200));
    // An error on the host's own connection reaches the host's handler.
    XMapWindow(host().display(), Window(0x1FFFFFF0));
    host().sync();
    EXPECT_EQ(gHostErrors, 1);
    // Errors on the editor's connection are the editor's: closing after the parent is gone
    // makes some (the window no longer exists), and the host never sees them.
    const uint64_t editorErrors = X11Window::ignoredProtocolErrorCount();
    host().destroyWindow(parent_);
    parent_ = 0;
    window_.reset();
    EXPECT_GT(X11Window::ignoredProtocolErrorCount(), editorErrors);
    EXPECT_EQ(gHostErrors, 1);
    // With no window left, the host's handler is back in place.
    EXPECT_EQ(XSetErrorHandler(original), countHostError);
}

} // namespace
} // namespace tessix::test
