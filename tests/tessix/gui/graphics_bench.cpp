// Speed of the editor's host object: time from `openUI` to the first frame drawn and put on
// screen under Xvfb, `closeUI`, a full frame at scale 1.0 and 2.0 on 2 threads (draw, mipmaps,
// all eight lighting passes, raw layer, window copy) and an incremental frame after one
// knob-sized (60 x 60) change. Run pinned to two cores (taskset -c 0,1) for the product's pool.

#include <benchmark/benchmark.h>

#include <chrono>

#include "tests/tessix/gui/editor_x11_fixture.h"

namespace
{

using guitest::TestEditor;
using Clock = std::chrono::steady_clock;

void OpenToFirstFrame(benchmark::State& state)
{
    if (!tessix::test::startX11())
    {
        state.SkipWithError("no X server");
        return;
    }
    tessix::test::TestHost& host = tessix::test::x11Session().host;
    const Window parent = host.createWindow(int(state.range(0)), int(state.range(1)));
    TestEditor editor(2);
    // The window size the editor opens with: set by a windowless resize.
    editor.getWindowListener()->onResized(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        const int frames = editor.frames();
        const auto start = Clock::now();
        if (guitest::openEditor(editor, parent) == 0 ||
            !guitest::waitForFrameAfter(editor, frames, 10000))
        {
            state.SkipWithError("no frame");
            break;
        }
        host.sync();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        editor.closeUI();
    }
    host.destroyWindow(parent);
}
BENCHMARK(OpenToFirstFrame)->Args({666, 638})->Args({1332, 1276})->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(10);

void CloseUI(benchmark::State& state)
{
    if (!tessix::test::startX11())
    {
        state.SkipWithError("no X server");
        return;
    }
    tessix::test::TestHost& host = tessix::test::x11Session().host;
    const Window parent = host.createWindow(700, 700);
    TestEditor editor(2);
    for (auto _ : state)
    {
        const int frames = editor.frames();
        if (guitest::openEditor(editor, parent) == 0 || !guitest::waitForFrameAfter(editor, frames))
        {
            state.SkipWithError("no frame");
            break;
        }
        const auto start = Clock::now();
        editor.closeUI();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    host.destroyWindow(parent);
}
BENCHMARK(CloseUI)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void FullFrame(benchmark::State& state)
{
    TestEditor editor(2);
    const int w = int(state.range(0)), h = int(state.range(1));
    editor.getWindowListener()->onResized(w, h);
    editor.frame();
    for (auto _ : state)
    {
        editor.setDirtyWhole(tessix::UILayer::allLayers);
        editor.frame();
    }
}
BENCHMARK(FullFrame)->Args({666, 638})->Args({1332, 1276})->Unit(benchmark::kMillisecond);

// The same frame with every lighting pass switched off: what the pipeline itself costs
// (element drawing, mipmaps, copies, channel order).
void FullFrameWithoutLighting(benchmark::State& state)
{
    TestEditor editor(2);
    auto* compositor = static_cast<tessix::MultipassCompositor*>(editor.getCompositor());
    for (int i = 0; i < compositor->numPasses(); ++i)
        compositor->pass(i)->enabled = false;
    const int w = int(state.range(0)), h = int(state.range(1));
    editor.getWindowListener()->onResized(w, h);
    editor.frame();
    for (auto _ : state)
    {
        editor.setDirtyWhole(tessix::UILayer::allLayers);
        editor.frame();
    }
}
BENCHMARK(FullFrameWithoutLighting)->Args({666, 638})->Args({1332, 1276})
    ->Unit(benchmark::kMillisecond);

void IncrementalKnobFrame(benchmark::State& state)
{
    TestEditor editor(2);
    editor.getWindowListener()->onResized(int(state.range(0)), int(state.range(1)));
    editor.frame();
    uint8_t level = 0;
    for (auto _ : state)
    {
        level = uint8_t(level + 37);
        editor.knob->setColour(tessix::RGBA{level, 200, 90, 0});
        editor.frame();
    }
}
BENCHMARK(IncrementalKnobFrame)->Args({666, 638})->Args({1332, 1276})
    ->Unit(benchmark::kMillisecond);

} // namespace
