#include "sarvello/goldrabiner.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sarvello {

namespace {

// Section frequencies as 2 pi f, rad/s: high-pass at 103.6 Hz, low-pass at 750 Hz.
constexpr long double kHighPassOmega = 650.9379978238051233L;
constexpr long double kLowPassOmega = 4712.388980384689858L;

// Butterworth-like sections (Q = 1/sqrt(2)): alpha = sin(w0) / (2 Q).
constexpr long double kTwoQ = 1.4142135623730951L;

// A filter output this large means the input was corrupt: the sections start again from rest
// rather than carry it on.
constexpr double kFilterLimit = 1e30;

// Measurements, thresholds and the vote work on these per-estimator constants.
constexpr float kFirstPulseWeight = 0.25f; // share of the old period in the smoothed one
constexpr float kNewPulseWeight = 0.75f;   // share of the time since the last firing
constexpr float kMinAdaptPeriod = 0.004f;  // the period range that adapts decay and blanking
constexpr float kMaxAdaptPeriod = 0.01f;
constexpr float kDecayPeriods = 1.375f;   // threshold time constant in periods
constexpr float kBlankingPeriods = 0.37f; // blanking time in periods
constexpr float kInitialDecayTime = 0.009625f;
constexpr float kInitialBlanking = 0.00259f;
constexpr float kConfidenceTime = 0.001f; // 1 ms confidence smoothing

// The vote: four windows around a candidate, their biases, and the short-period preference.
constexpr float kWindowShares[4] = {0.03f, 0.06f, 0.09f, 0.12f};
constexpr float kWindowBiases[4] = {2.0f, 3.0f, 6.0f, 8.0f};
constexpr float kShortPeriodPreference = 352.0f;
// An estimator silent for longer than this many of its own periods abstains from the vote.
constexpr float kStalePeriods = 3.0f;

float clampSampleRate(float sampleRate) noexcept
{
    if (!std::isfinite(sampleRate))
        return 44100.0f;
    return std::clamp(sampleRate, GoldRabiner::kMinSampleRate, GoldRabiner::kMaxSampleRate);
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

} // namespace

void GoldRabiner::initialize(float sampleRate, int maxFrames) noexcept
{
    sampleRate_ = clampSampleRate(sampleRate);
    const long double rate = sampleRate_;

    auto design = [rate](long double omega, bool highPass)
    {
        const long double w0 = omega / rate;
        const long double cosW0 = std::cos(w0);
        const long double alpha = std::sin(w0) / kTwoQ;
        const long double a0 = 1.0L + alpha;
        const long double edge = highPass ? (1.0L + cosW0) : (1.0L - cosW0);
        Coefficients c;
        c.b0 = static_cast<float>(edge / 2.0L / a0);
        c.b1 = static_cast<float>((highPass ? -edge : edge) / a0);
        c.b2 = c.b0;
        c.a1 = static_cast<float>(-2.0L * cosW0 / a0);
        c.a2 = static_cast<float>((1.0L - alpha) / a0);
        return c;
    };
    highPass_ = design(kHighPassOmega, true);
    lowPass_ = design(kLowPassOmega, false);
    for (SectionMemory& m : highPassMemory_)
        m = SectionMemory{};
    for (SectionMemory& m : lowPassMemory_)
        m = SectionMemory{};

    extremumState_ = 0;
    previous_ = 0.0f;
    lastPeak_ = 0.0f;
    lastValley_ = 0.0f;
    period_ = kInitialPeriod;
    confidence_ = 0.0f;

    const float initialDecay = std::exp(-1.0f / (kInitialDecayTime * sampleRate_));
    for (Estimator& e : estimators_)
    {
        e.P = kInitialPeriod;
        e.elapsed = 0.0f;
        e.dt = 1.0f / sampleRate_;
        e.sampleRate = sampleRate_;
        e.threshold = 0.0f;
        e.decay = initialDecay;
        e.blanking = kInitialBlanking;
        e.prev = kInitialPeriod;
        e.prevprev = kInitialPeriod;
        e.fired = false;
    }
    smoothedConfidence_ = 0.0f;
    confidenceCoefficient_ = 1.0f - std::exp(-1.0f / (sampleRate_ * kConfidenceTime));
    std::fill(std::begin(voteMatrix_), std::end(voteMatrix_), 0.0f);

    if (maxFrames > 0)
        work_.resize(static_cast<size_t>(maxFrames));
    else
        work_ = tessix::Vec<float>();
}

void GoldRabiner::nextBuffer(const float* input, bool* voiced, float* period, float* confidence,
                             int frames) noexcept
{
    const int capacity = static_cast<int>(work_.length());
    if (capacity == 0)
        return;
    // A block longer than the work buffer is detected in pieces; the state runs on unchanged.
    for (int done = 0; done < frames;)
    {
        const int piece = std::min(capacity, frames - done);
        processPiece(input + done, voiced + done, period + done, confidence + done, piece);
        done += piece;
    }
}

void GoldRabiner::processPiece(const float* input, bool* voiced, float* period, float* confidence,
                               int frames) noexcept
{
    float* work = work_.ptr();
    // Corrupt samples never reach the filter memory: they count as silence.
    for (int i = 0; i < frames; ++i)
        work[i] = std::isfinite(input[i]) ? input[i] : 0.0f;

    for (SectionMemory& m : highPassMemory_)
        filterPass(work, work, frames, highPass_, m);
    for (SectionMemory& m : lowPassMemory_)
        filterPass(work, work, frames, lowPass_, m);

    for (int i = 0; i < frames; ++i)
        voiced[i] = nextSample(work[i], period[i], confidence[i]);

    for (int i = 0; i < frames; ++i)
    {
        smoothedConfidence_ = approach(smoothedConfidence_, confidence[i], confidenceCoefficient_);
        confidence[i] = smoothedConfidence_;
    }
}

void GoldRabiner::filterPass(const float* in, float* out, int frames, const Coefficients& c,
                             SectionMemory& m) noexcept
{
    double x1 = m.x1, x2 = m.x2, y1 = m.y1, y2 = m.y2;
    for (int i = 0; i < frames; ++i)
    {
        const double x = in[i];
        double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        if (!(std::fabs(y) < kFilterLimit))
        {
            // Only a huge finite input can get here; restart the section from rest.
            x1 = x2 = y1 = y2 = 0.0;
            out[i] = 0.0f;
            continue;
        }
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float>(y);
    }
    m = SectionMemory{x1, x2, y1, y2};
}

bool GoldRabiner::fireEstimator(Estimator& e, float measurement) noexcept
{
    e.elapsed += e.dt;
    e.threshold *= e.decay;
    if (!(measurement > e.threshold) || !(e.elapsed >= e.blanking))
        return false;
    e.threshold = measurement;
    e.prevprev = e.prev;
    e.prev = e.P;
    e.P = kFirstPulseWeight * e.P + kNewPulseWeight * e.elapsed;
    e.elapsed = 0.0f;
    const float c = std::clamp(e.P, kMinAdaptPeriod, kMaxAdaptPeriod);
    e.decay = std::exp(-1.0f / (c * kDecayPeriods * e.sampleRate));
    e.blanking = c * kBlankingPeriods;
    e.fired = true;
    return true;
}

bool GoldRabiner::nextSample(float x, float& period, float& confidence) noexcept
{
    float m[kNumEstimators] = {};
    const float p = previous_;
    if (extremumState_ == 0)
    {
        if (x != p)
            extremumState_ = x < p ? 2 : 1;
    }
    else if (extremumState_ == 1 && x < p)
    {
        m[0] = p;
        m[1] = p - lastValley_;
        m[2] = p - lastPeak_;
        lastPeak_ = p;
        extremumState_ = 2;
    }
    else if (extremumState_ == 2 && x > p)
    {
        m[3] = -p;
        m[4] = -p - lastPeak_;
        m[5] = lastValley_ - p;
        lastValley_ = p;
        extremumState_ = 1;
    }
    previous_ = x;

    bool anyFired = false;
    for (int k = 0; k < kNumEstimators; ++k)
        anyFired |= fireEstimator(estimators_[k], m[k]);
    if (anyFired)
        vote();

    period = period_;
    confidence = confidence_;
    return estimators_[0].fired && estimators_[1].fired && estimators_[2].fired &&
           estimators_[3].fired;
}

void GoldRabiner::vote() noexcept
{
    float* row = voteMatrix_;
    for (int k = 0; k < kNumEstimators; ++k)
    {
        const Estimator& e = estimators_[k];
        if (!e.fired || e.elapsed > kStalePeriods * std::max(e.P, kMinPeriod))
        {
            // An estimator whose measurement has never fired still holds its starting guess,
            // and one that has been silent for several of its own periods holds a period the
            // signal no longer has; letting either vote makes a stale period win.
            for (int j = 0; j < kNumEstimators; ++j)
                row[j * kNumEstimators + k] = kAbstainingPeriod;
            continue;
        }
        row[k] = e.P;
        row[kNumEstimators + k] = e.prev;
        row[2 * kNumEstimators + k] = e.prevprev;
        row[3 * kNumEstimators + k] = e.P + e.prev;
        row[4 * kNumEstimators + k] = e.prev + e.prevprev;
        row[5 * kNumEstimators + k] = e.P + e.prev + e.prevprev;
    }

    float best = 0.0f;
    const int winner = voteWinner(voteMatrix_, best);
    period_ = std::clamp(estimators_[winner].P, kMinPeriod, kMaxPeriod);
    confidence_ = confidenceFromScore(best);
}

int GoldRabiner::voteWinner(const float* matrix, float& bestScore) noexcept
{
    int winner = 0;
    float best = -1e30f;
    for (int k = 0; k < kNumEstimators; ++k)
    {
        if (matrix[k] == kAbstainingPeriod)
            continue;
        const float score = scoreCandidate(matrix, matrix[k]);
        if (score > best) // strictly: the earlier estimator keeps equal scores
        {
            best = score;
            winner = k;
        }
    }
    bestScore = best;
    return winner;
}

float GoldRabiner::scoreCandidate(const float* matrix, float candidate) noexcept
{
    // One pass over the matrix counts all four windows; the loop has no branches, so the
    // compiler can run it four entries at a time.
    const float w0 = kWindowShares[0] * candidate, w1 = kWindowShares[1] * candidate;
    const float w2 = kWindowShares[2] * candidate, w3 = kWindowShares[3] * candidate;
    int c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    for (int i = 0; i < kNumEstimators * kNumEstimators; ++i)
    {
        const float distance = std::fabs(matrix[i] - candidate);
        c0 += distance <= w0;
        c1 += distance <= w1;
        c2 += distance <= w2;
        c3 += distance <= w3;
    }
    const int counts[4] = {c0, c1, c2, c3};
    float best = -1e30f;
    for (int w = 0; w < 4; ++w)
    {
        const float score = static_cast<float>(counts[w]) - kWindowBiases[w] -
                            kShortPeriodPreference * candidate;
        best = std::max(best, score);
    }
    return best;
}

float GoldRabiner::confidenceFromScore(float score) noexcept
{
    // NaN (impossible with finite state) would count as no confidence.
    if (!(score > 3.0f))
        return 0.0f;
    return (std::min(score, 5.0f) - 3.0f) * 0.5f;
}

} // namespace sarvello
