/*
 * Runs a pitch-shifting effect client and supplies its parameters, presets and small helpers.
 * `processAudio` cuts each host block into chunks of at most `maxFrames_`, and `processChunk`
 * handles each chunk in a fixed order: MIDI is resolved into one held note per 16 samples,
 * parameters are read into a `ChunkParams` and the gain smoothers are moved, inputs are copied and
 * sanitized, and a silence gate decides whether to run. When it runs, the pitch detector, dry
 * delay, retuner and low cut run in `runPitchEngine`, `mix` builds the output, and the editor and
 * host receive the chunk. `reset` must run first, because it sizes every buffer to `maxFrames` and
 * initializes each processor, delay line and smoother that the chunk path reads.
 */
#include "sarvello/main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sarvello/gui.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace sarvello
{

namespace
{

// ln(10) / 20 in single precision: decibels to the exponent of e.
constexpr float kDbToExponent = 0.115129255f;
// 1/12 as the single-precision constant the pitch ratio has always used.
constexpr float kSemitoneToOctave = 0.08333329856395721f;
// Digital silence longer than this stops the processing.
constexpr double kSilenceSeconds = 0.8;
// Below this cutoff (Hz) the low cut is the identity filter.
constexpr float kLowCutBypassHz = 20.1f;
// The cutoff the low cut is drawn toward as the wet share falls; it lies below `kLowCutBypassHz`,
// so a fully dry setting selects the identity filter.
constexpr float kMinLowCutHz = 20.0f;
// Inputs are kept within +-1000 (60 dB above full scale) so no power sum inside the pitch
// engine can overflow; real audio never comes near.
constexpr float kMaxInputMagnitude = 1000.0f;

// Fixed latency per sample-rate band, for example 48000 Hz gives 1074, 96000 Hz gives 2148 and
// 192000 Hz gives 4296. These are the values the vocoder header lists for frames of 1024, 2048 and
// 4096. `reset` uses the same function for the dry delay, so host latency and dry alignment agree.
int latencyForRate(double sampleRate) noexcept
{
    if (sampleRate > 100000.0)
        return 4296;
    if (sampleRate > 50000.0)
        return 2148;
    return 1074;
}

// exp(x * ln10/20) where x = minus infinity when it is NaN (minus infinity times zero).
float gainFromDb(float db) noexcept
{
    // NaN mutes, and minus infinity also gives 0 through exp, so the amounts whose minimum is -inf
    // dB can reach silence. For example, 6 dB gives exp(0.6908), about 1.995.
    if (std::isnan(db))
        return 0.0f;
    return std::exp(db * kDbToExponent);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Notes and delay

void HeldNotes::clear() noexcept
{
    // Only the counts and the clock are cleared; `lastNote_` and the press times keep their
    // values.
    heldCount_ = 0;
    frameCounter_ = 0;
    for (int& count : noteCount_)
        count = 0;
}

// A note-on with velocity 0 counts as a note-off, as MIDI allows. Per-note counts let the same
// note be pressed twice and need two releases. The `data1 > 127` test runs before the type is
// known, so it also drops controller messages with such a first data byte.
void HeldNotes::apply(const tessix::MidiMessage& message) noexcept
{
    const int type = message.statusByte & 0xF0;
    const int note = message.data1;
    if (note > 127)
        return;
    if (type == 0x90 && message.data2 > 0)
    {
        lastNote_ = note;
        // Both counts saturate instead of overflowing on endless note-ons.
        if (noteCount_[note] < INT32_MAX)
            noteCount_[note] += 1;
        if (heldCount_ < INT32_MAX)
            heldCount_ += 1;
        notePressTime_[note] = frameCounter_;
    }
    else if (type == 0x80 || type == 0x90)
    {
        // A release of a note that is not held is ignored, so `heldCount_` only falls for matching
        // presses.
        if (noteCount_[note] <= 0)
            return;
        noteCount_[note] -= 1;
        heldCount_ -= 1;
        // With nothing held, `lastNote_` keeps the note that was last current.
        if (heldCount_ < 1)
            return;
        // The most recently pressed note still held; the lowest number wins ties.
        uint32_t youngest = UINT32_MAX;
        // Picks the smallest age since press, and the strict `<` keeps the lowest note on ties.
        // For example, with the counter at 300, note 60 pressed at 100 and note 64 at 200 have
        // ages 200 and 100, so 64 becomes current.
        for (int k = 0; k < 128; ++k)
        {
            if (noteCount_[k] <= 0)
                continue;
            uint32_t age = frameCounter_ - notePressTime_[k];
            if (age < youngest)
            {
                youngest = age;
                lastNote_ = k;
            }
        }
    }
    else if (type == 0xB0 && (message.data1 == 123 || message.data1 == 120))
    {
        // Controllers 123 (all notes off) and 120 (all sound off) drop every held note but leave
        // `lastNote_` unchanged.
        for (int& count : noteCount_)
            count = 0;
        heldCount_ = 0;
    }
}

void DelayLine::initialize(int delaySamples) noexcept
{
    // The ring is the smallest power of two strictly above the delay, so `size_` is at most twice
    // the delay. For example, a delay of 1074 gives 2048 with mask 2047. `index_` starts at the
    // mask, so the first write lands at 0.
    delay_ = std::max(delaySamples, 1);
    size_ = 1;
    while (size_ <= delay_)
        size_ *= 2;
    mask_ = size_ - 1;
    index_ = mask_;
    // Two copies of the ring, so any read of `delay` samples back is one contiguous stretch in the
    // second copy.
    ring_.resize(static_cast<size_t>(2 * size_));
    std::fill(ring_.begin(), ring_.end(), 0.0f);
}

void DelayLine::process(const float* input, float* output, int frames) noexcept
{
    // Whole runs at a time: a run is written into both halves of the ring and read back
    // `delay` samples behind, one contiguous stretch thanks to the doubled ring. A run never
    // passes the ring's wrap and never writes over samples it still has to read.
    float* ring = ring_.ptr();
    // A run never exceeds `size_ - delay_`, which is at most `delay_` because `size_ <= 2 *
    // delay_`, so its reads stay behind its own writes. With delay 1074 and size 2048, runs are at
    // most 974 samples, and a run starting at index 1800 is cut to 248 at the wrap.
    const int longest = size_ - delay_;
    for (int done = 0; done < frames;)
    {
        const int write = (index_ + 1) & mask_;
        int n = std::min(frames - done, longest);
        n = std::min(n, size_ - write);
        const size_t bytes = sizeof(float) * static_cast<size_t>(n);
        memcpy(ring + write, input + done, bytes);
        memcpy(ring + write + size_, input + done, bytes);
        // The read starts at `write + size - delay`, the mirrored position `delay` samples before
        // the first sample written in this run.
        memmove(output + done, ring + write + size_ - delay_, bytes);
        index_ = (write + n - 1) & mask_;
        done += n;
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters with their own text

void CutoffParameter::toStringN(char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    double v = lockedValue();
    // NaN shows the minimum, and other values are clamped and rounded to whole hertz.
    v = std::isnan(v) ? minValue() : std::clamp(v, minValue(), maxValue());
    snprintf(buffer, static_cast<size_t>(size), "%d", static_cast<int>(v + 0.5));
}

// Maps 0..100 along an exponential curve to bits: 0 gives t=1, s=50, b=0 and so 22.99 bits; 50
// gives s≈7.07, b≈0.859 and so ≈3.2 bits; 100 gives s=1, b=0.98 and so ≈0.46 bits.
float BitdepthParameter::bitsForValue(double value) noexcept
{
    float v = std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, 0.0, 100.0));
    float t = 1.0f + v * -0.01f;
    float s = std::pow(50.0f, t);
    float b = 1.0f + s * -0.02f;
    return (1.0f - std::max(0.0f, b)) * 22.99f;
}

void BitdepthParameter::toStringN(char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    snprintf(buffer, static_cast<size_t>(size), "%.1f bit", bitsForValue(lockedValue()));
}

// Same curve shape, giving a hold length in samples: 0 gives s≈23.148, b≈0 and so 1 sample, while
// 100 gives b=0.9568 and so 1/0.0432≈23.1 samples. The `max` keeps rounding at 0 from making b
// negative.
float QuantizeParameter::samplesForValue(double value) noexcept
{
    float v = std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, 0.0, 100.0));
    float t = 1.0f + v * -0.01f;
    float s = std::pow(23.148148f, t);
    float b = 1.0f + s * -0.0432f;
    return 1.0f / (1.0f - std::max(0.0f, b));
}

void QuantizeParameter::toStringN(char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    snprintf(buffer, static_cast<size_t>(size), "%.1f smp", samplesForValue(lockedValue()));
}

void scaleNotes(int root, bool minor, bool (&allowed)[12]) noexcept
{
    static constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
    const int* steps = minor ? kMinor : kMajor;
    for (bool& a : allowed)
        a = false;
    // Wraps any root, negative included, into 0..11. For example, root 9 minor marks 9, 11, 0, 2,
    // 4, 5 and 7.
    int base = ((root % 12) + 12) % 12;
    for (int k = 0; k < 7; ++k)
        allowed[(base + steps[k]) % 12] = true;
}

// ---------------------------------------------------------------------------------------------
// Identity, parameters, presets

SarvelloClient::SarvelloClient() noexcept
{
    initialize();
    // Caches typed pointers by parameter index; `floatValue` dereferences these without a check,
    // so it may only be called for indices that hold float parameters.
    for (int i = 0; i < kNumParams && i < numParams(); ++i)
        floatParams_[i] = dynamic_cast<tessix::FloatParameter*>(param(i));
    for (int k = 0; k < 12; ++k)
        allowParams_[k] = dynamic_cast<tessix::BoolParameter*>(param(kParamAllowC + k));
    // The destructor frees buffers only after the constructor got this far.
    constructed_ = true;
}

SarvelloClient::~SarvelloClient()
{
    if (constructed_)
    {
        freeBuffers();
        constructed_ = false;
    }
}

tessix::PluginInfo SarvelloClient::buildPluginInfo() noexcept
{
    tessix::PluginInfo info;
    info.vendorName = "Tavrin Audio";
    memcpy(info.vendorUniqueID, "Tavr", 4);
    info.vendorSupportEmail = "support@tavrin-audio.com";
    info.pluginName = "Sarvello 2";
    info.pluginHomepage = "https://tavrin-audio.com/sarvello/";
    memcpy(info.pluginUniqueID, "Kq47", 4);
    info.publicVersion = {2, 7, 0};
    info.hasGUI = true;
    info.isSynth = false;
    info.receivesMIDI = true;
    info.sendsMIDI = false;
    info.category = tessix::PluginCategory::effectPitch;
    info.vstBundleID = "com.tavrin-audio.sarvello2.vst";
    info.auBundleID = "com.tavrin-audio.sarvello2.au";
    info.aaxBundleID = "com.tavrin-audio.sarvello2.aax";
    return info;
}

tessix::Vec<tessix::LegalIO> SarvelloClient::buildLegalIO() noexcept
{
    tessix::Vec<tessix::LegalIO> io;
    // The accepted (inputs, outputs) channel pairs; `reset` clamps both counts to 0..2 in any
    // case.
    io.pushBack({1, 1});
    io.pushBack({2, 1});
    io.pushBack({1, 2});
    io.pushBack({2, 2});
    return io;
}

tessix::Vec<tessix::Parameter*> SarvelloClient::buildParameters() noexcept
{
    using namespace tessix;
    // Minus infinity as a minimum lets these gains reach a factor of 0 through `gainFromDb`.
    const double minusInf = -INFINITY;
    Vec<Parameter*> p;
    // Ids are pushed in order 0..37, so a parameter's position in the vector equals its id, which
    // the `p[index]` casts below rely on. The twelve Allow switches take ids 22..33.
    p.pushBack(mallocNew<GainParameter>(0, "Lead Gain", 6.0, 0.0));
    p.pushBack(mallocNew<GainParameter>(1, "2nd Sub Octave Amount", 0.0, minusInf));
    p.pushBack(mallocNew<GainParameter>(2, "2nd Sub Fifth Amount", 0.0, minusInf));
    p.pushBack(mallocNew<GainParameter>(3, "1st Sub Octave Amount", 0.0, minusInf));
    p.pushBack(mallocNew<GainParameter>(4, "1st Sub Fifth Amount", 0.0, minusInf));
    p.pushBack(mallocNew<LinearFloatParameter>(5, "Dry/Wet", "%", 0.0, 100.0, 100.0));
    p.pushBack(mallocNew<GainParameter>(6, "Dry Mix", 6.0, minusInf));
    p.pushBack(mallocNew<CutoffParameter>(7, "Low Cut Frequency", "Hz", 20.0, 900.0, 20.0));
    p.pushBack(mallocNew<GainParameter>(8, "Output Level", 6.0, 0.0));
    p.pushBack(mallocNew<BoolParameter>(9, "Placebo", "", false));
    p.pushBack(mallocNew<BitdepthParameter>(10, "Bitdepth", "", 0.0, 100.0, 0.0));
    p.pushBack(mallocNew<QuantizeParameter>(11, "Quantize", "", 0.0, 100.0, 0.0));
    p.pushBack(mallocNew<BoolParameter>(12, "Ring Mode", "", true));
    p.pushBack(mallocNew<IntegerParameter>(13, "Mod Octave", "oct", -1, 1, 0));
    p.pushBack(mallocNew<LinearFloatParameter>(14, "Mono Reduction", "", 0.0, 1.0, 0.0));
    p.pushBack(mallocNew<LinearFloatParameter>(15, "Pitch Shift", "st", -12.0, 12.0, 0.0));
    p.pushBack(mallocNew<LinearFloatParameter>(16, "Preserve Formants", "%", 0.0, 100.0, 0.0));
    p.pushBack(mallocNew<LinearFloatParameter>(17, "Correction", "%", 0.0, 100.0, 0.0));
    p.pushBack(mallocNew<LogFloatParameter>(18, "Pitch Smoothing", "ms", 1.0, 50.0, 1.0));
    p.pushBack(mallocNew<LogFloatParameter>(19, "Snap Range", "st", 0.1, 8.0, 8.0));
    p.pushBack(mallocNew<LogFloatParameter>(20, "Reference", "Hertz", 415.0, 466.0, 440.0));
    p.pushBack(mallocNew<LinearFloatParameter>(21, "Inertia", "%", 0.0, 100.0, 0.0));
    static constexpr const char* kAllowNames[12] = {"Allow C",  "Allow C#", "Allow D",  "Allow D#",
                                                    "Allow E",  "Allow F",  "Allow F#", "Allow G",
                                                    "Allow G#", "Allow A",  "Allow A#", "Allow B"};
    for (int k = 0; k < 12; ++k)
        p.pushBack(mallocNew<BoolParameter>(kParamAllowC + k, kAllowNames[k], "", true));
    p.pushBack(mallocNew<BoolParameter>(34, "Inv. 2nd Sub Octave", "", false));
    p.pushBack(mallocNew<BoolParameter>(35, "Inv. 2nd Sub Quint", "", false));
    p.pushBack(mallocNew<BoolParameter>(36, "Inv. 1st Sub Octave#", "", false));
    p.pushBack(mallocNew<BoolParameter>(37, "Inv. 1st Sub Quint", "", false));

    // Percent, bitdepth, quantize, formants, correction, reference and inertia show no decimals;
    // pitch smoothing shows one.
    for (int index : {5, 10, 11, 16, 17, 20, 21})
        static_cast<FloatParameter*>(p[static_cast<size_t>(index)])->setDisplayDecimals(0);
    static_cast<FloatParameter*>(p[kParamPitchSmoothing])->setDisplayDecimals(1);
    return p;
}

namespace
{

// The normalized values a factory preset sets; NaN leaves the parameter at its default.
struct PresetValues
{
    // NaN marks a field as unset; `addPreset` skips anything not finite.
    float leadGain = NAN;
    float dryWet = NAN;
    float dryMix = NAN;
    float lowCut = NAN;
    float outputLevel = NAN;
    float pitchShift = NAN;
    float formants = NAN;
    float correction = NAN;
    float smoothing = NAN;
    float inertia = NAN;
};

constexpr bool kAllNotes[12] = {true, true, true, true, true, true,
                                true, true, true, true, true, true};

} // namespace

tessix::Vec<tessix::Preset*> SarvelloClient::buildPresets() noexcept
{
    tessix::Vec<tessix::Preset*> presets;
    // Each preset starts from the default preset, overrides only its finite values and always
    // writes all twelve Allow switches.
    auto addPreset = [&](const char* name, const PresetValues& v, const bool(&allowed)[12])
    {
        tessix::Preset* preset = makeDefaultPreset();
        preset->setName(name);
        const std::pair<int, float> values[] = {{kParamLeadGain, v.leadGain},
                                                {kParamDryWet, v.dryWet},
                                                {kParamDryMix, v.dryMix},
                                                {kParamLowCutFrequency, v.lowCut},
                                                {kParamOutputLevel, v.outputLevel},
                                                {kParamPitchShift, v.pitchShift},
                                                {kParamPreserveFormants, v.formants},
                                                {kParamCorrection, v.correction},
                                                {kParamPitchSmoothing, v.smoothing},
                                                {kParamInertia, v.inertia}};
        for (auto [index, value] : values)
            if (std::isfinite(value))
                preset->setValue(index, value);
        for (int k = 0; k < 12; ++k)
            preset->setValue(kParamAllowC + k, allowed[k] ? 1.0f : 0.0f);
        presets.pushBack(preset);
    };

    addPreset("Default", {}, kAllNotes);
    addPreset("Robot Correct", {.correction = 1.0f, .inertia = 0.2f}, kAllNotes);
    static constexpr const char* kScaleNames[24] = {
        "Correct C major",  "Correct C# major", "Correct D major",  "Correct D# major",
        "Correct E major",  "Correct F major",  "Correct F# major", "Correct G major",
        "Correct G# major", "Correct A major",  "Correct A# major", "Correct B major",
        "Correct C minor",  "Correct C# minor", "Correct D minor",  "Correct D# minor",
        "Correct E minor",  "Correct F minor",  "Correct F# minor", "Correct G minor",
        "Correct G# minor", "Correct A minor",  "Correct A# minor", "Correct B minor"};
    for (int s = 0; s < 24; ++s)
    {
        bool allowed[12];
        // Indices 0..11 are major scales on C..B, and 12..23 the minor scales on the same roots.
        scaleNotes(s % 12, s >= 12, allowed);
        addPreset(kScaleNames[s],
                  {.formants = 0.9f, .correction = 1.0f, .smoothing = 0.5f, .inertia = 0.2f},
                  allowed);
    }
    addPreset("Add Sub Quint",
              {.leadGain = 0.6f, .dryMix = 0.6f, .pitchShift = 0.291666f, .formants = 0.2f},
              kAllNotes);
    addPreset(
        "Simple Octaver",
        {.leadGain = 0.3f, .dryMix = 0.66f, .lowCut = 0.3f, .pitchShift = 0.0f, .formants = 1.0f},
        kAllNotes);
    addPreset("Tuner Doubler",
              {.leadGain = 0.5f,
               .dryWet = 0.9f,
               .dryMix = 0.7f,
               .lowCut = 0.25f,
               .pitchShift = 0.5004f,
               .formants = 0.0f,
               .correction = 1.0f,
               .smoothing = 0.7f,
               .inertia = 0.25f},
              kAllNotes);
    addPreset("Younger Speech", {.pitchShift = 0.55f}, kAllNotes);
    return presets;
}

tessix::IGraphics* SarvelloClient::createGraphics() noexcept
{
    return tessix::mallocNew<SarvelloGUI>(this);
}

int SarvelloClient::latencySamples(double sampleRate) noexcept
{
    return latencyForRate(sampleRate);
}

float SarvelloClient::tailSizeInSeconds() noexcept
{
    // Equal to `kSilenceSeconds`, the silence the gate lets through before processing stops.
    return 0.8f;
}

int SarvelloClient::maxFramesInProcess() noexcept
{
    return 512;
}

// ---------------------------------------------------------------------------------------------
// Reset

namespace
{

void sizeBuffer(tessix::Vec<float>& buffer, int frames) noexcept
{
    // A size of zero or less releases the buffer; otherwise it is resized and zeroed, so no stale
    // audio survives a reset.
    if (frames <= 0)
    {
        buffer = tessix::Vec<float>();
        return;
    }
    buffer.resize(static_cast<size_t>(frames));
    std::fill(buffer.begin(), buffer.end(), 0.0f);
}

} // namespace

void SarvelloClient::reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept
{
    double rate = 44100.0;
    // A non-finite or non-positive rate falls back to 44100 Hz; others are clamped to the client's
    // supported range.
    if (std::isfinite(sampleRate) && sampleRate > 0.0)
        rate =
            std::clamp(sampleRate, tessix::Client::kMinSampleRate, tessix::Client::kMaxSampleRate);
    sampleRate_ = static_cast<float>(rate);
    numInputs_ = std::clamp(numInputs, 0, 2);
    numOutputs_ = std::clamp(numOutputs, 0, 2);
    // At least one channel is processed even with no inputs; `copyInputs` then feeds it zeros.
    channels_ = std::max(numInputs_, 1);
    maxFrames_ = std::max(maxFrames, 0);

    pitch_.initialize(sampleRate_, maxFrames_);
    for (int c = 0; c < 2; ++c)
    {
        lowCut_[c].initialize(sampleRate_);
        hilbert_[c].initialize(sampleRate_);
    }
    retuner_.initialize(sampleRate_, maxFrames_, channels_);
    notes_.clear();
    for (QuadratureOscillator& tone : tones_)
        tone.initialize(sampleRate_);

    // The gains move once per chunk; this is their coefficient for a chunk of 512 frames
    // (a 50 ms time constant).
    double chunksPerSecond = static_cast<double>(sampleRate_ / 512.0f);
    // At 44100 Hz there are ≈86.13 chunks per second, so the coefficient is 1 - exp(-1/4.307) ≈
    // 0.207 per 512-frame chunk.
    smootherCoefficient512_ = static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * chunksPerSecond)));
    // -1 values force `moveSmoothers` and the low-cut cache to recompute on the first chunk.
    cachedChunkFrames_ = -1;
    cachedLowCutHz_ = -1.0f;
    for (Memo& memo : gainMemos_)
        memo = Memo{};
    pitchRatioMemo_ = Memo{};
    static constexpr float kInitialValues[kNumSmoothers] = {1.0f, 0.0f, 0.0f, 0.0f,
                                                            0.0f, 1.0f, 0.5f, 0.0f};
    for (int k = 0; k < kNumSmoothers; ++k)
        smoothers_[k] = {kInitialValues[k], smootherCoefficient512_, smootherCoefficient512_};
    // Confidence rises at once and falls with a 66 ms time constant.
    confidenceSmoother_ = {0.0f, 1.0f, static_cast<float>(1.0 - std::exp(-1.0 / (rate * 0.066)))};

    sizeBuffer(detectorInput_, maxFrames_);
    sizeBuffer(frequency_, maxFrames_);
    sizeBuffer(confidence_, maxFrames_);
    // One note per 16 samples, rounded up: 512 frames need 32 entries and 100 frames need 7.
    sizeBuffer(noteBuffer_, maxFrames_ >= 1 ? (maxFrames_ + 15) / 16 : 0);
    const int latency = latencyForRate(rate);
    for (int c = 0; c < 2; ++c)
    {
        // Buffers of an unused second channel are released.
        int frames = c < channels_ ? maxFrames_ : 0;
        for (tessix::Vec<float>* buffer : {&input_[c], &work_[c], &subVoice_[c], &output_[c],
                                           &spareA_[c], &spareB_[c], &dryDelayed_[c]})
            sizeBuffer(*buffer, frames);
        if (c < channels_)
            dryDelay_[c].initialize(latency);
    }

    silentFrames_ = 0;
    // Silence limit in samples, for example 38400 at 48000 Hz.
    silenceLimit_ = static_cast<int64_t>(rate * kSilenceSeconds + 0.5);
    lastChunkSkipped_ = false;
    feed_ = EditorFeed{};
}

