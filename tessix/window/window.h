#pragma once
/// The meeting point of a native window and the editor.
///
/// A platform window (X11, Win32) implements `IWindow` and drives the editor through
/// `IWindowListener`: it reports input in window coordinates (origin at the window's
/// top-left corner, integer pixels), asks the editor to draw, and shows the pixel buffer that
/// `IWindowListener::onResized` hands back. The small value types here travel with every event.

#include <cstdint>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/math/box.h"

namespace tessix
{

/// One key as the elements see it. Digits come from the main row and the keypad alike; every
/// key without a value of its own arrives as `unsupported`.
enum class Key : int32_t
{
    space = 0,
    up = 1,
    down = 2,
    left = 3,
    right = 4,
    // clang-format off
    digit0 = 5, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
    a = 15, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    A = 41, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    // clang-format on
    backspace = 67,
    enter = 68, ///< main or keypad
    escape = 69,
    del = 70,
    unsupported = 71,
};

/// The character a key types, as a code point, or 0 when it types none: space 32, digits
/// '0'..'9', letters 'a'..'z' and 'A'..'Z', delete 127. Backspace gives 9 (tab), the code the
/// text box takes as "erase one character"; enter, escape, arrows and unknown values give 0.
/// [any-thread]
uint32_t getCharFromKey(Key key) noexcept;

/// A mouse button. The element routing passes it on as a plain int.
enum class MouseButton : int32_t
{
    left = 0,
    right = 1,
    middle = 2,
    x1 = 3,
    x2 = 4,
};

/// Buttons and modifiers held during a mouse event; eight one-byte booleans, passed by value.
struct MouseState
{
    bool leftDown = false;
    bool rightDown = false;
    bool middleDown = false;
    bool x1Down = false;
    bool x2Down = false;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

/// The cursor shape an element asks for while hovered or dragged. The windows of this system
/// keep their cursor; the value is only stored and reported.
enum class MouseCursor : int32_t
{
    pointer = 0, ///< every element's default
    linkSelect = 1,
    move = 2, ///< the knob while hovered
    horizontalResize = 3,
    verticalResize = 4,
    diagonalResize = 5,
    textSelect = 6,
    hidden = 7, ///< the knob while dragged
};

/// Channel order of a window's pixel buffer; 4 bytes a pixel in every format.
enum class WindowPixelFormat : int32_t
{
    BGRA8 = 0, ///< what the X11 and the Win32 window ask for
    ARGB8 = 1,
    RGBA8 = 2,
};

/// How a window is used. The editor only ever passes `host`.
enum class WindowUsage : int32_t
{
    host = 0, ///< a child window inside a parent window that the host provides
};

/// What the editor asks of a native window. Every operation runs on the thread that drives
/// the window (the window's event thread on Linux, the host's UI thread on Windows) unless
/// stated. [ui-thread]
class IWindow
{
public:
    virtual ~IWindow() = default;

    /// Waits for one event of this window and dispatches it. The editor does not use it: its
    /// windows run their own thread or message loop.
    virtual void waitEventAndDispatch() = 0;

    /// True once the window system has destroyed the window.
    virtual bool terminated() = 0;

    /// A wall-clock time in milliseconds (wraps around after 2^32 ms). [any-thread]
    virtual uint32_t getTimeMs() = 0;

    /// The native handle (X11 window id, Win32 window handle) that `openUI` returns to the
    /// host. Owned by the window.
    virtual void* systemHandle() = 0;

    /// Resizes the window to width x height pixels (and the host's parent window too when
    /// asked); true when done, false (nothing changed) when the size is refused.
    virtual bool requestResize(int width, int height, bool alsoResizeParentWindow) = 0;
};

/// What a native window asks of the editor. Coordinates are window pixels. The window calls
/// these from the one thread that drives it, and on Linux holds its event mutex during every
/// call, so the editor sees them strictly one at a time. [ui-thread]
class IWindowListener
{
public:
    virtual ~IWindowListener() = default;

    /// A button went down at (x, y); true when an element consumed the click.
    virtual bool onMouseClick(int x, int y, MouseButton button, bool isDoubleClick,
                              MouseState state) = 0;

    /// A button went up at (x, y); true when it ended something (a drag).
    virtual bool onMouseRelease(int x, int y, MouseButton button, MouseState state) = 0;

    /// The wheel turned at (x, y); deltas in notches, +1 is up (or right). True when consumed.
    virtual bool onMouseWheel(int x, int y, int wheelDeltaX, int wheelDeltaY, MouseState state) = 0;

    /// The pointer is at (x, y), moved by (dx, dy) since the last event.
    virtual void onMouseMove(int x, int y, int dx, int dy, MouseState state) = 0;

    /// A key went down; true when an element used it.
    virtual bool onKeyDown(Key key) = 0;

    /// A key went up; true when an element used it.
    virtual bool onKeyUp(Key key) = 0;

    /// Renders the areas collected by `recomputeDirtyAreas` into the pixel buffer last
    /// returned by `onResized`, in channel order `format`.
    virtual void onDraw(WindowPixelFormat format) = 0;

    /// The window is now width x height pixels. Returns the pixel buffer of that size
    /// (4 bytes a pixel) that the window must show from now on; the editor owns it and keeps it
    /// valid until the next `onResized` or until the window closes. The window never frees it.
    virtual ImageRef<RGBA> onResized(int width, int height) = 0;

    /// Collects everything that became dirty since the last frame.
    virtual void recomputeDirtyAreas() = 0;

    /// The window area (window pixels) that the next `onDraw` will change; empty when the
    /// next frame changes nothing.
    virtual box2i getDirtyRectangle() = 0;

    /// The window lost the mouse capture: any drag ends.
    virtual void onMouseCaptureCancelled() = 0;

    /// The pointer left the window.
    virtual void onMouseExitedWindow() = 0;

    /// One timer tick: `dt` seconds since the last tick, `time` seconds since the window
    /// opened.
    virtual void onAnimate(double dt, double time) = 0;

    /// The cursor the editor wants now. No window of this system calls it.
    virtual MouseCursor getMouseCursor() = 0;
};

} // namespace tessix
