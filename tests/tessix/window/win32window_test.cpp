// The Win32 window in a host of ours: a top-level window plays the host's window, the editor
// window opens inside it as a child, and a stub listener stands in for the editor, recording
// every call. Messages are sent as the system would send them (mouse, keys, sizes, close), the
// wheel also through real input so that it passes the low-level mouse hook, and the pixels
// the paint message puts on screen are read back.
//
// Under wine the program needs a graphics driver without a display: it sets wine's null driver
// for a desktop of its own (the session's desktop may have been started without any driver).

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "tessix/core/browser.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"
#include "tessix/window/win32window.h"
#include "tests/tessix/window/win32_test_host.h"

using namespace tessix;
using namespace tessix::test;

namespace
{

constexpr int kEditorWidth = 120;
constexpr int kEditorHeight = 90;

const auto* const gEnvironment = testing::AddGlobalTestEnvironment(new DesktopEnvironment);

class Win32WindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSW hostClass{};
        hostClass.lpfnWndProc = hostProcedure;
        hostClass.hInstance = GetModuleHandleW(nullptr);
        hostClass.lpszClassName = kHostClass;
        RegisterClassW(&hostClass);
    }

    void SetUp() override
    {
        gHostLog = HostLog{};
        host_ = CreateWindowExW(0, kHostClass, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
    }

    void TearDown() override
    {
        destroyFree(window_);
        DestroyWindow(host_);
        pump(1);
    }

    void open()
    {
        window_ =
            Win32Window::create(WindowUsage::host, host_, &listener_, kEditorWidth, kEditorHeight);
        ASSERT_NE(window_, nullptr);
        child_ = static_cast<HWND>(window_->systemHandle());
    }

    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageW(child_, message, wParam, lParam);
    }

    HWND host_ = nullptr;
    HWND child_ = nullptr;
    Win32Window* window_ = nullptr;
    StubListener listener_;
};

} // namespace

// ---- Opening and closing ------------------------------------------------------------------------

TEST_F(Win32WindowTest, OpensAsAChildWithItsSizeAndAClassOfItsOwn)
{
    const int32_t hooksBefore = Win32Window::liveHookCount();
    open();
    // The first size arrives before create returns.
    ASSERT_EQ(listener_.sizes, (std::vector<std::pair<int, int>>{{kEditorWidth, kEditorHeight}}));
    EXPECT_EQ(GetParent(child_), host_);
    EXPECT_NE(GetWindowLongPtrW(child_, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_TRUE(IsWindowVisible(child_));
    EXPECT_TRUE(IsWindowUnicode(child_));
    EXPECT_EQ(GetFocus(), child_);
    EXPECT_FALSE(window_->terminated());
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore + 1);
    EXPECT_NE(GetPropW(child_, Win32Window::kHookedProperty), nullptr);

    // "tessix_" and a version-4 identifier, different for every window.
    wchar_t name[64] = {};
    ASSERT_EQ(GetClassNameW(child_, name, 64), 43);
    const std::wstring text(name);
    EXPECT_EQ(text.substr(0, 7), L"tessix_");
    for (size_t i = 7; i < text.size(); ++i)
    {
        const bool dash = i == 15 || i == 20 || i == 25 || i == 30;
        EXPECT_TRUE(dash ? text[i] == L'-' : std::iswxdigit(text[i]) && !std::iswupper(text[i]))
            << i;
    }
    EXPECT_EQ(text[21], L'4');
    EXPECT_NE(std::wstring(L"89ab").find(text[26]), std::wstring::npos);
    StubListener other;
    Win32Window* second = Win32Window::create(WindowUsage::host, host_, &other, 10, 10);
    ASSERT_NE(second, nullptr);
    wchar_t secondName[64] = {};
    GetClassNameW(static_cast<HWND>(second->systemHandle()), secondName, 64);
    EXPECT_NE(text, secondName);
    destroyFree(second);
}

TEST_F(Win32WindowTest, RefusesWhatItCannotOpenAndLeavesNothingBehind)
{
    const int32_t hooksBefore = Win32Window::liveHookCount();
    HWND gone = CreateWindowExW(0, kHostClass, L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                nullptr);
    DestroyWindow(gone);
    struct Case
    {
        WindowUsage usage;
        void* parent;
        int width, height;
    };
    const Case cases[] = {
        {WindowUsage::host, host_, 0, 10},
        {WindowUsage::host, host_, 10, -1},
        {WindowUsage::host, host_, Win32Window::kMaxSide + 1, 10},
        {static_cast<WindowUsage>(7), host_, 10, 10},
        {WindowUsage::host, gone, 10, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32Window::create(c.usage, c.parent, &listener_, c.width, c.height), nullptr);
    EXPECT_TRUE(listener_.sizes.empty());
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore);
    EXPECT_EQ(GetWindow(host_, GW_CHILD), nullptr);
}

TEST_F(Win32WindowTest, ClosingLeavesNoWindowClassTimerOrHook)
{
    const int32_t hooksBefore = Win32Window::liveHookCount();
    open();
    wchar_t name[64] = {};
    GetClassNameW(child_, name, 64);
    ASSERT_TRUE(pumpUntil([&] { return !listener_.animations.empty(); }));
    destroyFree(window_);
    window_ = nullptr;
    EXPECT_FALSE(IsWindow(child_));
    WNDCLASSW unused;
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), name, &unused));
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore);
    const size_t animations = listener_.animations.size();
    pump(60);
    EXPECT_EQ(listener_.animations.size(), animations);
}

