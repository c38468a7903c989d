#pragma once
/// `AAXClient`: the AAX effect-parameters object, one per plug-in instance. It owns the plug-in
/// client and shows the host its parameters under text identifiers: "MasterBypassID" for a
/// master bypass of its own at host index 0, then "0", "1", ... for the client's parameters
/// at host indices 1, 2, .... It answers the parameter, chunk and change-poll slots, and holds
/// the render state of the render callback (aaxrender.cpp).
///
/// Two faces: the published effect parameters (versions 1-3, 50 slots) and the binding's own
/// `IACFAAXClient` (the same 50 slots, then the client and the editor's view container), which
/// the editor object reaches through the host.

#include <atomic>
#include <cstdint>

#include "tessix/aax/aaxapi.h"
#include "tessix/aax/aaxunknown.h"
#include "tessix/client/client.h"
#include "tessix/client/params.h"
#include "tessix/core/vec.h"

namespace tessix::aax
{

class AAX_VController;
class AAX_VTransport;
class AAX_VAutomationDelegate;
class AAX_VViewContainer;
class AAXClient;

/// The host identifier of the master bypass.
inline constexpr const char* kMasterBypassID = "MasterBypassID";
/// The master bypass's name.
inline constexpr const char* kMasterBypassName = "Master Bypass";
/// Frames of the output buffers; longer host blocks are rendered in pieces of this size.
inline constexpr int kRenderBlockFrames = 1024;
/// Longest delay of the bypassed input, in frames: a client reporting a longer latency gets
/// its bypass delayed by this much only, which bounds the memory of the bypass rings.
inline constexpr int kMaxBypassDelayFrames = 1 << 18;
/// The host index of the master bypass.
inline constexpr int kBypassIndex = -1;
/// What `parseParameterID` answers for text that names nothing.
inline constexpr int kInvalidIndex = -2;

/// The client parameter named by `id`: "0" .. "n-1" in plain decimal (no overflow, every
/// character used, at least one); `kBypassIndex` for "MasterBypassID" when `allowBypass`;
/// otherwise (null included) `kInvalidIndex`. [any-thread]
int parseParameterID(const char* id, int numParams, bool allowBypass) noexcept;

/// Raises the owner's change count on every parameter change.
class AAXParameterListener final : public IParameterListener
{
public:
    explicit AAXParameterListener(std::atomic<int32_t>& changeCount) noexcept
        : changeCount_(changeCount)
    {
    }
    void onParameterChanged(Parameter*) override { changeCount_.fetch_add(1); }
    void onBeginParameterEdit(Parameter*) override {}
    void onEndParameterEdit(Parameter*) override {}
    void onBeginParameterHover(Parameter*) override {}
    void onEndParameterHover(Parameter*) override {}

private:
    std::atomic<int32_t>& changeCount_;
};

/// The client's way to the host: automation gestures and editor resizes.
class AAXHostCommand final : public IHostCommand
{
public:
    explicit AAXHostCommand(AAXClient& owner) noexcept
        : owner_(owner)
    {
    }
    void beginParamEdit(int paramIndex) override;
    void paramAutomate(int paramIndex, float normalized) override;
    void endParamEdit(int paramIndex) override;
    /// False without a view container (no editor open); else whether the host answered 0.
    bool requestResize(int width, int height) override;
    DAW getDAW() override { return DAW::proTools; }
    PluginFormat getPluginFormat() override { return PluginFormat::aax; }

private:
    AAXClient& owner_;
};

class AAXClient final : public CACFUnknown
{
public:
    /// Takes `client` over: sets its host command, listens to every parameter and sizes the
    /// output buffers and the bypass rings. [main-thread, allocates]
    explicit AAXClient(Client* client) noexcept;
    /// Releases the host wrappers still held, stops listening, destroys the client.
    ~AAXClient() override;

