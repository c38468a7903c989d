#pragma once
/// `LV2Client`: one LV2 plug-in instance. It turns the host's ports and atom events into client
/// calls on the audio thread, and it is the client's `IHostCommand`, through which the editor
/// reports parameter gestures back to the host.
///
/// Everything it needs while running is sized at instantiation: a block longer than the
/// scratch buffers (the host's bufsz:maxBlockLength, or 512) is processed in chunks of the
/// scratch size, so `run` never allocates. The client's reset (which allocates) happens in
/// `activate`, and in the first `run` only for a host that never activates.

#include <atomic>
#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "tessix/client/client.h"
#include "tessix/core/sync.h"
#include "tessix/core/vec.h"
#include "tessix/lv2/lv2atoms.h"
#include "tessix/lv2/lv2ports.h"

namespace tessix {

/// One plug-in instance, created by the descriptor's `instantiate` and destroyed by `cleanup`.
class LV2Client final : public IHostCommand
{
public:
    /// Scratch size when the host announces no usable bufsz:maxBlockLength.
    static constexpr int32_t kDefaultMaxBlock = 512;
    /// Largest scratch size taken from the host; longer announcements are capped.
    static constexpr int32_t kMaxBlockLimit = 65536;

    /// Takes ownership of `client` (destroyed with this object) and becomes its host command.
    /// `layout` is the channel layout of descriptor `descriptorIndex`. [main-thread, allocates]
    LV2Client(Client* client, LegalIO layout, int32_t descriptorIndex) noexcept;
    ~LV2Client() override;
    LV2Client(const LV2Client&) = delete;
    LV2Client& operator=(const LV2Client&) = delete;

    /// Reads the host's features (urid:map, opts:options; others ignored), maps the URIDs,
    /// sizes every buffer and computes the latency. Returns false, leaving the instance
    /// unusable, when `sampleRate` is not finite and positive. Without urid:map the instance
    /// runs without MIDI, transport or the block-length option. [main-thread, allocates]
    bool instantiate(double sampleRate, const LV2_Feature* const* features) noexcept;

    /// Stores the host's buffer for `port`; an index beyond the port table is ignored.
    /// [main-thread]
    void connect_port(uint32_t port, void* location) noexcept;

    /// Resets the client for the sample rate, the scratch size and the layout.
    /// [main-thread, allocates]
    void activate() noexcept;

    /// Processes `frames` frames: the event input (MIDI, time:Position), changed control
    /// ports, then the audio in chunks of at most the scratch size; writes the latency port.
    /// With 0 frames the events are still read: MIDI is queued for the start of the next
    /// block. [audio-thread]
    void run(uint32_t frames) noexcept;

    /// Opens the editor in the host's ui:parent window and stores its window through
    /// `widget`. With a null `widget` nothing is opened and the result is true. False when
    /// the client has no editor or the editor could not open its window. [ui-thread]
    bool instantiateUI(LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                       LV2UI_Widget* widget, const LV2_Feature* const* features) noexcept;
    /// Ignores port events: the editor follows the parameters themselves. [ui-thread]
    void portEventUI(uint32_t port, uint32_t bufferSize, uint32_t format,
                     const void* buffer) noexcept;
    /// Closes the editor window; the editor object stays with the client. [ui-thread]
    void cleanupUI() noexcept;

    /// ui:touch grab of the parameter's port, when the host offered ui:touch. [ui-thread]
    void beginParamEdit(int paramIndex) override;
    /// Writes the value to the parameter's port through the UI's write function (protocol 0,
    /// one float); nothing before the editor was instantiated. [ui-thread]
    void paramAutomate(int paramIndex, float normalized) override;
    /// ui:touch release of the parameter's port, when the host offered ui:touch. [ui-thread]
    void endParamEdit(int paramIndex) override;
    /// Asks the host's ui:resize; false without it or when the host refuses. Once the host
    /// calls the UI's idle interface, the request is only stored (true) and handed over by the
    /// next `idleUI`: the editor asks from its window's event thread, and a host's toolkit may
    /// be used from the host's UI thread alone. [any-thread]
    bool requestResize(int width, int height) override;
    /// The UI's idle call: passes the latest stored size request to the host's ui:resize.
    /// Answers 0 (the UI stays open). [ui-thread]
    int idleUI() noexcept;
    /// Always `DAW::unknown`: LV2 hosts do not name themselves. [any-thread]
    DAW getDAW() override;
    /// `PluginFormat::lv2`. [any-thread]
    PluginFormat getPluginFormat() override;

