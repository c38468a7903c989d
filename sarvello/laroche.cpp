#include "sarvello/laroche.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "tessix/core/math.h"

namespace sarvello {

namespace {

using tessix::Complex;

// Input magnitudes above this (about +180 dBFS) are capped so that squared spectra stay finite.
constexpr float kInputLimit = 1e9f;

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

template <class T>
void sizeAligned(tessix::Vec<T>& v, size_t n)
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
    bins_ = b;
    inverseFftSize_ = 1.0f / float(fftSize_);
    frameSize_ = b;
    hop_ = b / 4;
    maxFrames_ = maxFrames < 1 ? 1 : maxFrames;
    const long double pi = 3.14159265358979323846264338327950288L;
    phaseAdvance_ = float((long double)hop_ * 2.0L * pi * (long double)inverseFftSize_);

    sizeAligned(analysis_, size_t(b + 2));
    sizeAligned(synthesis_, size_t(b + 2));
    memset(analysis_.ptr(), 0, sizeof(Complex) * size_t(b + 2));
    memset(synthesis_.ptr(), 0, sizeof(Complex) * size_t(b + 2));
    sizeAligned(power_, size_t(roundUp4(b)));
    memset(power_.ptr(), 0, sizeof(float) * power_.length());
    sizeAligned(timeFrame_, size_t(fftSize_));
    memset(timeFrame_.ptr(), 0, sizeof(float) * size_t(fftSize_));

    margin_ = marginForFrameSize(b);
    buildTaper();

    sizeAligned(owner_, size_t(roundUp4(b)));
    for (int32_t& o : owner_)
        o = -1;
    const size_t peakCapacity = size_t((b + 2) / 3);
    currentPeaks_.resize(peakCapacity);
    previousPeaks_.resize(peakCapacity);
    memset(currentPeaks_.ptr(), 0, sizeof(Peak) * peakCapacity);
    memset(previousPeaks_.ptr(), 0, sizeof(Peak) * peakCapacity);
    currentPeakCount_ = 0;
    previousPeakCount_ = 0;
    regions_.resize(peakCapacity + 1);
    memset(regions_.ptr(), 0, sizeof(Region) * (peakCapacity + 1));
    resetFlags_.resize(peakCapacity);
    memset(resetFlags_.ptr(), 0, peakCapacity);

    const tessix::WindowDesc kaiser = {tessix::WindowType::kaiserBessel,
                                       tessix::WindowAlignment::symmetric, 2.4f};
    analyzer_.initialize(b, fftSize_, hop_, kaiser, true);
    rfft_.initialize(fftSize_);
    const int maxSegments = (2 * margin_ + maxFrames_ + hop_ - 1) / hop_ + 4;
    reconstruction_.initialize(maxSegments, b + 2 * margin_);

