// Resize speed at the editor's sizes: the 1332 x 1276 background halved to 666 x 638.

#include <benchmark/benchmark.h>

#include <random>

#include "tessix/graphics/resizer.h"

namespace
{

// Gives each channel of each pixel a value built from a position gradient plus four random bits,
// times 7, so the filters see varied data. The cast to the component type wraps anything beyond
// its range: at x=100, y=0 with noise 0 the value is 2100.
template <class T> void fillImage(tessix::OwnedImage<T>& image, uint32_t seed)
{
    // The fixed seed gives each benchmark the same input on every run.
    std::mt19937 rng(seed);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < T::kChannels; ++c)
                image.scanline(y)[x][c] = typename T::Component((x * 3 + y * 5 + (rng() & 15)) * 7);
}

// Halves both axes on the sRGB 8-bit path with filter 3. Images and the resizer are built before
// the loop, so only the resize calls are timed.
void BM_ResizeSRGBA8(benchmark::State& state)
{
    tessix::OwnedImage<tessix::RGBA> src, dst;
    src.size(1332, 1276);
    dst.size(666, 638);
    fillImage(src, 1);
    tessix::ImageResizer resizer;
    for (auto _ : state)
    {
        resizer.resizeSRGBA8(src.toRef(), dst.toRef(), 3);
        // Marks the output as used, so the compiler cannot drop a resize whose result nothing
        // reads.
        benchmark::DoNotOptimize(dst.pixels);
    }
}
// Reports times in milliseconds, the scale of a full-image resize.
BENCHMARK(BM_ResizeSRGBA8)->Unit(benchmark::kMillisecond);

void BM_ResizeRGBA8Filter11(benchmark::State& state)
{
    tessix::OwnedImage<tessix::RGBA> src, dst;
    src.size(1332, 1276);
    dst.size(666, 638);
    fillImage(src, 2);
    tessix::ImageResizer resizer;
    for (auto _ : state)
    {
        resizer.resizeRGBA8(src.toRef(), dst.toRef(), 11);
        benchmark::DoNotOptimize(dst.pixels);
    }
}
BENCHMARK(BM_ResizeRGBA8Filter11)->Unit(benchmark::kMillisecond);

void BM_ResizeL16Filter13(benchmark::State& state)
{
    tessix::OwnedImage<tessix::L16> src, dst;
    src.size(1332, 1276);
    dst.size(666, 638);
    fillImage(src, 3);
    tessix::ImageResizer resizer;
    for (auto _ : state)
    {
        resizer.resizeL16(src.toRef(), dst.toRef(), 13);
        benchmark::DoNotOptimize(dst.pixels);
    }
}
BENCHMARK(BM_ResizeL16Filter13)->Unit(benchmark::kMillisecond);

// Enlarging (editor scale 2.0): 666 x 638 to 1332 x 1276.
void BM_EnlargeSRGBA8(benchmark::State& state)
{
    tessix::OwnedImage<tessix::RGBA> src, dst;
    src.size(666, 638);
    dst.size(1332, 1276);
    fillImage(src, 4);
    tessix::ImageResizer resizer;
    for (auto _ : state)
    {
        resizer.resizeSRGBA8(src.toRef(), dst.toRef(), 3);
        benchmark::DoNotOptimize(dst.pixels);
    }
}
BENCHMARK(BM_EnlargeSRGBA8)->Unit(benchmark::kMillisecond);

} // namespace
