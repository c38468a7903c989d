#pragma once
/// Harmonicity (harmonics-to-noise ratio) of a recording by the cross-correlation method: every
/// frame compares a window of the signal with the same window one candidate period later; the
/// best normalized correlation r over the pitch range says how much of the frame repeats, and
/// the frame's HNR is 10 log10(r / (1 - r)) dB. Independent of the product's DSP code.
///
/// The correlation is found at whole-sample lags and its peak refined between them by windowed
/// sinc interpolation, so that a period that is not a whole number of samples does not read as
/// noise: a clean synthetic voice measures 60 dB and more.

#include <cstddef>
#include <vector>

namespace tessix::test {

/// The analysis settings (those of the common phonetics default: 10 ms steps, 75 Hz floor, one
/// period per window, frames quieter than 10 % of the loudest sample left out).
struct HarmonicityOptions
{
    double timeStepSeconds = 0.01;
    double minPitchHz = 75.0;
    double maxPitchHz = 600.0;
    /// The window is periodsPerWindow / minPitchHz long.
    double periodsPerWindow = 1.0;
    /// A frame whose peak is below this share of the signal's peak is silent (not measured).
    double silenceThreshold = 0.1;
};

/// One frame: its centre (seconds from the start of the signal), the HNR in dB, and whether it
/// was measured (false for silent frames and frames without any positive correlation).
struct HarmonicityFrame
{
    double timeSeconds;
    double hnrDb;
    bool voiced;
};

/// The frames of `n` samples at `sampleRate` Hz. Frame centres start one window plus one
/// longest period into the signal and step by `timeStepSeconds` while a whole frame fits.
std::vector<HarmonicityFrame> harmonicityTrack(const float* x, size_t n, double sampleRate,
                                               const HarmonicityOptions& options = {});

/// The mean HNR (dB) of the voiced frames whose centre lies at or after `fromSeconds` (and
/// before `toSeconds` when that is positive). -200 when no such frame is voiced.
double meanHarmonicityDb(const float* x, size_t n, double sampleRate, double fromSeconds = 0.0,
                         double toSeconds = 0.0, const HarmonicityOptions& options = {});

} // namespace tessix::test
