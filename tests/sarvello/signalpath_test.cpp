// The signal path, driven offline through the client's host entry points on generated signals
// and measured with the independent estimators of tests/support.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "sarvello/main.h"
#include "support/measure.h"
#include "support/voice.h"
#include "support/yin.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"

namespace
{

using sarvello::SarvelloClient;
using namespace tessix::test;

using Signal = std::vector<float>;

struct ClientHolder
{
    SarvelloClient* client = tessix::mallocNew<SarvelloClient>();
    ~ClientHolder() { tessix::destroyFree(client); }
    SarvelloClient* operator->() { return client; }
};

// Sets a plain value through the parameter's double-precision host entry, so that 0 dB stays
// exactly unity gain.
void setPlain(SarvelloClient* client, int index, double plain)
{
    tessix::Parameter* p = client->param(index);
    if (auto* f = dynamic_cast<tessix::FloatParameter*>(p))
        p->setFromHost(f->toNormalized(plain));
    else
        p->setFromHost(plain);
}

void allowOnly(SarvelloClient* client, std::initializer_list<int> notes)
{
    for (int k = 0; k < 12; ++k)
        setPlain(client, sarvello::kParamAllowC + k,
                 std::find(notes.begin(), notes.end(), k) != notes.end() ? 1.0 : 0.0);
}

// Runs `inputs` (one or two channels) through the client in host blocks of `block` frames and
// returns `numOutputs` channels. `beforeBlock(frame)` may queue MIDI or change parameters.
template <class Hook>
std::vector<Signal> run(SarvelloClient* client, double rate, const std::vector<Signal>& inputs,
                        int numOutputs, int block, Hook beforeBlock, bool reset = true)
{
    tessix::FloatingPointGuard guard;
    const int numInputs = static_cast<int>(inputs.size());
    const size_t frames = inputs[0].size();
    if (reset)
        client->resetFromHost(rate, block, numInputs, numOutputs);
    std::vector<Signal> outputs(static_cast<size_t>(numOutputs), Signal(frames, -7.0f));
    tessix::TimeInfo time;
    for (size_t done = 0; done < frames;)
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), frames - done));
        beforeBlock(done);
        const float* in[2] = {};
        float* out[2] = {};
        for (int c = 0; c < numInputs; ++c)
            in[c] = inputs[static_cast<size_t>(c)].data() + done;
        for (int c = 0; c < numOutputs; ++c)
            out[c] = outputs[static_cast<size_t>(c)].data() + done;
        client->processAudioFromHost(in, out, n, time, false);
        time.samplePosition += n;
        done += static_cast<size_t>(n);
    }
    return outputs;
}

Signal runMono(SarvelloClient* client, double rate, const Signal& input, int block = 512)
{
    return run(client, rate, {input}, 1, block, [](size_t) {})[0];
}

size_t seconds(double s, double rate)
{
    return static_cast<size_t>(s * rate);
}

// Median pitch of out[from .. to) (seconds).
double pitchOf(const Signal& out, double rate, double from, double to, double minHz = 40.0)
{
    YinOptions options;
    options.minHz = minHz;
    options.maxHz = 1200.0;
    return medianFrequency(out.data(), seconds(from, rate), seconds(to, rate), rate, options);
}

// ---------------------------------------------------------------------------------------------

class DryAlignment : public testing::TestWithParam<double>
{
};

// With the lead muted and the dry signal at unity, the output is the input delayed by exactly
// the reported latency.
TEST_P(DryAlignment, DryPathIsDelayedByTheReportedLatency)
{
    const double rate = GetParam();
    ClientHolder c;
    setPlain(c.client, sarvello::kParamLeadGain, -INFINITY);
    setPlain(c.client, sarvello::kParamDryMix, 0.0);
    setPlain(c.client, sarvello::kParamDryWet, 100.0);
    Signal in = makeNoise(seconds(2.0, rate), 0.5, 7);
    Signal out = runMono(c.client, rate, in, 300);
    const size_t latency = static_cast<size_t>(c->latencySamples(rate));
    EXPECT_EQ(latency, rate > 100000 ? 4296u : (rate > 50000 ? 2148u : 1074u));
    EXPECT_EQ(c->smoothedLeadGain(), 0.0f);
    EXPECT_EQ(c->smoothedDryGain(), 1.0f);
    for (size_t i = seconds(1.5, rate); i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i - latency]) << i;
    Alignment found =
        alignedSnr(in.data(), in.size(), out.data(), out.size(), latency * 2, seconds(1.5, rate));
    EXPECT_EQ(found.lag, latency);
}

