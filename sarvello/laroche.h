#pragma once
/// `LarochePhaseVocoder`: pitch shifting of one audio channel by a peak-locked phase vocoder
/// after Laroche and Dolson. Every hop it analyses a windowed frame, finds the spectral peaks,
/// gives every bin to its nearest peak, moves each peak's region of bins to the shifted
/// frequency as a block, turns the region's phase by a phasor that accumulates from frame to
/// frame (restarted at onsets), optionally rescales the region to the spectral envelope found
/// at its destination (formant preservation), and overlap-adds the resynthesized frames.
///
/// Low voices put their harmonics only a few bins apart, so neighbouring window lobes overlap
/// and disturb each other from frame to frame. Two measures keep such partials intact: a peak
/// found in the previous frame is followed through a frame where its neighbour's lobe has
/// flattened it to a mere local maximum, and each peak's frequency (which sets its shift and the
/// phase its region turns by) is measured from the phase advance of its bin over the hop rather
/// than from the interpolated magnitude, which the neighbouring lobe pulls off target.
///
/// The analysis window reaches twice the frame into the past but no further into the future
/// than a symmetric window of one frame, so the latency is unchanged while the main lobe is
/// about half as wide. Still, below about 140 Hz no window that the latency allows separates
/// the harmonics well enough for a clean voice, so voiced sound goes through pitch-synchronous
/// overlap-add instead (`PitchSynchronousShifter`, faded in and out per sample); the vocoder
/// carries everything else (unvoiced sound, onsets, ratios out of the grains' range) and hands
/// the grains a rough fundamental every frame.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "tessix/core/vec.h"
#include "tessix/dsp/fftanalyzer.h"
#include "tessix/dsp/reconstruction.h"
#include "tessix/fft/fft.h"
#include "sarvello/psola.h"

namespace sarvello
{

/// A non-owning reference to the caller's frequency mapping: (frequency in Hz, index of the
/// sample in the current buffer) -> shifted frequency in Hz. Valid only during the call it is
/// passed to; no allocation, no `std::function`.
class PitchShiftFunction
{
public:
    using Callback = float (*)(void* context, float frequencyHz, int sampleIndex);

    /// From a plain callback and its context pointer. [any-thread]
    PitchShiftFunction(Callback callback, void* context) noexcept
        : callback_(callback)
        , context_(context)
    {
    }

    /// From any callable `float (float frequencyHz, int sampleIndex) const`, referenced, not
    /// copied: the callable must outlive the call that receives this object. [any-thread]
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, PitchShiftFunction>>>
    PitchShiftFunction(F&& callable) noexcept // NOLINT(google-explicit-constructor)
        : callback_(&invoke<std::remove_reference_t<F>>)
        , context_(const_cast<void*>(static_cast<const void*>(&callable)))
    {
    }

    /// Calls the mapping. [audio-thread]
    float operator()(float frequencyHz, int sampleIndex) const
    {
        return callback_(context_, frequencyHz, sampleIndex);
    }

private:
    template <class F> static float invoke(void* context, float frequencyHz, int sampleIndex)
    {
        return (*static_cast<F*>(context))(frequencyHz, sampleIndex);
    }

    Callback callback_;
    void* context_;
};

/// Peak-locked phase vocoder for one channel, pitch ratio per sample, adjustable formant
/// preservation. Delays the signal by exactly `latencySamples()` (frame + margin: 1074, 2148
/// or 4296 for frames of 1024, 2048 and 4096) and outputs zeros until the first frame is
/// complete.
class LarochePhaseVocoder
{
public:
    LarochePhaseVocoder() noexcept = default;
    LarochePhaseVocoder(const LarochePhaseVocoder&) = delete;
    LarochePhaseVocoder& operator=(const LarochePhaseVocoder&) = delete;
    ~LarochePhaseVocoder() = default;

    /// Sizes and clears everything. `frameSize` b is the frame (1024, 2048 or 4096 in the
    /// effect; other values are rounded up to a power of two within 16 .. 16384): the analysis
    /// window reaches 2b samples back and b/2 past the frame's centre, the hop is b/4;
    /// `maxFrames` the largest buffer `nextBuffer` will usually get (below 1 is taken as 1);
    /// `sampleRate` in Hz (non-finite or below 1000 Hz is taken as 44100, above 1536000 Hz as
    /// 1536000). [main-thread, allocates]
    void initialize(int frameSize, int maxFrames, float sampleRate) noexcept;

    /// Pitch-shifts `samples` in place. Every frame completed at buffer index i maps its peak
    /// frequencies through `shift(frequencyHz, i)`; while the input is voiced the grains also
    /// ask it for the ratio of the fundamental at every eighth sample of the stream (indices
    /// never go back within a call). `formants` (0 .. 1, clamped) is the amount of formant
    /// preservation. Non-finite input samples are taken as 0 (and magnitudes are
    /// capped at 1e9) so the state never holds NaN or infinity; buffers larger than maxFrames
    /// are processed in pieces. Allocates nothing. [audio-thread]
    void nextBuffer(float* samples, PitchShiftFunction shift, int frames, float formants) noexcept;

    /// Per-frame step: the frequency, shift and phasors of every current peak for the frame
    /// completed at buffer index `sampleIndex` (reads the owner map, the peaks and the analysis
    /// spectrum of the previous frame). [audio-thread]
    void computePeakPhasors(int sampleIndex, PitchShiftFunction shift) noexcept;

    /// Per-frame step: builds the synthesis spectrum from the analysis spectrum, the peaks and
    /// their regions. [audio-thread]
    void synthesizePitchedFFT(float formants) noexcept;

