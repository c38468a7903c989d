#include "sarvello/freqshift.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using sarvello::FrequencyShifter;
using sarvello::HilbertTransformer;
using sarvello::QuadratureOscillator;

std::vector<float> sine(double hz, double rate, int frames)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
        s[static_cast<size_t>(n)] = static_cast<float>(0.5 * std::cos(2.0 * M_PI * hz * n / rate));
    return s;
}

// Complex amplitude of the component at `hz` in x[from .. from + count), Hann-windowed and
// scaled so that a cosine of amplitude A gives |result| = A.
std::complex<double> component(const std::vector<float>& x, int from, int count, double hz,
                               double rate)
{
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    for (int n = 0; n < count; ++n)
    {
        double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / count);
        int t = from + n;
        sum += w * x[static_cast<size_t>(t)] * std::polar(1.0, -2.0 * M_PI * hz * t / rate);
        weight += w;
    }
    return 2.0 * sum / weight;
}

struct BandCase
{
    float rate;
    double hz;
};

std::vector<BandCase> bandCases()
{
    std::vector<BandCase> cases;
    for (float rate : {8000.0f, 44100.0f, 96000.0f, 384000.0f})
        for (double hz : {20.0, 50.0, 100.0, 440.0, 1000.0, 3000.0, 10000.0})
            if (hz <= std::min(10000.0, 0.25 * rate))
                cases.push_back({rate, hz});
    return cases;
}

class HilbertBand : public testing::TestWithParam<BandCase>
{
};

// Inside the band the two outputs have unit gain and are 90 degrees apart, quadrature lagging.
TEST_P(HilbertBand, QuadratureLagsBy90Degrees)
{
    const BandCase c = GetParam();
    HilbertTransformer h;
    h.initialize(c.rate);
    int settle = static_cast<int>(c.rate * 0.5f), window = static_cast<int>(c.rate * 0.5f);
    auto in = sine(c.hz, c.rate, settle + window);
    std::vector<float> i(in.size()), q(in.size());
    h.processBuffer(in.data(), i.data(), q.data(), static_cast<int>(in.size()));
    auto ci = component(i, settle, window, c.hz, c.rate);
    auto cq = component(q, settle, window, c.hz, c.rate);
    EXPECT_NEAR(std::abs(ci), 0.5, 0.005);
    EXPECT_NEAR(std::abs(cq), 0.5, 0.005);
    double lagDegrees = std::arg(cq / ci) * 180.0 / M_PI;
    EXPECT_NEAR(lagDegrees, -90.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, HilbertBand, testing::ValuesIn(bandCases()));

struct ShiftCase
{
    float rate;
    double hz;
    double shiftHz;
};

class ShifterCases : public testing::TestWithParam<ShiftCase>
{
};

// A tone comes out moved by the shift at the same level; its mirror image stays 35 dB down.
TEST_P(ShifterCases, MovesEveryPartialByTheShift)
{
    const ShiftCase c = GetParam();
    FrequencyShifter shifter;
    shifter.initialize(c.rate);
    int settle = static_cast<int>(c.rate * 0.5f), window = static_cast<int>(c.rate * 0.5f);
    auto in = sine(c.hz, c.rate, settle + window);
    std::vector<float> out(in.size());
    // Odd block sizes, so the oscillator's phase bookkeeping between calls is exercised.
    int done = 0, size = 1;
    while (done < static_cast<int>(in.size()))
    {
        int n = std::min(size, static_cast<int>(in.size()) - done);
        shifter.nextBuffer(in.data() + done, out.data() + done, n, static_cast<float>(c.shiftHz));
        done += n;
        size = size * 3 % 1001 + 1;
    }
    double wanted = std::abs(component(out, settle, window, c.hz + c.shiftHz, c.rate));
    double image = std::abs(component(out, settle, window, c.hz - c.shiftHz, c.rate));
    EXPECT_NEAR(20.0 * std::log10(wanted / 0.5), 0.0, 0.1);
    EXPECT_LT(20.0 * std::log10(image / 0.5), -35.0);
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, ShifterCases,
    testing::Values(ShiftCase{44100.0f, 440.0, 110.0}, ShiftCase{44100.0f, 440.0, -110.0},
                    ShiftCase{48000.0f, 1000.0, 333.3}, ShiftCase{96000.0f, 220.0, -55.0},
                    ShiftCase{8000.0f, 300.0, 700.0}, ShiftCase{384000.0f, 2000.0, -1500.0}));

TEST(FrequencyShifter, ZeroShiftEqualsTheInPhaseOutput)
{
    FrequencyShifter shifter;
    HilbertTransformer h;
    shifter.initialize(48000.0f);
    h.initialize(48000.0f);
    auto in = sine(300.0, 48000.0, 2000);
    std::vector<float> out(in.size()), i(in.size());
    shifter.nextBuffer(in.data(), out.data(), 2000, 0.0f);
    h.processBuffer(in.data(), i.data(), nullptr, 2000);
    EXPECT_EQ(out, i);
}

TEST(FrequencyShifter, NonFiniteInputOrShiftDoesNotPoisonTheState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FrequencyShifter shifter;
    shifter.initialize(44100.0f);
    auto in = sine(440.0, 44100.0, 4096);
    in[10] = nan;
    in[11] = std::numeric_limits<float>::infinity();
    std::vector<float> out(in.size());
    shifter.nextBuffer(in.data(), out.data(), 512, 100.0f);
    EXPECT_TRUE(shifter.isFinite());
    shifter.nextBuffer(in.data() + 512, out.data() + 512, 512, nan);
    shifter.nextBuffer(in.data() + 1024, out.data() + 1024, 3072, 1e30f);
    for (size_t n = 512; n < out.size(); ++n)
        ASSERT_TRUE(std::isfinite(out[n])) << n;
}

TEST(QuadratureOscillator, PhaseStaysWrappedAndExact)
{
    QuadratureOscillator osc;
    osc.initialize(48000.0f);
    std::vector<float> c(480), s(480);
    // 100 s of a 1 kHz tone in blocks of 480 frames: 48 frames per cycle, so each block ends
    // on a whole number of cycles and the phase must come back to 0.
    for (int block = 0; block < 10000; ++block)
    {
        osc.nextBuffer(1000.0f, c.data(), s.data(), 480);
        ASSERT_GE(osc.phase(), -M_PI);
        ASSERT_LT(osc.phase(), M_PI);
    }
    EXPECT_NEAR(osc.phase(), 0.0, 1e-6);
    EXPECT_NEAR(c[12], 0.0, 1e-6); // a quarter cycle in
    EXPECT_NEAR(s[12], 1.0, 1e-6);
    for (size_t n = 0; n < c.size(); ++n)
        ASSERT_NEAR(c[n] * c[n] + s[n] * s[n], 1.0, 1e-5);
}

TEST(HilbertTransformer, CoefficientsFollowTheDesign)
{
    HilbertTransformer h;
    h.initialize(44100.0f);
    // a = f / rate for the lowest quadrature pole and the highest in-phase pole.
    double a = 17.007011830208345 / 44100.0;
    EXPECT_DOUBLE_EQ(h.coefficient(true, 0), (a - 1.0) / (a + 1.0));
    a = 130538.42435798004 / 44100.0;
    EXPECT_DOUBLE_EQ(h.coefficient(false, 5), (a - 1.0) / (a + 1.0));
    for (int k = 0; k < HilbertTransformer::kSections; ++k)
    {
        EXPECT_LT(std::fabs(h.coefficient(true, k)), 1.0);
        EXPECT_LT(std::fabs(h.coefficient(false, k)), 1.0);
    }
}

} // namespace
