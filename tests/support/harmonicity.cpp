#include "support/harmonicity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessix::test {

namespace {

// Half-width (in lags) and Kaiser shape of the windowed sinc that interpolates the correlation
// between lags: near a clean voice's peak r differs from 1 by 1e-7 and less, so the
// interpolation must be far more exact than a short window gives.
constexpr int kSincHalfWidth = 48;
constexpr double kKaiserBeta = 9.0;
// A perfect repetition reads as this many dB rather than infinity.
constexpr double kMaxHnrDb = 150.0;

struct FrameGeometry
{
    size_t windowLength; // samples compared
    int minLag;
    int maxLag;
    size_t span; // samples one frame reads: window + longest lag + the interpolation margin
};

FrameGeometry geometry(double sampleRate, const HarmonicityOptions& options)
{
    FrameGeometry g;
    g.windowLength = size_t(std::max(4.0, std::round(options.periodsPerWindow * sampleRate /
                                                     options.minPitchHz)));
    g.minLag = std::max(2, int(std::floor(sampleRate / options.maxPitchHz)));
    g.maxLag = std::max(g.minLag + 1, int(std::ceil(sampleRate / options.minPitchHz)));
    g.span = g.windowLength + size_t(g.maxLag + 2 * kSincHalfWidth + 2);
    return g;
}

// The normalized correlation of the frame's first window with the window `lag` later, for
// every lag of [0, count), in r[]. `y` is the frame with its mean removed.
void correlations(const std::vector<double>& y, size_t windowLength, int count,
                  std::vector<double>& r)
{
    double e0 = 0.0;
    for (size_t i = 0; i < windowLength; ++i)
        e0 += y[i] * y[i];
    double eLag = e0;
    r.assign(size_t(count), 0.0);
    for (int lag = 0; lag < count; ++lag)
    {
        if (lag > 0)
        {
            const double out = y[size_t(lag) - 1], in = y[size_t(lag) + windowLength - 1];
            eLag += in * in - out * out;
        }
        double sum = 0.0;
        const double* a = y.data();
        const double* b = y.data() + lag;
        for (size_t i = 0; i < windowLength; ++i)
            sum += a[i] * b[i];
        const double denominator = std::sqrt(e0 * std::max(eLag, 0.0));
        r[size_t(lag)] = denominator > 0.0 ? sum / denominator : 0.0;
    }
}

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (0.5 * x / k) * (0.5 * x / k);
        sum += term;
    }
    return sum;
}

// r at the fractional lag `t` by a Kaiser-windowed sinc over the neighbouring lags.
double interpolate(const std::vector<double>& r, double t)
{
    static const double kNorm = 1.0 / besselI0(kKaiserBeta);
    const int centre = int(std::floor(t));
    double sum = 0.0;
    for (int k = centre - kSincHalfWidth + 1; k <= centre + kSincHalfWidth; ++k)
    {
        if (k < 0 || size_t(k) >= r.size())
            continue;
        const double u = t - double(k);
        const double v = u / kSincHalfWidth;
        if (!(std::fabs(v) < 1.0))
            continue;
        const double window = besselI0(kKaiserBeta * std::sqrt(1.0 - v * v)) * kNorm;
        const double sinc = u == 0.0 ? 1.0 : std::sin(std::numbers::pi * u) /
                                                   (std::numbers::pi * u);
        sum += r[size_t(k)] * sinc * window;
    }
    return sum;
}

// The lag within one lag of the whole-sample maximum `k` where the interpolated r peaks, by
// golden section search.
double peakLag(const std::vector<double>& r, int k)
{
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double lo = k - 1.0, hi = k + 1.0;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = interpolate(r, a), fb = interpolate(r, b);
    for (int i = 0; i < 40; ++i)
    {
        if (fa < fb)
        {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = interpolate(r, b);
        }
        else
        {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = interpolate(r, a);
        }
    }
    return fa > fb ? a : b;
}