TEST_F(Win32WindowTest, CloseMessageReleasesOnceAndTheOwnerStillDestroysSafely)
{
    const int32_t hooksBefore = Win32Window::liveHookCount();
    open();
    EXPECT_EQ(send(WM_CLOSE), 0);
    EXPECT_FALSE(IsWindow(child_));
    EXPECT_TRUE(window_->terminated());
    EXPECT_EQ(window_->systemHandle(), nullptr);
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore);
    // The inert object answers without touching the gone window.
    EXPECT_FALSE(window_->requestResize(50, 50, true));
    window_->waitEventAndDispatch();
    const size_t calls = listener_.calls.size() + listener_.animations.size();
    pump(50);
    EXPECT_EQ(listener_.calls.size() + listener_.animations.size(), calls);
    // A second close message (to a window that no longer exists) and the owner's destruction
    // release nothing twice.
    send(WM_CLOSE);
    destroyFree(window_);
    window_ = nullptr;
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore);
}

TEST_F(Win32WindowTest, SurvivesTheHostDestroyingItsParentFirst)
{
    const int32_t hooksBefore = Win32Window::liveHookCount();
    open();
    wchar_t name[64] = {};
    GetClassNameW(child_, name, 64);
    DestroyWindow(host_);
    host_ = nullptr;
    EXPECT_TRUE(window_->terminated());
    EXPECT_EQ(window_->systemHandle(), nullptr);
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore);
    destroyFree(window_);
    window_ = nullptr;
    WNDCLASSW unused;
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), name, &unused));
}

TEST_F(Win32WindowTest, WithoutListenerHasNoTimerAndLeavesMessagesToTheSystem)
{
    window_ = Win32Window::create(WindowUsage::host, host_, nullptr, 30, 20);
    ASSERT_NE(window_, nullptr);
    child_ = static_cast<HWND>(window_->systemHandle());
    EXPECT_FALSE(KillTimer(child_, Win32Window::kTimerId));
    // The system's own handling: the text is stored, and a close destroys the window.
    EXPECT_TRUE(SetWindowTextW(child_, L"abc"));
    EXPECT_EQ(GetWindowTextLengthW(child_), 3);
    send(WM_CLOSE);
    EXPECT_FALSE(IsWindow(child_));
    EXPECT_TRUE(window_->terminated());
}

