// The VST2 audio path: the three callbacks against host buffers, blocks longer than announced,
// layouts chosen through speaker arrangements, MIDI in and out, time information, the order of
// queued settings and MIDI, bursts of settings applied as one reset, event lists longer than
// the record's two declared entries, and a flood of events that the queue must survive
// without waiting.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "vst2_test_host.h"

using namespace vst2test;

namespace
{

/// Host buffers: `channels` of `frames` samples each, input k = k-th test pattern.
template <class Sample> struct Buffers
{
    // One vector per channel, each filled with `fill`, plus a list of their data pointers in the
    // form a host passes. The inner vectors are never resized after construction, so the pointers
    // stay valid.
    Buffers(int channels, int frames, Sample fill = Sample(0))
    {
        data.assign(size_t(channels), std::vector<Sample>(size_t(frames), fill));
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    // Sample i of a channel is step × (i mod 1000) + channel number, so channels differ by whole
    // units and values stay bounded in long blocks. For example, frame 1500 of channel 0 with step
    // 0.001 holds 0.5.
    void ramp(int channel, Sample step)
    {
        auto& d = data[size_t(channel)];
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = step * Sample(i % 1000) + Sample(channel);
    }
    std::vector<std::vector<Sample>> data;
    std::vector<Sample*> pointers;
};

// Chooses a layout through the dispatcher and fails the test unless it is taken (answer 1). It is
// only valid for layouts the plug-in accepts.
void arrange(Effect& fx, int inputs, int outputs)
{
    VstSpeakerArrangement in{};
    VstSpeakerArrangement out{};
    in.numChannels = inputs;
    out.numChannels = outputs;
    ASSERT_EQ(fx.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
}

TEST(VST2Process, ReplacingDoublesEachInputEvenInPlace)
{
    Effect fx;
    const int frames = 100;
    Buffers<float> io(2, frames);
    io.ramp(0, 0.001f);
    io.ramp(1, 0.002f);
    // A copy of the input is kept because the output overwrites the same memory.
    std::vector<std::vector<float>> original = io.data;
    // The same buffers in and out, as some hosts do.
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(io.data[size_t(c)][size_t(i)], 2.0f * original[size_t(c)][size_t(i)]);
    // The reset queued by the constructor reaches the client only with this first block, carrying
    // the default 44100 Hz and two channels each way.
    ASSERT_EQ(fx.client->resets.size(), 1u) << "the constructor's reset comes first";
    EXPECT_EQ(fx.client->resets[0].sampleRate, 44100.0);
    EXPECT_EQ(fx.client->resets[0].numInputs, 2);
    EXPECT_EQ(fx.client->resets[0].numOutputs, 2);
}

TEST(VST2Process, BlocksLongerThanAnnouncedAreSplitNotOverrun)
{
    struct Case
    {
        VstIntPtr announced;
        int frames;
        int scratchFrames;
    };
    // The scratch size follows the announced block size: 64 stays 64, 0 gives the default and
    // INTPTR_MAX is held at the maximum. Blocks longer than the scratch (for example 1000 frames
    // after announcing 64) must still be processed completely.
    const Case cases[] = {{64, 1000, 64},
                          {0, 3000, VST2Client::kDefaultScratchFrames},
                          {INTPTR_MAX, 9000, VST2Client::kMaxScratchFrames},
                          {512, 512, 512},
                          {512, 1, 512}};
    for (const Case& c : cases)
    {
        Effect fx;
        fx.dispatch(effSetBlockSize, 0, c.announced);
        Buffers<float> in(2, c.frames);
        // Output is prefilled with -9 so that a frame the split skipped would show.
        Buffers<float> out(2, c.frames, -9.0f);
        in.ramp(0, 0.0001f);
        in.ramp(1, 0.0003f);
        fx.effect->processReplacing(fx.effect, in.pointers.data(), out.pointers.data(), c.frames);
        EXPECT_EQ(fx.object->scratchFrames(), c.scratchFrames) << c.announced;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_EQ(out.data[size_t(ch)][size_t(i)], 2.0f * in.data[size_t(ch)][size_t(i)])
                    << c.announced << " channel " << ch << " frame " << i;
        int total = 0;
        int64_t expectedPosition = 0;
        // Pieces must be at most 512 frames and contiguous: each starts where the last ended, from
        // 0, and together they cover every frame.
        for (const Chunk& chunk : fx.client->chunks)
        {
            EXPECT_LE(chunk.frames, 512);
            EXPECT_EQ(chunk.position, expectedPosition);
            expectedPosition += chunk.frames;
            total += chunk.frames;
        }
        EXPECT_EQ(total, c.frames);
        // The binding's sample counter advances by the host's frame count, not by the number of
        // pieces.
        EXPECT_EQ(fx.object->sampleCounter(), c.frames);
    }
}

TEST(VST2Process, DoubleBuffersGetTheFloatResultWidened)
{
    Effect fx;
    const int frames = 300;
    Buffers<double> in(2, frames);
    Buffers<double> out(2, frames, 7.0);
    in.ramp(0, 0.001234567891);
    in.ramp(1, -0.000987654321);
    fx.effect->processDoubleReplacing(fx.effect, in.pointers.data(), out.pointers.data(), frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            // The result is computed in float and only then widened: the input is narrowed to
            // float and doubled, and the double output must equal exactly that value. Prefilling
            // with 7.0 exposes any sample left unwritten.
            float expected = 2.0f * static_cast<float>(in.data[size_t(c)][size_t(i)]);
            ASSERT_EQ(out.data[size_t(c)][size_t(i)], double(expected));
        }
}

TEST(VST2Process, AccumulatingAddsToTheHostOutput)
{
    Effect fx;
    const int frames = 50;
    Buffers<float> in(2, frames);
    Buffers<float> out(2, frames, 1.0f);
    in.ramp(0, 0.01f);
    in.ramp(1, 0.02f);
    fx.effect->process(fx.effect, in.pointers.data(), out.pointers.data(), frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(out.data[size_t(c)][size_t(i)], 1.0f + 2.0f * in.data[size_t(c)][size_t(i)]);
}

TEST(VST2Process, ArrangedLayoutsReadAndWriteOnlyTheirChannels)
{
    // Mono in, mono out: the host's lists hold one pointer each (the sanitizers catch any
    // reach beyond them).
    {
        Effect fx;
        arrange(fx, 1, 1);
        std::vector<float> in(64, 0.25f);
        std::vector<float> out(64, 0.0f);
        std::vector<float*> inList = {in.data()};
        std::vector<float*> outList = {out.data()};
        fx.effect->processReplacing(fx.effect, inList.data(), outList.data(), 64);
        // 0.25 doubled gives 0.5 in the single output.
        EXPECT_EQ(out[63], 0.5f);
        EXPECT_EQ(fx.client->resets.back().numInputs, 1);
        EXPECT_EQ(fx.client->resets.back().numOutputs, 1);
    }
    // Without a (2, 2) layout a stereo host gets (2, 1): the host's second output is silenced
    // by the replacing paths and left alone by the accumulating one.
    {
        // Without a (2, 2) layout the effect picks (2, 1), as the later reset shows.
        Effect fx({.noStereoPair = true});
        Buffers<float> in(2, 32, 0.25f);
        Buffers<float> out(2, 32, 3.0f);
        Buffers<double> inD(2, 32, 0.25);
        Buffers<double> outD(2, 32, 3.0);
        fx.effect->processReplacing(fx.effect, in.pointers.data(), out.pointers.data(), 32);
        fx.effect->processDoubleReplacing(fx.effect, inD.pointers.data(), outD.pointers.data(), 32);
        EXPECT_EQ(fx.client->resets.back().numOutputs, 1);
        EXPECT_EQ(out.data[0][31], 0.5f);
        // Both ends of the second output are zeroed by the float path, and the double path does
        // the same below.
        EXPECT_EQ(out.data[1][0], 0.0f);
        EXPECT_EQ(out.data[1][31], 0.0f);
        EXPECT_EQ(outD.data[0][31], 0.5);
        EXPECT_EQ(outD.data[1][31], 0.0);
        Buffers<float> acc(2, 32, 3.0f);
        fx.effect->process(fx.effect, in.pointers.data(), acc.pointers.data(), 32);
        // Accumulating adds 0.5 to the 3.0 already in the first output and leaves the second at
        // 3.0.
        EXPECT_EQ(acc.data[0][31], 3.5f);
        EXPECT_EQ(acc.data[1][31], 3.0f);
    }
    // Two in, one out chosen in a two-output plug-in: the second output is silenced.
    {
        Effect fx;
        arrange(fx, 2, 1);
        Buffers<float> in(2, 32, 0.25f);
        Buffers<float> out(2, 32, 3.0f);
        fx.effect->processReplacing(fx.effect, in.pointers.data(), out.pointers.data(), 32);
        EXPECT_EQ(out.data[0][31], 0.5f);
        // Unlike the case above, an arranged (2, 1) leaves the second output at its 3.0 rather
        // than zeroing it.
        EXPECT_EQ(out.data[1][31], 3.0f) << "the host said it has one output";
    }
    // Null lists and channels read as silence and are not written.
    {
        Effect fx;
        std::vector<float> out(16, 9.0f);
        std::vector<float*> outList = {out.data(), nullptr};
        // With no input list the input reads as silence, so the written output is 0. The null
        // second output pointer is skipped.
        fx.effect->processReplacing(fx.effect, nullptr, outList.data(), 16);
        EXPECT_EQ(out[5], 0.0f);
        fx.effect->processReplacing(fx.effect, nullptr, nullptr, 16);
        fx.effect->processReplacing(fx.effect, nullptr, nullptr, -5);
        // The null-list blocks still advance the counter, 16 + 16 = 32, while the -5 block adds
        // nothing.
        EXPECT_EQ(fx.object->sampleCounter(), 32);
    }
}

TEST(VST2Process, MidiReachesTheClientAtTheNextCallback)
{
    Effect fx;
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.deltaFrames = 17;
    note.midiData[0] = char(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    // A sysex event is placed first; only the note must reach the client.
    VstEvent other{};
    other.type = kVstSysExType;
    VstEvents events{};
    events.numEvents = 2;
    events.events[0] = &other;
    events.events[1] = reinterpret_cast<VstEvent*>(&note);
    // Events are accepted with 1 but only arrive inside the next processing call, at the note's
    // deltaFrames of 17.
    EXPECT_EQ(fx.dispatch(effProcessEvents, 0, 0, &events), 1);
    Buffers<float> io(2, 64);
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 64);
    ASSERT_EQ(fx.client->chunks.size(), 1u);
    ASSERT_EQ(fx.client->chunks[0].midi.size(), 1u);
    const MidiMessage& m = fx.client->chunks[0].midi[0];
    EXPECT_EQ(m.offset, 17);
    EXPECT_EQ(m.statusByte, 0x90);
    EXPECT_EQ(m.data1, 60);
    EXPECT_EQ(m.data2, 100);
}

TEST(VST2Process, AListLongerThanTheRecordsTwoEntriesArrivesWholeAndInOrder)
{
    // As hosts send it: the header, then as many event pointers as numEvents says.
    const int kEvents = 3;
    VstMidiEvent notes[kEvents] = {};
    // VstEvents declares room for only two pointers. The block is sized from offsetof plus one
    // pointer per event, and the pointers are copied in by memcpy at their offsets.
    std::vector<uint8_t> block(offsetof(VstEvents, events) + kEvents * sizeof(VstEvent*));
    for (int i = 0; i < kEvents; ++i)
    {
        notes[i].type = kVstMidiType;
        notes[i].byteSize = sizeof notes[i];
        notes[i].deltaFrames = 5 * i + 1;
        notes[i].midiData[0] = char(i == 2 ? 0x80 : 0x90);
        notes[i].midiData[1] = char(60 + i);
        notes[i].midiData[2] = char(90 + i);
        auto* event = reinterpret_cast<VstEvent*>(&notes[i]);
        memcpy(block.data() + offsetof(VstEvents, events) + size_t(i) * sizeof event, &event,
               sizeof event);
    }
    auto* events = reinterpret_cast<VstEvents*>(block.data());
    events->numEvents = kEvents;

    Effect fx;
    EXPECT_EQ(fx.dispatch(effProcessEvents, 0, 0, events), 1);
    Buffers<float> io(2, 64);
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 64);
    ASSERT_EQ(fx.client->chunks.size(), 1u);
    const std::vector<MidiMessage>& got = fx.client->chunks[0].midi;
    ASSERT_EQ(got.size(), size_t(kEvents));
    for (int i = 0; i < kEvents; ++i)
    {
        // Offsets are 1, 6 and 11, and the third event is a note-off (0x80), so order and content
        // are both checked.
        EXPECT_EQ(got[size_t(i)].offset, 5 * i + 1);
        EXPECT_EQ(got[size_t(i)].statusByte, i == 2 ? 0x80 : 0x90);
        EXPECT_EQ(got[size_t(i)].data1, 60 + i);
        EXPECT_EQ(got[size_t(i)].data2, 90 + i);
    }
}

TEST(VST2Process, QueuedSettingsAreAppliedInOrderBeforeProcessing)
{
    Effect fx;
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx.dispatch(effSetBlockSize, 0, 256);
    // A NaN or negative rate is dropped. A negative block size still answers 1 but changes nothing
    // either, so the reset keeps 48000 Hz and 256 frames.
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, NAN);   // ignored
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, -1.0f); // ignored
    EXPECT_EQ(fx.dispatch(effSetBlockSize, 0, -1), 1);   // ignored
    Buffers<float> io(2, 8);
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 8);
    // The constructor's reset and the two settings arrive as one, the last, which holds both.
    ASSERT_EQ(fx.client->resets.size(), 1u);
    EXPECT_EQ(fx.client->resets[0].sampleRate, 48000.0);
    EXPECT_EQ(fx.client->resets[0].maxFrames, 256);

