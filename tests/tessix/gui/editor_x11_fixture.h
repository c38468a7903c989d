#pragma once
// What the editor's X11 tests and benchmark share: the program's Xvfb server and test host
// (three screens: 0 at depth 24, 1 at depth 16, 2 pseudo-colour at depth 8), and helpers that
// open a test editor inside a host window and wait for its frames.

#include <cstdint>
#include <vector>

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

/// Waits until the editor has drawn at least one more frame than `count`. A whole frame of a
/// new window is slow on a busy machine: the bound is generous.
inline bool waitForFrameAfter(const TestEditor& editor, int count, int timeoutMs = 20000)
{
    return waitUntil([&] { return editor.frames() > count; }, timeoutMs);
}

/// Timer ticks in a row that must find nothing to draw before an editor counts as at rest: a
/// gliding element may move less than its threshold in one short tick after a late one.
constexpr uint32_t kRestingTicks = 3;

/// Waits until the editor whose collections `ticks` follows is at rest: everything marked
/// dirty before this call is in the window buffer and no animation marks anything any more.
/// The screen may still lag behind the buffer (see `shownFrame`).
inline bool waitResting(const QuietTicks& ticks, int timeoutMs = 20000)
{
    const uint32_t mark = ticks.count();
    return waitUntil([&] { return ticks.restingSince(mark, kRestingTicks); }, timeoutMs);
}

/// Stops the animation and waits until the editor is at rest (`waitResting`), so the window
/// buffer holds a still image. Input sent through the server is not waited for: wait for its
/// effect first.
inline bool settle(TestEditor& editor, int timeoutMs = 20000)
{
    editor.animated->paused.store(true);
    return waitResting(editor.quietTicks(), timeoutMs);
}

/// A screenshot of `child` once it shows `expected` (0xRRGGBB, the window buffer of a settled
/// editor), channels cut to `precision`; the last one taken when that does not happen within
/// 20 s. A frame is counted before the window sends it, and the server takes it from the
/// editor's connection in its own time: a screenshot taken at once may show the frame before.
inline tessix::test::Screenshot shownFrame(TestHost& host, Window child,
                                           const std::vector<uint32_t>& expected,
                                           uint32_t precision = 0xFFFFFF)
{
    auto shows = [&](const tessix::test::Screenshot& shot)
    {
        if (shot.rgb.size() != expected.size())
            return false;
        for (size_t i = 0; i < expected.size(); ++i)
            if ((shot.rgb[i] & precision) != (expected[i] & precision))
                return false;
        return true;
    };
    tessix::test::Screenshot shot;
    waitUntil(
        [&]
        {
            shot = host.screenshot(child);
            return shows(shot);
        },
        20000);
    return shot;
}

} // namespace guitest
