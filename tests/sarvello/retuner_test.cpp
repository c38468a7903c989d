#include "sarvello/retuner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/measure.h"
#include "support/voice.h"
#include "support/yin.h"

using sarvello::Retuner;
using sarvello::RetunerResult;
using namespace tessix::test;

namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr bool kAllNotes[12] = {true, true, true, true, true, true,
                                true, true, true, true, true, true};
constexpr bool kNoNotes[12] = {};
constexpr bool kOnlyC[12] = {true};

float noteHz(float note, float referenceOffset = 0.0f)
{
    return 440.0f * std::exp2((note + referenceOffset - 69.0f) / 12.0f);
}

// Knobs of the ratio computation, at "correct fully, no shift, no smoothing".
struct Knobs
{
    float correction = 1.0f;
    float shiftRatio = 1.0f;
    float smoothingSeconds = 0.0f;
    float snapRange = 8.0f;
    float inertia = 0.0f;
    float referenceOffset = 0.0f;
    const bool (*allowed)[12] = &kAllNotes;
};

// Runs `frames` frames of a constant input frequency (and optional MIDI notes, one per 16
// frames) through the ratio computation and returns the ratios.
std::vector<float> ratiosFor(Retuner& r, float hz, int frames, const Knobs& k = {},
                             const std::vector<float>& midi = {})
{
    std::vector<float> frequency(static_cast<size_t>(frames), hz);
    std::vector<float> notes = midi;
    notes.resize(static_cast<size_t>(frames / 16 + 1), 0.0f);
    const int n =
        r.computeRatios(frames, k.correction, k.shiftRatio, k.smoothingSeconds, k.snapRange,
                        k.inertia, frequency.data(), *k.allowed, k.referenceOffset, notes.data());
    return std::vector<float>(r.ratios(), r.ratios() + n);
}

std::unique_ptr<Retuner> freshRetuner(float sampleRate = 44100.0f, int maxFrames = 8192)
{
    auto r = std::make_unique<Retuner>();
    r->initialize(sampleRate, maxFrames, 1);
    return r;
}

} // namespace

TEST(Retuner, FrameSizeAndLatencyByRate)
{
    const struct
    {
        float rate;
        int frame;
        int latency;
    } cases[] = {{8000, 1024, 1074},   {44100, 1024, 1074}, {50000, 1024, 1074},
                 {50001, 2048, 2148},  {96000, 2048, 2148}, {100000, 2048, 2148},
                 {100001, 4096, 4296}, {384000, 4096, 4296}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Retuner::frameSizeForSampleRate(c.rate), c.frame) << c.rate;
        EXPECT_EQ(Retuner::latencyForSampleRate(c.rate), c.latency) << c.rate;
        const auto owner = freshRetuner(c.rate, 64);
        Retuner& r = *owner;
        EXPECT_EQ(r.frameSize(), c.frame);
        EXPECT_EQ(r.latencySamples(), c.latency);
    }
}

TEST(Retuner, NoCorrectionGivesTheShiftRatioAlone)
{
    const auto owner = freshRetuner();
    Retuner& r = *owner;
    Knobs k;
    k.correction = 0.0f;
    k.shiftRatio = 1.5f;
    const std::vector<float> midi(8, 60.0f);
    for (float v : ratiosFor(r, 450.0f, 128, k, midi))
        ASSERT_EQ(v, 1.5f);
    EXPECT_EQ(r.targetNote(), -1);
}

TEST(Retuner, NearestAllowedNote)
{
    // 450 Hz is note 69.39: A (69) is the nearest note and the ratio is exactly 440 / 450.
    const auto owner = freshRetuner();
    Retuner& r = *owner;
    for (float v : ratiosFor(r, 450.0f, 64))
        ASSERT_FLOAT_EQ(v, 440.0f / 450.0f);
    EXPECT_EQ(r.targetNote(), 69);
    EXPECT_EQ(r.holdCount(), 4); // four updates in 64 frames
}

