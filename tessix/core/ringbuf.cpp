#include "tessix/core/ringbuf.h"

#include <cmath>

namespace tessix {

namespace {

constexpr int kMaxCapacity = 1 << 24;
constexpr int kMaxSubSampling = 1 << 16;
// Longest time the reader accumulates; far more than any ring holds, and keeps the drop
// arithmetic finite.
constexpr double kMaxAccumulatedSeconds = 1.0e6;

/// `value` rounded up to a power of two in [1, limit].
uint32_t powerOfTwoAtLeast(int value, int limit)
{
    uint32_t p = 1;
    while (static_cast<int>(p) < value && static_cast<int>(p) < limit)
        p <<= 1;
    return p;
}

} // namespace

TimedFIFO::TimedFIFO() noexcept
{
    mutex_.lazyThreadSafeInitialization();
}

TimedFIFO::~TimedFIFO()
{
    mutex_.destroy();
}

void TimedFIFO::initialize(int capacity, int subSampling) noexcept
{
    uint32_t ringSize = powerOfTwoAtLeast(capacity, kMaxCapacity);
    uint32_t step = powerOfTwoAtLeast(subSampling, kMaxSubSampling);
    indexMask_ = ringSize - 1;
    count_ = 0;
    readIndex_ = 0;
    subsampleCounter_ = 0;
    subsampleMask_ = step - 1;
    invSubsampling_ = 1.0f / static_cast<float>(step);
    ring_.resize(ringSize);
    for (float& sample : ring_)
        sample = 0.0f;
    // A fresh mutex, as if the ring were new.
    mutex_.destroy();
    mutex_.lazyThreadSafeInitialization();
    timeSinceLastRead_ = 0.0f;
    dropRemainder_ = 0.0f;
}

void TimedFIFO::push(const float* samples, int frames, float sampleRate) noexcept
{
    sampleRate_.exchange(sampleRate, std::memory_order_acq_rel);
    if (samples == nullptr || frames <= 0 || ring_.length() == 0)
        return;
    if (!mutex_.tryLock())
        return; // the reader is copying: this block is dropped, the audio thread never waits

    auto capacity = static_cast<int32_t>(indexMask_ + 1);
    for (int i = 0; i < frames; ++i)
    {
        ++subsampleCounter_;
        if ((subsampleCounter_ & subsampleMask_) != 0)
            continue;
        ring_[(readIndex_ + static_cast<uint32_t>(count_)) & indexMask_] = samples[i];
        if (count_ < capacity)
            ++count_;
        else
            ++readIndex_; // full: the oldest sample was overwritten
    }
    mutex_.unlock();
}

int TimedFIFO::readOldestDataAndDropSome(float* output, int outputLength, double elapsedTime,
                                         int samplesToKeep) noexcept
{
    // Time accumulates on every call, so a read that fails catches up on the next one.
    double elapsed = std::isfinite(elapsedTime) && elapsedTime > 0.0 ? elapsedTime : 0.0;
    double accumulated = static_cast<double>(timeSinceLastRead_) + elapsed * 1.01;
    if (accumulated > kMaxAccumulatedSeconds)
        accumulated = kMaxAccumulatedSeconds;
    timeSinceLastRead_ = static_cast<float>(accumulated);

    if (output == nullptr || outputLength <= 0 || ring_.length() == 0)
        return 0;
    if (!mutex_.tryLock())
        return 0;

    int32_t n = count_ < outputLength ? count_ : outputLength;
    if (n == 0)
    {
        mutex_.unlock();
        return 0;
    }
    for (int32_t i = 0; i < n; ++i)
        output[i] = ring_[(readIndex_ + static_cast<uint32_t>(i)) & indexMask_];

    int32_t keep = samplesToKeep < n - 1 ? samplesToKeep : n - 1;
    if (keep < 0)
        keep = 0;
    float rate = sampleRate_.load(std::memory_order_acquire);
    float toDrop = rate * timeSinceLastRead_ * invSubsampling_ + dropRemainder_;
    auto maxDrop = static_cast<float>(count_ - keep);
    // Also catches a rate that is negative or not a number.
    if (!(toDrop > 0.0f))
        toDrop = 0.0f;
    if (toDrop > maxDrop)
        toDrop = maxDrop;
    auto dropped = static_cast<int32_t>(toDrop);
    dropRemainder_ = toDrop - static_cast<float>(dropped);
    timeSinceLastRead_ = 0.0f;
    count_ -= dropped;
    readIndex_ += static_cast<uint32_t>(dropped);
    mutex_.unlock();
    return n;
}

} // namespace tessix