    ownerLimit_ = 236.865234375f * float(fftSize_) / sampleRate_;
    sizeAligned(cumulativePower_, size_t(roundUp4(b)));
    memset(cumulativePower_.ptr(), 0, sizeof(double) * cumulativePower_.length());
    envelopeBandBins_ = 2 * int(430.6640625 * double(fftSize_) / double(sampleRate_) * 0.5 + 0.5);
    const int peakLimit = int(20000.0 * double(fftSize_) / double(sampleRate_) + 0.5);
    maxPeakBin_ = peakLimit < bins_ ? peakLimit : bins_;
    transientScale_ = float(-double(fftSize_) / (2.0 * double(pi) * double(frameSize_)));
}

void LarochePhaseVocoder::buildTaper() noexcept
{
    // Raised-cosine ends of 2e samples around a flat middle, all halved: the frames extend e
    // samples beyond the analysis window on each side, and the overlap of four frames per
    // window (hop b/4, FFT of 2b) sums to 2 before this factor.
    const int b = frameSize_;
    const int m = 2 * margin_;
    const int length = b + m;
    taper_.resize(size_t(length));
    const long double pi = 3.14159265358979323846264338327950288L;
    const long double n = (long double)(m + 1);
    for (int j = 0; j < m; ++j)
        taper_[size_t(j)] = float((cosl((long double)(j + 1) * pi / n - pi) + 1.0L) / 2.0L);
    for (int j = m; j < b; ++j)
        taper_[size_t(j)] = 1.0f;
    for (int j = 0; j < m; ++j)
        taper_[size_t(length - 1 - j)] = taper_[size_t(j)];
    for (float& t : taper_)
        t *= 0.5f;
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
    for (int i = 0; i < frames; ++i)
    {
        float x = samples[i];
        if (!std::isfinite(x))
            x = 0.0f;
        x = x > kInputLimit ? kInputLimit : (x < -kInputLimit ? -kInputLimit : x);
        if (!analyzer_.push(x))
            continue;
        analyzer_.processSegment(analyzer_.segment(), analysis_.ptr());
        analyzer_.slide();
        analyseFrame(formants);
        computePeakPhasors(offset + i, shift);
        assignOwners();
        buildRegions();
        synthesizePitchedFFT(formants);
        std::swap(currentPeaks_, previousPeaks_);
        previousPeakCount_ = currentPeakCount_;
        resynthesizeFrame(i);
    }
    reconstruction_.nextBuffer(samples, frames);
}

void LarochePhaseVocoder::analyseFrame(float formants) noexcept
{
    const int b = bins_;
    const Complex* x = analysis_.ptr();
    float* power = power_.ptr();
    for (int k = 0; k <= b; ++k)
        power[k] = x[k].re * x[k].re + x[k].im * x[k].im + 1e-10f;
    if (formants > 0.0f)
    {
        double sum = 0.0;
        double* cumulative = cumulativePower_.ptr();
        for (int k = 0; k <= b; ++k)
        {
            sum += double(power[k]);
            cumulative[k] = sum;
        }
    }
    findPeaks();
}

void LarochePhaseVocoder::findPeaks() noexcept
{
    const float* power = power_.ptr();
    const int capacity = int(currentPeaks_.length());
    int count = 0;
    for (int j = 2; j <= maxPeakBin_ - 3 && count < capacity; ++j)
    {
        if (!(power[j - 2] <= power[j - 1] && power[j - 1] <= power[j] && power[j] > power[j + 1] &&
              power[j + 1] > power[j + 2]))
            continue;
        const float a = power[j - 1], c = power[j], d = power[j + 1];
        // c is a strict maximum over d and at least a, so the parabola's curvature is negative.
        const float o = 0.5f * (a - d) / (a - 2.0f * c + d);
        Peak& peak = currentPeaks_[size_t(count++)];
        peak.bin = j;
        peak.position = float(j) + o;
        peak.power = c + 0.25f * o * (d - a);
    }
    currentPeakCount_ = count;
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
    const float angle = std::atan2(z.im * u, z.re * u);
    const float twoPi = 6.2831855f;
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
        const float hz = sampleRate_ * p.position * inverseFftSize_;
        const float shiftedHz = shift(hz, sampleIndex);
        // fftSize x shiftedHz / sampleRate - position, taken through the ratio of the two
        // frequencies: the same value, but exactly 0 when the mapping returns its input, so
        // an unshifted peak keeps its phase untouched.
        float s = p.position * (shiftedHz / hz) - p.position;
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
    const int b = bins_;
    int32_t* owner = owner_.ptr();
    for (int k = 0; k <= b; ++k)
        owner[k] = -1;
    if (currentPeakCount_ == 0)
        return;
    const Peak* peaks = currentPeaks_.ptr();
    int l = 0;
    for (int k = 1; k < b; ++k)
    {
        // The limit keeps the candidate's position even on the bin where a closer peak takes
        // over, so a hand-over bin obeys the width of the region it leaves.
        const float p = peaks[l].position;
        float dist = std::fabs(p - float(k));
        if (l + 1 < currentPeakCount_)
        {
            const float next = std::fabs(peaks[l + 1].position - float(k));
            if (next < dist)
            {
                ++l;
                dist = next;
            }
        }
        const float width = 0.227f * p + 2.0f;
        const float limit = ownerLimit_ < width ? ownerLimit_ : width;
        owner[k] = dist < limit ? l : -1;
    }
}

void LarochePhaseVocoder::buildRegions() noexcept
{
    Region* regions = regions_.ptr() + 1; // regions[-1] collects the unowned runs
    for (int l = 0; l < currentPeakCount_; ++l)
        regions[l] = {0, 0};
    const int32_t* owner = owner_.ptr();
    int32_t previous = -1;
    for (int k = 0; k <= bins_; ++k)
    {
        const int32_t current = owner[k];
        if (current == previous)
            continue;
        regions[current].start = k;
        regions[previous].end = k;
        previous = current;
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
    auto at = [cumulative, top](double x) {
        x = x < 0.0 ? 0.0 : (x > top ? top : x);
        const double whole = std::floor(x);
        const double frac = x - whole;
        const size_t i = size_t(whole);
        return cumulative[i] * (1.0 - frac) + cumulative[i + 1] * frac;
    };
    // Mean power of a band of w bins centred on c.
    auto level = [&at](double c, double w) {
        return (at(c + w * 0.5 - 0.5) - at(c - w * 0.5 - 0.5)) / w;
    };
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
    const int32_t* owner = owner_.ptr();
    for (int k = 0; k <= b; ++k)
        y[k] = owner[k] == -1 ? x[k] : Complex{0.0f, 0.0f};
    const Region* regions = regions_.ptr() + 1;
    for (int l = 0; l < currentPeakCount_; ++l)
    {
        const Peak& p = currentPeaks_[size_t(l)];
        float gain = resetFlags_[size_t(l)] != 0 ? 1.5f : 1.0f;
        if (formants > 0.0f)
            gain *= formantGain(p, formants);
        const float gr = gain * p.phasorNowRe, gi = gain * p.phasorNowIm;
        const int start = regions[l].start, end = regions[l].end;
        const float whole = std::floor(p.shift);
        const int n = int(whole);
        const float fr = p.shift - whole;
        const float keep = 1.0f - fr;
        for (int k = start; k < end; ++k)
        {
            const Complex v = {x[k].re * gr - x[k].im * gi, x[k].re * gi + x[k].im * gr};
            x[k] = v;
            const int d = k + n;
            if (d >= 0 && d <= b)
            {
                y[d].re += v.re * keep;
                y[d].im += v.im * keep;
            }
            if (d + 1 >= 0 && d + 1 <= b)
            {
                y[d + 1].re += v.re * fr;
                y[d + 1].im += v.im * fr;
            }
        }
    }
    y[0].im = 0.0f;
    y[b].im = 0.0f;
}

void LarochePhaseVocoder::resynthesizeFrame(int delay) noexcept
{
    rfft_.reverseTransform(synthesis_.ptr(), timeFrame_.ptr());
    // The frame is centred on time 0 (zero-phase analysis): its second half starts the
    // segment and its first half ends it.
    const int f = fftSize_;
    const int h = (frameSize_ + 2 * margin_) / 2;
    float* frame = timeFrame_.ptr();
    const float* taper = taper_.ptr();
    float* segment = reconstruction_.startSegment(2 * h, delay);
    for (int j = 0; j < h; ++j)
        segment[j] = frame[f - h + j] * taper[j];
    for (int j = 0; j < h; ++j)
        segment[h + j] = frame[j] * taper[h + j];
}

} // namespace sarvello