TEST_F(Win32WindowTest, DefaultHandlingKeepsUnicodeText)
{
    // Text given to the default handling survives whole only through its wide form.
    open();
    const wchar_t text[] = L"Gr\u00fc\u00dfe \u2713 \u4e2d";
    ASSERT_TRUE(SendMessageW(child_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
    wchar_t back[32] = {};
    GetWindowTextW(child_, back, 32);
    EXPECT_STREQ(back, text);
}

// ---- Timer and painting ------------------------------------------------------------------------

TEST_F(Win32WindowTest, TimerAnimatesAndPaintShowsTheDirtyPartOfTheBuffer)
{
    listener_.padding = 3; // rows longer than the window: the pitch, not the width, counts
    open();
    ASSERT_TRUE(pumpUntil([&] { return listener_.animations.size() >= 3 && listener_.draws > 0; }));
    double previousTime = -1;
    for (const auto& [dt, time] : listener_.animations)
    {
        EXPECT_GE(dt, 0.0);
        EXPECT_LT(dt, 1.0);
        EXPECT_GT(time, previousTime);
        previousTime = time;
    }
    EXPECT_GE(listener_.recomputes, int(listener_.animations.size()));
    EXPECT_FALSE(listener_.wrongFormat);
    EXPECT_EQ(listener_.cursorQueries, 0);
    // The first paint showed the whole buffer; empty dirty boxes repaint nothing.
    ASSERT_GE(listener_.draws, 1);
    const int draws = listener_.draws;
    for (int y : {0, 44, kEditorHeight - 1})
        for (int x : {0, 61, kEditorWidth - 1})
            EXPECT_EQ(screenRGB(child_, x, y), StubListener::patternRGB(x, y, 0)) << x << "," << y;
    pump(50);
    EXPECT_EQ(listener_.draws, draws);

    // Only the dirty box shows the new phase.
    listener_.phase = 1;
    listener_.dirty = box2i::rectangle(10, 20, 40, 35);
    ASSERT_TRUE(pumpUntil([&] { return listener_.draws > draws; }));
    EXPECT_EQ(listener_.draws, draws + 1);
    struct Probe
    {
        int x, y, phase;
    };
    const Probe probes[] = {{10, 20, 1}, {39, 34, 1}, {25, 27, 1}, {9, 20, 0},
                            {40, 34, 0}, {39, 35, 0}, {10, 19, 0}, {100, 80, 0}};
    for (const Probe& p : probes)
        EXPECT_EQ(screenRGB(child_, p.x, p.y), StubListener::patternRGB(p.x, p.y, p.phase))
            << p.x << "," << p.y;
}

TEST_F(Win32WindowTest, WindowProcedureRunsInTheFloatingPointModeAndRestoresTheHosts)
{
    open();
    const uint32_t hostMode = getSSEControlState();
    setSSEControlState(0x1F80); // the usual default: no flush to zero
    send(WM_MOUSEMOVE, 0, packPoint(3, 4));
    EXPECT_EQ(getSSEControlState() & 0xFFC0, 0x1F80u);
    EXPECT_EQ(listener_.sseInCall & 0xFFC0, FloatingPointGuard::kSSEMode & 0xFFC0);
    setSSEControlState(hostMode);
}

// ---- Size ---------------------------------------------------------------------------------------

TEST_F(Win32WindowTest, SizesReachTheListenerOnlyWhenTheyChange)
{
    open();
    ASSERT_TRUE(window_->requestResize(200, 150, false));
    SetWindowPos(child_, nullptr, 0, 0, 64, 48, SWP_NOMOVE | SWP_NOZORDER);
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(64, 48)); // same size again: not reported
    const std::vector<std::pair<int, int>> expected = {
        {kEditorWidth, kEditorHeight}, {200, 150}, {64, 48}};
    EXPECT_EQ(listener_.sizes, expected);
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {Win32Window::kMaxSide + 1, 10}})
        EXPECT_FALSE(window_->requestResize(w, h, false));
    EXPECT_EQ(listener_.sizes, expected);
}

TEST_F(Win32WindowTest, ResizeCanTakeTheParentAlong)
{
    open();
    RECT before, after;
    GetClientRect(host_, &before);
    ASSERT_TRUE(window_->requestResize(kEditorWidth + 30, kEditorHeight - 10, true));
    GetClientRect(host_, &after);
    // The host window is top-level: it grows by the same amount, its own parent is left alone.
    EXPECT_EQ(after.right - after.left, before.right - before.left + 30);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top - 10);
    ASSERT_TRUE(window_->requestResize(kEditorWidth, kEditorHeight, false));
    GetClientRect(host_, &before);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
}

// ---- Mouse ------------------------------------------------------------------------------------