INSTANTIATE_TEST_SUITE_P(Rates, DryAlignment, testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

TEST(SignalPath, DefaultsPassAHarmonicToneThrough)
{
    for (double hz : {110.0, 220.0, 330.0})
    {
        const double rate = 44100.0;
        ClientHolder c;
        Signal in = makeHarmonicTone(rate, hz, seconds(1.5, rate));
        Signal out = runMono(c.client, rate, in);
        const size_t latency = static_cast<size_t>(c->latencySamples(rate));
        const size_t from = seconds(0.5, rate), n = in.size() - from - latency - 1;
        EXPECT_GE(snrDb(in.data() + from, out.data() + from + latency, n), 50.0) << hz;
        // No other alignment within a period is better.
        for (size_t lag : {latency - 1, latency + 1})
            EXPECT_LT(snrDb(in.data() + from, out.data() + from + lag, n),
                      snrDb(in.data() + from, out.data() + from + latency, n));
    }
}

struct ShiftCase
{
    double hz;
    double semitones;
};

class Shift : public testing::TestWithParam<ShiftCase>
{
};

// Within 2 cents of the target by the independent estimator, at the same level within 1 dB.
TEST_P(Shift, LandsOnTheShiftedPitchAtTheSameLevel)
{
    const ShiftCase s = GetParam();
    const double rate = 44100.0;
    ClientHolder c;
    setPlain(c.client, sarvello::kParamPitchShift, s.semitones);
    Signal in = makeHarmonicTone(rate, s.hz, seconds(1.5, rate));
    Signal out = runMono(c.client, rate, in);
    const double expected = s.hz * std::pow(2.0, s.semitones / 12.0);
    double measured = pitchOf(out, rate, 0.5, 1.5);
    EXPECT_NEAR(centsBetween(measured, expected), 0.0, 2.0) << measured;
    const size_t from = seconds(0.5, rate), n = seconds(1.0, rate);
    EXPECT_NEAR(rmsDb(out.data() + from, n) - rmsDb(in.data() + from, n), 0.0, 1.0);
}

// 110 Hz puts the harmonics only five bins apart in the 1024-sample vocoder frame, where the
// window lobes of neighbouring harmonics overlap: the hardest case of the range.
INSTANTIATE_TEST_SUITE_P(Table, Shift,
                         testing::Values(ShiftCase{110.0, 12.0}, ShiftCase{220.0, 12.0},
                                         ShiftCase{330.0, 12.0}, ShiftCase{330.0, -12.0},
                                         ShiftCase{165.0, -12.0}, ShiftCase{110.0, -12.0},
                                         ShiftCase{110.0, 7.0}, ShiftCase{330.0, 7.0},
                                         ShiftCase{165.0, 7.0}, ShiftCase{220.0, -7.0},
                                         ShiftCase{330.0, -7.0}, ShiftCase{110.0, -7.0}));

double noteHz(double note, double reference = 440.0)
{
    return reference * std::pow(2.0, (note - 69.0) / 12.0);
}

struct CorrectionCase
{
    const char* what;
    double inputHz;
    std::vector<int> allowed; // empty = all
    double snapRange;
    double reference;
    double expectedHz;
};

class Correction : public testing::TestWithParam<CorrectionCase>
{
};

TEST_P(Correction, PullsThePitchToTheTarget)
{
    const CorrectionCase t = GetParam();
    const double rate = 44100.0;
    ClientHolder c;
    setPlain(c.client, sarvello::kParamCorrection, 100.0);
    setPlain(c.client, sarvello::kParamSnapRange, t.snapRange);
    setPlain(c.client, sarvello::kParamReference, t.reference);
    for (int k = 0; k < 12; ++k)
        setPlain(c.client, sarvello::kParamAllowC + k,
                 t.allowed.empty() || std::count(t.allowed.begin(), t.allowed.end(), k) ? 1.0
                                                                                        : 0.0);
    Signal in = makeHarmonicTone(rate, t.inputHz, seconds(1.5, rate));
    Signal out = runMono(c.client, rate, in);
    double measured = pitchOf(out, rate, 0.6, 1.5);
    EXPECT_NEAR(centsBetween(measured, t.expectedHz), 0.0, 8.0) << t.what << ": " << measured;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Correction,
    testing::Values(CorrectionCase{"nearest of all notes", 230.0, {}, 8.0, 440.0, noteHz(58)},
                    CorrectionCase{
                        "nearest of all notes, below", 212.0, {}, 8.0, 440.0, noteHz(56)},
                    CorrectionCase{"one allowed note", 230.0, {0}, 8.0, 440.0, noteHz(60)},
                    CorrectionCase{"snap range too small", 230.0, {}, 0.1, 440.0, 230.0},
                    CorrectionCase{"reference 415", 212.0, {9}, 8.0, 415.0, noteHz(57, 415.0)},
                    CorrectionCase{"reference 466", 212.0, {9}, 8.0, 466.0, noteHz(57, 466.0)}));

TEST(SignalPath, HeldMidiNoteSetsTheTargetWithLastNotePriority)
{
    const double rate = 44100.0;
    ClientHolder c;
    setPlain(c.client, sarvello::kParamCorrection, 100.0);
    allowOnly(c.client, {9}); // without MIDI the target is A3 (220 Hz)
    Signal in = makeHarmonicTone(rate, 230.0, seconds(6.0, rate));
    auto midi = [&](uint8_t status, uint8_t note, uint8_t value)
    {
        tessix::MidiMessage m;
        m.statusByte = status;
        m.data1 = note;
        m.data2 = value;
        c->enqueueMIDIFromHost(m);
    };
    // 0-1 s: C4; 1-2 s: C4 + E4; 2-3 s: E4 released; 3-4 s: CC 123; 4-5 s: G3; 5-6 s: CC 120.
    auto hook = [&](size_t frame)
    {
        if (frame == 0)
            midi(0x90, 60, 100);
        if (frame == seconds(1.0, rate) / 441 * 441)
            midi(0x90, 64, 100);
        if (frame == seconds(2.0, rate) / 441 * 441)
            midi(0x80, 64, 0);
        if (frame == seconds(3.0, rate) / 441 * 441)
            midi(0xB0, 123, 0);
        if (frame == seconds(4.0, rate) / 441 * 441)
            midi(0x90, 55, 100);
        if (frame == seconds(5.0, rate) / 441 * 441)
            midi(0xB0, 120, 0);
    };
    Signal out = run(c.client, rate, {in}, 1, 441, hook)[0];
    const double expected[6] = {noteHz(60), noteHz(64), noteHz(60),
                                noteHz(57), noteHz(55), noteHz(57)};
    for (int segment = 0; segment < 6; ++segment)
    {
        // Leave out the latency and the pitch smoothing at the start of each segment.
        double measured = pitchOf(out, rate, segment + 0.4, segment + 1.0);
        EXPECT_NEAR(centsBetween(measured, expected[segment]), 0.0, 8.0)
            << segment << ": " << measured;
    }
}

TEST(SignalPath, NoteSlicesFollowTheMidiTiming)
{
    ClientHolder c;
    c->resetFromHost(44100.0, 512, 1, 1);
    tessix::MidiMessage on;
    on.statusByte = 0x90;
    on.data1 = 62;
    on.data2 = 90;
    on.offset = 97;
    c->enqueueMIDIFromHost(on);
    Signal in(100, 0.1f), out(100);
    const float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    c->processAudioFromHost(ins, outs, 100, {}, false);
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(c->noteSlices()[s], 0.0f) << s;
    EXPECT_EQ(c->noteSlices()[6], 62.0f);
    EXPECT_EQ(c->lastEditorFeed().midiNote, 62.0f);
}

// The centroid of a +5 semitone shift moves up much less when formants are preserved.
TEST(SignalPath, PreservedFormantsKeepTheSpectralCentroid)
{
    const double rate = 44100.0;
    VoiceSettings voice;
    voice.sampleRate = rate;
    voice.startHz = 140.0;
    voice.vowel = Vowel::A;
    Signal in = makeVoice(voice, seconds(1.5, rate));
    const size_t from = seconds(0.5, rate), n = seconds(1.0, rate);
    const double inputCentroid = spectralCentroid(in.data() + from, n, rate, 50.0, 5000.0);
    std::vector<double> moves;
    for (double amount : {0.0, 50.0, 100.0})
    {
        ClientHolder c;
        setPlain(c.client, sarvello::kParamPitchShift, 5.0);
        setPlain(c.client, sarvello::kParamPreserveFormants, amount);
        Signal out = runMono(c.client, rate, in);
        moves.push_back(spectralCentroid(out.data() + from, n, rate, 50.0, 5000.0) - inputCentroid);
    }
    EXPECT_GT(moves[0], 0.0);
    EXPECT_LE(moves[2], 0.6 * moves[0]) << moves[0] << " " << moves[2];
    EXPECT_LT(moves[1], moves[0]);
    EXPECT_LT(moves[2], moves[1]);
}

// At 900 Hz the low cut is 3 dB down at 900 Hz, measured on the wet output against the same
// run without a low cut.
TEST(SignalPath, LowCutIsMinus3dBAtItsFrequency)
{
    const double rate = 48000.0;
    auto levelAt = [&](double cutoff, double hz)
    {
        ClientHolder c;
        setPlain(c.client, sarvello::kParamLowCutFrequency, cutoff);
        Signal in(seconds(1.5, rate));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] =
                static_cast<float>(0.3 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
        Signal out = runMono(c.client, rate, in);
        const size_t from = seconds(0.75, rate);
        return toneAmplitude(out.data() + from, seconds(0.5, rate), rate, hz);
    };
    EXPECT_NEAR(toDb(levelAt(900.0, 900.0) / levelAt(20.0, 900.0)), -3.01, 0.3);
    EXPECT_NEAR(toDb(levelAt(900.0, 7200.0) / levelAt(20.0, 7200.0)), 0.0, 0.3);
    EXPECT_LT(toDb(levelAt(900.0, 225.0) / levelAt(20.0, 225.0)), -20.0);
}

TEST(SignalPath, DryWetZeroUndoesEveryWetSetting)
{
    ClientHolder c;
    setPlain(c.client, sarvello::kParamDryWet, 0.0);
    setPlain(c.client, sarvello::kParamLeadGain, -12.0);
    setPlain(c.client, sarvello::kParamOutputLevel, 6.0);
    setPlain(c.client, sarvello::kParamDryMix, 0.0);
    setPlain(c.client, sarvello::kParamLowCutFrequency, 900.0);
    setPlain(c.client, sarvello::kParamPitchShift, 7.0);
    const double rate = 44100.0;
    Signal in = makeHarmonicTone(rate, 220.0, seconds(1.5, rate));
    Signal out = runMono(c.client, rate, in);
    EXPECT_EQ(c->smoothedLeadGain(), 1.0f);
    EXPECT_EQ(c->smoothedOutputGain(), 1.0f);
    EXPECT_EQ(c->smoothedDryGain(), 0.0f);
    EXPECT_EQ(c->lowCutCoefficients().b0, 1.0);
    EXPECT_EQ(c->lowCutCoefficients().a1, 0.0);
    EXPECT_NEAR(centsBetween(pitchOf(out, rate, 0.5, 1.5), 220.0), 0.0, 2.0);
}

TEST(SignalPath, SilenceGateStopsAfterPointEightSecondsAndResumesAligned)
{
    const double rate = 44100.0;
    ClientHolder c;
    setPlain(c.client, sarvello::kParamLeadGain, -INFINITY);
    setPlain(c.client, sarvello::kParamDryMix, 0.0);
    c->resetFromHost(rate, 441, 1, 1);
    // Exact edge: 35280 frames of silence (80 chunks of 441) are processed, the next is not.
    Signal noise = makeNoise(seconds(2.0, rate), 0.5, 3);
    Signal zeros(441, 0.0f), out(441);
    auto chunk = [&](const float* in)
    {
        const float* ins[1] = {in};
        float* outs[1] = {out.data()};
        c->processAudioFromHost(ins, outs, 441, {}, false);
    };
    for (size_t i = 0; i + 441 <= noise.size(); i += 441)
        chunk(noise.data() + i);
    for (int k = 0; k < 80; ++k)
    {
        chunk(zeros.data());
        ASSERT_FALSE(c->lastChunkSkipped()) << k;
    }
    chunk(zeros.data());
    EXPECT_TRUE(c->lastChunkSkipped());
    EXPECT_EQ(c->lastEditorFeed().inputHz, 100.0f);
    EXPECT_EQ(c->lastEditorFeed().confidence, 0.0f);
    for (int k = 0; k < 50; ++k)
    {
        chunk(zeros.data());
        ASSERT_TRUE(c->lastChunkSkipped());
        ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    }
    // A single non-zero sample resumes.
    Signal blip(441, 0.0f);
    blip[200] = 0.25f;
    chunk(blip.data());
    EXPECT_FALSE(c->lastChunkSkipped());
    // The dry path picks up where it stopped: still exactly the latency behind.
    Signal after(441 * 10);
    for (int k = 0; k < 10; ++k)
    {
        chunk(noise.data() + 441 * k);
        std::copy(out.begin(), out.end(), after.begin() + 441 * k);
    }
    // The stream processed since the gate opened is the blip chunk followed by the noise; the
    // output lags it by the latency, with the zeros from before the gate in front.
    const long latency = 1074;
    for (size_t i = 0; i < after.size(); ++i)
    {
        long source = static_cast<long>(i) + 441 - latency;
        float expected = source < 0     ? 0.0f
                         : source < 441 ? blip[static_cast<size_t>(source)]
                                        : noise[static_cast<size_t>(source - 441)];
        ASSERT_EQ(after[i], expected) << i;
    }
}

TEST(SignalPath, OutputRoutingForAllLayouts)
{
    const double rate = 44100.0;
    Signal left = makeHarmonicTone(rate, 220.0, seconds(0.6, rate));
    Signal right = makeHarmonicTone(rate, 330.0, seconds(0.6, rate));
    auto noHook = [](size_t) {};
    ClientHolder a, b, m, s;
    auto monoStereo = run(a.client, rate, {left}, 2, 512, noHook);
    EXPECT_EQ(monoStereo[0], monoStereo[1]);
    auto monoMono = run(m.client, rate, {left}, 1, 512, noHook);
    EXPECT_EQ(monoMono[0], monoStereo[0]);
    auto stereoStereo = run(s.client, rate, {left, right}, 2, 512, noHook);
    auto stereoMono = run(b.client, rate, {left, right}, 1, 512, noHook);
    EXPECT_EQ(stereoMono[0], stereoStereo[0]);
    EXPECT_NE(stereoStereo[0], stereoStereo[1]);
    EXPECT_GT(rms(stereoStereo[1].data() + 20000, 5000), 0.05);
}

TEST(SignalPath, MonoReductionChoosesWhatTheDetectorHears)
{
    // Left sings 230 Hz, right 300 Hz; only A is allowed. The detector hears the left input at
    // Mono Reduction 0 (230 Hz goes to A3, 220 Hz) and the right one at 1 (300 Hz also goes to
    // A3, so the left channel is scaled by 220 / 300).
    const double rate = 44100.0;
    Signal left = makeHarmonicTone(rate, 230.0, seconds(1.5, rate));
    Signal right = makeHarmonicTone(rate, 300.0, seconds(1.5, rate));
    auto pitchWith = [&](double mono)
    {
        ClientHolder c;
        setPlain(c.client, sarvello::kParamCorrection, 100.0);
        allowOnly(c.client, {9});
        setPlain(c.client, sarvello::kParamMonoReduction, mono);
        auto out = run(c.client, rate, {left, right}, 2, 512, [](size_t) {});
        return pitchOf(out[0], rate, 0.6, 1.5);
    };
    EXPECT_NEAR(centsBetween(pitchWith(0.0), 220.0), 0.0, 8.0);
    EXPECT_NEAR(centsBetween(pitchWith(1.0), 230.0 * 220.0 / 300.0), 0.0, 8.0);
}

TEST(SignalPath, EditorHandOffWithoutEditorChangesNothing)
{
    const double rate = 44100.0;
    ClientHolder c;
    Signal in = makeHarmonicTone(rate, 220.0, 4096);
    runMono(c.client, rate, in);
    EXPECT_EQ(c->graphicsAvailable().load(), 0);
    c->graphicsAvailable().store(1);
    Signal out = run(
        c.client, rate, {in}, 1, 512, [](size_t) {}, false)[0];
    EXPECT_EQ(c->graphicsAvailable().load(), 1);
    c->graphicsAvailable().store(0);
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST(SignalPath, RecoversFromNaNAndInfinity)
{
    const double rate = 44100.0;
    const double shiftedHz = 220.0 * std::pow(2.0, 7.0 / 12.0);
    auto render = [&](float bad, SarvelloClient* c)
    {
        setPlain(c, sarvello::kParamPitchShift, 7.0);
        setPlain(c, sarvello::kParamDryMix, -6.0);
        setPlain(c, sarvello::kParamLowCutFrequency, 100.0);
        Signal in = makeHarmonicTone(rate, 220.0, seconds(2.0, rate));
        in[seconds(0.5, rate)] = bad;
        in[seconds(0.5, rate) + 1000] = bad;
        return runMono(c, rate, in, 256);
    };
    ClientHolder clean;
    Signal reference = render(0.0f, clean.client);
    const size_t from = seconds(1.2, rate), n = seconds(0.8, rate);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()})
    {
        ClientHolder c;
        Signal out = render(bad, c.client);
        for (size_t i = seconds(0.6, rate); i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << i;
        EXPECT_TRUE(c->stateIsFinite());
        // Detector, vocoder, filters and dry path still work: the shifted voice and the dry
        // voice come back at the levels of a clean run.
        for (double hz : {shiftedHz, 220.0})
            EXPECT_NEAR(toDb(toneAmplitude(out.data() + from, n, rate, hz) /
                             toneAmplitude(reference.data() + from, n, rate, hz)),
                        0.0, 0.5)
                << hz;
    }
}

TEST(SignalPath, HugeInputStaysFinite)
{
    const double rate = 48000.0;
    ClientHolder c;
    setPlain(c.client, sarvello::kParamCorrection, 100.0);
    Signal in = makeNoise(seconds(1.0, rate), 3e38f, 11);
    Signal out = runMono(c.client, rate, in);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(c->stateIsFinite());
}

struct RateBlock
{
    double rate;
    int block;
};

class RatesAndBlocks : public testing::TestWithParam<RateBlock>
{
};

// Every rate from 8 kHz to 384 kHz and every host block from 1 to 8192 frames: the output is
// finite, has the input's level after the latency, and is independent of the block size.
TEST_P(RatesAndBlocks, ProcessThroughTheHostEntry)
{
    const RateBlock p = GetParam();
    VoiceSettings voice;
    voice.sampleRate = p.rate;
    voice.startHz = 180.0;
    voice.endHz = 260.0;
    ClientHolder c, reference;
    const size_t latency = static_cast<size_t>(c->latencySamples(p.rate));
    Signal in = makeVoice(voice, latency + seconds(0.4, p.rate));
    setPlain(c.client, sarvello::kParamCorrection, 60.0);
    setPlain(reference.client, sarvello::kParamCorrection, 60.0);
    Signal out = runMono(c.client, p.rate, in, p.block);
    Signal expected = runMono(reference.client, p.rate, in, 512);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
    const size_t from = latency + seconds(0.1, p.rate), n = in.size() - from;
    // Correction moves the partials by fractions of a bin, which costs the vocoder up to a few
    // decibels; the level only has to be of the input's order.
    EXPECT_NEAR(rmsDb(out.data() + from, n), rmsDb(in.data() + from - latency, n), 6.0);
    // Everything but the once-per-chunk gain smoothing runs on the sample or 16-sample grid, so
    // the block size does not change the sound.
    EXPECT_GT(snrDb(expected.data() + from, out.data() + from, n), 60.0);
}

std::vector<RateBlock> rateBlockCases()
{
    std::vector<RateBlock> cases;
    const int blocks[] = {1, 64, 100, 511, 513, 4096, 8192};
    int k = 0;
    for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                        192000.0, 384000.0})
        for (int j = 0; j < 2; ++j)
            cases.push_back({rate, blocks[(k++) % 7]});
    cases.push_back({384000.0, 1});
    cases.push_back({8000.0, 8192});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RatesAndBlocks, testing::ValuesIn(rateBlockCases()));

