// Properties of the peak-locked phase vocoder: identity at ratio 1 (delayed by the reported
// latency), pitch moved by the ratio on a harmonic tone, formant preservation, robustness to
// non-finite input and hostile shift mappings, the frame timing the retuner relies on,
// independence from the block size, and no allocation while processing.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <vector>

#include "sarvello/laroche.h"
#include "support/measure.h"
#include "support/voice.h"
#include "support/yin.h"

// Allocation counting: the program's own malloc family forwards to the C library and counts
// calls while a test asks for it. Sanitizer builds intercept malloc themselves, so there the
// allocation test is skipped.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LAROCHE_TEST_COUNTS_ALLOCATIONS 1
namespace
{
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* malloc(size_t n)
    {
        if (gCounting.load(std::memory_order_relaxed))
            gAllocations.fetch_add(1, std::memory_order_relaxed);
        return __libc_malloc(n);
    }
    void* calloc(size_t count, size_t n)
    {
        if (gCounting.load(std::memory_order_relaxed))
            gAllocations.fetch_add(1, std::memory_order_relaxed);
        return __libc_calloc(count, n);
    }
    void* realloc(void* p, size_t n)
    {
        if (gCounting.load(std::memory_order_relaxed))
            gAllocations.fetch_add(1, std::memory_order_relaxed);
        return __libc_realloc(p, n);
    }
}
#endif

