// FFTAnalyzer: when spectra come out, where the window's samples land in the frame, the
// scale factor, and an analysis/overlap-add round trip that returns the input delayed.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tessix/dsp/fftanalyzer.h"
#include "tessix/dsp/reconstruction.h"

namespace tessix
{
namespace
{

constexpr double kPiD = 3.14159265358979323846;

WindowDesc window(WindowType type, WindowAlignment alignment, float param = 0.0f)
{
    WindowDesc d;
    d.type = type;
    d.alignment = alignment;
    d.param = param;
    return d;
}

struct Sizes
{
    int windowSize;
    int fftSize;
    int hop;
};

class AnalyzerSizes : public ::testing::TestWithParam<Sizes>
{
};

TEST_P(AnalyzerSizes, FirstSpectrumAfterOneWindowThenOnePerHop)
{
    const Sizes s = GetParam();
    FFTAnalyzer analyzer;
    analyzer.initialize(s.windowSize, s.fftSize, s.hop,
                        window(WindowType::hann, WindowAlignment::periodic), false);
    std::vector<Complex> bins(size_t(s.fftSize / 2 + 1));
    const int total = s.windowSize + 10 * s.hop + 3;
    int spectra = 0;
    for (int i = 0; i < total; ++i)
    {
        const bool produced = analyzer.feed(float(i % 7) - 3.0f, bins.data());
        const bool expected = i >= s.windowSize - 1 && (i - (s.windowSize - 1)) % s.hop == 0;
        ASSERT_EQ(produced, expected) << "sample " << i;
        spectra += produced ? 1 : 0;
    }
    EXPECT_EQ(spectra, 11);
}

// Feeding the segment a run at a time (`append`, then `processSegment` and `slide` when it is
// full) gives the spectra of feeding it sample by sample; `append` takes no more than the
// segment has room for.
TEST_P(AnalyzerSizes, AppendingRunsEqualsFeedingSamples)
{
    const Sizes s = GetParam();
    const WindowDesc kaiser = window(WindowType::kaiserBessel, WindowAlignment::symmetric, 2.4f);
    FFTAnalyzer bySample, byRun;
    bySample.initialize(s.windowSize, s.fftSize, s.hop, kaiser, true);
    byRun.initialize(s.windowSize, s.fftSize, s.hop, kaiser, true);
    const size_t bins = size_t(s.fftSize / 2 + 1);
    std::vector<Complex> a(bins), b(bins);
    std::vector<float> x(size_t(s.windowSize + 7 * s.hop + 5));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.37f * float(i)) + 0.25f * float(int(i % 5) - 2);
    std::vector<std::vector<Complex>> expected, got;
    for (float v : x)
        if (bySample.feed(v, a.data()))
            expected.push_back(a);
    for (size_t i = 0; i < x.size();)
    {
        const int want = int(std::min<size_t>(13, x.size() - i));
        const int taken = byRun.append(x.data() + i, want);
        ASSERT_GT(taken, 0);
        ASSERT_LE(byRun.index(), byRun.segmentSize());
        i += size_t(taken);
        if (byRun.index() < byRun.segmentSize())
            continue;
        EXPECT_EQ(byRun.append(x.data() + i, 1), 0) << "a full segment takes nothing";
        byRun.processSegment(byRun.segment(), b.data());
        byRun.slide();
        got.push_back(b);
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t f = 0; f < got.size(); ++f)
        for (size_t k = 0; k < bins; ++k)
            ASSERT_TRUE(got[f][k].re == expected[f][k].re && got[f][k].im == expected[f][k].im)
                << "frame " << f << " bin " << k;
}

// Windowed frames of hop h, inverse transformed and overlap-added, rebuild the input delayed
// by windowSize - 1 (the frame completed at sample i starts playing at output i), with the gain
// fftSize / windowSize that the analyzer's scale factor gives.
class AnalyzerRoundTrip : public ::testing::TestWithParam<Sizes>
{
};

TEST_P(AnalyzerRoundTrip, OverlapAddReturnsTheInputDelayed)
{
    const Sizes s = GetParam();
    FFTAnalyzer analyzer;
    analyzer.initialize(s.windowSize, s.fftSize, s.hop,
                        window(WindowType::hann, WindowAlignment::periodic), false);
    RFFT inverse;
    inverse.initialize(s.fftSize);
    ShortTermReconstruction ola;
    const int block = 100;
    ola.initialize((s.windowSize + block) / s.hop + 2, s.windowSize);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    const int total = 6 * s.windowSize + 3 * block;
    std::vector<float> input(static_cast<size_t>(total)), output(static_cast<size_t>(total));
    for (float& v : input)
        v = dist(rng);
    std::vector<Complex> bins(size_t(s.fftSize / 2 + 1));
    std::vector<float> frame(static_cast<size_t>(s.fftSize));
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min(block, total - start);
        for (int i = 0; i < n; ++i)
        {
            if (!analyzer.feed(input[size_t(start + i)], bins.data()))
                continue;
            inverse.reverseTransform(bins.data(), frame.data());
            float* segment = ola.startSegment(s.windowSize, i);
            for (int j = 0; j < s.windowSize; ++j)
                segment[j] = frame[size_t(j)];
        }
        ola.nextBuffer(output.data() + start, n);
    }
    const int delay = s.windowSize - 1;
    const float gain = float(s.fftSize) / float(s.windowSize);
    double worst = 0.0;
    // Once a full set of frames overlaps, the output is the input, delayed.
    for (int t = delay + s.windowSize; t < total; ++t)
        worst =
            std::max(worst, double(std::fabs(output[size_t(t)] - gain * input[size_t(t - delay)])));
    EXPECT_LT(worst, 2e-6 * gain);
}

