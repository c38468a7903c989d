#pragma once
/// Frequency shifting by single-sideband modulation: a Hilbert transformer made of two chains
/// of first-order all-pass sections splits the signal into an in-phase and a quadrature part
/// that stay 90 degrees apart from about 14 Hz to 12 kHz (to 0.27 x the sample rate below
/// 44.1 kHz); multiplying them by a quadrature oscillator and subtracting moves every partial by
/// the same number of hertz, which suits inharmonic sub-voice and ring effects.

#include <cstdint>

namespace sarvello
{

/// The 90-degree phase-difference network.
class HilbertTransformer
{
public:
    static constexpr int kSections = 6;

    /// Computes the section coefficients (a - 1) / (a + 1), a = f / sampleRate, for the twelve
    /// pole frequencies of the design, and clears the state. A sample rate that is not a
    /// positive finite number is treated as 44100. [audio-thread or main-thread; no allocation]
    void initialize(float sampleRate) noexcept;

    /// Clears the state of both chains. [audio-thread]
    void clear() noexcept;

    /// Processes one sample: `inPhase` and `quadrature` have the same magnitude response (1)
    /// and `quadrature` lags `inPhase` by 90 degrees inside the design band. [audio-thread]
    void processSample(float x, float& inPhase, float& quadrature) noexcept
    {
        double i = x;
        double q = x;
        for (int k = 0; k < kSections; ++k)
        {
            double yi = inPhaseCoefficients_[k] * i + inPhaseState_[k];
            inPhaseState_[k] = i - inPhaseCoefficients_[k] * yi;
            i = yi;
            double yq = quadratureCoefficients_[k] * q + quadratureState_[k];
            quadratureState_[k] = q - quadratureCoefficients_[k] * yq;
            q = yq;
        }
        inPhase = static_cast<float>(i);
        quadrature = static_cast<float>(q);
    }

    /// Processes a buffer; either output may be null when not needed. A buffer that leaves the
    /// state non-finite (NaN or infinite input) clears it. [audio-thread]
    void processBuffer(const float* input, float* inPhase, float* quadrature, int frames) noexcept;

    /// True when the state holds only finite values. [audio-thread]
    bool isFinite() const noexcept;

    /// Coefficient of section k (0 .. 5) of the in-phase or the quadrature chain. [any-thread]
    double coefficient(bool quadratureChain, int k) const noexcept
    {
        return quadratureChain ? quadratureCoefficients_[k] : inPhaseCoefficients_[k];
    }

private:
    double inPhaseCoefficients_[kSections] = {};
    double quadratureCoefficients_[kSections] = {};
    double inPhaseState_[kSections] = {};
    double quadratureState_[kSections] = {};
};

/// A unit-amplitude cosine and sine pair at a frequency that may change per buffer. The phase
/// is kept in double precision and wrapped, so it neither drifts nor grows.
class QuadratureOscillator
{
public:
    /// Phase 0; the increment per hertz becomes 2 pi / sampleRate (44100 when the rate is not a
    /// positive finite number). [audio-thread or main-thread; no allocation]
    void initialize(float sampleRate) noexcept;

    /// Writes `frames` samples of cos and sin at `frequencyHz` (either output may be null). A
    /// non-finite frequency is taken as 0 Hz and the frequency is limited to +-Nyquist.
    /// [audio-thread]
    void nextBuffer(float frequencyHz, float* cosine, float* sine, int frames) noexcept;

    /// The phase in radians, in [-pi, pi). [audio-thread]
    double phase() const noexcept { return phase_; }

private:
    double phase_ = 0.0;
    double radiansPerHz_ = 0.0;
    double nyquistHz_ = 22050.0;
};

/// Single-sideband frequency shifter: out = I cos(phi) - Q sin(phi).
class FrequencyShifter
{
public:
    /// Prepares the transformer and the oscillator for `sampleRate`. [audio-thread or
    /// main-thread; no allocation]
    void initialize(float sampleRate) noexcept;

    /// Shifts `frames` samples of `input` by `shiftHz` (negative shifts move down) into `output`
    /// (which may equal `input`). [audio-thread]
    void nextBuffer(const float* input, float* output, int frames, float shiftHz) noexcept;

    /// True when the transformer state is finite. [audio-thread]
    bool isFinite() const noexcept { return hilbert_.isFinite(); }

private:
    HilbertTransformer hilbert_;
    QuadratureOscillator oscillator_;
};

} // namespace sarvello
