// The VST3 audio path: sub-blocks, sample-accurate parameter queues, MIDI in and out, bypass
// with its latency delay, resets, transport, and the host input it must survive.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "tests/tessix/vst3/vst3_instance.h"

namespace
{

using namespace vst3test;
using Points = std::vector<std::pair<int32_t, double>>;

// A 1000-frame block with a 512-frame maximum reaches the client as 512 then 488 frames. Chunk
// positions start at projectTimeSamples 1000 and advance by the first chunk to 1512. The fake
// client doubles its input, and tempo and playing state come from the process context.
TEST(Process, AThousandFramesRunAs512And488)
{
    Instance p;
    p.start();
    Block block(2, 2, 1000);
    block.rampInputs();
    block.context.state = kPlaying | kTempoValid;
    block.context.tempo = 140.0;
    block.context.projectTimeSamples = 1000;
    block.data.processContext = &block.context;
    ASSERT_EQ(p->process(&block.data), kResultOk);
    ASSERT_EQ(p.client->chunks.size(), 2u);
    EXPECT_EQ(p.client->chunks[0].frames, 512);
    EXPECT_EQ(p.client->chunks[1].frames, 488);
    EXPECT_EQ(p.client->chunks[0].position, 1000);
    EXPECT_EQ(p.client->chunks[1].position, 1512);
    EXPECT_EQ(p->transport().tempo, 140.0);
    EXPECT_TRUE(p->transport().isPlaying);
    // The second chunk starts reading the host buffer at frame 512.
    EXPECT_FLOAT_EQ(p.client->chunks[1].firstInputSamples[0], block.in[0][512]);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_FLOAT_EQ(block.out[size_t(c)][size_t(i)], 2.0f * block.in[size_t(c)][size_t(i)]);
    // The first process resets the client once with the maximum block size and rate that start set
    // up.
    ASSERT_EQ(p.client->resets.size(), 1u);
    EXPECT_EQ(p.client->resets[0].maxFrames, 512);
    EXPECT_EQ(p.client->resets[0].sampleRate, 48000.0);
}

// Points are (offset, value) pairs queued for parameter id 1. `unreadable` lists point indices the
// fake queue refuses to give.
struct RampCase
{
    const char* what;
    Points points;
    std::vector<int32_t> unreadable;
    double atFirst;  // value during sub-block 0 (position 0)
    double atSecond; // value during sub-block 1 (position 512)
    double after;    // value after the call
};

class Ramp : public testing::TestWithParam<RampCase>
{
};

// A sub-block sees the ramp value at its first frame p: start + (target − start)·(p + 1)/(offset +
// 1). For example, a point (999, 1.0) from 0 gives 1/1000 = 0.001 at p = 0 and 513/1000 = 0.513 at
// p = 512.
TEST_P(Ramp, IsSampledOncePerSubBlock)
{
    const RampCase& c = GetParam();
    Instance p;
    p.start();
    Block block(1, 1, 1000);
    block.changes.queues.emplace_back(1, c.points);
    block.changes.queues.back().unreadable = c.unreadable;
    ASSERT_EQ(p->process(&block.data), kResultOk);
    ASSERT_EQ(p.client->chunks.size(), 2u);
    EXPECT_NEAR(p.client->chunks[0].paramValues[1], c.atFirst, 1e-6);
    EXPECT_NEAR(p.client->chunks[1].paramValues[1], c.atSecond, 1e-6);
    EXPECT_NEAR(p->getParamNormalized(1), c.after, 1e-6);
    EXPECT_EQ(p.client->chunks[0].paramValues[0], 0.0f); // other parameters untouched
}

// Negative offsets act as 0 and offsets past the block as 999. NaN and unreadable points are
// skipped, and values above 1 are clamped to 1. Of two points at one offset, the later holds from
// there on.
INSTANTIATE_TEST_SUITE_P(
    VST3, Ramp,
    testing::Values(
        RampCase{"one point at the end", {{999, 1.0}}, {}, 0.001, 0.513, 1.0},
        RampCase{"point at zero", {{0, 0.5}}, {}, 0.5, 0.5, 0.5},
        RampCase{"same offset twice", {{500, 0.5}, {500, 0.0}}, {}, 0.5 / 501, 0.0, 0.0},
        RampCase{"two segments", {{600, 0.6}, {900, 0.0}}, {}, 0.6 / 601, 513 * 0.6 / 601, 0.0},
        RampCase{"negative offset", {{-50, 0.3}}, {}, 0.3, 0.3, 0.3},
        RampCase{"offset past the block", {{5000, 1.0}}, {}, 0.001, 0.513, 1.0},
        RampCase{"NaN point skipped", {{100, NAN}, {999, 1.0}}, {}, 0.001, 0.513, 1.0},
        RampCase{"unreadable point skipped", {{100, 0.2}, {999, 1.0}}, {0}, 0.001, 0.513, 1.0},
        RampCase{"value clamped", {{100, 2.0}}, {}, 1.0 / 101, 1.0, 1.0},
        RampCase{"no points", {}, {}, 0.0, 0.0, 0.0}),
    [](const testing::TestParamInfo<RampCase>& info)
    {
        // gtest names allow only letters, digits and underscores, so every other character of the
        // description becomes '_'.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Queues for unknown or reserved ids neither fail the call nor stop the bypass queue in the same
// block from taking effect.
TEST(Process, QueuesForUnknownIdsAreIgnored)
{
    Instance p;
    p.start();
    Block block(1, 1, 64);
    block.changes.queues.emplace_back(4, Points{{0, 1.0}});          // beyond the list
    block.changes.queues.emplace_back(0xFFFFFFFF, Points{{0, 1.0}}); // host-reserved
    block.changes.queues.emplace_back(998, Points{{0, 1.0}});        // bypass
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_TRUE(p->isBypassed());
}

// Started as "VSTHost", the component treats queue ids as parameter indices: 0 is bypass, 1 the
// preset, 3 parameter 1. Index 40 matches nothing and 1000 does not reach the bypass. A queue
// value of 1.0 on the preset index selects preset 2.
TEST(Process, VSTHostSendsIndicesInsteadOfIds)
{
    Instance p;
    p.start(u"VSTHost");
    ASSERT_TRUE(p->remapsIds());
    Block block(1, 1, 64);
    block.changes.queues.emplace_back(3, Points{{0, 0.5}});    // index 3 = parameter 1
    block.changes.queues.emplace_back(1, Points{{0, 1.0}});    // index 1 = preset
    block.changes.queues.emplace_back(40, Points{{0, 1.0}});   // index 40 = nothing
    block.changes.queues.emplace_back(1000, Points{{0, 1.0}}); // never the bypass
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_FALSE(p->isBypassed());
    EXPECT_EQ(p->currentPreset(), 2);
    EXPECT_NEAR(p->getParamNormalized(1), 0.5, 1e-6);
    Block bypass(1, 1, 64);
    bypass.changes.queues.emplace_back(0, Points{{0, 1.0}}); // index 0 = bypass
    ASSERT_EQ(p->process(&bypass.data), kResultOk);
    EXPECT_TRUE(p->isBypassed());
    p->setParamValue(998, 0.0); // 998 itself keeps its meaning
    EXPECT_FALSE(p->isBypassed());
}

// With a mono input and a stereo output, the bypass copies the one input to the first output and
// writes zeros to the second.
TEST(Bypass, PassesTheInputAndSilencesFurtherOutputs)
{
    Instance p;
    p.start();
    SpeakerArrangement in = kSpeakerMono;
    SpeakerArrangement out = kSpeakerStereo;
    ASSERT_EQ(p->setBusArrangements(&in, 1, &out, 1), kResultOk);
    ASSERT_EQ(p->setParamNormalized(998, 1.0), kResultOk);
    Block block(1, 2, 700);
    block.rampInputs(0.5f);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    // The client runs on (so its MIDI and history stay current), but its output, twice the
    // input, never reaches the host.
    ASSERT_EQ(p.client->chunks.size(), 2u);
    // The client still receives the host's real input while bypassed.
    EXPECT_EQ(p.client->chunks[0].firstInputSamples[0], block.in[0][0]);
    EXPECT_EQ(block.out[0], block.in[0]);
    EXPECT_EQ(block.out[1], std::vector<float>(700, 0.0f));
}

// With 300 frames of latency, the client's output is delayed by that much, and the bypass path
// delays the input by the same amount. So output[i] is gain · input[i − 300] throughout, with gain
// 1 while bypassed. The +2 offset keeps every input sample non-zero, so a missed or misaligned
// copy cannot pass as silence.
TEST(Bypass, IsDelayedByTheLatencySoTogglingKeepsTheTiming)
{
    const int latency = 300;
    ClientOptions options;
    options.latency = latency;
    options.delayOutput = true;
    Instance p(options);
    p.start();
    // Blocks of 400 frames; the bypass goes on for the second and off for the fourth.
    std::vector<float> input(1600);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.01f * float(i)) + 2.0f;
    std::vector<float> output;
    for (int k = 0; k < 4; ++k)
    {
        ASSERT_EQ(p->setParamNormalized(998, k == 1 || k == 2 ? 1.0 : 0.0), kResultOk);
        Block block(2, 2, 400);
        for (int c = 0; c < 2; ++c)
            std::copy(input.begin() + 400 * k, input.begin() + 400 * (k + 1),
                      block.in[size_t(c)].begin());
        ASSERT_EQ(p->process(&block.data), kResultOk);
        output.insert(output.end(), block.out[0].begin(), block.out[0].end());
    }
    // Every frame is the input of `latency` frames before, times the gain of its path.
    for (size_t i = 0; i < 1600; ++i)
    {
        // The first 300 frames come from an empty delay line and must be zero.
        float expected = i < size_t(latency) ? 0.0f : input[i - size_t(latency)];
        // Gain switches exactly at the block boundaries 400 and 1200, with no crossfade.
        float gain = i >= 400 && i < 1200 ? 1.0f : 2.0f;
        ASSERT_FLOAT_EQ(output[i], gain * expected) << i;
    }
}

// bypassFrom and bypassTo are block indices; blocks is how many blocks the test runs.
struct ToneCase
{
    const char* what;
    int latency;
    int blockFrames;
    int bypassFrom; // first bypassed block
    int bypassTo;   // first block after the bypass
    int blocks;
};

void PrintTo(const ToneCase& c, std::ostream* os)
{
    *os << c.what;
}

class BypassTone : public testing::TestWithParam<ToneCase>
{
};

// A steady tone through bypass on and off: every output frame is the tone of exactly the
// latency before, through the client (gain 2) or the bypass (gain 1), so neither switch plays
// a burst or anything older than the latency.
TEST_P(BypassTone, SwitchingEitherWayPlaysOnlyTheToneOfOneLatencyBefore)
{
    const ToneCase& c = GetParam();
    ClientOptions options;
    options.latency = c.latency;
    options.delayOutput = true;
    Instance p(options);
    p.start();
    // The modulo keeps the float argument to sin bounded however long the run.
    auto tone = [](int64_t i) { return 0.5f * std::sin(0.05f * float(i % 12566)); };
    int64_t frame = 0;
    for (int k = 0; k < c.blocks; ++k)
    {
        bool bypassed = k >= c.bypassFrom && k < c.bypassTo;
        ASSERT_EQ(p->setParamNormalized(998, bypassed ? 1.0 : 0.0), kResultOk);
        Block block(1, 1, c.blockFrames);
        for (int i = 0; i < c.blockFrames; ++i)
            block.in[0][size_t(i)] = tone(frame + i);
        ASSERT_EQ(p->process(&block.data), kResultOk);
        for (int i = 0; i < c.blockFrames; ++i, ++frame)
        {
            float expected = frame < c.latency ? 0.0f : tone(frame - c.latency);
            ASSERT_FLOAT_EQ(block.out[0][size_t(i)], (bypassed ? 1.0f : 2.0f) * expected)
                << "block " << k << " frame " << i;
        }
    }
}

// The cases cover a bypass lasting 512 frames against 1074 frames of latency, several 480-frame
// blocks, 1000-frame blocks that exceed the 512-frame maximum and are split, and no latency at
// all.
INSTANTIATE_TEST_SUITE_P(VST3, BypassTone,
                         testing::Values(ToneCase{"shorter_than_the_latency", 1074, 256, 8, 10, 16},
                                         ToneCase{"a_few_blocks", 1074, 480, 4, 9, 14},
                                         ToneCase{"long_with_split_blocks", 300, 1000, 2, 40, 44},
                                         ToneCase{"no_latency", 0, 128, 1, 3, 5}),
                         [](const testing::TestParamInfo<ToneCase>& info)
                         { return std::string(info.param.what); });

// One host block: whether it is bypassed and the events it carries.
struct MidiBlock
{
    bool bypassed;
    std::vector<Event> events;
};

struct MidiBypassCase
{
    const char* what;
    std::vector<MidiBlock> blocks;
};

/// `count` pitch-bend messages spread over a block of 256 frames.
std::vector<Event> bendTraffic(int count)
{
    std::vector<Event> events;
    for (int i = 0; i < count; ++i)
        events.push_back(EventList::controller(i * 256 / count, kPitchBend, 0, int8_t(i % 128),
                                               int8_t(64 + i % 8)));
    return events;
}

// Starts a note in an unbypassed block and sends 41 bypassed blocks of pitch-bend traffic, the
// last with the note-off at frame 200. Two plain blocks then show nothing is held afterwards.
MidiBypassCase longBypass()
{
    MidiBypassCase c{"note_off_among_controller_traffic_in_a_long_bypass", {}};
    c.blocks.push_back({false, {EventList::noteOn(10, 0, 60, 1.0f)}});
    for (int k = 0; k < 40; ++k) // 1,600 messages: more than the client's queue holds
        c.blocks.push_back({true, bendTraffic(40)});
    std::vector<Event> last = bendTraffic(40);
    last.push_back(EventList::noteOff(200, 0, 60));
    c.blocks.push_back({true, last});
    c.blocks.push_back({false, {}});
    c.blocks.push_back({false, {}});
    return c;
}

// The note starts near the end of one bypassed block and ends at frame 5 of the next, so its
// release crosses a block boundary inside the bypass.
MidiBypassCase acrossTwoBypassedBlocks()
{
    return {"note_on_and_off_in_consecutive_bypassed_blocks",
            {{false, {}},
             {true, {EventList::noteOn(250, 0, 62, 1.0f)}},
             {true, {EventList::noteOff(5, 0, 62)}},
             {false, {}}}};
}

void PrintTo(const MidiBypassCase& c, std::ostream* os)
{
    *os << c.what;
}

class MidiBypass : public testing::TestWithParam<MidiBypassCase>
{
};

// While bypassed the client still reads its MIDI, at the host's times: a note released during
// a bypass of any length is released for it, so no note steers it afterwards.
TEST_P(MidiBypass, NotesReleasedDuringTheBypassAreNotHeldAfterIt)
{
    const MidiBypassCase& c = GetParam();
    const int frames = 256;
    Instance p;
    p.start();
    int notes = 0;
    for (size_t k = 0; k < c.blocks.size(); ++k)
    {
        ASSERT_EQ(p->setParamNormalized(998, c.blocks[k].bypassed ? 1.0 : 0.0), kResultOk);
        Block block(1, 1, frames);
        block.inputEvents.events = c.blocks[k].events;
        for (const Event& e : c.blocks[k].events)
            notes += e.type == kNoteOnEvent || e.type == kNoteOffEvent ? 1 : 0;
        ASSERT_EQ(p->process(&block.data), kResultOk);
    }
    // 256-frame blocks are below the maximum sub-block size, so each host block gives exactly one
    // chunk.
    ASSERT_EQ(p.client->chunks.size(), c.blocks.size());
    // Replay what the client was handed, in its order: each note message at the host's time.
    std::set<int> held;
    int notesSeen = 0;
    for (size_t k = 0; k < c.blocks.size(); ++k)
    {
        const Chunk& chunk = p.client->chunks[k];
        ASSERT_EQ(chunk.position, int64_t(k) * frames);
        for (const MidiMessage& m : chunk.midi)
        {
            // The high nibble is the MIDI message type: 0x90 is a note-on and 0x80 a note-off. A
            // note-on with velocity 0 counts as a release, as in MIDI.
            uint8_t type = m.statusByte & 0xF0;
            if (type != 0x90 && type != 0x80)
                continue;
            ++notesSeen;
            bool found = false;
            for (const Event& e : c.blocks[k].events)
                found = found || e.sampleOffset == m.offset;
            EXPECT_TRUE(found) << "block " << k << " offset " << m.offset;
            if (type == 0x90 && m.data2 > 0)
                held.insert(m.data1);
            else
                held.erase(m.data1);
        }
    }
    EXPECT_EQ(notesSeen, notes);
    EXPECT_TRUE(held.empty());
    // Nothing is left over for after the bypass.
    EXPECT_TRUE(p.client->chunks.back().midi.empty());
}

INSTANTIATE_TEST_SUITE_P(VST3, MidiBypass, testing::Values(longBypass(), acrossTwoBypassedBlocks()),
                         [](const testing::TestParamInfo<MidiBypassCase>& info)
                         { return std::string(info.param.what); });

// Velocities scale to MIDI values, for example 0.5 to 64 and 1.0 to 127, with NaN giving 0. The
// channel goes into the status byte's low nibble. Offsets become local to their sub-block, so 600
// lands at 88 and 5000 is clamped to frame 999, which is 487 in the second chunk. The clamped −9
// event appears first, so messages are ordered by offset.
TEST(Midi, HostEventsBecomeMessages)
{
    Instance p;
    p.start();
    Block block(1, 1, 1000);
    block.inputEvents.events = {
        EventList::noteOn(10, 0, 60, 0.5f),
        EventList::noteOn(20, 3, 61, NAN),
        EventList::controller(30, kPitchBend, 1, 0, 64),
        EventList::controller(40, 7, 2, 100, 0),
        EventList::controller(50, 130, 2, 1, 0), // program change: not passed
        EventList::noteOn(60, 16, 60, 1.0f),     // channel beyond 15
        EventList::noteOn(70, 0, 128, 1.0f),     // pitch beyond 127
        EventList::noteOn(600, 0, 62, 1.0f),     // second sub-block
        EventList::noteOn(5000, 0, 63, 1.0f),    // clamped to the last frame
        EventList::noteOn(-9, 0, 64, 0.0f),      // clamped to the first frame
    };
    // A note-off built by hand on channel 5; its 0.7 velocity still comes out as data2 0.
    Event off{};
    off.sampleOffset = 80;
    off.type = kNoteOffEvent;
    off.noteOff = {5, 65, 0.7f, -1, 0.0f};
    block.inputEvents.events.push_back(off);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    ASSERT_EQ(p.client->chunks.size(), 2u);
    struct Expected
    {
        int32_t offset;
        uint8_t status, data1, data2;
    };
    const std::vector<Expected> first = {
        {0, 0x90, 64, 0},  {10, 0x90, 60, 64}, {20, 0x93, 61, 0},
        {30, 0xE1, 0, 64}, {40, 0xB2, 7, 100}, {80, 0x85, 65, 0},
    };
    const std::vector<Expected> second = {{88, 0x90, 62, 127}, {487, 0x90, 63, 127}};
    for (int k = 0; k < 2; ++k)
    {
        const auto& expected = k == 0 ? first : second;
        const auto& got = p.client->chunks[size_t(k)].midi;
        ASSERT_EQ(got.size(), expected.size()) << k;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].offset, expected[i].offset) << k << " " << i;
            EXPECT_EQ(got[i].statusByte, expected[i].status) << k << " " << i;
            EXPECT_EQ(got[i].data1, expected[i].data1) << k << " " << i;
            EXPECT_EQ(got[i].data2, expected[i].data2) << k << " " << i;
        }
    }
}

