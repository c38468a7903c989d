#include "tessix/window/win32window.h"

// Every text of the Windows API in this file is UTF-16: the W forms, also behind the macros.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"

namespace tessix
{
namespace
{

constexpr wchar_t kClassPrefix[] = L"tessix_";
constexpr size_t kClassPrefixLength = 7;
constexpr wchar_t kBridgeSuffix[] = L"ilbridge.exe";
constexpr size_t kBridgeSuffixLength = 12;
constexpr DWORD kLongestModulePath = 32768;
constexpr UINT kResizeFlags =
    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOOWNERZORDER;
constexpr UINT kParentResizeFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;

std::atomic<int32_t> liveHooks{0};
std::atomic<uint64_t> classNameCounter{0};

int signedLowWord(intptr_t value) noexcept
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uintptr_t>(value) & 0xFFFF));
}

int signedHighWord(intptr_t value) noexcept
{
    return static_cast<int16_t>(
        static_cast<uint16_t>((static_cast<uintptr_t>(value) >> 16) & 0xFFFF));
}

uint64_t splitMix64(uint64_t& state) noexcept
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

MouseState mouseStateFrom(uintptr_t keyFlags) noexcept
{
    MouseState state;
    state.leftDown = (keyFlags & MK_LBUTTON) != 0;
    state.rightDown = (keyFlags & MK_RBUTTON) != 0;
    state.middleDown = (keyFlags & MK_MBUTTON) != 0;
    state.x1Down = (keyFlags & MK_XBUTTON1) != 0;
    state.x2Down = (keyFlags & MK_XBUTTON2) != 0;
    state.ctrl = (keyFlags & MK_CONTROL) != 0;
    state.shift = (keyFlags & MK_SHIFT) != 0;
    state.alt = GetAsyncKeyState(VK_MENU) < 0;
    return state;
}

Key virtualKeyToKey(uintptr_t virtualKey, bool shift) noexcept
{
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<Key>(int(Key::digit0) + int(virtualKey - '0'));
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return static_cast<Key>(int(Key::digit0) + int(virtualKey - VK_NUMPAD0));
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<Key>(int(shift ? Key::A : Key::a) + int(virtualKey - 'A'));
    switch (virtualKey)
    {
    case VK_SPACE:
        return Key::space;
    case VK_UP:
        return Key::up;
    case VK_DOWN:
        return Key::down;
    case VK_LEFT:
        return Key::left;
    case VK_RIGHT:
        return Key::right;
    case VK_BACK:
        return Key::backspace;
    case VK_RETURN:
        return Key::enter;
    case VK_ESCAPE:
        return Key::escape;
    case VK_DELETE:
        return Key::del;
    default:
        return Key::unsupported;
    }
}

/// Whole notches in `remainder` + `delta` wheel units; the rest stays in `remainder`, so that
/// the small steps of high-resolution wheels add up instead of being lost. A turn the other
/// way starts afresh.
int takeWheelNotches(int32_t& remainder, int delta) noexcept
{
    if ((remainder > 0 && delta < 0) || (remainder < 0 && delta > 0))
        remainder = 0;
    remainder += delta;
    const int notches = remainder / Win32Window::kWheelUnitsPerNotch; // toward zero
    remainder -= notches * Win32Window::kWheelUnitsPerNotch;
    return notches;
}

} // namespace

// ---- The window and hook procedures ---------------------------------------------------------

struct Win32Window::Procedures
{
    static LRESULT CALLBACK window(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Messages sent while the window is being made (or unmade) find no object yet.
        if (self == nullptr)
            return DefWindowProcW(window, message, wParam, lParam);
        FloatingPointGuard guard;
        return self->handleMessage(message, wParam, lParam);
    }

    static LRESULT CALLBACK mouseHook(int code, WPARAM message, LPARAM data)
    {
        if (code == HC_ACTION && (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL))
        {
            // During a drag, the window holding the capture gets the wheel wherever the
            // pointer is; without a capture the system's own routing stands.
            HWND capture = GetCapture();
            if (capture != nullptr && GetPropW(capture, kHookedProperty) != nullptr)
            {
                const auto& hook = *reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
                const WPARAM wheel = WPARAM(HIWORD(hook.mouseData)) << 16;
                const LPARAM position = MAKELPARAM(LOWORD(hook.pt.x), LOWORD(hook.pt.y));
                if (PostMessageW(capture, UINT(message), wheel, position))
                    return 1;
            }
        }
        return CallNextHookEx(nullptr, code, message, data);
    }
};

