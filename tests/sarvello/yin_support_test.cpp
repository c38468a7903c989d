// Checks of the shared test signals and measurements (tests/support): the other tests rely on
// them as references, so their accuracy is pinned here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "support/measure.h"
#include "support/voice.h"
#include "support/yin.h"

using namespace tessix::test;

namespace {

struct ToneCase
{
    double sampleRate;
    double hz;
    int harmonics;
};

class YinOnTones : public ::testing::TestWithParam<ToneCase>
{
};

} // namespace

TEST_P(YinOnTones, WellUnderOneCent)
{
    const ToneCase c = GetParam();
    // 0.3 s of tone, truncated to whole frames: 2400 frames at 8000 Hz and 13230 at 44100 Hz.
    const size_t frames = static_cast<size_t>(0.3 * c.sampleRate);
    const std::vector<float> x = makeHarmonicTone(c.sampleRate, c.hz, frames, c.harmonics);
    // A single window at an arbitrary offset, and the median over the whole tone.
    const double single = yinFrequency(x.data() + 777, c.sampleRate);
    // The median runs over the whole tone from sample 0. Both it and the single window at offset
    // 777 must land within a quarter cent of the true pitch.
    const double median = medianFrequency(x.data(), 0, x.size(), c.sampleRate);
    // A quarter cent is a frequency ratio of about 1.000144. At 440 Hz that is roughly 0.063 Hz.
    EXPECT_LT(std::fabs(centsBetween(single, c.hz)), 0.25) << single;
    EXPECT_LT(std::fabs(centsBetween(median, c.hz)), 0.25) << median;
}

// The cases run from 8 kHz to 384 kHz and from 90 to 500 Hz. Some pitches are not whole-sample
// periods, e.g. 44100 / 131.3 ≈ 335.87 samples. One case is a pure sine, and the 96 kHz / 500 Hz
// case has 20 harmonics, reaching 10 kHz.
INSTANTIATE_TEST_SUITE_P(RatesAndPitches, YinOnTones,
                         ::testing::Values(ToneCase{8000, 90, 10}, ToneCase{8000, 487, 10},
                                           ToneCase{16000, 233, 10}, ToneCase{44100, 90, 10},
                                           ToneCase{44100, 131.3, 10}, ToneCase{44100, 500, 10},
                                           ToneCase{48000, 220, 1}, ToneCase{48000, 347.7, 10},
                                           ToneCase{96000, 97.5, 10}, ToneCase{96000, 500, 20},
                                           ToneCase{192000, 261.63, 10}, ToneCase{384000, 440, 5}));

TEST(Yin, SteadyVoicesOfEveryVowel)
{
    // Five vowels at three pitches give fifteen voices, each 14400 frames (0.3 s at 48 kHz).
    const Vowel vowels[] = {Vowel::A, Vowel::E, Vowel::I, Vowel::O, Vowel::U};
    for (Vowel vowel : vowels)
        for (double hz : {90.0, 185.0, 500.0})
        {
            VoiceSettings s;
            s.sampleRate = 48000;
            s.startHz = hz;
            s.vowel = vowel;
            const std::vector<float> x = makeVoice(s, 14400);
            const double median = medianFrequency(x.data(), 0, x.size(), s.sampleRate);
            // The vowel is cast to int so the failure message can print it.
            EXPECT_LT(std::fabs(centsBetween(median, hz)), 0.25)
                << "vowel " << static_cast<int>(vowel) << " at " << hz << " Hz: " << median;
        }
}

TEST(Yin, NoiseAndSilenceAreUnvoiced)
{
    // 44100 samples of amplitude 0.5 with seed 3. Fewer than a tenth of its frames may be judged
    // voiced.
    const std::vector<float> noise = makeNoise(44100, 0.5, 3);
    EXPECT_LT(voicedShare(noise.data(), 0, noise.size(), 44100), 0.1);
    // For 8000 zero samples, both the single-window estimate and the median must report 0.
    const std::vector<float> silence(8000, 0.0f);
    EXPECT_EQ(yinFrequency(silence.data(), 44100), 0.0);
    EXPECT_EQ(medianFrequency(silence.data(), 0, silence.size(), 44100), 0.0);
}