// The fake client sends its list in each of the two sub-blocks. Each becomes note-on, note-off and
// controller events with the sub-block's start added to the offset (512 + 3). The 0xF8 clock
// message is dropped, leaving 8 events. Pitch bend goes out as a legacy CC event under kPitchBend.
TEST(Midi, ClientMessagesGoOutWithBlockOffsets)
{
    ClientOptions options;
    options.sendsMIDI = true;
    Instance p(options);
    p.start();
    p.client->midiToSend = {
        {3, 0x91, 60, 100}, {4, 0x80, 61, 0}, {5, 0xB0, 7, 99}, {6, 0xE2, 1, 64}, {7, 0xF8, 0, 0}};
    Block block(1, 1, 1000);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    const auto& events = block.outputEvents.events;
    ASSERT_EQ(events.size(), 8u); // four kinds per sub-block; the clock is not sent
    EXPECT_EQ(events[0].type, kNoteOnEvent);
    EXPECT_EQ(events[0].sampleOffset, 3);
    EXPECT_EQ(events[0].noteOn.channel, 1);
    EXPECT_FLOAT_EQ(events[0].noteOn.velocity, 100.0f / 127.0f);
    EXPECT_EQ(events[1].type, kNoteOffEvent);
    EXPECT_EQ(events[2].type, kLegacyMIDICCOutEvent);
    EXPECT_EQ(events[2].midiCCOut.controlNumber, 7);
    EXPECT_EQ(events[3].midiCCOut.controlNumber, kPitchBend);
    EXPECT_EQ(events[3].midiCCOut.value2, 64);
    EXPECT_EQ(events[4].sampleOffset, 512 + 3);
}

