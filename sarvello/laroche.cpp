#include "sarvello/laroche.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "tessix/core/math.h"

namespace sarvello
{

namespace
{

using tessix::Complex;

// Input magnitudes above this (about +180 dBFS) are capped so that squared spectra stay finite.
constexpr float kInputLimit = 1e9f;

// A peak of the previous frame is followed through a mere local maximum within this many bins
// of its position, as long as that maximum lies within 40 dB of the frame's strongest bin (so
// that rounding noise far below the signal is not followed from frame to frame).
constexpr float kFollowDistance = 1.0f;
constexpr float kFollowFloor = 1e-4f;

// Peaks more than this far below the frame's strongest bin (in power) are left out. The
// analysis window's skirt falls slowly on its short side, so a strong partial raises many small
// ripples around it; they are no partials, and following each of them would cost more than
// the rest of the frame.
constexpr float kPeakFloor = 1e-8f;

// A phase-measured frequency further than this from the interpolated position (in bins) is
// taken as a failed measurement (no stable partial at this bin), and the position is used.
constexpr float kMaxFrequencyDeviation = 1.0f;

int normalizedFrameSize(int frameSize)
{
    int b = 16;
    while (b < frameSize && b < 16384)
        b *= 2;
    return b;
}

float normalizedSampleRate(float sampleRate)
{
    if (!std::isfinite(sampleRate) || sampleRate < 1000.0f)
        return 44100.0f;
    return sampleRate > 1536000.0f ? 1536000.0f : sampleRate;
}

int roundUp4(int n)
{
    return ((n + 4) / 4) * 4;
}

template <class T> void sizeAligned(tessix::Vec<T>& v, size_t n)
{
    if (v.ptr() == nullptr)
        v.setAlignment(16);
    v.resize(n);
}

// Smith's complex division n / d; false when d is exactly 0.
bool divideComplex(Complex n, Complex d, Complex& out)
{
    if (d.re == 0.0f && d.im == 0.0f)
        return false;
    if (std::fabs(d.re) >= std::fabs(d.im))
    {
        const float r = d.im / d.re;
        const float den = d.re + d.im * r;
        out = {(n.re + n.im * r) / den, (n.im - n.re * r) / den};
    }
    else
    {
        const float r = d.re / d.im;
        const float den = d.re * r + d.im;
        out = {(n.re * r + n.im) / den, (n.im * r - n.re) / den};
    }
    return true;
}

// Non-finite samples become 0 and huge ones are capped, in place.
void sanitize(float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        const float capped = v > kInputLimit ? kInputLimit : (v < -kInputLimit ? -kInputLimit : v);
        x[i] = v - v == 0.0f ? capped : 0.0f;
    }
}

// The bins k (integers) with |p - k| < limit, as the half-open range [first, end), evaluated
// with the same float expression as a bin-by-bin test. `limit` is at least 1.
void binsWithin(float p, float limit, int& first, int& end)
{
    int k = int(std::floor(p - limit));
    while (!(std::fabs(p - float(k)) < limit))
        ++k;
    while (std::fabs(p - float(k - 1)) < limit)
        --k;
    first = k;
    k = int(std::floor(p + limit));
    while (!(std::fabs(p - float(k)) < limit))
        --k;
    while (std::fabs(p - float(k + 1)) < limit)
        ++k;
    end = k + 1;
}

} // namespace

int LarochePhaseVocoder::marginForFrameSize(int frameSize) noexcept
{
    const int b = normalizedFrameSize(frameSize);
    return int(double(b) * 50.0 * (1.0 / 1024.0) + 0.5);
}

int LarochePhaseVocoder::latencyForFrameSize(int frameSize) noexcept
{
    return normalizedFrameSize(frameSize) + marginForFrameSize(frameSize);
}