    EXPECT_EQ(fx.effect->initialDelay, 100);
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    // Switching on at 96000 Hz updates the record's delay to 200 before any audio runs.
    EXPECT_EQ(fx.dispatch(effMainsChanged, 0, 1), 0);
    EXPECT_EQ(fx.effect->initialDelay, 200);
    EXPECT_EQ(fx.dispatch(effMainsChanged, 0, 0), 0); // switching off resets
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 8);
    // The rate set before switching on only reaches the client as the second reset, at the next
    // block.
    ASSERT_EQ(fx.client->resets.size(), 2u);
    EXPECT_EQ(fx.client->resets[1].sampleRate, 96000.0);
}

TEST(VST2Process, ABurstOfSettingsCostsOneReset)
{
    // Rate, block size, switching off and layout in turn; the count decides which kind comes
    // last. 5000 is more than the queue holds: the oldest settings are pushed out.
    const int counts[] = {1000, 1001, 1002, 1003, 5000};
    const int layouts[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (int count : counts)
    {
        Effect fx;
        float rate = VST2Client::kDefaultSampleRate;
        int32_t block = VST2Client::kDefaultBlockSize;
        int inputs = 2;
        int outputs = 2;
        for (int i = 0; i < count; ++i)
        {
            switch (i % 4)
            {
            case 0:
                // Rates repeat over 97 steps; for count 1000 the last rate is at i = 996, and 996
                // mod 97 = 26 gives 48050 Hz.
                rate = 22050.0f + 1000.0f * float(i % 97);
                fx.dispatch(effSetSampleRate, 0, 0, nullptr, rate);
                break;
            case 1:
                // For count 1000 the last block size is at i = 997: 997 × 37 = 36889, which is 889
                // mod 2000, so 905 frames. The reset then holds 512 while the scratch holds 905.
                block = 16 + (i * 37) % 2000;
                fx.dispatch(effSetBlockSize, 0, block);
                break;
            case 2:
                fx.dispatch(effMainsChanged, 0, 0);
                break;
            default:
                // Layouts rotate every four indices; at i = 999 the row is (999 / 4) mod 4 = 1, so
                // (2, 1).
                inputs = layouts[(i / 4) % 4][0];
                outputs = layouts[(i / 4) % 4][1];
                arrange(fx, inputs, outputs);
                break;
            }
        }
        // The dropped count is the excess over the queue's capacity; at or below capacity nothing
        // is dropped.
        uint32_t queued = uint32_t(count) + 1; // and the constructor's reset
        EXPECT_EQ(fx.object->droppedMessages(),
                  queued > VST2Client::kQueueCapacity ? queued - VST2Client::kQueueCapacity : 0u)
            << count;
        Buffers<float> in(2, 64, 0.25f);
        Buffers<float> out(2, 64, 3.0f);
        fx.effect->processReplacing(fx.effect, in.pointers.data(), out.pointers.data(), 64);
        // However many settings were queued, the client sees a single reset holding the latest
        // value of each kind.
        ASSERT_EQ(fx.client->resets.size(), 1u) << count;
        const TestClient::Reset& reset = fx.client->resets[0];
        EXPECT_EQ(reset.sampleRate, double(rate)) << count;
        EXPECT_EQ(reset.maxFrames, block < 512 ? block : 512) << count; // the client's limit
        EXPECT_EQ(reset.numInputs, inputs) << count;
        EXPECT_EQ(reset.numOutputs, outputs) << count;
        EXPECT_EQ(fx.object->scratchFrames(), block) << count;
        // The block ran with that layout: an output the host did not announce is left alone.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(out.data[size_t(ch)][63], ch < outputs ? 0.5f : 3.0f)
                << count << " channel " << ch;
    }
}

TEST(VST2Process, ResetsAroundMidiStaySeparateAndInOrder)
{
    // 'r': a sample rate, 41000 Hz for the first, 42000 Hz for the second and so on;
    // 'm': one note event, note 60 for the first, 61 for the second and so on.
    struct Case
    {
        const char* sent;
        const char* arrived;
    };
    const Case cases[] = {
        {"", ""},
        {"rrr", "reset 43000"},
        {"rmr", "reset 41000, midi 60, reset 42000"},
        {"rrmrr", "reset 42000, midi 60, reset 44000"},
        {"mrr", "midi 60, reset 42000"},
        {"rrm", "reset 42000, midi 60"},
        {"mmrmm", "midi 60, midi 61, reset 41000, midi 62, midi 63"},
        {"rmmrrrm", "reset 41000, midi 60, midi 61, reset 44000, midi 62"},
    };
    for (const Case& c : cases)
    {
        Effect fx;
        Buffers<float> io(2, 64);
        // A first block drains the constructor's reset; clearing the arrivals leaves only what the
        // loop sends.
        fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 64);
        fx.client->arrivals.clear();
        int resets = 0;
        int notes = 0;
        for (const char* token = c.sent; *token != '\0'; ++token)
        {
            if (*token == 'r')
            {
                fx.dispatch(effSetSampleRate, 0, 0, nullptr, 41000.0f + 1000.0f * float(resets++));
                continue;
            }
            VstMidiEvent note{};
            note.type = kVstMidiType;
            note.byteSize = sizeof note;
            note.midiData[0] = char(0x90);
            note.midiData[1] = char(60 + notes++);
            note.midiData[2] = 100;
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&note);
            ASSERT_EQ(fx.dispatch(effProcessEvents, 0, 0, &events), 1);
        }
        fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 64);
        std::string arrived;
        for (const std::string& what : fx.client->arrivals)
            arrived += (arrived.empty() ? "" : ", ") + what;
        EXPECT_EQ(arrived, c.arrived) << c.sent;
    }
}

