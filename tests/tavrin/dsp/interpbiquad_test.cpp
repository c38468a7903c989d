/*
 * Tests `InterpBiquadDelay<32>` and the `BiquadCoefficients` designs. The checks cover the glide
 * table against 1 - exp(-k / (0.05 rate)), bit-exact pass-through on the identity, and agreement
 * with a plain direct-form-I filter whose coefficients move once per 32-frame step. They also
 * cover equal results for in-place and split calls, coefficients landing on their target and
 * exactly on the identity, high-pass gain at several rates, clamping near Nyquist, and how
 * unusable designs, non-finite targets, bad samples and bad rates are handled. `sine` and `rms`
 * make the test tones and measure their levels.
 */
#include "tavrin/dsp/interpbiquad.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using tavrin::BiquadCoefficients;
using Filter = tavrin::InterpBiquadDelay<32>;

// Sample i is amplitude * sin(2 pi hz i / rate), starting at phase 0.
std::vector<float> sine(double hz, double sampleRate, int frames, double amplitude = 0.5)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / sampleRate));
    return s;
}

double rms(const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / n);
}

TEST(InterpBiquadDelay, GlideTableFollowsA50msTimeConstant)
{
    for (float rate : {8000.0f, 44100.0f, 384000.0f})
    {
        Filter f;
        f.initialize(rate);
        float previous = 0.0f;
        for (int k = 1; k <= 32; ++k)
        {
            // At 44100 Hz the time constant is 2205 samples, so k = 32 gives 1 - exp(-32 / 2205),
            // about 0.0144.
            double expected = 1.0 - std::exp(-k / (0.05 * rate));
            // The tolerance is relative, plus a tiny absolute term, so the smallest factors stay
            // tightly checked: k = 1 at 384 kHz is about 5.2e-5.
            EXPECT_NEAR(f.glideFactor(k), expected, 1e-6 * expected + 1e-9) << rate << " " << k;
            EXPECT_GT(f.glideFactor(k), previous);
            previous = f.glideFactor(k);
        }
    }
}

TEST(InterpBiquadDelay, IdentityPassesTheInputBitExactly)
{
    Filter f;
    f.initialize(48000.0f);
    auto in = sine(440.0, 48000.0, 1000);
    std::vector<float> out(in.size());
    f.nextBuffer(in.data(), out.data(), 1000, BiquadCoefficients::identity());
    // Comparing the vectors checks every float for exact equality, not nearness.
    EXPECT_EQ(in, out);
}

// A plain direct-form-I biquad whose coefficients glide once per step of 32 frames (and once
// for a last partial step), written out here to check the filter against.
struct ReferenceFilter
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BiquadCoefficients c;

    // Each step first moves the coefficients, then filters its frames. A short last step of 5
    // frames moves them by glideFactor(5), not glideFactor(32), and each call starts counting
    // steps afresh.
    void run(const Filter& f, const float* in, float* out, int n, const BiquadCoefficients& t)
    {
        for (int done = 0; done < n;)
        {
            int step = std::min(32, n - done);
            double g = f.glideFactor(step);
            auto move = [g](double& v, double target) {
                // Snapping to the target once it is within kLandingDistance lets the coefficients
                // reach a target exactly, which the identity checks rely on.
                v = std::fabs(target - v) < Filter::kLandingDistance ? target
                                                                     : v + (target - v) * g;
            };
            move(c.b0, t.b0);
            move(c.b1, t.b1);
            move(c.b2, t.b2);
            move(c.a1, t.a1);
            move(c.a2, t.a2);
            for (int i = done; i < done + step; ++i)
            {
                // The state and the sum are kept in double; the result is rounded to float only
                // when stored.
                double y = c.b0 * in[i] + c.b1 * x1 + c.b2 * x2 - c.a2 * y2 - c.a1 * y1;
                x2 = x1;
                x1 = in[i];
                y2 = y1;
                y1 = y;
                out[i] = static_cast<float>(y);
            }
            done += step;
        }
    }
};