TEST(Retuner, TargetsOfATableOfInputs)
{
    const struct
    {
        float inputHz;
        const bool (*allowed)[12];
        float snapRange;
        int expectedNote; // -1: no correction
    } cases[] = {
        {450.0f, &kAllNotes, 8.0f, 69}, {430.0f, &kAllNotes, 8.0f, 69},
        {455.0f, &kAllNotes, 8.0f, 70}, {262.0f, &kOnlyC, 8.0f, 60},
        {300.0f, &kOnlyC, 8.0f, 60},    {340.0f, &kOnlyC, 8.0f, 60},
        {380.0f, &kOnlyC, 8.0f, 72},    {450.0f, &kOnlyC, 0.1f, -1},
        {450.0f, &kNoNotes, 8.0f, -1},  {262.0f, &kOnlyC, 0.1f, 60},
        {8.0f, &kAllNotes, 8.0f, 0},    {13000.0f, &kAllNotes, 8.0f, 127},
    };
    for (const auto& c : cases)
    {
        const auto owner = freshRetuner();
        Retuner& r = *owner;
        Knobs k;
        k.allowed = c.allowed;
        k.snapRange = c.snapRange;
        const float ratio = ratiosFor(r, c.inputHz, 16, k).back();
        EXPECT_EQ(r.targetNote(), c.expectedNote) << c.inputHz;
        const float target = c.expectedNote < 0 ? c.inputHz : noteHz(c.expectedNote);
        EXPECT_NEAR(ratio, target / c.inputHz, 2e-6f * target / c.inputHz) << c.inputHz;
    }
}

TEST(Retuner, ChooseNoteEdges)
{
    const float bonus1 = Retuner::inertiaBonus(1.0f);
    EXPECT_FLOAT_EQ(Retuner::inertiaBonus(0.0f), 0.0f);
    EXPECT_NEAR(bonus1, 0.0285f, 1e-6f);
    bool aAndBb[12] = {};
    aAndBb[9] = aAndBb[10] = true;
    // Exactly between two allowed notes: the lower wins.
    EXPECT_EQ(Retuner::chooseNote(69.5f, aAndBb, 8.0f, 0.0f, -1, 0, 0.0f), 69);
    // Snap range is strict: a note exactly at the range does not qualify.
    EXPECT_EQ(Retuner::chooseNote(62.5f, kOnlyC, 2.5f, 0.0f, -1, 0, 0.0f), -1);
    EXPECT_EQ(Retuner::chooseNote(62.5f, kOnlyC, 2.51f, 0.0f, -1, 0, 0.0f), 60);
    // Candidates lie within 8 notes of the rounded input: from 69.25 the C below (60) is out
    // of reach whatever the snap range, the C above (72) is 2.75 away.
    EXPECT_EQ(Retuner::chooseNote(69.25f, kOnlyC, 100.0f, 0.0f, -1, 0, 0.0f), 72);
    EXPECT_EQ(Retuner::chooseNote(69.25f, kOnlyC, 2.75f, 0.0f, -1, 0, 0.0f), -1);
    bool onlyF[12] = {};
    onlyF[5] = true;
    EXPECT_EQ(Retuner::chooseNote(60.0f, onlyF, 12.0f, 0.0f, -1, 0, 0.0f), 65);
    EXPECT_EQ(Retuner::chooseNote(74.0f, onlyF, 12.0f, 0.0f, -1, 0, 0.0f), 77);
    bool onlyFsharp[12] = {};
    onlyFsharp[6] = true; // 54 and 66 are 6 away from 60: the lower wins
    EXPECT_EQ(Retuner::chooseNote(60.0f, onlyFsharp, 12.0f, 0.0f, -1, 0, 0.0f), 54);
    // The note range ends at 0 and 127.
    EXPECT_EQ(Retuner::chooseNote(-9.0f, kAllNotes, 8.0f, 0.0f, -1, 0, 0.0f), -1);
    EXPECT_EQ(Retuner::chooseNote(-3.4f, kAllNotes, 8.0f, 0.0f, -1, 0, 0.0f), 0);
    EXPECT_EQ(Retuner::chooseNote(140.0f, kAllNotes, 20.0f, 0.0f, -1, 0, 0.0f), -1);
    EXPECT_EQ(Retuner::chooseNote(1e30f, kAllNotes, 8.0f, 0.0f, -1, 0, 0.0f), -1);
    // Inertia: with 300 updates held the current note wins from 0.9 semitones away ...
    EXPECT_EQ(Retuner::chooseNote(69.9f, kAllNotes, 1.0f, 0.0f, 69, 300, bonus1), 69);
    EXPECT_EQ(Retuner::chooseNote(69.9f, kAllNotes, 1.0f, 0.0f, 69, 300, 0.0f), 70);
    // ... the bonus stops growing at 300 updates ...
    EXPECT_EQ(Retuner::chooseNote(69.9f, kAllNotes, 1.0f, 0.0f, 69, 20, bonus1), 70);
    bool aAndC[12] = {};
    aAndC[9] = aAndC[0] = true;
    // 69 + 300 x 0.0285 = 8.55 semitones of bonus beats 72 at distance 0.4 vs 69 at 2.6.
    EXPECT_EQ(Retuner::chooseNote(71.6f, aAndC, 8.0f, 0.0f, 69, 100000, bonus1), 69);
    // ... but never brings in a note outside the snap range.
    EXPECT_EQ(Retuner::chooseNote(71.6f, aAndC, 2.0f, 0.0f, 69, 300, bonus1), 72);
}