    /// The delay of the output behind the input, in samples: frame + margin. [any-thread]
    int latencySamples() const noexcept { return frameSize_ + margin_; }

    /// The delay a vocoder initialized with `frameSize` has (1074, 2148, 4296 for the
    /// effect's three frame sizes). [any-thread]
    static int latencyForFrameSize(int frameSize) noexcept;

    /// The overlap margin e of a frame size: round(b x 50 / 1024). [any-thread]
    static int marginForFrameSize(int frameSize) noexcept;

    /// The sizes chosen by `initialize`. [any-thread]
    int frameSize() const noexcept { return frameSize_; }
    int margin() const noexcept { return margin_; }
    int hop() const noexcept { return hop_; }
    int fftSize() const noexcept { return fftSize_; }
    float sampleRate() const noexcept { return sampleRate_; }

    /// A spectral peak of the current or previous frame.
    struct Peak
    {
        int32_t bin;       ///< the local maximum's bin
        float position;    ///< interpolated bin (from the magnitudes)
        float power;       ///< interpolated power
        float frequency;   ///< measured frequency in bins (from the phase advance over the hop)
        float shift;       ///< bins to move by
        float phasorNowRe; ///< phase rotation applied in this frame
        float phasorNowIm;
        float phasorNextRe; ///< phase rotation for the next frame
        float phasorNextIm;
    };

    /// A peak's run of owned bins [start, end).
    struct Region
    {
        int32_t start;
        int32_t end;
    };

    /// Read access for tests and diagnostics: the peaks of the last processed frame (after
    /// the exchange of the current and previous arrays) and the owner map. [audio-thread]
    const Peak* lastPeaks() const noexcept { return previousPeaks_.ptr(); }
    int lastPeakCount() const noexcept { return previousPeakCount_; }
    const int32_t* owners() const noexcept { return owner_.ptr(); }
    /// Per peak of `lastPeaks`: 1 when the peak restarted its phase (an onset). [audio-thread]
    const uint8_t* lastResetFlags() const noexcept { return resetFlags_.ptr(); }
    const tessix::Complex* analysisSpectrum() const noexcept { return analysis_.ptr(); }
    const tessix::Complex* synthesisSpectrum() const noexcept { return synthesis_.ptr(); }

private:
    void processPiece(float* samples, int offset, PitchShiftFunction shift, int frames,
                      float formants) noexcept;
    void processFrame(int sampleIndex, int delay, PitchShiftFunction shift,
                      float formants) noexcept;
    void runGrains(const float* input, int at, int sampleIndex, int frames,
                   PitchShiftFunction shift, float formants) noexcept;
    float estimateFundamental() const noexcept;
    void buildAnalysisWindow() noexcept;
    void buildTaper() noexcept;
    void windowFrame() noexcept;
    void analyseFrame() noexcept;
    void sumPowers() noexcept;
    void findPeaks(float strongestPower) noexcept;
    float peakFrequency(const Peak& peak) const noexcept;
    void assignOwners() noexcept;
    void resynthesizeFrame(int delay) noexcept;
    float formantGain(const Peak& peak, float formants) const noexcept;
    float transientMeasure(const Peak& peak) const noexcept;

    float sampleRate_ = 44100.0f;
    float inverseSampleRate_ = 1.0f / 44100.0f;
    int32_t fftSize_ = 0;
    int32_t bins_ = 0;
    float inverseFftSize_ = 0.0f;
    int32_t frameSize_ = 0;
    int32_t hop_ = 0;
    float phaseAdvance_ = 0.0f;
    tessix::Vec<tessix::Complex> analysis_;
    tessix::Vec<tessix::Complex> synthesis_;
    // The previous frame's analysis spectrum as analysed (before its regions were turned), the
    // phase reference of the peak frequencies; valid once a frame has been analysed.
    tessix::Vec<tessix::Complex> previousAnalysis_;
    bool havePreviousAnalysis_ = false;
    // fftSize / hop: a bin's phase advances by bin x 2 pi / turnBins over a hop.
    int32_t turnBins_ = 8;
    tessix::Vec<float> power_;
    int32_t margin_ = 0;
    tessix::Vec<float> taper_;          // synthesis window over the output segment
    tessix::Vec<float> analysisWindow_; // by segment sample (the newest last), 2b values
    int32_t windowLength_ = 0;         // the analysis window, 2b samples
    int32_t originDelay_ = 0;           // the transform's origin, samples before the newest
    tessix::Vec<int32_t> owner_;
    tessix::Vec<uint8_t> maximumFlags_; // per bin: a local maximum (findPeaks' first pass)
    tessix::Vec<Peak> currentPeaks_;
    tessix::Vec<Peak> previousPeaks_;
    int currentPeakCount_ = 0;
    int previousPeakCount_ = 0;
    tessix::Vec<Region> regions_; // one per current peak
    tessix::Vec<uint8_t> resetFlags_;
    tessix::FFTAnalyzer analyzer_;
    tessix::RFFT rfft_;
    tessix::ShortTermReconstruction reconstruction_;
    float ownerLimit_ = 0.0f;
    tessix::Vec<double> cumulativePower_;
    int32_t envelopeBandBins_ = 0;
    int32_t maxPeakBin_ = 0;
    float transientScale_ = 0.0f;
    float referenceTurn_ = 0.0f; // phase step between bins k-1 and k+1 of the origin's delay
    int32_t maxFrames_ = 1;
    // Voiced sound goes through pitch-synchronous overlap-add instead, mixed in per sample.
    PitchSynchronousShifter grains_;
    tessix::Vec<float> grainOutput_; // per sample of a piece
    tessix::Vec<float> grainMix_;
    tessix::Vec<float> grainRatios_;
};

} // namespace sarvello