void SarvelloClient::freeBuffers() noexcept
{
    for (tessix::Vec<float>* buffer : {&detectorInput_, &frequency_, &confidence_, &noteBuffer_})
        *buffer = tessix::Vec<float>();
    for (int c = 0; c < 2; ++c)
        for (tessix::Vec<float>* buffer : {&input_[c], &work_[c], &subVoice_[c], &output_[c],
                                           &spareA_[c], &spareB_[c], &dryDelayed_[c]})
            *buffer = tessix::Vec<float>();
}

// ---------------------------------------------------------------------------------------------
// Processing

struct SarvelloClient::ChunkParams
{
    float wet;
    float targets[kNumSmoothers];
    float correction;
    float pitchRatio;
    float smoothingSeconds;
    float snapRange;
    float inertia;
    float referenceOffset;
    float formants;
    float lowCutHz;
    bool allowed[12];
};

float SarvelloClient::floatValue(int index) const noexcept
{
    const tessix::FloatParameter* p = floatParams_[index];
    double v = p->value();
    if (std::isnan(v))
        v = p->defaultValue();
    return static_cast<float>(std::clamp(v, p->minValue(), p->maxValue()));
}

SarvelloClient::ChunkParams SarvelloClient::readParams() noexcept
{
    auto remembered = [](Memo& memo, float input, auto function)
    {
        // Recomputes only when the input changes; because NaN never equals itself, a NaN input is
        // recomputed on every call.
        if (!memo.valid || !(input == memo.input)) // NaN is never remembered
        {
            memo.input = input;
            memo.output = function(input);
            memo.valid = true;
        }
        return memo.output;
    };
    auto gain = [this, &remembered](int smoother, float db)
    { return remembered(gainMemos_[smoother], db, gainFromDb); };

    ChunkParams p;
    const float wet = floatValue(kParamDryWet) * 0.01f;
    p.wet = wet;
    // Lead and output scale the decibel value by wet before conversion, so wet 0 gives 0 dB, a
    // factor of 1. The sub and dry gains are multiplied by wet after conversion.
    p.targets[kLead] = gain(kLead, floatValue(kParamLeadGain) * wet);
    p.targets[kSub2Octave] = gain(kSub2Octave, floatValue(kParamSub2OctaveAmount)) * wet;
    p.targets[kSub2Fifth] = gain(kSub2Fifth, floatValue(kParamSub2FifthAmount)) * wet;
    p.targets[kSub1Octave] = gain(kSub1Octave, floatValue(kParamSub1OctaveAmount)) * wet;
    p.targets[kSub1Fifth] = gain(kSub1Fifth, floatValue(kParamSub1FifthAmount)) * wet;
    p.targets[kOutput] = gain(kOutput, floatValue(kParamOutputLevel) * wet);
    p.targets[kMono] = floatValue(kParamMonoReduction);
    p.targets[kDry] = gain(kDry, floatValue(kParamDryMix)) * wet;

    p.correction = floatValue(kParamCorrection) * 0.01f * wet;
    // Semitones times wet, divided by 12, then raised as a power of two: +12 st at full wet gives
    // 2.0, and -5 st gives ≈0.749.
    p.pitchRatio =
        remembered(pitchRatioMemo_, floatValue(kParamPitchShift) * wet * kSemitoneToOctave,
                   [](float octaves) { return std::exp2(octaves); });
    p.smoothingSeconds = floatValue(kParamPitchSmoothing) * 0.001f;
    p.snapRange = floatValue(kParamSnapRange);
    p.inertia = floatValue(kParamInertia) * 0.01f;
    const float reference = floatValue(kParamReference);
    // Recomputed only when the reference changes. The offset is 12·log2(ref/440) semitones, so 466
    // Hz gives ≈+0.99 and 415 Hz gives ≈-1.01; the long-double sum through 69 is rounded before 69
    // is taken off.
    if (reference != cachedReference_)
    {
        long double r = reference;
        cachedReference_ = reference;
        cachedReferenceOffset_ = static_cast<float>(69.0L + 12.0L * std::log2(r / 440.0L)) - 69.0f;
    }
    p.referenceOffset = cachedReferenceOffset_;
    p.formants = floatValue(kParamPreserveFormants) * 0.01f;
    const float dryShare = 1.0f - wet;
    // Blends toward 20 Hz as wet falls. With wet 0.5 and a 200 Hz setting the cutoff is 110 Hz,
    // and with wet 0 it is 20 Hz, where the filter is bypassed.
    p.lowCutHz = (1.0f - dryShare) * floatValue(kParamLowCutFrequency) + dryShare * kMinLowCutHz;
    for (int k = 0; k < 12; ++k)
        p.allowed[k] = allowParams_[k]->value();
    return p;
}

