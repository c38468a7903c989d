#include "sarvello/goldrabiner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "support/measure.h"
#include "support/voice.h"

using sarvello::GoldRabiner;
using namespace tessix::test;

namespace
{

struct Detection
{
    std::vector<bool> voiced;
    std::vector<float> period;
    std::vector<float> confidence;
};

Detection detect(const std::vector<float>& x, float sampleRate, int block = 512)
{
    GoldRabiner detector;
    detector.initialize(sampleRate, block);
    Detection d;
    d.period.resize(x.size());
    d.confidence.resize(x.size());
    std::vector<char> voiced(x.size());
    for (size_t i = 0; i < x.size(); i += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - i));
        detector.nextBuffer(x.data() + i, reinterpret_cast<bool*>(voiced.data()) + i,
                            d.period.data() + i, d.confidence.data() + i, n);
    }
    d.voiced.assign(voiced.begin(), voiced.end());
    return d;
}

// The period is an average of whole-sample intervals between firings, so one sample of period
// is the resolution the detector can promise.
double oneSampleCents(double hz, double sampleRate)
{
    return 1200.0 * std::log2(1.0 + hz / sampleRate);
}

struct Accuracy
{
    double medianCents = 0;    // median error of the frames the signal path would use
    double farShare = 1;       // share of those frames more than 50 cents off
    double confidentShare = 0; // share of all frames with confidence above 0.5
};

// Frames from `from` on that are voiced with confidence above 0.2 (the frames that update the
// signal path's held frequency), against the expected pitch of each frame.
template <class PitchOf> Accuracy accuracy(const Detection& d, size_t from, PitchOf pitchOf)
{
    std::vector<double> errors;
    size_t far = 0, confident = 0;
    for (size_t i = from; i < d.period.size(); ++i)
    {
        confident += d.confidence[i] > 0.5f;
        if (!d.voiced[i] || !(d.confidence[i] > 0.2f))
            continue;
        const double cents = centsBetween(1.0 / d.period[i], pitchOf(i));
        errors.push_back(cents);
        far += std::fabs(cents) > 50.0;
    }
    Accuracy a;
    if (errors.empty())
        return a;
    std::sort(errors.begin(), errors.end());
    a.medianCents = errors[errors.size() / 2];
    a.farShare = static_cast<double>(far) / static_cast<double>(errors.size());
    a.confidentShare = static_cast<double>(confident) / static_cast<double>(d.period.size() - from);
    return a;
}

struct VoiceCase
{
    float sampleRate;
    double hz;
    Vowel vowel;
};

class DetectorOnVoices : public ::testing::TestWithParam<VoiceCase>
{
};

} // namespace

TEST_P(DetectorOnVoices, FindsThePeriodConfidently)
{
    const VoiceCase c = GetParam();
    VoiceSettings s;
    s.sampleRate = c.sampleRate;
    s.startHz = c.hz;
    s.vowel = c.vowel;
    const std::vector<float> x = makeVoice(s, static_cast<size_t>(0.5 * c.sampleRate));
    const Detection d = detect(x, c.sampleRate);
    // Judged after 150 ms: the estimators start from a 7 ms history.
    const Accuracy a =
        accuracy(d, static_cast<size_t>(0.15 * c.sampleRate), [&](size_t) { return c.hz; });
    EXPECT_LE(std::fabs(a.medianCents), oneSampleCents(c.hz, c.sampleRate));
    EXPECT_LE(a.farShare, 0.1);
    EXPECT_GE(a.confidentShare, 0.9);
    EXPECT_TRUE(d.voiced.back());
}

std::vector<VoiceCase> voiceCases()
{
    std::vector<VoiceCase> cases;
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (double hz : {90.0, 110.0, 147.0, 196.0, 262.0, 330.0, 415.0, 500.0})
            for (Vowel vowel : {Vowel::A, Vowel::O})
                cases.push_back({rate, hz, vowel});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndPitches, DetectorOnVoices, ::testing::ValuesIn(voiceCases()));