    /// Answers `IACFAAXClient` and effect parameters V1-V3; then the base. [any-thread]
    Result internalQueryInterface(const Uid* iid, void** out) noexcept override;

    /// The two faces (no reference added).
    IEffectParameters* parametersFace() noexcept { return &parametersFace_.iface; }
    IACFAAXClient* clientFace() noexcept { return &clientFace_.iface; }

    Client& client() noexcept { return *client_; }
    /// The editor's view container, set and cleared by the editor object (not owned).
    AAX_VViewContainer* viewContainer() noexcept { return viewContainer_; }
    void setViewContainer(AAX_VViewContainer* container) noexcept { viewContainer_ = container; }
    AAX_VAutomationDelegate* automation() noexcept { return automation_; }
    bool bypass() const noexcept { return bypass_.load() != 0; }

    /// Renders one context record of the host (see aaxrender.cpp). [audio-thread]
    void renderAudio(void* const* context) noexcept;
    /// The registered native render procedure: every context record in [first, end) that
    /// holds an instance, under the floating-point guard. [audio-thread]
    static void renderCallback(void* const* first, const void* end) noexcept;

    // The face slots, by published name; each checks the host's arguments first. [any-thread]:
    // the host calls them from its main, UI and automation threads, never from the audio one.
    Result initialize(IACFUnknown* host) noexcept;
    Result uninitialize() noexcept;
    Result notificationReceived(uint32_t, const void*, uint32_t) noexcept { return kSuccess; }
    Result getNumberOfParameters(int32_t* out) noexcept;
    Result getMasterBypassParameter(IString* out) noexcept;
    Result getParameterIsAutomatable(ParamID id, Boolean* out) noexcept;
    Result getParameterNumberOfSteps(ParamID id, int32_t* out) noexcept;
    Result getParameterName(ParamID id, IString* out) noexcept;
    Result getParameterNameOfLength(ParamID id, IString* out, int32_t length) noexcept;
    Result getParameterDefaultNormalizedValue(ParamID id, double* out) noexcept;
    Result setParameterDefaultNormalizedValue(ParamID, double) noexcept
    {
        return kErrorUnimplemented;
    }
    Result getParameterType(ParamID id, int32_t* out) noexcept;
    Result getParameterOrientation(ParamID id, int32_t* out) noexcept;
    Result getParameter(ParamID id, void** out) noexcept;
    Result getParameterIndex(ParamID id, int32_t* out) noexcept;
    Result getParameterIDFromIndex(int32_t index, IString* out) noexcept;
    Result getParameterValueInfo(ParamID id, int32_t selector, int32_t* out) noexcept;
    Result getParameterValueFromString(ParamID id, double* out, const IString* text) noexcept;
    Result getParameterStringFromValue(ParamID id, double value, IString* out,
                                       int32_t length) noexcept;
    Result getParameterValueString(ParamID id, IString* out, int32_t length) noexcept;
    Result getParameterNormalizedValue(ParamID id, double* out) noexcept;
    Result setParameterNormalizedValue(ParamID id, double value) noexcept;
    Result setParameterNormalizedRelative(ParamID id, double delta) noexcept;
    Result touchParameter(ParamID) noexcept { return kSuccess; }
    Result releaseParameter(ParamID) noexcept { return kSuccess; }
    Result updateParameterTouch(ParamID, Boolean) noexcept { return kSuccess; }
    Result updateParameterNormalizedValue(ParamID id, double value, int32_t) noexcept
    {
        return setParameterNormalizedValue(id, value);
    }
    Result updateParameterNormalizedRelative(ParamID id, double delta) noexcept
    {
        return setParameterNormalizedRelative(id, delta);
    }
    Result generateCoefficients() noexcept { return kSuccess; }
    Result resetFieldData(int32_t field, void* data, uint32_t size) noexcept;
    Result getNumberOfChunks(int32_t* out) noexcept;
    Result getChunkIDFromIndex(int32_t index, uint32_t* out) noexcept;
    Result getChunkSize(uint32_t chunkID, uint32_t* out) noexcept;
    Result getChunk(uint32_t chunkID, PlugInChunk* chunk) noexcept;
    Result setChunk(uint32_t chunkID, const PlugInChunk* chunk) noexcept;
    Result compareActiveChunk(const PlugInChunk* chunk, Boolean* equal) noexcept;
    Result getNumberOfChanges(int32_t* out) noexcept;
    Result timerWakeup() noexcept { return kSuccess; }
    Result getCurveData(uint32_t, const float*, uint32_t, float*) noexcept
    {
        return kErrorUnimplemented;
    }
    Result getCustomData(uint32_t id, uint32_t capacity, void* out, uint32_t* written) noexcept;
    Result setCustomData(uint32_t, uint32_t, const void*) noexcept { return kSuccess; }
    Result doMIDITransfers() noexcept { return kSuccess; }
    Result renderAudioHybrid(HybridRenderInfo*) noexcept { return kErrorUnimplemented; }
    Result updateMIDINodes(int32_t, MidiPacket*) noexcept { return kSuccess; }
    Result updateControlMIDINodes(uint32_t, MidiPacket*) noexcept { return kSuccess; }
    Result getCurveDataMeterIds(uint32_t, uint32_t*, uint32_t*) noexcept
    {
        return kErrorUnimplemented;
    }
    Result getCurveDataDisplayRange(uint32_t, float*, float*, float*, float*) noexcept
    {
        return kErrorUnimplemented;
    }

private:
    void destroyHostWrappers() noexcept;
    void effectInit() noexcept;
    void reportLatency(float sampleRate) noexcept;
    TimeInfo readTransport() noexcept;
    void renderPiece(void* const* context, int offset, int frames, int inputs, int outputs,
                     TimeInfo timeInfo) noexcept;
    void sizeBypassRings() noexcept;
    void resetBypassDelay(float sampleRate) noexcept;
    void feedBypassDelay(const float* const* hostInputs, int offset, int frames,
                         int channels) noexcept;
    void readBypassDelay(int frames, int channels, int outputs) noexcept;
    void queueMidi(void* const* context, int offset, int frames, int totalFrames) noexcept;
    void postMidi(void* const* context, int offset) noexcept;
    Parameter* parameter(int index) noexcept { return client_->param(index); }

