#pragma once
/// Small math helpers shared by the DSP code and the drawing code: the angle wrap
/// `normalizePhase` and a few constants.

#include <cmath>

namespace tessix {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.28318530717958647692;
constexpr float kPiF = 3.14159265f;
constexpr float kTwoPiF = 6.2831855f;

/// The angle x wrapped to [-pi, pi]: x - 2 pi q with q the integer nearest to x / 2 pi (ties
/// to even), computed exactly (the IEEE remainder by the float 2 pi, 6.2831855). A NaN or
/// infinite angle gives 0. [any-thread]
inline float normalizePhase(float x) noexcept
{
    if (!std::isfinite(x))
        return 0.0f;
    return std::remainder(x, kTwoPiF);
}

/// The same in double precision, with 2 pi = 6.283185307179586. [any-thread]
inline double normalizePhase(double x) noexcept
{
    if (!std::isfinite(x))
        return 0.0;
    return std::remainder(x, kTwoPi);
}

/// x when it is finite, else `fallback`. [any-thread]
inline float finiteOr(float x, float fallback) noexcept
{
    return std::isfinite(x) ? x : fallback;
}

/// x limited to [lo, hi]; NaN gives lo. [any-thread]
inline float clampFinite(float x, float lo, float hi) noexcept
{
    if (!(x >= lo))
        return lo;
    return x > hi ? hi : x;
}

} // namespace tessix