    /// The owned client. [any-thread]
    Client& client() noexcept { return *client_; }
    /// The port numbering of this instance's layout. [any-thread]
    const LV2PortLayout& ports() const noexcept { return ports_; }
    /// Position of the instance's descriptor in the descriptor table. [any-thread]
    int32_t descriptorIndex() const noexcept { return descriptorIndex_; }
    /// Frames per `processAudioFromHost` call: the host's announced maximum (at most
    /// `kMaxBlockLimit`) or 512. [any-thread]
    int32_t maxBlockSize() const noexcept { return maxBlockSize_; }
    /// What the latency port reports. [any-thread]
    int32_t latencyInSamples() const noexcept { return latencyInSamples_; }
    /// Transport for the next block. [audio-thread]
    const TimeInfo& transport() const noexcept { return transport_; }
    /// True when the host offered urid:map (MIDI and time are read only then). [any-thread]
    bool hasURIDMap() const noexcept { return hasURIDMap_; }

private:
    void resetClient() noexcept;
    void readEvents() noexcept;
    void enqueueMidiForChunk(uint32_t chunkStart, uint32_t chunkFrames,
                             uint32_t blockFrames) noexcept;
    void applyControlPorts() noexcept;
    void beginEventOutput() noexcept;
    void appendEventOutput(uint32_t chunkStart) noexcept;

    Client* client_;
    LegalIO layout_;
    LV2PortLayout ports_;
    int32_t descriptorIndex_;
    int32_t maxBlockSize_ = kDefaultMaxBlock;
    bool resetRequested_ = true;
    bool hasURIDMap_ = false;

    Vec<float*> paramPorts_;
    Vec<float> lastParamValues_;
    Vec<Vec<float>> inputScratch_;
    Vec<Vec<float>> outputScratch_;
    Vec<const float*> inputPorts_;
    Vec<const float*> inputChannels_;
    Vec<float*> outputPorts_;
    Vec<float*> outputChannels_;
    float* latencyPort_ = nullptr;
    const LV2_Atom_Sequence* eventInputPort_ = nullptr;
    uint8_t* eventOutputPort_ = nullptr; // an LV2_Atom_Sequence, written byte by byte
    uint32_t eventOutputCapacity_ = 0;

    float sampleRate_ = 0.0f;
    double hostSampleRate_ = 0.0;
    int32_t latencyInSamples_ = 0;
    UncheckedMutex editorMutex_;
    AtomUrids urids_;

    LV2UI_Write_Function uiWrite_ = nullptr;
    LV2UI_Controller uiController_ = nullptr;
    const LV2UI_Touch* uiTouch_ = nullptr;
    const LV2UI_Resize* uiResize_ = nullptr;
    // Set by the first idle call: from then on size requests wait for the host's UI thread.
    std::atomic<bool> hostCallsIdle_{false};
    // The size request waiting for the next idle call, width << 32 | height; 0 for none.
    std::atomic<uint64_t> pendingResize_{0};

    TimeInfo transport_;
};

/// The data of the feature named `uri` in a null-terminated feature list (at most
/// `kMaxFeatures` entries are looked at); null when absent. [any-thread]
const void* findLV2Feature(const LV2_Feature* const* features, const char* uri) noexcept;

/// Bound on the walk of a host feature list, against a missing terminator.
inline constexpr int kMaxFeatures = 1024;

} // namespace tessix
