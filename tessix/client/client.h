#pragma once
/// `Client`: the host-independent plug-in, the one object that every format binding creates,
/// configures and drives. A concrete plug-in derives from it, supplies the `build` operations
/// and the signal processing, and calls `initialize()` at the end of its constructor.
///
/// Host input is checked where it enters: a parameter index outside the list, a non-finite
/// parameter value, malformed MIDI, a negative MIDI offset, a non-positive or non-finite
/// sample rate and a non-positive block size are ignored or clamped (see each operation), and
/// `processAudio` never sees more frames or channels than the last reset announced.

#include <atomic>
#include <cstdint>

#include "tessix/client/daw.h"
#include "tessix/client/graphics.h"
#include "tessix/client/midi.h"
#include "tessix/client/plugininfo.h"
#include "tessix/core/sync.h"
#include "tessix/core/vec.h"

namespace tessix {

class Parameter;
class Preset;
class PresetBank;

/// What a binding offers the client; one implementation per binding.
class IHostCommand
{
public:
    virtual ~IHostCommand() = default;
    /// The user starts changing parameter `paramIndex` in the editor. [ui-thread]
    virtual void beginParamEdit(int paramIndex) = 0;
    /// The editor set parameter `paramIndex` to `normalized`. [ui-thread]
    virtual void paramAutomate(int paramIndex, float normalized) = 0;
    /// The user is done changing parameter `paramIndex`. [ui-thread]
    virtual void endParamEdit(int paramIndex) = 0;
    /// Asks the host to resize the editor window; true when it accepted. [ui-thread]
    virtual bool requestResize(int width, int height) = 0;
    /// The host application. [any-thread]
    virtual DAW getDAW() = 0;
    /// The binding's format. [any-thread]
    virtual PluginFormat getPluginFormat() = 0;
};

/// Host transport for one block.
struct TimeInfo
{
    /// Beats per minute.
    double tempo = 120.0;
    /// Position of the block's first frame, in samples.
    int64_t samplePosition = 0;
    bool isPlaying = false;
};

/// Base of every plug-in.
class Client : public IClient
{
public:
    /// Sample rates that `resetFromHost` passes on; a finite positive rate outside is clamped.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 384000.0;
    /// Largest block `resetFromHost` passes on when the plug-in sets no smaller limit; a
    /// block size of 0 or less counts as this.
    static constexpr int kMaxHostFrames = 65536;

    Client() noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    /// Waits until the audio thread has handed the editor back, then destroys the editor, the
    /// preset bank and the parameters. [main-thread]
    ~Client() override;

    /// Sets parameter `index` from the host (`Parameter::setFromHost`). An index outside the
    /// list and a non-finite value are ignored. [any-thread]
    virtual void setParameterFromHost(int index, float normalized) noexcept;
    /// Makes the editor; null when the plug-in has none. Use `getOrCreateGraphics`. [ui-thread]
    virtual IGraphics* createGraphics() noexcept;
    /// Queues a MIDI message to the host; `offset` is relative to the start of the current
    /// `processAudio` call. Dropped when the queue is full. [audio-thread]
    virtual void sendMIDIMessage(MidiMessage message) noexcept;
    /// Queues messages from the editor for the host; ignored unless `info().sendsMIDI`.
    /// [ui-thread, allocates]
    virtual void sendMIDIMessagesFromUI(const MidiMessage* messages, int count) noexcept;
    /// Prepares the processing for a sample rate (within [kMinSampleRate, kMaxSampleRate]),
    /// a largest chunk of `maxFrames` >= 1 frames and the channel counts (within the legal
    /// layouts' maxima). Called only by `resetFromHost`. [audio-thread, allocates]
    virtual void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept;
    /// Latency the processing adds at `sampleRate`, in samples. [any-thread]
    virtual int latencySamples(double sampleRate) noexcept;
    /// How long the output may ring after the input stops, in seconds. [any-thread]
    virtual float tailSizeInSeconds() noexcept;
    /// Largest chunk `processAudio` accepts; 0 = any size. [any-thread]
    virtual int maxFramesInProcess() noexcept;
    /// The signal processing on one chunk of at most the last reset's `maxFrames` frames,
    /// with that reset's channel counts. Called only by `processAudioFromHost`. [audio-thread]
    virtual void processAudio(const float** inputs, float** outputs, int frames,
                              TimeInfo timeInfo) noexcept = 0;
    /// Queues a MIDI message from the host; `offset` is relative to the start of the next
    /// block. Malformed messages (no status byte, a data byte above 127) are dropped; the
    /// offset is clamped to [0, largest host block - 1]. [audio-thread]
    virtual void enqueueMIDIFromHost(MidiMessage message) noexcept;
    /// Processes one host block: runs `processAudio` on chunks of at most
    /// `maxFramesInProcess()` frames (one call when it is 0 or `noSplit`), and never more
    /// than the last reset's `maxFrames`, advancing the channel pointers in place (only the
    /// last reset's channel counts) and the sample position. Does nothing before the first
    /// reset. Clears `midiOutput()` first and fills it with the outgoing messages due in this
    /// block, offsets relative to its start. [audio-thread]
    virtual void processAudioFromHost(const float** inputs, float** outputs, int frames,
                                      TimeInfo timeInfo, bool noSplit) noexcept;
    /// Clears both MIDI queues and calls `reset` with checked values: a non-finite or
    /// non-positive sample rate ignores the whole call; other rates are clamped to
    /// [kMinSampleRate, kMaxSampleRate]; `maxFrames` <= 0 counts as kMaxHostFrames and is
    /// capped there, then lowered to `maxFramesInProcess()` when that is not 0; channel
    /// counts are clamped to [0, maxInputs()] and [0, maxOutputs()]. [audio-thread, allocates]
    virtual void resetFromHost(double sampleRate, int maxFrames, int numInputs,
                               int numOutputs) noexcept;
    /// Forwards to the host command; false when there is none. [ui-thread]
    bool requestResize(int width, int height) override;
    /// Forwards to the host command; `DAW::unknown` when there is none. [any-thread]
    DAW getDAW() override;
    /// Forwards to the host command; `PluginFormat::vst2` when there is none. [any-thread]
    PluginFormat getPluginFormat() override;
    /// New parameters, index i at position i; the client owns them. [main-thread, allocates]
    virtual Vec<Parameter*> buildParameters() noexcept;
    /// New presets; the preset bank owns them. Runs after `buildParameters`.
    /// [main-thread, allocates]
    virtual Vec<Preset*> buildPresets() noexcept;
    /// The plug-in's identity. [main-thread]
    virtual PluginInfo buildPluginInfo() noexcept = 0;
    /// The accepted channel layouts. [main-thread, allocates]
    virtual Vec<LegalIO> buildLegalIO() noexcept = 0;

