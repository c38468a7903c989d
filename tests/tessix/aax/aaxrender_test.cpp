// The render callback: resets and latency reports, blocks longer than the output buffers, MIDI,
// transport, the master bypass (what it lets out and how late, switching it either way, and
// what the client still gets while it is on) and the records it must skip.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "tessix/aax/aaxclient.h"
#include "tessix/aax/aaxentry.h"
#include "tests/tessix/aax/aax_test_client.h"

namespace
{

using namespace aaxtest;
using tessix::MidiMessage;

/// Host buffers for one render call: a ramp on each input, outputs pre-filled with 9.
struct Buffers
{
    std::vector<std::vector<float>> in, out;
    RenderContext context;

    Buffers(int inputs, int outputs, int frames, float start = 0.0f)
    {
        in.assign(size_t(inputs), std::vector<float>(size_t(frames)));
        out.assign(size_t(outputs), std::vector<float>(size_t(frames), 9.0f));
        for (int c = 0; c < inputs; ++c)
            for (int i = 0; i < frames; ++i)
                in[size_t(c)][size_t(i)] = start + 0.001f * float(i) + float(c);
        for (auto& channel : in)
            context.inputs.push_back(channel.data());
        for (auto& channel : out)
            context.outputs.push_back(channel.data());
        context.frames = frames;
    }
};

class Render : public testing::Test
{
protected:
    void SetUp() override
    {
        gClientOptions = {};
        gClientOptions.latency = 100;
    }
    void TearDown() override { EXPECT_EQ(ACFCanUnloadNow(nullptr), 0); }
};

TEST_F(Render, TheFirstRenderResetsAndReportsLatencyThenOnlyRealChangesDo)
{
    Instance instance;
    Buffers b(2, 2, 256);
    instance.fillInstanceField(b.context);
    Instance::render(b.context);
    TestClient& client = instance.client();
    ASSERT_EQ(client.resets.size(), 1u);
    EXPECT_EQ(client.resets[0].sampleRate, 48000.0);
    EXPECT_EQ(client.resets[0].maxFrames, 512); // 1024, lowered to the client's own limit
    EXPECT_EQ(client.resets[0].numInputs, 2);
    EXPECT_EQ(client.resets[0].numOutputs, 2);
    EXPECT_EQ(instance.host.latencies, (std::vector<int32_t>{100, 100}));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(b.out[size_t(c)][size_t(i)], 2.0f * b.in[size_t(c)][size_t(i)]);

    Instance::render(b.context);
    EXPECT_EQ(client.resets.size(), 1u);
    instance.host.sampleRate = 44100.0f; // a new rate: reset and a new latency report
    Instance::render(b.context);
    EXPECT_EQ(client.resets.size(), 2u);
    EXPECT_EQ(instance.host.latencies.size(), 3u);
    uint32_t meters = 0;
    instance.params->table->resetFieldData(instance.params, kFieldMeters, &meters, 4);
    Instance::render(b.context); // a field-data reset at the same rate: no latency report
    EXPECT_EQ(client.resets.size(), 3u);
    EXPECT_EQ(instance.host.latencies.size(), 3u);
    instance.host.outputStem = int32_t(kStemLCR); // more outputs than the client has
    Buffers three(2, 3, 256);
    three.context.privateBlock = b.context.privateBlock;
    Instance::render(three.context);
    ASSERT_EQ(client.resets.size(), 4u);
    EXPECT_EQ(client.resets[3].numOutputs, 2);
    EXPECT_EQ(three.out[1][7], 2.0f * three.in[1][7]);
    EXPECT_EQ(three.out[2], std::vector<float>(256, 0.0f)); // the extra output is silent
}

TEST_F(Render, BlocksLongerThanTheOutputBuffersAreRenderedInPieces)
{
    Instance instance;
    instance.host.samplePosition = 1000;
    const int frames = 3000;
    Buffers b(2, 2, frames);
    MidiNodeHost midi;
    midi.set({{10, 3, {0x90, 60, 100, 0}, 0},
              {1500, 3, {0x80, 60, 0, 0}, 0},
              {5000, 3, {0x90, 62, 90, 0}, 0}}); // stamped past the block: its last frame
    b.context.midiIn = midi.get();
    instance.fillInstanceField(b.context);
    Instance::render(b.context);

    TestClient& client = instance.client();
    std::vector<int> sizes;
    std::vector<int64_t> midiFrames;
    int64_t expectedPosition = 1000;
    for (const auto& chunk : client.chunks)
    {
        sizes.push_back(chunk.frames);
        EXPECT_EQ(chunk.position, expectedPosition);
        for (const auto& m : chunk.midi)
            midiFrames.push_back(chunk.position - 1000 + m.offset);
        expectedPosition += chunk.frames;
    }
    EXPECT_EQ(sizes, (std::vector<int>{512, 512, 512, 512, 512, 440}));
    EXPECT_EQ(midiFrames, (std::vector<int64_t>{10, 1500, 2999}));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(b.out[size_t(c)][size_t(i)], 2.0f * b.in[size_t(c)][size_t(i)]) << i;
}

void setBypass(Instance& instance, bool on)
{
    ASSERT_EQ(instance.params->table->setParameterNormalizedValue(instance.params, "MasterBypassID",
                                                                  on ? 1.0 : 0.0),
              kSuccess);
}

TEST_F(Render, BypassDelaysInputsAndSilencesTheRestAndKeepsTheClientsOutputAway)
{
    gClientOptions.sendsMIDI = true;
    Instance instance;
    instance.host.inputStem = int32_t(kStemMono);
    instance.client().midiToSend.push_back({4, 0xB0, 7, 99});
    setBypass(instance, true);
    Buffers b(1, 2, 1500);
    MidiNodeHost midiOut;
    b.context.midiOut = midiOut.get();
    instance.fillInstanceField(b.context);
    Instance::render(b.context);
    // The input one latency (100 frames) late, after the silence the reset left in the delay.
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(b.out[0][size_t(i)], i < 100 ? 0.0f : b.in[0][size_t(i - 100)]) << i;
    EXPECT_EQ(b.out[1], std::vector<float>(1500, 0.0f));
    // The client keeps running, but neither its audio (twice the input) nor its MIDI gets out.
    EXPECT_FALSE(instance.client().chunks.empty());
    EXPECT_TRUE(midiOut.posted.empty());

    setBypass(instance, false);
    Instance::render(b.context);
    EXPECT_EQ(b.out[0][7], 2.0f * b.in[0][7]);
    ASSERT_FALSE(midiOut.posted.empty());
    EXPECT_EQ(midiOut.posted[0].timestamp, 4u);
}

/// One host block of a MIDI run: whether it is bypassed and the packets it brings.
struct MidiBlock
{
    bool bypassed;
    std::vector<MidiPacket> packets;
};

struct MidiRun
{
    const char* name;
    std::vector<MidiBlock> blocks;
};

void PrintTo(const MidiRun& run, std::ostream* os)
{
    *os << run.name;
}

MidiPacket packet(uint32_t at, uint8_t status, uint8_t data1, uint8_t data2)
{
    return {at, 3, {status, data1, data2, 0}, 0};
}

/// A note-off at `noteOffAt` among controller messages on every frame of a 256-frame block.
std::vector<MidiPacket> controllersAround(uint8_t note, uint32_t noteOffAt)
{
    std::vector<MidiPacket> list;
    for (uint32_t at = 0; at < 256; ++at)
    {
        list.push_back(packet(at, 0xB0, 1, uint8_t(at % 128)));
        if (at == noteOffAt)
            list.push_back(packet(at, 0x80, note, 0));
        list.push_back(packet(at, 0xE0, 0, uint8_t(64 + at % 8)));
    }
    return list;
}

class BypassMidi : public testing::TestWithParam<MidiRun>
{
protected:
    void SetUp() override { gClientOptions = {}; }
    void TearDown() override { EXPECT_EQ(ACFCanUnloadNow(nullptr), 0); }
};

TEST_P(BypassMidi, EveryMessageReachesTheClientInTimeOrderSoNoNoteStaysHeld)
{
    const MidiRun& run = GetParam();
    const int kFrames = 256;
    Instance instance;
    std::vector<std::pair<int64_t, MidiPacket>> sent;
    for (size_t k = 0; k < run.blocks.size(); ++k)
    {
        const MidiBlock& block = run.blocks[k];
        setBypass(instance, block.bypassed);
        instance.host.samplePosition = int64_t(k) * kFrames;
        Buffers b(2, 2, kFrames);
        MidiNodeHost midi;
        midi.set(block.packets);
        b.context.midiIn = midi.get();
        instance.fillInstanceField(b.context);
        Instance::render(b.context);
        for (const MidiPacket& p : block.packets)
            sent.push_back({int64_t(k) * kFrames + p.timestamp, p});
    }

    // What the client was handed, in the order it took it, at the frame it was due.
    std::vector<std::pair<int64_t, MidiMessage>> received;
    for (const auto& chunk : instance.client().chunks)
        for (const MidiMessage& m : chunk.midi)
            received.push_back({chunk.position + m.offset, m});
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        ASSERT_EQ(received[i].first, sent[i].first) << i;
        ASSERT_EQ(received[i].second.statusByte, sent[i].second.data[0]) << i;
        ASSERT_EQ(received[i].second.data1, sent[i].second.data[1]) << i;
        ASSERT_EQ(received[i].second.data2, sent[i].second.data[2]) << i;
    }