TEST(Retuner, InertiaBuildsUpOverUpdates)
{
    // Held at A for 300 updates, then the input moves to 69.66 (nearer to A#): with full inertia
    // the target stays A, without it moves to A#.
    for (float inertia : {0.0f, 1.0f})
    {
        const auto owner = freshRetuner();
        Retuner& r = *owner;
        Knobs k;
        k.inertia = inertia;
        k.snapRange = 1.0f;
        for (int i = 0; i < 300 * 16; i += 4096)
            ratiosFor(r, 440.0f, std::min(4096, 300 * 16 - i), k);
        EXPECT_EQ(r.holdCount(), 300);
        const float moved = noteHz(69.66f);
        const float ratio = ratiosFor(r, moved, 16, k).back();
        const int expected = inertia > 0 ? 69 : 70;
        EXPECT_EQ(r.targetNote(), expected);
        EXPECT_EQ(r.holdCount(), inertia > 0 ? 301 : 1);
        EXPECT_NEAR(ratio, noteHz(expected) / moved, 1e-6f);
    }
}

TEST(Retuner, MidiNoteOverridesTheScale)
{
    const auto owner = freshRetuner();
    Retuner& r = *owner;
    Knobs k;
    k.allowed = &kNoNotes;
    k.snapRange = 0.0f;
    ratiosFor(r, 262.0f, 16); // all notes allowed: C4 chosen
    ASSERT_EQ(r.targetNote(), 60);
    // MIDI note 60 on the second and fourth slices of 16 frames.
    const std::vector<float> midi = {0.0f, 60.0f, 0.0f, 60.0f};
    const std::vector<float> ratios = ratiosFor(r, 300.0f, 64, k, midi);
    for (int i = 0; i < 64; ++i)
    {
        const bool held = (i / 16) % 2 == 1;
        const float expected = held ? noteHz(60) / 300.0f : 1.0f;
        ASSERT_NEAR(ratios[static_cast<size_t>(i)], expected, 2e-6f) << i;
    }
    EXPECT_EQ(r.targetNote(), -1);
    // targetNote is reset by the MIDI note; holdCount was reset by the slices without a target.
    EXPECT_EQ(r.holdCount(), 0);
    EXPECT_NEAR(noteHz(60), 261.63f, 0.01f);
}

TEST(Retuner, ReferenceMovesEveryTarget)
{
    // With the reference at 415 Hz every target moves down by 12 log2(415 / 440) semitones: an
    // input scaled by 415 / 440 gets the same ratio as the unscaled input at 440.
    const float offset = 12.0f * std::log2(415.0f / 440.0f);
    EXPECT_NEAR(offset, -1.0127f, 1e-4f);
    for (float hz : {97.0f, 150.0f, 233.0f, 330.0f, 451.0f, 500.0f})
    {
        Knobs k;
        const float at440 = ratiosFor(*freshRetuner(), hz, 16, k).back();
        k.referenceOffset = offset;
        const float at415 = ratiosFor(*freshRetuner(), hz * 415.0f / 440.0f, 16, k).back();
        EXPECT_NEAR(at415, at440, 2e-6f) << hz;
    }
    // 415 Hz itself is exactly in tune at the 415 reference (ratio 1), but not at 440 (G#4).
    Knobs k;
    k.referenceOffset = offset;
    EXPECT_NEAR(ratiosFor(*freshRetuner(), 415.0f, 16, k).back(), 1.0f, 2e-6f);
    EXPECT_NEAR(ratiosFor(*freshRetuner(), 415.0f, 16).back(), noteHz(68) / 415.0f, 2e-6f);
}

