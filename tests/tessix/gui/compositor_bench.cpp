// Lighting speed: a full frame of the editor at scale 1.0 (666 x 638) and 2.0 (1332 x 1276),
// all eight passes with a 1066 x 600 skybox, on a pool of 2 threads, per code path; and the
// area relit after one knob-sized (60 x 60) change, grown by the editor's 19-pixel margin.

#include <benchmark/benchmark.h>

#include <vector>

#include "tessix/core/threadpool.h"
#include "tessix/gui/compositor_support.h"
#include "tessix/gui/legacypbr.h"

namespace
{

using tessix::box2i;
using tessix::PBRInstructionSet;

void composite(benchmark::State& state, int32_t w, int32_t h, box2i area)
{
    const bool rough = state.range(1) != 0;
    const auto set = PBRInstructionSet(state.range(0));
    if (!tessix::isPBRInstructionSetSupported(set))
    {
        state.SkipWithError("instruction set not supported here");
        return;
    }
    tessix::ThreadPool pool(2);
    tessix::CompositorCreationContext context{&pool};
    tessix::PBRCompositor compositor(&context);
    compositor.useInstructionSet(set);
    compositor.skyboxPass()->setSkybox(comptest::makeSkybox(1066, 600, 7));
    comptest::Layers layers(w, h);
    comptest::fillScene(layers, 42, rough);
    compositor.resizeBuffers(w, h, 64, 64);
    const std::vector<box2i> tiles = comptest::tilesOf(area);
    for (auto _ : state)
    {
        compositor.compositeTile(layers.output.toRef(), tiles, layers.diffuse, layers.material,
                                 layers.depth);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * area.area());
}

void FullFrame1x(benchmark::State& state)
{
    composite(state, 666, 638, box2i::rectangle(0, 0, 666, 638));
}

void FullFrame2x(benchmark::State& state)
{
    composite(state, 1332, 1276, box2i::rectangle(0, 0, 1332, 1276));
}

void KnobChange1x(benchmark::State& state)
{
    // A 60 x 60 knob at (300, 300), grown by the 19-pixel relight margin.
    composite(state, 666, 638, box2i::rectangle(300, 300, 360, 360).grow(19));
}

// Arguments: the code path (0 scalar, 1 SSE2, 2 AVX2), and the depth: 0 in the steps of an
// 8-bit depth picture, 1 with per-pixel noise (strong curvature everywhere).
void paths(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"path", "rough"});
    for (int rough : {0, 1})
        for (int path : {0, 1, 2})
            b->Args({path, rough});
}

BENCHMARK(FullFrame1x)->Apply(paths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FullFrame2x)->Apply(paths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KnobChange1x)->Apply(paths)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