TEST(Yin, SpanCoversWindowAndLongestLag)
{
    // minHz 100 at 44100 Hz gives the 441-sample longest lag, and 0.01 s gives the 441-sample
    // window counted in the span below.
    YinOptions o;
    o.minHz = 100;
    o.windowSeconds = 0.01;
    // 441-sample window + ceil(441) + 1 lags + 2 samples for the parabola.
    EXPECT_EQ(yinSpan(44100, o), 441u + 442u + 2u);
    // A window that is too short for the track gives no estimates at all.
    const std::vector<float> x = makeHarmonicTone(44100, 200, yinSpan(44100, o) - 1);
    EXPECT_TRUE(yinTrack(x.data(), 0, x.size(), 44100, 0.01, o).empty());
}

TEST(Voice, PitchFollowsGlideAndVibratoExactly)
{
    VoiceSettings s;
    s.sampleRate = 44100;
    s.startHz = 100;
    s.endHz = 400;
    // The glide starts at sample 22050 and ends at 66150. From 100 to 400 Hz is two octaves, so
    // each half second of the glide adds one octave.
    s.glideDelaySeconds = 0.5;
    s.glideSeconds = 1.0;
    EXPECT_DOUBLE_EQ(voicePitchAt(s, 0), 100.0);
    EXPECT_DOUBLE_EQ(voicePitchAt(s, 22050), 100.0);   // glide not started
    EXPECT_NEAR(voicePitchAt(s, 44100), 200.0, 1e-9);  // halfway: exponential, one octave
    EXPECT_NEAR(voicePitchAt(s, 66150), 400.0, 1e-9);  // end of glide
    EXPECT_NEAR(voicePitchAt(s, 441000), 400.0, 1e-9); // holds afterwards
    s.glideSeconds = 0;                                // a step at the delay
    EXPECT_DOUBLE_EQ(voicePitchAt(s, 22049), 100.0);
    EXPECT_DOUBLE_EQ(voicePitchAt(s, 22050), 400.0);

    VoiceSettings v;
    v.startHz = 200;
    v.vibratoRateHz = 5;
    v.vibratoCents = 50;
    // low starts far above any pitch and high at zero, so the first sample sets both.
    double low = 1e9, high = 0;
    for (size_t n = 0; n < 44100; ++n)
    {
        low = std::min(low, voicePitchAt(v, n));
        high = std::max(high, voicePitchAt(v, n));
    }
    // ±50 cents around 200 Hz is about 194.3 to 205.9 Hz. Both extremes must be reached within
    // 0.01 cent during the 44100 samples.
    EXPECT_NEAR(centsBetween(high, 200), 50.0, 0.01);
    EXPECT_NEAR(centsBetween(low, 200), -50.0, 0.01);
}

TEST(Voice, GlideIsHeardWhereItIsComputed)
{
    VoiceSettings s;
    s.sampleRate = 48000;
    s.startHz = 110;
    s.endHz = 440;
    s.glideSeconds = 2.0; // two octaves over two seconds
    const std::vector<float> x = makeVoice(s, 96000);

    const YinOptions o;
    // span is used only in the failure message.
    const size_t span = yinSpan(s.sampleRate, o);
    // Pitch doubles each second here, e.g. about 117.9 Hz at sample 4800 (0.1 s). A 5-cent
    // tolerance is only about 4 ms (200 samples) of glide, so the window's centre has to be found
    // precisely.
    for (size_t start : {4800u, 30000u, 60000u, 90000u})
    {
        const double measured = yinFrequency(x.data() + start, s.sampleRate, o);
        // The window's pitch is the glide's pitch at the window's centre, within a few cents
        // (the glide moves 1200 cents per second).
        const size_t centre = start + static_cast<size_t>(o.windowSeconds * s.sampleRate / 2) +
                              static_cast<size_t>(s.sampleRate / measured / 2);
        EXPECT_LT(std::fabs(centsBetween(measured, voicePitchAt(s, centre))), 5.0)
            << "at " << start << " (span " << span << ")";
    }
}

