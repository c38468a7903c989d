#include "sarvello/goldrabiner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace sarvello
{

namespace
{

// Section frequencies as 2 pi f, rad/s: high-pass at 103.6 Hz, low-pass at 750 Hz.
constexpr long double kHighPassOmega = 650.9379978238051233L;
constexpr long double kLowPassOmega = 4712.388980384689858L;

// Butterworth-like sections (Q = 1/sqrt(2)): alpha = sin(w0) / (2 Q).
constexpr long double kTwoQ = 1.4142135623730951L;

// A filter output this large means the input was corrupt: the sections start again from rest
// rather than carry it on.
constexpr double kFilterLimit = 1e30;
// Input and memory below this cannot drive any section to the limit.
constexpr double kSafeMagnitude = 1e15;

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

// Four estimator lanes in one vector (the compiler's generic vectors: SSE on x86, the
// equivalent elsewhere, plain scalar code where there is none).
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

Float4 load4(const float* p) noexcept
{
    Float4 v;
    memcpy(&v, p, sizeof v); // the members need not be vector-aligned
    return v;
}

void store4(float* p, Float4 v) noexcept
{
    memcpy(p, &v, sizeof v);
}

float clampSampleRate(float sampleRate) noexcept
{
    if (!std::isfinite(sampleRate))
        return 44100.0f;
    return std::clamp(sampleRate, GoldRabiner::kMinSampleRate, GoldRabiner::kMaxSampleRate);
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
    dt_ = 1.0f / sampleRate_;
    for (int k = 0; k < kLanes; ++k)
    {
        const bool used = k < kNumEstimators;
        elapsed_[k] = 0.0f;
        threshold_[k] = 0.0f;
        decay_[k] = used ? initialDecay : 0.0f;
        blanking_[k] = used ? kInitialBlanking : 0.0f;
    }
    for (int k = 0; k < kNumEstimators; ++k)
    {
        smoothedPeriod_[k] = kInitialPeriod;
        previousPeriod_[k] = kInitialPeriod;
        periodBefore_[k] = kInitialPeriod;
        fired_[k] = false;
    }
    voiced_ = false;
    smoothedConfidence_ = 0.0f;
    confidenceCoefficient_ = 1.0f - std::exp(-1.0f / (sampleRate_ * kConfidenceTime));
    std::fill(std::begin(voteMatrix_), std::end(voteMatrix_), 0.0f);
    maxFrames_ = std::max(maxFrames, 0);
}

void GoldRabiner::nextBuffer(const float* input, bool* voiced, float* period, float* confidence,
                             int frames) noexcept
{
    if (maxFrames_ == 0)
        return;
    // The state runs on sample by sample, so pieces give the same result as one call.
    for (int done = 0; done < frames;)
    {
        const int piece = std::min(maxFrames_, frames - done);
        processPiece(input + done, voiced + done, period + done, confidence + done, piece);
        done += piece;
    }
}

void GoldRabiner::bandLimit(const float* input, float* output, int frames) noexcept
{
    // Two high-pass and three low-pass sections in series, in double precision throughout
    // (only the cascade's output is rounded to single precision). The memory lives in locals
    // for the loop.
    //
    // The designs have b2 = b0 and b1 = -2 b0 (high-pass) or 2 b0 (low-pass) exactly (the
    // factor 2 survives the rounding to single precision), so the feed-forward part is taken as
    // b0 (x + b1/b0 x1 + x2). The input enters last, so that the sections of one sample wait
    // on each other for as few operations as possible.
    SectionMemory m[5] = {highPassMemory_[0], highPassMemory_[1], lowPassMemory_[0],
                          lowPassMemory_[1], lowPassMemory_[2]};
    struct Factored
    {
        double b0, middle, a1, a2; // middle = b1 / b0: -2 or 2
    };
    auto factor = [](const Coefficients& c) {
        return Factored{c.b0, c.b0 != 0.0 ? c.b1 / c.b0 : 0.0, c.a1, c.a2};
    };
    const Factored hp = factor(highPass_), lp = factor(lowPass_);
    auto step = [](const Factored& c, SectionMemory& s, double in)
    {
        const double feedback = -(c.a1 * s.y1) - c.a2 * s.y2;
        const double y = c.b0 * (in + (c.middle * s.x1 + s.x2)) + feedback;
        s.x2 = s.x1;
        s.x1 = in;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    };

    // Corrupt samples never reach the filter memory: they count as silence.
    float largest = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        const float x = input[i] - input[i] == 0.0f ? input[i] : 0.0f;
        output[i] = x;
        largest = std::max(largest, std::fabs(x));
    }
    double state = 0.0;
    for (const SectionMemory& s : m)
        state =
            std::max({state, std::fabs(s.x1), std::fabs(s.x2), std::fabs(s.y1), std::fabs(s.y2)});

    // These sections are stable and never amplify by more than a few times, so with input and
    // memory far below the limit no value can reach it: the common case runs without checks.
    if (largest < kSafeMagnitude && state < kSafeMagnitude)
    {
        for (int i = 0; i < frames; ++i)
        {
            double y = step(hp, m[0], output[i]);
            y = step(hp, m[1], y);
            y = step(lp, m[2], y);
            y = step(lp, m[3], y);
            output[i] = static_cast<float>(step(lp, m[4], y));
        }
    }
    else
    {
        // A huge finite input: a section whose output grows past the limit restarts from rest
        // (and passes on 0) rather than carry it on.
        auto checked = [&step](const Factored& c, SectionMemory& s, double in)
        {
            const double y = step(c, s, in);
            if (std::fabs(y) < kFilterLimit)
                return y;
            s = SectionMemory{};
            return 0.0;
        };
        for (int i = 0; i < frames; ++i)
        {
            double y = checked(hp, m[0], output[i]);
            y = checked(hp, m[1], y);
            y = checked(lp, m[2], y);
            y = checked(lp, m[3], y);
            output[i] = static_cast<float>(checked(lp, m[4], y));
        }
    }
    highPassMemory_[0] = m[0];
    highPassMemory_[1] = m[1];
    lowPassMemory_[0] = m[2];
    lowPassMemory_[1] = m[3];
    lowPassMemory_[2] = m[4];
}

// The estimators' per-sample state, held in vectors while a block is processed.
struct GoldRabiner::Lanes
{
    Float4 elapsed[2], threshold[2], decay[2], blanking[2];
    Float4 dt;

    void load(const GoldRabiner& d) noexcept
    {
        for (int h = 0; h < 2; ++h)
        {
            elapsed[h] = load4(d.elapsed_ + 4 * h);
            threshold[h] = load4(d.threshold_ + 4 * h);
            decay[h] = load4(d.decay_ + 4 * h);
            blanking[h] = load4(d.blanking_ + 4 * h);
        }
        dt = Float4{d.dt_, d.dt_, d.dt_, d.dt_};
    }

    void store(GoldRabiner& d) const noexcept
    {
        for (int h = 0; h < 2; ++h)
        {
            store4(d.elapsed_ + 4 * h, elapsed[h]);
            store4(d.threshold_ + 4 * h, threshold[h]);
            store4(d.decay_ + 4 * h, decay[h]);
            store4(d.blanking_ + 4 * h, blanking[h]);
        }
    }
};

void GoldRabiner::processPiece(const float* input, bool* voiced, float* period, float* confidence,
                               int frames) noexcept
{
    // Through local arrays, so that no output store can alias the detector's state.
    constexpr int kChunk = 64;
    alignas(16) float band[kChunk], periods[kChunk], confidences[kChunk];
    bool flags[kChunk];
    Lanes lanes;
    lanes.load(*this);
    for (int done = 0; done < frames; done += kChunk)
    {
        const int n = std::min(kChunk, frames - done);
        bandLimit(input + done, band, n);
        float smoothed = smoothedConfidence_;
        for (int i = 0; i < n; ++i)
        {
            flags[i] = step(band[i], lanes);
            periods[i] = period_;
            smoothed = approach(smoothed, confidence_, confidenceCoefficient_);
            confidences[i] = smoothed;
        }
        smoothedConfidence_ = smoothed;
        memcpy(voiced + done, flags, sizeof(bool) * size_t(n));
        memcpy(period + done, periods, sizeof(float) * size_t(n));
        memcpy(confidence + done, confidences, sizeof(float) * size_t(n));
    }
    lanes.store(*this);
}

void GoldRabiner::fireEstimators(Lanes& lanes, const float* measurements, const int* fire) noexcept
{
    // The lanes that fire already passed their threshold and blanking test.
    lanes.store(*this);
    for (int k = 0; k < kNumEstimators; ++k)
    {
        if (fire[k] == 0)
            continue;
        threshold_[k] = measurements[k];
        periodBefore_[k] = previousPeriod_[k];
        previousPeriod_[k] = smoothedPeriod_[k];
        const float p = kFirstPulseWeight * smoothedPeriod_[k] + kNewPulseWeight * elapsed_[k];
        smoothedPeriod_[k] = p;
        elapsed_[k] = 0.0f;
        const float c = std::clamp(p, kMinAdaptPeriod, kMaxAdaptPeriod);
        decay_[k] = std::exp(-1.0f / (c * kDecayPeriods * sampleRate_));
        blanking_[k] = c * kBlankingPeriods;
        fired_[k] = true;
    }
    voiced_ = fired_[0] && fired_[1] && fired_[2] && fired_[3];
    vote();
    lanes.load(*this);
}

bool GoldRabiner::nextSample(float x, float& period, float& confidence) noexcept
{
    Lanes lanes;
    lanes.load(*this);
    const bool voiced = step(x, lanes);
    lanes.store(*this);
    period = period_;
    confidence = confidence_;
    return voiced;
}

inline bool GoldRabiner::step(float x, Lanes& lanes) noexcept
{
    Float4 m[2] = {};
    const float p = previous_;
    if (extremumState_ == 0)
    {
        if (x != p)
            extremumState_ = x < p ? 2 : 1;
    }
    else if (extremumState_ == 1 && x < p)
    {
        m[0] = Float4{p, p - lastValley_, p - lastPeak_, 0.0f};
        lastPeak_ = p;
        extremumState_ = 2;
    }
    else if (extremumState_ == 2 && x > p)
    {
        m[0] = Float4{0.0f, 0.0f, 0.0f, -p};
        m[1] = Float4{-p - lastPeak_, lastValley_ - p, 0.0f, 0.0f};
        lastValley_ = p;
        extremumState_ = 1;
    }
    previous_ = x;

    // Every lane ages and decays its threshold; a lane fires when its measurement exceeds the
    // decayed threshold after its blanking time.
    Int4 fire[2];
    for (int h = 0; h < 2; ++h)
    {
        lanes.elapsed[h] += lanes.dt;
        lanes.threshold[h] *= lanes.decay[h];
        fire[h] = (m[h] > lanes.threshold[h]) & (lanes.elapsed[h] >= lanes.blanking[h]);
    }
    const Int4 any = fire[0] | fire[1];
    uint64_t halves[2];
    memcpy(halves, &any, sizeof halves);
    if ((halves[0] | halves[1]) != 0)
    {
        int flags[kLanes];
        float measurements[kLanes];
        memcpy(flags, fire, sizeof flags);
        memcpy(measurements, m, sizeof measurements);
        fireEstimators(lanes, measurements, flags);
    }
    return voiced_;
}

void GoldRabiner::vote() noexcept
{
    float* row = voteMatrix_;
    for (int k = 0; k < kNumEstimators; ++k)
    {
        const float P = smoothedPeriod_[k];
        if (!fired_[k] || elapsed_[k] > kStalePeriods * std::max(P, kMinPeriod))
        {
            // An estimator whose measurement has never fired still holds its starting guess,
            // and one that has been silent for several of its own periods holds a period the
            // signal no longer has; letting either vote makes a stale period win.
            for (int j = 0; j < kNumEstimators; ++j)
                row[j * kNumEstimators + k] = kAbstainingPeriod;
            continue;
        }
        const float prev = previousPeriod_[k], prevprev = periodBefore_[k];
        row[k] = P;
        row[kNumEstimators + k] = prev;
        row[2 * kNumEstimators + k] = prevprev;
        row[3 * kNumEstimators + k] = P + prev;
        row[4 * kNumEstimators + k] = prev + prevprev;
        row[5 * kNumEstimators + k] = P + prev + prevprev;
    }

    float best = 0.0f;
    const int winner = voteWinner(voteMatrix_, best);
    period_ = std::clamp(smoothedPeriod_[winner], kMinPeriod, kMaxPeriod);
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
        const float score =
            static_cast<float>(counts[w]) - kWindowBiases[w] - kShortPeriodPreference * candidate;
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
