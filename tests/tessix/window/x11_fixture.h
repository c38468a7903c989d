#pragma once
// What the X11 window tests and benchmark share: one Xvfb server per program with three screens
// (0: 1400x1400 at depth 24, 1: 400x400 at depth 16, 2: 64x64 at depth 8, pseudo-colour), one
// test host connected to it, and helpers to open windows and compare screenshots with the stub
// listener's pattern.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "support/xhost.h"
#include "support/xvfb.h"
#include "tessix/core/heap.h"
#include "tessix/window/x11window.h"
#include "tests/tessix/window/stub_listener.h"

namespace tessix::test
{

inline constexpr int kScreen24 = 0;
inline constexpr int kScreen16 = 1;
inline constexpr int kScreen8 = 2;

/// The program's server and host; `startX11()` brings both up once.
struct X11Session
{
    XvfbServer server;
    TestHost host;
    std::string error;
    bool ready = false;
};

inline X11Session& x11Session()
{
    static X11Session session;
    return session;
}

/// Starts the server and connects the host (once); true when both are up.
inline bool startX11()
{
    X11Session& s = x11Session();
    if (!s.ready)
    {
        s.ready = s.server.start({{1400, 1400, 24}, {400, 400, 16}, {64, 64, 8}}, &s.error) &&
                  s.host.connect(s.server.displayName().c_str());
        if (!s.ready && s.error.empty())
            s.error = "cannot connect the test host";
        // A sanitizer runtime starts a helper thread with the first thread of the program:
        // have it running before tests count threads.
        std::thread([] {}).join();
    }
    return s.ready;
}

inline void stopX11()
{
    X11Session& s = x11Session();
    s.host.disconnect();
    s.server.stop();
    s.ready = false;
}

struct WindowDeleter
{
    void operator()(X11Window* window) const { destroyFree(window); }
};
using WindowPtr = std::unique_ptr<X11Window, WindowDeleter>;

inline WindowPtr openWindow(Window parent, IWindowListener& listener, int width, int height)
{
    return WindowPtr(X11Window::create(WindowUsage::host,
                                       reinterpret_cast<void*>(static_cast<uintptr_t>(parent)),
                                       &listener, width, height));
}

inline Window windowIdOf(X11Window& window)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(window.systemHandle()));
}

/// Pixels of `shot` that differ from pattern `phase`, with every channel cut to the screen's
/// precision (0xFFFFFF for 8-8-8, 0xF8FCF8 for 5-6-5).
inline int64_t patternMismatches(const Screenshot& shot, int phase, uint32_t precision = 0xFFFFFF)
{
    int64_t bad = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if ((shot.at(x, y) & precision) != (StubListener::patternRGB(x, y, phase) & precision))
                ++bad;
    return bad;
}

} // namespace tessix::test