    // The notes that would steer the correction now: every note-on and note-off, replayed.
    std::vector<int> held;
    for (const auto& [frame, m] : received)
    {
        uint8_t kind = m.statusType();
        if (kind == 0x90 && m.data2 > 0)
            held.push_back(m.data1);
        else if (kind == 0x80 || kind == 0x90)
            std::erase(held, int(m.data1));
    }
    EXPECT_TRUE(held.empty()) << "note " << held.front() << " still held";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BypassMidi,
    testing::Values(MidiRun{"NoteOffAmongControllersDuringABypass",
                            {{false, {packet(10, 0x90, 60, 100)}},
                             {true, controllersAround(60, 200)},
                             {false, {}}}},
                    MidiRun{"NoteOnAndNoteOffInConsecutiveBypassedBlocks",
                            {{false, {}},
                             {true, {packet(5, 0x90, 62, 90)}},
                             {true, {packet(7, 0x80, 62, 0), packet(9, 0xB0, 64, 0)}},
                             {false, {}}}},
                    MidiRun{"NoteOnBeforeAndZeroVelocityNoteOnAtTheLastBypassedFrame",
                            {{false, {packet(255, 0x91, 48, 80)}},
                             {true, {}},
                             {true, {packet(255, 0x91, 48, 0)}},
                             {false, {packet(0, 0xB1, 1, 5)}}}}),
    [](const testing::TestParamInfo<MidiRun>& info) { return std::string(info.param.name); });

