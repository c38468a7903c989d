// Speed of the effect's editor: the first frame after opening (layers decoded and scaled, every
// widget drawn and lit), one frame of a knob drag at scale 1.0 and 2.0 on two pool threads, and
// the editor's CPU use at its 60 Hz timer in a real window while audio runs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "sarvello/gui.h"
#include "sarvello/main.h"
#include "tessix/core/heap.h"
// Xlib's macros clash with other headers: it comes last.
#include "support/xhost.h"
#include "support/xvfb.h"

namespace
{

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// The client and an editor with exactly two pool threads, drawn without a window.
struct Windowless
{
    sarvello::SarvelloClient* client = tessix::mallocNew<sarvello::SarvelloClient>();
    sarvello::SarvelloGUI* gui = tessix::mallocNew<sarvello::SarvelloGUI>(client, 2);

    ~Windowless()
    {
        tessix::destroyFree(gui);
        tessix::destroyFree(client);
    }
    void frame()
    {
        gui->getWindowListener()->recomputeDirtyAreas();
        gui->getWindowListener()->onDraw(tessix::WindowPixelFormat::BGRA8);
    }
};

// Opening: the window's first size, then the first frame (background decoded and scaled,
// everything drawn and lit).
void BM_EditorOpenToFirstFrame(benchmark::State& state)
{
    Windowless w;
    int size = 0;
    for (auto _ : state)
    {
        // Alternate between two sizes so that every iteration rebuilds the background.
        const int width = (size++ & 1) != 0 ? 666 : 833;
        const int height = width == 666 ? 638 : 798;
        w.gui->getWindowListener()->onResized(width, height);
        w.frame();
    }
}
BENCHMARK(BM_EditorOpenToFirstFrame)->Unit(benchmark::kMillisecond);

// Reopening at the size of the last open: the scaled background is kept, so the first frame
// only draws, lights and copies the whole editor.
void BM_EditorReopenFirstFrame(benchmark::State& state)
{
    Windowless w;
    w.gui->getWindowListener()->onResized(666, 638);
    w.frame();
    for (auto _ : state)
    {
        w.gui->setDirtyWhole(tessix::UILayer::allLayers);
        w.frame();
    }
}
BENCHMARK(BM_EditorReopenFirstFrame)->Unit(benchmark::kMillisecond);

// One frame of a knob drag: the "Correction" knob moves, its box is drawn, lit and copied.
void BM_KnobDragFrame(benchmark::State& state)
{
    Windowless w;
    const double scale = double(state.range(0)) / 100.0;
    w.gui->getWindowListener()->onResized(int(std::lround(666 * scale)),
                                          int(std::lround(638 * scale)));
    w.frame();
    auto* correction = static_cast<tessix::FloatParameter*>(w.client->param(17));
    double value = 0.2;
    for (auto _ : state)
    {
        value = value > 0.8 ? 0.2 : value + 0.01;
        correction->setFromGUINormalized(value);
        w.frame();
    }
}
BENCHMARK(BM_KnobDragFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The editor open in a window of a private X server while an audio thread feeds it blocks of
// 512 frames at real time: the process's CPU time minus the audio thread's, per wall second.
void BM_SteadyStateCpuWhileAudioRuns(benchmark::State& state)
{
    tessix::test::XvfbServer xvfb;
    tessix::test::TestHost host;
    if (!xvfb.start({tessix::test::XvfbScreen{1400, 1400, 24}}) || !host.connect())
    {
        state.SkipWithError("no Xvfb");
        return;
    }
    const Window parent = host.createWindow(1400, 1400);
    host.sync();
    auto* client = tessix::mallocNew<sarvello::SarvelloClient>();
    client->resetFromHost(44100.0, 512, 1, 1);
    tessix::IGraphics* editor = client->getOrCreateGraphics();
    editor->openUI(reinterpret_cast<void*>(uintptr_t(parent)), nullptr, client,
                   tessix::GraphicsBackend::x11);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // first frame

    std::atomic<bool> stop{false};
    std::atomic<double> audioCpu{0.0};
    std::thread audio(
        [&]
        {
            std::vector<float> in(512), out(512);
            int64_t phase = 0;
            const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            auto next = std::chrono::steady_clock::now();
            while (!stop.load())
            {
                for (float& s : in)
                    s = 0.2f * float(std::sin(2.0 * M_PI * 196.0 * double(phase++) / 44100.0));
                const float* ins[] = {in.data()};
                float* outs[] = {out.data()};
                client->processAudioFromHost(ins, outs, 512, {}, false);
                audioCpu.store(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
                next += std::chrono::microseconds(11610);
                std::this_thread::sleep_until(next);
            }
        });

    double share = 0.0;
    for (auto _ : state)
    {
        const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double audio0 = audioCpu.load();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        share = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - (audioCpu.load() - audio0)) / wall;
    }
    state.counters["editor_cpu_percent_of_a_core"] = 100.0 * share;
    stop.store(true);
    audio.join();
    editor->closeUI();
    tessix::destroyFree(client);
}
BENCHMARK(BM_SteadyStateCpuWhileAudioRuns)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