void SarvelloClient::moveSmoothers(const ChunkParams& p, int frames) noexcept
{
    // The glide is defined per 512-frame chunk; shorter chunks move by the matching fraction
    // of it, so the time constant does not depend on how the host splits its blocks.
    if (frames != cachedChunkFrames_)
    {
        cachedChunkFrames_ = frames;
        cachedChunkCoefficient_ = smootherCoefficient512_;
        if (frames != 512)
        {
            // For a chunk of n frames the coefficient is 1 - (1 - c512)^(n/512). With c512 = 0.207
            // and n = 256 this gives 1 - 0.793^0.5 ≈ 0.109, and two such chunks move as far as one
            // 512-frame chunk.
            double perChunk = std::log1p(-static_cast<double>(smootherCoefficient512_));
            cachedChunkCoefficient_ = static_cast<float>(-std::expm1(perChunk * frames / 512.0));
        }
    }
    const float coefficient = cachedChunkCoefficient_;
    for (int k = 0; k < kNumSmoothers; ++k)
        smoothers_[k].moveToward(p.targets[k], coefficient, coefficient);
}

void SarvelloClient::processMidiMessages(int frames) noexcept
{
    // Applies the messages due within the slice, then advances the note clock by the slice length,
    // so press times are measured in samples.
    const tessix::Vec<tessix::MidiMessage>& due = incomingMidi().takeDueMessages(frames);
    for (const tessix::MidiMessage& message : due)
        notes_.apply(message);
    notes_.advance(frames);
}