/// One instance fed the way a host feeds it, block after block: the instance field is filled
/// once (filling it again asks for a reset) and everything the host gets is kept.
struct Stream
{
    Instance& instance;
    int inputs;
    int outputs;
    RenderContext context;
    std::vector<std::vector<float>> heard; ///< per output channel, every frame so far
    int64_t position = 0;

    Stream(Instance& owner, int inputCount, int outputCount)
        : instance(owner)
        , inputs(inputCount)
        , outputs(outputCount)
        , heard(size_t(outputCount))
    {
        instance.fillInstanceField(context);
    }

    /// Renders the next `frames` frames of `signal(channel, frame)`, outputs pre-filled with 9.
    void render(int frames, float (*signal)(int, int64_t))
    {
        auto in =
            std::vector<std::vector<float>>(size_t(inputs), std::vector<float>(size_t(frames)));
        auto out = std::vector<std::vector<float>>(size_t(outputs),
                                                   std::vector<float>(size_t(frames), 9.0f));
        context.inputs.clear();
        context.outputs.clear();
        for (int c = 0; c < inputs; ++c)
        {
            for (int i = 0; i < frames; ++i)
                in[size_t(c)][size_t(i)] = signal(c, position + i);
            context.inputs.push_back(in[size_t(c)].data());
        }
        for (auto& channel : out)
            context.outputs.push_back(channel.data());
        context.frames = frames;
        Instance::render(context);
        for (int c = 0; c < outputs; ++c)
            heard[size_t(c)].insert(heard[size_t(c)].end(), out[size_t(c)].begin(),
                                    out[size_t(c)].end());
        position += frames;
    }
};

/// A steady tone on each channel whose phase goes on across blocks: old audio would not line up.
float tone(int channel, int64_t frame)
{
    return float(
        0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * double(frame) / 48000.0 + double(channel)));
}

struct BypassSpan
{
    int frames;        ///< per host block
    int firstBypassed; ///< block index
    int bypassedBlocks;
};

void PrintTo(const BypassSpan& span, std::ostream* os)
{
    *os << span.bypassedBlocks << " of " << span.frames << "-frame blocks from block "
        << span.firstBypassed;
}

