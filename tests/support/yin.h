#pragma once
/// An independent pitch estimator for the tests: YIN (de Cheveigné and Kawahara), written here
/// from the published method and sharing nothing with the product's detector.
///
/// Per window: the difference function d(tau) = sum (x[j] - x[j + tau])^2 over the window
/// (computed through an FFT correlation), its cumulative mean normalized form
/// d'(tau) = d(tau) tau / sum_{1..tau} d, the first dip of d' below an absolute threshold
/// (followed down to its local minimum), and parabolic interpolation of d around that lag.

#include <cstddef>
#include <vector>

namespace tessix::test {

/// Search range and window of the estimator.
struct YinOptions
{
    /// Lowest and highest pitch searched, Hz.
    double minHz = 60.0;
    double maxHz = 1000.0;
    /// A window is voiced when d' dips below this.
    double threshold = 0.15;
    /// Integration window, seconds.
    double windowSeconds = 0.025;
};

/// How many samples one estimate reads from its start: the window plus the longest lag plus 2.
size_t yinSpan(double sampleRate, const YinOptions& options = {});

/// The pitch of the window starting at `x` (which must hold `yinSpan` samples), Hz; 0 when the
/// window is unvoiced (d' never dips below the threshold).
double yinFrequency(const float* x, double sampleRate, const YinOptions& options = {});

/// Estimates of the windows starting at begin, begin + hop, ... as long as a whole span fits
/// before `end` (indices into `x`). Unvoiced windows give 0.
std::vector<double> yinTrack(const float* x, size_t begin, size_t end, double sampleRate,
                             double hopSeconds = 0.01, const YinOptions& options = {});

/// The median of the voiced estimates of `yinTrack` over x[begin .. end), Hz; 0 when no window is
/// voiced.
double medianFrequency(const float* x, size_t begin, size_t end, double sampleRate,
                       const YinOptions& options = {}, double hopSeconds = 0.01);

/// The share (0 .. 1) of windows of `yinTrack` over x[begin .. end) that are voiced.
double voicedShare(const float* x, size_t begin, size_t end, double sampleRate,
                   const YinOptions& options = {}, double hopSeconds = 0.01);

} // namespace tessix::test
