#pragma once
// What our Windows plug-in hosts share to open a deliverable's editor under wine: the program's
// own desktop with wine's null graphics driver (tests/tessix/window/win32_test_host.h), a
// top-level host window, and readings of the windows the plug-in puts into it.

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/tessix/window/win32_test_host.h"

namespace editorhost
{

/// The editor's size at scale 1 and the one a host asks for in the resize tests: the next
/// allowed scale, 1.25.
inline constexpr std::pair<int, int> kEditorSize{666, 638};
inline constexpr std::pair<int, int> kLargerSize{833, 798};

/// A visible top-level window whose client area is `width` x `height`, destroyed with the
/// object; the parent a host hands to the plug-in.
class HostWindow
{
public:
    HostWindow(int width = 900, int height = 850)
    {
        static const bool registered = []
        {
            WNDCLASSW hostClass{};
            hostClass.lpfnWndProc = tessix::test::hostProcedure;
            hostClass.hInstance = GetModuleHandleW(nullptr);
            hostClass.lpszClassName = tessix::test::kHostClass;
            return RegisterClassW(&hostClass) != 0;
        }();
        (void)registered;
        handle =
            CreateWindowExW(0, tessix::test::kHostClass, L"host", WS_POPUP | WS_VISIBLE, 0, 0,
                            width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~HostWindow()
    {
        if (handle != nullptr)
            DestroyWindow(handle);
        tessix::test::pump(1);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND handle = nullptr;
};

/// Every window inside `parent`, at any depth.
inline std::vector<HWND> childWindows(HWND parent)
{
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) -> BOOL
        {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

/// The client size of `window`; {0, 0} when it is no window.
inline std::pair<int, int> clientSize(HWND window)
{
    RECT r{};
    if (!GetClientRect(window, &r))
        return {0, 0};
    return {int(r.right - r.left), int(r.bottom - r.top)};
}

/// Where `child` lies in its parent's client area: left, top.
inline std::pair<int, int> placeInParent(HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {int(r.left), int(r.top)};
}

/// Pixels of `window`'s client area, in a grid of `step`, that are not black.
inline int litPixels(HWND window, int step = 32)
{
    const auto [w, h] = clientSize(window);
    int lit = 0;
    HDC dc = GetDC(window);
    for (int y = step / 2; y < h; y += step)
        for (int x = step / 2; x < w; x += step)
            lit += (GetPixel(dc, x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    ReleaseDC(window, dc);
    return lit;
}

/// Runs messages until the editor in `window` has painted something (its first frame), or
/// `timeoutMs` passed; returns whether it did.
inline bool waitForPaint(HWND window, DWORD timeoutMs = 5000)
{
    UpdateWindow(window);
    return tessix::test::pumpUntil([&] { return litPixels(window) > 0; }, timeoutMs);
}

} // namespace editorhost