class BypassAudio : public testing::TestWithParam<BypassSpan>
{
protected:
    void SetUp() override
    {
        gClientOptions = {};
        gClientOptions.latency = 100;
        gClientOptions.delayOutput = true;
    }
    void TearDown() override { EXPECT_EQ(ACFCanUnloadNow(nullptr), 0); }
};

TEST_P(BypassAudio, BypassedBlocksPlayTheInputOneLatencyLateTheOthersWhatAnUnbypassedRunPlays)
{
    const BypassSpan& span = GetParam();
    const int kBlocks = span.firstBypassed + span.bypassedBlocks + 3;
    const int kLatency = 100;
    Instance bypassed;
    Instance reference;
    Stream b(bypassed, 2, 2);
    Stream r(reference, 2, 2);
    for (int k = 0; k < kBlocks; ++k)
    {
        bool on = k >= span.firstBypassed && k < span.firstBypassed + span.bypassedBlocks;
        setBypass(bypassed, on);
        b.render(span.frames, tone);
        r.render(span.frames, tone);
        for (int c = 0; c < 2; ++c)
            for (int64_t n = b.position - span.frames; n < b.position; ++n)
            {
                float late = n < kLatency ? 0.0f : tone(c, n - kLatency);
                float expected = on ? late : r.heard[size_t(c)][size_t(n)];
                ASSERT_EQ(b.heard[size_t(c)][size_t(n)], expected)
                    << "block " << k << (on ? " (bypassed)" : "") << " channel " << c << " frame "
                    << n;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, BypassAudio,
                         testing::Values(BypassSpan{256, 2, 1}, BypassSpan{256, 3, 4},
                                         BypassSpan{64, 5, 1}, BypassSpan{1500, 1, 2}));

/// A client's latency at a sample rate.
using LatencyAt = int (*)(double sampleRate);

/// The product's figures: 1074 frames up to 50 kHz, twice that up to 100 kHz, four times above.
int bandLatency(double rate)
{
    return rate > 100000.0 ? 4296 : (rate > 50000.0 ? 2148 : 1074);
}

/// 1074 frames at 48 kHz and in proportion elsewhere: 179 at 8 kHz, 8592 at 384 kHz.
int scaledLatency(double rate)
{
    return int(1074.0 * rate / 48000.0 + 0.5);
}

int noLatency(double)
{
    return 0;
}

/// More than the bypass delays by at any rate.
int hugeLatency(double)
{
    return 4 * tessix::aax::kMaxBypassDelayFrames;
}

/// The test client, but with its output the input times `gain`, delayed by exactly the latency
/// it reports, as a real plug-in's is.
class DelayClient final : public TestClient
{
public:
    static inline LatencyAt latencyAt = bandLatency;
    static inline float gain = 1.0f;

    DelayClient() noexcept
        : TestClient(gClientOptions)
    {
    }
    int latencySamples(double sampleRate) noexcept override { return latencyAt(sampleRate); }
    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept override
    {
        TestClient::reset(sampleRate, maxFrames, numInputs, numOutputs);
        for (auto& line : lines_)
            line.clear();
    }
    void processAudio(const float** inputs, float** outputs, int frames,
                      tessix::TimeInfo timeInfo) noexcept override
    {
        // The input is kept before the base records the call and writes its own outputs.
        for (int c = 0; c < resetNumOutputs(); ++c)
            for (int i = 0; i < frames; ++i)
                lines_[c].push_back(c < resetNumInputs() ? inputs[c][i] : 0.0f);
        TestClient::processAudio(inputs, outputs, frames, timeInfo);
        size_t delay = size_t(latencySamples(resetSampleRate()));
        for (int c = 0; c < resetNumOutputs(); ++c)
        {
            const std::vector<float>& line = lines_[c];
            size_t first = line.size() - size_t(frames);
            for (int i = 0; i < frames; ++i)
            {
                size_t n = first + size_t(i);
                outputs[c][i] = n >= delay ? gain * line[n - delay] : 0.0f;
            }
        }
    }

private:
    std::vector<float> lines_[2];
};

/// Instances made with the delay client: the product's latencies and unit gain unless a test
/// says otherwise.
template <class Case> class WithDelayClient : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        gClientOptions = {};
        DelayClient::latencyAt = bandLatency;
        DelayClient::gain = 1.0f;
        gMakeClient = [] { return static_cast<tessix::Client*>(tessix::mallocNew<DelayClient>()); };
    }
    void TearDown() override
    {
        gMakeClient = nullptr;
        EXPECT_EQ(ACFCanUnloadNow(nullptr), 0);
    }
};