TEST(GoldRabiner, TracksMostHarmonicTones)
{
    // Perfectly steady synthetic tones are a hard case for this method: successive peaks are
    // almost equal, so the peak-to-previous-peak measurements fire only on sampling-phase
    // differences, every second or third period, and those estimators' multiples sometimes win
    // the vote (estimators that never fired, or went silent, abstain). Real and
    // synthetic voices do not have that problem (see above). Pinned here: across the range, the
    // great majority of tones are tracked to within one sample of period, and confidence is high
    // on all of them.
    int tracked = 0, total = 0;
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (int semitone = 0; semitone <= 30; ++semitone)
        {
            const double hz = 90.0 * std::exp2(semitone / 12.0);
            const std::vector<float> x =
                makeHarmonicTone(rate, hz, static_cast<size_t>(0.4 * rate), 10);
            const Detection d = detect(x, rate);
            const Accuracy a =
                accuracy(d, static_cast<size_t>(0.15 * rate), [&](size_t) { return hz; });
            EXPECT_GE(a.confidentShare, 0.9) << rate << " Hz rate, " << hz << " Hz";
            ++total;
            tracked += std::fabs(a.medianCents) <= oneSampleCents(hz, rate) && a.farShare <= 0.1;
        }
    EXPECT_GE(tracked, total * 90 / 100) << tracked << " of " << total;
    RecordProperty("tracked", tracked);
    RecordProperty("total", total);
}

TEST(GoldRabiner, FollowsAGlideAndVibrato)
{
    VoiceSettings s;
    s.sampleRate = 48000;
    s.startHz = 150;
    s.endHz = 300;
    s.vibratoRateHz = 5;
    s.vibratoCents = 30;
    const std::vector<float> x = makeVoice(s, 48000);
    const Detection d = detect(x, s.sampleRate);
    // The smoothed period lags the moving pitch by about a period; 20 cents covers that.
    const Accuracy a = accuracy(d, 7200, [&](size_t i) { return voicePitchAt(s, i); });
    EXPECT_LT(std::fabs(a.medianCents), 20.0);
    EXPECT_LE(a.farShare, 0.2);
}

TEST(GoldRabiner, NoiseGivesLowConfidence)
{
    for (uint32_t seed : {1u, 2u, 3u})
        for (float rate : {44100.0f, 96000.0f})
        {
            const std::vector<float> x = makeNoise(static_cast<size_t>(rate), 0.5, seed);
            const Detection d = detect(x, rate);
            double sum = 0;
            size_t above = 0;
            for (float c : d.confidence)
            {
                sum += c;
                above += c > 0.2f;
            }
            EXPECT_LT(sum / static_cast<double>(x.size()), 0.05) << seed << " " << rate;
            EXPECT_LT(above, x.size() / 20) << seed << " " << rate;
        }
}

TEST(GoldRabiner, SilenceKeepsTheInitialDecision)
{
    const std::vector<float> x(4096, 0.0f);
    const Detection d = detect(x, 44100);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_FALSE(d.voiced[i]);
        ASSERT_EQ(d.period[i], GoldRabiner::kInitialPeriod);
        ASSERT_EQ(d.confidence[i], 0.0f);
    }
}

TEST(GoldRabiner, VoteScoresFromTheMatrix)
{
    // Nine entries at 5 ms (within 3 %), the rest far away: 9 - 2 - 352 x 0.005 = 5.24.
    float matrix[36];
    std::fill(std::begin(matrix), std::end(matrix), 1.0f);
    for (int i = 0; i < 9; ++i)
        matrix[i * 4] = 0.005f * (1.0f + 0.003f * static_cast<float>(i - 4));
    EXPECT_NEAR(GoldRabiner::scoreCandidate(matrix, 0.005f), 5.24f, 1e-5f);
    EXPECT_EQ(GoldRabiner::confidenceFromScore(GoldRabiner::scoreCandidate(matrix, 0.005f)), 1.0f);
    // Five entries: 1.24, no confidence.
    for (int i = 5; i < 9; ++i)
        matrix[i * 4] = 1.0f;
    EXPECT_NEAR(GoldRabiner::scoreCandidate(matrix, 0.005f), 1.24f, 1e-5f);
    // The best window wins: an entry inside only the 12 % window (bias 8) does not help.
    std::fill(std::begin(matrix), std::end(matrix), 1.0f);
    for (int i = 0; i < 8; ++i)
        matrix[i] = 0.004f;
    matrix[8] = 0.004f * 1.125f; // inside only the 12 % window (bias 8)
    EXPECT_NEAR(GoldRabiner::scoreCandidate(matrix, 0.004f), 8 - 2 - 1.408f, 1e-5f);
}