// ---- Creation and destruction ------------------------------------------------------------

Win32Window* Win32Window::create(WindowUsage usage, void* parentWindow, IWindowListener* listener,
                                 int width, int height) noexcept
{
    if (usage != WindowUsage::host || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide)
        return nullptr;
    // The host's handle is checked before use.
    if (parentWindow != nullptr && !IsWindow(static_cast<HWND>(parentWindow)))
        return nullptr;
    void* block = safeMalloc(sizeof(Win32Window));
    Win32Window* window = new (block) Win32Window(listener);
    if (window->open(parentWindow, width, height))
        return window;
    destroyFree(window);
    return nullptr;
}

Win32Window::Win32Window(IWindowListener* listener) noexcept
    : listener_(listener)
{
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
        counterFrequency_ = frequency.QuadPart;
}

bool Win32Window::open(void* parentWindow, int width, int height) noexcept
{
    module_ = GetModuleHandleW(nullptr);
    makeWindowClassName();
    WNDCLASSW windowClass{};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    windowClass.lpfnWndProc = Procedures::window;
    windowClass.hInstance = static_cast<HINSTANCE>(module_);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className_;
    classAtom_ = RegisterClassW(&windowClass);
    if (classAtom_ == 0)
        return false;

    HWND parent = static_cast<HWND>(parentWindow);
    DWORD style = WS_CHILD;
    if (parent == nullptr)
    {
        parent = GetDesktopWindow();
        style = 0;
    }
    window_ = CreateWindowExW(0, className_, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                              height, parent, nullptr, static_cast<HINSTANCE>(module_), this);
    if (window_ == nullptr)
        return false;
    updateRegion_ = CreateRectRgn(0, 0, 0, 0);
    clipRegion_ = CreateRectRgn(0, 0, 0, 0);
    if (updateRegion_ == nullptr || clipRegion_ == nullptr)
        return false;

    counterFrequency_ = counterFrequency_ > 0 ? counterFrequency_ : 1;
    startTimeMs_ = getTimeMs();
    lastAnimateTimeMs_ = startTimeMs_;
    detectBridgeHost();
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (listener_ != nullptr)
        SetTimer(window_, kTimerId, kTimerPeriodMs, nullptr);
    // Showing sends WM_SHOWWINDOW, which hands the first size to the listener.
    ShowWindow(window_, SW_SHOW);
    SetFocus(window_);
    installMouseHook();
    return true;
}

void Win32Window::makeWindowClassName() noexcept
{
    // A version-4 identifier from a process-wide counter mixed with the time, the process,
    // the thread and this object: unique within the process by the counter, and across
    // processes (which share the names of classes registered for the same module) by the rest.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uint64_t state = uint64_t(counter.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^
                     uint64_t(GetCurrentThreadId()) ^ reinterpret_cast<uintptr_t>(this);
    state ^= splitMix64(state) + classNameCounter.fetch_add(1, std::memory_order_relaxed);
    uint8_t bytes[16];
    const uint64_t high = splitMix64(state);
    const uint64_t low = splitMix64(state);
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = uint8_t(high >> (8 * i));
        bytes[8 + i] = uint8_t(low >> (8 * i));
    }
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80); // variant 10xx

    static constexpr char kHex[] = "0123456789abcdef";
    std::memcpy(className_, kClassPrefix, kClassPrefixLength * sizeof(wchar_t));
    size_t at = kClassPrefixLength;
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            className_[at++] = L'-';
        className_[at++] = wchar_t(kHex[bytes[i] >> 4]);
        className_[at++] = wchar_t(kHex[bytes[i] & 0xF]);
    }
    className_[at] = 0;
}

