// Cost of the vocoder per 512-frame block at the effect's three frame sizes, with a moving
// ratio and formant preservation on.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sarvello/laroche.h"

namespace {

// Times one in-place vocoder call per iteration on a 512-sample block taken from a looping
// 65536-sample three-partial tone, with the shift ratio changed before every call and formant
// preservation at 0.7; items processed count samples.
void vocoderBlock(benchmark::State& state)
{
    const float sampleRate = float(state.range(0));
    // Picks the frame the same way the tests do: 44100 gives 1024, 96000 gives 2048, 192000 gives
    // 4096.
    const int frame = sampleRate > 100000.0f ? 4096 : (sampleRate > 50000.0f ? 2048 : 1024);
    sarvello::LarochePhaseVocoder vocoder;
    vocoder.initialize(frame, 512, sampleRate);
    std::vector<float> source(1 << 16), block(512);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const double t = double(i) / sampleRate;
        source[i] = float(0.3 * std::sin(2 * M_PI * 180 * t) + 0.2 * std::sin(2 * M_PI * 360 * t) +
                          0.1 * std::sin(2 * M_PI * 540 * t));
    }
    float ratio = 1.0f;
    auto shift = [&ratio](float hz, int) { return hz * ratio; };
    size_t position = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = source[(position + i) & (source.size() - 1)];
        position += block.size();
        // Grows 1 % per block until above 1.3, then restarts at 0.8, so the ratio keeps moving.
        ratio = ratio > 1.3f ? 0.8f : ratio * 1.01f;
        // Processing overwrites the block, which is why it is refilled each iteration.
        vocoder.nextBuffer(block.data(), shift, int(block.size()), 0.7f);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(block.size()));
}

BENCHMARK(vocoderBlock)->Arg(44100)->Arg(96000)->Arg(192000);

} // namespace
