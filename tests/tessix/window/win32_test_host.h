#pragma once
// The test host of the Win32 window: a desktop of the test's own (under wine, with the null
// graphics driver, which draws into memory), a host window class that logs what reaches it, a
// stub listener that stands in for the editor, and small helpers for messages and pixels.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <utility>
#include <vector>

#include "tessix/core/fpcontrol.h"
#include "tessix/window/window.h"

namespace tessix::test
{

inline const wchar_t kWineDrivers[] = L"Software\\Wine\\Drivers";
inline const wchar_t kHostClass[] = L"tessix_test_host";

inline bool runningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/// Gives this process a desktop of its own; under wine, one whose graphics driver is the null
/// driver, which draws into memory. The prefix's setting is put back afterwards. Test programs
/// that run in parallel in one prefix take turns (a named mutex): otherwise one could put the
/// setting back while another's desktop is still starting, which then has no driver.
class DesktopEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        HANDLE turn = CreateMutexW(nullptr, FALSE, L"tessix-test-desktop-driver");
        // An abandoned mutex (its holder died) is ours all the same.
        const bool haveTurn = turn != nullptr && WaitForSingleObject(turn, 60000) != WAIT_TIMEOUT;
        startDesktop();
        if (haveTurn)
            ReleaseMutex(turn);
        if (turn != nullptr)
            CloseHandle(turn);
    }

private:
    void startDesktop()
    {
        const bool wine = runningUnderWine();
        HKEY key = nullptr;
        wchar_t old[64] = {};
        DWORD oldBytes = sizeof(old) - sizeof(wchar_t);
        bool hadOld = false;
        if (wine && RegCreateKeyExW(HKEY_CURRENT_USER, kWineDrivers, 0, nullptr, 0,
                                    KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) == 0)
        {
            hadOld = RegQueryValueExW(key, L"Graphics", nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(old), &oldBytes) == 0;
            RegSetValueExW(key, L"Graphics", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"null"),
                           5 * sizeof(wchar_t));
        }
        wchar_t name[64];
        swprintf(name, 64, L"tessix-window-test-%lu", GetCurrentProcessId());
        HDESK desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        ASSERT_NE(desktop, nullptr);
        ASSERT_TRUE(SetThreadDesktop(desktop));
        // The desktop's window (and with it its driver) starts with the first window.
        HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
        if (key != nullptr)
        {
            if (hadOld)
                RegSetValueExW(key, L"Graphics", 0, REG_SZ, reinterpret_cast<BYTE*>(old), oldBytes);
            else
                RegDeleteValueW(key, L"Graphics");
            RegCloseKey(key);
        }
        ASSERT_NE(probe, nullptr) << "no window can be made (no graphics driver)";
        DestroyWindow(probe);
    }
};

/// What the host window received.
struct HostLog
{
    int keyDowns = 0;
    int wheels = 0;
};
inline HostLog gHostLog;

inline LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        ++gHostLog.keyDowns;
    if (message == WM_MOUSEWHEEL)
        ++gHostLog.wheels;
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Call
{
    enum Kind
    {
        click,
        release,
        wheel,
        move,
        keyDown,
        keyUp,
        exited,
        captureCancelled,
    };
    Kind kind;
    int x = 0;
    int y = 0;
    int a = 0; ///< button, wheel dx, move dx, key
    int b = 0; ///< wheel dy, move dy
    bool doubleClick = false;
    MouseState state{};
};