TEST(Retuner, PartialCorrectionAndShiftCombine)
{
    Knobs k;
    k.correction = 0.25f;
    k.shiftRatio = 2.0f;
    const float ratio = ratiosFor(*freshRetuner(), 450.0f, 16, k).back();
    EXPECT_FLOAT_EQ(ratio, (440.0f / 450.0f * 0.25f + 0.75f) * 2.0f);
}

// A steady input repeats the same decision update after update; any change of the knobs, the
// MIDI note or the input still takes effect at the next update.
TEST(Retuner, EveryChangeTakesEffectAtTheNextUpdate)
{
    const auto owner = freshRetuner();
    Retuner& r = *owner;
    Knobs k;
    auto lastRatio = [&](const Knobs& knobs, const std::vector<float>& midi = {})
    { return ratiosFor(r, 450.0f, 32, knobs, midi).back(); };
    EXPECT_FLOAT_EQ(lastRatio(k), 440.0f / 450.0f);
    k.allowed = &kOnlyC;
    EXPECT_FLOAT_EQ(lastRatio(k), noteHz(72) / 450.0f);
    k.referenceOffset = -1.0f;
    EXPECT_FLOAT_EQ(lastRatio(k), noteHz(72, -1.0f) / 450.0f);
    k.snapRange = 0.1f;
    EXPECT_FLOAT_EQ(lastRatio(k), 1.0f);
    EXPECT_EQ(r.targetNote(), -1);
    k.snapRange = 8.0f;
    k.correction = 0.5f;
    EXPECT_FLOAT_EQ(lastRatio(k), 0.5f * noteHz(72, -1.0f) / 450.0f + 0.5f);
    k.shiftRatio = 2.0f;
    EXPECT_FLOAT_EQ(lastRatio(k), (0.5f * noteHz(72, -1.0f) / 450.0f + 0.5f) * 2.0f);
    EXPECT_FLOAT_EQ(lastRatio(k, std::vector<float>(3, 60.0f)),
                    (0.5f * noteHz(60, -1.0f) / 450.0f + 0.5f) * 2.0f);
    EXPECT_EQ(r.targetNote(), -1);
    EXPECT_FLOAT_EQ(ratiosFor(r, 430.0f, 32, k).back(),
                    (0.5f * noteHz(72, -1.0f) / 430.0f + 0.5f) * 2.0f);
    EXPECT_EQ(r.targetNote(), 72);
}

TEST(Retuner, UpdateGridRunsAcrossCalls)
{
    // Updates fall on samples 0, 16, 32, ... counted from initialize: after a call of 10
    // frames the next update is at index 6 of the following call.
    const auto owner = freshRetuner();
    Retuner& r = *owner;
    ratiosFor(r, 450.0f, 10);
    const std::vector<float> ratios = ratiosFor(r, 430.0f, 30);
    for (int i = 0; i < 30; ++i)
        ASSERT_FLOAT_EQ(ratios[static_cast<size_t>(i)], i < 6 ? 440.0f / 450.0f : 440.0f / 430.0f)
            << i;
}

TEST(Retuner, SmootherReachesItsTargetExactly)
{
    // A 50 ms time constant at 44.1 kHz moves 1/2205 of the way per sample: a plain float step
    // would stall about 7e-5 short of the target; the smoother must arrive bit-exactly.
    const auto owner = freshRetuner();
    Retuner& r = *owner;
    Knobs k;
    k.smoothingSeconds = 0.05f;
    const float target = 440.0f / 450.0f;
    std::vector<float> ratios;
    for (int i = 0; i < 8; ++i)
    {
        const std::vector<float> part = ratiosFor(r, 450.0f, 8192, k);
        ratios.insert(ratios.end(), part.begin(), part.end());
    }
    EXPECT_EQ(r.smoothedRatio(), target);
    // Monotonic on the way, and a one-pole shape at the start: 1 - 1/e of the step after one
    // time constant.
    for (size_t i = 1; i < ratios.size(); ++i)
        ASSERT_LE(ratios[i], ratios[i - 1]) << i;
    EXPECT_NEAR((1.0f - ratios[2204]) / (1.0f - target), 1.0f - std::exp(-1.0f), 1e-3f);
}