TEST(Voice, DeterministicPeakNormalizedAndBandLimited)
{
    VoiceSettings s;
    s.sampleRate = 8000;
    s.startHz = 150;
    s.endHz = 480;
    s.vibratoRateHz = 6;
    s.vibratoCents = 40;
    s.amplitude = 0.25;
    const std::vector<float> a = makeVoice(s, 16000);
    const std::vector<float> b = makeVoice(s, 16000);
    // Two calls with the same settings must give identical samples.
    EXPECT_EQ(a, b);
    float peak = 0;
    for (float v : a)
        peak = std::max(peak, std::fabs(v));
    // The amplitude setting fixes the peak: the largest absolute sample must be 0.25.
    EXPECT_NEAR(peak, 0.25f, 1e-6f);

    // Nothing is generated in the top 10 % below Nyquist: the energy there is only window
    // leakage, at least 60 dB under the whole.
    const std::vector<double> m = magnitudeSpectrum(a.data(), a.size());
    // edge sits 92% of the way to the last bin, since 0.46 · 2 = 0.92. Every bin from there up
    // counts as the top band.
    const size_t edge = static_cast<size_t>(0.46 * 2 * (m.size() - 1));
    double top = 0, all = 0;
    for (size_t k = 0; k < m.size(); ++k)
    {
        all += m[k] * m[k];
        if (k >= edge)
            top += m[k] * m[k];
    }
    // A ratio under −60 dB means the top band holds less than a millionth of the total energy.
    EXPECT_LT(10 * std::log10(top / all), -60.0);
}

TEST(Voice, FormantsStayFixedWhenPitchMoves)
{
    // The vowel's spectral centroid depends on its formants, not on its pitch: one octave of
    // pitch moves it by far less than the change to another vowel.
    auto centroid = [](Vowel vowel, double hz)
    {
        VoiceSettings s;
        s.sampleRate = 44100;
        s.startHz = hz;
        s.vowel = vowel;
        // 32768 samples at 44100 Hz is about 0.74 s. The centroid is taken only between 50 and
        // 5000 Hz.
        const std::vector<float> x = makeVoice(s, 32768);
        return spectralCentroid(x.data(), x.size(), s.sampleRate, 50, 5000);
    };
    const double aLow = centroid(Vowel::A, 120), aHigh = centroid(Vowel::A, 240);
    const double iLow = centroid(Vowel::I, 120);
    // Raising A by an octave must move its centroid by less than a quarter of the distance from A
    // to I.
    EXPECT_LT(std::fabs(aHigh - aLow), 0.25 * std::fabs(iLow - aLow))
        << aLow << " " << aHigh << " " << iLow;
}

TEST(Voice, HarmonicToneHasOneOverKHarmonicsBelowNyquist)
{
    const double rate = 48000;
    // 4800 samples at 48 kHz is 0.1 s, exactly 400 cycles of 4000 Hz, with 10 harmonics at
    // amplitude 1.0.
    const std::vector<float> x = makeHarmonicTone(rate, 4000, 4800, 10, 1.0);
    // Harmonics 1 .. 5 lie below Nyquist (24 kHz); their amplitudes fall as 1/k.
    const double h1 = toneAmplitude(x.data(), x.size(), rate, 4000);
    for (int k = 2; k <= 5; ++k)
        EXPECT_NEAR(toneAmplitude(x.data(), x.size(), rate, 4000.0 * k) * k, h1, 1e-6 * h1);
    // 23990 Hz lies between harmonic 5 (20 kHz) and harmonic 6 (24 kHz, Nyquist). Nothing may be
    // measured there.
    EXPECT_LT(toneAmplitude(x.data(), x.size(), rate, 23990), 1e-6 * h1);
}

TEST(Noise, FixedSeedAndRange)
{
    const std::vector<float> a = makeNoise(10000, 0.3, 5);
    EXPECT_EQ(a, makeNoise(10000, 0.3, 5));
    // A different seed must change the sequence.
    EXPECT_NE(a, makeNoise(10000, 0.3, 6));
    for (float v : a)
        ASSERT_LE(std::fabs(v), 0.3f);
    // Uniform: RMS of amplitude / sqrt(3).
    EXPECT_NEAR(rms(a.data(), a.size()), 0.3 / std::sqrt(3.0), 0.005);
}

