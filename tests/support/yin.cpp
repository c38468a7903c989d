/*
 * Estimates pitch with YIN, first interpolating low-rate input up to a higher rate. `yinFrequency`
 * picks an upsampling factor from the rate. At factor 1 it calls `estimate` directly; otherwise it
 * interpolates the needed samples with a Kaiser-windowed sinc and calls `estimate` at the raised
 * rate. `estimate` derives the window and lag range from the options, builds the difference
 * function from an FFT correlation plus prefix sums of energy, normalizes it, takes the first dip
 * below the threshold, and refines the lag with a parabola. `yinSpan` reports how many input
 * samples that reads, and `yinTrack`, `medianFrequency` and `voicedShare` step the estimate across
 * a range.
 */
#include "support/yin.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "support/measure.h"

namespace tessix::test {

namespace {

// Below this rate the signal is first interpolated to at least this rate: parabolic
// interpolation of the difference function is only accurate to a small fraction of a sample when
// a period spans many samples.
constexpr double kInterpolatedRate = 44100.0;
// This caps the factor: at 8000 Hz, ceil(5.51) gives 6, but at 4000 Hz, ceil(11.03) = 12 is capped
// to 8.
constexpr size_t kMaxUpsampling = 8;
// Half-length (in input samples) of the windowed-sinc interpolator, and its Kaiser shape.
constexpr size_t kHalfTaps = 96;
constexpr double kKaiserBeta = 9.0;

size_t upsamplingFor(double sampleRate)
{
    if (sampleRate >= kInterpolatedRate)
        return 1;
    // For example, 22050 Hz gives 2 and 16000 Hz gives ceil(2.76) = 3.
    return std::min(kMaxUpsampling, static_cast<size_t>(std::ceil(kInterpolatedRate / sampleRate)));
}

// Computes the power series of the modified Bessel function I0. Each term is the previous one
// times (x / 2k)^2. The loop stops once a term no longer changes the sum at double precision, or
// after 49 terms.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// Band-limited interpolation by `factor` of `count` samples starting at x, which must have
// kHalfTaps valid samples before and after.
std::vector<float> upsample(const float* x, size_t count, size_t factor)
{
    // Kernel table: taps[phase][j + half - 1] weighs sample base + j for output phase / factor.
    const double norm = besselI0(kKaiserBeta);
    const long half = static_cast<long>(kHalfTaps);
    // Row 0 stays zero and is never read, because phase-0 outputs copy an input sample.
    std::vector<std::vector<double>> taps(factor, std::vector<double>(2 * kHalfTaps, 0.0));
    for (size_t phase = 1; phase < factor; ++phase)
        for (long j = -half + 1; j <= half; ++j)
        {
            // t is the distance in input samples from the output point to sample base + j. Since 0
            // < phase/factor < 1 and j runs from -95 to 96, |t| < 96 holds, so r stays inside (-1,
            // 1). Also, t is never an integer, so the sinc never divides 0 by 0.
            const double t = static_cast<double>(phase) / static_cast<double>(factor) - j;
            const double r = t / static_cast<double>(half);
            const double window = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r)));
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            // Dividing by I0(beta) scales the window to 1 at its centre.
            taps[phase][static_cast<size_t>(j + half - 1)] = sinc * window / norm;
        }

    std::vector<float> y(count * factor);
    for (size_t m = 0; m < y.size(); ++m)
    {
        // For example, with factor 3, m = 7 gives base 2 and phase 1. That output lies a third of
        // the way from x[2] to x[3] and reads x[-93] through x[98].
        const long base = static_cast<long>(m / factor);
        const size_t phase = m % factor;
        if (phase == 0)
        {
            y[m] = x[base];
            continue;
        }
        double sum = 0.0;
        for (long j = -half + 1; j <= half; ++j)
            sum += x[base + j] * taps[phase][static_cast<size_t>(j + half - 1)];
        y[m] = static_cast<float>(sum);
    }
    return y;
}

struct Lags
{
    size_t window;
    size_t minLag;
    size_t maxLag;
};

// At 44100 Hz with the default options: window = round(1102.5) = 1103, minLag = floor(44.1) = 44,
// maxLag = ceil(735) + 1 = 736.
Lags lagsFor(double sampleRate, const YinOptions& o)
{
    Lags l;
    l.window = static_cast<size_t>(std::max(2.0, std::round(o.windowSeconds * sampleRate)));
    l.minLag = static_cast<size_t>(std::max(2.0, std::floor(sampleRate / o.maxHz)));
    l.maxLag = static_cast<size_t>(std::ceil(sampleRate / o.minHz)) + 1;
    return l;
}

size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// d(tau) for tau = 0 .. maxLag + 1 over a window of `window` samples.
std::vector<double> differenceFunction(const float* x, size_t window, size_t maxLag)
{
    const size_t span = window + maxLag + 1;
    // The FFT size must be at least span + window so the circular correlation does not fold
    // negative lags onto the small positive lags read below.
    const size_t n = nextPowerOfTwo(span + window);
    std::vector<std::complex<double>> a(n), b(n);
    for (size_t j = 0; j < window; ++j)
        a[j] = x[j];
    for (size_t j = 0; j < span; ++j)
        b[j] = x[j];
    fft(a, false);
    fft(b, false);
    for (size_t k = 0; k < n; ++k)
        b[k] *= std::conj(a[k]);
    fft(b, true); // b[tau] = sum_j x[j] x[j + tau]

    // energy[k] is the sum of x[j]^2 for j < k. Any run's energy is then a difference of two
    // entries: the window's is energy[window], and the shifted window's is `shifted`.
    std::vector<double> energy(span + 1, 0.0);
    for (size_t j = 0; j < span; ++j)
        energy[j + 1] = energy[j] + static_cast<double>(x[j]) * x[j];

    std::vector<double> d(maxLag + 2);
    for (size_t tau = 0; tau <= maxLag + 1; ++tau)
    {
        const double shifted = energy[tau + window] - energy[tau];
        // This is the expanded square sum x[j]^2 + sum x[j+tau]^2 - 2 r(tau). The max with 0 drops
        // small negatives left by FFT rounding.
        d[tau] = std::max(0.0, energy[window] + shifted - 2.0 * b[tau].real());
    }
    return d;
}