// Hops of W/4k: the periodic Hann window's shifted copies then sum to a constant.
INSTANTIATE_TEST_SUITE_P(Cases, AnalyzerRoundTrip,
                         ::testing::Values(Sizes{16, 16, 4}, Sizes{64, 128, 16},
                                           Sizes{256, 256, 64}, Sizes{256, 512, 32},
                                           Sizes{1024, 2048, 256}, Sizes{96, 128, 8}));

INSTANTIATE_TEST_SUITE_P(Cases, AnalyzerSizes,
                         ::testing::Values(Sizes{16, 16, 4}, Sizes{64, 128, 16},
                                           Sizes{256, 256, 64}, Sizes{256, 512, 32},
                                           Sizes{1024, 2048, 256}, Sizes{100, 128, 7},
                                           Sizes{5, 8, 5}));

TEST(Analyzer, ZeroPhaseWindowingPutsTheCentreAtTimeZero)
{
    const int w = 16, f = 32;
    FFTAnalyzer analyzer;
    analyzer.initialize(w, f, w, window(WindowType::rectangular, WindowAlignment::periodic), true);
    const float g = analyzer.scaleFactor();
    std::vector<Complex> bins(size_t(f / 2 + 1));
    // An impulse at segment sample W/2 - 1 lands at time 0: a flat real spectrum.
    for (int i = 0; i < w; ++i)
        analyzer.feed(i == w / 2 - 1 ? 1.0f : 0.0f, bins.data());
    for (int k = 0; k <= f / 2; ++k)
    {
        EXPECT_NEAR(bins[size_t(k)].re, g, 1e-6) << k;
        EXPECT_NEAR(bins[size_t(k)].im, 0.0, 1e-6) << k;
    }
    // At W/2 - 2 it lands at time F - 1: X[k] = g e^(+2 pi i k / F).
    for (int i = 0; i < w; ++i)
        analyzer.feed(i == w / 2 - 2 ? 1.0f : 0.0f, bins.data());
    for (int k = 0; k <= f / 2; ++k)
    {
        const double angle = 2.0 * kPiD * k / f;
        EXPECT_NEAR(bins[size_t(k)].re, g * std::cos(angle), 1e-6) << k;
        EXPECT_NEAR(bins[size_t(k)].im, (k == 0 || k == f / 2) ? 0.0 : g * std::sin(angle), 1e-6)
            << k;
    }
}

TEST(Analyzer, ScaleFactorAndBinOfAToneWithoutZeroPhase)
{
    const int w = 64, f = 128, hop = 16;
    FFTAnalyzer analyzer;
    analyzer.initialize(w, f, hop, window(WindowType::rectangular, WindowAlignment::periodic),
                        false);
    EXPECT_FLOAT_EQ(analyzer.scaleFactor(), (16.0f / 64.0f) * (128.0f / 64.0f));
    // A cosine whole-numbered over the window: bin 2k of the padded transform carries it.
    std::vector<Complex> bins(size_t(f / 2 + 1));
    for (int i = 0; i < w; ++i)
        analyzer.feed(float(std::cos(2.0 * kPiD * 5.0 * i / w)), bins.data());
    int best = 0;
    for (int k = 1; k <= f / 2; ++k)
        if (std::hypot(bins[size_t(k)].re, bins[size_t(k)].im) >
            std::hypot(bins[size_t(best)].re, bins[size_t(best)].im))
            best = k;
    EXPECT_EQ(best, 10);
    EXPECT_NEAR(bins[10].re, analyzer.scaleFactor() * w / 2.0, 1e-4);
}

TEST(Analyzer, KaiserScaleUsesTheWindowSum)
{
    const int w = 1024, f = 2048, hop = 256;
    FFTAnalyzer analyzer;
    analyzer.initialize(w, f, hop,
                        window(WindowType::kaiserBessel, WindowAlignment::symmetric, 2.4f), true);
    double sum = 0.0;
    for (int i = 0; i < w; ++i)
        sum += double(float(
            evalWindow(window(WindowType::kaiserBessel, WindowAlignment::symmetric, 2.4f), i, w)));
    EXPECT_EQ(analyzer.scaleFactor(), (256.0f / 1024.0f) * float(2048.0 / sum));
    EXPECT_EQ(analyzer.window()[0], analyzer.window()[w - 1]);
}

TEST(Analyzer, ReinitializeRestartsTheStreamAndBadSizesAreClamped)
{
    FFTAnalyzer analyzer;
    analyzer.initialize(300, 200, 0, window(WindowType::hann, WindowAlignment::periodic), false);
    EXPECT_EQ(analyzer.fftSize(), 256);
    EXPECT_EQ(analyzer.segmentSize(), 256);
    EXPECT_EQ(analyzer.analysisPeriod(), 1);
    std::vector<Complex> bins(129);
    for (int i = 0; i < 100; ++i)
        analyzer.feed(1.0f, bins.data());
    analyzer.initialize(8, 8, 2, window(WindowType::hann, WindowAlignment::periodic), false);
    EXPECT_EQ(analyzer.index(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(analyzer.feed(1.0f, bins.data()));
    EXPECT_TRUE(analyzer.feed(1.0f, bins.data()));
}

} // namespace
} // namespace tessix