// The client is reset only on the first process, after a new setup, after processing is switched
// back on, and when the channel counts change. Repeating an identical block, or processing while
// setProcessing(0) is in force, does not reset it.
TEST(Setup, ResetsOnlyWhenSomethingChanged)
{
    Instance p;
    p.start();
    Block block(2, 2, 256);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_EQ(p.client->resets.size(), 1u);
    ProcessSetup setup{0, kSample32, 1024, 48000.0};
    ASSERT_EQ(p->setupProcessing(&setup), kResultOk);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_EQ(p.client->resets.size(), 2u);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_EQ(p.client->resets.size(), 2u);
    ASSERT_EQ(p->setProcessing(0), kResultOk);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_EQ(p.client->resets.size(), 2u);
    ASSERT_EQ(p->setProcessing(1), kResultOk);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_EQ(p.client->resets.size(), 3u);
    Block mono(1, 2, 256);
    ASSERT_EQ(p->process(&mono.data), kResultOk);
    ASSERT_EQ(p.client->resets.size(), 4u);
    EXPECT_EQ(p.client->resets.back().numInputs, 1);
    EXPECT_EQ(p.client->resets.back().numOutputs, 2);
}

// A setup with a rate the component has not seen since initialize calls restartComponent, recorded
// as "restart 8"; repeating the same rate does not. After initialize, the same rate restarts
// again.
TEST(Setup, ANewRateRestartsTheComponentForTheLatency)
{
    Instance p;
    ComponentHandler handler;
    ASSERT_EQ(p->setComponentHandler(&handler), kResultOk);
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    ProcessSetup setup{0, kSample32, 512, 44100.0};
    ASSERT_EQ(p->setupProcessing(&setup), kResultOk);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 8"});
    ASSERT_EQ(p->setupProcessing(&setup), kResultOk);
    EXPECT_EQ(handler.calls.size(), 1u);
    setup.sampleRate = 96000.0;
    ASSERT_EQ(p->setupProcessing(&setup), kResultOk);
    EXPECT_EQ(handler.calls.size(), 2u);
    ASSERT_EQ(p->initialize(nullptr), kResultOk); // forgets the rate
    ASSERT_EQ(p->setupProcessing(&setup), kResultOk);
    EXPECT_EQ(handler.calls.size(), 3u);
    // Detached before the handler, declared after p and so destroyed first, goes out of scope.
    p->setComponentHandler(nullptr);

    setup.symbolicSampleSize = kSample64;
    EXPECT_EQ(p->setupProcessing(&setup), kResultFalse);
    // Zero, negative and non-finite rates are invalid arguments.
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)})
    {
        ProcessSetup invalid{0, kSample32, 512, bad};
        EXPECT_EQ(p->setupProcessing(&invalid), kInvalidArgument) << bad;
    }
    // Rates the client would have to clamp are refused, and the previous setup stays in force
    // (latency and tail still those of 96 kHz).
    setup.symbolicSampleSize = kSample32;
    ASSERT_EQ(p->setupProcessing(&setup), kResultOk);
    const uint32_t latency = p->getLatencySamples(), tail = p->getTailSamples();
    // 7999 and 384001 are refused along with the extremes. The earlier 96 kHz setup stays in
    // force, so latency and tail do not move.
    for (double absurd : {1e300, 1e-300, 0.5, 7999.0, 384001.0})
    {
        ProcessSetup refused{0, kSample32, 512, absurd};
        EXPECT_EQ(p->setupProcessing(&refused), kResultFalse) << absurd;
        EXPECT_EQ(p->getLatencySamples(), latency) << absurd;
        EXPECT_EQ(p->getTailSamples(), tail) << absurd;
    }
    // A maximum block size of 0 is an invalid argument.
    ProcessSetup noBlock{0, kSample32, 0, 48000.0};
    EXPECT_EQ(p->setupProcessing(&noBlock), kInvalidArgument);
    EXPECT_EQ(p->setupProcessing(nullptr), kInvalidArgument);
}

