#pragma once
/// The X11 client library as the X11 window uses it: core Xlib, its utility and XKB parts and
/// the key symbols, from the system's libX11 headers.
///
/// Only the X11 window's source includes this header, so Xlib's macros (`None`, `Bool`,
/// `Status`, `True`, `False`, ...) never reach the rest of the code; the window's own header
/// names X types through the opaque handles below.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>

namespace tessix::x11
{

/// Events the editor's window selects, at creation and when polling: key press and release,
/// button press and release, enter and leave, pointer motion, exposure and structure
/// notification (0x2807F).
inline constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                   ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                                   PointerMotionMask | ExposureMask | StructureNotifyMask;
static_assert(kEventMask == 0x2807F, "the window's event mask");

/// Core pointer buttons: 1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7 wheel left/right.
inline constexpr unsigned kButtonWheelUp = 4;
inline constexpr unsigned kButtonWheelDown = 5;
inline constexpr unsigned kButtonWheelLeft = 6;
inline constexpr unsigned kButtonWheelRight = 7;

/// Largest window side the protocol carries (sizes travel as 16-bit values; positions as
/// signed 16-bit ones, so the drawable area stays within 32767).
inline constexpr int kMaxWindowSide = 32767;

} // namespace tessix::x11