TEST(SignalPath, ResetWithUnusualValuesStaysSafe)
{
    ClientHolder c;
    Signal in = makeNoise(3000, 0.3, 5);
    Signal out(3000);
    // processAudioFromHost advances the pointer arrays it is given, so each call gets new ones.
    const float* ins[2];
    float* outs[2];
    auto point = [&]
    {
        ins[0] = ins[1] = in.data();
        outs[0] = outs[1] = out.data();
    };
    // Rates outside the supported range, odd channel counts, a block of 0.
    const struct
    {
        double rate;
        int block, inputs, outputs;
    } resets[] = {{1.0, 512, 1, 1},     {1e9, 256, 2, 2},     {44100.0, 0, 1, 1},
                  {48000.0, 512, 0, 1}, {48000.0, 512, 2, 0}, {44100.0, -5, 5, 7}};
    for (const auto& r : resets)
    {
        c->resetFromHost(r.rate, r.block, r.inputs, r.outputs);
        point();
        c->processAudioFromHost(ins, outs, 3000, {}, false);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
    // Directly, as a binding that bypasses the client's checks would.
    c->reset(std::numeric_limits<double>::quiet_NaN(), 64, 1, 1);
    point();
    c->processAudio(ins, outs, 3000, {});
    c->reset(44100.0, 0, 1, 1);
    c->processAudio(ins, outs, 100, {});
    EXPECT_EQ(out[50], 0.0f);
    c->processAudio(ins, outs, 0, {});
}

} // namespace