    Face<IEffectParameters, AAXClient> parametersFace_;
    AAX_VController* controller_ = nullptr;
    AAX_VTransport* transport_ = nullptr;
    AAX_VAutomationDelegate* automation_ = nullptr;
    Face<IACFAAXClient, AAXClient> clientFace_;
    Client* client_;
    AAXHostCommand* hostCommand_ = nullptr;
    AAX_VViewContainer* viewContainer_ = nullptr;
    std::atomic<int32_t> changeCount_{0};
    AAXParameterListener* listener_ = nullptr;
    Vec<const float*> inputPointers_;
    Vec<float*> outputPointers_;
    Vec<Vec<float>> outputBuffers_;
    Vec<float> silence_; ///< stands in for a missing host input channel
    /// The input of the last bypass delay plus one render piece, one ring per channel the
    /// bypass passes through (power-of-two length); sized at construction, cleared at resets.
    Vec<Vec<float>> bypassRings_;
    int32_t bypassMaxDelay_ = 0; ///< the longest delay the rings hold, in frames
    int32_t bypassDelay_ = 0;    ///< the delay at the current rate, in frames
    uint32_t bypassMask_ = 0;
    uint32_t bypassWrite_ = 0; ///< frames fed since the last reset, modulo 2^32
    std::atomic<uint8_t> bypass_{0};
    std::atomic<uint8_t> resetPending_{0};
    int32_t channelsIn_ = 0;
    int32_t channelsOut_ = 0;
    float sampleRate_;
};

} // namespace tessix::aax