/// Stands in for the editor: hands out a buffer of a known pattern (phase p), records input.
class StubListener : public IWindowListener
{
public:
    /// Colour of pixel (x, y) in phase p, as 0xRRGGBB.
    static uint32_t patternRGB(int x, int y, int phase)
    {
        return uint32_t((x * 7 + phase * 90) & 0xFF) << 16 |
               uint32_t((y * 5 + phase * 50) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
    }

    bool onMouseClick(int x, int y, MouseButton button, bool isDoubleClick,
                      MouseState state) override
    {
        calls.push_back({Call::click, x, y, int(button), 0, isDoubleClick, state});
        return true;
    }
    bool onMouseRelease(int x, int y, MouseButton button, MouseState state) override
    {
        calls.push_back({Call::release, x, y, int(button), 0, false, state});
        return true;
    }
    bool onMouseWheel(int x, int y, int dx, int dy, MouseState state) override
    {
        calls.push_back({Call::wheel, x, y, dx, dy, false, state});
        return true;
    }
    void onMouseMove(int x, int y, int dx, int dy, MouseState state) override
    {
        calls.push_back({Call::move, x, y, dx, dy, false, state});
        sseInCall = getSSEControlState();
    }
    bool onKeyDown(Key key) override
    {
        calls.push_back({Call::keyDown, 0, 0, int(key)});
        return takeKeys;
    }
    bool onKeyUp(Key key) override
    {
        calls.push_back({Call::keyUp, 0, 0, int(key)});
        return takeKeys;
    }
    void onDraw(WindowPixelFormat format) override
    {
        wrongFormat |= format != WindowPixelFormat::BGRA8;
        fill();
        dirty = box2i{};
        ++draws;
    }
    ImageRef<RGBA> onResized(int width, int height) override
    {
        sizes.push_back({width, height});
        width_ = width;
        height_ = height;
        pitchPixels_ = width + padding;
        pixels_.assign(size_t(pitchPixels_) * size_t(height), 0);
        fill();
        ImageRef<RGBA> view;
        view.w = width;
        view.h = height;
        view.pitch = int64_t(pitchPixels_) * 4;
        view.pixels = reinterpret_cast<RGBA*>(pixels_.data());
        return view;
    }
    void recomputeDirtyAreas() override { ++recomputes; }
    box2i getDirtyRectangle() override { return dirty; }
    void onMouseCaptureCancelled() override { calls.push_back({Call::captureCancelled}); }
    void onMouseExitedWindow() override { calls.push_back({Call::exited}); }
    void onAnimate(double dt, double time) override
    {
        animations.push_back({dt, time});
        sseInCall = getSSEControlState();
    }
    MouseCursor getMouseCursor() override
    {
        ++cursorQueries;
        return MouseCursor::pointer;
    }

    std::vector<Call> callsOf(Call::Kind kind) const
    {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.kind == kind)
                found.push_back(call);
        return found;
    }

    int phase = 0;
    int padding = 0; ///< spare pixels at the end of each row of the next buffer
    bool takeKeys = true;
    box2i dirty{};
    std::vector<Call> calls;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::pair<double, double>> animations;
    int draws = 0;
    int recomputes = 0;
    int cursorQueries = 0;
    bool wrongFormat = false;
    uint32_t sseInCall = 0;

private:
    void fill()
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
            {
                const uint32_t rgb = patternRGB(x, y, phase);
                // Blue, green, red, alpha in memory.
                pixels_[size_t(y) * size_t(pitchPixels_) + size_t(x)] = rgb | 0xFF000000u;
            }
    }

    std::vector<uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    int pitchPixels_ = 0;
};

/// Runs this thread's messages for `ms` milliseconds.
inline void pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    MSG message;
    do
    {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

/// Runs this thread's messages until `done()` holds or `timeoutMs` passed; returns `done()`.
template <class Predicate> bool pumpUntil(Predicate done, DWORD timeoutMs = 3000)
{
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < timeoutMs)
        pump(1);
    return done();
}

inline LPARAM packPoint(int x, int y)
{
    return MAKELPARAM(uint16_t(int16_t(x)), uint16_t(int16_t(y)));
}

/// The colour at client pixel (x, y) of `window` as 0xRRGGBB.
inline uint32_t screenRGB(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 |
           uint32_t(GetBValue(colour));
}

} // namespace tessix::test
