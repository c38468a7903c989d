#pragma once
/// Measurements for the tests: pitch intervals, levels, alignment and SNR, tone levels and the
/// spectral centroid. Double precision throughout; independent of the product's DSP code.

#include <complex>
#include <cstddef>
#include <vector>

namespace tessix::test {

/// The interval from `referenceHz` to `hz` in cents: 1200 log2(hz / referenceHz).
double centsBetween(double hz, double referenceHz);

/// Amplitude ratio <-> decibels (20 log10). `toDb` of 0 gives -infinity.
double toDb(double amplitude);
double fromDb(double decibels);

/// Root-mean-square of `n` samples (0 for n = 0).
double rms(const float* x, size_t n);
/// `rms` in decibels.
double rmsDb(const float* x, size_t n);

/// Signal-to-noise ratio of `test` against `reference`, both `n` samples, in dB:
/// 10 log10(sum ref^2 / sum (test - ref)^2). +infinity when they are identical.
double snrDb(const float* reference, const float* test, size_t n);

/// The lag (in samples, 0 .. maxLag) at which test[i + lag] best matches reference[i], by the
/// largest normalized cross-correlation over the overlap.
size_t bestLag(const float* reference, size_t referenceLength, const float* test, size_t testLength,
               size_t maxLag);

/// The result of `alignedSnr`.
struct Alignment
{
    size_t lag;   ///< test[i + lag] lines up with reference[i]
    double snrDb; ///< SNR over the compared range
};

/// Finds `bestLag` within 0 .. maxLag, then the SNR of test[skip + lag .. skip + lag + n)
/// against reference[skip .. skip + n), n being as much as both signals hold. `skip` leaves
/// out a start-up transient.
Alignment alignedSnr(const float* reference, size_t referenceLength, const float* test,
                     size_t testLength, size_t maxLag, size_t skip = 0);

/// Least-squares amplitude of a sinusoid at `hz` in `n` samples (exact for a pure tone spanning
/// whole periods; other components leak in by their correlation).
double toneAmplitude(const float* x, size_t n, double sampleRate, double hz);

/// In-place radix-2 FFT of a power-of-two length; `inverse` uses the positive exponent and
/// divides by the length.
void fft(std::vector<std::complex<double>>& data, bool inverse);

/// Magnitudes of bins 0 .. N/2 of `n` samples under a Hann window, zero-padded to the next power
/// of two N >= n. Bin k is k x sampleRate / N Hz.
std::vector<double> magnitudeSpectrum(const float* x, size_t n);

/// The magnitude-weighted mean frequency (Hz) of `n` samples under a Hann window, over the bins
/// between `minHz` and `maxHz`. 0 when that band holds no energy.
double spectralCentroid(const float* x, size_t n, double sampleRate, double minHz = 0.0,
                        double maxHz = 1e12);

} // namespace tessix::test