TEST(Retuner, ZeroOrBrokenSmoothingIsInstant)
{
    for (float seconds : {0.0f, -1.0f, kNaN, kInf, 1e-30f})
    {
        Knobs k;
        k.smoothingSeconds = seconds;
        const std::vector<float> ratios = ratiosFor(*freshRetuner(), 450.0f, 16, k);
        EXPECT_EQ(ratios[0], 440.0f / 450.0f) << seconds;
    }
}

TEST(Retuner, BadInputsGiveSafeRatios)
{
    const struct
    {
        float hz;
        Knobs knobs;
        float midi;
        float expected; // < 0: only check finiteness and bounds
    } cases[] = {
        {kNaN, {}, 0.0f, 1.0f},
        {0.0f, {}, 0.0f, 1.0f},
        {-200.0f, {}, 0.0f, 1.0f},
        {kInf, {}, 0.0f, 1.0f},
        {450.0f, {kNaN, 1.0f, 0.0f, 8.0f, 0.0f, 0.0f, &kAllNotes}, 0.0f, 1.0f},
        {450.0f, {0.0f, kNaN, 0.0f, 8.0f, 0.0f, 0.0f, &kAllNotes}, 0.0f, 1.0f},
        {450.0f, {0.0f, -2.0f, 0.0f, 8.0f, 0.0f, 0.0f, &kAllNotes}, 0.0f, 1.0f},
        {450.0f, {0.0f, kInf, 0.0f, 8.0f, 0.0f, 0.0f, &kAllNotes}, 0.0f, 1.0f},
        {450.0f, {0.0f, 1e9f, 0.0f, 8.0f, 0.0f, 0.0f, &kAllNotes}, 0.0f, Retuner::kMaxRatio},
        {450.0f, {1.0f, 1.0f, 0.0f, kNaN, 0.0f, 0.0f, &kAllNotes}, 0.0f, 1.0f},
        {450.0f, {1.0f, 1.0f, 0.0f, 8.0f, kNaN, 0.0f, &kAllNotes}, 0.0f, 440.0f / 450.0f},
        {450.0f, {1.0f, 1.0f, 0.0f, 8.0f, 0.0f, kNaN, &kAllNotes}, 0.0f, 440.0f / 450.0f},
        {450.0f, {1.0f, 1.0f, 0.0f, 8.0f, 0.0f, 1e30f, &kAllNotes}, 0.0f, -1.0f},
        {450.0f, {}, kNaN, 440.0f / 450.0f},
        {450.0f, {}, 1e30f, 1.0f},               // an absurd note gives no correction
        {40.0f, {}, 127.0f, Retuner::kMaxRatio}, // 313 x: beyond eight octaves
        {1e-30f, {}, 0.0f, -1.0f},
        {3e38f, {}, 0.0f, -1.0f},
    };
    for (const auto& c : cases)
    {
        const auto owner = freshRetuner();
        Retuner& r = *owner;
        const std::vector<float> midi(2, c.midi);
        const float ratio = ratiosFor(r, c.hz, 16, c.knobs, midi).back();
        ASSERT_TRUE(std::isfinite(ratio)) << c.hz;
        EXPECT_GE(ratio, 1.0f / Retuner::kMaxRatio) << c.hz;
        EXPECT_LE(ratio, Retuner::kMaxRatio) << c.hz;
        if (c.expected > 0)
        {
            EXPECT_NEAR(ratio, c.expected, 1e-6f * c.expected) << c.hz << " " << c.midi;
        }
    }
}

