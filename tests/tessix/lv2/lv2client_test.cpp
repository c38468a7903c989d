/*
 * Drives LV2Client, the LV2 binding around a Client, through the calls an LV2 host makes:
 * instantiate with features, connect_port, activate, run, and the UI entry points. Host owns a
 * ProbeClient and the LV2Client wrapped around it. It builds the feature and options arrays,
 * connects one float per parameter port, exactly sized audio buffers and an event sequence, and
 * clears the sequence after each run. The tests cover port numbering, the block length, splitting
 * long runs into chunks, control ports, MIDI and time events, outgoing MIDI, and the editor's
 * open, gesture and resize paths, including resize requests made from another thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include "tessix/client/params.h"
#include "tessix/core/thread.h"
#include "tessix/lv2/lv2_test_client.h"
#include "tessix/lv2/lv2client.h"
#include "tessix/lv2/lv2entry.h"
#include "tessix/lv2/urid_map_fixture.h"

using namespace tessix;
using namespace lv2test;

// Defines tessix::createPluginClient for the test program; each call gives a new ProbeClient built
// from factoryOptions.
Client* tessix::createPluginClient() noexcept
{
    return mallocNew<ProbeClient>();
}

namespace {

/// Counts value changes of a parameter.
class ChangeCounter : public IParameterListener
{
public:
    // Counts every change notification and ignores the other callbacks.
    void onParameterChanged(Parameter*) override { ++changes; }
    void onBeginParameterEdit(Parameter*) override {}
    void onEndParameterEdit(Parameter*) override {}
    void onBeginParameterHover(Parameter*) override {}
    void onEndParameterHover(Parameter*) override {}
    int changes = 0;
};

/// A host around one `LV2Client`: features, control values, audio buffers of exactly the
/// block size (so the address sanitizer sees any overrun) and an event sequence.
class Host
{
public:
    struct Setup
    {
        ProbeOptions options;
        // An index into options.layouts; 3 picks (2, 2) in the default list.
        int layout = 3; // (2, 2)
        double sampleRate = 48000.0;
        int32_t maxBlockLength = 0; // 0: not announced
        bool withMap = true;
    };

    explicit Host(Setup setup)
        : setup_(setup)
        , events_(map_, 8192)
    {
        // The client is made here rather than through createPluginClient, so each test's own
        // options reach it.
        ProbeClient* client = mallocNew<ProbeClient>(setup.options);
        probe = client;
        LegalIO io = setup.options.layouts[size_t(setup.layout)];
        plugin = mallocNew<LV2Client>(client, io, setup.layout);

        // The option's value points at this member, so the value lives as long as the Host.
        blockLength_ = setup.maxBlockLength;
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, map_.map(LV2_BUF_SIZE__maxBlockLength),
                            sizeof(int32_t), map_.map(LV2_ATOM__Int), &blockLength_});
        // An all-zero entry ends the options array.
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        // data() is taken after both pushes, so no later growth moves the array under the pointer.
        optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
        mapFeature_ = {LV2_URID__map, map_.feature()};
        // Leaving out the map feature models a host without urid:map. The options feature is sent
        // only when a block length is announced.
        if (setup.withMap)
            features_.push_back(&mapFeature_);
        if (setup.maxBlockLength != 0)
            features_.push_back(&optionsFeature_);
        // The features array is null-terminated.
        features_.push_back(nullptr);
        instantiated = plugin->instantiate(setup.sampleRate, features_.data());

        const LV2PortLayout& ports = plugin->ports();
        controls.assign(ports.numParams, 0.0f);
        for (uint32_t i = 0; i < ports.numParams; ++i)
        {
            // Ports start at the parameters' current normalized values, so the first run finds
            // nothing changed.
            controls[i] = float(client->param(int(i))->getNormalized());
            plugin->connect_port(i, &controls[i]);
        }
        inputs.resize(ports.numInputs);
        outputs.resize(ports.numOutputs);
        // The latency output is connected only when the layout has one; latency stays -1 until the
        // plugin writes it.
        if (ports.hasLatencyPort())
            plugin->connect_port(ports.latencyPort(), &latency);
        plugin->connect_port(ports.eventInputPort(), events_.sequence());
    }

    ~Host() { destroyFree(plugin); }

    /// Fills input channel c with c + 1 + i / 1000 and connects fresh buffers of n frames.
    void prepare(uint32_t n)
    {
        const LV2PortLayout& ports = plugin->ports();
        for (uint32_t c = 0; c < ports.numInputs; ++c)
        {
            // A 0-frame run still gets a one-element buffer, so the pointer handed over is never
            // null.
            inputs[c] = std::make_unique<float[]>(n == 0 ? 1 : n);
            for (uint32_t i = 0; i < n; ++i)
                inputs[c][i] = float(c + 1) + float(i) / 1000.0f;
            plugin->connect_port(ports.firstInput() + c, inputs[c].get());
        }
        for (uint32_t c = 0; c < ports.numOutputs; ++c)
        {
            outputs[c] = std::make_unique<float[]>(n == 0 ? 1 : n);
            for (uint32_t i = 0; i < n; ++i)
                outputs[c][i] = -99.0f;
            plugin->connect_port(ports.firstOutput() + c, outputs[c].get());
        }
    }

    /// Input channel c scaled by `gain`, as the probe writes it to output c.
    float expected(uint32_t c, uint32_t i, double gain) const
    {
        uint32_t numIn = plugin->ports().numInputs;
        // Mirrors the probe: outputs past the last input copy the last input.
        uint32_t from = c < numIn ? c : numIn - 1;
        return float((float(from + 1) + float(i) / 1000.0f) * gain);
    }

    void run(uint32_t n)
    {
        plugin->run(n);
        // Events belong to one run only; clearing them keeps the next run from seeing them again.
        events_.clear();
    }

    SequenceBuilder& events() { return events_; }
    UridMap& map() { return map_; }

    ProbeClient* probe = nullptr;
    LV2Client* plugin = nullptr;
    bool instantiated = false;
    std::vector<float> controls;
    std::vector<std::unique_ptr<float[]>> inputs, outputs;
    float latency = -1.0f;

private:
    Setup setup_;
    UridMap map_;
    SequenceBuilder events_;
    int32_t blockLength_ = 0;
    std::vector<LV2_Options_Option> options_;
    LV2_Feature optionsFeature_{}, mapFeature_{};
    std::vector<const LV2_Feature*> features_;
};

// The default setup except for the announced block length.
Host::Setup setupWith(int32_t maxBlockLength)
{
    Host::Setup s;
    s.maxBlockLength = maxBlockLength;
    return s;
}

} // namespace

TEST(LV2Ports, NumberingOfEveryKind)
{
    // 38 parameters, 2 inputs and 2 outputs give parameters 0..37, inputs 38-39 and outputs 40-41,
    // then latency 42, event input 43 and event output 44. Port 45 and above resolve to none.
    LV2PortLayout stereo{38, 2, 2};
    const struct
    {
        uint32_t port;
        LV2PortKind kind;
        uint32_t index;
    } cases[] = {
        {0, LV2PortKind::parameter, 0},   {37, LV2PortKind::parameter, 37},
        {38, LV2PortKind::audioInput, 0}, {39, LV2PortKind::audioInput, 1},
        {40, LV2PortKind::audioOutput, 0}, {41, LV2PortKind::audioOutput, 1},
        {42, LV2PortKind::latency, 0},    {43, LV2PortKind::eventInput, 0},
        {44, LV2PortKind::eventOutput, 0}, {45, LV2PortKind::none, 0},
        {0xFFFFFFFFu, LV2PortKind::none, 0},
    };
    for (const auto& c : cases)
    {
        LV2Port p = stereo.resolve(c.port);
        EXPECT_EQ(p.kind, c.kind) << c.port;
        EXPECT_EQ(p.index, c.index) << c.port;
    }
    // With no outputs there is no latency port, so the event ports move down: 4 parameters and 1
    // input put the event input at 5 and the event output at 6.
    LV2PortLayout noOutputs{4, 1, 0};
    EXPECT_FALSE(noOutputs.hasLatencyPort());
    EXPECT_EQ(noOutputs.eventInputPort(), 5u);
    EXPECT_EQ(noOutputs.resolve(5).kind, LV2PortKind::eventInput);
    EXPECT_EQ(noOutputs.resolve(6).kind, LV2PortKind::eventOutput);
    EXPECT_EQ(noOutputs.resolve(7).kind, LV2PortKind::none);
}

TEST(LV2Instance, RejectsUnusableSampleRates)
{
    // 1e-300 and 0.5 are positive, but below 1 Hz once kept as a float.
    for (double rate : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(),
                        1e-300, 0.5})
    {
        Host::Setup s;
        s.sampleRate = rate;
        // The Host is built anyway, so the failed instance can still be driven like a live one.
        Host host(s);
        EXPECT_FALSE(host.instantiated) << rate;
        // A host that ignores the failure gets no crash, silence in its buffers instead of
        // what they held, and a latency it can read.
        host.prepare(16);
        host.run(16);
        for (const auto& out : host.outputs)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(out[size_t(i)], 0.0f) << rate;
        EXPECT_EQ(host.latency, 0.0f) << rate;
    }
}

TEST(LV2Instance, BlockLengthComesFromTheOptionOr512)
{
    const struct
    {
        int32_t announced;
        int32_t expected;
    } cases[] = {{0, 512}, {256, 256}, {8192, 8192}, {-4, 512}, {1 << 30, 65536}};
    for (const auto& c : cases)
    {
        Host host(setupWith(c.announced));
        ASSERT_TRUE(host.instantiated);
        EXPECT_EQ(host.plugin->maxBlockSize(), c.expected) << c.announced;
        // activate resets the client once with the block length, the rate and the (2, 2) channel
        // counts.
        host.plugin->activate();
        ASSERT_EQ(host.probe->resets.size(), 1u);
        EXPECT_EQ(host.probe->resets[0].maxFrames, c.expected);
        EXPECT_EQ(host.probe->resets[0].sampleRate, 48000.0);
        EXPECT_EQ(host.probe->resets[0].numInputs, 2);
        EXPECT_EQ(host.probe->resets[0].numOutputs, 2);
    }
}

class LV2Blocks : public ::testing::TestWithParam<uint32_t>
{
};

TEST_P(LV2Blocks, EveryFrameProcessedOnceWithoutOverrun)
{
    const uint32_t n = GetParam();
    // 0 falls back to 512, 64 forces many chunks, and 8192 takes most sizes whole.
    for (int32_t announced : {0, 64, 8192})
    {
        Host host(setupWith(announced));
        host.plugin->activate();
        host.prepare(n);
        host.run(n);
        // For n = 1000 and a limit of 64 this is fifteen chunks of 64 and one of 40.
        const uint32_t limit = uint32_t(host.plugin->maxBlockSize());
        uint32_t total = 0;
        int64_t expectPosition = 0;
        for (const Chunk& chunk : host.probe->chunks)
        {
            EXPECT_LE(uint32_t(chunk.frames), limit);
            // The chunks' sample positions run on from 0 without gaps, so no frame is skipped or
            // repeated.
            EXPECT_EQ(chunk.samplePosition, expectPosition);
            expectPosition += chunk.frames;
            total += uint32_t(chunk.frames);
        }
        EXPECT_EQ(total, n) << "announced " << announced;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(host.outputs[c][i], host.expected(c, i, 1.0))
                    << "channel " << c << " frame " << i << " announced " << announced;
        EXPECT_EQ(host.probe->resets.size(), 1u) << "long blocks are chunked, not reset";
        // After the run the transport has moved on by the whole n frames.
        EXPECT_EQ(host.plugin->transport().samplePosition, int64_t(n));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LV2Blocks,
                         ::testing::Values(1u, 2u, 63u, 64u, 65u, 511u, 512u, 513u, 1000u,
                                           4096u, 8191u, 8192u));

TEST(LV2Instance, InPlaceBuffersAndUnconnectedPorts)
{
    Host host(setupWith(0));
    host.plugin->activate();
    const uint32_t n = 700;
    host.prepare(n);
    // Output 0 shares input 0's buffer; input 1 and output 1 are not connected.
    host.plugin->connect_port(host.plugin->ports().firstOutput(), host.inputs[0].get());
    host.plugin->connect_port(host.plugin->ports().firstInput() + 1, nullptr);
    host.plugin->connect_port(host.plugin->ports().firstOutput() + 1, nullptr);
    // Processing in place at gain 1 must leave input 0's buffer holding its own values, and the
    // unconnected ports must not cause a crash.
    host.run(n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(host.inputs[0][i], host.expected(0, i, 1.0)) << i;
}

TEST(LV2Instance, AnInputDisconnectedLaterIsSilence)
{
    Host::Setup s;
    // One input and one output, so firstInput is the only input port.
    s.options.layouts = {{1, 1}};
    s.layout = 0;
    Host host(s);
    host.plugin->activate();
    host.prepare(64);
    host.run(64);
    EXPECT_EQ(host.outputs[0][10], host.expected(0, 10, 1.0));
    host.plugin->connect_port(host.plugin->ports().firstInput(), nullptr);
    host.run(64);
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(host.outputs[0][i], 0.0f) << i;
}

TEST(LV2Instance, ResetsOnActivateOrOnTheFirstRunOnly)
{
    Host host(setupWith(0));
    host.prepare(32);
    host.run(32); // never activated: the first run resets
    host.run(32);
    EXPECT_EQ(host.probe->resets.size(), 1u);
    // activate resets again, and each of the three runs reached processAudio as one chunk.
    host.plugin->activate();
    host.run(32);
    EXPECT_EQ(host.probe->resets.size(), 2u);
    EXPECT_EQ(host.probe->chunks.size(), 3u);
}

TEST(LV2Instance, LatencyPortWrittenEveryRun)
{
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        Host::Setup s;
        s.sampleRate = rate;
        Host host(s);
        host.plugin->activate();
        host.prepare(16);
        host.run(16);
        // The rate divided by 100 and truncated: 44100 gives 441.
        EXPECT_EQ(host.latency, float(int(rate / 100.0)));
        host.latency = -1.0f;
        // A 0-frame run still writes the latency.
        host.run(0);
        EXPECT_EQ(host.latency, float(int(rate / 100.0)));
    }
}

TEST(LV2Controls, ClampedChangedOnlyAndNaNIgnored)
{
    Host host(setupWith(0));
    host.plugin->activate();
    ChangeCounter counter;
    Parameter* third = host.probe->param(kThird);
    // The listener counts only real value changes of the Third parameter.
    third->addListener(&counter);
    host.prepare(8);

    host.run(8); // ports hold the current values: nothing is applied
    EXPECT_EQ(counter.changes, 0);

    const struct
    {
        float port;
        int changes;
        double normalized;
    } steps[] = {
        {1.7f, 1, 1.0},                               // clamped to 1
        {1.7f, 1, 1.0},                               // unchanged: no call
        {std::nanf(""), 1, 1.0},                      // ignored
        {-3.0f, 2, 0.0},                              // clamped to 0
        {std::numeric_limits<float>::infinity(), 3, 1.0},
        {0.25f, 4, 0.25},
    };
    // Control ports carry normalized values. Out-of-range values are clamped to 0 .. 1, NaN is
    // skipped, and a value equal to the current one sends no change.
    for (const auto& step : steps)
    {
        host.controls[kThird] = step.port;
        host.run(8);
        EXPECT_EQ(counter.changes, step.changes) << step.port;
        EXPECT_DOUBLE_EQ(third->getNormalized(), step.normalized) << step.port;
    }
    third->removeListener(&counter);
}

TEST(LV2Controls, GainAutomationReachesTheAudio)
{
    Host host(setupWith(0));
    host.plugin->activate();
    host.prepare(100);
    host.controls[kGain] = 0.25f; // plain 0.5
    host.run(100);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(host.outputs[0][i], host.expected(0, i, 0.5));
}

TEST(LV2Controls, PortIndicesOutsideTheTableAreIgnored)
{
    Host host(setupWith(0));
    float stray = 0.9f;
    // numPorts() is one past the last port. These connections are ignored, so Gain keeps its
    // default of 0.5 normalized.
    for (uint32_t port : {host.plugin->ports().numPorts(), 1000u, 0xFFFFFFFFu})
        host.plugin->connect_port(port, &stray);
    host.plugin->activate();
    host.prepare(16);
    host.run(16);
    EXPECT_DOUBLE_EQ(host.probe->param(kGain)->getNormalized(), 0.5);
}

TEST(LV2Events, MidiKeepsItsTimeAcrossChunks)
{
    // A block of 512 and a 1024-frame run give two chunks, and MIDI offsets are relative to each
    // chunk.
    Host host(setupWith(512));
    host.plugin->activate();
    host.prepare(1024);
    host.events().midi(-5, {0x90, 60, 100});
    host.events().midi(100, {0x80, 60, 0});
    host.events().midi(700, {0x90, 62, 90});
    host.events().midi(701, {0x90, 64, 90, 0}); // four bytes: dropped
    host.events().midi(5000, {0xC0, 3});          // past the block: its last frame
    host.run(1024);
    const auto& chunks = host.probe->chunks;
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(chunks[0].midi.size(), 2u);
    EXPECT_EQ(chunks[0].midi[0].offset, 0);
    EXPECT_EQ(chunks[0].midi[0].data1, 60);
    EXPECT_EQ(chunks[0].midi[1].offset, 100);
    ASSERT_EQ(chunks[1].midi.size(), 2u);
    // Time 700 in the run lands in the second chunk at 700 - 512 = 188.
    EXPECT_EQ(chunks[1].midi[0].offset, 700 - 512);
    EXPECT_EQ(chunks[1].midi[0].data1, 62);
    // 5000 is clamped to 1023, the run's last frame, which is 511 in the second chunk.
    EXPECT_EQ(chunks[1].midi[1].offset, 511);
    EXPECT_EQ(chunks[1].midi[1].statusByte, 0xC0);
    EXPECT_EQ(chunks[1].midi[1].data2, 0);
}

/// The notes still held after every MIDI message the probe was handed, in order.
static std::vector<int> heldNotes(const std::vector<Chunk>& chunks)
{
    std::vector<int> held;
    for (const Chunk& chunk : chunks)
        for (const MidiMessage& m : chunk.midi)
        {
            // Only note-on and note-off count, on any channel.
            int kind = m.statusByte & 0xF0;
            if (kind != 0x80 && kind != 0x90)
                continue;
            // Erasing first means a repeated note-on is held once, and a note-on with velocity 0
            // acts as a note-off.
            std::erase(held, int(m.data1));
            if (kind == 0x90 && m.data2 > 0)
                held.push_back(m.data1);
        }
    return held;
}

/// A note-off that comes in a run of 0 frames, at the times a host may give it there.
class LV2ZeroFrameRun : public ::testing::TestWithParam<int64_t>
{
};

TEST_P(LV2ZeroFrameRun, NoteOffIsQueuedForTheNextBlock)
{
    Host host(setupWith(512));
    host.plugin->activate();
    host.prepare(64);
    host.events().midi(10, {0x90, 60, 100});
    host.run(64);
    ASSERT_EQ(heldNotes(host.probe->chunks), std::vector<int>{60});

    host.events().midi(GetParam(), {0x80, 60, 0});
    // A 0-frame run has no frame to deliver the note-off in.
    host.run(0);

    host.events().midi(0, {0xB0, 7, 90}); // the next block's own event at the same frame
    host.run(64);
    std::vector<MidiMessage> later;
    for (size_t k = 1; k < host.probe->chunks.size(); ++k)
        for (const MidiMessage& m : host.probe->chunks[k].midi)
            later.push_back(m);
    // The later chunks hold the queued note-off first, then the block's own controller event, both
    // at offset 0.
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].statusByte, 0x80);
    EXPECT_EQ(later[0].data1, 60);
    EXPECT_EQ(later[0].offset, 0); // a 0-frame run has no later frame to keep
    EXPECT_EQ(later[1].statusByte, 0xB0);
    EXPECT_EQ(later[1].offset, 0);
    EXPECT_TRUE(heldNotes(host.probe->chunks).empty());

    host.run(64); // nothing is handed twice
    EXPECT_TRUE(host.probe->chunks.back().midi.empty());
}

// -5, 0, 7 and 5000 must all come out at offset 0.
INSTANTIATE_TEST_SUITE_P(EventTimes, LV2ZeroFrameRun, ::testing::Values(-5, 0, 7, 5000));

TEST(LV2Events, PositionSetsTheTransport)
{
    Host host(setupWith(0));
    host.plugin->activate();
    host.prepare(64);
    // Before any position event the transport is at 120 BPM and playing.
    EXPECT_EQ(host.plugin->transport().tempo, 120.0);
    EXPECT_TRUE(host.plugin->transport().isPlaying);

    host.events().position(0, {LV2_ATOM__Float, 98.5}, {LV2_ATOM__Double, 1000.9},
                           {LV2_ATOM__Float, 0.0});
    host.run(64);
    ASSERT_EQ(host.probe->chunks.size(), 1u);
    EXPECT_EQ(host.probe->chunks[0].tempo, 98.5);
    EXPECT_EQ(host.probe->chunks[0].samplePosition, 1000);
    EXPECT_FALSE(host.probe->chunks[0].isPlaying);
    // 1000 plus the 64 frames of the run.
    EXPECT_EQ(host.plugin->transport().samplePosition, 1064);

    host.run(64); // no event: the position runs on
    EXPECT_EQ(host.probe->chunks[1].samplePosition, 1064);
    EXPECT_EQ(host.probe->chunks[1].tempo, 98.5);
}

TEST(LV2Events, TruncatedSequenceKeepsTheEventsBeforeTheCut)
{
    Host host(setupWith(0));
    host.plugin->activate();
    host.prepare(64);
    host.events().midi(1, {0x90, 60, 100});
    host.events().midi(2, {0x90, 61, 100});
    // The host claims a body size that cuts the second event in half.
    host.events().sequence()->atom.size = 8 + 24 + 12;
    // 8 + 24 + 12 keeps the body header and the first event (16 + 8 padded), then only 12 of the
    // second event's 16 header bytes, so only the first note is delivered.
    host.run(64);
    ASSERT_EQ(host.probe->chunks.size(), 1u);
    ASSERT_EQ(host.probe->chunks[0].midi.size(), 1u);
    EXPECT_EQ(host.probe->chunks[0].midi[0].data1, 60);
}

TEST(LV2Events, HostWithoutURIDMapRunsWithoutMidiOrTime)
{
    Host::Setup s;
    s.withMap = false;
    s.maxBlockLength = 2048; // without a map the option cannot be read either
    Host host(s);
    ASSERT_TRUE(host.instantiated);
    EXPECT_FALSE(host.plugin->hasURIDMap());
    EXPECT_EQ(host.plugin->maxBlockSize(), 512);
    host.plugin->activate();
    host.prepare(1000);
    host.events().midi(3, {0x90, 60, 100});
    host.events().position(0, {LV2_ATOM__Double, 60.0}, {}, {});
    host.run(1000);
    // With no map no event can be recognised: no MIDI reaches the probe and the tempo stays at the
    // 120 default.
    for (const Chunk& chunk : host.probe->chunks)
    {
        EXPECT_TRUE(chunk.midi.empty());
        EXPECT_EQ(chunk.tempo, 120.0);
    }
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(host.outputs[1][i], host.expected(1, i, 1.0));
}

TEST(LV2Events, OutgoingMidiWithinTheHostsCapacity)
{
    Host::Setup s;
    // With sendsMIDI set, each incoming message is echoed to the event output.
    s.options.sendsMIDI = true;
    s.maxBlockLength = 64;
    Host host(s);
    host.plugin->activate();
    // Room for two events of 24 bytes after the 8-byte body header.
    std::vector<uint64_t> out(16, 0);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(out.data());
    // The host sets atom.size to the space it offers; after the run it holds the size actually
    // written.
    sequence->atom.size = 8 + 2 * 24;
    host.plugin->connect_port(host.plugin->ports().eventOutputPort(), sequence);
    host.prepare(128);
    host.events().midi(10, {0x90, 60, 100});
    host.events().midi(70, {0x90, 61, 100});
    // Three events but room for only two, so the event at frame 80 is dropped.
    host.events().midi(80, {0x90, 62, 100});
    host.run(128);
    EXPECT_EQ(sequence->atom.size, 8u + 2 * 24);
    EXPECT_EQ(sequence->atom.type, host.map().map(LV2_ATOM__Sequence));
    // sequence + 1 skips the 16 bytes of atom header and sequence body header and lands on the
    // first event.
    auto* first = reinterpret_cast<const LV2_Atom_Event*>(sequence + 1);
    EXPECT_EQ(first->time.frames, 10);
    EXPECT_EQ(first->body.size, 3u);
    // Events are 24 bytes apart: a 16-byte header plus 3 bytes padded to 8.
    auto* second = reinterpret_cast<const LV2_Atom_Event*>(reinterpret_cast<const uint8_t*>(first)
                                                           + 24);
    EXPECT_EQ(second->time.frames, 70); // the second chunk's offset is added back
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(second + 1)[1], 61);
}

namespace {

// Tells threads apart: each thread has a copy of its own, at an address of its own. (The Windows
// builds' thread model has neither std::thread nor std::this_thread.)
thread_local char tThreadMarker = 0;

const void* currentThreadMarker()
{
    // The address differs per thread, since each thread has its own tThreadMarker.
    return &tThreadMarker;
}

// Runs `callable` on a thread of the core's and waits for it to end. Checks belong after the
// call, on the test's thread, where a fatal one also ends the test.
template <class F> void runOnAnotherThread(F callable)
{
    Thread thread;
    // The context is the address of callable in this stack frame; joining keeps that frame alive
    // until the thread is done with it.
    thread.start([](void* context) { (*static_cast<F*>(context))(); }, &callable);
    thread.join();
}

struct UIRecorder
{
    std::vector<std::pair<uint32_t, float>> writes;
    std::vector<std::pair<uint32_t, bool>> touches;
    std::vector<std::pair<int, int>> resizes;
    std::vector<const void*> resizeThreads;
    int resizeAnswer = 0;

    static void write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                      const void* buffer)
    {
        // A control write must be one float (4 bytes) sent with protocol 0.
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(protocol, 0u);
        static_cast<UIRecorder*>(controller)
            ->writes.push_back({port, *static_cast<const float*>(buffer)});
    }
    static void touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        static_cast<UIRecorder*>(handle)->touches.push_back({port, grabbed});
    }
    static int resize(LV2UI_Feature_Handle handle, int width, int height)
    {
        auto* self = static_cast<UIRecorder*>(handle);
        self->resizes.push_back({width, height});
        // The calling thread is noted, so a test can check which thread the host was called on.
        self->resizeThreads.push_back(currentThreadMarker());
        // 0 tells the plugin the resize worked; a test sets 1 to make requestResize fail.
        return self->resizeAnswer;
    }
};

} // namespace

TEST(LV2Editor, OpensReportsItsSizeAndForwardsGestures)
{
    Host host(setupWith(0));
    UIRecorder recorder;
    LV2UI_Touch touch{&recorder, UIRecorder::touch};
    LV2UI_Resize resize{&recorder, UIRecorder::resize};
    int parentWindow = 0;
    LV2_Feature touchFeature{LV2_UI__touch, &touch};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    LV2_Feature parentFeature{LV2_UI__parent, &parentWindow};
    // The parent window pointer must reach openUI unchanged.
    const LV2_Feature* features[] = {&parentFeature, &touchFeature, &resizeFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    // instantiateUI opens the editor, hands back its handle as the widget and reports the editor's
    // size through the resize feature.
    ASSERT_TRUE(host.plugin->instantiateUI(UIRecorder::write, &recorder, &widget, features));
    EXPECT_EQ(widget, reinterpret_cast<void*>(uintptr_t(0xED170)));
    ASSERT_NE(host.probe->editor, nullptr);
    EXPECT_EQ(host.probe->editor->lastParent, &parentWindow);
    ASSERT_EQ(recorder.resizes.size(), 1u);
    EXPECT_EQ(recorder.resizes[0], std::make_pair(666, 638));

    // An editor gesture: touch, write, release.
    Parameter* gain = host.probe->param(kGain);
    // The parameter index equals the port index, so the touches and the write use port kGain.
    gain->beginParamEdit();
    static_cast<FloatParameter*>(gain)->setFromGUINormalized(0.75);
    gain->endParamEdit();
    ASSERT_EQ(recorder.touches.size(), 2u);
    EXPECT_EQ(recorder.touches[0], std::make_pair(uint32_t(kGain), true));
    EXPECT_EQ(recorder.touches[1], std::make_pair(uint32_t(kGain), false));
    ASSERT_EQ(recorder.writes.size(), 1u);
    EXPECT_EQ(recorder.writes[0].first, uint32_t(kGain));
    EXPECT_FLOAT_EQ(recorder.writes[0].second, 0.75f);

    // requestResize is true only when the host's resize answers 0.
    EXPECT_TRUE(host.plugin->requestResize(800, 700));
    recorder.resizeAnswer = 1;
    EXPECT_FALSE(host.plugin->requestResize(800, 700));
    EXPECT_EQ(host.plugin->getPluginFormat(), PluginFormat::lv2);
    EXPECT_EQ(host.plugin->getDAW(), DAW::unknown);

    host.plugin->cleanupUI();
    EXPECT_EQ(host.probe->editor->closes, 1);
}

TEST(LV2Editor, OnceTheHostCallsIdleSizeRequestsReachItOnItsOwnThread)
{
    Host host(setupWith(0));
    UIRecorder recorder;
    LV2UI_Resize resize{&recorder, UIRecorder::resize};
    LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature* features[] = {&resizeFeature, nullptr};
    // No widget pointer is passed here, but the resize feature is kept for requests.
    ASSERT_TRUE(host.plugin->instantiateUI(UIRecorder::write, &recorder, nullptr, features));

    // The editor asks from its window's thread. Before the first idle call the host is asked
    // at once, as a host without the idle interface must be.
    bool accepted = false;
    runOnAnotherThread([&] { accepted = host.plugin->requestResize(800, 700); });
    EXPECT_TRUE(accepted);
    ASSERT_EQ(recorder.resizes.size(), 1u);

    // The first idleUI switches resize requests to being held until the next idle call.
    EXPECT_EQ(host.plugin->idleUI(), 0);
    recorder.resizes.clear();
    recorder.resizeThreads.clear();
    // A drag asks for several sizes between two idle calls: the host hears only the latest,
    // from the idle call's thread.
    bool answers[3] = {};
    runOnAnotherThread(
        [&]
        {
            answers[0] = host.plugin->requestResize(833, 798);
            answers[1] = host.plugin->requestResize(999, 957);
            // A width of 0 is refused at once and does not replace the held 999 x 957.
            answers[2] = host.plugin->requestResize(0, 957);
        });
    EXPECT_TRUE(answers[0]);
    EXPECT_TRUE(answers[1]);
    EXPECT_FALSE(answers[2]);
    EXPECT_TRUE(recorder.resizes.empty());
    EXPECT_EQ(host.plugin->idleUI(), 0);
    ASSERT_EQ(recorder.resizes.size(), 1u);
    EXPECT_EQ(recorder.resizes[0], std::make_pair(999, 957));
    // The host hears the request on this thread, where idleUI ran, not on the editor's thread.
    EXPECT_EQ(recorder.resizeThreads[0], currentThreadMarker());
    EXPECT_EQ(host.plugin->idleUI(), 0);
    EXPECT_EQ(recorder.resizes.size(), 1u) << "a request is handed over once";

    // A new editor starts over: its host may not call idle.
    ASSERT_TRUE(host.plugin->instantiateUI(UIRecorder::write, &recorder, nullptr, features));
    EXPECT_TRUE(host.plugin->requestResize(666, 638));
    EXPECT_EQ(recorder.resizes.back(), std::make_pair(666, 638));
}

TEST(LV2Editor, MissingFeaturesAreNeverCalled)
{
    Host host(setupWith(0));
    const LV2_Feature* none[] = {nullptr};
    LV2UI_Widget widget = nullptr;
    // With no write function, no controller and no features, the UI still opens.
    ASSERT_TRUE(host.plugin->instantiateUI(nullptr, nullptr, &widget, none));
    EXPECT_FALSE(host.plugin->requestResize(100, 100));
    Parameter* gain = host.probe->param(kGain);
    gain->beginParamEdit(); // no touch, no write function: nothing is called
    static_cast<FloatParameter*>(gain)->setFromGUINormalized(0.5);
    gain->endParamEdit();
    // Out-of-range indices must be ignored rather than forwarded to the host.
    host.plugin->beginParamEdit(-1);
    host.plugin->paramAutomate(1000, 0.5f);
}

TEST(LV2Editor, NullWidgetOpensNothing)
{
    Host host(setupWith(0));
    const LV2_Feature* none[] = {nullptr};
    // Without a widget pointer the call succeeds but no editor is created.
    EXPECT_TRUE(host.plugin->instantiateUI(nullptr, nullptr, nullptr, none));
    EXPECT_EQ(host.probe->editor, nullptr);
}

TEST(LV2Editor, AClientWithoutEditorFailsCleanly)
{
    Host::Setup s;
    s.options.editorOpens = false;
    Host host(s);
    const LV2_Feature* none[] = {nullptr};
    LV2UI_Widget widget = nullptr;
    // createGraphics gives null, so the UI fails and the widget is left null.
    EXPECT_FALSE(host.plugin->instantiateUI(nullptr, nullptr, &widget, none));
    EXPECT_EQ(widget, nullptr);
    // cleanupUI after a failed open must be harmless, and audio must still run afterwards.
    host.plugin->cleanupUI();
    host.plugin->activate();
    host.prepare(32);
    host.run(32);
    EXPECT_EQ(host.outputs[0][31], host.expected(0, 31, 1.0));
}
