// Cost of marking a widget dirty again (the common case: its box is already listed) and of
// a fresh mark that cuts its neighbours, in a list shaped like an editor's busy frame; and of
// turning a frame's boxes into a disjoint list.

#include <benchmark/benchmark.h>

#include <random>

#include "tessix/gui/boxlist.h"

namespace
{

using tessix::box2i;
using tessix::DirtyRectList;
using tessix::Vec;

// A grid of knob-sized boxes (60 x 60) over the 666 x 638 editor.
void fillGrid(DirtyRectList& list)
{
    for (int y = 0; y + 60 <= 638; y += 70)
        for (int x = 0; x + 60 <= 666; x += 70)
            list.addRect(box2i::fromSize(x, y, 60, 60));
}

void BM_RemarkListedBox(benchmark::State& state)
{
    DirtyRectList list;
    fillGrid(list);
    const box2i knob = box2i::fromSize(350, 350, 60, 60);
    for (auto _ : state)
        list.addRect(knob);
    state.counters["listed"] = double(list.length());
}
BENCHMARK(BM_RemarkListedBox);

void BM_MarkOverlappingBox(benchmark::State& state)
{
    DirtyRectList list;
    Vec<box2i> out;
    for (auto _ : state)
    {
        state.PauseTiming();
        out.clear();
        list.pullAllRectangles(out, box2i{});
        fillGrid(list);
        state.ResumeTiming();
        list.addRect(box2i::fromSize(30, 30, 400, 300));
    }
}
BENCHMARK(BM_MarkOverlappingBox);

void BM_RemoveOverlappingAreas(benchmark::State& state)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pos(0, 600);
    std::uniform_int_distribution<int> size(10, 80);
    Vec<box2i> source;
    for (int i = 0; i < 100; ++i)
        source.pushBack(box2i::fromSize(pos(rng), pos(rng), size(rng), size(rng)));
    Vec<box2i> work;
    Vec<box2i> out;
    for (auto _ : state)
    {
        work.clear();
        for (const box2i& b : source)
            work.pushBack(b);
        out.clear();
        tessix::removeOverlappingAreas(work, out);
        benchmark::DoNotOptimize(out.ptr());
    }
}
BENCHMARK(BM_RemoveOverlappingAreas);

} // namespace