// The normalized correlation of the frame's first window with the window `lag` (fractional)
// later, the later window resampled by the windowed sinc. Unlike an interpolated r it can
// never exceed 1, which matters where r is within 1e-8 of it.
double correlationAt(const std::vector<double>& y, size_t windowLength, double lag)
{
    static const double kNorm = 1.0 / besselI0(kKaiserBeta);
    const int whole = int(std::floor(lag));
    const double frac = lag - whole;
    double taps[2 * kSincHalfWidth];
    for (int j = 0; j < 2 * kSincHalfWidth; ++j)
    {
        const double u = frac - double(j - kSincHalfWidth + 1);
        const double v = u / kSincHalfWidth;
        const double window =
            std::fabs(v) < 1.0 ? besselI0(kKaiserBeta * std::sqrt(1.0 - v * v)) * kNorm : 0.0;
        const double sinc =
            u == 0.0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
        taps[j] = sinc * window;
    }
    double cross = 0.0, e0 = 0.0, e1 = 0.0;
    for (size_t i = 0; i < windowLength; ++i)
    {
        double b = 0.0;
        const long first = long(i) + whole - kSincHalfWidth + 1;
        for (int j = 0; j < 2 * kSincHalfWidth; ++j)
        {
            const long at = first + j;
            if (at >= 0 && size_t(at) < y.size())
                b += taps[j] * y[size_t(at)];
        }
        cross += y[i] * b;
        e0 += y[i] * y[i];
        e1 += b * b;
    }
    const double denominator = std::sqrt(e0 * e1);
    return denominator > 0.0 ? cross / denominator : 0.0;
}

double hnrFromCorrelation(double r)
{
    if (r >= 1.0)
        return kMaxHnrDb;
    return std::min(kMaxHnrDb, 10.0 * std::log10(r / (1.0 - r)));
}

} // namespace

std::vector<HarmonicityFrame> harmonicityTrack(const float* x, size_t n, double sampleRate,
                                               const HarmonicityOptions& options)
{
    std::vector<HarmonicityFrame> frames;
    if (x == nullptr || !(sampleRate > 0.0) || !(options.minPitchHz > 0.0) ||
        !(options.maxPitchHz > options.minPitchHz) || !(options.timeStepSeconds > 0.0))
        return frames;
    const FrameGeometry g = geometry(sampleRate, options);
    if (n < g.span)
        return frames;
    double globalPeak = 0.0;
    for (size_t i = 0; i < n; ++i)
        globalPeak = std::max(globalPeak, std::fabs(double(x[i])));
    const size_t step = std::max<size_t>(1, size_t(std::round(options.timeStepSeconds *
                                                                sampleRate)));
    std::vector<double> y(g.span), r;
    const int count = g.maxLag + kSincHalfWidth + 1;
    for (size_t start = 0; start + g.span <= n; start += step)
    {
        // The frame's centre: the middle of the window and the longest lag.
        const double centre = double(start) + 0.5 * double(g.windowLength + size_t(g.maxLag));
        HarmonicityFrame frame{centre / sampleRate, -200.0, false};
        double mean = 0.0, localPeak = 0.0;
        for (size_t i = 0; i < g.span; ++i)
            mean += double(x[start + i]);
        mean /= double(g.span);
        for (size_t i = 0; i < g.span; ++i)
        {
            y[i] = double(x[start + i]) - mean;
            localPeak = std::max(localPeak, std::fabs(y[i]));
        }
        correlations(y, g.windowLength, count, r);
        // The strongest local maximum in the pitch range, refined between lags.
        int bestLag = -1;
        for (int k = g.minLag; k <= g.maxLag; ++k)
            if (r[size_t(k)] > 0.0 && r[size_t(k)] >= r[size_t(k) - 1] &&
                r[size_t(k)] >= r[size_t(k) + 1] &&
                (bestLag < 0 || r[size_t(k)] > r[size_t(bestLag)]))
                bestLag = k;
        const double best =
            bestLag < 0 ? 0.0 : correlationAt(y, g.windowLength, peakLag(r, bestLag));
        // Quiet frames need a stronger repetition to count, silent ones cannot.
        const double quietness =
            globalPeak > 0.0 ? 2.0 - localPeak / (globalPeak * options.silenceThreshold) : 2.0;
        if (best > 0.0 && best > quietness)
        {
            frame.hnrDb = hnrFromCorrelation(best);
            frame.voiced = true;
        }
        frames.push_back(frame);
    }
    return frames;
}

double meanHarmonicityDb(const float* x, size_t n, double sampleRate, double fromSeconds,
                         double toSeconds, const HarmonicityOptions& options)
{
    double sum = 0.0;
    size_t count = 0;
    for (const HarmonicityFrame& f : harmonicityTrack(x, n, sampleRate, options))
    {
        if (!f.voiced || f.timeSeconds < fromSeconds ||
            (toSeconds > 0.0 && f.timeSeconds >= toSeconds))
            continue;
        sum += f.hnrDb;
        ++count;
    }
    return count > 0 ? sum / double(count) : -200.0;
}

} // namespace tessix::test