struct DelayCase
{
    std::string name;
    double rate;
    int frames; ///< per host block
    LatencyAt latencyAt;
    int delay; ///< what the bypass must delay by
};

void PrintTo(const DelayCase& test, std::ostream* os)
{
    *os << test.name;
}

std::string caseName(const char* latency, double rate, int frames)
{
    return std::string(latency) + std::to_string(int(rate)) + "Hz" + std::to_string(frames) +
           "Frames";
}

/// Every rate band and its edges, in host blocks of one frame, exactly one render piece, a
/// piece and a half and the longest a host sends; then latencies of other shapes.
std::vector<DelayCase> delayCases()
{
    const std::pair<double, int> kBands[] = {{8000.0, 1074},   {44100.0, 1074}, {48000.0, 1074},
                                             {88200.0, 2148},  {96000.0, 2148}, {176400.0, 4296},
                                             {192000.0, 4296}, {384000.0, 4296}};
    std::vector<DelayCase> cases;
    for (auto [rate, latency] : kBands)
        for (int frames : {1, 1024, 1500, 8192})
            cases.push_back({caseName("Bands", rate, frames), rate, frames, bandLatency, latency});
    for (int frames : {1, 1500})
    {
        cases.push_back({caseName("Scaled", 8000.0, frames), 8000.0, frames, scaledLatency, 179});
        cases.push_back(
            {caseName("Scaled", 384000.0, frames), 384000.0, frames, scaledLatency, 8592});
        cases.push_back({caseName("None", 48000.0, frames), 48000.0, frames, noLatency, 0});
    }
    // Longer than the rings hold: delayed by the longest delay there is, and nothing breaks.
    cases.push_back({caseName("Huge", 48000.0, 8192), 48000.0, 8192, hugeLatency,
                     tessix::aax::kMaxBypassDelayFrames});
    return cases;
}

/// Past the first render piece of a long block.
constexpr int64_t kImpulseAt = 1030;

/// An impulse on each channel, at different frames and heights: a channel read from the wrong
/// ring shows.
float impulses(int channel, int64_t frame)
{
    if (channel == 0)
        return frame == kImpulseAt ? 1.0f : 0.0f;
    return frame == kImpulseAt + 3 ? -0.5f : 0.0f;
}

class BypassDelay : public WithDelayClient<DelayCase>
{
};

TEST_P(BypassDelay, TheBypassedOutputIsTheInputOneLatencyLate)
{
    const DelayCase& test = GetParam();
    DelayClient::latencyAt = test.latencyAt;
    DelayClient::gain = 2.0f; // the client's output is told apart from the bypass's
    Instance instance;
    instance.host.sampleRate = float(test.rate);
    setBypass(instance, true);
    Stream stream(instance, 2, 2);
    while (stream.position <= kImpulseAt + 3 + test.delay)
        stream.render(test.frames, impulses);

    ASSERT_FALSE(instance.host.latencies.empty());
    EXPECT_EQ(instance.host.latencies.back(), test.latencyAt(test.rate));
    for (int c = 0; c < 2; ++c)
    {
        int64_t at = kImpulseAt + (c == 0 ? 0 : 3) + test.delay;
        for (int64_t n = 0; n < stream.position; ++n)
        {
            float expected = n == at ? (c == 0 ? 1.0f : -0.5f) : 0.0f;
            ASSERT_EQ(stream.heard[size_t(c)][size_t(n)], expected)
                << "channel " << c << " frame " << n;
        }
    }
    // The client kept running on every frame meanwhile.
    int64_t processed = 0;
    for (const auto& chunk : instance.client().chunks)
        processed += chunk.frames;
    EXPECT_EQ(processed, stream.position);
}

INSTANTIATE_TEST_SUITE_P(Rates, BypassDelay, testing::ValuesIn(delayCases()),
                         [](const testing::TestParamInfo<DelayCase>& info)
                         { return info.param.name; });

/// A count on each channel: a skipped or repeated frame shows as a wrong number.
float counter(int channel, int64_t frame)
{
    float n = float(frame + 1);
    return channel == 0 ? n : -0.5f * n;
}

class BypassSwitch : public WithDelayClient<DelayCase>
{
};