// YIN proper, on a signal that holds the window plus the longest lag plus 2 samples.
double estimate(const float* x, double sampleRate, const YinOptions& options)
{
    const Lags l = lagsFor(sampleRate, options);
    const std::vector<double> d = differenceFunction(x, l.window, l.maxLag);

    // Cumulative mean normalized difference.
    std::vector<double> dn(d.size(), 1.0);
    double running = 0.0;
    for (size_t tau = 1; tau < d.size(); ++tau)
    {
        running += d[tau];
        // A silent window leaves every d at 0, so every entry of dn stays 1. The threshold is then
        // never reached, and the window counts as unvoiced.
        dn[tau] = running > 0.0 ? d[tau] * static_cast<double>(tau) / running : 1.0;
    }

    size_t tau = 0;
    for (size_t t = l.minLag; t < l.maxLag; ++t)
    {
        if (dn[t] < options.threshold)
        {
            // After the first dip below the threshold, the search walks downhill to the dip's
            // local minimum but never reaches maxLag.
            while (t + 1 < l.maxLag && dn[t + 1] < dn[t])
                ++t;
            tau = t;
            break;
        }
    }
    if (tau == 0)
        return 0.0;

    // Parabola through d at tau - 1, tau, tau + 1.
    const double left = d[tau - 1], centre = d[tau], right = d[tau + 1];
    const double curvature = left - 2.0 * centre + right;
    double offset = 0.0;
    if (curvature > 0.0)
        offset = std::clamp(0.5 * (left - right) / curvature, -1.0, 1.0);
    return sampleRate / (static_cast<double>(tau) + offset);
}

size_t coreSpan(double sampleRate, const YinOptions& options)
{
    const Lags l = lagsFor(sampleRate, options);
    return l.window + l.maxLag + 2;
}

} // namespace

size_t yinSpan(double sampleRate, const YinOptions& options)
{
    const size_t factor = upsamplingFor(sampleRate);
    if (factor == 1)
        return coreSpan(sampleRate, options);
    const size_t core = coreSpan(sampleRate * static_cast<double>(factor), options);
    // The core span at the raised rate is divided by the factor, rounding up, plus kHalfTaps on
    // each side for the interpolator. At 8000 Hz with the default options: factor 6 and 48000 Hz
    // give core 1200 + 801 + 2 = 2003, so ceil(2003 / 6) + 192 = 526.
    return (core + factor - 1) / factor + 2 * kHalfTaps;
}

double yinFrequency(const float* x, double sampleRate, const YinOptions& options)
{
    const size_t factor = upsamplingFor(sampleRate);
    if (factor == 1)
        return estimate(x, sampleRate, options);
    const double rate = sampleRate * static_cast<double>(factor);
    const size_t count = (coreSpan(rate, options) + factor - 1) / factor;
    // Starting kHalfTaps in gives the interpolator its history. `count` input samples yield count
    // * factor >= core outputs, and the last read falls within yinSpan.
    const std::vector<float> y = upsample(x + kHalfTaps, count, factor);
    return estimate(y.data(), rate, options);
}

std::vector<double> yinTrack(const float* x, size_t begin, size_t end, double sampleRate,
                             double hopSeconds, const YinOptions& options)
{
    std::vector<double> track;
    const size_t span = yinSpan(sampleRate, options);
    // The hop is at least one sample. Windows are taken only while a whole span fits, so a range
    // shorter than the span gives an empty track.
    const size_t hop = static_cast<size_t>(std::max(1.0, std::round(hopSeconds * sampleRate)));
    for (size_t start = begin; start + span <= end; start += hop)
        track.push_back(yinFrequency(x + start, sampleRate, options));
    return track;
}

double medianFrequency(const float* x, size_t begin, size_t end, double sampleRate,
                       const YinOptions& options, double hopSeconds)
{
    std::vector<double> voiced;
    for (double hz : yinTrack(x, begin, end, sampleRate, hopSeconds, options))
        if (hz > 0.0)
            voiced.push_back(hz);
    if (voiced.empty())
        return 0.0;
    std::sort(voiced.begin(), voiced.end());
    const size_t mid = voiced.size() / 2;
    // For an even count, the two middle values are averaged: {100, 102, 110, 200} gives 106.
    return voiced.size() % 2 ? voiced[mid] : 0.5 * (voiced[mid - 1] + voiced[mid]);
}

double voicedShare(const float* x, size_t begin, size_t end, double sampleRate,
                   const YinOptions& options, double hopSeconds)
{
    const std::vector<double> track = yinTrack(x, begin, end, sampleRate, hopSeconds, options);
    if (track.empty())
        return 0.0;
    const auto voiced = std::count_if(track.begin(), track.end(), [](double hz) { return hz > 0; });
    return static_cast<double>(voiced) / static_cast<double>(track.size());
}

} // namespace tessix::test