namespace sarvello
{
namespace
{

using namespace tessix::test;

// The retuner's choice of frame for a sample rate.
int frameFor(double sampleRate)
{
    return sampleRate > 100000.0 ? 4096 : (sampleRate > 50000.0 ? 2048 : 1024);
}

// Runs `input` through a fresh vocoder in blocks of `block` frames with a constant ratio.
std::vector<float> process(const std::vector<float>& input, double sampleRate, int frameSize,
                           float ratio, float formants, int block, int maxFrames = 0)
{
    LarochePhaseVocoder vocoder;
    vocoder.initialize(frameSize, maxFrames > 0 ? maxFrames : block, float(sampleRate));
    std::vector<float> out = input;
    auto shift = [ratio](float hz, int) { return hz * ratio; };
    for (size_t i = 0; i < out.size(); i += size_t(block))
    {
        const int n = int(std::min(out.size() - i, size_t(block)));
        vocoder.nextBuffer(out.data() + i, shift, n, formants);
    }
    return out;
}

TEST(LarocheLatency, FrameSizesOfTheEffect)
{
    EXPECT_EQ(LarochePhaseVocoder::latencyForFrameSize(1024), 1074);
    EXPECT_EQ(LarochePhaseVocoder::latencyForFrameSize(2048), 2148);
    EXPECT_EQ(LarochePhaseVocoder::latencyForFrameSize(4096), 4296);
    LarochePhaseVocoder vocoder;
    vocoder.initialize(2048, 64, 96000.0f);
    EXPECT_EQ(vocoder.latencySamples(), 2148);
    EXPECT_EQ(vocoder.hop(), 512);
}

// Ratio 1 at every sample rate: the output is the input delayed by exactly the latency.
class LarocheIdentity : public ::testing::TestWithParam<double>
{
};

TEST_P(LarocheIdentity, RatioOneReturnsTheInputDelayedByTheLatency)
{
    const double sampleRate = GetParam();
    const int frame = frameFor(sampleRate);
    const std::vector<float> tone =
        makeHarmonicTone(sampleRate, 440.0, static_cast<size_t>(sampleRate * 0.6), 8, 0.5);
    const std::vector<float> out = process(tone, sampleRate, frame, 1.0f, 0.0f, 256);
    const int latency = LarochePhaseVocoder::latencyForFrameSize(frame);
    for (int i = 0; i < frame - 1; ++i)
        ASSERT_EQ(out[size_t(i)], 0.0f) << "output before the first frame at " << i;
    // Compared after the first frames have faded in: exact at the latency, clearly worse one
    // sample either side.
    const size_t skip = size_t(2 * frame);
    auto snrAtLag = [&](int lag)
    {
        return snrDb(tone.data() + skip, out.data() + skip + size_t(lag),
                     tone.size() - skip - size_t(latency + 1));
    };
    const double atLatency = snrAtLag(latency);
    EXPECT_GT(atLatency, 50.0);
    EXPECT_LT(snrAtLag(latency - 1), atLatency - 6.0);
    EXPECT_LT(snrAtLag(latency + 1), atLatency - 6.0);
}

INSTANTIATE_TEST_SUITE_P(SampleRates, LarocheIdentity,
                         ::testing::Values(8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0,
                                           96000.0, 176400.0, 192000.0, 352800.0, 384000.0));

TEST(LarocheIdentity, SynthesisSpectrumEqualsAnalysisSpectrumOnASteadyTone)
{
    const double sampleRate = 44100.0;
    LarochePhaseVocoder vocoder;
    vocoder.initialize(1024, 256, float(sampleRate));
    std::vector<float> tone = makeHarmonicTone(sampleRate, 440.0, 22050, 10, 0.1);
    auto same = [](float hz, int) { return hz; };
    int checked = 0;
    for (size_t i = 0; i + 256 <= tone.size(); i += 256)
    {
        vocoder.nextBuffer(tone.data() + i, same, 256, 0.0f);
        if (i < 4096)
            continue;
        ASSERT_GT(vocoder.lastPeakCount(), 0);
        const tessix::Complex* x = vocoder.analysisSpectrum();
        const tessix::Complex* y = vocoder.synthesisSpectrum();
        for (int k = 0; k <= 1024; ++k)
            ASSERT_TRUE(x[k].re == y[k].re && x[k].im == y[k].im) << "bin " << k;
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

TEST(LarocheIdentity, SilenceStaysExactlySilent)
{
    const std::vector<float> zeros(20000, 0.0f);
    const std::vector<float> out = process(zeros, 44100.0, 1024, 1.5f, 1.0f, 333);
    EXPECT_EQ(out, zeros);
}

// Pitch moves by the ratio: a harmonic tone shifted by k semitones measures k semitones
// higher with an independent pitch estimator.
struct PitchCase
{
    double sampleRate;
    double f0;
    int semitones;
};

class LarochePitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(LarochePitch, HarmonicToneMovesByTheRatio)
{
    const PitchCase c = GetParam();
    const size_t n = static_cast<size_t>(c.sampleRate);
    const std::vector<float> tone = makeHarmonicTone(c.sampleRate, c.f0, n, 10, 0.5);
    const float ratio = float(std::pow(2.0, c.semitones / 12.0));
    const std::vector<float> out =
        process(tone, c.sampleRate, frameFor(c.sampleRate), ratio, 0.0f, 512);
    const double measured = medianFrequency(out.data(), n * 2 / 5, n, c.sampleRate);
    ASSERT_GT(measured, 0.0);
    EXPECT_NEAR(centsBetween(measured, c.f0), 100.0 * c.semitones, 2.0);
    // The level survives the shift (within 1 dB).
    EXPECT_NEAR(rmsDb(out.data() + n / 2, n / 2), rmsDb(tone.data() + n / 2, n / 2), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, LarochePitch,
    ::testing::Values(PitchCase{44100.0, 220.0, -12}, PitchCase{44100.0, 220.0, -7},
                      PitchCase{44100.0, 220.0, -3}, PitchCase{44100.0, 220.0, 1},
                      PitchCase{44100.0, 220.0, 5}, PitchCase{44100.0, 220.0, 12},
                      PitchCase{8000.0, 220.0, 7}, PitchCase{48000.0, 330.0, -5},
                      PitchCase{96000.0, 220.0, 4}, PitchCase{192000.0, 220.0, -9},
                      PitchCase{384000.0, 440.0, 3}));

// A low voice puts its partials a few bins apart, so their window lobes overlap and, from frame
// to frame, one partial's lobe can flatten the next one into a shoulder and pull its
// interpolated position off target. Each partial must still move to its own shifted frequency,
// at its own level.
struct ClosePartialsCase
{
    int semitones;
    double phase; // of the second partial, radians
};

void PrintTo(const ClosePartialsCase& c, std::ostream* os)
{
    *os << c.semitones << " semitones, second partial at phase " << c.phase;
}

class LarocheClosePartials : public ::testing::TestWithParam<ClosePartialsCase>
{
};

// 110 Hz and 220 Hz (5.1 and 10.2 bins at 44.1 kHz with the 1024-sample frame), the second
// half as strong as the first.
std::vector<float> twoPartials(double sampleRate, size_t n, double phase)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = double(i) / sampleRate;
        x[i] = float(0.3 * std::sin(2 * M_PI * 110.0 * t) +
                     0.15 * std::sin(2 * M_PI * 220.0 * t + phase));
    }
    return x;
}

TEST_P(LarocheClosePartials, EachPartialKeepsItsLevelAtItsShiftedFrequency)
{
    const ClosePartialsCase c = GetParam();
    const double sampleRate = 44100.0;
    const size_t n = 33075; // 0.75 s
    const std::vector<float> input = twoPartials(sampleRate, n, c.phase);
    const double ratio = std::pow(2.0, c.semitones / 12.0);
    const std::vector<float> out = process(input, sampleRate, 1024, float(ratio), 0.0f, 512);
    const size_t from = n * 2 / 5, span = n - from;
    for (double hz : {110.0, 220.0})
    {
        const double before = toneAmplitude(input.data() + from, span, sampleRate, hz);
        const double after = toneAmplitude(out.data() + from, span, sampleRate, hz * ratio);
        EXPECT_NEAR(toDb(after / before), 0.0, 1.0) << hz << " Hz";
    }
    YinOptions low;
    low.minHz = 40.0; // an octave below 110 Hz is 55 Hz
    EXPECT_NEAR(centsBetween(medianFrequency(out.data(), from, n, sampleRate, low), 110.0),
                100.0 * c.semitones, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Shifts, LarocheClosePartials,
                         ::testing::Values(ClosePartialsCase{-12, 0.0}, ClosePartialsCase{-7, 0.0},
                                           ClosePartialsCase{7, 0.0}, ClosePartialsCase{12, 0.0},
                                           ClosePartialsCase{-7, 2.0}, ClosePartialsCase{12, 2.0}));

// The second partial is a peak in every frame, including the frames where the first partial's
// lobe leaves it a shoulder on one side.
TEST(LarocheClosePartials, TheWeakerPartialIsAPeakInEveryFrame)
{
    const double sampleRate = 44100.0;
    const std::vector<float> input = twoPartials(sampleRate, 22050, 0.0);
    LarochePhaseVocoder vocoder;
    vocoder.initialize(1024, 256, float(sampleRate));
    auto shift = [](float hz, int) { return hz * 0.75f; };
    std::vector<float> block(256);
    const float position = float(220.0 * 2048.0 / sampleRate);
    int frames = 0;
    for (size_t i = 0; i + 256 <= input.size(); i += 256)
    {
        std::copy(input.begin() + long(i), input.begin() + long(i + 256), block.begin());
        vocoder.nextBuffer(block.data(), shift, 256, 0.0f);
        if (i < 4096)
            continue;
        bool found = false;
        for (int p = 0; p < vocoder.lastPeakCount(); ++p)
            found |= std::fabs(vocoder.lastPeaks()[p].position - position) < 1.0f;
        ASSERT_TRUE(found) << "frame ending at " << i + 256;
        ++frames;
    }
    EXPECT_GT(frames, 60);
}

// The owner map built run by run equals the rule applied bin by bin: walking up from bin 1,
// the candidate moves on (one peak per bin at most) when the next peak is strictly closer, and
// a bin is owned when it lies closer to the candidate than min(236.87 Hz, 0.227 p + 2 bins),
// p being the position of the candidate the bin was reached with.
TEST(LarocheOwners, OwnerMapFollowsTheNearestPeakRule)
{
    int checked = 0;
    for (double sampleRate : {8000.0, 44100.0, 96000.0})
    {
        const int frame = frameFor(sampleRate);
        VoiceSettings settings;
        settings.sampleRate = sampleRate;
        settings.startHz = 95.0;
        settings.endHz = 320.0;
        settings.vibratoRateHz = 5.0;
        settings.vibratoCents = 50.0;
        std::vector<float> x = makeVoice(settings, size_t(sampleRate * 0.5));
        const std::vector<float> noise = makeNoise(x.size(), 0.01, 4);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += noise[i];
        LarochePhaseVocoder vocoder;
        const int hop = frame / 4;
        vocoder.initialize(frame, hop, float(sampleRate));
        const float ownerLimit = 236.865234375f * float(2 * frame) / float(sampleRate);
        auto shift = [](float hz, int) { return hz * 1.2f; };
        for (size_t i = 0; i + size_t(hop) <= x.size(); i += size_t(hop))
        {
            vocoder.nextBuffer(x.data() + i, shift, hop, 0.0f);
            if (i + size_t(hop) < size_t(frame))
                continue;
            const LarochePhaseVocoder::Peak* peaks = vocoder.lastPeaks();
            const int count = vocoder.lastPeakCount();
            std::vector<int> expected(size_t(frame) + 1, -1);
            int l = 0;
            for (int k = 1; k < frame && count > 0; ++k)
            {
                const float p = peaks[l].position;
                float distance = std::fabs(p - float(k));
                if (l + 1 < count && std::fabs(peaks[l + 1].position - float(k)) < distance)
                    distance = std::fabs(peaks[++l].position - float(k));
                const float limit = std::min(ownerLimit, 0.227f * p + 2.0f);
                expected[size_t(k)] = distance < limit ? l : -1;
            }
            for (int k = 0; k <= frame; ++k)
                ASSERT_EQ(vocoder.owners()[k], expected[size_t(k)])
                    << sampleRate << " Hz, frame ending at " << i + size_t(hop) << ", bin " << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

// Formant preservation keeps the spectral envelope in place: the centroid of the shifted
// voice stays closer to the original with preservation at 100 % than at 0 %.
struct FormantCase
{
    Vowel vowel;
    int semitones;
};

class LarocheFormants : public ::testing::TestWithParam<FormantCase>
{
};

TEST_P(LarocheFormants, PreservationKeepsTheCentroidCloser)
{
    const FormantCase c = GetParam();
    const double sampleRate = 44100.0;
    const size_t n = 44100;
    VoiceSettings settings;
    settings.startHz = 160.0;
    settings.vowel = c.vowel;
    const std::vector<float> voice = makeVoice(settings, n);
    const float ratio = float(std::pow(2.0, c.semitones / 12.0));
    const std::vector<float> plain = process(voice, sampleRate, 1024, ratio, 0.0f, 256);
    const std::vector<float> kept = process(voice, sampleRate, 1024, ratio, 1.0f, 256);
    const double original = spectralCentroid(voice.data() + n / 2, n / 2, sampleRate, 0.0, 5000.0);
    const double moved = spectralCentroid(plain.data() + n / 2, n / 2, sampleRate, 0.0, 5000.0);
    const double preserved = spectralCentroid(kept.data() + n / 2, n / 2, sampleRate, 0.0, 5000.0);
    EXPECT_LT(std::fabs(preserved - original), 0.8 * std::fabs(moved - original))
        << "original " << original << " moved " << moved << " preserved " << preserved;
}

INSTANTIATE_TEST_SUITE_P(Vowels, LarocheFormants,
                         ::testing::Values(FormantCase{Vowel::A, 7}, FormantCase{Vowel::A, 12},
                                           FormantCase{Vowel::A, -7}, FormantCase{Vowel::E, 7},
                                           FormantCase{Vowel::E, 12}, FormantCase{Vowel::O, 7},
                                           FormantCase{Vowel::O, -7}));

TEST(LarocheRobustness, NonFiniteInputIsTakenAsSilenceAndRecovers)
{
    const double sampleRate = 44100.0;
    const std::vector<float> tone = makeHarmonicTone(sampleRate, 200.0, 44100, 10, 0.5);
    std::vector<float> bad = tone, zeroed = tone;
    const float poison[3] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    const size_t badStart = 10000, badEnd = 12000;
    for (size_t i = badStart; i < badEnd; ++i)
    {
        bad[i] = poison[i % 3];
        zeroed[i] = 0.0f;
    }
    const std::vector<float> outBad = process(bad, sampleRate, 1024, 1.25f, 0.8f, 256);
    const std::vector<float> outZeroed = process(zeroed, sampleRate, 1024, 1.25f, 0.8f, 256);
    for (size_t i = 0; i < outBad.size(); ++i)
        ASSERT_TRUE(std::isfinite(outBad[i])) << "sample " << i;
    EXPECT_EQ(outBad, outZeroed);
    // 100 ms after clean input resumes (plus the latency), the level is back.
    const size_t back = badEnd + 1074 + 4410;
    const size_t span = outBad.size() - back;
    EXPECT_NEAR(rmsDb(outBad.data() + back, span), rmsDb(tone.data() + back, span), 1.0);
}

TEST(LarocheRobustness, HugeInputStaysFinite)
{
    std::vector<float> x = makeHarmonicTone(44100.0, 300.0, 20000, 10, 1.0);
    for (float& v : x)
        v *= 3e37f;
    const std::vector<float> out = process(x, 44100.0, 1024, 0.8f, 1.0f, 512);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
}

TEST(LarocheRobustness, HostileShiftMappingsKeepTheOutputFiniteAndBounded)
{
    const std::vector<float> tone = makeHarmonicTone(44100.0, 250.0, 30000, 10, 0.5);
    const float answers[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             0.0f,
                             -1e30f,
                             1e30f,
                             -300.0f};
    for (float answer : answers)
    {
        LarochePhaseVocoder vocoder;
        vocoder.initialize(1024, 512, 44100.0f);
        std::vector<float> out = tone;
        auto shift = [answer](float, int) { return answer; };
        for (size_t i = 0; i < out.size(); i += 500)
            vocoder.nextBuffer(out.data() + i, shift, int(std::min<size_t>(500, out.size() - i)),
                               1.0f);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out[i])) << "answer " << answer << " sample " << i;
            ASSERT_LT(std::fabs(out[i]), 5.0f) << "answer " << answer << " sample " << i;
        }
    }
}

TEST(LarocheRobustness, UnusualSetupArgumentsAreNormalized)
{
    LarochePhaseVocoder vocoder;
    vocoder.initialize(1000, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(vocoder.frameSize(), 1024);
    EXPECT_EQ(vocoder.sampleRate(), 44100.0f);
    std::vector<float> x = makeHarmonicTone(44100.0, 300.0, 5000, 5, 0.5);
    auto same = [](float hz, int) { return hz; };
    // Far more frames than maxFrames (taken as 1): processed in pieces, no segment shortage.
    vocoder.nextBuffer(x.data(), same, int(x.size()), 0.0f);
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));

    LarochePhaseVocoder unused;
    std::vector<float> y(100, 0.5f);
    unused.nextBuffer(y.data(), same, 100, 0.0f);
    EXPECT_EQ(y, std::vector<float>(100, 0.0f)) << "an uninitialized vocoder outputs silence";
}

// The shift mapping is asked for the peaks of every frame with the index (in the caller's
// buffer) of the sample that completed the frame: b - 1, then every hop; while the input is
// voiced, the grains also ask it for the ratio at every eighth sample of a piece. Indices never
// go back and never leave the buffer.
TEST(LarocheTiming, ShiftMappingSeesTheIndexOfTheCompletingSample)
{
    LarochePhaseVocoder vocoder;
    vocoder.initialize(1024, 256, 44100.0f);
    std::vector<float> x = makeHarmonicTone(44100.0, 300.0, 7000, 5, 0.5);
    const int block = 700; // longer than maxFrames: processed in pieces
    std::vector<long> seen;
    long blockStart = 0;
    int outside = 0;
    auto shift = [&](float hz, int index)
    {
        const long global = blockStart + index;
        outside += index < 0 || index >= block ? 1 : 0;
        if (seen.empty() || seen.back() != global)
            seen.push_back(global);
        return hz * 1.1f;
    };
    for (size_t i = 0; i < x.size(); i += size_t(block))
    {
        blockStart = long(i);
        vocoder.nextBuffer(x.data() + i, shift, int(std::min<size_t>(block, x.size() - i)), 0.0f);
    }
    EXPECT_EQ(outside, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 1023) << "nothing is asked before the first frame";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    for (long frame = 1023; frame < 7000; frame += 256)
        EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), frame)) << "frame " << frame;
}

