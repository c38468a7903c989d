#pragma once
/// A biquad whose coefficients glide towards a target instead of jumping to it, so a filter
/// setting can follow an automated parameter without zipper noise. The coefficients move once
/// per glide step (a power of two of frames) along a one-pole curve with a 50 ms time constant;
/// the samples are filtered in direct form I in double precision.

#include <cstdint>

namespace tavrin
{

/// The five coefficients of a normalised biquad (a0 = 1):
/// y = b0 x + b1 x[-1] + b2 x[-2] - a2 y[-2] - a1 y[-1] (evaluated in that order).
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    /// The filter that passes its input unchanged. [any-thread]
    static BiquadCoefficients identity() noexcept { return {}; }

    /// The second-order high-pass of the audio equalizer cookbook with Q = 1/sqrt(2), each
    /// coefficient rounded to single precision. `cutoffHz` is clamped into
    /// [1 Hz, 0.45 x sampleRate] so the design stays stable and below Nyquist; a non-finite
    /// cutoff or a sample rate that is not positive gives the identity. [any-thread]
    static BiquadCoefficients highPass(float cutoffHz, float sampleRate) noexcept;

    /// True when every coefficient is finite. [any-thread]
    bool isFinite() const noexcept;
};

/// The gliding biquad. `kGlideStep` (a power of two, at most 256) is the number of frames
/// between two coefficient moves.
template <int kGlideStep = 32> class InterpBiquadDelay
{
public:
    /// A coefficient this close to its target takes the target's value.
    static constexpr double kLandingDistance = 1e-12;

    static_assert(kGlideStep >= 1 && kGlideStep <= 256 && (kGlideStep & (kGlideStep - 1)) == 0,
                  "the glide step is a power of two");

    /// Clears the memory, sets the identity coefficients and fills the glide table for
    /// `sampleRate` (Hz; a value that is not a positive finite number is treated as 44100).
    /// [audio-thread or main-thread while processing is stopped; no allocation]
    void initialize(float sampleRate) noexcept;

    /// Filters `frames` samples of `input` into `output` (which may equal `input`) while the
    /// coefficients glide towards `target`: for each full step of `kGlideStep` frames the
    /// coefficients first move by the step's glide factor, then the step is filtered; a last
    /// partial step of r frames moves them by the factor for r frames (a coefficient within
    /// `kLandingDistance` of its target lands on it). A non-finite target is
    /// ignored (the coefficients stay). When the filter memory ends a step non-finite (a NaN or
    /// infinite input sample) it is cleared, so one bad sample never poisons later output.
    /// [audio-thread]
    void nextBuffer(const float* input, float* output, int frames,
                    const BiquadCoefficients& target) noexcept;

    /// The same with the five target coefficients given one by one. [audio-thread]
    void nextBuffer(const float* input, float* output, int frames, double b0, double b1, double b2,
                    double a1, double a2) noexcept
    {
        nextBuffer(input, output, frames, BiquadCoefficients{b0, b1, b2, a1, a2});
    }

    /// The coefficients in use now. [audio-thread]
    const BiquadCoefficients& current() const noexcept { return coefficients_; }

    /// Fraction of the way to the target that the coefficients move over `frames` frames
    /// (1 .. kGlideStep). [any-thread]
    float glideFactor(int frames) const noexcept { return glideTable_[frames - 1]; }

    /// True when the filter memory holds only finite values. [audio-thread]
    bool isFinite() const noexcept;

private:
    void glide(const BiquadCoefficients& target, float factor) noexcept;
    void filter(const float* input, float* output, int frames) noexcept;

    int32_t shift_ = 0;
    double x1_ = 0.0;
    double x2_ = 0.0;
    double y1_ = 0.0;
    double y2_ = 0.0;
    BiquadCoefficients coefficients_;
    float glideTable_[kGlideStep] = {};
};

extern template class InterpBiquadDelay<32>;

} // namespace tavrin
