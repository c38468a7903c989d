#include "tessix/window/x11display.h"

#include <atomic>

namespace tessix::x11
{
namespace
{

// Created on first use and kept for the life of the process: destroying it when the last
// window closes would race with a window that opens at that moment.
UncheckedMutex gDisplayMutex;
// Held while the connection is opened, counted and closed, so that the first window's open and
// the last window's close never overlap another window's.
UncheckedMutex gStateMutex;
int32_t gUsers = 0;                   // under gStateMutex
bool gXlibThreadsInitialized = false; // under gStateMutex

std::atomic<int32_t> gUserCount{0}; // gUsers, for readers without the lock
std::atomic<Display*> gDisplay{nullptr};
std::atomic<XErrorHandler> gPreviousErrorHandler{nullptr};
std::atomic<uint64_t> gErrorCount{0};
std::atomic<unsigned long> gLastErrorSerial{0};

int handleXError(Display* display, XErrorEvent* error)
{
    if (display != nullptr && display == gDisplay.load(std::memory_order_acquire))
    {
        gLastErrorSerial.store(error->serial, std::memory_order_relaxed);
        gErrorCount.fetch_add(1, std::memory_order_release);
        return 0;
    }
    XErrorHandler previous = gPreviousErrorHandler.load(std::memory_order_acquire);
    return previous != nullptr ? previous(display, error) : 0;
}

void installErrorHandler() noexcept
{
    XErrorHandler before = XSetErrorHandler(handleXError);
    // Never chain to ourselves, should the host have put ours back after an earlier removal.
    if (before != handleXError)
        gPreviousErrorHandler.store(before, std::memory_order_release);
}

void removeErrorHandler() noexcept
{
    XErrorHandler current = XSetErrorHandler(gPreviousErrorHandler.load(std::memory_order_acquire));
    // The host installed its own handler after ours: keep it. Ours may stay in its chain and
    // passes everything on now that our connection is gone.
    if (current != handleXError)
        XSetErrorHandler(current);
}

} // namespace

UncheckedMutex& displayMutex() noexcept
{
    gDisplayMutex.lazyThreadSafeInitialization();
    return gDisplayMutex;
}

Display* acquireDisplay() noexcept
{
    gStateMutex.lazyThreadSafeInitialization();
    MutexLock state(gStateMutex);
    if (gUsers == 0)
    {
        if (!gXlibThreadsInitialized)
        {
            // Every window's two threads use the connection (always under displayMutex);
            // Xlib's own locking must be on before our first connection.
            XInitThreads();
            gXlibThreadsInitialized = true;
        }
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return nullptr;
        gDisplay.store(display, std::memory_order_release);
        installErrorHandler();
    }
    ++gUsers;
    gUserCount.store(gUsers, std::memory_order_release);
    return gDisplay.load(std::memory_order_acquire);
}

void releaseDisplay() noexcept
{
    MutexLock state(gStateMutex);
    --gUsers;
    gUserCount.store(gUsers, std::memory_order_release);
    if (gUsers > 0)
        return;
    Display* display = gDisplay.load(std::memory_order_acquire);
    {
        // Errors that closing brings up are still ours (the handler still knows the display).
        MutexLock lock(displayMutex());
        XCloseDisplay(display);
    }
    removeErrorHandler();
    gDisplay.store(nullptr, std::memory_order_release);
}

Display* sharedDisplay() noexcept
{
    return gDisplay.load(std::memory_order_acquire);
}

int32_t displayUserCount() noexcept
{
    return gUserCount.load(std::memory_order_acquire);
}

uint64_t ignoredErrorCount() noexcept
{
    return gErrorCount.load(std::memory_order_acquire);
}

ErrorTrap ErrorTrap::begin(Display* display) noexcept
{
    return {NextRequest(display), gErrorCount.load(std::memory_order_acquire)};
}

bool ErrorTrap::failed(Display* display) const noexcept
{
    XSync(display, False);
    // Errors arrive in request order, so the last one recorded is the latest.
    return gErrorCount.load(std::memory_order_acquire) != errorsBefore &&
           gLastErrorSerial.load(std::memory_order_relaxed) >= firstSerial;
}

} // namespace tessix::x11