TEST_F(Win32WindowTest, MovesReportPositionDeltaAndState)
{
    open();
    send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, packPoint(10, 20));
    send(WM_MOUSEMOVE, MK_SHIFT | MK_XBUTTON2, packPoint(15, 18));
    send(WM_MOUSEMOVE, 0, packPoint(-4, 300)); // outside, during a drag
    const auto moves = listener_.callsOf(Call::move);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ((std::vector<int>{moves[0].x, moves[0].y, moves[0].a, moves[0].b}),
              (std::vector<int>{10, 20, 10, 20}));
    EXPECT_EQ((std::vector<int>{moves[1].x, moves[1].y, moves[1].a, moves[1].b}),
              (std::vector<int>{15, 18, 5, -2}));
    EXPECT_EQ((std::vector<int>{moves[2].x, moves[2].y, moves[2].a, moves[2].b}),
              (std::vector<int>{-4, 300, -19, 282}));
    EXPECT_TRUE(moves[0].state.leftDown && moves[0].state.ctrl && !moves[0].state.shift);
    EXPECT_TRUE(moves[1].state.shift && moves[1].state.x2Down && !moves[1].state.leftDown);
    send(WM_MOUSELEAVE);
    EXPECT_EQ(listener_.callsOf(Call::exited).size(), 1u);
}

TEST_F(Win32WindowTest, ButtonsClickAndReleaseWhereTheyHappenWithCapture)
{
    open();
    struct Case
    {
        UINT down, up;
        WPARAM extra; ///< the X button in the high word
        MouseButton button;
    };
    const Case cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, 0, MouseButton::left},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, 0, MouseButton::right},
        {WM_MBUTTONDOWN, WM_MBUTTONUP, 0, MouseButton::middle},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), MouseButton::x1},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MouseButton::x2},
        {WM_LBUTTONDBLCLK, WM_LBUTTONUP, 0, MouseButton::left},
    };
    int x = 5;
    for (const Case& c : cases)
    {
        listener_.calls.clear();
        SetFocus(host_);
        // No move came first: the position is the message's own.
        EXPECT_EQ(send(c.down, c.extra | MK_SHIFT, packPoint(x, 7)), 0);
        EXPECT_EQ(GetCapture(), child_);
        EXPECT_EQ(GetFocus(), child_);
        EXPECT_EQ(send(c.up, c.extra, packPoint(x + 1, 9)), 0);
        EXPECT_EQ(GetCapture(), nullptr);
        ASSERT_EQ(listener_.calls.size(), 2u) << int(c.button);
        const Call& click = listener_.calls[0];
        const Call& release = listener_.calls[1];
        EXPECT_EQ(click.kind, Call::click);
        EXPECT_EQ((std::vector<int>{click.x, click.y, click.a}),
                  (std::vector<int>{x, 7, int(c.button)}));
        EXPECT_TRUE(click.state.shift);
        // Releasing our own capture is not a cancelled drag.
        EXPECT_EQ(release.kind, Call::release);
        EXPECT_EQ((std::vector<int>{release.x, release.y, release.a}),
                  (std::vector<int>{x + 1, 9, int(c.button)}));
        x += 10;
    }
    // Another window taking the capture cancels a drag.
    listener_.calls.clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON, packPoint(1, 1));
    SetCapture(host_);
    EXPECT_EQ(listener_.callsOf(Call::captureCancelled).size(), 1u);
    ReleaseCapture();
}

TEST_F(Win32WindowTest, DoubleClickIsTheSameButtonWithin500Milliseconds)
{
    open();
    struct Step
    {
        UINT message;
        DWORD sleepBeforeMs;
        bool doubleClick;
    };
    // Wheel turns in between neither are nor break double clicks; the system's double-click
    // message follows the same rule as a plain press.
    const Step steps[] = {
        {WM_LBUTTONDOWN, 0, false}, {WM_LBUTTONDBLCLK, 0, true}, {WM_LBUTTONDOWN, 0, true},
        {WM_RBUTTONDOWN, 0, false}, {WM_MOUSEWHEEL, 0, false},   {WM_RBUTTONDOWN, 0, true},
        {WM_LBUTTONDOWN, 0, false}, {WM_MOUSEWHEEL, 560, false}, {WM_LBUTTONDBLCLK, 0, false},
        {WM_LBUTTONDOWN, 0, true},
    };
    std::vector<bool> expected;
    for (const Step& step : steps)
    {
        Sleep(step.sleepBeforeMs);
        if (step.message == WM_MOUSEWHEEL)
        {
            send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
            continue;
        }
        send(step.message, 0, packPoint(3, 3));
        expected.push_back(step.doubleClick);
    }
    std::vector<bool> reported;
    for (const Call& click : listener_.callsOf(Call::click))
        reported.push_back(click.doubleClick);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(listener_.callsOf(Call::wheel).size(), 2u);
}

