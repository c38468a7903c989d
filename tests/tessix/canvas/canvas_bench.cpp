/*
 * Times filling a circle of radius 50 into a 128 by 128 pixel buffer, once with a translucent
 * solid colour and once with an elliptical gradient. Each iteration re-initializes the canvas on
 * the same buffer and builds the path again, so the time covers setup, path building and filling.
 * The pixels are never reset, so fills pile up on one another.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "tessix/canvas/canvas.h"
#include "tessix/core/math.h"

namespace {

using namespace tessix;

struct Target
{
    std::vector<RGBA> pixels = std::vector<RGBA>(128 * 128, rgba(0, 0, 0, 255));
    ImageRef<RGBA> view;
    Target()
    {
        view.w = 128;
        view.h = 128;
        // Four bytes per RGBA pixel give a row pitch of 128 × 4 = 512 bytes.
        view.pitch = 128 * 4;
        view.pixels = pixels.data();
    }
};

void circle(Canvas& canvas)
{
    canvas.beginPath();
    // The path starts where the arc begins at angle 0, 64 + 50 = 114 on x.
    canvas.moveTo(114.0f, 64.0f);
    canvas.arc(64.0f, 64.0f, 50.0f, 0.0f, kTwoPiF);
    canvas.fill();
}

void BM_CircleSolid(benchmark::State& state)
{
    Target t;
    Canvas canvas;
    for (auto _ : state)
    {
        canvas.initialize(t.view);
        canvas.fillStyle(rgba(200, 120, 40, 200));
        circle(canvas);
        // Keeps the fill's writes to the buffer from being optimized away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CircleSolid);

void BM_CircleGradient(benchmark::State& state)
{
    Target t;
    Canvas canvas;
    for (auto _ : state)
    {
        canvas.initialize(t.view);
        CanvasGradient* g = canvas.createEllipticalGradient(64, 64, 114, 64, 50);
        g->addColorStop(0.0f, rgba(255, 0, 0, 255));
        g->addColorStop(1.0f, rgba(0, 0, 255, 128));
        canvas.fillStyle(g);
        circle(canvas);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CircleGradient);

} // namespace
