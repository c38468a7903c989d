#include "sarvello/retuner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace sarvello
{

namespace
{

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
// one representable value instead, so the smoother never stalls short of its target (and a
// distance below 1e-10 is covered at once). The usual case, a step that moves, decides on one
// well-predicted comparison, so the smoother's chain of dependent operations stays short.
inline float approach(float current, float target, float coefficient) noexcept
{
    const float difference = target - current;
    const float next = current + difference * coefficient;
    if (next != current)
        return std::fabs(difference) < 1e-10f ? target : next;
    // Standing still: at the target already, or a step too small to change the value.
    if (difference == 0.0f)
        return current;
    return std::fabs(difference) < 1e-10f ? target : std::nextafter(current, target);
}

float limitRatio(float ratio, float fallback) noexcept
{
    if (!std::isfinite(ratio) || !(ratio > 0.0f))
        ratio = fallback;
    return std::clamp(ratio, 1.0f / Retuner::kMaxRatio, Retuner::kMaxRatio);
}

// The twelve note switches as bits, 1 << 0 = C .. 1 << 11 = B.
int allowedMask(const bool (&allowed)[12]) noexcept
{
    int mask = 0;
    for (int k = 0; k < 12; ++k)
        mask |= allowed[k] ? 1 << k : 0;
    return mask;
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
    // Whole runs at a time: each run is written into both halves of the ring, then read back
    // `delay` values behind, which is one contiguous stretch thanks to the doubled ring. A run
    // never passes the ring's wrap and never writes over values it still has to read.
    float* r = ring.ptr();
    const int longest = size - delay;
    for (int done = 0; done < frames;)
    {
        const int write = (index + 1) & mask;
        int n = frames - done;
        n = n < longest ? n : longest;
        n = n < size - write ? n : size - write;
        float* in = track + done;
        for (int i = 0; i < n; ++i)
        {
            // A corrupt value would otherwise sit in the ring for a whole latency.
            const float v = in[i] - in[i] == 0.0f ? in[i] : 0.0f;
            r[write + i] = v;
            r[write + size + i] = v;
        }
        memcpy(in, r + write + size - delay, sizeof(float) * static_cast<size_t>(n));
        index = (write + n - 1) & mask;
        done += n;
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
    decisionCache_ = DecisionCache{};
    cachedInertia_ = -1.0f;
    cachedSmoothingSeconds_ = -1.0f;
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
    int noteClass = first % 12;
    for (int k = first; k <= last; ++k)
    {
        if (allowed[noteClass])
        {
            const float d = std::fabs(static_cast<float>(k) + referenceOffset - noteIn);
            const float score = k == targetNote ? d - holdBonus : d;
            if (d < snapRange && score < best)
            {
                best = score;
                winner = k;
            }
        }
        noteClass = noteClass == 11 ? 0 : noteClass + 1;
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

    // The held input frequency changes at most once per detected period, so most updates
    // repeat the previous one exactly: same inputs and same target state give the same choice
    // (the hold count only matters through the inertia bonus, below its cap), which is then
    // replayed instead of recomputed.
    const int holdTerm = bonus != 0.0f ? std::min(holdCount_, kMaxHoldCount) : 0;
    DecisionCache& c = decisionCache_;
    if (!(c.valid && c.frequency == frequency && c.midiNote == midiNote &&
          c.correction == correction && c.shiftRatio == shiftRatio && c.snapRange == snapRange &&
          c.bonus == bonus && c.referenceOffset == referenceOffset &&
          c.allowedMask == allowedMask(allowed) && c.targetNote == targetNote_ &&
          c.holdTerm == holdTerm))
    {
        c.valid = true;
        c.frequency = frequency;
        c.midiNote = midiNote;
        c.correction = correction;
        c.shiftRatio = shiftRatio;
        c.snapRange = snapRange;
        c.bonus = bonus;
        c.referenceOffset = referenceOffset;
        c.allowedMask = allowedMask(allowed);
        c.targetNote = targetNote_;
        c.holdTerm = holdTerm;

        const float noteIn = 12.0f * std::log2(frequency / kA4Hz) + kA4Note;
        float target;
        if (midiNote != 0.0f && std::isfinite(midiNote))
        {
            c.choice = kChoseMidi;
            target = midiNote + referenceOffset;
        }
        else
        {
            c.choice = chooseNote(noteIn, allowed, snapRange, referenceOffset, targetNote_,
                                  holdCount_, bonus);
            target = c.choice >= 0 ? static_cast<float>(c.choice) + referenceOffset : noteIn;
        }
        const float targetHz = kA4Hz * std::exp2((target - kA4Note) / 12.0f);
        const float ratio = (targetHz / frequency * correction + (1.0f - correction)) * shiftRatio;
        c.ratio = limitRatio(ratio, shiftRatio);
    }

    // The target state moves on as the choice says.
    if (c.choice == kChoseMidi)
        targetNote_ = -1;
    else if (c.choice >= 0)
    {
        if (c.choice == targetNote_)
            holdCount_ = holdCount_ < INT_MAX ? holdCount_ + 1 : INT_MAX;
        else
        {
            targetNote_ = c.choice;
            holdCount_ = 1;
        }
    }
    else
    {
        targetNote_ = -1;
        holdCount_ = 0;
    }
    return c.ratio;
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
    // Both come from exponentials of knobs that rarely change between calls.
    if (!(inertia == cachedInertia_))
    {
        cachedInertia_ = inertia;
        cachedBonus_ = inertiaBonus(inertia);
    }
    const float bonus = cachedBonus_;
    if (!(smoothingSeconds == cachedSmoothingSeconds_))
    {
        cachedSmoothingSeconds_ = smoothingSeconds;
        cachedSmoothingCoefficient_ = onePoleCoefficient(sampleRate_, smoothingSeconds);
    }
    smoothingCoefficient_ = cachedSmoothingCoefficient_;
    const float coefficient = smoothingCoefficient_;

    // Each run between two updates holds one target, which the smoother follows sample by
    // sample; deciding the next target overlaps with smoothing the current run.
    float* ratio = ratio_.ptr();
    float smoothed = smoothedRatio_;
    for (int i = 0; i < n;)
    {
        if (updateCounter_ == 0)
        {
            const float midiNote = midiNotes != nullptr ? midiNotes[i / kUpdateInterval] : 0.0f;
            const float f = frequency != nullptr ? frequency[i] : 0.0f;
            heldRatio_ = decideRatio(f, correction, shiftRatio, snapRange, bonus, allowed,
                                     referenceOffset, midiNote);
        }
        const int run = std::min(n - i, kUpdateInterval - updateCounter_);
        const float target = heldRatio_;
        for (int j = i; j < i + run; ++j)
        {
            smoothed = approach(smoothed, target, coefficient);
            ratio[j] = smoothed;
        }
        i += run;
        updateCounter_ = (updateCounter_ + run) % kUpdateInterval;
    }
    smoothedRatio_ = smoothed;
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
