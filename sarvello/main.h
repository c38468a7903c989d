#pragma once
/// Sarvello 2, the vocal pitch-correction and pitch-shifting effect: its identity, its 38
/// parameters and 30 factory presets, and its signal path.
///
/// Signal path of one chunk: MIDI notes are resolved per 16 frames; the gains are smoothed once
/// per chunk; a silence gate stops all processing after 0.8 s of digital silence; otherwise the
/// detector (fed a mono mix of the inputs) tracks the pitch, the retuner corrects and shifts each
/// channel through its phase vocoder, a gliding high-pass cuts the lows of the wet signal, and
/// the result is mixed with the dry input, delayed by the vocoder's latency so both line up.

#include <cstdint>

#include "sarvello/freqshift.h"
#include "sarvello/retuner.h"
#include "sarvello/roughpitch.h"
#include "tavrin/dsp/interpbiquad.h"
#include "tessix/client/client.h"
#include "tessix/client/midi.h"
#include "tessix/client/params.h"
#include "tessix/core/vec.h"

namespace sarvello
{

/// Parameter indices (the position in the parameter list, which hosts and the state chunk
/// rely on: never reorder).
enum ParamIndex : int
{
    kParamLeadGain = 0,
    kParamSub2OctaveAmount = 1,
    kParamSub2FifthAmount = 2,
    kParamSub1OctaveAmount = 3,
    kParamSub1FifthAmount = 4,
    kParamDryWet = 5,
    kParamDryMix = 6,
    kParamLowCutFrequency = 7,
    kParamOutputLevel = 8,
    kParamPlacebo = 9,
    kParamBitdepth = 10,
    kParamQuantize = 11,
    kParamRingMode = 12,
    kParamModOctave = 13,
    kParamMonoReduction = 14,
    kParamPitchShift = 15,
    kParamPreserveFormants = 16,
    kParamCorrection = 17,
    kParamPitchSmoothing = 18,
    kParamSnapRange = 19,
    kParamReference = 20,
    kParamInertia = 21,
    kParamAllowC = 22, ///< "Allow C" .. "Allow B" are 22 .. 33, one per note class from C
    kParamAllowB = 33,
    kParamInvSub2Octave = 34,
    kParamInvSub2Quint = 35,
    kParamInvSub1Octave = 36,
    kParamInvSub1Quint = 37,
    kNumParams = 38,
};

/// Number of factory presets.
inline constexpr int kNumFactoryPresets = 30;

/// "Low Cut Frequency": logarithmic 20 .. 900 Hz, shown as a whole number of hertz.
class CutoffParameter : public tessix::LogFloatParameter
{
public:
    using tessix::LogFloatParameter::LogFloatParameter;
    /// "%d" of the value rounded to the nearest hertz (the value is kept within its range
    /// first, so no out-of-range or NaN value reaches the integer conversion). [any-thread]
    void toStringN(char* buffer, int size) noexcept override;
};

/// "Bitdepth": 0 .. 100, shown as the bit depth it stands for, from "23.0 bit" at 0 to
/// "0.5 bit" at 100.
class BitdepthParameter : public tessix::LinearFloatParameter
{
public:
    using tessix::LinearFloatParameter::LinearFloatParameter;
    /// [any-thread]
    void toStringN(char* buffer, int size) noexcept override;
    /// The number of bits that `value` (clamped to 0 .. 100) displays. [any-thread]
    static float bitsForValue(double value) noexcept;
};

/// "Quantize": 0 .. 100, shown as a hold length in samples, from "1.0 smp" at 0 to
/// "23.1 smp" at 100.
class QuantizeParameter : public tessix::LinearFloatParameter
{
public:
    using tessix::LinearFloatParameter::LinearFloatParameter;
    /// [any-thread]
    void toStringN(char* buffer, int size) noexcept override;
    /// The hold length that `value` (clamped to 0 .. 100) displays. [any-thread]
    static float samplesForValue(double value) noexcept;
};

/// The seven notes of a major or natural minor scale on `root` (0 = C .. 11 = B), folded onto
/// the octave: allowed[k] is true for note class k. [any-thread]
void scaleNotes(int root, bool minor, bool (&allowed)[12]) noexcept;

/// A one-pole glide with separate rising and falling coefficients, moved once per step. It
/// lands exactly on its target: a step that would no longer change the stored value (or a
/// remaining distance below 1e-10) jumps to the target. A non-finite target is ignored and a
/// non-finite current value is replaced by the target.
struct GainSmoother
{
    float current = 0.0f;
    float rising = 1.0f;
    float falling = 1.0f;