void SarvelloClient::resolveMidi(int frames) noexcept
{
    float* notes = noteBuffer_.ptr();
    // Each entry is the note held at the end of its 16-sample slice. For example, 100 frames give
    // six full slices and one of 4, seven entries in all, which fits the buffer size set in
    // `reset`.
    const int fullSlices = frames / 16;
    for (int s = 0; s < fullSlices; ++s)
    {
        processMidiMessages(16);
        notes[s] = static_cast<float>(notes_.currentNote());
    }
    if (frames % 16 > 0)
    {
        processMidiMessages(frames % 16);
        notes[fullSlices] = static_cast<float>(notes_.currentNote());
    }
}

bool SarvelloClient::copyInputs(const float** inputs, int frames) noexcept
{
    int anyNonZero = 0;
    for (int c = 0; c < channels_; ++c)
    {
        float* dst = input_[c].ptr();
        // Without a matching input, channel 0 is reused; with no inputs at all the channel is
        // filled with zeros.
        const float* src = c < numInputs_ ? inputs[c] : (numInputs_ > 0 ? inputs[0] : nullptr);
        if (src == nullptr)
        {
            std::fill(dst, dst + frames, 0.0f);
            continue;
        }
        // Branch-free, so that the loop runs a vector at a time.
        for (int i = 0; i < frames; ++i)
        {
            const float x = src[i];
            anyNonZero |= x != 0.0f; // NaN counts as sound for the silence gate
            const float limited = std::min(std::max(x, -kMaxInputMagnitude), kMaxInputMagnitude);
            // `x - x` is 0 only for finite x, so infinities and NaN become silence, while finite
            // samples are clamped to ±1000.
            dst[i] = x - x == 0.0f ? limited : 0.0f; // finite, or silence
        }
    }
    return anyNonZero != 0;
}