// With latencyFollowsRate, 1074 frames at 48 kHz become 2148 at 96 kHz. The tail, 38400 frames
// (0.8 s) at 48 kHz, becomes 76800. A host reading them from inside restartComponent must already
// see the new figures.
TEST(Setup, AHostAskingInsideTheRestartGetsTheNewRatesFigures)
{
    ClientOptions options;
    options.latency = 1074;
    options.latencyFollowsRate = true;
    Instance p(options);
    p.start(u"Test Host", 48000.0);
    ASSERT_EQ(p->getLatencySamples(), 1074u);
    ComponentHandler handler;
    std::vector<uint32_t> latencies;
    std::vector<uint32_t> tails;
    handler.onRestart = [&](int32_t)
    {
        latencies.push_back(p->getLatencySamples());
        tails.push_back(p->getTailSamples());
    };
    ASSERT_EQ(p->setComponentHandler(&handler), kResultOk);
    ProcessSetup setup{0, kSample32, 512, 96000.0};
    ASSERT_EQ(p->setupProcessing(&setup), kResultOk);
    EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 8"});
    EXPECT_EQ(latencies, std::vector<uint32_t>{2148u});
    EXPECT_EQ(tails, std::vector<uint32_t>{76800u});
    // Detached before the handler, declared after p and so destroyed first, goes out of scope.
    ASSERT_EQ(p->setComponentHandler(nullptr), kResultOk);
}