    /// A preset named "Default" holding every parameter's normalized default.
    /// [main-thread, allocates]
    Preset* makeDefaultPreset() noexcept;

    /// The binding's host command; set by the binding right after construction.
    void setHostCommand(IHostCommand* hostCommand) noexcept { hostCommand_ = hostCommand; }
    IHostCommand* hostCommand() const noexcept { return hostCommand_; }

    const PluginInfo& info() const noexcept { return info_; }
    int numParams() const noexcept { return static_cast<int>(params_.length()); }
    /// Parameter `index`, or null when there is none. [any-thread]
    Parameter* param(int index) noexcept;
    Parameter** params() noexcept { return params_.ptr(); }
    PresetBank& presetBank() noexcept { return *presetBank_; }
    int numLegalIOs() const noexcept { return static_cast<int>(legalIOs_.length()); }
    const LegalIO* legalIOs() const noexcept { return legalIOs_.ptr(); }
    /// True when (numInputs, numOutputs) is one of the legal layouts.
    bool isLegalIO(int numInputs, int numOutputs) const noexcept;
    /// Largest input count and largest output count of the legal layouts, each on its own.
    int maxInputs() const noexcept { return maxInputs_; }
    int maxOutputs() const noexcept { return maxOutputs_; }

    /// The editor; null until `getOrCreateGraphics` made it. [ui-thread]
    IGraphics* graphics() noexcept { return graphics_; }
    /// Makes the editor on the first call (when `info().hasGUI`), stores it and lends it to the
    /// audio thread (`graphicsAvailable` = 1); later calls return the same editor. The caller
    /// serialises calls. [ui-thread]
    IGraphics* getOrCreateGraphics() noexcept;
    /// The one-byte hand-off flag: 1 = editor present and free. [any-thread]
    std::atomic<uint8_t>& graphicsAvailable() noexcept { return graphicsAvailable_; }
    /// Takes the editor from 1 to 0 without waiting; true when it was taken (then call
    /// `releaseGraphics`). [any-thread]
    bool tryBorrowGraphics() noexcept;
    /// Hands the editor back after a successful `tryBorrowGraphics`. [any-thread]
    void releaseGraphics() noexcept;

    /// Outgoing MIDI of the last `processAudioFromHost` call, offsets relative to its block.
    /// [audio-thread]
    const Vec<MidiMessage>& midiOutput() const noexcept { return midiOutput_; }

    /// Values the last accepted reset passed to `reset` (0 before the first one).
    double resetSampleRate() const noexcept { return resetSampleRate_; }
    int resetMaxFrames() const noexcept { return resetMaxFrames_; }
    int resetNumInputs() const noexcept { return resetNumInputs_; }
    int resetNumOutputs() const noexcept { return resetNumOutputs_; }

protected:
    /// Builds everything in this order: info, layouts, parameters (each gets this client),
    /// presets (into the bank, current preset 0), the cached `maxFramesInProcess`, the
    /// layouts' maxima, the MIDI queues and, when the plug-in sends MIDI, the editor's MIDI
    /// lock. The concrete plug-in calls it once, last in its constructor. [main-thread]
    void initialize() noexcept;

    /// MIDI from the host, for `processAudio` (`takeDueMessages` per slice). [audio-thread]
    MidiQueue& incomingMidi() noexcept { return midiIn_; }

private:
    void moveMidiFromUI() noexcept;
    void runChunk(const float** inputs, float** outputs, int frames, TimeInfo timeInfo,
                  int32_t chunkStart) noexcept;

    IGraphics* graphics_ = nullptr;
    std::atomic<uint8_t> graphicsAvailable_{0};
    IHostCommand* hostCommand_ = nullptr;
    PluginInfo info_;
    Vec<Parameter*> params_;
    PresetBank* presetBank_ = nullptr;
    Vec<LegalIO> legalIOs_;
    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
    int32_t maxFramesInProcess_ = 0;
    MidiQueue midiIn_;
    MidiQueue midiOut_;
    UncheckedMutex midiFromUIMutex_;
    Vec<MidiMessage> midiFromUI_;
    Vec<MidiMessage> midiOutput_;

    bool hasBeenReset_ = false;
    double resetSampleRate_ = 0;
    int32_t resetMaxFrames_ = 0;
    int32_t resetNumInputs_ = 0;
    int32_t resetNumOutputs_ = 0;
    int32_t hostMaxFrames_ = 0;
};

} // namespace tessix