void SarvelloClient::runPitchEngine(const ChunkParams& p, int n) noexcept
{
    const float* in0 = input_[0].ptr();
    const float* in1 = input_[channels_ > 1 ? 1 : 0].ptr();
    float* det = detectorInput_.ptr();
    float* frequency = frequency_.ptr();
    float* confidence = confidence_.ptr();
    const float mono = smoothers_[kMono].current;
    for (int i = 0; i < n; ++i)
        det[i] = in1[i] * mono + in0[i] * (1.0f - mono);
    pitch_.nextBuffer(det, frequency, confidence, n);

    for (int c = 0; c < channels_; ++c)
        dryDelay_[c].process(input_[c].ptr(), dryDelayed_[c].ptr(), n);
    GainSmoother smoother = confidenceSmoother_; // a local, so the stores below cannot alias it
    // Confidence rises at once and falls with the 66 ms time constant, sample by sample; the state
    // is copied back afterwards so it carries across chunks.
    for (int i = 0; i < n; ++i)
    {
        smoother.moveToward(confidence[i]);
        confidence[i] = smoother.current;
    }
    confidenceSmoother_ = smoother;

    float* channels[2] = {work_[0].ptr(), work_[1].ptr()};
    // The retuner and the low cut both work in place on `work_`, so `input_` stays unfiltered for
    // the dry delay and for the next chunk's detector.
    for (int c = 0; c < channels_; ++c)
        memcpy(channels[c], input_[c].ptr(), sizeof(float) * static_cast<size_t>(n));
    RetunerResult result = retuner_.nextBuffer(
        channels, n, p.correction, p.pitchRatio, p.smoothingSeconds, p.snapRange, p.inertia,
        frequency, confidence, p.allowed, p.referenceOffset, p.formants, noteBuffer_.ptr());

    // Coefficients are rebuilt only when the cutoff changes; at or below 20.1 Hz the identity
    // filter is used.
    if (!(p.lowCutHz == cachedLowCutHz_))
    {
        cachedLowCutHz_ = p.lowCutHz;
        cachedLowCut_ = p.lowCutHz > kLowCutBypassHz
                            ? tavrin::BiquadCoefficients::highPass(p.lowCutHz, sampleRate_)
                            : tavrin::BiquadCoefficients::identity();
    }
    const tavrin::BiquadCoefficients& target = cachedLowCut_;
    for (int c = 0; c < channels_; ++c)
    {
        lowCut_[c].nextBuffer(channels[c], channels[c], n, target);
        // `subVoice_` is cleared every chunk here; `mix` weights it by confidence.
        std::fill(subVoice_[c].ptr(), subVoice_[c].ptr() + n, 0.0f);
    }
    feed_.inputHz = result.inputHz;
    feed_.confidence = result.confidence;
    feed_.outputHz = result.outputHz;
}