// Identity stretches (where no work is needed) and gliding stretches alternate; the memory
// carried from one to the next must be exactly that of the plain filter.
TEST(InterpBiquadDelay, MatchesAPlainGlidingBiquad)
{
    Filter f;
    f.initialize(44100.0f);
    ReferenceFilter r;
    auto in = sine(150.0, 44100.0, 20000);
    for (size_t i = 0; i < in.size(); i += 7)
        in[i] += 0.1f;
    std::vector<float> a(in.size()), b(in.size());
    const BiquadCoefficients targets[] = {
        BiquadCoefficients::identity(), BiquadCoefficients::highPass(400.0f, 44100.0f),
        BiquadCoefficients::identity(), BiquadCoefficients::highPass(60.0f, 44100.0f)};
    int done = 0, k = 0;
    // Sizes such as 1, 2, 7 and 33 are not multiples of 32, so both filters must handle short
    // steps the same way.
    const int sizes[] = {512, 100, 1, 2, 3000, 33, 4000, 7, 512, 64};
    while (done < static_cast<int>(in.size()))
    {
        int n = std::min(sizes[k % 10], static_cast<int>(in.size()) - done);
        // Stay on the identity long enough for the coefficients to land on it exactly.
        const BiquadCoefficients& t = targets[(k / 3) % 4];
        f.nextBuffer(in.data() + done, a.data() + done, n, t);
        r.run(f, in.data() + done, b.data() + done, n, t);
        done += n;
        ++k;
    }
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST(InterpBiquadDelay, GlidesBackToTheExactIdentity)
{
    Filter f;
    f.initialize(44100.0f);
    // 28 time constants bring the distance below 1e-12 (1.4 s); run 2 s.
    std::vector<float> buffer(88200, 0.25f);
    // The first call moves the coefficients toward a 500 Hz high-pass, so the second has a real
    // distance to glide back.
    f.nextBuffer(buffer.data(), buffer.data(), 88200,
                 BiquadCoefficients::highPass(500.0f, 44100.0f));
    f.nextBuffer(buffer.data(), buffer.data(), 88200, BiquadCoefficients::identity());
    // Exact equality is only possible because the coefficients snap to the target once close
    // enough.
    EXPECT_EQ(f.current().b0, 1.0);
    EXPECT_EQ(f.current().b1, 0.0);
    EXPECT_EQ(f.current().a1, 0.0);
    EXPECT_EQ(f.current().a2, 0.0);
    auto in = sine(300.0, 44100.0, 100);
    std::vector<float> out(100);
    f.nextBuffer(in.data(), out.data(), 100, BiquadCoefficients::identity());
    EXPECT_EQ(in, out);
}

TEST(InterpBiquadDelay, InPlaceEqualsOutOfPlace)
{
    Filter a, b;
    a.initialize(44100.0f);
    b.initialize(44100.0f);
    auto target = BiquadCoefficients::highPass(300.0f, 44100.0f);
    auto in = sine(100.0, 44100.0, 777);
    std::vector<float> out(in.size());
    std::vector<float> inPlace = in;
    a.nextBuffer(in.data(), out.data(), 777, target);
    b.nextBuffer(inPlace.data(), inPlace.data(), 777, target);
    // For in-place processing to match, the filter must take each input sample before it
    // overwrites that index.
    EXPECT_EQ(out, inPlace);
}

// The coefficients move per step of 32 frames, so any split of a buffer on step boundaries
// must give the same samples as one call.
TEST(InterpBiquadDelay, SplittingOnStepBoundariesChangesNothing)
{
    Filter whole, split;
    whole.initialize(44100.0f);
    split.initialize(44100.0f);
    auto target = BiquadCoefficients::highPass(500.0f, 44100.0f);
    auto in = sine(220.0, 44100.0, 512 + 17);
    std::vector<float> a(in.size()), b(in.size());
    whole.nextBuffer(in.data(), a.data(), 529, target);
    int done = 0;
    // 32 + 96 + 384 + 17 = 529, so every split falls on a 32-frame boundary except the final 17
    // frames.
    for (int n : {32, 96, 384, 17})
    {
        split.nextBuffer(in.data() + done, b.data() + done, n, target);
        done += n;
    }
    EXPECT_EQ(a, b);
}

TEST(InterpBiquadDelay, CoefficientsReachTheTarget)
{
    Filter f;
    f.initialize(44100.0f);
    auto target = BiquadCoefficients::highPass(900.0f, 44100.0f);
    std::vector<float> zeros(44100, 0.0f);
    f.nextBuffer(zeros.data(), zeros.data(), 44100, target); // 1 s = 20 time constants
    // 20 time constants leave a distance of about e^-20 of the start, within the 1e-7 tolerance.
    EXPECT_NEAR(f.current().b0, target.b0, 1e-7);
    EXPECT_NEAR(f.current().b1, target.b1, 1e-7);
    EXPECT_NEAR(f.current().a1, target.a1, 1e-7);
    EXPECT_NEAR(f.current().a2, target.a2, 1e-7);
}

struct CutoffCase
{
    float sampleRate;
    float cutoffHz;
};

class HighPassCutoff : public testing::TestWithParam<CutoffCase>
{
};

// Once settled, the high-pass is 3 dB down at its cutoff, passes a tone far above it and
// stops one far below.
TEST_P(HighPassCutoff, Minus3dBAtCutoff)
{
    const CutoffCase c = GetParam();
    auto target = BiquadCoefficients::highPass(c.cutoffHz, c.sampleRate);
    // Each frequency gets a fresh filter. Of the 1.5 s run, only the last 0.5 s is measured, after
    // 1 s (20 time constants) of settling. The gain is the output-to-input RMS ratio in dB.
    auto gainAt = [&](double hz)
    {
        Filter f;
        f.initialize(c.sampleRate);
        int frames = static_cast<int>(c.sampleRate * 1.5f);
        auto in = sine(hz, c.sampleRate, frames);
        std::vector<float> out(in.size());
        f.nextBuffer(in.data(), out.data(), frames, target);
        int tail = static_cast<int>(c.sampleRate * 0.5f);
        return 20.0 * std::log10(rms(out.data() + frames - tail, tail) /
                                 rms(in.data() + frames - tail, tail));
    };
    // -3.01 dB is half the power: 20 log10(1 / sqrt 2).
    EXPECT_NEAR(gainAt(c.cutoffHz), -3.01, 0.05);
    EXPECT_NEAR(gainAt(c.cutoffHz * 8.0), 0.0, 0.05);
    // A second-order high-pass falls about 12 dB per octave, so three octaves below the cutoff
    // gives roughly -36 dB.
    EXPECT_LT(gainAt(c.cutoffHz / 8.0), -35.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, HighPassCutoff,
                         testing::Values(CutoffCase{44100.0f, 900.0f}, CutoffCase{48000.0f, 62.7f},
                                         CutoffCase{96000.0f, 300.0f}, CutoffCase{8000.0f, 400.0f},
                                         CutoffCase{384000.0f, 900.0f}));

TEST(InterpBiquadDelay, HighPassStaysBelowNyquist)
{
    // At each of these rates, 900 Hz is at or above 0.45 of the rate. The test expects the design
    // to be clamped there: at 1000 Hz, a 900 Hz request gives the a1 of a 450 Hz design.
    for (float rate : {100.0f, 1000.0f, 1900.0f})
    {
        auto c = BiquadCoefficients::highPass(900.0f, rate);
        auto limit = BiquadCoefficients::highPass(0.45f * rate, rate);
        EXPECT_NEAR(c.a1, limit.a1, 1e-6) << rate;
        // Stability triangle of a second-order denominator.
        EXPECT_LT(std::fabs(c.a2), 1.0);
        // Together with the a2 check, this keeps both poles inside the unit circle.
        EXPECT_LT(std::fabs(c.a1), 1.0 + c.a2);
    }
}

TEST(InterpBiquadDelay, UnusableDesignsGiveTheIdentity)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cases are non-finite cutoffs, and zero, NaN and negative rates; each must give the
    // identity.
    for (auto [fc, rate] : {std::pair{nan, 44100.0f},
                            {inf, 44100.0f},
                            {100.0f, 0.0f},
                            {100.0f, nan},
                            {100.0f, -48000.0f}})
    {
        auto c = BiquadCoefficients::highPass(fc, rate);
        EXPECT_EQ(c.b0, 1.0);
        EXPECT_EQ(c.a1, 0.0);
        EXPECT_EQ(c.a2, 0.0);
    }
}

TEST(InterpBiquadDelay, NonFiniteTargetKeepsTheCoefficients)
{
    Filter f;
    f.initialize(44100.0f);
    auto target = BiquadCoefficients::highPass(200.0f, 44100.0f);
    std::vector<float> buffer(4410, 0.0f);
    f.nextBuffer(buffer.data(), buffer.data(), 4410, target);
    // After 4410 frames (two time constants), the coefficients are still moving. Equality
    // afterwards therefore shows the NaN target held them still for the whole call, rather than
    // merely keeping them finite.
    BiquadCoefficients before = f.current();
    BiquadCoefficients bad = target;
    bad.a1 = std::numeric_limits<double>::quiet_NaN();
    f.nextBuffer(buffer.data(), buffer.data(), 4410, bad);
    EXPECT_EQ(f.current().a1, before.a1);
    EXPECT_EQ(f.current().b0, before.b0);
}

TEST(InterpBiquadDelay, OneBadSampleDoesNotPoisonTheMemory)
{
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()})
    {
        Filter f;
        f.initialize(44100.0f);
        auto target = BiquadCoefficients::highPass(100.0f, 44100.0f);
        auto in = sine(1000.0, 44100.0, 4096);
        // Index 100 lies in the step covering frames 96-127.
        in[100] = bad;
        std::vector<float> out(in.size());
        f.nextBuffer(in.data(), out.data(), 4096, target);
        EXPECT_TRUE(f.isFinite());
        // Everything after the step that held the bad sample is finite again.
        for (size_t i = 128; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << i;
    }
}

TEST(InterpBiquadDelay, InitializeTreatsABadRateAsDefault)
{
    Filter a, b;
    a.initialize(std::numeric_limits<float>::quiet_NaN());
    b.initialize(44100.0f);
    // A NaN rate must give the same glide as 44100 Hz, which this test takes as the default.
    EXPECT_EQ(a.glideFactor(32), b.glideFactor(32));
}

} // namespace