TEST(Retuner, UnusableSetupIsContained)
{
    for (float rate : {0.0f, kNaN, -44100.0f, 1e9f})
    {
        Retuner r;
        r.initialize(rate, 64, 7);
        EXPECT_EQ(r.numChannels(), Retuner::kMaxChannels);
        EXPECT_GT(r.latencySamples(), 0);
    }
    // No buffer: nothing is computed, and the audio is left alone.
    Retuner r;
    r.initialize(44100, 0, 1);
    float audio[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float* channels[1] = {audio};
    float frequency[4] = {450, 450, 450, 450}, confidence[4] = {1, 1, 1, 1};
    const float midi[1] = {0};
    const RetunerResult res =
        r.nextBuffer(channels, 4, 1, 1, 0, 8, 0, frequency, confidence, kAllNotes, 0, 0, midi);
    EXPECT_EQ(audio[3], 0.5f);
    EXPECT_EQ(frequency[0], 450.0f);
    EXPECT_EQ(res.inputHz, 0.0f);
}

TEST(Retuner, InitializeAgainForANewRate)
{
    // The effect re-initializes at every reset: a rate change must start everything afresh.
    Retuner r;
    r.initialize(44100, 256, 2);
    std::vector<float> left(256, 0.25f), right(256, 0.25f);
    std::vector<float> frequency(256, 450.0f), confidence(256, 1.0f);
    const std::vector<float> midi(17, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    r.nextBuffer(channels, 256, 1, 1, 0, 8, 1, frequency.data(), confidence.data(), kAllNotes, 0, 0,
                 midi.data());
    EXPECT_EQ(r.targetNote(), 69);

    r.initialize(96000, 128, 1);
    EXPECT_EQ(r.latencySamples(), 2148);
    EXPECT_EQ(r.maxFrames(), 128);
    EXPECT_EQ(r.targetNote(), -1);
    EXPECT_EQ(r.holdCount(), 0);
    EXPECT_EQ(r.smoothedRatio(), 1.0f);
    std::fill(frequency.begin(), frequency.end(), 300.0f);
    r.nextBuffer(channels, 128, 1, 1, 0, 8, 0, frequency.data(), confidence.data(), kAllNotes, 0, 0,
                 midi.data());
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(frequency[static_cast<size_t>(i)], 0.0f) << i; // the delay starts empty
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f) << i; // the vocoder too
}

namespace
{

struct RetunerRun
{
    std::vector<float> audio;
    std::vector<float> frequency;
    std::vector<float> confidence;
    RetunerResult last{};
};

// Whole-retuner run over a mono signal in blocks, with a constant detected frequency.
RetunerRun runRetuner(const std::vector<float>& input, float rate, float detectedHz, const Knobs& k,
                      int block = 512)
{
    Retuner r;
    r.initialize(rate, block, 1);
    RetunerRun run;
    run.audio = input;
    run.frequency.assign(input.size(), detectedHz);
    run.confidence.resize(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        run.confidence[i] = static_cast<float>(i % 1000) / 1000.0f;
    const std::vector<float> midi(static_cast<size_t>(block / 16 + 1), 0.0f);
    for (size_t i = 0; i < input.size(); i += static_cast<size_t>(block))
    {
        const int n =
            static_cast<int>(std::min<size_t>(static_cast<size_t>(block), input.size() - i));
        float* channels[1] = {run.audio.data() + i};
        run.last =
            r.nextBuffer(channels, n, k.correction, k.shiftRatio, k.smoothingSeconds, k.snapRange,
                         k.inertia, run.frequency.data() + i, run.confidence.data() + i, *k.allowed,
                         k.referenceOffset, 0.0f, midi.data());
    }
    return run;
}

} // namespace

TEST(Retuner, TracksAreDelayedByTheLatency)
{
    const float rate = 48000;
    const std::vector<float> input = makeHarmonicTone(rate, 450, 12000);
    Knobs k;
    const RetunerRun run = runRetuner(input, rate, 450.0f, k, 500);
    const size_t latency = static_cast<size_t>(Retuner::latencyForSampleRate(rate));
    for (size_t i = 0; i < latency; ++i)
    {
        ASSERT_EQ(run.frequency[i], 0.0f) << i;
        ASSERT_EQ(run.confidence[i], 0.0f) << i;
    }
    for (size_t i = latency; i < input.size(); ++i)
    {
        ASSERT_FLOAT_EQ(run.frequency[i], 440.0f) << i; // 450 Hz x 440 / 450
        ASSERT_EQ(run.confidence[i], static_cast<float>((i - latency) % 1000) / 1000.0f) << i;
    }
    // The results are the last frame's values before the delay.
    EXPECT_EQ(run.last.inputHz, 450.0f);
    EXPECT_FLOAT_EQ(run.last.outputHz, 440.0f);
    EXPECT_EQ(run.last.confidence, static_cast<float>((input.size() - 1) % 1000) / 1000.0f);
}

TEST(Retuner, CorrectsAndShiftsTheAudio)
{
    // End to end through the vocoder: a 450 Hz voice pulled to A (440 Hz), and shifted a fifth
    // up without correction; measured by the independent estimator after the latency.
    const float rate = 44100;
    VoiceSettings s;
    s.sampleRate = rate;
    s.startHz = 450;
    const std::vector<float> input = makeVoice(s, 44100);
    const struct
    {
        float correction;
        float shiftRatio;
        double expectedHz;
    } cases[] = {{1.0f, 1.0f, 440.0}, {0.0f, 1.4983071f, 450.0 * 1.4983071}, {0.0f, 1.0f, 450.0}};
    for (const auto& c : cases)
    {
        Knobs k;
        k.correction = c.correction;
        k.shiftRatio = c.shiftRatio;
        const RetunerRun run = runRetuner(input, rate, 450.0f, k);
        const double measured = medianFrequency(run.audio.data(), 8000, run.audio.size(), rate);
        EXPECT_LT(std::fabs(centsBetween(measured, c.expectedHz)), 1.0) << measured;
    }
}

TEST(Retuner, UnitRatioPassesTheSignalDelayed)
{
    const float rate = 48000;
    const std::vector<float> input = makeHarmonicTone(rate, 220, 24000);
    Knobs k;
    k.correction = 0.0f;
    const RetunerRun run = runRetuner(input, rate, 220.0f, k, 256);
    const size_t latency = static_cast<size_t>(Retuner::latencyForSampleRate(rate));
    const size_t skip = 4096; // past the vocoder's start-up
    const double snr = snrDb(input.data() + skip, run.audio.data() + skip + latency,
                             input.size() - skip - latency);
    EXPECT_GT(snr, 40.0);
}

TEST(Retuner, StereoChannelsAreProcessedAlike)
{
    const float rate = 44100;
    const std::vector<float> input = makeHarmonicTone(rate, 300, 8192);
    std::vector<float> left = input, right = input;
    std::vector<float> frequency(8192, 300.0f), confidence(8192, 1.0f);
    const std::vector<float> midi(513, 0.0f);
    Retuner r;
    r.initialize(rate, 8192, 2);
    float* channels[2] = {left.data(), right.data()};
    r.nextBuffer(channels, 8192, 1.0f, 1.0f, 0.01f, 8.0f, 0.0f, frequency.data(), confidence.data(),
                 kAllNotes, 0.0f, 0.5f, midi.data());
    EXPECT_EQ(left, right);
    EXPECT_GT(rms(left.data() + 4096, 4096), 0.1);
}

TEST(Retuner, ZeroFramesReturnsThePreviousResult)
{
    const float rate = 44100;
    std::vector<float> audio = makeHarmonicTone(rate, 300, 256);
    std::vector<float> frequency(256, 300.0f), confidence(256, 0.75f);
    const std::vector<float> midi(17, 0.0f);
    Retuner r;
    r.initialize(rate, 256, 1);
    float* channels[1] = {audio.data()};
    const RetunerResult first = r.nextBuffer(channels, 256, 1, 1, 0, 8, 0, frequency.data(),
                                             confidence.data(), kAllNotes, 0, 0, midi.data());
    const float smoothed = r.smoothedRatio();
    const RetunerResult again = r.nextBuffer(channels, 0, 1, 1, 0, 8, 0, frequency.data(),
                                             confidence.data(), kAllNotes, 0, 0, midi.data());
    EXPECT_EQ(again.inputHz, first.inputHz);
    EXPECT_EQ(again.outputHz, first.outputHz);
    EXPECT_EQ(again.confidence, 0.75f);
    EXPECT_EQ(r.smoothedRatio(), smoothed);
}

TEST(Retuner, CorruptTracksLeaveTheDelaysClean)
{
    const float rate = 44100;
    std::vector<float> audio(2048, 0.1f);
    std::vector<float> frequency(2048, 300.0f), confidence(2048, 0.5f);
    frequency[10] = kNaN;
    confidence[11] = kInf;
    const std::vector<float> midi(129, 0.0f);
    Retuner r;
    r.initialize(rate, 2048, 1);
    float* channels[1] = {audio.data()};
    r.nextBuffer(channels, 2048, 1, 1, 0, 8, 0, frequency.data(), confidence.data(), kAllNotes, 0,
                 0, midi.data());
    for (size_t i = 0; i < 2048; ++i)
    {
        ASSERT_TRUE(std::isfinite(frequency[i])) << i;
        ASSERT_TRUE(std::isfinite(confidence[i])) << i;
        ASSERT_TRUE(std::isfinite(audio[i])) << i;
        ASSERT_TRUE(std::isfinite(r.ratios()[i])) << i;
    }
}
