#pragma once
/// The effect's pitch tracker: the Gold-Rabiner detector with its per-block output buffers, and
/// the frequency held between confident detections.

#include "sarvello/goldrabiner.h"
#include "tessix/core/vec.h"

namespace sarvello {

/// Detector plus buffers sized for the largest block, so that the signal path needs no storage
/// of its own for the detector's outputs. `heldFrequency` is the last frequency that was detected
/// with enough confidence; it starts at 300 Hz so that the retuner never sees 0.
struct RoughPitch
{
    /// Frequency held after `initialize`, Hz.
    static constexpr float kInitialFrequency = 300.0f;
    /// A detection updates the held frequency only above this confidence.
    static constexpr float kHoldConfidence = 0.2f;

    float sampleRate = 44100.0f;
    float heldFrequency = kInitialFrequency;
    GoldRabiner detector;
    /// Per-frame voiced flags and periods (seconds) of the last `detect` call.
    tessix::Vec<bool> voiced;
    tessix::Vec<float> period;

    RoughPitch() noexcept = default;
    RoughPitch(const RoughPitch&) = delete;
    RoughPitch& operator=(const RoughPitch&) = delete;

    /// Initializes the detector for `sampleRate` (Hz) and blocks of up to `maxFrames` frames,
    /// sizes the voiced and period buffers (freed at 0) and sets the held frequency to 300 Hz.
    /// [audio-thread, allocates]
    void initialize(float sampleRate, int maxFrames) noexcept;

    /// Runs the detector over `frames` samples of `input` into `voiced`, `period` and
    /// `confidence` (frames entries, at most the `maxFrames` of `initialize`; more is ignored).
    /// Returns the number of frames processed. [audio-thread]
    int detect(const float* input, float* confidence, int frames) noexcept;

    /// Detects `frames` samples and writes, per frame, the held frequency in Hz: it becomes
    /// 1 / period whenever the frame is voiced with confidence above 0.2, and keeps its value
    /// otherwise. `frequency` and `confidence` hold `frames` entries (at most `maxFrames`).
    /// [audio-thread]
    void nextBuffer(const float* input, float* frequency, float* confidence, int frames) noexcept;

    /// Updates the held frequency from the voiced, period and confidence values of frames already
    /// detected, writing the held value of each frame into `frequency`. [audio-thread]
    void holdFrequency(const float* confidence, float* frequency, int frames) noexcept;
};

} // namespace sarvello
