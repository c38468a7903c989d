// Properties of the real FFT: agreement with a double-precision reference, pure tones, exact
// edge bins, linearity, round trips over all three size organisations, untouched inputs, and
// bit-identical scalar and SSE2 paths.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "tessix/fft/fft.h"

namespace tessix
{
namespace
{

using Cd = std::complex<double>;

// Reference: iterative radix-2 complex FFT in double precision (negative exponent).
void referenceFft(std::vector<Cd>& a)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j follows the reversed bits of i by adding one from the top bit
    // down. For n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. n must be a power of two.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterfly stages of length 2, 4, ... n; the negative angle makes this a forward transform
    // with e^(-2 pi i k / len).
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                // Each twiddle is computed directly in double, so no rounding builds up across k.
                const Cd w = std::polar(1.0, angle * double(k));
                const Cd u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

std::vector<Cd> referenceSpectrum(const std::vector<float>& x)
{
    // The real input becomes complex with zero imaginary parts. Only bins 0 .. n / 2 are kept,
    // because the rest are conjugates of these for real input.
    std::vector<Cd> a(x.begin(), x.end());
    referenceFft(a);
    a.resize(x.size() / 2 + 1);
    return a;
}

std::vector<float> noise(size_t n, uint32_t seed)
{
    // Uniform in -1 to 1 and seeded, so every run sees the same samples.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(rng);
    return x;
}

double log2Of(size_t n)
{
    return std::log2(double(n));
}

// Relative L2 error that single-precision rounding may leave: grows with the number of passes
// (measured: 7e-8 at n = 4 to 2.4e-7 at n = 2^20).
double tolerance(size_t n)
{
    // For n = 4 this gives 1.25e-7, against 7e-8 measured; for n = 2^20 it gives 5.75e-7, against
    // 2.4e-7 measured.
    return 2.5e-8 * (log2Of(n) + 3.0);
}

// Sizes covering every organisation: written-out small transforms (complex L <= 3), the
// direct vector form (4 <= L <= 13) and the blocked large form (L >= 14).
const int kSizes[] = {1,    2,    4,    8,    16,    32,    64,    128,     256,    512,
                      1024, 2048, 4096, 8192, 16384, 32768, 65536, 1 << 19, 1 << 20};

class FftSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(FftSizes, ForwardMatchesDoublePrecisionReference)
{
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    const std::vector<float> x = noise(size_t(n), 11);
    std::vector<Complex> bins(static_cast<size_t>(n / 2 + 1));
    fft.forwardTransform(x.data(), bins.data());
    const std::vector<Cd> ref = referenceSpectrum(x);
    // The relative L2 error is taken over all n / 2 + 1 bins against the double reference.
    double err = 0.0, norm = 0.0;
    for (size_t k = 0; k < bins.size(); ++k)
    {
        err += std::norm(Cd(bins[k].re, bins[k].im) - ref[k]);
        norm += std::norm(ref[k]);
    }
    EXPECT_LE(std::sqrt(err / norm), tolerance(static_cast<size_t>(n))) << "n = " << n;
    // DC and Nyquist of a real input are real, and their imaginary parts must be exactly zero. For
    // n = 1, n / 2 is 0, so both checks read bin 0.
    EXPECT_EQ(bins[0].im, 0.0f);
    EXPECT_EQ(bins[size_t(n / 2)].im, 0.0f);
}

TEST_P(FftSizes, RoundTripReturnsTheInputAndLeavesArraysUntouched)
{
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    const std::vector<float> x = noise(size_t(n), 23);
    // The transforms get a copy, so any write to their input shows up against x.
    std::vector<float> input = x;
    std::vector<Complex> bins(static_cast<size_t>(n / 2 + 1));
    fft.forwardTransform(input.data(), bins.data());
    EXPECT_EQ(input, x) << "forward wrote to its input";
    const std::vector<Complex> binsBefore = bins;
    std::vector<float> back(static_cast<size_t>(n));
    fft.reverseTransform(bins.data(), back.data());
    for (size_t k = 0; k < bins.size(); ++k)
        ASSERT_TRUE(bins[k].re == binsBefore[k].re && bins[k].im == binsBefore[k].im)
            << "reverse wrote to its input at bin " << k;
    double err = 0.0, norm = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        err += double(back[i] - x[i]) * double(back[i] - x[i]);
        norm += double(x[i]) * double(x[i]);
    }
    EXPECT_LE(std::sqrt(err / norm), tolerance(static_cast<size_t>(n))) << "n = " << n;
}

TEST_P(FftSizes, ReverseIgnoresImaginaryPartsOfEdgeBins)
{
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    std::vector<Complex> bins(static_cast<size_t>(n / 2 + 1));
    const std::vector<float> x = noise(size_t(n), 5);
    fft.forwardTransform(x.data(), bins.data());
    std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    fft.reverseTransform(bins.data(), a.data());
    // The reverse must read only the real parts of bins 0 and n / 2; for n = 1 both edits land on
    // bin 0.
    bins[0].im = 123.0f;
    bins[size_t(n / 2)].im = -77.0f;
    fft.reverseTransform(bins.data(), b.data());
    EXPECT_EQ(a, b);
}

TEST_P(FftSizes, ScalarAndSse2PathsAreBitIdentical)
{
    // Bit-identity is only meaningful when both paths exist in this build.
    if (!fftLanesAvailable(FftLanes::sse2))
        GTEST_SKIP() << "this build has no SSE2 path";
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    const std::vector<float> x = noise(size_t(n), 99);
    std::vector<Complex> s(static_cast<size_t>(n / 2 + 1)), v(static_cast<size_t>(n / 2 + 1));
    fft.forwardTransformWith(FftLanes::scalar, x.data(), s.data());
    fft.forwardTransformWith(FftLanes::sse2, x.data(), v.data());
    for (size_t k = 0; k < s.size(); ++k)
        ASSERT_TRUE(s[k].re == v[k].re && s[k].im == v[k].im) << "bin " << k << " n " << n;
    std::vector<float> ts(static_cast<size_t>(n)), tv(static_cast<size_t>(n));
    fft.reverseTransformWith(FftLanes::scalar, s.data(), ts.data());
    // Both reverse calls start from the scalar forward output, so only the reverse path differs
    // between them.
    fft.reverseTransformWith(FftLanes::sse2, s.data(), tv.data());
    EXPECT_EQ(ts, tv);
}

// The forms that work in the transform's own buffer give exactly the results of the copying
// forms.
TEST_P(FftSizes, WorkBufferFormsMatchTheCopyingForms)
{
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    const std::vector<float> x = noise(size_t(n), 41);
    std::vector<Complex> copied(static_cast<size_t>(n / 2 + 1));
    std::vector<Complex> inPlace(static_cast<size_t>(n / 2 + 1));
    fft.forwardTransform(x.data(), copied.data());
    // The input is placed in the transform's own buffer, which forwardTransformWork reads in place
    // of a caller array.
    std::copy(x.begin(), x.end(), fft.workBuffer());
    fft.forwardTransformWork(inPlace.data());
    for (size_t k = 0; k < copied.size(); ++k)
        ASSERT_TRUE(copied[k].re == inPlace[k].re && copied[k].im == inPlace[k].im) << "bin " << k;
    std::vector<float> back(static_cast<size_t>(n));
    fft.reverseTransform(copied.data(), back.data());
    // The result stays in the work buffer, which is returned. It must match the copying reverse
    // exactly.
    const float* work = fft.reverseTransformToWork(copied.data());
    ASSERT_EQ(work, fft.workBuffer());
    EXPECT_EQ(std::vector<float>(work, work + n), back);
}

INSTANTIATE_TEST_SUITE_P(AllOrganisations, FftSizes, ::testing::ValuesIn(kSizes));

// Sizes small enough for an O(n^2) check of every bin of a pure tone.
class FftToneSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(FftToneSizes, CosineAndSineGiveOneBin)
{
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    std::vector<Complex> bins(static_cast<size_t>(n / 2 + 1));
    // For n = 64: 4e-7 * 64 * 7, about 1.8e-4.
    const double tol = 4e-7 * n * (log2Of(static_cast<size_t>(n)) + 1.0);
    // For n = 4 the frequencies are 1, 2 and 1: 2 is skipped and 1 runs twice. For n = 8 they are
    // 1, 3 and 3.
    for (int f : {1, n / 4 + 1, n / 2 - 1})
    {
        // DC and Nyquist are excluded, since a sine vanishes there and a cosine gives n rather
        // than n / 2.
        if (f <= 0 || f >= n / 2)
            continue;
        for (int sine = 0; sine < 2; ++sine)
        {
            std::vector<float> x(static_cast<size_t>(n));
            for (int j = 0; j < n; ++j)
            {
                const double phase = 2.0 * M_PI * double(f) * double(j) / double(n);
                x[size_t(j)] = float(sine ? std::sin(phase) : std::cos(phase));
            }
            fft.forwardTransform(x.data(), bins.data());
            for (int k = 0; k <= n / 2; ++k)
            {
                double re = 0.0, im = 0.0;
                if (k == f)
                {
                    // A cosine of amplitude 1 puts n / 2 into the real part of bin f. With the
                    // negative exponent, a sine puts -n / 2 into the imaginary part.
                    re = sine ? 0.0 : n / 2.0;
                    im = sine ? -n / 2.0 : 0.0;
                }
                EXPECT_NEAR(bins[size_t(k)].re, re, tol) << "n " << n << " f " << f << " k " << k;
                EXPECT_NEAR(bins[size_t(k)].im, im, tol) << "n " << n << " f " << f << " k " << k;
            }
        }
    }
}

TEST_P(FftToneSizes, ImpulseAndConstant)
{
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    std::vector<Complex> bins(static_cast<size_t>(n / 2 + 1));
    std::vector<float> x(size_t(n), 0.0f);
    // A unit impulse at index 0 gives exactly 1 + 0i in every bin.
    x[0] = 1.0f;
    fft.forwardTransform(x.data(), bins.data());
    for (const Complex& b : bins)
    {
        EXPECT_EQ(b.re, 1.0f);
        EXPECT_EQ(b.im, 0.0f);
    }
    std::fill(x.begin(), x.end(), 0.75f);
    fft.forwardTransform(x.data(), bins.data());
    // A constant 0.75 gives 0.75 n at DC and zero elsewhere.
    EXPECT_NEAR(bins[0].re, 0.75 * n, 1e-6 * n);
    for (size_t k = 1; k < bins.size(); ++k)
    {
        EXPECT_NEAR(bins[k].re, 0.0, 1e-6 * n) << k;
        EXPECT_NEAR(bins[k].im, 0.0, 1e-6 * n) << k;
    }
}

TEST_P(FftToneSizes, Linearity)
{
    const int n = GetParam();
    RFFT fft;
    fft.initialize(n);
    const std::vector<float> x = noise(size_t(n), 1), y = noise(size_t(n), 2);
    const float a = 0.625f, b = -1.75f;
    std::vector<float> z(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        z[size_t(i)] = a * x[size_t(i)] + b * y[size_t(i)];
    std::vector<Complex> fx(static_cast<size_t>(n / 2 + 1)), fy(fx.size()), fz(fx.size());
    fft.forwardTransform(x.data(), fx.data());
    fft.forwardTransform(y.data(), fy.data());
    fft.forwardTransform(z.data(), fz.data());
    // The tolerance grows with sqrt(n) and log n; for n = 2048 it is about 1e-6 * 45.3 * 12, or
    // 5.4e-4.
    const double tol = 1e-6 * std::sqrt(double(n)) * (log2Of(static_cast<size_t>(n)) + 1.0);
    for (size_t k = 0; k < fx.size(); ++k)
    {
        EXPECT_NEAR(fz[k].re, a * fx[k].re + b * fy[k].re, tol) << k;
        EXPECT_NEAR(fz[k].im, a * fx[k].im + b * fy[k].im, tol) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Small, FftToneSizes, ::testing::Values(4, 8, 16, 32, 64, 128, 512, 2048));

TEST(Fft, SizesOneAndTwo)
{
    RFFT fft;
    fft.initialize(1);
    // n = 1: the single bin is the sample itself, and the reverse returns it unchanged.
    float x1[1] = {-3.5f};
    Complex b1[1];
    fft.forwardTransform(x1, b1);
    EXPECT_EQ(b1[0].re, -3.5f);
    EXPECT_EQ(b1[0].im, 0.0f);
    float back1[1];
    fft.reverseTransform(b1, back1);
    EXPECT_EQ(back1[0], -3.5f);

    // The same object is reused at a new size.
    fft.initialize(2);
    float x2[2] = {1.25f, 4.0f};
    // Holds the n / 2 + 1 = 2 bins.
    Complex b2[2];
    fft.forwardTransform(x2, b2);
    // Bin 0 is 1.25 + 4 = 5.25 and bin 1 is 1.25 - 4 = -2.75.
    EXPECT_EQ(b2[0].re, 5.25f);
    EXPECT_EQ(b2[0].im, 0.0f);
    EXPECT_EQ(b2[1].re, -2.75f);
    EXPECT_EQ(b2[1].im, 0.0f);
    float back2[2];
    fft.reverseTransform(b2, back2);
    // Exact recovery shows the reverse divides by n: (5.25 - 2.75) / 2 = 1.25 and (5.25 + 2.75) /
    // 2 = 4.
    EXPECT_EQ(back2[0], 1.25f);
    EXPECT_EQ(back2[1], 4.0f);
}

TEST(Fft, ReinitializeWithAnotherSizeAndRoundUp)
{
    RFFT fft;
    fft.initialize(4096);
    fft.initialize(100); // not a power of two: rounded up
    EXPECT_EQ(fft.size(), 128);
    // A size of zero gives a size of 1.
    fft.initialize(0);
    EXPECT_EQ(fft.size(), 1);
    // After several size changes the transform must still agree with the reference.
    fft.initialize(64);
    const std::vector<float> x = noise(64, 3);
    // 64 / 2 + 1 bins.
    std::vector<Complex> bins(33);
    fft.forwardTransform(x.data(), bins.data());
    const std::vector<Cd> ref = referenceSpectrum(x);
    for (size_t k = 0; k < bins.size(); ++k)
        EXPECT_NEAR(std::abs(Cd(bins[k].re, bins[k].im) - ref[k]), 0.0, 1e-5);
}

} // namespace
} // namespace tessix
