#pragma once
/// `Win32Window`: the editor's native window on Windows, a child window inside the window that
/// the host hands to `openUI`.
///
/// The window has no thread of its own: its messages, its 15 ms animation timer and its
/// low-level mouse hook all run on the thread that created it (the host's UI thread). A timer
/// tick animates the editor and invalidates the dirty part of the window; the paint message
/// lets the editor draw and copies the invalid rectangles of its pixel buffer to the screen as
/// a device-independent bitmap. The hook forwards wheel turns to the window while it holds the
/// mouse capture (during a drag), wherever the pointer is.
///
/// Every window registers a window class of its own under a unique name and removes it again
/// when it closes. Only the wide-character (W) forms of the Windows API are used.
///
/// This header names no Windows type, so the editor can include it without <windows.h>.

#include <atomic>
#include <cstdint>

#include "tessix/core/vec.h"
#include "tessix/window/window.h"

struct HWND__;
struct HRGN__;
struct HHOOK__;

namespace tessix
{

class Win32Window final : public IWindow
{
public:
    /// Identifier of the animation timer and its period.
    static constexpr uintptr_t kTimerId = 144;
    static constexpr uint32_t kTimerPeriodMs = 15;
    /// A button press that follows a press of the same button within this many milliseconds
    /// is a double click, whatever the system's own double-click settings.
    static constexpr uint32_t kDoubleClickMs = 500;
    /// Largest width and height a window may have, in pixels.
    static constexpr int kMaxSide = 32767;
    /// Units of a wheel notch in the wheel messages.
    static constexpr int kWheelUnitsPerNotch = 120;
    /// Name of the window property that marks a window of ours whose mouse hook is installed;
    /// its value is the hook handle.
    static constexpr const wchar_t* kHookedProperty =
        L"i-am-a-tessix-window-and-have-hooked-the-mouse";

    /// Opens a window of width x height pixels at the parent's default position and shows it:
    /// a `WS_CHILD` of `parentWindow` (the host's `HWND`), or, when that is null, a plain
    /// window of the desktop. Starts the animation timer (only with a listener), takes the
    /// keyboard focus and installs the mouse hook (a failed hook only loses the wheel
    /// forwarding). The first size reaches `listener->onResized` before this returns.
    ///
    /// A null `listener` is allowed: such a window has no timer and leaves every message to
    /// the system. Returns null, leaving nothing behind and without calling the listener, when
    /// `usage` is not `WindowUsage::host`, the size lies outside 1 .. `kMaxSide`, the parent is
    /// not a window, or the system refuses the class or the window. Destroy the result with
    /// `destroyFree`, on the same thread. [ui-thread, allocates]
    static Win32Window* create(WindowUsage usage, void* parentWindow, IWindowListener* listener,
                               int width, int height) noexcept;

    /// Removes the hook and its property, destroys the window (which ends the timer),
    /// unregisters the window class and frees the buffers. Works after the window was already
    /// released by `WM_CLOSE` or destroyed with its parent. Never call it from a listener
    /// call. [ui-thread]
    ~Win32Window() override;

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    /// Waits for one message of this window and dispatches it; returns at once once the
    /// window is gone. The editor does not use it. [ui-thread]
    void waitEventAndDispatch() override;
    /// True once the window is gone: released by `WM_CLOSE` or destroyed by the system (with
    /// its parent, for example). [any-thread]
    bool terminated() override;
    /// Milliseconds of the performance counter, wrapping after 2^32. [any-thread]
    uint32_t getTimeMs() override;
    /// The window's `HWND`; null once the window is gone. [ui-thread]
    void* systemHandle() override;
    /// Resizes the window to width x height pixels, keeping its position. With
    /// `alsoResizeParentWindow`, a child window also grows or shrinks its parent (and that
    /// one's parent when it is a child window too) by the same amounts. The listener sees the
    /// size through the size message that follows. False, with nothing changed, for a size
    /// outside 1 .. `kMaxSide`, once the window is gone, or when the system refuses. [ui-thread]
    bool requestResize(int width, int height, bool alsoResizeParentWindow) override;

    /// Number of mouse hooks that windows of this process hold now. [any-thread]
    static int32_t liveHookCount() noexcept;

private:
    struct Procedures; // the window and hook procedures, which reach the private members
    friend struct Procedures;

    explicit Win32Window(IWindowListener* listener) noexcept;
    bool open(void* parentWindow, int width, int height) noexcept;
    void makeWindowClassName() noexcept;
    void detectBridgeHost() noexcept;
    void installMouseHook() noexcept;
    void detachFromWindow() noexcept;
    void releaseWindow() noexcept;
    intptr_t handleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) noexcept;
    intptr_t handleMouseMessage(unsigned message, uintptr_t wParam, intptr_t lParam,
                                bool& handled) noexcept;
    intptr_t defaultHandling(unsigned message, uintptr_t wParam, intptr_t lParam) noexcept;
    void handleSize() noexcept;
    void handleTimer() noexcept;
    bool handleKey(unsigned message, uintptr_t wParam, intptr_t lParam) noexcept;
    void handleMouseMove(uintptr_t wParam, intptr_t lParam) noexcept;
    bool handleButton(MouseButton button, bool down, uintptr_t wParam, intptr_t lParam) noexcept;
    bool handleWheel(bool horizontal, uintptr_t wParam, intptr_t lParam) noexcept;
    void paint() noexcept;
    void collectPaintRectangles(HRGN__* region) noexcept;
    void blitRectangles(void* deviceContext) noexcept;

    HWND__* window_ = nullptr;
    HRGN__* updateRegion_ = nullptr;
    HRGN__* clipRegion_ = nullptr;
    HHOOK__* mouseHook_ = nullptr;
    void* module_ = nullptr; ///< the host executable's module, which owns the window class
    uint16_t classAtom_ = 0; ///< non-zero while the window class is registered
    IWindowListener* listener_;
    ImageRef<RGBA> buffer_; ///< the listener's pixels (BGRA8), not owned
    Vec<uint8_t> regionData_;
    Vec<box2i> rectangles_;
    int64_t counterFrequency_ = 1;
    uint32_t startTimeMs_ = 0;
    uint32_t lastAnimateTimeMs_ = 0;
    uint32_t lastClickTimeMs_ = 0;
    int32_t lastClickButton_ = -1; ///< -1 until the first press
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t lastMouseX_ = 0;
    int32_t lastMouseY_ = 0;
    int32_t wheelRemainderX_ = 0; ///< wheel units short of a whole notch
    int32_t wheelRemainderY_ = 0;
    bool bridgeHost_ = false;
    bool mouseTracking_ = false;
    bool recomputeOnPaint_ = true;
    bool releasingCapture_ = false; ///< our own `ReleaseCapture` is no cancellation
    std::atomic<bool> terminated_{false};
    wchar_t className_[7 + 36 + 1] = {};
};

} // namespace tessix