TEST(Measure, IntervalsAndLevels)
{
    // centsBetween(a, b) equals 1200 · log2(a / b): 880 over 440 is one octave, 1200 cents.
    EXPECT_DOUBLE_EQ(centsBetween(880, 440), 1200.0);
    EXPECT_NEAR(centsBetween(440 * std::exp2(1.0 / 12), 440), 100.0, 1e-9);
    // 20 · log10(0.5) = −6.0206, so toDb treats its input as an amplitude.
    EXPECT_NEAR(toDb(0.5), -6.0206, 1e-4);
    EXPECT_NEAR(fromDb(-6.0206), 0.5, 1e-5);
    // Zero gives negative infinity rather than a finite floor.
    EXPECT_EQ(toDb(0.0), -std::numeric_limits<double>::infinity());
    // A single 1000 Hz sine, one second long at amplitude 0.5. Its RMS is 0.5 / √2 ≈ 0.3536.
    const std::vector<float> x = makeHarmonicTone(48000, 1000, 48000, 1, 0.5);
    EXPECT_NEAR(rms(x.data(), x.size()), 0.5 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(rmsDb(x.data(), x.size()), toDb(0.5 / std::sqrt(2.0)), 1e-6);
    EXPECT_EQ(rms(x.data(), 0), 0.0);
    EXPECT_NEAR(toneAmplitude(x.data(), x.size(), 48000, 1000), 0.5, 1e-6);
    // Only the first 8192 samples are used. The 15 Hz tolerance is a few bins of 48000 / 8192 ≈
    // 5.86 Hz.
    EXPECT_NEAR(spectralCentroid(x.data(), 8192, 48000), 1000.0, 15.0);
}

TEST(Measure, AlignmentFindsTheDelayAndTheNoise)
{
    const std::vector<float> reference = makeNoise(20000, 0.5, 11);
    const std::vector<float> noise = makeNoise(25000, 0.005, 12);
    // The delayed copy ends at 1074 + 20000 = 21074, inside the 25000-sample buffer.
    const size_t delay = 1074;
    std::vector<float> delayed(25000, 0.0f);
    for (size_t i = 0; i < reference.size(); ++i)
        delayed[i + delay] = reference[i];
    // Before noise is added, the hand-aligned copy equals the reference exactly, so the SNR is
    // infinite.
    EXPECT_EQ(snrDb(reference.data(), delayed.data() + delay, reference.size()),
              std::numeric_limits<double>::infinity());
    for (size_t i = 0; i < delayed.size(); ++i)
        delayed[i] += noise[i];
    const Alignment a =
        alignedSnr(reference.data(), reference.size(), delayed.data(), delayed.size(), 4096, 100);
    EXPECT_EQ(a.lag, delay);
    // 20 · log10(0.5 / 0.005) = 40 dB. The uniform distributions share the 1/√3 RMS factor, which
    // cancels.
    EXPECT_NEAR(a.snrDb, 40.0, 0.2); // amplitudes 0.5 and 0.005, both uniform
}

TEST(Measure, FftRoundTripAndSingleBin)
{
    // A real cosine at bin 5 of 64 splits its energy between bins 5 and 59 (64 − 5). Each has
    // magnitude 64 / 2 = 32 in the forward transform.
    std::vector<std::complex<double>> data(64);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::cos(2 * std::numbers::pi * 5 * i / 64.0);
    const std::vector<std::complex<double>> input = data;
    fft(data, false);
    for (size_t k = 0; k < data.size(); ++k)
        EXPECT_NEAR(std::abs(data[k]), (k == 5 || k == 59) ? 32.0 : 0.0, 1e-9) << k;
    // The inverse must restore the input within 1e-12, so it carries the 1/64 scaling.
    fft(data, true);
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NEAR(std::abs(data[i] - input[i]), 0.0, 1e-12);
}