void LarochePhaseVocoder::initialize(int frameSize, int maxFrames, float sampleRate) noexcept
{
    const int b = normalizedFrameSize(frameSize);
    sampleRate_ = normalizedSampleRate(sampleRate);
    inverseSampleRate_ = 1.0f / sampleRate_;
    fftSize_ = 2 * b;
    windowLength_ = 2 * b;
    const int nb = b;
    bins_ = nb;
    inverseFftSize_ = 1.0f / float(fftSize_);
    frameSize_ = b;
    hop_ = b / 4;
    turnBins_ = fftSize_ / hop_;
    maxFrames_ = maxFrames < 1 ? 1 : maxFrames;
    const long double pi = 3.14159265358979323846264338327950288L;
    phaseAdvance_ = float((long double)hop_ * 2.0L * pi * (long double)inverseFftSize_);

    for (tessix::Vec<Complex>* spectrum : {&analysis_, &synthesis_, &previousAnalysis_})
    {
        sizeAligned(*spectrum, size_t(nb + 2));
        memset(spectrum->ptr(), 0, sizeof(Complex) * size_t(nb + 2));
    }
    havePreviousAnalysis_ = false;
    sizeAligned(power_, size_t(roundUp4(nb)));
    memset(power_.ptr(), 0, sizeof(float) * power_.length());

    margin_ = marginForFrameSize(b);

    maximumFlags_.resize(size_t(nb + 16));
    memset(maximumFlags_.ptr(), 0, size_t(nb + 16));
    sizeAligned(owner_, size_t(roundUp4(nb)));
    for (int32_t& o : owner_)
        o = -1;
    const size_t peakCapacity = size_t((nb + 2) / 3);
    currentPeaks_.resize(peakCapacity);
    previousPeaks_.resize(peakCapacity);
    memset(currentPeaks_.ptr(), 0, sizeof(Peak) * peakCapacity);
    memset(previousPeaks_.ptr(), 0, sizeof(Peak) * peakCapacity);
    currentPeakCount_ = 0;
    previousPeakCount_ = 0;
    regions_.resize(peakCapacity);
    memset(regions_.ptr(), 0, sizeof(Region) * peakCapacity);
    resetFlags_.resize(peakCapacity);
    memset(resetFlags_.ptr(), 0, peakCapacity);

    // The analyzer only gathers the long frame; the asymmetric window is applied here. The
    // frame starts out holding b zeros, so the first one completes after b samples as before.
    const tessix::WindowDesc rectangular = {tessix::WindowType::rectangular,
                                            tessix::WindowAlignment::periodic, 0.0f};
    analyzer_.initialize(windowLength_, fftSize_, hop_, rectangular, false);
    static const float kZeros[256] = {};
    const int lead = windowLength_ - b;
    for (int k = 0; k < lead; k += 256)
        analyzer_.append(kZeros, lead - k < 256 ? lead - k : 256);
    buildAnalysisWindow();
    buildTaper();
    rfft_.initialize(fftSize_);
    const int maxSegments = (2 * margin_ + maxFrames_ + hop_ - 1) / hop_ + 4;
    reconstruction_.initialize(maxSegments, b + 2 * margin_);

    ownerLimit_ = 236.865234375f * float(fftSize_) / sampleRate_;
    sizeAligned(cumulativePower_, size_t(roundUp4(b)));
    memset(cumulativePower_.ptr(), 0, sizeof(double) * cumulativePower_.length());
    envelopeBandBins_ = 2 * int(430.6640625 * double(fftSize_) / double(sampleRate_) * 0.5 + 0.5);
    const int peakLimit = int(20000.0 * double(fftSize_) / double(sampleRate_) + 0.5);
    maxPeakBin_ = peakLimit < bins_ ? peakLimit : bins_;
    grains_.initialize(latencySamples(), sampleRate_);
    for (tessix::Vec<float>* v : {&grainOutput_, &grainMix_, &grainRatios_})
    {
        sizeAligned(*v, size_t(maxFrames_));
        memset(v->ptr(), 0, sizeof(float) * size_t(maxFrames_));
    }
    transientScale_ = float(-double(fftSize_) / (2.0 * double(pi) * double(frameSize_)));
    referenceTurn_ = float(4.0 * double(pi) * double(originDelay_ - b / 2) / double(fftSize_));
}

