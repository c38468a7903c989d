#pragma once
/// `VST2Client`: the one object behind each effect record that a VST2 host gets from the entry
/// point. It embeds the record, answers the dispatcher, the parameter callbacks and the audio
/// callbacks, and owns its plug-in client. `VSTHostFromClientPOV` turns the client's requests
/// (edit gestures, resize, host name) into calls of the host callback.
///
/// Threads: the host's UI thread calls the dispatcher as a rule; its audio thread calls the
/// audio callbacks. Everything the audio thread must see (rate, block size, channel layout,
/// switching off, MIDI) travels as a `VST2AudioThreadMessage` through a bounded queue that the
/// audio thread drains at the start of each callback without waiting. A settings message
/// carries the whole setting, so of settings messages that follow one another in the queue
/// only the last is applied (MIDI between them keeps its place). Nothing ever waits for room
/// in the queue: MIDI beyond its capacity is dropped (and counted), and a settings message
/// pushes out the oldest message instead.
///
/// Host input is checked where it enters: opcodes are compared unsigned, every index,
/// program number, pointer, text, block size, rate, chunk and speaker count is checked before
/// use, text answers stay within the published limits, host buffer counts never exceed the
/// record's channel counts, and any host block is worked through in pieces of the scratch size.

#include <atomic>
#include <cmath>
#include <cstdint>

#include "tessix/client/client.h"
#include "tessix/core/lockedqueue.h"
#include "tessix/core/sync.h"
#include "tessix/core/vec.h"
#include "tessix/vst2/vst2api.h"

namespace tessix
{

/// One message from the dispatcher's thread to the audio thread.
struct VST2AudioThreadMessage
{
    static constexpr int32_t kReset = 0;
    static constexpr int32_t kMidi = 1;

    int32_t type = kReset;
    int32_t maxFrames = 0;   // the host's largest block (reset)
    float sampleRate = NAN;  // (reset)
    int32_t hostInputs = 0;  // input count the host asked for (reset)
    int32_t hostOutputs = 0; // output count the host asked for (reset)
    int32_t usedInputs = 0;  // input count of the chosen layout (reset)
    int32_t usedOutputs = 0; // output count of the chosen layout (reset)
    MidiMessage midiMessage; // (MIDI)
};

/// The client's way to the host: every call of the host callback, each under the
/// floating-point guard, with the effect record as its first argument.
class VSTHostFromClientPOV final : public IHostCommand
{
public:
    /// `hostCallback` may be null: every call then answers 0.
    VSTHostFromClientPOV(vst2::AudioMasterCallback hostCallback, vst2::AEffect* effect) noexcept;

    /// audioMasterBeginEdit. [ui-thread]
    void beginParamEdit(int paramIndex) override;
    /// audioMasterAutomate with the value as option. [ui-thread]
    void paramAutomate(int paramIndex, float normalized) override;
    /// audioMasterEndEdit. [ui-thread]
    void endParamEdit(int paramIndex) override;
    /// audioMasterSizeWindow, when the host says it can ("sizeWindow") or is `DAW::live`;
    /// true when the host answered non-zero. [ui-thread]
    bool requestResize(int width, int height) override;
    /// The host from its product string (lower-cased); `DAW::unknown` unless it answers 1.
    /// [any-thread]
    DAW getDAW() override;
    PluginFormat getPluginFormat() override { return PluginFormat::vst2; }

    /// One call of the host callback under the floating-point guard. [any-thread]
    vst2::VstIntPtr call(int32_t opcode, int32_t index, vst2::VstIntPtr value, void* ptr,
                         float opt) noexcept;

private:
    vst2::AudioMasterCallback hostCallback_;
    vst2::AEffect* effect_;
};

class VST2Client
{
public:
    /// Capacity of the message queue.
    static constexpr uint32_t kQueueCapacity = 2048;
    /// Longest piece of a host block handed to the client at once; the scratch buffers never
    /// grow beyond it, whatever block size the host announces.
    static constexpr int32_t kMaxScratchFrames = 8192;
    /// Scratch size when the host announced a block size of 0.
    static constexpr int32_t kDefaultScratchFrames = 1024;
    /// The rate assumed until the host sets one.
    static constexpr float kDefaultSampleRate = 44100.0f;
    /// The block size assumed until the host sets one.
    static constexpr int32_t kDefaultBlockSize = 128;