TEST_P(BypassSwitch, NeitherDirectionSkipsOrRepeatsAFrame)
{
    const DelayCase& test = GetParam();
    Instance instance;
    instance.host.sampleRate = float(test.rate);
    Stream stream(instance, 2, 2);
    // Off, on, off, on, off; each phase longer than the latency, so every switch comes after the
    // input has reached the output.
    const int blocksPerPhase = (test.delay + 37 + test.frames - 1) / test.frames;
    std::vector<bool> bypassed; // per frame
    for (int k = 0; k < 5 * blocksPerPhase; ++k)
    {
        bool on = k / blocksPerPhase % 2 == 1;
        setBypass(instance, on);
        stream.render(test.frames, counter);
        bypassed.insert(bypassed.end(), size_t(test.frames), on);
    }

    ASSERT_FALSE(instance.host.latencies.empty());
    EXPECT_EQ(instance.host.latencies.back(), test.delay);
    // Whichever of the two the host hears, it is the input one latency late.
    for (int c = 0; c < 2; ++c)
        for (int64_t n = 0; n < stream.position; ++n)
        {
            float expected = n < test.delay ? 0.0f : counter(c, n - test.delay);
            ASSERT_EQ(stream.heard[size_t(c)][size_t(n)], expected)
                << "channel " << c << " frame " << n
                << (bypassed[size_t(n)] ? " (bypassed)" : " (not bypassed)");
        }
}

/// The product's latencies at each band's edges, in blocks of one frame, fewer frames than a
/// render piece, exactly one, a piece and a half and the longest a host sends.
std::vector<DelayCase> switchCases()
{
    std::vector<DelayCase> cases;
    for (double rate : {8000.0, 48000.0, 88200.0, 192000.0, 384000.0})
        for (int frames : {1, 64, 1024, 1500, 8192})
            cases.push_back(
                {caseName("Bands", rate, frames), rate, frames, bandLatency, bandLatency(rate)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, BypassSwitch, testing::ValuesIn(switchCases()),
                         [](const testing::TestParamInfo<DelayCase>& info)
                         { return info.param.name; });

TEST_F(Render, RecordsItCannotRenderAreLeftAlone)
{
    Instance instance;
    Buffers skipped(2, 2, 64);
    Buffers rendered(2, 2, 64);
    instance.fillInstanceField(rendered.context);
    void* list[2] = {const_cast<void**>(skipped.context.build()),
                     const_cast<void**>(rendered.context.build())};
    tessix::aax::AAXClient::renderCallback(list, list + 2);
    EXPECT_EQ(skipped.out[0][0], 9.0f); // no instance in field 7
    EXPECT_EQ(rendered.out[0][5], 2.0f * rendered.in[0][5]);

    instance.host.failSampleRate = true; // a failing controller: the host's outputs stay
    Buffers failed(2, 2, 64);
    instance.fillInstanceField(failed.context);
    Instance::render(failed.context);
    EXPECT_EQ(failed.out[0], std::vector<float>(64, 9.0f));
    instance.host.failSampleRate = false;
    instance.host.sampleRate = NAN;
    Instance::render(failed.context);
    EXPECT_EQ(failed.out[0], std::vector<float>(64, 9.0f));
    instance.host.sampleRate = 48000.0f;
    failed.context.frames = -5;
    Instance::render(failed.context);
    EXPECT_EQ(failed.out[0], std::vector<float>(64, 9.0f));
    tessix::aax::AAXClient::renderCallback(nullptr, nullptr);
}

TEST_F(Render, AFailingTransportKeepsTheDefaults)
{
    Instance instance;
    instance.host.failTransport = true;
    instance.host.samplePosition = 777;
    Buffers b(2, 2, 32);
    instance.fillInstanceField(b.context);
    Instance::render(b.context);
    ASSERT_FALSE(instance.client().chunks.empty());
    EXPECT_EQ(instance.client().chunks[0].position, 0);
    instance.host.failTransport = false;
    Instance::render(b.context);
    EXPECT_EQ(instance.client().chunks.back().position, 777);
}

TEST_F(Render, AnUninitializedInstanceRendersNothing)
{
    Instance instance(false);
    Buffers b(2, 2, 32);
    instance.fillInstanceField(b.context);
    Instance::render(b.context);
    EXPECT_EQ(b.out[0], std::vector<float>(32, 9.0f));
}

} // namespace