TEST(GoldRabiner, ConfidenceFromScore)
{
    const float scores[] = {-10.0f, 2.9f, 3.0f, 3.5f, 4.0f, 5.0f, 5.24f, 36.0f};
    const float expected[] = {0.0f, 0.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < std::size(scores); ++i)
        EXPECT_FLOAT_EQ(GoldRabiner::confidenceFromScore(scores[i]), expected[i]) << scores[i];
    EXPECT_EQ(GoldRabiner::confidenceFromScore(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(GoldRabiner, EqualScoresGoToTheEarlierEstimator)
{
    // Candidates 2 and 4 (indices 1 and 3) have the same period and support; the rest are
    // isolated. The earlier one wins; a later one wins only with a strictly higher score.
    float matrix[36];
    for (int i = 0; i < 36; ++i)
        matrix[i] = 0.02f + 0.001f * static_cast<float>(i);
    matrix[1] = matrix[3] = 0.005f;
    for (int r = 1; r < 4; ++r)
        matrix[r * 6 + 1] = matrix[r * 6 + 3] = 0.005f;
    float score = 0;
    EXPECT_EQ(GoldRabiner::voteWinner(matrix, score), 1);
    EXPECT_FLOAT_EQ(score, GoldRabiner::scoreCandidate(matrix, 0.005f));
    matrix[5 * 6 + 5] = 0.005f; // one more supporting entry; 3 still ties with 1
    EXPECT_EQ(GoldRabiner::voteWinner(matrix, score), 1);
    matrix[3] = 0.00499f; // a slightly shorter period scores 352 x 1e-5 higher
    EXPECT_EQ(GoldRabiner::voteWinner(matrix, score), 3);
}

TEST(GoldRabiner, LongPeriodsAreReportedAtTheBound)
{
    // Fed straight to the per-sample step (no band-limiting): a 30 Hz wave whose cycles grow by
    // 2 % each, with valleys deeper than its peaks, so that all six measurements fire once per
    // 33 ms period. The decision is clamped to 25 ms.
    GoldRabiner detector;
    detector.initialize(44100, 64);
    float period = 0, confidence = 0;
    for (int n = 0; n < 44100; ++n)
    {
        const float t = static_cast<float>(n) / 44100.0f;
        const float growth = std::pow(1.02f, 30.0f * t);
        const float x = growth * (std::sin(2.0f * std::numbers::pi_v<float> * 30.0f * t) - 0.2f);
        detector.nextSample(x, period, confidence);
    }
    EXPECT_EQ(period, GoldRabiner::kMaxPeriod);
    EXPECT_GT(confidence, 0.5f);
}

TEST(GoldRabiner, BlockSizeDoesNotChangeTheResult)
{
    VoiceSettings s;
    s.sampleRate = 44100;
    s.startHz = 180;
    s.endHz = 260;
    const std::vector<float> x = makeVoice(s, 20000);
    const Detection whole = detect(x, 44100, 20000);
    for (int block : {1, 7, 64, 512})
    {
        const Detection d = detect(x, 44100, block);
        EXPECT_EQ(d.period, whole.period) << block;
        EXPECT_EQ(d.confidence, whole.confidence) << block;
        EXPECT_EQ(d.voiced, whole.voiced) << block;
    }
    // A block longer than initialize's maxFrames is processed in pieces, not truncated.
    GoldRabiner detector;
    detector.initialize(44100, 300);
    std::vector<float> period(x.size()), confidence(x.size());
    std::vector<char> voiced(x.size());
    detector.nextBuffer(x.data(), reinterpret_cast<bool*>(voiced.data()), period.data(),
                        confidence.data(), static_cast<int>(x.size()));
    EXPECT_EQ(period, whole.period);
    EXPECT_EQ(confidence, whole.confidence);
}

TEST(GoldRabiner, InitializeStartsAgain)
{
    const std::vector<float> x = makeHarmonicTone(48000, 210, 9000);
    GoldRabiner detector;
    std::vector<float> p1(x.size()), c1(x.size()), p2(x.size()), c2(x.size());
    std::vector<char> v(x.size());
    detector.initialize(48000, 9000);
    detector.nextBuffer(x.data(), reinterpret_cast<bool*>(v.data()), p1.data(), c1.data(), 9000);
    detector.initialize(48000, 9000);
    detector.nextBuffer(x.data(), reinterpret_cast<bool*>(v.data()), p2.data(), c2.data(), 9000);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(c1, c2);
}

// The detector is linear up to its decisions, and scaling by a power of two is exact in
// floating point: an input 2^60 times larger (which the band-limiting filters process on their
// guarded path, for inputs too large to be sure of) gives exactly the same detections.
TEST(GoldRabiner, HugeButFiniteInputGivesTheSameDetections)
{
    VoiceSettings s;
    s.sampleRate = 48000;
    s.startHz = 150;
    s.endHz = 260;
    s.vibratoRateHz = 5;
    s.vibratoCents = 30;
    const std::vector<float> x = makeVoice(s, 24000);
    std::vector<float> scaled = x;
    for (float& v : scaled)
        v = std::ldexp(v, 60);
    for (int block : {7, 512})
    {
        const Detection plain = detect(x, s.sampleRate, block);
        const Detection large = detect(scaled, s.sampleRate, block);
        EXPECT_EQ(large.period, plain.period) << block;
        EXPECT_EQ(large.confidence, plain.confidence) << block;
        EXPECT_EQ(large.voiced, plain.voiced) << block;
    }
}

TEST(GoldRabiner, CorruptInputDoesNotPoisonTheState)
{
    const float rate = 48000;
    VoiceSettings s;
    s.sampleRate = rate;
    s.startHz = 262;
    std::vector<float> x = makeVoice(s, 48000);
    const size_t burst = 14400; // 0.3 s
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e38f, -3e38f};
    for (size_t i = 0; i < 80; ++i)
        x[burst + i] = bad[i % std::size(bad)];
    const Detection d = detect(x, rate);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(d.period[i])) << i;
        ASSERT_TRUE(std::isfinite(d.confidence[i])) << i;
    }
    // From 100 ms after the burst the detector tracks the voice again.
    const Accuracy a = accuracy(d, burst + 80 + 4800, [&](size_t) { return s.startHz; });
    EXPECT_LE(std::fabs(a.medianCents), oneSampleCents(s.startHz, rate));
    EXPECT_LE(a.farShare, 0.1);
    EXPECT_GE(a.confidentShare, 0.9);
}