// The analysis window reaches 2b samples into the past but only b/2 past its peak, the frame's
// reference time, so that the output needs no more look-ahead than a symmetric window of b
// samples would: it rises over the newest b/2 samples as a Hann window of b does, and falls
// over the 3b/2 samples before them as a Hann window of 3b does. Its main lobe is that of a
// window about twice as long, which keeps the harmonics of low voices apart. The synthesis
// window divides a Hann window of b samples centred on the reference by it, so that every
// frame's contribution is the signal times that Hann window, which four frames a hop of b/4
// apart sum to exactly 2.
void LarochePhaseVocoder::buildAnalysisWindow() noexcept
{
    const int b = frameSize_;
    const int w = windowLength_;
    const long double pi = 3.14159265358979323846264338327950288L;
    analysisWindow_.resize(size_t(w));
    long double sum = 0.0L, moment = 0.0L;
    for (int u = 0; u < w; ++u) // u: samples before the newest one
    {
        long double v;
        if (2 * u <= b)
        {
            v = sinl(pi * (long double)u / (long double)b);
            v *= v;
        }
        else
        {
            v = cosl(pi * (long double)(2 * u - b) / (long double)(4 * w - 2 * b));
            v *= v;
        }
        // Half the gain here: four overlapping frames sum the Hann window to 2.
        analysisWindow_[size_t(w - 1 - u)] = float(0.5L * v);
        sum += v;
        moment += v * (long double)u;
    }
    // The transform's time origin is the window's centre of gravity: there the spectrum of a
    // steady partial has nearly the same phase across its main lobe, so that moving the lobe
    // by a fraction of a bin (interpolating neighbouring bins) keeps its level.
    originDelay_ = int(moment / sum + 0.5L);
}

void LarochePhaseVocoder::buildTaper() noexcept
{
    // Over the output segment (the reference +- (b/2 + e)): the Hann window of b samples
    // divided by the analysis window, 0 beyond the Hann window.
    const int b = frameSize_;
    const int h = (b + 2 * margin_) / 2;
    const long double pi = 3.14159265358979323846264338327950288L;
    taper_.resize(size_t(2 * h));
    for (int j = 0; j < 2 * h; ++j)
    {
        const int u = b / 2 - (j - h); // samples before the newest one
        float t = 0.0f;
        if (u > 0 && u < b)
        {
            long double hann = sinl(pi * (long double)u / (long double)b);
            hann *= hann;
            const long double a = 2.0L * (long double)analysisWindow_[size_t(2 * b - 1 - u)];
            t = a > 0.0L ? float(hann / a) : 0.0f;
        }
        taper_[size_t(j)] = t;
    }
}

void LarochePhaseVocoder::windowFrame() noexcept
{
    // Segment sample k (the newest is w - 1) lands originDelay_ - (w - 1 - k) samples after the
    // transform's origin; the older ones wrap to the end of the frame (w = fftSize).
    const int w = windowLength_;
    const int c = w - 1 - originDelay_; // the segment sample at the origin
    const float* segment = analyzer_.segment();
    const float* window = analysisWindow_.ptr();
    float* t = rfft_.workBuffer();
    for (int k = c; k < w; ++k)
        t[k - c] = segment[k] * window[k];
    for (int k = 0; k < c; ++k)
        t[w - c + k] = segment[k] * window[k];
    rfft_.forwardTransformWork(analysis_.ptr());
}

void LarochePhaseVocoder::nextBuffer(float* samples, PitchShiftFunction shift, int frames,
                                     float formants) noexcept
{
    if (frames <= 0 || samples == nullptr)
        return;
    if (fftSize_ == 0)
    {
        memset(samples, 0, sizeof(float) * size_t(frames));
        return;
    }
    const float amount = tessix::clampFinite(formants, 0.0f, 1.0f);
    // Longer buffers than the reconstruction was sized for go through in pieces, so a free
    // segment always exists.
    for (int offset = 0; offset < frames; offset += maxFrames_)
    {
        const int count = frames - offset < maxFrames_ ? frames - offset : maxFrames_;
        processPiece(samples + offset, offset, shift, count, amount);
    }
}

void LarochePhaseVocoder::processPiece(float* samples, int offset, PitchShiftFunction shift,
                                       int frames, float formants) noexcept
{
    // The buffer is overwritten by the reconstruction below, so it can hold the cleaned input.
    sanitize(samples, frames);
    for (int i = 0; i < frames;)
    {
        const int start = i;
        i += analyzer_.append(samples + i, frames - i);
        runGrains(samples + start, start, offset + start, i - start, shift, formants);
        if (analyzer_.index() < analyzer_.segmentSize())
            break;
        windowFrame();
        analyzer_.slide();
        processFrame(offset + i - 1, i - 1, shift, formants);
    }
    reconstruction_.nextBuffer(samples, frames);
    const float* grains = grainOutput_.ptr();
    const float* mix = grainMix_.ptr();
    for (int i = 0; i < frames; ++i)
        samples[i] += mix[i] * (grains[i] - samples[i]);
}

