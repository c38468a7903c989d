// Cost of redrawing one widget during a drag: the whole knob (trail, body, LEDs) and the
// slider's content at the editor's sizes for scale 1.0 and 2.0.

#include <benchmark/benchmark.h>

#include "tessix/pbrwidgets/knob.h"
#include "tessix/pbrwidgets/slider.h"
#include "widget_test_support.h"

namespace
{

using tessix::box2i;

// Arg: knob side in pixels (40 standard, 95 Pitch Shift; doubled at scale 2).
void BM_KnobRedraw(benchmark::State& state)
{
    const int side = int(state.range(0));
    widgettest::Editor ed;
    auto* knob = ed.add(
        tessix::mallocNew<tessix::UIKnob>(&ed.context(), ed.client.param(tessix::test::kShift)),
        box2i::fromSize(0, 0, side, side));
    knob->ledCount = 34;
    widgettest::Layers layers(side, side);
    double v = 0;
    for (auto _ : state)
    {
        v = v < 1 ? v + 0.01 : 0;
        ed.client.param(tessix::test::kShift)->setNormalized(v);
        layers.render(knob, box2i::fromSize(0, 0, side, side));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_KnobRedraw)->Arg(40)->Arg(80)->Arg(95)->Arg(190);

// Arg: scale (1 or 2) of a 25 x 80 sub-voice slider.
void BM_SliderRedraw(benchmark::State& state)
{
    const int s = int(state.range(0));
    widgettest::Editor ed;
    auto* slider = ed.add(
        tessix::mallocNew<tessix::UISlider>(&ed.context(), ed.client.param(tessix::test::kShift)),
        box2i::fromSize(0, 0, 25 * s, 80 * s));
    widgettest::Layers layers(25 * s, 80 * s);
    double v = 0;
    for (auto _ : state)
    {
        v = v < 1 ? v + 0.01 : 0;
        ed.client.param(tessix::test::kShift)->setFromHost(v); // marks it for a redraw
        layers.render(slider, box2i::fromSize(0, 0, 25 * s, 80 * s));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SliderRedraw)->Arg(1)->Arg(2);

} // namespace
