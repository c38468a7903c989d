#pragma once
/// The retuner: turns the detected pitch into a pitch-shift ratio for every sample and applies it
/// to each channel with a peak-locked phase vocoder.
///
/// Every 16 samples it chooses a target: a held MIDI note when there is one, otherwise the
/// nearest allowed note of the twelve note switches within the snap range, with an inertia bonus
/// that keeps the note already chosen. The corrected ratio is blended with no correction by the
/// correction amount, multiplied by the global shift ratio and smoothed per sample with the pitch
/// smoothing time. The frequency and confidence tracks are delayed by the vocoder's latency so
/// that they line up with the processed sound.

#include "sarvello/laroche.h"
#include "tessix/core/vec.h"

namespace sarvello
{

/// What a `Retuner::nextBuffer` call reports about its last sample, before the track delays.
struct RetunerResult
{
    float inputHz;    ///< the last detected input frequency
    float outputHz;   ///< the last output frequency (input frequency x ratio)
    float confidence; ///< the last confidence
};

/// A fixed-latency delay of a per-sample track (frequency, confidence): a ring of 2 x size
/// floats written twice, so that every read is one contiguous index.
struct TrackDelay
{
    tessix::Vec<float> ring; ///< 2 x size values
    int size = 0;            ///< the smallest power of two above `delay`
    int mask = 0;            ///< size - 1
    int index = 0;           ///< the last written position
    int delay = 0;           ///< samples

    /// Sizes the ring for `delaySamples` (> 0) and clears it. [audio-thread, allocates]
    void initialize(int delaySamples) noexcept;
    /// Delays `frames` values of `track` in place. [audio-thread]
    void process(float* track, int frames) noexcept;
};

/// Pitch correction and shifting of up to two channels. All storage is sized by `initialize`.
class Retuner
{
public:
    static constexpr int kMaxChannels = 2;
    /// A new target is chosen every this many samples (counted from `initialize`).
    static constexpr int kUpdateInterval = 16;
    /// Every ratio is kept within [1 / kMaxRatio, kMaxRatio] (eight octaves either way), so that
    /// no corrupted input can push the vocoder's bin arithmetic out of range.
    static constexpr float kMaxRatio = 256.0f;
    /// Inertia: updates after which the bonus of the current note stops growing.
    static constexpr int kMaxHoldCount = 300;
    /// Sample rates outside this range are treated as the nearest bound, a non-finite rate as
    /// 44.1 kHz.
    static constexpr float kMinSampleRate = 8000.0f;
    static constexpr float kMaxSampleRate = 768000.0f;

    Retuner() noexcept = default;
    Retuner(const Retuner&) = delete;
    Retuner& operator=(const Retuner&) = delete;

    /// The vocoder frame for a sample rate: 1024 up to 50 kHz, 2048 up to 100 kHz, else 4096.
    /// [any-thread]
    static int frameSizeForSampleRate(float sampleRate) noexcept;
    /// The delay of the processed channels and of the tracks for a sample rate: the vocoder
    /// frame plus its overlap margin (1074, 2148 or 4296 samples). [any-thread]
    static int latencyForSampleRate(float sampleRate) noexcept;

    /// Initializes the vocoders of `numChannels` channels (clamped to 0 .. 2) for `sampleRate`
    /// (Hz) and blocks of up to `maxFrames` frames (0 frees the ratio buffer), clears the delays
    /// and the target state. [audio-thread, allocates]
    void initialize(float sampleRate, int maxFrames, int numChannels) noexcept;

    /// Processes `frames` frames (at most the `maxFrames` of `initialize`; frames beyond are left
    /// untouched):
    /// - `samples`: numChannels channel pointers, pitch-corrected and shifted in place;
    /// - `correction` 0 .. 1 (0 = no correction); `shiftRatio` the global pitch ratio;
    /// - `smoothingSeconds` the ratio's smoothing time constant (0 = none);
    /// - `snapRange` semitones within which a note attracts; `inertia` 0 .. 1;
    /// - `frequency` in: detected Hz per frame; out: output Hz (input x ratio), delayed;
    /// - `confidence` per frame, delayed in place;
    /// - `allowed` the twelve note switches, 0 = C .. 11 = B;
    /// - `referenceOffset` semitones, 12 log2(reference / 440);
    /// - `formants` 0 .. 1, the vocoder's formant preservation;
    /// - `midiNotes` one entry per 16 frames of this call (note number, 0 = none).
    /// Out-of-range or non-finite arguments are made safe: a frequency that is not finite and
    /// positive gets no correction; a non-finite correction, inertia or reference counts as 0; a
    /// shift ratio that is not finite and positive counts as 1; every ratio is kept within
    /// [1 / kMaxRatio, kMaxRatio]. With 0 frames nothing is processed and the previous result is
    /// returned. [audio-thread]
    RetunerResult nextBuffer(float* const* samples, int frames, float correction, float shiftRatio,
                             float smoothingSeconds, float snapRange, float inertia,
                             float* frequency, float* confidence, const bool (&allowed)[12],
                             float referenceOffset, float formants,
                             const float* midiNotes) noexcept;