void LarochePhaseVocoder::processFrame(int sampleIndex, int delay, PitchShiftFunction shift,
                                       float formants) noexcept
{
    analyseFrame();
    computePeakPhasors(sampleIndex, shift);
    grains_.setFundamental(estimateFundamental());
    // The next frame measures its peak frequencies against this spectrum as analysed, before
    // the regions are turned below.
    memcpy(previousAnalysis_.ptr(), analysis_.ptr(), sizeof(Complex) * size_t(bins_ + 1));
    havePreviousAnalysis_ = true;
    assignOwners();
    synthesizePitchedFFT(formants);
    std::swap(currentPeaks_, previousPeaks_);
    previousPeakCount_ = currentPeakCount_;
    resynthesizeFrame(delay);
}

void LarochePhaseVocoder::runGrains(const float* input, int at, int sampleIndex, int frames,
                                    PitchShiftFunction shift, float formants) noexcept
{
    float* ratios = nullptr;
    if (grains_.needsRatios())
    {
        ratios = grainRatios_.ptr() + at;
        // The grains read the ratio on a fixed grid of the stream.
        const float hz = grains_.fundamentalHz();
        constexpr int step = PitchSynchronousShifter::kRatioStep;
        const int first = int((step - (grains_.position() & (step - 1))) & (step - 1));
        for (int j = first; j < frames; j += step)
            ratios[j] = shift(hz, sampleIndex + j) / hz;
    }
    grains_.process(input, ratios, grainOutput_.ptr() + at, grainMix_.ptr() + at, frames,
                    formants);
}

float LarochePhaseVocoder::estimateFundamental() const noexcept
{
    // A rough fundamental for the grains, which refine it on the waveform: the lowest peak
    // between 60 Hz and 1 kHz within 30 dB of the strongest peak below 4 kHz. None for a frame
    // where most of that power restarts its phase (an onset).
    const float binHz = sampleRate_ * inverseFftSize_;
    const Peak* peaks = currentPeaks_.ptr();
    const int count = currentPeakCount_;
    const float top = 4000.0f / binHz;
    float strongest = 0.0f;
    double total = 0.0, onsets = 0.0;
    for (int l = 0; l < count && peaks[l].frequency < top; ++l)
    {
        strongest = std::max(strongest, peaks[l].power);
        total += double(peaks[l].power);
        onsets += resetFlags_[size_t(l)] != 0 ? double(peaks[l].power) : 0.0;
    }
    if (!(strongest > 1e-8f) || onsets > 0.5 * total)
        return 0.0f;
    for (int l = 0; l < count && peaks[l].frequency < top; ++l)
    {
        const float hz = peaks[l].frequency * binHz;
        if (peaks[l].power >= strongest * 1e-3f && hz >= 60.0f)
            return hz <= 1000.0f ? hz : 0.0f;
    }
    return 0.0f;
}