void Win32Window::detectBridgeHost() noexcept
{
    // The whole path is read, however long, so that a long path is not cut before the name.
    for (DWORD capacity = 512; capacity <= kLongestModulePath; capacity *= 2)
    {
        auto* path = static_cast<wchar_t*>(safeMalloc(capacity * sizeof(wchar_t)));
        const DWORD length = GetModuleFileNameW(nullptr, path, capacity);
        const bool complete = length > 0 && length < capacity;
        if (complete && length >= kBridgeSuffixLength)
            bridgeHost_ = std::memcmp(path + (length - kBridgeSuffixLength), kBridgeSuffix,
                                      kBridgeSuffixLength * sizeof(wchar_t)) == 0;
        free(path);
        if (complete || length == 0)
            return;
    }
}

void Win32Window::installMouseHook() noexcept
{
    // A low-level hook needs no module: it runs on this thread, from its message loop.
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, Procedures::mouseHook, nullptr, 0);
    if (hook == nullptr)
        return;
    if (!SetPropW(window_, kHookedProperty, hook))
    {
        RemovePropW(window_, kHookedProperty);
        UnhookWindowsHookEx(hook);
        return;
    }
    mouseHook_ = hook;
    liveHooks.fetch_add(1, std::memory_order_relaxed);
}

Win32Window::~Win32Window()
{
    releaseWindow();
}

void Win32Window::detachFromWindow() noexcept
{
    // Everything that belongs to the window itself; the class outlives it until release.
    if (mouseHook_ != nullptr)
    {
        if (window_ != nullptr)
            RemovePropW(window_, kHookedProperty);
        UnhookWindowsHookEx(mouseHook_);
        mouseHook_ = nullptr;
        liveHooks.fetch_sub(1, std::memory_order_relaxed);
    }
    if (window_ != nullptr)
    {
        // No message of the dying window may reach this object any more.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        if (listener_ != nullptr)
            KillTimer(window_, kTimerId);
        window_ = nullptr;
    }
    terminated_.store(true, std::memory_order_release);
}

void Win32Window::releaseWindow() noexcept
{
    // Each step skips what is already gone, so a second release does nothing.
    HWND window = window_;
    detachFromWindow();
    if (window != nullptr)
        DestroyWindow(window);
    if (classAtom_ != 0)
    {
        UnregisterClassW(className_, static_cast<HINSTANCE>(module_));
        classAtom_ = 0;
    }
    if (updateRegion_ != nullptr)
        DeleteObject(updateRegion_);
    if (clipRegion_ != nullptr)
        DeleteObject(clipRegion_);
    updateRegion_ = nullptr;
    clipRegion_ = nullptr;
    buffer_ = ImageRef<RGBA>{};
}

// ---- IWindow --------------------------------------------------------------------------------

