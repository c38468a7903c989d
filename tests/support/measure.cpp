/*
 * Computes the test measurements in double precision and keeps no state between calls. bestLag and
 * magnitudeSpectrum zero-pad their input to a power of two and run it through the shared radix-2
 * fft. alignedSnr chains bestLag into snrDb, and spectralCentroid weights the bins that
 * magnitudeSpectrum returns. The other functions are direct loops over the samples.
 */
#include "support/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessix::test {

namespace {

// The smallest power of two at or above n, found by doubling from 1: 5 gives 8, 8 stays 8, and 0
// or 1 give 1.
size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

double centsBetween(double hz, double referenceHz)
{
    return 1200.0 * std::log2(hz / referenceHz);
}

double toDb(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

double fromDb(double decibels)
{
    return std::pow(10.0, decibels / 20.0);
}

double rms(const float* x, size_t n)
{
    if (n == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

double rmsDb(const float* x, size_t n)
{
    return toDb(rms(x, n));
}

double snrDb(const float* reference, const float* test, size_t n)
{
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double r = reference[i];
        const double e = static_cast<double>(test[i]) - r;
        signal += r * r;
        noise += e * e;
    }
    // With no error energy the result is +infinity rather than log10 of signal / 0. A silent
    // reference against a nonzero test gives log10(0), which is -infinity.
    if (noise == 0.0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(signal / noise);
}

void fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    // Bit-reversal permutation. j is kept equal to i with its bits reversed, and it is stepped by
    // adding one from the top bit down. Swapping only when i < j exchanges each pair once. This
    // needs n to be a power of two.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterfly stages for block sizes 2, 4, .. n. In each block the lower half u and the upper
    // half times w = e^(∓2πik/len) become u + v and u - v.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi / static_cast<double>(len);
        for (size_t k = 0; k < len / 2; ++k)
        {
            // Twiddles computed directly (not by recurrence) to keep large sizes accurate.
            const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
            for (size_t start = 0; start < n; start += len)
            {
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + len / 2] * w;
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
            }
        }
    }
    if (inverse)
        for (std::complex<double>& v : a)
            v /= static_cast<double>(n);
}

size_t bestLag(const float* reference, size_t referenceLength, const float* test, size_t testLength,
               size_t maxLag)
{
    // Padding to at least referenceLength + testLength keeps the circular correlation from
    // wrapping: for every lag below testLength, i + lag stays under n. For example, lengths 3 and
    // 5 pad to 8.
    const size_t n = nextPowerOfTwo(referenceLength + testLength);
    std::vector<std::complex<double>> r(n), t(n);
    for (size_t i = 0; i < referenceLength; ++i)
        r[i] = reference[i];
    for (size_t i = 0; i < testLength; ++i)
        t[i] = test[i];
    fft(r, false);
    fft(t, false);
    // The test spectrum times the conjugate of the reference spectrum is the transform of their
    // cross-correlation, so one inverse gives the sums for every lag.
    for (size_t i = 0; i < n; ++i)
        t[i] *= std::conj(r[i]);
    fft(t, true); // t[lag] = sum_i reference[i] test[i + lag]

    // Normalize by the energies of the overlapping parts, so that a lag with a shorter overlap
    // does not lose only for having fewer terms.
    std::vector<double> testEnergy(testLength + 1, 0.0), refEnergy(referenceLength + 1, 0.0);
    // Prefix sums: testEnergy[k] is the energy of the first k samples, so the energy of any window
    // is one subtraction.
    for (size_t i = 0; i < testLength; ++i)
        testEnergy[i + 1] = testEnergy[i] + static_cast<double>(test[i]) * test[i];
    for (size_t i = 0; i < referenceLength; ++i)
        refEnergy[i + 1] = refEnergy[i] + static_cast<double>(reference[i]) * reference[i];

    size_t best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (size_t lag = 0; lag <= maxLag && lag < testLength; ++lag)
    {
        // With reference 100, test 120 and lag 30, the overlap is 90, and the test energy is taken
        // over samples 30 .. 120.
        const size_t overlap = std::min(referenceLength, testLength - lag);
        const double energy =
            std::sqrt(refEnergy[overlap] * (testEnergy[lag + overlap] - testEnergy[lag]));
        if (energy <= 0.0)
            continue;
        // The score lies in [-1, 1], so an inverted copy scores -1 and never wins. Only a strictly
        // greater score replaces the best, so ties keep the smaller lag, and lag 0 is kept when
        // every overlap is silent.
        const double score = t[lag].real() / energy;
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

Alignment alignedSnr(const float* reference, size_t referenceLength, const float* test,
                     size_t testLength, size_t maxLag, size_t skip)
{
    Alignment a{bestLag(reference, referenceLength, test, testLength, maxLag), 0.0};
    if (skip + a.lag >= testLength || skip >= referenceLength)
    {
        a.snrDb = -std::numeric_limits<double>::infinity();
        return a;
    }
    const size_t n = std::min(referenceLength - skip, testLength - skip - a.lag);
    a.snrDb = snrDb(reference + skip, test + skip + a.lag, n);
    return a;
}

double toneAmplitude(const float* x, size_t n, double sampleRate, double hz)
{
    // Solve the 2 x 2 least-squares system for x ~ a cos + b sin.
    double cc = 0.0, ss = 0.0, cs = 0.0, xc = 0.0, xs = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // The phase is reduced to a fraction of a cycle first, so large sample indices keep the
        // argument of cos and sin precise.
        double cycles = hz * static_cast<double>(i) / sampleRate;
        cycles -= std::floor(cycles);
        const double c = std::cos(2.0 * std::numbers::pi * cycles);
        const double s = std::sin(2.0 * std::numbers::pi * cycles);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
    }
    // The 2 x 2 system is solved by Cramer's rule. det is 0 when n is 0, or when hz is 0 and every
    // sine is 0, and the amplitude is then reported as 0.
    const double det = cc * ss - cs * cs;
    if (det <= 0.0)
        return 0.0;
    const double a = (xc * ss - xs * cs) / det;
    const double b = (xs * cc - xc * cs) / det;
    return std::hypot(a, b);
}

std::vector<double> magnitudeSpectrum(const float* x, size_t n)
{
    const size_t size = nextPowerOfTwo(std::max<size_t>(n, 2));
    std::vector<std::complex<double>> data(size);
    for (size_t i = 0; i < n; ++i)
    {
        // Hann weights are taken at the sample centres (i + 0.5) / n, so they are symmetric and
        // never exactly 0. For n = 4 they are about 0.146, 0.854, 0.854 and 0.146.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / n);
        data[i] = x[i] * w;
    }
    fft(data, false);
    std::vector<double> magnitudes(size / 2 + 1);
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::abs(data[k]);
    return magnitudes;
}

double spectralCentroid(const float* x, size_t n, double sampleRate, double minHz, double maxHz)
{
    const std::vector<double> magnitudes = magnitudeSpectrum(x, n);
    // magnitudes.size() - 1 is N / 2, so binHz is sampleRate / N. For example, 1000 samples at
    // 44100 Hz pad to 1024, which puts the bins about 43.07 Hz apart; the band test below keeps
    // both ends.
    const double binHz = sampleRate / static_cast<double>(2 * (magnitudes.size() - 1));
    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k < magnitudes.size(); ++k)
    {
        const double hz = static_cast<double>(k) * binHz;
        if (hz < minHz || hz > maxHz)
            continue;
        weighted += hz * magnitudes[k];
        total += magnitudes[k];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

} // namespace tessix::test
