// Forward plus reverse real transform, scalar path against SSE2 path.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tessix/fft/fft.h"

namespace {

void runRoundTrip(benchmark::State& state, tessix::FftLanes lanes)
{
    // Paths not compiled into this build are reported as skipped instead of timed.
    if (!tessix::fftLanesAvailable(lanes))
    {
        state.SkipWithError("path not in this build");
        return;
    }
    const int n = int(state.range(0));
    tessix::RFFT fft;
    fft.initialize(n);
    // The fixed seed gives both paths the same input at each size.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (float& v : x)
        v = dist(rng);
    // A real transform of n points yields n / 2 + 1 bins.
    std::vector<tessix::Complex> bins(size_t(n / 2 + 1));
    for (auto _ : state)
    {
        // Each iteration runs a forward and a reverse transform, so both directions are timed
        // together.
        fft.forwardTransformWith(lanes, x.data(), bins.data());
        fft.reverseTransformWith(lanes, bins.data(), y.data());
        // These keep the compiler from dropping the stores to y, which nothing else reads.
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    // Counts two transforms per iteration.
    state.SetItemsProcessed(state.iterations() * 2);
}

void scalarRoundTrip(benchmark::State& state)
{
    runRoundTrip(state, tessix::FftLanes::scalar);
}

void sse2RoundTrip(benchmark::State& state)
{
    runRoundTrip(state, tessix::FftLanes::sse2);
}

// Range with multiplier 2 gives the sizes 256, 512, 1024, 2048 and 4096.
BENCHMARK(scalarRoundTrip)->RangeMultiplier(2)->Range(256, 4096);
BENCHMARK(sse2RoundTrip)->RangeMultiplier(2)->Range(256, 4096);

} // namespace
