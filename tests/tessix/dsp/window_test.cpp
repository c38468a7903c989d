// Window functions: end points per alignment, symmetry, the sums that follow from each
// cosine series, the Kaiser-Bessel centre and ends, and the handling of bad arguments.

#include <gtest/gtest.h>

#include <cmath>

#include "tessix/dsp/window.h"

namespace tessix {
namespace {

constexpr double kPiD = 3.14159265358979323846;

// Builds a descriptor; the Kaiser-Bessel cases pass their alpha through param.
WindowDesc desc(WindowType type, WindowAlignment alignment, float param = 0.0f)
{
    WindowDesc d;
    d.type = type;
    d.alignment = alignment;
    d.param = param;
    return d;
}

// Independent I0: long-double series run until the terms vanish.
long double referenceI0(long double z)
{
    // Sums the squares of (z/2)^k / k!: each step turns the previous term into the next by
    // multiplying by (z/2)^2 / k^2. The loop stops once a term falls below 1e-30 of the sum, or
    // after 399 terms. The 1e-300 lets the first check pass while the sum is still zero.
    long double term = 1.0L, sum = 0.0L;
    for (int k = 1; k < 400 && term > 1e-30L * sum + 1e-300L; ++k)
    {
        sum += term;
        term *= (z / 2) * (z / 2) / ((long double)k * k);
    }
    return sum;
}

struct SumCase
{
    WindowType type;
    double meanValue; // the constant term of the series: the mean over a whole period
};

class WindowSums : public ::testing::TestWithParam<SumCase>
{
};

// Over a whole period (periodic alignment) every cosine term sums to zero, so the sum of N
// points is N times the constant term.
TEST_P(WindowSums, PeriodicSumIsTheConstantTerm)
{
    // The tolerance is relative to n, so the sizes 16 to 1024 are held to the same per-point
    // accuracy.
    const SumCase c = GetParam();
    // 1000 checks that the period property does not depend on a power-of-two size.
    for (int n : {16, 64, 1000, 1024})
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += evalWindow(desc(c.type, WindowAlignment::periodic), i, n);
        EXPECT_NEAR(sum, c.meanValue * n, 1e-9 * n) << "N " << n;
    }
}

// Bartlett's triangle averages one half. Hann and Hamming average their constant terms 0.5 and
// 0.54. The flat top here has a constant term of 1, so its mean is 1.
INSTANTIATE_TEST_SUITE_P(Types, WindowSums,
                         ::testing::Values(SumCase{WindowType::rectangular, 1.0},
                                           SumCase{WindowType::bartlett, 0.5},
                                           SumCase{WindowType::hann, 0.5},
                                           SumCase{WindowType::hamming, 0.54},
                                           SumCase{WindowType::nuttall, 0.355768},
                                           SumCase{WindowType::blackmanNuttall, 0.3635819},
                                           SumCase{WindowType::blackmanHarris, 0.35875},
                                           SumCase{WindowType::flatTop, 1.0}));

class WindowTypes : public ::testing::TestWithParam<WindowType>
{
};

TEST_P(WindowTypes, SymmetricWindowsAreMirrorImages)
{
    // Symmetric windows satisfy w(i) = w(n - 1 - i), checked at odd and even sizes down to 2 and
    // 3. The 2.4 is used by Kaiser-Bessel.
    const WindowDesc d = desc(GetParam(), WindowAlignment::symmetric, 2.4f);
    for (int n : {2, 3, 15, 16, 1024, 1025})
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(evalWindow(d, i, n), evalWindow(d, n - 1 - i, n), 1e-12)
                << "N " << n << " point " << i;
}

TEST_P(WindowTypes, PeriodicWindowsRepeatAndShiftedWindowsAreOnePointLater)
{
    const WindowDesc periodic = desc(GetParam(), WindowAlignment::periodic, 2.4f);
    const WindowDesc shifted = desc(GetParam(), WindowAlignment::periodicShifted, 2.4f);
    for (int n : {8, 33, 512})
    {
        // Periodic points mirror about n / 2, so point i equals point n - i; point 0 has no
        // partner inside the range and is skipped.
        for (int i = 1; i < n; ++i)
            EXPECT_NEAR(evalWindow(periodic, i, n), evalWindow(periodic, n - i, n), 1e-12);
        // Each shifted point equals the periodic point one index later.
        for (int i = 0; i + 1 < n; ++i)
            EXPECT_NEAR(evalWindow(shifted, i, n), evalWindow(periodic, i + 1, n), 1e-12);
        // The last shifted point wraps to the period's start.
        EXPECT_NEAR(evalWindow(shifted, n - 1, n), evalWindow(periodic, 0, n), 1e-12);
    }
}

// Kaiser-Bessel joins the shape tests but has no entry among the sum cases above.
INSTANTIATE_TEST_SUITE_P(All, WindowTypes,
                         ::testing::Values(WindowType::rectangular, WindowType::bartlett,
                                           WindowType::hann, WindowType::hamming,
                                           WindowType::nuttall, WindowType::blackmanNuttall,
                                           WindowType::blackmanHarris, WindowType::flatTop,
                                           WindowType::kaiserBessel));

TEST(Window, HannEnds)
{
    const int n = 9;
    // With n = 9, the symmetric Hann runs over 8 intervals: index 4 is the centre (1), and index 2
    // is a quarter period, where 0.5 - 0.5 cos(pi/2) = 0.5.
    const WindowDesc symmetric = desc(WindowType::hann, WindowAlignment::symmetric);
    EXPECT_EQ(evalWindow(symmetric, 0, n), 0.0);
    EXPECT_NEAR(evalWindow(symmetric, n - 1, n), 0.0, 1e-15);
    EXPECT_NEAR(evalWindow(symmetric, 4, n), 1.0, 1e-15);
    EXPECT_NEAR(evalWindow(symmetric, 2, n), 0.5, 1e-15);
    // The periodic form divides by 9 instead of 8, so its last point is 0.5 - 0.5 cos(16 pi / 9),
    // about 0.117, and not zero.
    const WindowDesc periodic = desc(WindowType::hann, WindowAlignment::periodic);
    EXPECT_EQ(evalWindow(periodic, 0, n), 0.0);
    EXPECT_NEAR(evalWindow(periodic, n - 1, n), 0.5 - 0.5 * std::cos(2 * kPiD * 8 / 9), 1e-15);
    EXPECT_GT(evalWindow(periodic, n - 1, n), 0.1);
}

TEST(Window, KnownValues)
{
    const WindowDesc hamming = desc(WindowType::hamming, WindowAlignment::periodic);
    // Periodic Hamming with n = 8: point 0 is 0.54 - 0.46 = 0.08, and point 4, half a period in,
    // is 0.54 + 0.46 = 1.
    EXPECT_NEAR(evalWindow(hamming, 0, 8), 0.08, 1e-15);
    EXPECT_NEAR(evalWindow(hamming, 4, 8), 1.0, 1e-15);
    const WindowDesc bartlett = desc(WindowType::bartlett, WindowAlignment::symmetric);
    // A 5-point symmetric Bartlett window is the triangle 0, 0.5, 1, 0.5, 0.
    EXPECT_NEAR(evalWindow(bartlett, 0, 5), 0.0, 1e-15);
    EXPECT_NEAR(evalWindow(bartlett, 1, 5), 0.5, 1e-15);
    EXPECT_NEAR(evalWindow(bartlett, 2, 5), 1.0, 1e-15);
    const WindowDesc flat = desc(WindowType::flatTop, WindowAlignment::symmetric);
    // At the ends every cosine is 1, so the alternating signs of the series survive. At the centre
    // the cosines alternate, so every term adds, giving 4.636.
    EXPECT_NEAR(evalWindow(flat, 0, 11), 1.0 - 1.93 + 1.29 - 0.388 + 0.028, 1e-14);
    EXPECT_NEAR(evalWindow(flat, 5, 11), 1.0 + 1.93 + 1.29 + 0.388 + 0.028, 1e-14);
}

TEST(Window, KaiserBesselCentreAndEnds)
{
    for (float alpha : {0.5f, 2.4f, 4.0f})
    {
        const WindowDesc kaiser = desc(WindowType::kaiserBessel, WindowAlignment::symmetric, alpha);
        // beta is pi times alpha; for alpha 2.4 it is about 7.54.
        const double beta = kPiD * double(alpha);
        const int n = 1025;
        // Point 512 is the centre of 1025 points, where the window is I0(beta) / I0(beta) = 1. The
        // ends are I0(0) / I0(beta) = 1 / I0(beta).
        EXPECT_NEAR(evalWindow(kaiser, n / 2, n), 1.0, 1e-15);
        const double end = double(1.0L / referenceI0((long double)beta));
        // The absolute part of the tolerance covers small ends, and the relative part covers large
        // ones.
        EXPECT_NEAR(evalWindow(kaiser, 0, n), end, 1e-15 + 1e-12 * end);
        EXPECT_NEAR(evalWindow(kaiser, n - 1, n), end, 1e-15 + 1e-12 * end);
        // Strictly rising towards the centre.
        for (int i = 1; i <= n / 2; ++i)
            ASSERT_GT(evalWindow(kaiser, i, n), evalWindow(kaiser, i - 1, n));
    }
}

TEST(Window, BesselI0MatchesALongSeries)
{
    // The series starts at exactly 1, so I0(0) must be exactly 1.
    EXPECT_EQ(besselI0(0.0), 1.0);
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-15);
    // 7.5398... and 12.566... are pi times 2.4 and pi times 4, the betas of the Kaiser-Bessel
    // test.
    for (double z : {0.3, 2.0, 7.5398223686155, 12.566370614359172})
    {
        const double ref = double(referenceI0((long double)z));
        EXPECT_NEAR(besselI0(z), ref, 1e-13 * ref) << z;
    }
}

TEST(Window, UnknownTypeIsRectangularAndBadPointsAreZero)
{
    // 9 is outside the listed types, and such a type gives 1 at every point.
    WindowDesc odd = desc(WindowType(9), WindowAlignment::periodic);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(evalWindow(odd, i, 7), 1.0);
    const WindowDesc hann = desc(WindowType::hann, WindowAlignment::symmetric);
    // Indices outside 0 .. n - 1, and a size of zero, yield 0 rather than a value off the window.
    EXPECT_EQ(evalWindow(hann, -1, 8), 0.0);
    EXPECT_EQ(evalWindow(hann, 8, 8), 0.0);
    EXPECT_EQ(evalWindow(hann, 0, 0), 0.0);
    EXPECT_EQ(evalWindow(hann, 0, 1), 1.0) << "a one-point symmetric window is its centre";
}

TEST(WindowDeathTest, UnknownAlignmentStopsTheProcess)
{
    // Alignment 3 is outside the known values, and evalWindow aborts with a message containing
    // "alignment".
    WindowDesc bad = desc(WindowType::hann, WindowAlignment(3));
    EXPECT_DEATH(evalWindow(bad, 0, 8), "alignment");
}

} // namespace
} // namespace tessix