    /// Moves towards `target` by the rising or falling coefficient. [audio-thread]
    void moveToward(float target) noexcept { moveToward(target, rising, falling); }
    /// Moves towards `target` with the given coefficients. [audio-thread]
    void moveToward(float target, float risingCoefficient, float fallingCoefficient) noexcept
    {
        if (!(target - target == 0.0f)) // not finite
            return;
        if (!(current - current == 0.0f))
        {
            current = target;
            return;
        }
        double difference = static_cast<double>(target) - current;
        if (difference == 0.0)
            return;
        if (difference < 1e-10 && difference > -1e-10)
        {
            current = target;
            return;
        }
        double coefficient = difference > 0.0 ? risingCoefficient : fallingCoefficient;
        float next = static_cast<float>(current + difference * coefficient);
        // Single precision stalls one step short of the target once a step is below half an
        // ulp; the glide is over then.
        current = next == current ? target : next;
    }
};

/// Which MIDI notes are held and which one is the target (last-note priority).
class HeldNotes
{
public:
    /// No note held, no frames seen. [audio-thread]
    void clear() noexcept;
    /// Applies one message: note on (velocity > 0) presses, note off or note on with velocity 0
    /// releases a held note, controllers 120 and 123 release every note. Anything else, and a
    /// note number above 127, is ignored. [audio-thread]
    void apply(const tessix::MidiMessage& message) noexcept;
    /// Counts `frames` frames (the press times of later notes). [audio-thread]
    void advance(int frames) noexcept { frameCounter_ += static_cast<uint32_t>(frames); }
    /// The target note: the most recently pressed note still held, or 0 when none is held.
    /// [audio-thread]
    int currentNote() const noexcept { return heldCount_ >= 1 ? lastNote_ : 0; }
    int heldCount() const noexcept { return heldCount_; }

private:
    int32_t heldCount_ = 0;
    int32_t lastNote_ = 0;
    // Frame counts wrap around; only differences from the current count are compared, so the
    // order of presses survives the wrap.
    uint32_t frameCounter_ = 0;
    int32_t noteCount_[128] = {};
    uint32_t notePressTime_[128] = {};
};

/// A fixed delay of whole samples: a ring of 2 x size floats (size the smallest power of two
/// above the delay) written twice, so every read is one contiguous index.
class DelayLine
{
public:
    /// Sizes the ring for `delaySamples` (at least 1) and clears it. [audio-thread, allocates]
    void initialize(int delaySamples) noexcept;
    /// Writes `frames` samples of `input` and reads the ones `delay` samples older into
    /// `output` (which may equal `input`). [audio-thread]
    void process(const float* input, float* output, int frames) noexcept;
    int delay() const noexcept { return delay_; }

private:
    tessix::Vec<float> ring_;
    int size_ = 0;
    int mask_ = 0;
    int index_ = 0;
    int delay_ = 0;
};

/// What one chunk hands to the editor: the frequency and confidence tracks at the end of the
/// chunk and the MIDI note held (0 = none).
struct EditorFeed
{
    float inputHz = 100.0f;
    float confidence = 0.0f;
    float outputHz = 100.0f;
    float midiNote = 0.0f;
};

/// The effect. Created by a binding with `mallocNew`; every processing buffer is sized by
/// `reset`, so `processAudio` neither allocates nor locks.
class SarvelloClient : public tessix::Client
{
public:
    /// Builds the identity, layouts, parameters and presets. [main-thread, allocates]
    SarvelloClient() noexcept;
    /// Frees the processing state. [main-thread]
    ~SarvelloClient() override;

    /// Makes the editor (`SarvelloGUI`, owned by the client from then on). Each processed
    /// chunk is handed to it while the client lends it to the audio thread. [ui-thread]
    tessix::IGraphics* createGraphics() noexcept override;
    /// Sizes and clears every processing state; see the signal path. A rate outside 8 kHz ..
    /// 384 kHz is clamped (NaN counts as 44.1 kHz), maxFrames below 0 counts as 0, channel
    /// counts are clamped to 0 .. 2. [audio-thread, allocates]
    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept override;
    /// 1074 up to 50 kHz, 2148 up to 100 kHz, 4296 above: the vocoder frame plus its margin,
    /// which the dry path matches. [any-thread]
    int latencySamples(double sampleRate) noexcept override;
    /// 0.8 s. [any-thread]
    float tailSizeInSeconds() noexcept override;
    /// 512. [any-thread]
    int maxFramesInProcess() noexcept override;
    /// One chunk of the signal path. Chunks longer than the last reset's maxFrames are worked
    /// through in pieces of maxFrames (zeros when that is 0); NaN and infinite input samples
    /// count as digital silence inside the processing (but not for the silence gate), so they
    /// never reach any state. [audio-thread]
    void processAudio(const float** inputs, float** outputs, int frames,
                      tessix::TimeInfo timeInfo) noexcept override;
    tessix::Vec<tessix::Parameter*> buildParameters() noexcept override;
    tessix::Vec<tessix::Preset*> buildPresets() noexcept override;
    tessix::PluginInfo buildPluginInfo() noexcept override;
    tessix::Vec<tessix::LegalIO> buildLegalIO() noexcept override;