TEST(VST2Process, TimeInformationComesFromTheHost)
{
    struct Case
    {
        bool answers;
        double sampleRate;
        double samplePos;
        double tempo;
        int32_t flags;
        // With a valid answer, position is samplePos rounded to the nearest frame, so 1000.4
        // becomes 1000 and 1000.6 becomes 1001. A missing answer, a zero sample rate, or a
        // position of 1e300 or NaN falls back to the binding's counter.
        int64_t position; // -1: the binding's own counter
        double expectedTempo;
        bool playing;
    };
    // Tempo is taken only when kVstTempoValid is set and the tempo is above 0; otherwise it stays
    // at 120. A position the binding rejects does not stop a valid tempo from being used. Playing
    // follows kVstTransportPlaying only when the host answers.
    const Case cases[] = {
        {false, 0, 0, 0, 0, -1, 120.0, false},
        {true, 48000, 1000.4, 93.0, kVstTempoValid | kVstTransportPlaying, 1000, 93.0, true},
        {true, 48000, 1000.6, 93.0, kVstTransportPlaying, 1001, 120.0, true},
        {true, 48000, 5.0, 0.0, kVstTempoValid, 5, 120.0, false},
        {true, 0, 5.0, 93.0, kVstTempoValid, -1, 120.0, false},
        {true, 48000, 1e300, 93.0, kVstTempoValid, -1, 93.0, false},
        {true, 48000, NAN, 93.0, kVstTempoValid, -1, 93.0, false},
    };
    for (const Case& c : cases)
    {
        Effect fx;
        fx.host.answersTime = c.answers;
        fx.host.time.sampleRate = c.sampleRate;
        fx.host.time.samplePos = c.samplePos;
        fx.host.time.tempo = c.tempo;
        fx.host.time.flags = c.flags;
        Buffers<float> io(2, 32);
        fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 32);
        fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 32);
        ASSERT_EQ(fx.client->chunks.size(), 2u);
        const Chunk& second = fx.client->chunks[1];
        // The second block is checked because after the first block the binding's own counter
        // stands at 32.
        EXPECT_EQ(second.position, c.position < 0 ? 32 : c.position) << c.samplePos;
        EXPECT_EQ(second.tempo, c.expectedTempo) << c.tempo;
        EXPECT_EQ(second.playing, c.playing);
        // Time is requested once per callback, each time with kVstTempoValid in value.
        ASSERT_EQ(fx.host.count(audioMasterGetTime), 2);
        for (const HostCall& call : fx.host.calls)
        {
            if (call.opcode == audioMasterGetTime)
            {
                EXPECT_EQ(call.value, kVstTempoValid);
            }
        }
    }
}

