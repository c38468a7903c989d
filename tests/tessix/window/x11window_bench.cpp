// Opening the X11 window until its first frame is on screen, and closing it, under Xvfb with
// the stub listener (the editor's own drawing is not part of these figures).

#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/tessix/window/x11_fixture.h"

namespace tessix::test
{
namespace
{

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until the window's bottom-right pixel shows the pattern: the whole first frame is on
// screen (it is put in one request).
bool firstFrameShown(TestHost& host, X11Window& window, int width, int height)
{
    const Window id = windowIdOf(window);
    const uint32_t expected = StubListener::patternRGB(width - 1, height - 1, 0);
    return waitUntil(
        [&]
        {
            const Screenshot pixel = host.screenshot(id, width - 1, height - 1, 1, 1);
            return !pixel.empty() && pixel.at(0, 0) == expected;
        },
        10000);
}

void BM_OpenToFirstFrame(benchmark::State& state)
{
    if (!startX11())
    {
        state.SkipWithError(x11Session().error.c_str());
        return;
    }
    TestHost& host = x11Session().host;
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const Window parent = host.createWindow(width, height);
    for (auto _ : state)
    {
        StubListener listener;
        const auto start = Clock::now();
        WindowPtr window = openWindow(parent, listener, width, height);
        if (window == nullptr || !firstFrameShown(host, *window, width, height))
        {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(secondsSince(start));
    }
    host.destroyWindow(parent);
}
BENCHMARK(BM_OpenToFirstFrame)
    ->Args({666, 638})
    ->Args({1332, 1276})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Close(benchmark::State& state)
{
    if (!startX11())
    {
        state.SkipWithError(x11Session().error.c_str());
        return;
    }
    TestHost& host = x11Session().host;
    const Window parent = host.createWindow(666, 638);
    for (auto _ : state)
    {
        StubListener listener;
        WindowPtr window = openWindow(parent, listener, 666, 638);
        if (window == nullptr || !firstFrameShown(host, *window, 666, 638))
        {
            state.SkipWithError("no first frame");
            break;
        }
        const auto start = Clock::now();
        window.reset();
        state.SetIterationTime(secondsSince(start));
    }
    host.destroyWindow(parent);
}
BENCHMARK(BM_Close)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessix::test