    /// The ratio part of `nextBuffer`: chooses the targets and fills the smoothed ratio of each
    /// of `frames` frames (see `ratios`), advancing the update grid, the target state and the
    /// smoother exactly as `nextBuffer` does, without touching audio or tracks. Returns the number
    /// of frames computed (`frames` limited to the buffer size). [audio-thread]
    int computeRatios(int frames, float correction, float shiftRatio, float smoothingSeconds,
                      float snapRange, float inertia, const float* frequency,
                      const bool (&allowed)[12], float referenceOffset,
                      const float* midiNotes) noexcept;

    /// The nearest allowed note to `noteIn` (fractional MIDI note): candidates are the notes
    /// within 8 of the rounded input, a candidate must lie closer than `snapRange` semitones, and
    /// the current note `targetNote` has its distance reduced by min(holdCount, 300) x `bonus`.
    /// The lowest note wins ties. Returns the note number, or -1 when no note qualifies.
    /// `noteIn` and `referenceOffset` must be finite. [any-thread]
    static int chooseNote(float noteIn, const bool (&allowed)[12], float snapRange,
                          float referenceOffset, int targetNote, int holdCount,
                          float bonus) noexcept;

    /// The inertia bonus per update: 0.0015 x 20^inertia - 0.0015 semitones. [any-thread]
    static float inertiaBonus(float inertia) noexcept;

    /// The shift function handed to the vocoders: `frequency` x the ratio of sample
    /// `sampleIndex` of the current call. [audio-thread]
    float pitchShiftWithRatio(float frequency, int sampleIndex) const noexcept;

    /// Per-frame ratios of the last call (`computeRatios` or `nextBuffer`). [audio-thread]
    const float* ratios() const noexcept { return ratio_.ptr(); }
    /// Note chosen at the last update (-1 = none) and the number of consecutive updates that
    /// chose it. [audio-thread]
    int targetNote() const noexcept { return targetNote_; }
    int holdCount() const noexcept { return holdCount_; }
    /// The ratio decided at the last update and the current smoothed ratio. [audio-thread]
    float heldRatio() const noexcept { return heldRatio_; }
    float smoothedRatio() const noexcept { return smoothedRatio_; }
    /// The delay of the processed channels and tracks, samples. [audio-thread]
    int latencySamples() const noexcept { return frequencyDelay_.delay; }
    int frameSize() const noexcept { return frameSize_; }
    int numChannels() const noexcept { return numChannels_; }
    int maxFrames() const noexcept { return static_cast<int>(ratio_.length()); }

private:
    float decideRatio(float frequency, float correction, float shiftRatio, float snapRange,
                      float bonus, const bool (&allowed)[12], float referenceOffset,
                      float midiNote) noexcept;

    int numChannels_ = 0;
    LarochePhaseVocoder vocoders_[kMaxChannels];
    tessix::Vec<float> ratio_;
    // Position within the 16-sample update grid (0 = an update is due). Kept modulo 16, so it
    // never overflows however long the effect runs.
    int updateCounter_ = 0;
    float heldRatio_ = 1.0f;
    float smoothedRatio_ = 1.0f;
    float smoothingCoefficient_ = 1.0f;
    float sampleRate_ = 44100.0f;
    TrackDelay confidenceDelay_;
    TrackDelay frequencyDelay_;
    int frameSize_ = 1024;
    int targetNote_ = -1;
    int holdCount_ = 0;
    RetunerResult lastResult_{0.0f, 0.0f, 0.0f};

    // The last target decision, with everything it depended on (see `decideRatio`).
    static constexpr int kChoseMidi = -2; // choice: a MIDI note; -1 none; else the scale note
    struct DecisionCache
    {
        bool valid = false;
        float frequency = 0.0f, midiNote = 0.0f, correction = 0.0f, shiftRatio = 0.0f;
        float snapRange = 0.0f, bonus = 0.0f, referenceOffset = 0.0f;
        int allowedMask = 0, targetNote = -1, holdTerm = 0;
        int choice = -1;
        float ratio = 1.0f;
    };
    DecisionCache decisionCache_;
    // The inertia and smoothing time of the last call and what they gave.
    float cachedInertia_ = -1.0f;
    float cachedBonus_ = 0.0f;
    float cachedSmoothingSeconds_ = -1.0f;
    float cachedSmoothingCoefficient_ = 1.0f;
};

} // namespace sarvello
