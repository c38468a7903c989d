#include "tessix/dsp/fftanalyzer.h"

#include <cstring>

namespace tessix
{

void FFTAnalyzer::initialize(int windowSize, int fftSize, int analysisPeriod, WindowDesc windowDesc,
                             bool zeroPhaseWindowing) noexcept
{
    int f = 1;
    while (f < fftSize && f < (1 << 30))
        f *= 2;
    const int w = windowSize < 1 ? 1 : (windowSize > f ? f : windowSize);
    const int hop = analysisPeriod < 1 ? 1 : (analysisPeriod > w ? w : analysisPeriod);

    zeroPhaseWindowing_ = zeroPhaseWindowing;
    fftSize_ = f;
    window_.resize(size_t(w));
    double sum = 0.0;
    for (int i = 0; i < w; ++i)
    {
        window_[size_t(i)] = float(evalWindow(windowDesc, i, w));
        sum += double(window_[size_t(i)]);
    }
    // A window without area (a degenerate shape) is scaled as if it were rectangular rather
    // than by an infinite factor.
    if (!(sum > 0.0))
        sum = double(w);
    scaleFactor_ = (float(hop) / float(w)) * float(double(f) / sum);
    segmentSize_ = w;
    analysisPeriod_ = hop;
    segment_.resize(size_t(w));
    memset(segment_.ptr(), 0, sizeof(float) * size_t(w));
    index_ = 0;
    rfft_.initialize(f);
}

bool FFTAnalyzer::feed(float x, Complex* fftData) noexcept
{
    if (!push(x))
        return false;
    processSegment(segment_.ptr(), fftData);
    slide();
    return true;
}

int FFTAnalyzer::append(const float* x, int count) noexcept
{
    const int room = segmentSize_ - index_;
    const int n = count < room ? count : room;
    if (n <= 0)
        return 0;
    memcpy(segment_.ptr() + index_, x, sizeof(float) * size_t(n));
    index_ += n;
    return n;
}

void FFTAnalyzer::slide() noexcept
{
    const int keep = segmentSize_ - analysisPeriod_;
    memmove(segment_.ptr(), segment_.ptr() + analysisPeriod_, sizeof(float) * size_t(keep));
    index_ = keep;
}

void FFTAnalyzer::processSegment(const float* segment, Complex* fftData) noexcept
{
    const int w = segmentSize_;
    const int f = fftSize_;
    const float g = scaleFactor_;
    const float* window = window_.ptr();
    // The windowed frame is built in the transform's own buffer.
    float* t = rfft_.workBuffer();
    if (!zeroPhaseWindowing_)
    {
        for (int i = 0; i < w; ++i)
            t[i] = (segment[i] * window[i]) * g;
        for (int i = w; i < f; ++i)
            t[i] = 0.0f;
    }
    else
    {
        // The window's centre goes to time 0 so that a symmetric frame has a linear-phase-free
        // spectrum; the part before the centre wraps to the end.
        const int c = (w - 1) / 2;
        for (int i = 0; i < w - c; ++i)
            t[i] = (segment[c + i] * window[c + i]) * g;
        for (int i = w - c; i < f - c; ++i)
            t[i] = 0.0f;
        for (int i = 0; i < c; ++i)
            t[f - c + i] = (segment[i] * window[i]) * g;
    }
    rfft_.forwardTransformWork(fftData);
}

} // namespace tessix
