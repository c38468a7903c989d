/*
 * Tests RoughPitch, a pitch tracker that is set up with a sample rate and a buffer length and then
 * fed audio through nextBuffer, which fills one frequency and one confidence value per sample. The
 * held frequency starts at kInitialFrequency (300 Hz) and changes only when holdFrequency sees a
 * voiced frame whose confidence is high enough. The tests cover silence, a synthetic voice
 * followed by silence, the hold rule itself, and calls longer than the configured buffer.
 */
#include "sarvello/roughpitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/measure.h"
#include "support/voice.h"

using sarvello::RoughPitch;
using namespace tessix::test;

TEST(RoughPitch, HoldsThreeHundredHertzUntilAConfidentDetection)
{
    RoughPitch pitch;
    pitch.initialize(44100, 512);
    EXPECT_EQ(pitch.heldFrequency, RoughPitch::kInitialFrequency);
    std::vector<float> silence(512, 0.0f), frequency(512), confidence(512);
    // Silence never gives a confident voiced frame, so every output sample must still be the
    // initial 300 Hz.
    pitch.nextBuffer(silence.data(), frequency.data(), confidence.data(), 512);
    for (float f : frequency)
        ASSERT_EQ(f, 300.0f);
}

TEST(RoughPitch, FollowsAVoiceAndKeepsItThroughSilence)
{
    const float rate = 48000;
    VoiceSettings s;
    s.sampleRate = rate;
    s.startHz = 196;
    std::vector<float> x = makeVoice(s, 24000);
    // 24000 voiced samples at 48 kHz are half a second, so the zero padding to 48000 adds another
    // half second.
    x.resize(48000, 0.0f); // then half a second of silence
    RoughPitch pitch;
    pitch.initialize(rate, 480);
    std::vector<float> frequency(x.size()), confidence(x.size());
    // Blocks of 480 samples (10 ms at 48 kHz), matching the length given to initialize, so the
    // loop makes 100 calls.
    for (size_t i = 0; i < x.size(); i += 480)
        pitch.nextBuffer(x.data() + i, frequency.data() + i, confidence.data() + i, 480);
    // One sample of period at 196 Hz and 48 kHz is 7 cents.
    EXPECT_LT(std::fabs(centsBetween(frequency[23999], 196.0)), 7.1);
    // Index 26400 is 2400 samples (50 ms) into the silence; the last sample matching it shows the
    // held value did not drift afterwards.
    EXPECT_EQ(frequency.back(), frequency[24000 + 2400]); // nothing new in the silence
    EXPECT_LT(std::fabs(centsBetween(frequency.back(), 196.0)), 7.1);
    for (float f : frequency)
        ASSERT_TRUE(std::isfinite(f) && f >= 40.0f && f <= 1568.0f);
}

TEST(RoughPitch, OnlyVoicedConfidentFramesUpdateTheHeldFrequency)
{
    RoughPitch pitch;
    // A buffer length of 6 sizes the voiced and period arrays so the test can fill them directly
    // and call holdFrequency without any audio.
    pitch.initialize(44100, 6);
    const bool voiced[6] = {true, false, true, true, true, true};
    const float period[6] = {0.004f, 0.002f, 0.005f, 0.0025f, 0.008f, 0.01f};
    const float confidence[6] = {0.5f, 0.9f, 0.2f, 0.21f, 0.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
    {
        pitch.voiced[static_cast<size_t>(i)] = voiced[i];
        pitch.period[static_cast<size_t>(i)] = period[i];
    }
    float frequency[6];
    pitch.holdFrequency(confidence, frequency, 6);
    // Frequency is 1 / period: frame 0 gives 250 Hz, frame 1 is unvoiced, and frame 2 at
    // confidence 0.2 is ignored. Frame 3 at 0.21 gives 400 Hz, frame 4 at zero confidence keeps
    // it, and frame 5 gives 100 Hz, so the confidence threshold lies between 0.2 and 0.21.
    const float expected[6] = {250.0f, 250.0f, 250.0f, 400.0f, 400.0f, 100.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(frequency[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(pitch.heldFrequency, 100.0f);
}

TEST(RoughPitch, FramesBeyondTheBuffersAreNotTouched)
{
    RoughPitch pitch;
    pitch.initialize(44100, 4);
    const float input[8] = {};
    float frequency[8], confidence[8];
    for (int i = 0; i < 8; ++i)
        frequency[i] = confidence[i] = -1.0f;
    // The call asks for 8 samples, but only the 4 the pitch was initialized for are written; the
    // -1 markers at index 4 show the rest stay untouched.
    pitch.nextBuffer(input, frequency, confidence, 8);
    EXPECT_EQ(frequency[3], 300.0f);
    EXPECT_EQ(frequency[4], -1.0f);
    EXPECT_EQ(confidence[4], -1.0f);

    // A zero buffer length leaves the arrays empty with no storage, and nextBuffer then writes
    // nothing at all.
    pitch.initialize(44100, 0);
    EXPECT_EQ(pitch.voiced.length(), 0u);
    EXPECT_EQ(pitch.voiced.ptr(), nullptr);
    pitch.nextBuffer(input, frequency, confidence, 8);
    EXPECT_EQ(frequency[0], 300.0f); // from before: nothing was written
    EXPECT_EQ(pitch.heldFrequency, 300.0f);
}
