#include "sarvello/freqshift.h"

#include <algorithm>
#include <cmath>

namespace sarvello
{

namespace
{

// Pole frequencies of the phase-difference design, in ascending order; they alternate between
// the quadrature chain (even positions) and the in-phase chain (odd positions).
constexpr double kPoleHz[2 * HilbertTransformer::kSections] = {
    17.007011830208345, 59.017959590337846, 129.17600673030512, 262.34340692699607,
    525.775375708461,   1052.8560831644886, 2109.1757722295597, 4223.577583838366,
    8464.591006904155,  17190.389734991037, 37626.43738022203,  130538.42435798004};

// Zero, negative, NaN or infinite rates fall back to 44100, so no coefficient or increment divides
// by zero.
float usableRate(float sampleRate) noexcept
{
    return (std::isfinite(sampleRate) && sampleRate > 0.0f) ? sampleRate : 44100.0f;
}

} // namespace

void HilbertTransformer::initialize(float sampleRate) noexcept
{
    double rate = usableRate(sampleRate);
    for (int k = 0; k < kSections; ++k)
    {
        // Bilinear-style mapping of a pole to an all-pass coefficient: at 44100 Hz the first pole
        // gives a ≈ 0.000386 and a coefficient of about -0.99923, while the last gives a ≈ 2.96
        // and about 0.495.
        double aq = kPoleHz[2 * k] / rate;
        double ai = kPoleHz[2 * k + 1] / rate;
        quadratureCoefficients_[k] = (aq - 1.0) / (aq + 1.0);
        inPhaseCoefficients_[k] = (ai - 1.0) / (ai + 1.0);
    }
    clear();
}

void HilbertTransformer::clear() noexcept
{
    for (int k = 0; k < kSections; ++k)
        inPhaseState_[k] = quadratureState_[k] = 0.0;
}

void HilbertTransformer::processBuffer(const float* input, float* inPhase, float* quadrature,
                                       int frames) noexcept
{
    for (int n = 0; n < frames; ++n)
    {
        float i, q;
        processSample(input[n], i, q);
        if (inPhase != nullptr)
            inPhase[n] = i;
        if (quadrature != nullptr)
            quadrature[n] = q;
    }
    // The check runs once per buffer, so samples already written in this buffer keep whatever
    // values the state produced.
    if (!isFinite())
        clear();
}

bool HilbertTransformer::isFinite() const noexcept
{
    double sum = 0.0;
    // A NaN or infinity in any element makes the sum non-finite, so one test covers all twelve
    // states.
    for (int k = 0; k < kSections; ++k)
        sum += inPhaseState_[k] + quadratureState_[k];
    return std::isfinite(sum);
}

void QuadratureOscillator::initialize(float sampleRate) noexcept
{
    double rate = usableRate(sampleRate);
    phase_ = 0.0;
    radiansPerHz_ = 2.0 * M_PI / rate;
    nyquistHz_ = 0.5 * rate;
}

void QuadratureOscillator::nextBuffer(float frequencyHz, float* cosine, float* sine,
                                      int frames) noexcept
{
    double hz = std::isfinite(frequencyHz) ? frequencyHz : 0.0;
    // The limit keeps the per-sample increment within [-pi, pi].
    hz = std::clamp(hz, -nyquistHz_, nyquistHz_);
    const double increment = hz * radiansPerHz_;
    // A rotating phasor per buffer, restarted from the exact phase each time, so rounding
    // never accumulates beyond one buffer.
    const double stepRe = std::cos(increment), stepIm = std::sin(increment);
    double re = std::cos(phase_), im = std::sin(phase_);
    for (int n = 0; n < frames; ++n)
    {
        if (cosine != nullptr)
            cosine[n] = static_cast<float>(re);
        if (sine != nullptr)
            sine[n] = static_cast<float>(im);
        double nextRe = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = nextRe;
    }
    // The phase is advanced from the exact increment rather than read back from the phasor, and
    // negative frame counts leave it unchanged.
    double advanced = phase_ + increment * std::max(frames, 0);
    phase_ = std::remainder(advanced, 2.0 * M_PI);
    // remainder can return +pi, which is moved to -pi to keep the range half-open.
    if (phase_ >= M_PI)
        phase_ -= 2.0 * M_PI;
}

void FrequencyShifter::initialize(float sampleRate) noexcept
{
    hilbert_.initialize(sampleRate);
    oscillator_.initialize(sampleRate);
}

void FrequencyShifter::nextBuffer(const float* input, float* output, int frames,
                                  float shiftHz) noexcept
{
    constexpr int kSlice = 64;
    float cosine[kSlice];
    float sine[kSlice];
    for (int done = 0; done < frames; done += kSlice)
    {
        // For example, 150 frames run as slices of 64, 64 and 22.
        int n = std::min(kSlice, frames - done);
        oscillator_.nextBuffer(shiftHz, cosine, sine, n);
        for (int k = 0; k < n; ++k)
        {
            float i, q;
            hilbert_.processSample(input[done + k], i, q);
            // Each input sample is read before the output at the same index is written, so output
            // may alias input.
            output[done + k] = i * cosine[k] - q * sine[k];
        }
    }
    if (!hilbert_.isFinite())
        hilbert_.clear();
}

} // namespace sarvello