TEST(Setup, TailAndLatencyFollowTheRate)
{
    ClientOptions options;
    options.latency = 1074;
    Instance p(options);
    p.start(u"Test Host", 48000.0);
    // 38400 frames is 0.8 s at 48 kHz.
    EXPECT_EQ(p->getTailSamples(), 38400u);
    EXPECT_EQ(p->getLatencySamples(), 1074u);
}

// After initialize but before setupProcessing, process returns kNotInitialized. The client is
// never reset, and the output keeps the 7.0 the Block put there. Null process data is an invalid
// argument.
TEST(HostInput, ProcessBeforeSetupIsRefused)
{
    Instance p;
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    Block block(2, 2, 64);
    EXPECT_EQ(p->process(&block.data), kNotInitialized);
    EXPECT_TRUE(p.client->resets.empty());
    EXPECT_EQ(block.out[0][0], 7.0f);
    EXPECT_EQ(p->process(nullptr), kInvalidArgument);
}

// With 256 announced as the maximum, a 3000-frame block is split into chunks of at most 256 frames
// that together cover all 3000, for example eleven of 256 and one of 184.
TEST(HostInput, BlocksLongerThanAnnouncedAreSplit)
{
    Instance p;
    p.start(u"Test Host", 48000.0, 256);
    Block block(2, 2, 3000);
    block.rampInputs();
    ASSERT_EQ(p->process(&block.data), kResultOk);
    int total = 0;
    for (const Chunk& chunk : p.client->chunks)
    {
        EXPECT_LE(chunk.frames, 256);
        total += chunk.frames;
    }
    EXPECT_EQ(total, 3000);
    for (int i = 0; i < 3000; ++i)
        ASSERT_FLOAT_EQ(block.out[1][size_t(i)], 2.0f * block.in[1][size_t(i)]) << i;
}

