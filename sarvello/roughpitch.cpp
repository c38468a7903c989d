#include "sarvello/roughpitch.h"

#include <algorithm>

namespace sarvello
{

void RoughPitch::initialize(float newSampleRate, int maxFrames) noexcept
{
    detector.initialize(newSampleRate, maxFrames);
    sampleRate = detector.sampleRate();
    heldFrequency = kInitialFrequency;
    if (maxFrames > 0)
    {
        voiced.resize(static_cast<size_t>(maxFrames));
        period.resize(static_cast<size_t>(maxFrames));
    }
    else
    {
        voiced = tessix::Vec<bool>();
        period = tessix::Vec<float>();
    }
}

int RoughPitch::detect(const float* input, float* confidence, int frames) noexcept
{
    const int n = std::clamp(frames, 0, static_cast<int>(period.length()));
    detector.nextBuffer(input, voiced.ptr(), period.ptr(), confidence, n);
    return n;
}

void RoughPitch::holdFrequency(const float* confidence, float* frequency, int frames) noexcept
{
    const int n = std::clamp(frames, 0, static_cast<int>(period.length()));
    const bool* isVoiced = voiced.ptr();
    const float* periods = period.ptr();
    // Locals, so that the stores below cannot alias them; the period usually repeats from
    // frame to frame, so its reciprocal is only recomputed when it changes.
    float held = heldFrequency;
    float heldPeriod = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // The detector clamps its period to [1/1568, 1/40] s, so the division is always safe.
        const float p = periods[i];
        if (isVoiced[i] && confidence[i] > kHoldConfidence && p > 0.0f)
        {
            if (p != heldPeriod)
            {
                heldPeriod = p;
                held = 1.0f / p;
            }
        }
        frequency[i] = held;
    }
    heldFrequency = held;
}

void RoughPitch::nextBuffer(const float* input, float* frequency, float* confidence,
                            int frames) noexcept
{
    const int n = detect(input, confidence, frames);
    holdFrequency(confidence, frequency, n);
}

} // namespace sarvello
