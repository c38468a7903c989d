#pragma once
/// `TimedFIFO`: a power-of-two ring of float samples from one writer thread (the audio thread)
/// to one reader thread (the GUI). Both sides only try-lock, so neither ever waits: the writer
/// drops a block when the reader holds the lock, and the reader skips a frame when the writer
/// holds it. The reader drops samples according to the time that has passed, so a display fed
/// by it follows real time.

#include <atomic>
#include <cstdint>

#include "tessix/core/sync.h"
#include "tessix/core/vec.h"

namespace tessix {

/// Sub-sampled ring of floats read at the pace of real time. Call `initialize` once before
/// either side runs. Counters are unsigned and free-running, so hours of playback wrap them
/// harmlessly.
class TimedFIFO
{
public:
    TimedFIFO() noexcept;
    ~TimedFIFO();
    TimedFIFO(const TimedFIFO&) = delete;
    TimedFIFO& operator=(const TimedFIFO&) = delete;

    /// Sizes the ring for `capacity` kept samples and keeps every `subSampling`-th input
    /// sample. Both are rounded up to a power of two (capacity 1 .. 2^24, subSampling 1 ..
    /// 2^16; non-positive values become 1). Empties the ring. Not concurrent with `push` or
    /// the read. [ui-thread, allocates]
    void initialize(int capacity, int subSampling) noexcept;

    /// Writer side: keeps input samples number subSampling, 2 x subSampling, ... (counted from 1
    /// since `initialize`, across calls), overwriting the oldest kept sample when the ring is
    /// full. Records `sampleRate` even when the block is dropped because the reader holds the
    /// lock. Never blocks or allocates. Null or non-positive `frames` only records the rate.
    /// [audio-thread]
    void push(const float* samples, int frames, float sampleRate) noexcept;

    /// Reader side: adds `elapsedTime` seconds (x 1.01, so the reader runs slightly ahead of
    /// real time) to the time since the last read, copies the n oldest samples into `output`
    /// (n = min(held, outputLength)) and then drops as many samples as the writer produced in
    /// that time, keeping at least min(samplesToKeep, n - 1) of them. The fraction of a sample
    /// not yet dropped carries to the next read. Returns n; 0 when the writer holds the lock
    /// or nothing is held (the time keeps accumulating). Negative or non-finite `elapsedTime`
    /// counts as 0. [ui-thread]
    int readOldestDataAndDropSome(float* output, int outputLength, double elapsedTime,
                                  int samplesToKeep) noexcept;

    /// Ring capacity in samples (0 before `initialize`). [any-thread]
    int capacity() const noexcept { return static_cast<int>(ring_.length()); }

private:
    friend struct TimedFIFOProbe; // white-box tests of the counters

    Vec<float> ring_;
    int32_t count_ = 0;           // samples held, 0 .. capacity
    uint32_t readIndex_ = 0;      // free-running; low bits address the ring
    uint32_t subsampleCounter_ = 0; // free-running count of input samples (writer only)
    std::atomic<float> sampleRate_{0.0f};
    uint32_t indexMask_ = 0;
    uint32_t subsampleMask_ = 0;
    float invSubsampling_ = 1.0f;
    UncheckedMutex mutex_;
    float timeSinceLastRead_ = 0.0f; // seconds x 1.01 (reader only)
    float dropRemainder_ = 0.0f;     // fraction of a sample not yet dropped
};

} // namespace tessix