    /// Takes the MIDI due within the next `frames` frames and applies it to the held notes.
    /// [audio-thread]
    void processMidiMessages(int frames) noexcept;

    /// Observers for tests and the editor. [audio-thread]
    const EditorFeed& lastEditorFeed() const noexcept { return feed_; }
    const HeldNotes& heldNotes() const noexcept { return notes_; }
    float smoothedLeadGain() const noexcept { return smoothers_[kLead].current; }
    float smoothedOutputGain() const noexcept { return smoothers_[kOutput].current; }
    float smoothedDryGain() const noexcept { return smoothers_[kDry].current; }
    float smoothedMonoReduction() const noexcept { return smoothers_[kMono].current; }
    const tavrin::BiquadCoefficients& lowCutCoefficients() const noexcept
    {
        return lowCut_[0].current();
    }
    /// True when the silence gate skipped the last chunk. [audio-thread]
    bool lastChunkSkipped() const noexcept { return lastChunkSkipped_; }
    /// True when no smoother, filter or delay holds a non-finite value. [audio-thread]
    bool stateIsFinite() const noexcept;
    /// The MIDI note of each 16-frame slice of the last chunk. [audio-thread]
    const float* noteSlices() const noexcept { return noteBuffer_.ptr(); }

private:
    enum Smoother
    {
        kLead,
        kSub2Octave,
        kSub2Fifth,
        kSub1Octave,
        kSub1Fifth,
        kOutput,
        kMono,
        kDry,
        kNumSmoothers
    };

    /// The parameter values one chunk uses, each kept within its range.
    struct ChunkParams;

    void processChunk(const float** inputs, float** outputs, int frames) noexcept;
    void resolveMidi(int frames) noexcept;
    ChunkParams readParams() noexcept;
    void moveSmoothers(const ChunkParams& p, int frames) noexcept;
    bool copyInputs(const float** inputs, int frames) noexcept;
    void runPitchEngine(const ChunkParams& p, int frames) noexcept;
    void mix(int frames) noexcept;
    void writeOutputs(float** outputs, int frames) noexcept;
    void handOffToEditor(int frames) noexcept;
    float floatValue(int index) const noexcept;
    void freeBuffers() noexcept;

    bool constructed_ = false;
    float sampleRate_ = 44100.0f;
    int numInputs_ = 0;
    int numOutputs_ = 0;
    int channels_ = 1; // channels processed: the inputs, at least one
    int maxFrames_ = 0;

    tessix::FloatParameter* floatParams_[kNumParams] = {};
    tessix::BoolParameter* allowParams_[12] = {};

    tavrin::InterpBiquadDelay<32> lowCut_[2];
    RoughPitch pitch_;
    Retuner retuner_;
    HeldNotes notes_;
    GainSmoother smoothers_[kNumSmoothers];
    float smootherCoefficient512_ = 1.0f;
    int cachedChunkFrames_ = -1; // chunk length of the cached coefficient
    float cachedChunkCoefficient_ = 1.0f;
    float cachedReference_ = -1.0f; // "Reference" of the cached offset
    float cachedReferenceOffset_ = 0.0f;
    // The last input and result of the functions that a chunk evaluates from parameters which
    // rarely change (exponentials, the filter design), so that short chunks do not pay for them
    // again and again.
    struct Memo
    {
        float input = 0.0f;
        float output = 0.0f;
        bool valid = false;
    };
    Memo gainMemos_[kNumSmoothers];
    Memo pitchRatioMemo_;
    float cachedLowCutHz_ = -1.0f; // cutoff of the cached design
    tavrin::BiquadCoefficients cachedLowCut_;
    GainSmoother confidenceSmoother_;
    HilbertTransformer hilbert_[2];
    QuadratureOscillator tones_[4];

    tessix::Vec<float> detectorInput_;
    tessix::Vec<float> frequency_;
    tessix::Vec<float> confidence_;
    tessix::Vec<float> noteBuffer_;
    tessix::Vec<float> input_[2];
    tessix::Vec<float> work_[2];
    tessix::Vec<float> subVoice_[2];
    tessix::Vec<float> output_[2];
    tessix::Vec<float> spareA_[2];
    tessix::Vec<float> spareB_[2];
    tessix::Vec<float> dryDelayed_[2];
    DelayLine dryDelay_[2];

    int64_t silentFrames_ = 0;
    int64_t silenceLimit_ = 0;
    bool lastChunkSkipped_ = false;
    EditorFeed feed_;
};

} // namespace sarvello