TEST(GoldRabiner, EveryRateAndNoBufferWork)
{
    for (float rate : {8000.0f, 22050.0f, 192000.0f, 384000.0f})
    {
        VoiceSettings s;
        s.sampleRate = rate;
        s.startHz = 220;
        const std::vector<float> x = makeVoice(s, static_cast<size_t>(0.4 * rate));
        const Detection d = detect(x, rate);
        const Accuracy a =
            accuracy(d, static_cast<size_t>(0.15 * rate), [&](size_t) { return 220.0; });
        EXPECT_LE(std::fabs(a.medianCents), std::max(10.0, oneSampleCents(220, rate))) << rate;
    }
    // Unusable rates are replaced, not divided by.
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e12f})
    {
        GoldRabiner detector;
        detector.initialize(rate, 16);
        EXPECT_TRUE(std::isfinite(detector.sampleRate()));
        EXPECT_GE(detector.sampleRate(), GoldRabiner::kMinSampleRate);
        EXPECT_LE(detector.sampleRate(), GoldRabiner::kMaxSampleRate);
    }
    // Without a work buffer nothing is written.
    GoldRabiner detector;
    detector.initialize(44100, 0);
    const float in[4] = {1, -1, 1, -1};
    bool voiced[4] = {true, true, true, true};
    float period[4] = {-1, -1, -1, -1}, confidence[4] = {-1, -1, -1, -1};
    detector.nextBuffer(in, voiced, period, confidence, 4);
    EXPECT_EQ(period[0], -1.0f);
    EXPECT_EQ(confidence[3], -1.0f);
}