    /// Takes ownership of `client`, fills the effect record, queues the first reset, installs
    /// the host command and, when the client wants MIDI, tells the host. [main-thread,
    /// allocates]
    VST2Client(vst2::AudioMasterCallback hostCallback, Client* client) noexcept;
    /// Destroys the client (and with it the editor), then everything else. [main-thread]
    ~VST2Client();
    VST2Client(const VST2Client&) = delete;
    VST2Client& operator=(const VST2Client&) = delete;

    /// The record handed to the host; its `object` is this. [any-thread]
    vst2::AEffect* effect() noexcept { return &effect_; }
    /// The object behind a record of ours, or null for null. [any-thread]
    static VST2Client* fromEffect(vst2::AEffect* effect) noexcept;

    /// Every dispatcher opcode that passes the ignore test (see vst2client.cpp).
    /// [ui-thread as a rule; effProcessEvents any-thread]
    vst2::VstIntPtr dispatcher(int32_t opcode, int32_t index, vst2::VstIntPtr value, void* ptr,
                               float opt) noexcept;
    /// Sets parameter `index` (others ignored). [any-thread]
    void setParameter(int32_t index, float value) noexcept;
    /// Parameter `index` normalized, 0 for others. [any-thread]
    float getParameter(int32_t index) noexcept;

    /// The audio callbacks (vst2process.cpp): replacing with 32-bit and 64-bit buffers, and
    /// accumulating. A null channel list or channel is read as silence and not written.
    /// [audio-thread]
    void processReplacing(float** inputs, float** outputs, int32_t frames) noexcept;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) noexcept;
    void process(float** inputs, float** outputs, int32_t frames) noexcept;

    Client& client() noexcept { return *client_; }
    VSTHostFromClientPOV& hostCommand() noexcept { return *hostCommand_; }
    /// Messages dropped because the queue was full (MIDI) or pushed out by a reset. [any-thread]
    uint32_t droppedMessages() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    /// The layout chosen for the host's last request. [ui-thread]
    int32_t chosenInputs() const noexcept { return chosenInputs_; }
    int32_t chosenOutputs() const noexcept { return chosenOutputs_; }
    /// The audio thread's piece size, 0 before the first reset. [audio-thread]
    int32_t scratchFrames() const noexcept { return scratchFrames_; }
    /// Frames processed since creation. [audio-thread]
    int64_t sampleCounter() const noexcept { return sampleCounter_; }

private:
    enum class Buffers
    {
        replacing,
        doubleReplacing,
        accumulating
    };

    void chooseLegalIO(int32_t requestedInputs, int32_t requestedOutputs) noexcept;
    void postResetMessage() noexcept;
    void postMidiMessage(const MidiMessage& message) noexcept;

    // Dispatcher groups (vst2client.cpp).
    vst2::VstIntPtr programOpcode(int32_t opcode, int32_t index, vst2::VstIntPtr value,
                                  void* ptr) noexcept;
    vst2::VstIntPtr parameterOpcode(int32_t opcode, int32_t index, void* ptr) noexcept;
    vst2::VstIntPtr settingsOpcode(int32_t opcode, vst2::VstIntPtr value, void* ptr,
                                   float opt) noexcept;
    vst2::VstIntPtr editorOpcode(int32_t opcode, void* ptr) noexcept;
    vst2::VstIntPtr infoOpcode(int32_t opcode, int32_t index, void* ptr) noexcept;
    vst2::VstIntPtr processEvents(const vst2::VstEvents* events) noexcept;
    vst2::VstIntPtr setSpeakerArrangement(const vst2::VstSpeakerArrangement* inputs,
                                          const vst2::VstSpeakerArrangement* outputs) noexcept;
    vst2::VstIntPtr pinProperties(bool input, int32_t index,
                                  vst2::VstPinProperties* properties) noexcept;
    bool canDo(const char* what) noexcept;