void SarvelloClient::mix(int n) noexcept
{
    const float lead = smoothers_[kLead].current;
    const float subs = smoothers_[kSub1Octave].current + smoothers_[kSub1Fifth].current +
                       smoothers_[kSub2Octave].current + smoothers_[kSub2Fifth].current;
    const float out = smoothers_[kOutput].current;
    const float dry = smoothers_[kDry].current;
    const float* k = confidence_.ptr();
    for (int c = 0; c < channels_; ++c)
    {
        const float* w = work_[c].ptr();
        const float* v = subVoice_[c].ptr();
        const float* d = dryDelayed_[c].ptr();
        float* o = output_[c].ptr();
        float probe = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            // The sub gains act on the retuned signal in proportion to (1 - confidence),
            // `subVoice_` in proportion to confidence, and lead scales the retuned signal
            // directly. The delayed dry signal is added only when its gain is positive.
            float wet = (1.0f - k[i]) * w[i] * subs * 0.75f + v[i] * k[i] + lead * w[i];
            o[i] = dry > 0.0f ? (d[i] * dry + wet) * out : wet * out;
            probe += o[i] * 0.0f; // becomes NaN when any sample is not finite
        }
        // The probe stays 0 while every sample is finite, so the cleanup loop runs only when a NaN
        // or infinity appeared.
        if (!std::isfinite(probe))
            for (int i = 0; i < n; ++i)
                o[i] = std::isfinite(o[i]) ? o[i] : 0.0f;
    }
}

