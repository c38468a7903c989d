#pragma once
/// `PitchSynchronousShifter`: pitch shifting of a voiced sound by pitch-synchronous overlap-add
/// (PSOLA).
///
/// The input is cut into grains a period apart, each centred on an analysis mark and
/// Hann-windowed over about one period on either side; each mark lies one local period past the
/// last (the lag over which the input around it repeats best), so marks keep to the same point
/// of the waveform through glides. The grains are laid down again a shifted period apart
/// (repeating or skipping one where the spacing calls for it) and overlap-added,
/// divided by the sum of their windows. A periodic input thus gives a periodic output, as clean
/// as the input: no spectral analysis smears the harmonics of a low voice together. The grain
/// content is read at the rate ratio^(1 - formants), so that full formant preservation keeps
/// the spectral envelope in place and none moves it with the pitch, as resampling would.
///
/// Its owner hands it a coarse fundamental for every analysis frame (`setFundamental`), which
/// it refines on the input itself, and the pitch ratio of every sample; it fades its output in
/// while the input is voiced and the ratio usable, and out otherwise. The output is delayed by
/// the owner's latency: the first grain after a fade-in is taken exactly one delay back, later
/// ones from the analysis mark nearest to that point, with grains short enough that marks up to
/// half a period past it are already in: each grain sits within half a period of the delay,
/// as often early as late, so the voice's envelope keeps the delay. (Only periods too long for
/// that, near the longest the delay holds, take the nearest old enough mark, up to a period
/// late.) The waveform itself cannot keep the delay sample for sample where the pitch
/// changes: its periods are then spaced differently from the input's.

#include <cstdint>

#include "tessix/core/vec.h"

namespace sarvello
{

/// PSOLA for one channel, driven by its owner's pitch estimates. All storage is sized by
/// `initialize`; nothing allocates afterwards.
class PitchSynchronousShifter
{
public:
    PitchSynchronousShifter() noexcept = default;
    PitchSynchronousShifter(const PitchSynchronousShifter&) = delete;
    PitchSynchronousShifter& operator=(const PitchSynchronousShifter&) = delete;

    /// Sizes the rings for a delay of `latencySamples` (at least 64) at `sampleRate` Hz
    /// (non-finite or below 1000 Hz is taken as 44100) and clears everything.
    /// [main-thread, allocates]
    void initialize(int latencySamples, float sampleRate) noexcept;

    /// Clears the rings and stops. [audio-thread]
    void reset() noexcept;

    /// The fundamental of the latest analysis frame, Hz, roughly (within 6 %); 0 or anything
    /// not finite when the frame is not voiced. The period is refined on the input; a sound
    /// that does not repeat closely, or whose period the delay cannot hold (longer than
    /// `maxPeriod`), counts as unvoiced. [audio-thread]
    void setFundamental(float hz) noexcept;

    /// The longest input period (samples) whose grains the delay can hold. [any-thread]
    float maxPeriod() const noexcept { return maxPeriod_; }

    /// True when `process` needs the pitch ratios: the input is voiced or grains are still
    /// being made. [audio-thread]
    bool needsRatios() const noexcept
    {
        return running_ || (unvoicedFrames_ == 0 && period_ > 0.0f);
    }

    /// The fundamental the grains are cut for, Hz (0 when none). [audio-thread]
    float fundamentalHz() const noexcept { return period_ > 0.0f ? sampleRate_ / period_ : 0.0f; }

    /// The absolute index of the next sample `process` takes (counted from `reset`).
    /// [audio-thread]
    int64_t position() const noexcept { return next_; }

    /// Every this many samples of the stream (where position % kRatioStep == 0) the pitch ratio
    /// is read.
    static constexpr int kRatioStep = 8;

    /// Takes `frames` finite input samples and writes the delayed PSOLA output to `out` and the
    /// mix amount (0 .. 1) of every sample to `mix`. `ratios` holds the pitch ratio of the
    /// samples on the kRatioStep grid (read only when `needsRatios`; may be null otherwise);
    /// ratios outside 0.25 .. 4, within 1e-5 of 1 or not finite fade the output out, as does an
    /// unvoiced input. `formants` 0 .. 1. [audio-thread]
    void process(const float* in, const float* ratios, float* out, float* mix, int frames,
                 float formants) noexcept;

    /// True while grains are being made. [audio-thread]
    bool running() const noexcept { return running_; }

private:
    float correlation(const float* a, int lag, int length, float energy) const noexcept;
    void start(int64_t now) noexcept;
    void updateGrainShape(float ratio, float formants) noexcept;
    void smoothOutputPeriod(float wanted) noexcept;
    void updateRatio(float ratio, float formants) noexcept;
    void makeGrain(int64_t now, float ratio) noexcept;
    float climb(const float* a, int length, float energy, int lag, int lowest, int highest,
                float& refined) const noexcept;
    double nextMark(double previous, int64_t now) noexcept;
    double nearestMark(double target, double limit, int64_t now) noexcept;
    void copyInput(int64_t from, int count, float* to) const noexcept;
    float inputAt(int64_t index) const noexcept { return input_[size_t(index & inputMask_)]; }

    tessix::Vec<float> input_;       // the last inputMask_ + 1 input samples, by absolute index
    tessix::Vec<float> accumulated_; // grains summed, by absolute output index
    tessix::Vec<float> weights_;     // their windows summed
    tessix::Vec<float> scratch_;     // input unwrapped for a grain or the period search
    int64_t inputMask_ = 0;
    int64_t outputMask_ = 0;
    int64_t next_ = 0; // absolute index of the next input (and output) sample
    int latency_ = 64;
    float sampleRate_ = 44100.0f;
    float maxPeriod_ = 0.0f;
    float minPeriod_ = 8.0f;

    float period_ = 0.0f;    // the input period in samples, 0 = none yet
    int unvoicedFrames_ = 1; // frames since the last voiced one
    bool running_ = false;
    double nextOutputMark_ = 0.0; // absolute output position of the next grain's centre
    static constexpr int kMarks = 16;
    double marks_[kMarks] = {}; // analysis marks, a ring in ascending order
    int newestMark_ = 0;
    int markCount_ = 0;
    // The grain shape for the last ratio, formant amount and period.
    float shapeRatio_ = 0.0f, shapeFormants_ = -1.0f, shapePeriod_ = 0.0f;
    float rate_ = 1.0f;  // content read per output sample
    float reach_ = 0.0f; // grain half-width, output samples
    bool fits_ = false;  // the delay holds a grain of at least kMinGrainShare periods
    float outputPeriod_ = 0.0f;        // the smoothed output period, samples (0 = none yet)
    float level_ = 0.0f, trend_ = 0.0f; // its log and its change per grain
    float residual_ = 0.0f;             // the running mean of what the smoothing leaves out
    int jumps_ = 0;                     // successive grains that wanted a jump
    int moving_ = 0;                    // the direction of the jump just taken, 0 = none
    float jumpSamples_ = 0.0f;          // and their length
    float ratio_ = 1.0f; // the ratio read last (made usable)
    float mix_ = 0.0f;
    float mixStep_ = 0.0f;
    float target_ = 0.0f;
};

} // namespace sarvello