TEST(LarocheTiming, BlockSizeChangesNothingButRounding)
{
    VoiceSettings settings;
    settings.startHz = 180.0;
    settings.vibratoRateHz = 5.0;
    settings.vibratoCents = 40.0;
    const std::vector<float> voice = makeVoice(settings, 30000);
    const std::vector<float> reference = process(voice, 44100.0, 1024, 1.12f, 0.5f, 512);
    struct Blocks
    {
        int block;
        int maxFrames;
    };
    for (Blocks b :
         {Blocks{1, 1}, Blocks{37, 37}, Blocks{512, 512}, Blocks{3000, 512}, Blocks{8192, 8192}})
    {
        const std::vector<float> out =
            process(voice, 44100.0, 1024, 1.12f, 0.5f, b.block, b.maxFrames);
        double worst = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, double(std::fabs(out[i] - reference[i])));
        // Only the order in which overlapping frames are summed may differ.
        EXPECT_LT(worst, 1e-6) << "block " << b.block;
    }
}

TEST(LarocheRealTime, ProcessingAllocatesNothing)
{
#ifndef LAROCHE_TEST_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocation counting needs the plain C library allocator";
#else
    LarochePhaseVocoder vocoder;
    vocoder.initialize(2048, 512, 96000.0f);
    std::vector<float> x = makeHarmonicTone(96000.0, 180.0, 40000, 10, 0.5);
    float ratio = 1.0f;
    auto shift = [&ratio](float hz, int index) { return hz * ratio * (1.0f + index * 1e-6f); };
    // The counter sees an allocation made through the C library.
    void* (*volatile allocate)(size_t) = &malloc;
    gAllocations = 0;
    gCounting = true;
    void* probe = allocate(16);
    gCounting = false;
    free(probe);
    ASSERT_EQ(gAllocations.load(), 1);

    gAllocations = 0;
    gCounting = true;
    for (size_t i = 0; i + 1000 <= x.size(); i += 1000)
    {
        ratio = ratio > 1.5f ? 0.7f : ratio * 1.05f;
        vocoder.nextBuffer(x.data() + i, shift, 1000, i % 2000 == 0 ? 1.0f : 0.0f);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
#endif
}

} // namespace
} // namespace sarvello