TEST_F(Win32WindowTest, WheelCountsNotchesAtTheWindowPosition)
{
    open();
    POINT origin = {0, 0};
    ClientToScreen(child_, &origin);
    const LPARAM at = packPoint(origin.x + 50, origin.y + 60);
    struct Case
    {
        UINT message;
        int units;
        int dx, dy; ///< notches reported, 0 and 0 for none
    };
    // Small steps of high-resolution wheels add up; a turn the other way starts afresh.
    const Case cases[] = {
        {WM_MOUSEWHEEL, 120, 0, 1},  {WM_MOUSEWHEEL, -240, 0, -2}, {WM_MOUSEWHEEL, 60, 0, 0},
        {WM_MOUSEWHEEL, 60, 0, 1},   {WM_MOUSEWHEEL, 100, 0, 0},   {WM_MOUSEWHEEL, -100, 0, 0},
        {WM_MOUSEWHEEL, -20, 0, -1}, {WM_MOUSEHWHEEL, 120, 1, 0},  {WM_MOUSEHWHEEL, -360, -3, 0},
    };
    for (const Case& c : cases)
    {
        listener_.calls.clear();
        send(c.message, MAKEWPARAM(MK_CONTROL, uint16_t(int16_t(c.units))), at);
        const auto wheels = listener_.callsOf(Call::wheel);
        if (c.dx == 0 && c.dy == 0)
        {
            EXPECT_TRUE(wheels.empty()) << c.units;
            continue;
        }
        ASSERT_EQ(wheels.size(), 1u) << c.units;
        EXPECT_EQ((std::vector<int>{wheels[0].x, wheels[0].y, wheels[0].a, wheels[0].b}),
                  (std::vector<int>{50, 60, c.dx, c.dy}));
        EXPECT_TRUE(wheels[0].state.ctrl);
    }
    EXPECT_TRUE(listener_.callsOf(Call::click).empty());
}

int gOuterHookWheels = 0;

LRESULT CALLBACK outerHook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && message == WM_MOUSEWHEEL)
        ++gOuterHookWheels;
    return CallNextHookEx(nullptr, code, message, data);
}

TEST_F(Win32WindowTest, HookSendsTheWheelToTheWindowHoldingTheCapture)
{
    // A hook of the test's own, installed first, is asked after the window's: it sees the
    // wheel turns that the window's hook passes on, and not those it takes.
    gOuterHookWheels = 0;
    HHOOK outer = SetWindowsHookExW(WH_MOUSE_LL, outerHook, nullptr, 0);
    ASSERT_NE(outer, nullptr);
    open();
    const auto turnWheel = [this]
    {
        const size_t seen = gOuterHookWheels + gHostLog.wheels + listener_.calls.size();
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_WHEEL;
        input.mi.mouseData = DWORD(-120);
        SendInput(1, &input, sizeof(input));
        // Until somebody got it, and a little longer in case a second copy follows.
        pumpUntil([&]
                  { return gOuterHookWheels + gHostLog.wheels + listener_.calls.size() > seen; });
        pump(20);
    };
    // During a drag of ours, with the keyboard focus elsewhere, the hook takes the turn and
    // posts it to us.
    send(WM_LBUTTONDOWN, MK_LBUTTON, packPoint(2, 2));
    SetFocus(host_);
    ASSERT_EQ(GetCapture(), child_);
    turnWheel();
    auto wheels = listener_.callsOf(Call::wheel);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].b, -1);
    EXPECT_EQ(gOuterHookWheels, 0);
    EXPECT_EQ(gHostLog.wheels, 0);

    // Without our capture the hook passes the turn on to the system.
    send(WM_LBUTTONUP, 0, packPoint(2, 2));
    SetCapture(host_);
    turnWheel();
    EXPECT_EQ(gOuterHookWheels, 1);
    EXPECT_EQ(listener_.callsOf(Call::wheel).size(), 1u);
    ReleaseCapture();
    const int32_t hooks = Win32Window::liveHookCount();
    destroyFree(window_);
    window_ = nullptr;
    EXPECT_EQ(Win32Window::liveHookCount(), hooks - 1);
    UnhookWindowsHookEx(outer);
}