void Win32Window::waitEventAndDispatch()
{
    if (window_ == nullptr)
        return;
    MSG message;
    const BOOL result = GetMessageW(&message, window_, 0, 0);
    if (result == -1)
        return; // the window went away meanwhile
    if (result == 0)
    {
        // The quit request belongs to the host's own loop: leave it there.
        PostQuitMessage(int(message.wParam));
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool Win32Window::terminated()
{
    return terminated_.load(std::memory_order_acquire);
}

uint32_t Win32Window::getTimeMs()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const double ms = (double(counter.QuadPart) * 1000.0 + double(counterFrequency_ / 2)) /
                      double(counterFrequency_);
    // Through a 64-bit integer, so that the milliseconds wrap instead of overflowing.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void* Win32Window::systemHandle()
{
    return window_;
}

bool Win32Window::requestResize(int width, int height, bool alsoResizeParentWindow)
{
    if (window_ == nullptr || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    RECT old;
    if (!GetClientRect(window_, &old))
        return false;
    const auto isPlainChild = [](HWND window)
    {
        return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0 &&
               (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_MDICHILD) == 0;
    };
    // The ancestors keep their frames: their outer sizes change by what this window's changes.
    HWND ancestors[2] = {};
    RECT ancestorRects[2] = {};
    if (alsoResizeParentWindow && isPlainChild(window_))
    {
        ancestors[0] = GetParent(window_);
        if (ancestors[0] != nullptr && !GetWindowRect(ancestors[0], &ancestorRects[0]))
            ancestors[0] = nullptr;
        if (ancestors[0] != nullptr && isPlainChild(ancestors[0]))
        {
            ancestors[1] = GetParent(ancestors[0]);
            if (ancestors[1] != nullptr && !GetWindowRect(ancestors[1], &ancestorRects[1]))
                ancestors[1] = nullptr;
        }
    }
    const bool resized = SetWindowPos(window_, nullptr, 0, 0, width, height, kResizeFlags) != 0;
    const int growX = width - (old.right - old.left);
    const int growY = height - (old.bottom - old.top);
    for (int i = 0; i < 2; ++i)
    {
        if (ancestors[i] == nullptr)
            break;
        const RECT& r = ancestorRects[i];
        SetWindowPos(ancestors[i], nullptr, 0, 0, r.right - r.left + growX,
                     r.bottom - r.top + growY, kParentResizeFlags);
    }
    return resized;
}

int32_t Win32Window::liveHookCount() noexcept
{
    return liveHooks.load(std::memory_order_relaxed);
}

// ---- Messages -------------------------------------------------------------------------------

intptr_t Win32Window::defaultHandling(unsigned message, uintptr_t wParam, intptr_t lParam) noexcept
{
    return DefWindowProcW(window_, message, wParam, lParam);
}

intptr_t Win32Window::handleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) noexcept
{
    if (message == WM_NCDESTROY)
    {
        // Destroyed by the system (with the host's parent window, say): forget the handle.
        HWND window = window_;
        detachFromWindow();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (listener_ == nullptr)
        return defaultHandling(message, wParam, lParam);
    bool handled = false;
    const intptr_t mouseResult = handleMouseMessage(message, wParam, lParam, handled);
    if (handled)
        return mouseResult;
    switch (message)
    {
    case WM_SIZE:
    case WM_SHOWWINDOW:
        handleSize();
        return defaultHandling(message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    case WM_CLOSE:
        // Closed early: the window goes now, the object stays (inert) until its owner
        // destroys it, which then does nothing more.
        releaseWindow();
        return 0;
    case WM_ERASEBKGND:
        return 1; // every pixel is painted from the buffer
    case WM_KEYDOWN:
    case WM_KEYUP:
        return handleKey(message, wParam, lParam) ? 0 : defaultHandling(message, wParam, lParam);
    case WM_TIMER:
        if (wParam == kTimerId)
            handleTimer();
        return 0;
    case WM_CAPTURECHANGED:
        if (!releasingCapture_)
            listener_->onMouseCaptureCancelled();
        return defaultHandling(message, wParam, lParam);
    case WM_MOUSELEAVE:
        mouseTracking_ = false;
        listener_->onMouseExitedWindow();
        return 0;
    default:
        return defaultHandling(message, wParam, lParam);
    }
}

intptr_t Win32Window::handleMouseMessage(unsigned message, uintptr_t wParam, intptr_t lParam,
                                         bool& handled) noexcept
{
    handled = true;
    const bool isX1 = HIWORD(wParam) == XBUTTON1;
    bool taken = false;
    switch (message)
    {
    case WM_MOUSEMOVE:
        handleMouseMove(wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        taken = handleButton(MouseButton::left, true, wParam, lParam);
        break;
    case WM_LBUTTONUP:
        taken = handleButton(MouseButton::left, false, wParam, lParam);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        taken = handleButton(MouseButton::right, true, wParam, lParam);
        break;
    case WM_RBUTTONUP:
        taken = handleButton(MouseButton::right, false, wParam, lParam);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        taken = handleButton(MouseButton::middle, true, wParam, lParam);
        break;
    case WM_MBUTTONUP:
        taken = handleButton(MouseButton::middle, false, wParam, lParam);
        break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        taken = handleButton(isX1 ? MouseButton::x1 : MouseButton::x2, true, wParam, lParam);
        break;
    case WM_XBUTTONUP:
        taken = handleButton(isX1 ? MouseButton::x1 : MouseButton::x2, false, wParam, lParam);
        break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        taken = handleWheel(message == WM_MOUSEHWHEEL, wParam, lParam);
        break;
    default:
        handled = false;
        return 0;
    }
    return taken ? 0 : defaultHandling(message, wParam, lParam);
}

void Win32Window::handleSize() noexcept
{
    RECT client;
    if (!GetClientRect(window_, &client))
        return;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    buffer_ = listener_->onResized(width, height);
}

void Win32Window::handleTimer() noexcept
{
    const uint32_t now = getTimeMs();
    // Unsigned differences stay right across the 2^32 ms wrap.
    const double dt = double(uint32_t(now - lastAnimateTimeMs_)) * 0.001;
    const double time = double(uint32_t(now - startTimeMs_)) * 0.001;
    lastAnimateTimeMs_ = now;
    listener_->onAnimate(dt, time);
    listener_->recomputeDirtyAreas();
    recomputeOnPaint_ = false;
    const box2i dirty = listener_->getDirtyRectangle();
    if (dirty.min.x != dirty.max.x && dirty.min.y != dirty.max.y)
    {
        const RECT area = {dirty.min.x, dirty.min.y, dirty.max.x, dirty.max.y};
        InvalidateRect(window_, &area, FALSE);
    }
}

bool Win32Window::handleKey(unsigned message, uintptr_t wParam, intptr_t lParam) noexcept
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const Key key = virtualKeyToKey(wParam, shift);
    const bool taken = message == WM_KEYDOWN ? listener_->onKeyDown(key) : listener_->onKeyUp(key);
    if (taken)
        return true;
    // A key the editor does not use goes to the host's top-level window (its shortcuts).
    HWND root = GetAncestor(window_, GA_ROOT);
    if (root != nullptr && root != window_)
        SendMessageW(root, message, wParam, lParam);
    return false;
}

void Win32Window::handleMouseMove(uintptr_t wParam, intptr_t lParam) noexcept
{
    const int x = signedLowWord(lParam);
    const int y = signedHighWord(lParam);
    listener_->onMouseMove(x, y, x - lastMouseX_, y - lastMouseY_, mouseStateFrom(wParam));
    lastMouseX_ = x;
    lastMouseY_ = y;
    if (!mouseTracking_ && window_ != nullptr)
    {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window_;
        track.dwHoverTime = HOVER_DEFAULT;
        mouseTracking_ = TrackMouseEvent(&track) != 0;
    }
}

bool Win32Window::handleButton(MouseButton button, bool down, uintptr_t wParam,
                               intptr_t lParam) noexcept
{
    // A button message carries the position where it happened; the last move may be older.
    lastMouseX_ = signedLowWord(lParam);
    lastMouseY_ = signedHighWord(lParam);
    const MouseState state = mouseStateFrom(wParam);
    if (!down)
    {
        if (GetCapture() == window_)
        {
            // Ending our own capture on a release is no cancellation of a drag.
            releasingCapture_ = true;
            ReleaseCapture();
            releasingCapture_ = false;
        }
        return listener_->onMouseRelease(lastMouseX_, lastMouseY_, button, state);
    }
    SetFocus(window_);
    if (GetCapture() != window_)
        SetCapture(window_);
    // The fixed rule (same button, within 500 ms) holds for system double-click messages and
    // plain presses alike, so the editor behaves the same on every platform.
    const uint32_t now = getTimeMs();
    const bool isDoubleClick =
        lastClickButton_ == int32_t(button) && uint32_t(now - lastClickTimeMs_) <= kDoubleClickMs;
    lastClickTimeMs_ = now;
    lastClickButton_ = int32_t(button);
    return listener_->onMouseClick(lastMouseX_, lastMouseY_, button, isDoubleClick, state);
}

bool Win32Window::handleWheel(bool horizontal, uintptr_t wParam, intptr_t lParam) noexcept
{
    // Wheel messages carry screen coordinates. A wheel step is never a click: it neither is
    // nor starts a double click.
    POINT point = {signedLowWord(lParam), signedHighWord(lParam)};
    ScreenToClient(window_, &point);
    const int delta = signedHighWord(static_cast<intptr_t>(wParam));
    const MouseState state = mouseStateFrom(wParam & 0xFFFF);
    if (horizontal)
    {
        // Positive is a tilt to the right, as the listener counts it.
        const int notches = takeWheelNotches(wheelRemainderX_, delta);
        return notches != 0 && listener_->onMouseWheel(point.x, point.y, notches, 0, state);
    }
    const int notches = takeWheelNotches(wheelRemainderY_, delta);
    return notches != 0 && listener_->onMouseWheel(point.x, point.y, 0, notches, state);
}

// ---- Painting -------------------------------------------------------------------------------

void Win32Window::paint() noexcept
{
    if (recomputeOnPaint_)
    {
        // Before the first timer tick nobody has collected the dirty areas yet.
        recomputeOnPaint_ = false;
        listener_->recomputeDirtyAreas();
    }
    listener_->onDraw(WindowPixelFormat::BGRA8);
    if (GetUpdateRgn(window_, updateRegion_, FALSE) == ERROR)
        SetRectRgn(updateRegion_, 0, 0, 0, 0); // never the previous paint's region
    PAINTSTRUCT paintInfo;
    HDC deviceContext = BeginPaint(window_, &paintInfo);
    if (deviceContext == nullptr)
        return;
    HRGN shown = updateRegion_;
    // A bridging host paints through a clip region of its own instead of the update region.
    if (bridgeHost_ && GetClipRgn(deviceContext, clipRegion_) == 1)
        shown = clipRegion_;
    collectPaintRectangles(shown);
    if (rectangles_.isEmpty())
        rectangles_.pushBack(box2i::rectangle(paintInfo.rcPaint.left, paintInfo.rcPaint.top,
                                              paintInfo.rcPaint.right, paintInfo.rcPaint.bottom));
    blitRectangles(deviceContext);
    EndPaint(window_, &paintInfo);
}

void Win32Window::collectPaintRectangles(HRGN__* region) noexcept
{
    rectangles_.clear();
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER))
        return;
    regionData_.resize(size); // grows to twice the need, then is reused
    auto* data = reinterpret_cast<RGNDATA*>(regionData_.ptr());
    // A region that changed between the two calls is not trusted: the caller falls back to
    // the paint rectangle.
    if (GetRegionData(region, size, data) != size || data->rdh.iType != RDH_RECTANGLES)
        return;
    const size_t available = (size - sizeof(RGNDATAHEADER)) / sizeof(RECT);
    const size_t count = data->rdh.nCount < available ? data->rdh.nCount : available;
    RECT rect;
    for (size_t i = 0; i < count; ++i)
    {
        std::memcpy(&rect, data->Buffer + i * sizeof(RECT), sizeof(RECT));
        rectangles_.pushBack(box2i::rectangle(rect.left, rect.top, rect.right, rect.bottom));
    }
}

void Win32Window::blitRectangles(void* deviceContext) noexcept
{
    const ImageRef<RGBA>& buffer = buffer_;
    // Only a buffer the bitmap header can describe is shown: rows a whole number of pixels
    // apart (the row length of the bitmap is the pitch).
    if (buffer.pixels == nullptr || buffer.isEmpty() || buffer.pitch < int64_t(buffer.w) * 4 ||
        buffer.pitch % 4 != 0 || buffer.pitch / 4 > INT_MAX ||
        int64_t(buffer.h) * buffer.pitch > int64_t(UINT32_MAX))
        return;
    BITMAPINFO info{};
    BITMAPINFOHEADER& header = info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = LONG(buffer.pitch / 4);
    header.biHeight = -buffer.h; // rows top to bottom
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(int64_t(buffer.h) * buffer.pitch);
    header.biXPelsPerMeter = 72;
    header.biYPelsPerMeter = 72;
    for (const box2i& rectangle : rectangles_)
    {
        // Never read beyond the buffer, whatever the region says.
        const box2i area = rectangle.intersection(buffer.bounds());
        if (area.empty())
            continue;
        // The source origin of a device-independent bitmap counts from its bottom row.
        SetDIBitsToDevice(static_cast<HDC>(deviceContext), area.min.x, area.min.y,
                          DWORD(area.width()), DWORD(area.height()), area.min.x,
                          buffer.h - area.max.y, 0, UINT(buffer.h), buffer.pixels, &info,
                          DIB_RGB_COLORS);
    }
}

} // namespace tessix
