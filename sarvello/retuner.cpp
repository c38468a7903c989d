#include "sarvello/retuner.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace sarvello {

namespace {

constexpr float kA4Hz = 440.0f;
constexpr float kA4Note = 69.0f;
// Candidates lie within this many semitones of the rounded input note.
constexpr int kSearchSpan = 8;
// Scores start above any possible distance.
constexpr float kNoScore = 128.0f;
constexpr float kDefaultSmoothingSeconds = 0.05f;
constexpr float kFallbackSampleRate = 44100.0f;

float clampSampleRate(float sampleRate) noexcept
{
    if (!std::isfinite(sampleRate))
        return kFallbackSampleRate;
    return std::clamp(sampleRate, Retuner::kMinSampleRate, Retuner::kMaxSampleRate);
}

// 1 - exp(-1 / (sampleRate x seconds)); a time of 0 (or anything not a positive finite number)
// means no smoothing, instead of a division by zero.
float onePoleCoefficient(float sampleRate, float seconds) noexcept
{
    const double samples = static_cast<double>(sampleRate) * static_cast<double>(seconds);
    if (!(samples > 0.0) || !std::isfinite(samples))
        return 1.0f;
    return static_cast<float>(1.0 - std::exp(-1.0 / samples));
}

// One-pole step toward `target` that always arrives: a step too small to change a float moves
// one representable value instead, so the smoother never stalls short of its target.
float approach(float current, float target, float coefficient) noexcept
{
    const float difference = target - current;
    if (difference == 0.0f)
        return current;
    if (std::fabs(difference) < 1e-10f)
        return target;
    const float next = current + difference * coefficient;
    return next == current ? std::nextafter(current, target) : next;
}

float limitRatio(float ratio, float fallback) noexcept
{
    if (!std::isfinite(ratio) || !(ratio > 0.0f))
        ratio = fallback;
    return std::clamp(ratio, 1.0f / Retuner::kMaxRatio, Retuner::kMaxRatio);
}

float finiteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

void TrackDelay::initialize(int delaySamples) noexcept
{
    delay = std::max(1, delaySamples);
    size = 1;
    while (size <= delay)
        size *= 2;
    mask = size - 1;
    index = mask;
    ring.resize(static_cast<size_t>(2 * size));
    std::fill(ring.begin(), ring.end(), 0.0f);
}

void TrackDelay::process(float* track, int frames) noexcept
{
    float* r = ring.ptr();
    for (int i = 0; i < frames; ++i)
    {
        // A corrupt value would otherwise sit in the ring for a whole latency.
        const float v = std::isfinite(track[i]) ? track[i] : 0.0f;
        index = (index + 1) & mask;
        r[index] = v;
        r[index + size] = v;
        track[i] = r[index + size - delay];
    }
}

int Retuner::frameSizeForSampleRate(float sampleRate) noexcept
{
    if (sampleRate > 100000.0f)
        return 4096;
    if (sampleRate > 50000.0f)
        return 2048;
    return 1024;
}

int Retuner::latencyForSampleRate(float sampleRate) noexcept
{
    return LarochePhaseVocoder::latencyForFrameSize(frameSizeForSampleRate(sampleRate));
}

void Retuner::initialize(float sampleRate, int maxFrames, int numChannels) noexcept
{
    sampleRate_ = clampSampleRate(sampleRate);
    frameSize_ = frameSizeForSampleRate(sampleRate_);
    numChannels_ = std::clamp(numChannels, 0, kMaxChannels);
    for (int c = 0; c < numChannels_; ++c)
        vocoders_[c].initialize(frameSize_, maxFrames, sampleRate_);

    updateCounter_ = 0;
    if (maxFrames > 0)
        ratio_.resize(static_cast<size_t>(maxFrames));
    else
        ratio_ = tessix::Vec<float>();
    heldRatio_ = 1.0f;
    smoothedRatio_ = 1.0f;
    smoothingCoefficient_ = onePoleCoefficient(sampleRate_, kDefaultSmoothingSeconds);
    targetNote_ = -1;
    holdCount_ = 0;
    lastResult_ = RetunerResult{0.0f, 0.0f, 0.0f};

    const int latency = LarochePhaseVocoder::latencyForFrameSize(frameSize_);
    confidenceDelay_.initialize(latency);
    frequencyDelay_.initialize(latency);
}

float Retuner::inertiaBonus(float inertia) noexcept
{
    return 0.0015f * std::pow(20.0f, inertia) - 0.0015f;
}

int Retuner::chooseNote(float noteIn, const bool (&allowed)[12], float snapRange,
                        float referenceOffset, int targetNote, int holdCount, float bonus) noexcept
{
    const float centre = noteIn + 0.5f - referenceOffset;
    // Far outside the note range no candidate exists; this also keeps the conversion defined.
    if (!(centre > -1000.0f && centre < 1000.0f))
        return -1;
    const int c = static_cast<int>(centre);
    const int first = std::max(c - kSearchSpan, 0);
    const int last = std::min(c + kSearchSpan, 127);
    const float holdBonus = static_cast<float>(std::min(holdCount, kMaxHoldCount)) * bonus;

    int winner = -1;
    float best = kNoScore;
    for (int k = first; k <= last; ++k)
    {
        if (!allowed[k % 12])
            continue;
        const float d = std::fabs(static_cast<float>(k) + referenceOffset - noteIn);
        const float score = k == targetNote ? d - holdBonus : d;
        if (d < snapRange && score < best)
        {
            best = score;
            winner = k;
        }
    }
    return winner;
}

float Retuner::decideRatio(float frequency, float correction, float shiftRatio, float snapRange,
                           float bonus, const bool (&allowed)[12], float referenceOffset,
                           float midiNote) noexcept
{
    if (!(correction > 0.0f))
        return shiftRatio;
    // Without a usable input pitch there is nothing to correct (and no 1 / 0).
    if (!std::isfinite(frequency) || !(frequency > 0.0f))
        return shiftRatio;

    const float noteIn = 12.0f * std::log2(frequency / kA4Hz) + kA4Note;
    float target;
    if (midiNote != 0.0f && std::isfinite(midiNote))
    {
        targetNote_ = -1;
        target = midiNote + referenceOffset;
    }
    else
    {
        const int k =
            chooseNote(noteIn, allowed, snapRange, referenceOffset, targetNote_, holdCount_, bonus);
        if (k >= 0)
        {
            if (k == targetNote_)
                holdCount_ = holdCount_ < INT_MAX ? holdCount_ + 1 : INT_MAX;
            else
            {
                targetNote_ = k;
                holdCount_ = 1;
            }
            target = static_cast<float>(k) + referenceOffset;
        }
        else
        {
            targetNote_ = -1;
            holdCount_ = 0;
            target = noteIn;
        }
    }
    const float targetHz = kA4Hz * std::exp2((target - kA4Note) / 12.0f);
    const float ratio = (targetHz / frequency * correction + (1.0f - correction)) * shiftRatio;
    return limitRatio(ratio, shiftRatio);
}

void Retuner::smoothRatios(int frames, float smoothingSeconds) noexcept
{
    smoothingCoefficient_ = onePoleCoefficient(sampleRate_, smoothingSeconds);
    float* ratio = ratio_.ptr();
    for (int i = 0; i < frames; ++i)
    {
        smoothedRatio_ = approach(smoothedRatio_, ratio[i], smoothingCoefficient_);
        ratio[i] = smoothedRatio_;
    }
}

int Retuner::computeRatios(int frames, float correction, float shiftRatio, float smoothingSeconds,
                           float snapRange, float inertia, const float* frequency,
                           const bool (&allowed)[12], float referenceOffset,
                           const float* midiNotes) noexcept
{
    const int n = std::clamp(frames, 0, maxFrames());
    // Arguments from parameters are made safe once per call.
    correction = std::clamp(finiteOr(correction, 0.0f), 0.0f, 1.0f);
    shiftRatio = limitRatio(shiftRatio, 1.0f);
    inertia = std::clamp(finiteOr(inertia, 0.0f), 0.0f, 1.0f);
    referenceOffset = finiteOr(referenceOffset, 0.0f);
    const float bonus = inertiaBonus(inertia);

    float* ratio = ratio_.ptr();
    for (int i = 0; i < n; ++i)
    {
        if (updateCounter_ == 0)
        {
            const float midiNote = midiNotes != nullptr ? midiNotes[i / kUpdateInterval] : 0.0f;
            const float f = frequency != nullptr ? frequency[i] : 0.0f;
            heldRatio_ = decideRatio(f, correction, shiftRatio, snapRange, bonus, allowed,
                                     referenceOffset, midiNote);
        }
        ratio[i] = heldRatio_;
        updateCounter_ = (updateCounter_ + 1) % kUpdateInterval;
    }
    smoothRatios(n, smoothingSeconds);
    return n;
}

float Retuner::pitchShiftWithRatio(float frequency, int sampleIndex) const noexcept
{
    const int last = maxFrames() - 1;
    if (last < 0)
        return frequency;
    return frequency * ratio_[static_cast<size_t>(std::clamp(sampleIndex, 0, last))];
}

RetunerResult Retuner::nextBuffer(float* const* samples, int frames, float correction,
                                  float shiftRatio, float smoothingSeconds, float snapRange,
                                  float inertia, float* frequency, float* confidence,
                                  const bool (&allowed)[12], float referenceOffset, float formants,
                                  const float* midiNotes) noexcept
{
    const int n = computeRatios(frames, correction, shiftRatio, smoothingSeconds, snapRange,
                                inertia, frequency, allowed, referenceOffset, midiNotes);
    if (n == 0)
        return lastResult_;

    const float formantAmount = std::clamp(finiteOr(formants, 0.0f), 0.0f, 1.0f);
    auto shift = [this](float hz, int i) { return pitchShiftWithRatio(hz, i); };
    for (int c = 0; c < numChannels_; ++c)
        if (samples != nullptr && samples[c] != nullptr)
            vocoders_[c].nextBuffer(samples[c], shift, n, formantAmount);

    const float* ratio = ratio_.ptr();
    if (frequency != nullptr)
    {
        lastResult_.inputHz = frequency[n - 1];
        for (int i = 0; i < n; ++i)
            frequency[i] *= ratio[i];
        lastResult_.outputHz = frequency[n - 1];
        frequencyDelay_.process(frequency, n);
    }
    if (confidence != nullptr)
    {
        lastResult_.confidence = confidence[n - 1];
        confidenceDelay_.process(confidence, n);
    }
    return lastResult_;
}

} // namespace sarvello
