#include "sarvello/psola.h"

#include <cmath>
#include <cstring>

namespace sarvello
{

namespace
{

// A grain must reach at least this share of a period on either side of its mark; the delay
// cannot hold longer periods.
constexpr float kMinGrainShare = 0.55f;
// Ratios outside this range, or within kUnityBand of 1, are left to the vocoder.
constexpr float kMinRatio = 0.25f;
constexpr float kMaxRatio = 4.0f;
constexpr float kUnityBand = 1e-5f;
// The output is divided by the grains' window sum, but never by less than this, so that it
// fades where grains too far apart leave a gap.
constexpr float kMinWeight = 0.05f;
// A voiced sound repeats after a period with at least this normalized correlation.
constexpr float kMinRepetition = 0.8f;
// The output period is smoothed, with its trend followed (so that a glide passes without
// lag). The detector's estimate dithers by a cent or two from frame to frame, which successive
// periods would otherwise carry as roughness: while the residual stays that small on average it
// is smoothed over kSlowSeconds, and as it grows towards kMovingCents (the retuner gliding to a
// note, a vibrato being followed) over as little as kFastSeconds. A change of more than
// kJumpCents that lasts two grains and kJumpSeconds is a new note and is taken at once, a
// shorter one is a stray estimate and is ignored; once taken, a further change in the same
// direction is taken at once too, so that a wide vibrato is followed grain by grain (a fifth
// down grains are 18 ms apart, and a 50-cent vibrato moves by up to 30 cents between two) and
// a note change split across grains by the retuner lands at once. A change beyond kFollowCents
// (an estimate off by a fifth or an octave) still has to last.
constexpr float kSlowSeconds = 2.0f;
constexpr float kFastSeconds = 0.1f;
constexpr float kSteadyCents = 0.8f;
constexpr float kMovingCents = 2.0f;
constexpr float kResidualShare = 0.25f; // of the residual's running mean, per grain
constexpr float kJumpSeconds = 0.012f;
constexpr float kTrendShare = 0.02f;
constexpr float kJumpCents = 6.0f;
constexpr float kFollowCents = 150.0f;
constexpr float kCentsPerLog = 1731.234f; // 1200 / ln 2
// The mix fades over this many seconds.
constexpr float kFadeSeconds = 0.006f;

int64_t powerOfTwoAtLeast(int64_t n)
{
    int64_t p = 16;
    while (p < n)
        p *= 2;
    return p;
}

template <class T> void sizeCleared(tessix::Vec<T>& v, size_t n)
{
    v.resize(n);
    memset(v.ptr(), 0, sizeof(T) * n);
}

} // namespace

void PitchSynchronousShifter::initialize(int latencySamples, float sampleRate) noexcept
{
    latency_ = latencySamples < 64 ? 64 : latencySamples;
    sampleRate_ = std::isfinite(sampleRate) && sampleRate >= 1000.0f ? sampleRate : 44100.0f;
    // The input reaches back about three delays (mark choice, grain reach and interpolation);
    // the output ring holds the grains written ahead, at most two delays.
    inputMask_ = powerOfTwoAtLeast(4 * int64_t(latency_) + 64) - 1;
    outputMask_ = powerOfTwoAtLeast(2 * int64_t(latency_) + 64) - 1;
    sizeCleared(input_, size_t(inputMask_ + 1));
    sizeCleared(accumulated_, size_t(outputMask_ + 1));
    sizeCleared(weights_, size_t(outputMask_ + 1));
    // A grain reads at most 2 x rate x reach + 8 <= 2 x delay + 8 input samples; the period
    // search at most three longest periods.
    sizeCleared(scratch_, size_t(4 * latency_ + 64));
    // Grains reaching kMinGrainShare x P on either side at the content rate 1 fit into the
    // delay.
    maxPeriod_ = (float(latency_) - 8.0f) / (2.0f * kMinGrainShare);
    minPeriod_ = sampleRate_ / 1000.0f < 8.0f ? 8.0f : sampleRate_ / 1000.0f;
    mixStep_ = 1.0f / (kFadeSeconds * sampleRate_ + 1.0f);
    reset();
}

void PitchSynchronousShifter::reset() noexcept
{
    if (input_.ptr() != nullptr)
    {
        memset(input_.ptr(), 0, sizeof(float) * input_.length());
        memset(accumulated_.ptr(), 0, sizeof(float) * accumulated_.length());
        memset(weights_.ptr(), 0, sizeof(float) * weights_.length());
    }
    next_ = 0;
    period_ = 0.0f;
    unvoicedFrames_ = 1;
    running_ = false;
    nextOutputMark_ = 0.0;
    markCount_ = 0;
    newestMark_ = 0;
    shapeRatio_ = 0.0f;
    shapeFormants_ = -1.0f;
    shapePeriod_ = 0.0f;
    outputPeriod_ = 0.0f;
    level_ = 0.0f;
    trend_ = 0.0f;
    residual_ = 0.0f;
    jumps_ = 0;
    jumpSamples_ = 0.0f;
    moving_ = 0;
    mix_ = 0.0f;
    target_ = 0.0f;
    ratio_ = 1.0f;
}

void PitchSynchronousShifter::copyInput(int64_t from, int count, float* to) const noexcept
{
    // At most two runs of the ring.
    const size_t at = size_t(from & inputMask_);
    const size_t size = size_t(inputMask_ + 1);
    const size_t first = size - at < size_t(count) ? size - at : size_t(count);
    memcpy(to, input_.ptr() + at, sizeof(float) * first);
    memcpy(to + first, input_.ptr(), sizeof(float) * (size_t(count) - first));
}

float PitchSynchronousShifter::correlation(const float* a, int lag, int length,
                                          float energy) const noexcept
{
    // Normalized cross-correlation of the `length` samples at `a` with those `lag` earlier, in
    // eight independent partial sums (a vector at a time).
    const float* b = a - lag;
    float ab[8] = {}, bb[8] = {};
    int j = 0;
    for (; j + 8 <= length; j += 8)
        for (int k = 0; k < 8; ++k)
        {
            ab[k] += a[j + k] * b[j + k];
            bb[k] += b[j + k] * b[j + k];
        }
    for (int k = 0; j < length; ++j, ++k)
    {
        ab[k] += a[j] * b[j];
        bb[k] += b[j] * b[j];
    }
    double sumAb = 0.0, sumBb = 0.0;
    for (int k = 0; k < 8; ++k)
    {
        sumAb += double(ab[k]);
        sumBb += double(bb[k]);
    }
    const double d = std::sqrt(double(energy) * sumBb);
    return d > 1e-20 ? float(sumAb / d) : 0.0f;
}

void PitchSynchronousShifter::setFundamental(float hz) noexcept
{
    // The owner's estimate is coarse (a spectral peak); the period is the lag near it where the
    // input repeats best, measured over the latest period of input and refined between samples
    // by a parabola. The owner's pitch ratio comes from a detector that looks at the latest
    // input too: measured at the same moment, the two agree through a glide, and the output
    // period made of them lands on the note. A sound that does not repeat closely is not
    // voiced.
    float start = hz > 0.0f ? sampleRate_ / hz : 0.0f;
    if (!(std::isfinite(start) && start >= minPeriod_ && start <= maxPeriod_ * 1.05f) ||
        input_.ptr() == nullptr)
    {
        ++unvoicedFrames_;
        return;
    }
    if (unvoicedFrames_ == 0 && std::fabs(start / period_ - 1.0f) < 0.06f)
        start = period_;
    int lag = int(start + 0.5f);
    const int length = lag;
    const int lowest = int(minPeriod_), highest = int(maxPeriod_) + 1;
    // The compared samples, unwrapped from the ring: the latest `length`, and as many before
    // them as the longest lag the climb can reach.
    const int64_t first = next_ - length;
    // (A coarse estimate may start the climb a little past the longest lag.)
    const int reachBack = (lag > highest ? lag : highest) + 18;
    float* span = scratch_.ptr();
    copyInput(first - reachBack, reachBack + length, span);
    const float* a = span + reachBack;
    float energy = 0.0f;
    for (int j = 0; j < length; ++j)
        energy += a[j] * a[j];
    // The climb stays within the lags the span holds.
    const int low = lag - 16 > lowest + 1 ? lag - 16 : lowest + 1;
    const int high = lag + 16 < highest - 1 ? lag + 16 : highest - 1;
    float period = 0.0f;
    const float r0 = climb(a, length, energy, lag, low, high, period);
    if (!(r0 >= kMinRepetition) || period < minPeriod_ || period > maxPeriod_)
    {
        ++unvoicedFrames_;
        return;
    }
    period_ = period;
    unvoicedFrames_ = 0;
}

float PitchSynchronousShifter::climb(const float* a, int length, float energy, int lag, int lowest,
                                    int highest, float& refined) const noexcept
{
    // From `lag`, the lag within [lowest, highest] where the `length` samples at `a` repeat
    // best, refined between samples by a parabola; returns the correlation there.
    auto r = [&](int l) { return correlation(a, l, length, energy); };
    float r0 = r(lag), rMinus = r(lag - 1), rPlus = r(lag + 1);
    while (true)
    {
        if (rPlus > r0 && lag < highest)
        {
            ++lag;
            rMinus = r0;
            r0 = rPlus;
            rPlus = r(lag + 1);
        }
        else if (rMinus > r0 && lag > lowest)
        {
            --lag;
            rPlus = r0;
            r0 = rMinus;
            rMinus = r(lag - 1);
        }
        else
            break;
    }
    const float curvature = rMinus - 2.0f * r0 + rPlus;
    const float shift = curvature < 0.0f ? 0.5f * (rMinus - rPlus) / curvature : 0.0f;
    refined = float(lag) + (std::fabs(shift) <= 1.0f ? shift : 0.0f);
    return r0;
}

double PitchSynchronousShifter::nextMark(double previous, int64_t now) noexcept
{
    // The next mark is one local period on: the lag near `period_` over which the period of
    // input around that point repeats best. `period_` itself describes the latest input, up to
    // a delay later; in a glide marks spaced by it would slide along the waveform, and grains
    // that skip a period would slide further than those that do not, which the output hears
    // as jitter.
    const float p = period_;
    const int length = int(p);
    const int64_t begin = int64_t(std::floor(previous + double(p) + 0.5)) - length / 2;
    const int nearest = int(p + 0.5f);
    const int spread = 2 + int(0.06f * p);
    if (begin + length + 1 > now || length < 8)
        return previous + double(p);
    const int reachBack = nearest + spread + 2;
    float* span = scratch_.ptr();
    copyInput(begin - reachBack, reachBack + length + 1, span);
    const float* a = span + reachBack;
    float energy = 0.0f;
    for (int j = 0; j < length; ++j)
        energy += a[j] * a[j];
    float lag = 0.0f;
    const float r = climb(a, length, energy, nearest, nearest - spread, nearest + spread, lag);
    if (!(r >= kMinRepetition))
        return previous + double(p);
    return previous + double(lag);
}

double PitchSynchronousShifter::nearestMark(double target, double limit, int64_t now) noexcept
{
    // Marks are a period apart; extend them up to the limit, then walk back to the target.
    while (true)
    {
        const double mark = nextMark(marks_[newestMark_], now);
        if (mark > limit)
            break;
        newestMark_ = (newestMark_ + 1) % kMarks;
        marks_[newestMark_] = mark;
        markCount_ = markCount_ < kMarks ? markCount_ + 1 : kMarks;
    }
    int k = newestMark_;
    double best = marks_[k];
    for (int c = 1; c < markCount_; ++c)
    {
        const int previous = (k + kMarks - 1) % kMarks;
        if (std::fabs(marks_[previous] - target) >= std::fabs(best - target))
            break;
        k = previous;
        best = marks_[k];
    }
    return best;
}

void PitchSynchronousShifter::start(int64_t now) noexcept
{
    // The first mark sits on the strongest sample of a period whose grain can still be laid
    // down in time, its output position exactly one delay later.
    const float p = period_;
    const int64_t from = now + int64_t(std::ceil(reach_)) + 4 - latency_;
    int64_t to = from + int64_t(p);
    to = to > now ? now : to;
    int64_t best = from;
    float peak = -1.0f;
    for (int64_t i = from; i <= to; ++i)
    {
        const float v = std::fabs(inputAt(i));
        if (v > peak)
        {
            peak = v;
            best = i;
        }
    }
    newestMark_ = 0;
    markCount_ = 1;
    marks_[0] = double(best);
    nextOutputMark_ = double(best) + double(latency_);
    outputPeriod_ = 0.0f;
    jumps_ = 0;
    jumpSamples_ = 0.0f;
    running_ = true;
}

void PitchSynchronousShifter::updateGrainShape(float ratio, float formants) noexcept
{
    if (ratio == shapeRatio_ && formants == shapeFormants_ && period_ == shapePeriod_)
        return;
    shapeRatio_ = ratio;
    shapeFormants_ = formants;
    shapePeriod_ = period_;
    const float p = period_;
    rate_ = std::pow(ratio, 1.0f - formants); // content rate: 1 keeps the formants
    // A period of content on either side of the mark, as far as the delay allows: the reach
    // into the future input and the reach of the output ahead of the grain's centre must both
    // fit into it. The mark is the one nearest to the delayed position among those old enough;
    // grains short enough to let marks up to half a period past that position qualify keep
    // the output on the delay on average (the mark is as often early as late), where longer
    // ones would leave it late by up to a period. Grains are cut that short only as far as the
    // shortest usable grain allows.
    const float room = (float(latency_) - 6.0f) / (1.0f + rate_);
    const float centred = (float(latency_) - 6.0f - 0.5f * p) / (1.0f + rate_);
    const float full = p / rate_;
    const float least = kMinGrainShare * full;
    reach_ = std::fmin(full, std::fmax(centred, std::fmin(least, room)));
    fits_ = reach_ >= least;
}

void PitchSynchronousShifter::smoothOutputPeriod(float wanted) noexcept
{
    // Double exponential smoothing of the log period (level and trend), its time constant set
    // by how far the residual strays from zero on average (see kSlowSeconds). A corrected
    // note's ratio follows the detector's estimate, whose small differences from frame to
    // frame would otherwise make successive output periods differ, which is heard as
    // roughness.
    const float x = std::log(wanted);
    if (outputPeriod_ <= 0.0f)
    {
        level_ = x;
        trend_ = 0.0f;
        residual_ = 0.0f;
        jumps_ = 0;
        jumpSamples_ = 0.0f;
        moving_ = 0;
    }
    else
    {
        const float predicted = level_ + trend_;
        const float e = x - predicted;
        if (std::fabs(e) * kCentsPerLog > kJumpCents)
        {
            // A new note once the jump has lasted two grains and kJumpSeconds, or at once
            // when it carries on a move just taken.
            ++jumps_;
            jumpSamples_ += wanted;
            const bool carriesOn = moving_ != 0 && (e > 0.0f) == (moving_ > 0) &&
                                   std::fabs(e) * kCentsPerLog < kFollowCents;
            if ((jumps_ >= 2 && jumpSamples_ >= kJumpSeconds * sampleRate_) || carriesOn)
            {
                moving_ = e > 0.0f ? 1 : -1;
                level_ = x;
                trend_ = 0.0f;
                jumps_ = 0;
                jumpSamples_ = 0.0f;
            }
            else
                level_ = predicted;
        }
        else
        {
            moving_ = 0;
            jumps_ = 0;
            jumpSamples_ = 0.0f;
            residual_ += kResidualShare * (e - residual_);
            float fast = (std::fabs(residual_) * kCentsPerLog - kSteadyCents) /
                         (kMovingCents - kSteadyCents);
            fast = fast < 0.0f ? 0.0f : (fast > 1.0f ? 1.0f : fast);
            const float slow = 1.0f - std::exp(-wanted / (kSlowSeconds * sampleRate_));
            const float quick = 1.0f - std::exp(-wanted / (kFastSeconds * sampleRate_));
            const float alpha = slow + (quick - slow) * fast;
            level_ = predicted + alpha * e;
            trend_ += alpha * kTrendShare * e;
        }
    }
    outputPeriod_ = std::exp(level_);
}

void PitchSynchronousShifter::makeGrain(int64_t now, float ratio) noexcept
{
    const double s = nextOutputMark_;
    const float q = rate_;
    const float reach = reach_;
    const double limit = s - double(reach) * (1.0 + double(q)) - 3.0;
    const double a = nearestMark(s - double(latency_), limit, now);
    smoothOutputPeriod(period_ / ratio);
    nextOutputMark_ = s + double(outputPeriod_);

    int64_t first = int64_t(std::ceil(s - double(reach)));
    first = first < now ? now : first; // a grain that widened since it was due
    const int64_t last = int64_t(std::floor(s + double(reach)));
    // Every input sample the grain reads must still be in the ring and already written.
    const double lowest = a - double(q) * double(reach) - 2.0;
    const double highest = a + double(q) * double(reach) + 3.0;
    if (lowest < double(next_ - inputMask_) || highest > double(now) || last - now > outputMask_)
        return;
    // The input the grain reads, unwrapped from the ring.
    const int64_t base = int64_t(std::floor(lowest));
    const int64_t count = int64_t(std::ceil(highest)) - base + 2;
    float* x = scratch_.ptr();
    copyInput(base, int(count), x);
    // Window and read position by recurrence, in single precision: the window only needs to
    // be the same in the grain and in the weights it is divided by, and the position stays
    // within a few thousand samples of the grain's start.
    const double pi = 3.14159265358979323846;
    const double turn = pi / double(reach);
    const double angle = turn * (double(first) - s);
    float c = float(std::cos(angle)), sn = float(std::sin(angle));
    const float cTurn = float(std::cos(turn)), sTurn = float(std::sin(turn));
    float position = float((a - double(base)) + double(q) * (double(first) - s));
    for (int64_t m = first; m <= last; ++m)
    {
        const float w = 0.5f + 0.5f * c; // Hann window
        // Four-point Lagrange interpolation of the input at a + q (m - s).
        const int i = int(position);
        const float f = position - float(i);
        const float* p = x + i;
        const float fm1 = f - 1.0f, fm2 = f - 2.0f, fp1 = f + 1.0f;
        const float value = (p[2] * fp1 - p[-1] * fm2) * f * fm1 * (1.0f / 6.0f) +
                            (p[0] * fm1 - p[1] * f) * fp1 * fm2 * 0.5f;
        const size_t at = size_t(m & outputMask_);
        accumulated_[at] += w * value;
        weights_[at] += w;
        const float nc = c * cTurn - sn * sTurn;
        sn = sn * cTurn + c * sTurn;
        c = nc;
        position += q;
    }
}

void PitchSynchronousShifter::updateRatio(float ratio, float formants) noexcept
{
    const bool voiced = unvoicedFrames_ == 0 && period_ > 0.0f;
    const bool usable = std::isfinite(ratio) && ratio >= kMinRatio && ratio <= kMaxRatio &&
                        std::fabs(ratio - 1.0f) > kUnityBand;
    if (!std::isfinite(ratio))
        ratio = 1.0f;
    ratio_ = ratio < kMinRatio ? kMinRatio : (ratio > kMaxRatio ? kMaxRatio : ratio);
    // The grain's shape follows the smoothed ratio, so that successive grains are read at the
    // same rate.
    updateGrainShape(running_ && outputPeriod_ > 0.0f ? period_ / outputPeriod_ : ratio_,
                     formants);
    target_ = voiced && usable && fits_ ? 1.0f : 0.0f;
    if (!running_ && target_ > 0.0f)
        start(next_);
}

void PitchSynchronousShifter::process(const float* in, const float* ratios, float* out,
                                      float* mix, int frames, float formants) noexcept
{
    if (input_.ptr() == nullptr)
    {
        for (int i = 0; i < frames; ++i)
            out[i] = mix[i] = 0.0f;
        return;
    }
    // Runs of the stream's fixed kRatioStep grid (whatever the blocks): the ratio is looked at
    // at the start of a run and the fade stops at its end; grains and the output every sample.
    for (int i = 0; i < frames;)
    {
        const int64_t n0 = next_;
        const int toGrid = kRatioStep - int(n0 & (kRatioStep - 1));
        const int count = frames - i < toGrid ? frames - i : toGrid;
        // The run's input goes in first: a start reads up to the run's first sample (and
        // never a later one, as no grain does).
        for (int j = 0; j < count; ++j)
            input_[size_t((n0 + j) & inputMask_)] = in[i + j];
        if ((n0 & (kRatioStep - 1)) == 0 && ratios != nullptr && needsRatios())
            updateRatio(ratios[i], formants);
        if (!running_)
            target_ = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            const int64_t n = n0 + j;
            // A grain is made when its first sample is due.
            while (running_ && nextOutputMark_ - double(reach_) <= double(n))
                makeGrain(n, ratio_);
            const size_t at = size_t(n & outputMask_);
            const float weight = weights_[at];
            out[i + j] = accumulated_[at] / (weight > kMinWeight ? weight : kMinWeight);
            accumulated_[at] = 0.0f;
            weights_[at] = 0.0f;
        }
        if (mix_ == target_)
            for (int j = 0; j < count; ++j)
                mix[i + j] = mix_;
        else
            for (int j = 0; j < count; ++j)
            {
                mix_ = target_ > mix_ ? std::fmin(target_, mix_ + mixStep_)
                                      : std::fmax(target_, mix_ - mixStep_);
                mix[i + j] = mix_;
            }
        next_ = n0 + count;
        if ((next_ & (kRatioStep - 1)) == 0 && running_ && mix_ <= 0.0f && target_ <= 0.0f)
            running_ = false;
        i += count;
    }
}

} // namespace sarvello