TEST(VST2Process, MidiFromTheClientGoesToTheHostWithBlockOffsets)
{
    Effect fx({.sendsMIDI = true});
    // A 64-frame block size splits the 128-frame callback into two pieces.
    fx.dispatch(effSetBlockSize, 0, 64);
    MidiMessage m;
    m.offset = 5;
    m.statusByte = 0xB0;
    m.data1 = 7;
    m.data2 = 99;
    // midiToSend is filled once, yet two events arrive, one from each piece.
    fx.client->midiToSend.push_back(m);
    Buffers<float> io(2, 128);
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 128);
    std::vector<int32_t> offsets;
    for (const HostCall& call : fx.host.calls)
        if (call.opcode == audioMasterProcessEvents)
        {
            ASSERT_EQ(call.midiEvents.size(), 1u);
            const VstMidiEvent& e = call.midiEvents[0];
            EXPECT_EQ(e.type, kVstMidiType);
            // Each outgoing event is a full 32-byte VstMidiEvent whose fourth data byte is zero.
            EXPECT_EQ(e.byteSize, 32);
            EXPECT_EQ(uint8_t(e.midiData[0]), 0xB0);
            EXPECT_EQ(e.midiData[1], 7);
            EXPECT_EQ(e.midiData[2], 99);
            EXPECT_EQ(e.midiData[3], 0);
            offsets.push_back(e.deltaFrames);
        }
    // Piece offsets are turned into offsets in the host's block: 5 in the first piece, and 64 + 5
    // = 69 in the second.
    EXPECT_EQ(offsets, (std::vector<int32_t>{5, 69})) << "one per 64-frame piece";
}