void SarvelloClient::writeOutputs(float** outputs, int n) noexcept
{
    if (n <= 0)
        return;
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);
    if (numOutputs_ >= 1)
        memcpy(outputs[0], output_[0].ptr(), bytes);
    if (numOutputs_ >= 2)
    {
        // The second output carries channel 1 only for stereo input; otherwise it duplicates
        // channel 0.
        const int source = numInputs_ == 2 ? 1 : 0;
        memcpy(outputs[1], output_[source].ptr(), bytes);
    }
}

void SarvelloClient::handOffToEditor(int frames) noexcept
{
    // The MIDI note is recorded even when the editor cannot be borrowed.
    feed_.midiNote = static_cast<float>(notes_.currentNote());
    if (!tryBorrowGraphics())
        return;
    // The flag is only ever 1 while an editor made by `createGraphics` exists, and the
    // client's destructor waits for it before destroying the editor.
    if (auto* gui = static_cast<SarvelloGUI*>(graphics()))
        gui->fetchProcessedData(output_[0].ptr(), frames, sampleRate_, feed_.inputHz,
                                feed_.confidence, feed_.outputHz, feed_.midiNote);
    releaseGraphics();
}

void SarvelloClient::processChunk(const float** inputs, float** outputs, int n) noexcept
{
    resolveMidi(n);
    const ChunkParams p = readParams();
    moveSmoothers(p, n);

    const bool sound = copyInputs(inputs, n);
    bool process = true;
    // Any sound resets the counter. Silent chunks keep processing until `silenceLimit_` samples
    // have passed; at 48000 Hz with 512-frame chunks, 75 silent chunks are processed and the 76th
    // is skipped. An empty chunk counts as silent but adds nothing.
    if (n >= 1 && sound)
        silentFrames_ = 0;
    else
    {
        process = silentFrames_ < silenceLimit_;
        if (process)
            silentFrames_ += std::max(n, 0);
    }
    lastChunkSkipped_ = !process;

    if (process)
    {
        if (n > 0)
        {
            runPitchEngine(p, n);
            mix(n);
        }
    }
    else
    {
        for (int c = 0; c < channels_; ++c)
            std::fill(output_[c].ptr(), output_[c].ptr() + n, 0.0f);
        // While skipped, the editor sees 100 Hz with zero confidence.
        feed_.inputHz = 100.0f;
        feed_.outputHz = 100.0f;
        feed_.confidence = 0.0f;
    }
    handOffToEditor(n);
    writeOutputs(outputs, n);
}

