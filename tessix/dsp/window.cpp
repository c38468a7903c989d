/*
 * Evaluates window shapes point by point: evalWindow checks the alignment and the index, then maps
 * the point and the span to the form that evalWindowInternal takes, which holds one formula per
 * type; the Kaiser-Bessel formula divides two besselI0 values.
 */
#include "tessix/dsp/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessix {

namespace {

[[noreturn]] void badAlignment(int alignment)
{
    fprintf(stderr, "evalWindow: unknown window alignment %d\n", alignment);
    abort();
}

} // namespace

double besselI0(double z) noexcept
{
    // I0(z) = sum over k of ((z/2)^k / k!)^2, 33 terms; each term follows from the previous
    // one by (z/2)^2 / k^2.
    const double quarterSquare = (z * 0.5) * (z * 0.5);
    double term = 1.0;
    double sum = 0.0;
    // For z = 0 only the first term is non-zero, so I0(0) = 1 and the Kaiser-Bessel divisor at
    // alpha 0 is 1.
    for (int k = 0; k <= 32; ++k)
    {
        sum += term;
        const double next = double(k + 1);
        term *= quarterSquare / (next * next);
    }
    return sum;
}

double evalWindowInternal(WindowDesc desc, int n, int N) noexcept
{
    const long double twoPi = 6.283185307179586476925286766559L;
    const double phi = double((twoPi * (long double)n) / (long double)N);
    const double x = 2.0 * double(n) / double(N) - 1.0;
    switch (int(desc.type))
    {
    case 1:
    {
        // A triangle peaking at the middle of the span: with N = 8, n = 0 gives 0, n = 2 gives 0.5
        // and n = 4 gives 1.
        const double half = double(N) * 0.5;
        return 1.0 - std::fabs(double(n) - half) / half;
    }
    case 2:
        return 0.5 - 0.5 * std::cos(phi);
    case 3:
        return 0.54 - 0.46 * std::cos(phi);
    case 4:
        return 0.355768 - 0.487396 * std::cos(phi) + 0.144232 * std::cos(2.0 * phi) -
               0.012604 * std::cos(3.0 * phi);
    case 5:
        return 0.3635819 - 0.4891775 * std::cos(phi) + 0.1365995 * std::cos(2.0 * phi) -
               0.0106411 * std::cos(3.0 * phi);
    case 6:
        return 0.35875 - 0.48829 * std::cos(phi) + 0.14128 * std::cos(2.0 * phi) -
               0.01168 * std::cos(3.0 * phi);
    case 7:
        return 1.0 - 1.93 * std::cos(phi) + 1.29 * std::cos(2.0 * phi) -
               0.388 * std::cos(3.0 * phi) + 0.028 * std::cos(4.0 * phi);
    case 8:
    {
        const double beta = 3.14159265358979323846 * double(desc.param);
        // The clamp keeps rounding near x = ±1 from taking the root of a negative number; alpha 0
        // makes beta 0 and every point 1.
        const double inside = 1.0 - x * x;
        return besselI0(beta * std::sqrt(inside > 0.0 ? inside : 0.0)) / besselI0(beta);
    }
    default:
        return 1.0;
    }
}

double evalWindow(WindowDesc desc, int n, int N) noexcept
{
    const int alignment = int(desc.alignment);
    // The alignment is checked before the index range, so an unknown alignment stops the process
    // even for points that would give 0.
    if (alignment < 0 || alignment > 2)
        badAlignment(alignment);
    if (N < 1 || n < 0 || n >= N)
        return 0.0;
    switch (desc.alignment)
    {
    case WindowAlignment::periodic:
        return evalWindowInternal(desc, n, N);
    case WindowAlignment::periodicShifted:
        return evalWindowInternal(desc, n == 0 ? N - 1 : n + 1, N);
    case WindowAlignment::symmetric:
        // One point has no span: it is the window's centre.
        if (N == 1)
            return 1.0;
        // The span N-1 puts the last point on the far end: a Hann window of N = 5 reads n = 0..4
        // over span 4, giving 0, 0.5, 1, 0.5, 0.
        return evalWindowInternal(desc, n, N - 1);
    }
    return 0.0;
}

} // namespace tessix
