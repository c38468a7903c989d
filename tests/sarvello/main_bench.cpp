// Cost of the effect's signal path: CPU seconds per second of audio (counter `cpu_per_audio_s`)
// and the slowest single block as a share of its real-time budget (`worst_block_of_budget`),
// for 44.1, 48 and 96 kHz, mono and stereo, 64- and 512-frame blocks, voiced and silent input.
//
// The slowest block is measured on three identical clients fed the same blocks: each block's
// cost is the fastest of its three runs, so a block that the machine happened to interrupt
// (another process, a page fault of the benchmark itself) does not count as the effect's own
// worst case. The worst block over 2 s of audio is reported.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "sarvello/main.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"

namespace
{

// A voice-like test signal: twelve harmonics of a pitch gliding from 150 to 300 Hz and back
// with a 5 Hz vibrato, falling off at 6 dB per octave.
std::vector<float> makeVoicedSignal(double rate, size_t length)
{
    std::vector<float> x(length);
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        double t = static_cast<double>(i) / rate;
        double glide = 150.0 * std::pow(2.0, 0.5 - 0.5 * std::cos(M_PI * t));
        double hz = glide * std::pow(2.0, 30.0 / 1200.0 * std::sin(2.0 * M_PI * 5.0 * t));
        phase += 2.0 * M_PI * hz / rate;
        double sum = 0.0;
        for (int k = 1; k <= 12; ++k)
            sum += std::sin(k * phase) / k;
        x[i] = static_cast<float>(0.3 * sum);
    }
    return x;
}

// A client with a busy setting (correction with scale snapping, a shift, formants, the low cut
// and the dry path), reset for the case.
sarvello::SarvelloClient* makeClient(double rate, int channels, int block)
{
    auto* client = tessix::mallocNew<sarvello::SarvelloClient>();
    auto setPlain = [&](int index, double plain)
    {
        auto* p = dynamic_cast<tessix::FloatParameter*>(client->param(index));
        p->setFromHost(p->toNormalized(plain));
    };
    setPlain(sarvello::kParamCorrection, 100.0);
    setPlain(sarvello::kParamPitchShift, 3.0);
    setPlain(sarvello::kParamPreserveFormants, 80.0);
    setPlain(sarvello::kParamLowCutFrequency, 80.0);
    setPlain(sarvello::kParamDryMix, -12.0);
    client->resetFromHost(rate, block, channels, channels);
    return client;
}

// Feeds one client the input in blocks, looping over it.
struct Feeder
{
    const std::vector<float>* input;
    int block;
    size_t position = 0;
    std::vector<float> outL, outR;

    Feeder(const std::vector<float>& in, int frames)
        : input(&in)
        , block(frames)
        , outL(static_cast<size_t>(frames))
        , outR(static_cast<size_t>(frames))
    {
    }

    void run(sarvello::SarvelloClient* client)
    {
        const float* in[2] = {input->data() + position, input->data() + position};
        float* out[2] = {outL.data(), outR.data()};
        client->processAudio(in, out, block, {});
        position = (position + static_cast<size_t>(block)) % input->size();
    }
};

// The slowest block of 2 s of audio, in seconds, each block timed as the fastest of three
// identical clients.
double worstBlockSeconds(double rate, int channels, int block, const std::vector<float>& input)
{
    constexpr int kReplicas = 3;
    sarvello::SarvelloClient* clients[kReplicas];
    std::vector<Feeder> feeders;
    for (int r = 0; r < kReplicas; ++r)
    {
        clients[r] = makeClient(rate, channels, block);
        feeders.emplace_back(input, block);
    }
    const size_t blocks = input.size() / static_cast<size_t>(block);
    // Past the start-up and, for silence, past the 0.8 s gate.
    for (size_t b = 0; b < blocks; ++b)
        for (int r = 0; r < kReplicas; ++r)
            feeders[static_cast<size_t>(r)].run(clients[r]);
    double worst = 0.0;
    for (size_t b = 0; b < blocks; ++b)
    {
        double fastest = 1e30;
        for (int r = 0; r < kReplicas; ++r)
        {
            auto start = std::chrono::steady_clock::now();
            feeders[static_cast<size_t>(r)].run(clients[r]);
            auto stop = std::chrono::steady_clock::now();
            fastest = std::min(fastest, std::chrono::duration<double>(stop - start).count());
        }
        worst = std::max(worst, fastest);
    }
    for (sarvello::SarvelloClient* client : clients)
        tessix::destroyFree(client);
    return worst;
}

void processAudio(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const int block = static_cast<int>(state.range(2));
    const bool voiced = state.range(3) != 0;

    tessix::FloatingPointGuard guard;
    const size_t length =
        static_cast<size_t>(rate * 2.0) / static_cast<size_t>(block) * static_cast<size_t>(block);
    const std::vector<float> input =
        voiced ? makeVoicedSignal(rate, length) : std::vector<float>(length, 0.0f);

    sarvello::SarvelloClient* client = makeClient(rate, channels, block);
    Feeder feeder(input, block);
    // Past the start-up and, for silence, past the 0.8 s gate.
    for (size_t warm = 0; warm < length; warm += static_cast<size_t>(block))
        feeder.run(client);

    int64_t blocks = 0;
    for (auto _ : state)
    {
        feeder.run(client);
        benchmark::DoNotOptimize(feeder.outL.data());
        ++blocks;
    }
    tessix::destroyFree(client);

    const double audioSeconds = static_cast<double>(blocks) * block / rate;
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_block_of_budget"] =
        worstBlockSeconds(rate, channels, block, input) / (block / rate);
}

BENCHMARK(processAudio)
    ->ArgNames({"rate", "channels", "block", "voiced"})
    ->ArgsProduct({{44100, 48000, 96000}, {1, 2}, {64, 512}, {1, 0}});

} // namespace