// ---- Keys -------------------------------------------------------------------------------------

TEST_F(Win32WindowTest, KeysMapToEditorKeysAndUnusedOnesGoToTheTopLevelWindow)
{
    open();
    struct Case
    {
        WPARAM virtualKey;
        bool shift;
        Key key;
    };
    const Case cases[] = {
        {VK_SPACE, false, Key::space},
        {VK_UP, false, Key::up},
        {VK_DOWN, false, Key::down},
        {VK_LEFT, false, Key::left},
        {VK_RIGHT, false, Key::right},
        {'0', false, Key::digit0},
        {'9', true, Key::digit9},
        {VK_NUMPAD0, false, Key::digit0},
        {VK_NUMPAD7, false, Key::digit7},
        {'A', false, Key::a},
        {'Z', false, Key::z},
        {'A', true, Key::A},
        {'Q', true, Key::Q},
        {VK_BACK, false, Key::backspace},
        {VK_RETURN, false, Key::enter},
        {VK_ESCAPE, false, Key::escape},
        {VK_DELETE, false, Key::del},
        {VK_F5, false, Key::unsupported},
        {VK_OEM_PLUS, false, Key::unsupported},
    };
    BYTE keys[256] = {};
    for (const Case& c : cases)
    {
        keys[VK_SHIFT] = c.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        listener_.calls.clear();
        send(WM_KEYDOWN, c.virtualKey, 1);
        send(WM_KEYUP, c.virtualKey, 1);
        ASSERT_EQ(listener_.calls.size(), 2u);
        EXPECT_EQ(listener_.calls[0].kind, Call::keyDown);
        EXPECT_EQ(listener_.calls[0].a, int(c.key)) << c.virtualKey << " " << c.shift;
        EXPECT_EQ(listener_.calls[1].kind, Call::keyUp);
        EXPECT_EQ(listener_.calls[1].a, int(c.key));
    }
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(gHostLog.keyDowns, 0);

    listener_.takeKeys = false;
    send(WM_KEYDOWN, 'K', 1);
    EXPECT_EQ(gHostLog.keyDowns, 1);

    // A window that is its own root forwards nothing.
    StubListener alone;
    alone.takeKeys = false;
    Win32Window* topLevel = Win32Window::create(WindowUsage::host, nullptr, &alone, 20, 20);
    ASSERT_NE(topLevel, nullptr);
    SendMessageW(static_cast<HWND>(topLevel->systemHandle()), WM_KEYDOWN, 'K', 1);
    EXPECT_EQ(alone.callsOf(Call::keyDown).size(), 1u);
    EXPECT_EQ(gHostLog.keyDowns, 1);
    destroyFree(topLevel);
}

TEST_F(Win32WindowTest, WaitEventAndDispatchHandlesOneMessageOfTheWindow)
{
    open();
    pump(5);
    listener_.calls.clear();
    PostMessageW(child_, WM_MOUSEMOVE, 0, packPoint(8, 9));
    window_->waitEventAndDispatch();
    const auto moves = listener_.callsOf(Call::move);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 8);
    EXPECT_EQ(moves[0].y, 9);
    const uint32_t before = window_->getTimeMs();
    Sleep(20);
    const uint32_t elapsed = window_->getTimeMs() - before;
    EXPECT_GE(elapsed, 15u);
    EXPECT_LT(elapsed, 5000u);
}

// ---- The web opener the editor's links use ---------------------------------------------------

TEST(Win32WebOpener, ReadsNoByteBeyondTheAddress)
{
    // The address ends at the last byte of a page whose successor is inaccessible: a read of
    // the byte after it (for a terminator) would fault. The file does not exist, so the shell
    // starts nothing.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    auto* pages = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old));
    const std::string address =
        "C:\\tessix-missing-" + std::to_string(GetCurrentProcessId()) + "\\page.none";
    char* at = pages + page - address.size();
    address.copy(at, address.size());
    EXPECT_FALSE(openInBrowser(address.size(), at));
    VirtualFree(pages, 0, MEM_RELEASE);
}