void LarochePhaseVocoder::analyseFrame() noexcept
{
    const int b = bins_;
    const Complex* x = analysis_.ptr();
    float* power = power_.ptr();
    for (int k = 0; k <= b; ++k)
        power[k] = x[k].re * x[k].re + x[k].im * x[k].im + 1e-10f;
    // The strongest bin of the peak range, through four running maxima that do not wait on
    // each other.
    float top[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int k = 0;
    for (; k + 3 <= maxPeakBin_; k += 4)
        for (int j = 0; j < 4; ++j)
            top[j] = power[k + j] > top[j] ? power[k + j] : top[j];
    for (; k <= maxPeakBin_; ++k)
        top[0] = power[k] > top[0] ? power[k] : top[0];
    const float strongest = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
    findPeaks(strongest);
}

void LarochePhaseVocoder::findPeaks(float strongestPower) noexcept
{
    const float* power = power_.ptr();
    const int32_t* previousOwner = owner_.ptr(); // still the previous frame's map
    const float followFloor = strongestPower * kFollowFloor;
    const float peakFloor = strongestPower * kPeakFloor;
    const int capacity = int(currentPeaks_.length());
    const int last = maxPeakBin_ - 3;
    int count = 0;
    if (last < 2)
    {
        currentPeakCount_ = 0;
        return;
    }
    // First the candidates among all bins, without branches (a vector at a time): local
    // maxima that rise over two bins on each side or are strong enough to continue a peak.
    // Then the closer look at those few.
    uint8_t* isMaximum = maximumFlags_.ptr();
    for (int j = 2; j <= last; ++j)
    {
        const float c = power[j];
        const bool rises = (power[j - 2] <= power[j - 1]) & (power[j + 1] > power[j + 2]);
        isMaximum[j] = uint8_t((power[j - 1] <= c) & (c > power[j + 1]) & (c >= peakFloor) &
                               (rises | (c >= followFloor)));
    }
    memset(isMaximum + last + 1, 0, 8);
    for (int word = 2; word <= last && count < capacity; word += 8)
    {
        uint64_t any;
        memcpy(&any, isMaximum + word, sizeof any); // eight flags at once: mostly none
        if (any == 0)
            continue;
        for (int j = word; j < word + 8 && count < capacity; ++j)
        {
            if (isMaximum[j] == 0)
                continue;
            const float c = power[j];
            // A peak rises over two bins on each side. A neighbouring partial's lobe can
            // flatten one side of it into a shoulder in some frames; a local maximum that
            // continues a peak of the previous frame is kept then, so the partial keeps its
            // phase.
            if (!(power[j - 2] <= power[j - 1] && power[j + 1] > power[j + 2]))
            {
                const int32_t q = previousOwner[j];
                if (!(c >= followFloor && q >= 0 && q < previousPeakCount_ &&
                      std::fabs(previousPeaks_[size_t(q)].position - float(j)) <= kFollowDistance))
                    continue;
            }
            const float a = power[j - 1], d = power[j + 1];
            // c is a strict maximum over d and at least a, so the parabola's curvature is
            // negative.
            const float o = 0.5f * (a - d) / (a - 2.0f * c + d);
            Peak& peak = currentPeaks_[size_t(count++)];
            peak.bin = j;
            peak.position = float(j) + o;
            peak.power = c + 0.25f * o * (d - a);
        }
    }
    currentPeakCount_ = count;
}

float LarochePhaseVocoder::peakFrequency(const Peak& peak) const noexcept
{
    // A partial at f bins turns its bin's phase by f x 2 pi / turnBins over a hop, so the
    // measured turn, less the bin's own, places it within +-turnBins / 2 bins of the bin. Its
    // mean over many frames is the partial's true frequency even where a neighbouring lobe
    // bends the magnitudes, which biases the interpolated position.
    if (!havePreviousAnalysis_)
        return peak.position;
    const Complex now = analysis_[size_t(peak.bin)];
    const Complex before = previousAnalysis_[size_t(peak.bin)];
    const float re = now.re * before.re + now.im * before.im;
    const float im = now.im * before.re - now.re * before.im;
    float turn = std::atan2(im, re) - float(peak.bin % turnBins_) * phaseAdvance_;
    turn -= tessix::kTwoPiF * std::nearbyint(turn * (1.0f / tessix::kTwoPiF));
    const float frequency = float(peak.bin) + turn / phaseAdvance_;
    return std::fabs(frequency - peak.position) <= kMaxFrequencyDeviation ? frequency
                                                                          : peak.position;
}

float LarochePhaseVocoder::transientMeasure(const Peak& peak) const noexcept
{
    // Where the peak's energy sits in time relative to the frame centre, from the phase slope
    // across its neighbouring bins: positive when it is still to come.
    const Complex* x = analysis_.ptr();
    const float* power = power_.ptr();
    Complex z;
    if (!divideComplex(x[peak.bin + 1], x[peak.bin - 1], z))
        return 0.0f;
    const float u = std::sqrt(power[peak.bin - 1] / power[peak.bin + 1]);
    const float twoPi = 6.2831855f;
    // Measured from the reference (b/2 before the newest sample) rather than from the
    // transform's origin, originDelay_ - b/2 samples earlier.
    float angle = std::atan2(z.im * u, z.re * u) + referenceTurn_;
    angle -= twoPi * std::nearbyint(angle * (1.0f / twoPi));
    return transientScale_ * (float(fftSize_) / twoPi) * angle;
}

void LarochePhaseVocoder::computePeakPhasors(int sampleIndex, PitchShiftFunction shift) noexcept
{
    if (fftSize_ == 0)
        return;
    const float shiftLimit = float(bins_ + 2);
    for (int l = 0; l < currentPeakCount_; ++l)
    {
        Peak& p = currentPeaks_[size_t(l)];
        const float f = peakFrequency(p);
        p.frequency = f;
        const float hz = sampleRate_ * f * inverseFftSize_;
        const float shiftedHz = shift(hz, sampleIndex);
        // fftSize x shiftedHz / sampleRate - f, taken through the ratio of the two frequencies:
        // the same value, but exactly 0 when the mapping returns its input, so an unshifted
        // peak keeps its phase untouched.
        float s = f * (shiftedHz / hz) - f;
        // A mapping that answers NaN or infinity leaves the peak in place; a huge one only
        // moves it out of the spectrum.
        if (!std::isfinite(s))
            s = 0.0f;
        s = s > shiftLimit ? shiftLimit : (s < -shiftLimit ? -shiftLimit : s);
        p.shift = s;

        const int32_t q = owner_[size_t(p.bin)];
        const bool hasPrevious = q >= 0 && q < previousPeakCount_;
        const Peak* previous = hasPrevious ? &previousPeaks_[size_t(q)] : nullptr;
        const float qPos = hasPrevious ? previous->position : float(p.bin);
        const float qPower = hasPrevious ? previous->power : 1000.0f;
        const float r = phaseAdvance_ * p.shift;
        const float cr = std::cos(r), sr = std::sin(r);

        const float ratio = p.position / qPos;
        bool onset = ratio < 0.9433962f || ratio > 1.06f || p.power / qPower > 3.2f;
        if (onset && transientMeasure(p) > 0.23f)
            onset = false;
        if (onset)
        {
            p.phasorNowRe = 1.0f;
            p.phasorNowIm = 0.0f;
            p.phasorNextRe = cr;
            p.phasorNextIm = sr;
            resetFlags_[size_t(l)] = 1;
            continue;
        }
        const float nowRe = hasPrevious ? previous->phasorNextRe : 1.0f;
        const float nowIm = hasPrevious ? previous->phasorNextIm : 0.0f;
        float nextRe = nowRe * cr - nowIm * sr;
        float nextIm = nowRe * sr + nowIm * cr;
        // Keep the accumulated rotation on the unit circle: a long locked note would otherwise
        // drift in level with the rounding of thousands of products (one Newton step on |z|).
        const float norm = 1.5f - 0.5f * (nextRe * nextRe + nextIm * nextIm);
        nextRe *= norm;
        nextIm *= norm;
        p.phasorNowRe = nowRe;
        p.phasorNowIm = nowIm;
        p.phasorNextRe = nextRe;
        p.phasorNextIm = nextIm;
        resetFlags_[size_t(l)] = 0;
    }
}

void LarochePhaseVocoder::assignOwners() noexcept
{
    // Bins 1 .. b-1 go to their nearest peak when it is close enough. Walking the bins upward,
    // the candidate peak moves on (at most one peak per bin) when the next peak is strictly
    // closer; the bin where it moves on is judged with the width of the peak it leaves. The
    // runs are found per peak instead of bin by bin, with the same float comparisons.
    const int b = bins_;
    int32_t* owner = owner_.ptr();
    Region* regions = regions_.ptr();
    const Peak* peaks = currentPeaks_.ptr();
    const int count = currentPeakCount_;
    auto widthFor = [this](float p)
    {
        const float width = 0.227f * p + 2.0f;
        return ownerLimit_ < width ? ownerLimit_ : width;
    };

    int filled = 0;         // owner[0 .. filled) is written
    int candidacy = 1;      // the bin where peak l becomes the candidate
    float leftWidth = 0.0f; // width of the peak left at that bin (l > 0)
    int l = 0;
    for (; l < count && candidacy < b; ++l)
    {
        const float p = peaks[l].position;
        const float width = widthFor(p);
        // The candidacy of l ends where the next peak becomes strictly closer (no sooner than
        // the bin after the one where l took over).
        int next = b;
        if (l + 1 < count)
        {
            const float q = peaks[l + 1].position;
            int k = int(std::floor(0.5f * (p + q))) - 1;
            k = k < candidacy + (l > 0 ? 1 : 0) ? candidacy + (l > 0 ? 1 : 0) : k;
            while (k < b && !(std::fabs(q - float(k)) < std::fabs(p - float(k))))
                ++k;
            next = k;
        }
        int first, end;
        binsWithin(p, width, first, end);
        const int interior = candidacy + (l > 0 ? 1 : 0);
        first = first < interior ? interior : first;
        end = end > next ? next : end;
        if (l > 0 && std::fabs(p - float(candidacy)) < leftWidth)
        {
            first = candidacy;
            end = end < candidacy + 1 ? candidacy + 1 : end;
        }
        if (first < end)
        {
            for (int k = filled; k < first; ++k)
                owner[k] = -1;
            for (int k = first; k < end; ++k)
                owner[k] = l;
            filled = end;
            regions[l] = {first, end};
        }
        else
            regions[l] = {0, 0};
        candidacy = next;
        leftWidth = width;
    }
    for (; l < count; ++l)
        regions[l] = {0, 0};
    for (int k = filled; k <= b; ++k)
        owner[k] = -1;
}

void LarochePhaseVocoder::sumPowers() noexcept
{
    // The formant levels read the running sum only up to the top of the highest band a peak
    // looks at (at its place or at its destination), so the sum stops there.
    const int b = bins_;
    const float base = float(envelopeBandBins_) * 0.72f;
    float highest = 0.0f;
    for (int l = 0; l < currentPeakCount_; ++l)
    {
        if (regions_[size_t(l)].start >= regions_[size_t(l)].end)
            continue;
        const Peak& p = currentPeaks_[size_t(l)];
        const float destination = p.position + p.shift;
        highest = std::max(highest, p.position + 0.5f * (p.position * 0.0396f + base));
        highest = std::max(highest, destination + 0.5f * (destination * 0.0396f + base));
    }
    const int last = highest < float(b) - 2.0f ? int(highest) + 2 : b;

    // The running sum in double, four bins per step: each step adds the four bins' own partial
    // sums to the total of the steps before, so the chain of dependent additions is a quarter
    // as long as a bin-by-bin sum (the sums differ only in rounding).
    const float* power = power_.ptr();
    double* cumulative = cumulativePower_.ptr();
    double total = 0.0;
    int k = 0;
    for (; k + 3 <= last; k += 4)
    {
        const double p0 = power[k];
        const double p01 = p0 + double(power[k + 1]);
        const double p012 = p01 + double(power[k + 2]);
        const double p0123 = p012 + double(power[k + 3]);
        cumulative[k] = total + p0;
        cumulative[k + 1] = total + p01;
        cumulative[k + 2] = total + p012;
        total += p0123;
        cumulative[k + 3] = total;
    }
    for (; k <= last; ++k)
    {
        total += double(power[k]);
        cumulative[k] = total;
    }
}

float LarochePhaseVocoder::formantGain(const Peak& p, float formants) const noexcept
{
    const int b = bins_;
    const float destination = p.position + p.shift;
    if (!(p.position >= 0.0f && destination >= 0.0f && destination + 1.0f < float(b) &&
          p.position + 1.0f < float(b)))
        return 1.0f;
    const double* cumulative = cumulativePower_.ptr();
    const double top = double(b) - 0.001;
    auto at = [cumulative, top](double x)
    {
        x = x < 0.0 ? 0.0 : (x > top ? top : x);
        const double whole = std::floor(x);
        const double frac = x - whole;
        const size_t i = size_t(whole);
        return cumulative[i] * (1.0 - frac) + cumulative[i + 1] * frac;
    };
    // Mean power of a band of w bins centred on c.
    auto level = [&at](double c, double w)
    { return (at(c + w * 0.5 - 0.5) - at(c - w * 0.5 - 0.5)) / w; };
    const float base = float(envelopeBandBins_) * 0.72f;
    const float w = p.position * 0.0396f + base;
    const float wDestination = destination * 0.0396f + base;
    if (!(w > 0.0f && wDestination > 0.0f))
        return 1.0f;
    const double source = level(double(p.position), double(w));
    const double target = level(double(destination), double(wDestination));
    // Flat or empty bands (no measurable envelope) leave the peak's level alone.
    if (!(source > 0.0) || !(target >= 0.0))
        return 1.0f;
    const float ratio = float(std::sqrt(target / source));
    if (!std::isfinite(ratio))
        return 1.0f;
    const float hz = p.position * sampleRate_ / float(fftSize_);
    float amount = hz < 1200.0f ? 0.87f * hz / 1200.0f : 0.87f;
    amount *= formants;
    return (1.0f - amount) + ratio * amount;
}

void LarochePhaseVocoder::synthesizePitchedFFT(float formants) noexcept
{
    if (fftSize_ == 0)
        return;
    const int b = bins_;
    Complex* x = analysis_.ptr();
    Complex* y = synthesis_.ptr();
    const Region* regions = regions_.ptr();
    // Unowned bins keep their analysis values; owned ones start empty.
    int copied = 0;
    for (int l = 0; l < currentPeakCount_; ++l)
    {
        const Region r = regions[l];
        if (r.start >= r.end)
            continue;
        memcpy(y + copied, x + copied, sizeof(Complex) * size_t(r.start - copied));
        memset(static_cast<void*>(y + r.start), 0, sizeof(Complex) * size_t(r.end - r.start));
        copied = r.end;
    }
    memcpy(y + copied, x + copied, sizeof(Complex) * size_t(b + 1 - copied));

    if (formants > 0.0f)
        sumPowers();
    for (int l = 0; l < currentPeakCount_; ++l)
    {
        const int start = regions[l].start, end = regions[l].end;
        if (start >= end)
            continue;
        const Peak& p = currentPeaks_[size_t(l)];
        float gain = resetFlags_[size_t(l)] != 0 ? 1.5f : 1.0f;
        if (formants > 0.0f)
            gain *= formantGain(p, formants);
        const float gr = gain * p.phasorNowRe, gi = gain * p.phasorNowIm;
        const float whole = std::floor(p.shift);
        const int n = int(whole);
        const float fr = p.shift - whole;
        const float keep = 1.0f - fr;
        // The turned bins, in place.
        for (int k = start; k < end; ++k)
            x[k] = {x[k].re * gr - x[k].im * gi, x[k].re * gi + x[k].im * gr};
        // Bin k goes to k + n with weight keep and to k + n + 1 with weight fr. Destination
        // d receives bin d - n - 1's share first, then bin d - n's, as a walk over the source
        // bins would add them; destinations outside 0 .. b are dropped.
        const int dFirst = std::max(start + n, 0);
        const int dEnd = std::min(end + n, b) + 1; // one past the last destination
        for (int d = dFirst; d < dEnd; ++d)
        {
            const int k = d - n;
            Complex sum = y[d];
            if (k - 1 >= start)
            {
                sum.re += x[k - 1].re * fr;
                sum.im += x[k - 1].im * fr;
            }
            if (k < end)
            {
                sum.re += x[k].re * keep;
                sum.im += x[k].im * keep;
            }
            y[d] = sum;
        }
    }
    y[0].im = 0.0f;
    y[b].im = 0.0f;
}

void LarochePhaseVocoder::resynthesizeFrame(int delay) noexcept
{
    // The segment is centred on the reference, b/2 samples before the newest input sample,
    // which lies originDelay_ - b/2 samples after the transform's origin.
    const float* frame = rfft_.reverseTransformToWork(synthesis_.ptr());
    const int f = fftSize_;
    const int h = (frameSize_ + 2 * margin_) / 2;
    const int first = originDelay_ - frameSize_ / 2 - h; // frame index of segment[0]
    const float* taper = taper_.ptr();
    float* segment = reconstruction_.startSegment(2 * h, delay);
    // The segment starts before the origin (wrapped to the frame's end) and ends well before
    // the frame's end.
    const int wrapped = first < 0 ? (-first < 2 * h ? -first : 2 * h) : 0;
    for (int j = 0; j < wrapped; ++j)
        segment[j] = frame[f + first + j] * taper[j];
    for (int j = wrapped; j < 2 * h; ++j)
        segment[j] = frame[first + j] * taper[j];
}

} // namespace sarvello
