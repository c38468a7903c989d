#pragma once
/// The X display connection that every X11 window of the process shares: opened by the first
/// window, closed by the last, used under one process-wide recursive lock, and guarded by an
/// X error handler while it is open.
///
/// Xlib's default error handler ends the process on any protocol error. Errors on this
/// connection happen in normal use (a host may destroy the parent window before it closes the
/// editor, and every later request on the child fails), so the handler counts and drops them.
/// Errors of other connections in the process (the host's own) go on to the handler that was
/// installed before ours. The handler is installed once when the connection opens and taken
/// out again when it closes, unless the host has put its own in place meanwhile.
///
/// Only the X11 window uses this module; it includes Xlib.

#include <cstdint>

#include "bindings/x11/x11.h"
#include "tessix/core/sync.h"

namespace tessix::x11
{

/// The lock held around every Xlib call on the shared connection (recursive). It lives as
/// long as the process. [any-thread]
UncheckedMutex& displayMutex() noexcept;

/// Registers one more user of the connection and returns it; the first user opens it (the
/// display named by the environment) and installs the error handler. Null, with nothing
/// registered, when no display can be opened. Never overlaps another acquire or release.
/// [any-thread, allocates]
Display* acquireDisplay() noexcept;

/// Drops one user; the last one closes the connection and removes the error handler. Call
/// without holding `displayMutex`. [any-thread]
void releaseDisplay() noexcept;

/// The open connection, or null. Valid for a caller that holds a registration. [any-thread]
Display* sharedDisplay() noexcept;

/// Current number of users. [any-thread]
int32_t displayUserCount() noexcept;

/// Protocol errors on the shared connection that the handler dropped since the process
/// started. [any-thread]
uint64_t ignoredErrorCount() noexcept;

/// Catches the protocol errors of a run of requests. The caller holds `displayMutex` from
/// `begin` to `failed`, so every request in between is its own.
struct ErrorTrap
{
    unsigned long firstSerial;
    uint64_t errorsBefore;

    static ErrorTrap begin(Display* display) noexcept;
    /// Waits until the server has answered every request so far; true when one of the
    /// trapped requests failed.
    bool failed(Display* display) const noexcept;
};

} // namespace tessix::x11
