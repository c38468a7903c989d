#pragma once
// What the editor's X11 tests and benchmark share: the program's Xvfb server and test host
// (three screens: 0 at depth 24, 1 at depth 16, 2 pseudo-colour at depth 8), and helpers that
// open a test editor inside a host window and wait for its frames.

#include <chrono>
#include <cstdint>
#include <thread>

#include "tests/tessix/gui/test_editor.h"
#include "tests/tessix/window/x11_fixture.h"

namespace guitest
{

using tessix::test::TestHost;
using tessix::test::waitUntil;

inline void* asParent(Window window)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

inline Window asWindow(void* handle)
{
    return static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
}

/// Opens `editor` in `parent` through the X11 backend; 0 when `openUI` failed.
inline Window openEditor(TestEditor& editor, Window parent)
{
    return asWindow(editor.openUI(asParent(parent), nullptr, nullptr, tessix::GraphicsBackend::x11));
}

/// Waits until the editor has drawn at least one more frame than `count`.
inline bool waitForFrameAfter(const TestEditor& editor, int count, int timeoutMs = 5000)
{
    return waitUntil([&] { return editor.frames() > count; }, timeoutMs);
}

/// Stops the animation and waits until no frame has been drawn for 100 ms, so the window
/// buffer and the screen hold the same still image.
inline bool settle(TestEditor& editor, int timeoutMs = 5000)
{
    editor.animated->paused.store(true);
    const int64_t end = tessix::test::monotonicMs() + timeoutMs;
    int last = editor.frames();
    while (tessix::test::monotonicMs() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int now = editor.frames();
        if (now == last)
            return true;
        last = now;
    }
    return false;
}

} // namespace guitest
