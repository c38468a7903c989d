// Cost of the keyboard's share of a frame: drawing all twelve keys into the three PBR layers
// at editor scale 1.0 and 2.0 (an LED glide or a host change redraws it whole), with and
// without the snap bands; and one animation tick of a settled keyboard.

#include <benchmark/benchmark.h>

#include "editor_test_support.h"
#include "sarvello/keyboard.h"

namespace
{

using sarvello::Keyboard;
using tessix::box2i;
using tessix::L16;
using tessix::OwnedImage;
using tessix::RGBA;

struct Bench
{
    explicit Bench(float s)
        : box(editortest::scaledBox(207, 519, 445, 634, s))
    {
        keyboard = tessix::mallocNew<Keyboard>(
            &root.context, fx.client->param(sarvello::kParamSnapRange), fx.allowSpan());
        root.root->appendChild(keyboard);
        keyboard->setBounds(box);
        fx.setMask(editortest::notes({0, 2, 4, 5, 7, 9, 11}));
        keyboard->animate(1.0, 0.0);
        const int w = static_cast<int>(666 * s), h = static_cast<int>(638 * s);
        diffuse.size(w, h);
        material.size(w, h);
        depth.size(w, h);
    }

    void draw()
    {
        const box2i areas[] = {box};
        keyboard->renderPBR(diffuse.toRef(), depth.toRef(), material.toRef(), areas);
    }

    editortest::ClientFixture fx;
    guitest::StubRoot<> root;
    box2i box;
    Keyboard* keyboard = nullptr;
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;
};

// Argument: editor scale in percent.
void BM_DrawKeyboard(benchmark::State& state)
{
    Bench b(float(state.range(0)) / 100.0f);
    for (auto _ : state)
    {
        b.draw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * b.box.area());
}
BENCHMARK(BM_DrawKeyboard)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_DrawKeyboardWithSnapBands(benchmark::State& state)
{
    Bench b(float(state.range(0)) / 100.0f);
    tessix::Parameter* snap = b.fx.client->param(sarvello::kParamSnapRange);
    snap->beginParamEdit();
    for (auto _ : state)
    {
        b.draw();
        benchmark::ClobberMemory();
    }
    snap->endParamEdit();
}
BENCHMARK(BM_DrawKeyboardWithSnapBands)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_AnimateSettledKeyboard(benchmark::State& state)
{
    Bench b(1.0f);
    for (auto _ : state)
        b.keyboard->animate(1.0 / 60.0, 0.0);
}
BENCHMARK(BM_AnimateSettledKeyboard);

} // namespace
