// The editor end to end in a Windows host of ours (run under wine with its null graphics driver,
// on a desktop of the program's own): the test editor opens as a child of the host's window,
// its first paint puts exactly the frame it drew on screen, a resize from the host re-lays it
// out with black borders, real input reaches its recording element at the right coordinates,
// and closing leaves no window, timer or hook behind.

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "tessix/window/win32window.h"
#include "tests/tessix/gui/test_editor.h"
#include "tests/tessix/window/win32_test_host.h"

namespace
{

using guitest::InputRecord;
using guitest::TestEditor;
using tessix::box2i;
using tessix::Win32Window;
using tessix::test::pump;
using tessix::test::pumpUntil;

const auto* const gEnvironment =
    testing::AddGlobalTestEnvironment(new tessix::test::DesktopEnvironment);

/// The client pixels of `window` as 0xRRGGBB, read back through a bitmap of our own.
std::vector<uint32_t> capture(HWND window, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> rgb;
    if (bitmap != nullptr)
    {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY))
        {
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            rgb.assign(p, p + size_t(width) * size_t(height));
            for (uint32_t& v : rgb)
                v &= 0xFFFFFF;
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return rgb;
}

class EditorInWin32Host : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSW hostClass{};
        hostClass.lpfnWndProc = tessix::test::hostProcedure;
        hostClass.hInstance = GetModuleHandleW(nullptr);
        hostClass.lpszClassName = tessix::test::kHostClass;
        RegisterClassW(&hostClass);
    }

    void SetUp() override
    {
        hooksBefore_ = Win32Window::liveHookCount();
        host_ = CreateWindowExW(0, tessix::test::kHostClass, L"host", WS_POPUP | WS_VISIBLE, 0, 0,
                                1000, 900, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
    }

    void TearDown() override
    {
        editor_.closeUI();
        DestroyWindow(host_);
        pump(1);
    }

    /// Opens the editor in the host window through the Win32 backend.
    void open()
    {
        child_ = static_cast<HWND>(
            editor_.openUI(host_, nullptr, nullptr, tessix::GraphicsBackend::win32));
        ASSERT_NE(child_, nullptr);
    }

    /// Pauses the animation and runs the messages until no frame came for 60 ms (at most
    /// 3 s), so the window buffer and the screen hold the same still image.
    void settle()
    {
        editor_.animated->paused.store(true);
        int last = -1;
        for (int round = 0; round < 50 && editor_.frames() != last; ++round)
        {
            last = editor_.frames();
            pump(60);
        }
        EXPECT_EQ(editor_.frames(), last) << "the editor keeps drawing";
    }

    /// Resizes the editor's window as a host does and lets it draw that size.
    void resize(int width, int height)
    {
        ASSERT_TRUE(SetWindowPos(child_, nullptr, 0, 0, width, height,
                                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
        ASSERT_EQ(editor_.lastWindowSize(), std::pair(width, height));
        UpdateWindow(child_);
        settle();
    }

    /// Client pixels whose colour differs from the editor's window buffer; -1 when the sizes
    /// differ or nothing could be read.
    int64_t mismatches()
    {
        const auto [w, h] = editor_.lastWindowSize();
        const std::vector<uint32_t> shown = capture(child_, w, h);
        const std::vector<uint32_t> expected = editor_.windowRGB();
        if (shown.empty() || shown.size() != expected.size())
            return -1;
        int64_t bad = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            bad += shown[i] != expected[i] ? 1 : 0;
        return bad;
    }

    int32_t hooksBefore_ = 0;
    HWND host_ = nullptr;
    HWND child_ = nullptr;
    TestEditor editor_;
};

/// A point of screen coordinates in the units of absolute `SendInput` moves.
INPUT mouseAt(HWND window, int x, int y, DWORD flags)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // The centre of the pixel, so the rounding back to pixels lands on it.
    input.mi.dx = LONG((p.x * 65536 + 32768) / width);
    input.mi.dy = LONG((p.y * 65536 + 32768) / height);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return input;
}

INPUT wheel(DWORD flags, int units)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = DWORD(units);
    return input;
}