TEST(VST2Queue, TenThousandEventsNeverWaitAndTheExcessIsCounted)
{
    Effect fx;
    const int kEvents = 10000;
    std::vector<VstMidiEvent> notes(kEvents);
    // Two more entries than events; only the first kEvents pointers are copied into the record.
    std::vector<VstEvent*> list(kEvents + 2);
    for (int i = 0; i < kEvents; ++i)
    {
        notes[size_t(i)] = VstMidiEvent{};
        notes[size_t(i)].type = kVstMidiType;
        notes[size_t(i)].byteSize = 32;
        notes[size_t(i)].deltaFrames = i % 64;
        notes[size_t(i)].midiData[0] = char(0x90);
        notes[size_t(i)].midiData[1] = char(i % 128);
        notes[size_t(i)].midiData[2] = 1;
        list[size_t(i)] = reinterpret_cast<VstEvent*>(&notes[size_t(i)]);
    }
    // A VstEvents record with room for all pointers: the header, then the list.
    std::vector<uint8_t> block(offsetof(VstEvents, events) + list.size() * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(block.data());
    events->numEvents = kEvents;
    memcpy(block.data() + offsetof(VstEvents, events), list.data(), kEvents * sizeof(VstEvent*));

    // One slot holds the constructor's reset.
    EXPECT_EQ(fx.dispatch(effProcessEvents, 0, 0, events), 1);
    // One slot already holds the constructor's reset, so capacity − 1 events fit and the rest are
    // counted as dropped without blocking.
    EXPECT_EQ(fx.object->droppedMessages(), uint32_t(kEvents - (VST2Client::kQueueCapacity - 1)));
    // Settings still get through a full queue, pushing out the oldest message.
    fx.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    // A setting still gets in by pushing out the oldest message, which raises the dropped count by
    // one.
    EXPECT_EQ(fx.object->droppedMessages(), uint32_t(kEvents - VST2Client::kQueueCapacity + 2));
    Buffers<float> io(2, 64);
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 64);
    ASSERT_FALSE(fx.client->resets.empty());
    // The newest setting survives the flood and reaches the client.
    EXPECT_EQ(fx.client->resets.back().sampleRate, 48000.0);
    // Drained: the queue takes events again.
    EXPECT_EQ(fx.dispatch(effProcessEvents, 0, 0, events), 1);
    fx.effect->processReplacing(fx.effect, io.pointers.data(), io.pointers.data(), 64);
    EXPECT_FALSE(fx.client->chunks.back().midi.empty());
}

} // namespace
