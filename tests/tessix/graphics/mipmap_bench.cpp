// Mipmap building at the editor's largest size: 5 levels below a 1332 x 1276 level 0.

#include <benchmark/benchmark.h>

#include <random>

#include "tessix/graphics/mipmap.h"

namespace
{

template <class T> void buildBench(benchmark::State& state, tessix::MipmapQuality quality)
{
    tessix::Mipmap<T> mipmap;
    mipmap.size(5, 1332, 1276);
    // Six levels come out of this size, the last one 41 x 39. Level 0 is filled with noise once,
    // so each iteration times only the rebuild of levels 1 to 5.
    std::mt19937 rng(1);
    tessix::OwnedImage<T>& base = *mipmap.levels[0];
    for (int y = 0; y < base.height; ++y)
        for (int x = 0; x < base.width; ++x)
            for (int c = 0; c < T::kChannels; ++c)
                base.scanline(y)[x][c] = typename T::Component(rng());
    for (auto _ : state)
    {
        // The area is reset every iteration because generateNextLevel returns the area it changed
        // in the level just built, and that area is fed to the next level. Reusing it across
        // iterations would time an ever smaller rebuild.
        tessix::box2i area = tessix::box2i::rectangle(0, 0, 1332, 1276);
        for (int level = 1; level < mipmap.numLevels(); ++level)
            area = mipmap.generateNextLevel(quality, area, level);
        // Level 5 is the last of the six levels. Passing its pixels to DoNotOptimize keeps the
        // whole chain of builds from being dropped.
        benchmark::DoNotOptimize(mipmap.levels[5]->pixels);
    }
}

void BM_MipmapBoxRGBA(benchmark::State& s)
{
    buildBench<tessix::RGBA>(s, tessix::MipmapQuality::box);
}
void BM_MipmapCubicRGBA(benchmark::State& s)
{
    buildBench<tessix::RGBA>(s, tessix::MipmapQuality::cubic);
}
void BM_MipmapAlphaCovRGBA(benchmark::State& s)
{
    buildBench<tessix::RGBA>(s, tessix::MipmapQuality::boxAlphaCov);
}
void BM_MipmapPremulRGBA(benchmark::State& s)
{
    buildBench<tessix::RGBA>(s, tessix::MipmapQuality::boxAlphaCovIntoPremul);
}
// L16 is timed only with box and cubic, because the alpha-coverage filters build nothing for a
// type without alpha.
void BM_MipmapBoxL16(benchmark::State& s)
{
    buildBench<tessix::L16>(s, tessix::MipmapQuality::box);
}
void BM_MipmapCubicL16(benchmark::State& s)
{
    buildBench<tessix::L16>(s, tessix::MipmapQuality::cubic);
}
BENCHMARK(BM_MipmapBoxRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipmapCubicRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipmapAlphaCovRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipmapPremulRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipmapBoxL16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipmapCubicL16)->Unit(benchmark::kMillisecond);

// Trilinear sampling as the lighting passes use it: one sample per pixel of 666 x 638.
void BM_LinearMipmapSample(benchmark::State& state)
{
    tessix::Mipmap<tessix::RGBA> mipmap;
    // Level 0 is 666 x 638 and five more levels follow, down to 20 x 19. Every level is filled
    // with x and y wrapped to 8 bits.
    mipmap.size(5, 666, 638);
    for (int k = 0; k < mipmap.numLevels(); ++k)
        for (int y = 0; y < mipmap.levels[size_t(k)]->height; ++y)
            for (int x = 0; x < mipmap.levels[size_t(k)]->width; ++x)
                mipmap.levels[size_t(k)]->scanline(y)[x] =
                    tessix::RGBA{uint8_t(x), uint8_t(y), 7, 255};
    for (auto _ : state)
    {
        float sum = 0;
        for (int y = 0; y < 638; ++y)
            for (int x = 0; x < 666; ++x)
                sum += mipmap.linearMipmapSample(2.3f, float(x), float(y)).x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LinearMipmapSample)->Unit(benchmark::kMillisecond);

} // namespace