// With mono arrangements, the client is set up for one input and one output. A host block with
// three channels has its extra inputs ignored and its extra outputs zeroed.
TEST(HostInput, ChannelsBeyondTheArrangementAreSilencedOrIgnored)
{
    Instance p;
    p.start();
    SpeakerArrangement in = kSpeakerMono;
    SpeakerArrangement out = kSpeakerMono;
    ASSERT_EQ(p->setBusArrangements(&in, 1, &out, 1), kResultOk);
    Block block(3, 3, 100);
    block.rampInputs(1.0f);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    ASSERT_EQ(p.client->resets.size(), 1u);
    EXPECT_EQ(p.client->resets[0].numInputs, 1);
    EXPECT_EQ(p.client->resets[0].numOutputs, 1);
    EXPECT_FLOAT_EQ(block.out[0][10], 2.0f * block.in[0][10]);
    EXPECT_EQ(block.out[1], std::vector<float>(100, 0.0f));
    EXPECT_EQ(block.out[2], std::vector<float>(100, 0.0f));
}

// A null input channel reads as silence, so its output is twice zero, and a null output channel is
// not written. Null bus buffers, zero outputs, and no inputs, parameter changes or events still
// succeed. Negative frame counts and 64-bit samples are invalid, while zero frames are accepted.
TEST(HostInput, MissingBuffersReadSilenceAndWriteNowhere)
{
    Instance p;
    p.start();
    Block block(2, 2, 600);
    block.inPointers[1] = nullptr;
    block.outPointers[0] = nullptr;
    block.rampInputs(1.0f);
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_EQ(block.out[1], std::vector<float>(600, 0.0f)); // 2 x the silent input
    block.inBus.channelBuffers32 = nullptr;
    block.data.numOutputs = 0;
    ASSERT_EQ(p->process(&block.data), kResultOk);
    block.data.numInputs = 0;
    block.data.inputs = nullptr;
    block.data.inputParameterChanges = nullptr;
    block.data.inputEvents = nullptr;
    ASSERT_EQ(p->process(&block.data), kResultOk);
    block.data.numSamples = -5;
    EXPECT_EQ(p->process(&block.data), kInvalidArgument);
    block.data.numSamples = 0;
    EXPECT_EQ(p->process(&block.data), kResultOk);
    block.data.symbolicSampleSize = kSample64;
    EXPECT_EQ(p->process(&block.data), kInvalidArgument);
}

// A queue for id 999 at 1.0 switches to preset 2, where parameter 0 reads 0.2. Going back to
// preset 0 restores the 0.9 edit, so the switch on the audio thread kept the edits made to the
// preset it left.
TEST(HostInput, APresetChangeOnTheAudioThreadSavesTheEditsLeft)
{
    Instance p;
    p.start();
    ASSERT_EQ(p->setParamNormalized(0, 0.9), kResultOk); // an edit of preset 0
    Block block(1, 1, 64);
    block.changes.queues.emplace_back(999, Points{{0, 1.0}});
    ASSERT_EQ(p->process(&block.data), kResultOk);
    EXPECT_EQ(p->currentPreset(), 2);
    EXPECT_NEAR(p->getParamNormalized(0), 0.2, 1e-6);
    ASSERT_EQ(p->setParamNormalized(999, 0.0), kResultOk);
    EXPECT_NEAR(p->getParamNormalized(0), 0.9, 1e-6);
}

} // namespace