INPUT key(WORD virtualKey, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

} // namespace

TEST_F(EditorInWin32Host, OpensAsAChildAndItsFirstPaintShowsTheFrame)
{
    open();
    EXPECT_EQ(editor_.getWindow()->systemHandle(), child_);
    EXPECT_EQ(GetParent(child_), host_);
    EXPECT_NE(GetWindowLongPtrW(child_, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_TRUE(IsWindowVisible(child_));
    RECT placed;
    ASSERT_TRUE(GetWindowRect(child_, &placed));
    MapWindowPoints(HWND_DESKTOP, host_, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(box2i::rectangle(placed.left, placed.top, placed.right, placed.bottom),
              box2i::fromSize(0, 0, 666, 638));
    EXPECT_EQ(editor_.lastWindowSize(), std::pair(666, 638));
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore_ + 1);

    // No message has run yet: the paint that the host's update sends draws the first frame.
    ASSERT_EQ(editor_.frames(), 0);
    UpdateWindow(child_);
    ASSERT_EQ(editor_.frames(), 1);
    const std::vector<uint32_t> frame = editor_.windowRGB();
    struct Probe
    {
        int x, y;
    };
    const Probe probes[] = {{0, 0},     {665, 637}, {100, 100}, {250, 220},
                            {400, 150}, {500, 330}, {401, 421}, {300, 500}};
    for (const Probe& p : probes)
        EXPECT_EQ(tessix::test::screenRGB(child_, p.x, p.y), frame[size_t(p.y) * 666 + size_t(p.x)])
            << p.x << "," << p.y;
    EXPECT_EQ(mismatches(), 0);
    EXPECT_LT(guitest::checkerboardShare(frame, 666, 638), 0.01);
    EXPECT_NE(frame[size_t(250) * 666 + 100], frame[size_t(150) * 666 + 400])
        << "elements of other colours were drawn";

    // The 15 ms timer animates and its frames reach the screen too.
    ASSERT_TRUE(
        pumpUntil([&] { return editor_.animated->ticks.load() >= 3 && editor_.frames() > 1; }));
    settle();
    EXPECT_EQ(mismatches(), 0);
}

struct FitCase
{
    int w, h;
    box2i userArea;
};

TEST_F(EditorInWin32Host, ResizesFromTheHostReLayOutWithBlackBorders)
{
    const FitCase cases[] = {
        {800, 700, box2i::fromSize(67, 31, 666, 638)},
        {600, 560, box2i::fromSize(50, 40, 500, 479)},
        {666, 638, box2i::fromSize(0, 0, 666, 638)},
    };
    // The screen of wine's null driver is 1024 x 768: larger windows could not be read back.
    open();
    UpdateWindow(child_);
    for (const FitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_NO_FATAL_FAILURE(resize(c.w, c.h));
        EXPECT_EQ(editor_.lastUserArea(), c.userArea);
        // The first rectangle's design box (40, 40)-(240, 200), scaled and moved.
        const auto sx = [&](int v)
        { return c.userArea.min.x + int(std::lround(v * c.userArea.width() / 666.0)); };
        const auto sy = [&](int v)
        { return c.userArea.min.y + int(std::lround(v * c.userArea.height() / 638.0)); };
        EXPECT_EQ(editor_.windowBoxOf(editor_.rectA),
                  box2i::rectangle(sx(40), sy(40), sx(240), sy(200)));
        const std::vector<uint32_t> shown = capture(child_, c.w, c.h);
        ASSERT_EQ(shown.size(), size_t(c.w) * size_t(c.h));
        int64_t litOutside = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                litOutside +=
                    !c.userArea.contains(x, y) && shown[size_t(y) * size_t(c.w) + size_t(x)] != 0;
        EXPECT_EQ(litOutside, 0);
        EXPECT_EQ(mismatches(), 0);
    }
}

TEST_F(EditorInWin32Host, InputReachesTheRecordingElementAtItsCoordinates)
{
    open();
    UpdateWindow(child_);
    const std::pair<int, int> sizes[] = {{666, 638}, {800, 700}, {1000, 900}};
    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        ASSERT_NO_FATAL_FAILURE(resize(w, h));
        editor_.recorder->clear();
        const box2i r = editor_.windowBoxOf(editor_.recorder);
        const int x = r.min.x + 11, y = r.min.y + 13;
        INPUT mouse[] = {
            mouseAt(child_, x, y, 0),
            mouseAt(child_, x, y, MOUSEEVENTF_LEFTDOWN),
            mouseAt(child_, x + 25, y + 9, 0),
            // During the drag the wheel goes through the window's low-level hook.
            wheel(MOUSEEVENTF_WHEEL, WHEEL_DELTA),
            mouseAt(child_, x + 25, y + 9, MOUSEEVENTF_LEFTUP),
        };
        ASSERT_EQ(SendInput(UINT(std::size(mouse)), mouse, sizeof(INPUT)), std::size(mouse));
        ASSERT_TRUE(
            pumpUntil([&] { return !editor_.recorder->recordsOf(InputRecord::stopDrag).empty(); }));
        SetFocus(child_);
        INPUT keys[] = {key(VK_SPACE, false), key(VK_SPACE, true), key('A', false), key('A', true)};
        ASSERT_EQ(SendInput(UINT(std::size(keys)), keys, sizeof(INPUT)), std::size(keys));
        ASSERT_TRUE(
            pumpUntil([&] { return editor_.recorder->recordsOf(InputRecord::keyUp).size() >= 2; }));

        const auto clicks = editor_.recorder->recordsOf(InputRecord::click);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(std::pair(clicks[0].x, clicks[0].y), std::pair(11, 13));
        EXPECT_EQ(clicks[0].a, 0) << "left button";
        const auto drags = editor_.recorder->recordsOf(InputRecord::drag);
        ASSERT_FALSE(drags.empty());
        EXPECT_EQ(std::pair(drags.back().x, drags.back().y), std::pair(36, 22));
        const auto wheels = editor_.recorder->recordsOf(InputRecord::wheel);
        ASSERT_EQ(wheels.size(), 1u);
        EXPECT_EQ(std::pair(wheels[0].a, wheels[0].b), std::pair(0, 1));
        EXPECT_EQ(std::pair(wheels[0].x, wheels[0].y), std::pair(36, 22));
        const auto keysDown = editor_.recorder->recordsOf(InputRecord::keyDown);
        ASSERT_EQ(keysDown.size(), 2u);
        EXPECT_EQ(keysDown[0].a, int(tessix::Key::space));
        EXPECT_EQ(keysDown[1].a, int(tessix::Key::a));
    }
}

TEST_F(EditorInWin32Host, ClosingLeavesNoWindowTimerOrHook)
{
    open();
    wchar_t className[64] = {};
    ASSERT_GT(GetClassNameW(child_, className, 64), 0);
    ASSERT_TRUE(pumpUntil([&] { return editor_.animated->ticks.load() > 0; }));
    editor_.closeUI();
    EXPECT_EQ(editor_.getWindow(), nullptr);
    EXPECT_FALSE(IsWindow(child_));
    EXPECT_EQ(GetWindow(host_, GW_CHILD), nullptr);
    WNDCLASSW unused;
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), className, &unused));
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore_);
    const int ticks = editor_.animated->ticks.load();
    const int frames = editor_.frames();
    pump(60);
    EXPECT_EQ(editor_.animated->ticks.load(), ticks) << "no timer is left";
    EXPECT_EQ(editor_.frames(), frames);

    // It opens again in the same host, and the host destroying its window first is safe.
    open();
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore_ + 1);
    DestroyWindow(host_);
    host_ = nullptr;
    EXPECT_EQ(Win32Window::liveHookCount(), hooksBefore_);
    editor_.closeUI();
    EXPECT_EQ(editor_.getWindow(), nullptr);
}