    // Audio path (vst2process.cpp).
    /// Takes every queued message; applies only the last of consecutive resets. [audio-thread]
    void processMessages() noexcept;
    void applyReset(const VST2AudioThreadMessage& message) noexcept;
    void resizeScratchBuffers(int32_t frames) noexcept;
    TimeInfo updateTimeInfo() noexcept;
    void sendMIDIEventsToHost(int32_t pieceStart) noexcept;
    template <Buffers kind, class Sample>
    void processBlock(Sample** inputs, Sample** outputs, int32_t frames) noexcept;

    vst2::AEffect effect_;
    VSTHostFromClientPOV* hostCommand_ = nullptr;
    Client* client_;
    float sampleRate_ = kDefaultSampleRate;
    int32_t maxBlockSize_ = kDefaultBlockSize;
    int32_t maxInputs_ = 0;
    int32_t maxOutputs_ = 0;
    int32_t numParams_ = 0;
    int32_t requestedInputs_ = 0;
    int32_t requestedOutputs_ = 0;
    int32_t chosenInputs_ = 0;
    int32_t chosenOutputs_ = 0;

    // Audio thread only.
    int32_t hostInputs_ = 0;
    int32_t hostOutputs_ = 0;
    int32_t usedInputs_ = 0;
    int32_t usedOutputs_ = 0;
    int32_t scratchFrames_ = 0;
    int64_t sampleCounter_ = 0;
    Vec<Vec<float>> inputScratch_;
    Vec<Vec<float>> outputScratch_;
    Vec<float> zeroBuffer_;
    Vec<const float*> inputPointers_;
    Vec<float*> outputPointers_;

    vst2::ERect editorRect_ = {0, 0, 0, 0};
    LockedQueue<VST2AudioThreadMessage> queue_;
    std::atomic<uint32_t> dropped_{0};
    UncheckedMutex graphicsMutex_; // around every editor operation
    UncheckedMutex programMutex_;  // around the preset bank's programs
};

/// The record's callbacks: each recovers the object, guards the floating-point state (the
/// dispatcher only for the opcodes it handles) and calls one member. A null record or one
/// without object is ignored. effClose destroys the object after the dispatcher returned.
vst2::VstIntPtr TESSIX_VST2_CALLBACK dispatcherCallback(vst2::AEffect* effect, int32_t opcode,
                                                        int32_t index, vst2::VstIntPtr value,
                                                        void* ptr, float opt);
void TESSIX_VST2_CALLBACK setParameterCallback(vst2::AEffect* effect, int32_t index, float value);
float TESSIX_VST2_CALLBACK getParameterCallback(vst2::AEffect* effect, int32_t index);
void TESSIX_VST2_CALLBACK processCallback(vst2::AEffect* effect, float** inputs, float** outputs,
                                          int32_t frames);
void TESSIX_VST2_CALLBACK processReplacingCallback(vst2::AEffect* effect, float** inputs,
                                                   float** outputs, int32_t frames);
void TESSIX_VST2_CALLBACK processDoubleReplacingCallback(vst2::AEffect* effect, double** inputs,
                                                         double** outputs, int32_t frames);

/// True for the opcodes the dispatcher returns 0 for at once: those above 63 (compared
/// unsigned, so negative ones too) and the published ones it has no use for. [any-thread]
bool isIgnoredVST2Opcode(int32_t opcode) noexcept;

} // namespace tessix
