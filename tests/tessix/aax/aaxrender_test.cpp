// The render callback: resets and latency reports, blocks longer than the output buffers, MIDI,
// transport, the master bypass (what it lets out, and what the client still gets while it is
// on) and the records it must skip.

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

TEST_F(Render, BypassCopiesInputsAndSilencesTheRestAndKeepsTheClientsOutputAway)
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
    EXPECT_EQ(b.out[0], b.in[0]);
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

TEST_P(BypassAudio, SwitchingOffPlaysWhatAnUnbypassedRunPlays)
{
    const BypassSpan& span = GetParam();
    const int kBlocks = span.firstBypassed + span.bypassedBlocks + 3;
    Instance bypassed;
    Instance reference;
    for (int k = 0; k < kBlocks; ++k)
    {
        bool on = k >= span.firstBypassed && k < span.firstBypassed + span.bypassedBlocks;
        setBypass(bypassed, on);
        // A steady tone whose phase goes on across blocks: old audio would not line up.
        Buffers b(2, 2, span.frames);
        Buffers r(2, 2, span.frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < span.frames; ++i)
            {
                double n = double(k) * span.frames + i;
                float x = float(0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * n / 48000.0 + c));
                b.in[size_t(c)][size_t(i)] = x;
                r.in[size_t(c)][size_t(i)] = x;
            }
        bypassed.fillInstanceField(b.context);
        reference.fillInstanceField(r.context);
        Instance::render(b.context);
        Instance::render(r.context);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < span.frames; ++i)
            {
                float expected = on ? b.in[size_t(c)][size_t(i)] : r.out[size_t(c)][size_t(i)];
                ASSERT_EQ(b.out[size_t(c)][size_t(i)], expected)
                    << "block " << k << (on ? " (bypassed)" : "") << " channel " << c << " frame "
                    << i;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, BypassAudio,
                         testing::Values(BypassSpan{256, 2, 1}, BypassSpan{256, 3, 4},
                                         BypassSpan{64, 5, 1}, BypassSpan{1500, 1, 2}));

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
