#pragma once
/// `FFTAnalyzer`: a windowed short-time analyzer that turns a stream of samples into one
/// spectrum every hop.

#include "tessix/core/vec.h"
#include "tessix/dsp/window.h"
#include "tessix/fft/fft.h"

namespace tessix
{

/// Slides a window of `windowSize` samples over the stream and transforms it every
/// `analysisPeriod` samples into fftSize/2+1 bins, scaled by
/// scaleFactor = (hop / windowSize) * (fftSize / sum of the window): overlap-adding the inverse
/// transforms (each 1/fftSize-scaled) of successive frames rebuilds the signal with the gain
/// fftSize / windowSize (1 without zero padding).
class FFTAnalyzer
{
public:
    FFTAnalyzer() noexcept = default;
    FFTAnalyzer(const FFTAnalyzer&) = delete;
    FFTAnalyzer& operator=(const FFTAnalyzer&) = delete;

    /// Restarts the stream. fftSize is rounded up to a power of two (at least 1), windowSize is
    /// clamped to 1 .. fftSize and analysisPeriod to 1 .. windowSize. With zero-phase windowing
    /// the window's centre point (windowSize-1)/2 is moved to time 0 and the part before it
    /// wraps to the end of the frame. [main-thread, allocates]
    void initialize(int windowSize, int fftSize, int analysisPeriod, WindowDesc windowDesc,
                    bool zeroPhaseWindowing) noexcept;

    /// Pushes one sample. When a spectrum is produced (first after windowSize samples, then
    /// every analysisPeriod samples) it is written to fftData[0 .. fftSize/2] and the result is
    /// true. [audio-thread]
    bool feed(float x, Complex* fftData) noexcept;

    /// Windows one full segment of windowSize samples and transforms it into
    /// fftData[0 .. fftSize/2]. [audio-thread]
    void processSegment(const float* segment, Complex* fftData) noexcept;

    /// The segment and the sizes, for callers that feed the segment themselves with `push`
    /// and `slide`. [audio-thread]
    float* segment() noexcept { return segment_.ptr(); }
    int segmentSize() const noexcept { return segmentSize_; }
    int analysisPeriod() const noexcept { return analysisPeriod_; }
    int index() const noexcept { return index_; }
    int fftSize() const noexcept { return fftSize_; }
    float scaleFactor() const noexcept { return scaleFactor_; }
    const float* window() const noexcept { return window_.ptr(); }

    /// Appends a sample to the segment; true when the segment is full. [audio-thread]
    bool push(float x) noexcept
    {
        segment_[size_t(index_)] = x;
        ++index_;
        return index_ >= segmentSize_;
    }

    /// Appends the first of `count` samples of `x`, as many as the segment has room for, and
    /// returns how many it took (0 when the segment is full or `count` is not positive).
    /// [audio-thread]
    int append(const float* x, int count) noexcept;

    /// Drops the first analysisPeriod samples of a full segment. [audio-thread]
    void slide() noexcept;

private:
    Vec<float> segment_;
    int segmentSize_ = 0;
    int analysisPeriod_ = 1;
    int index_ = 0;
    bool zeroPhaseWindowing_ = false;
    int fftSize_ = 0;
    Vec<float> window_;
    float scaleFactor_ = 1.0f;
    RFFT rfft_; // its buffer holds the windowed, padded frame before each transform
};

} // namespace tessix
