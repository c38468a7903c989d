#pragma once
/// Analysis window functions, evaluated in double precision.

namespace tessix {

/// The window shapes. Any value above 8 is treated as rectangular.
enum class WindowType : int
{
    rectangular = 0,
    bartlett = 1,
    hann = 2,
    hamming = 3,
    nuttall = 4,
    blackmanNuttall = 5,
    blackmanHarris = 6,
    flatTop = 7,
    kaiserBessel = 8,
};

/// How N points sample the window.
enum class WindowAlignment : int
{
    periodic = 0,        ///< points 0 .. N-1 of the window spanning N
    periodicShifted = 1, ///< points 1 .. N of the window spanning N
    symmetric = 2,       ///< the window spans N-1: the first and last points are its two ends
};

/// A window: its shape, its alignment and a shape parameter (the Kaiser-Bessel alpha; the
/// other shapes ignore it).
struct WindowDesc
{
    WindowType type = WindowType::rectangular;
    WindowAlignment alignment = WindowAlignment::periodic;
    float param = 0.0f;
};

/// Value of point n (0 <= n < N) of the N-point window `desc`. An alignment outside the three
/// values stops the process (a programming error); N < 1 or n outside 0 .. N-1 gives 0, and a
/// symmetric window of one point is 1. [any-thread]
double evalWindow(WindowDesc desc, int n, int N) noexcept;

/// The window formulas: value at point n of the window of type `desc.type` spanning N points
/// (N > 0). [any-thread]
double evalWindowInternal(WindowDesc desc, int n, int N) noexcept;

/// The zeroth-order modified Bessel function of the first kind, by its power series truncated
/// to 33 terms. [any-thread]
double besselI0(double z) noexcept;

} // namespace tessix
