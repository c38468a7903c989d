// The render callback: resets and latency reports, blocks longer than the output buffers, MIDI,
// transport, the master bypass and the records it must skip.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tessix/aax/aaxclient.h"
#include "tessix/aax/aaxentry.h"
#include "tests/tessix/aax/aax_test_client.h"

namespace
{

using namespace aaxtest;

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

TEST_F(Render, BypassCopiesInputsAndSilencesTheRest)
{
    Instance instance;
    instance.host.inputStem = int32_t(kStemMono);
    ASSERT_EQ(
        instance.params->table->setParameterNormalizedValue(instance.params, "MasterBypassID", 1.0),
        kSuccess);
    Buffers b(1, 2, 1500);
    instance.fillInstanceField(b.context);
    Instance::render(b.context);
    EXPECT_EQ(b.out[0], b.in[0]);
    EXPECT_EQ(b.out[1], std::vector<float>(1500, 0.0f));
    EXPECT_TRUE(instance.client().chunks.empty());
}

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