void SarvelloClient::processAudio(const float** inputs, float** outputs, int frames,
                                  tessix::TimeInfo timeInfo) noexcept
{
    (void)timeInfo;
    if (frames <= maxFrames_)
    {
        // Negative frame counts become 0. They always take this branch, because `maxFrames_` is
        // never negative.
        processChunk(inputs, outputs, std::max(frames, 0));
        return;
    }
    // Local pointer copies are advanced per chunk, so the host's arrays are left untouched.
    const float* in[2] = {};
    float* out[2] = {};
    for (int c = 0; c < numInputs_; ++c)
        in[c] = inputs[c];
    for (int c = 0; c < numOutputs_; ++c)
        out[c] = outputs[c];
    if (maxFrames_ <= 0)
    {
        // Nothing was sized for audio: silence.
        for (int c = 0; c < numOutputs_; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
        return;
    }
    // For example, 1300 frames with `maxFrames_` 512 run as chunks of 512, 512 and 276.
    for (int done = 0; done < frames; done += maxFrames_)
    {
        const int n = std::min(maxFrames_, frames - done);
        processChunk(in, out, n);
        for (int c = 0; c < numInputs_; ++c)
            in[c] += n;
        for (int c = 0; c < numOutputs_; ++c)
            out[c] += n;
    }
}

bool SarvelloClient::stateIsFinite() const noexcept
{
    // Reports whether every smoother, both channels' filters and the detector's held frequency are
    // finite.
    for (const GainSmoother& s : smoothers_)
        if (!std::isfinite(s.current))
            return false;
    if (!std::isfinite(confidenceSmoother_.current))
        return false;
    for (int c = 0; c < 2; ++c)
        if (!lowCut_[c].isFinite() || !hilbert_[c].isFinite())
            return false;
    return std::isfinite(pitch_.heldFrequency);
}

} // namespace sarvello
