#pragma once
/// `VST3Client`: the one object a VST3 host creates per plug-in instance. It is at once the
/// component, the audio processor, the edit controller (1 and 2) and the unit information of
/// one plug-in client, so a host that asks the component for its controller finds it here.
///
/// Parameters as hosts see them: id 998 "Bypass" (index 0), id 999 "Preset" (index 1), then
/// the client's parameters with id = client index (indices 2 and up). The state stream is one
/// format byte (0), one bypass byte, then the client's state chunk.
///
/// Host input is outside input: ids are range-checked (also the remapped ids of hosts that
/// send indices), values are clamped to [0, 1] and NaN is ignored, `process` before a valid
/// `setupProcessing` is refused, channel counts are limited to the arranged buses, every block
/// is worked through in sub-blocks of the scratch size whatever its length, queue offsets are
/// clamped to the block, `setState` bounds every read and applies nothing unless everything
/// read, and every 128-unit text is terminated.

#include <atomic>
#include <cstdint>

#include "tessix/client/client.h"
#include "tessix/core/sync.h"
#include "tessix/core/vec.h"
#include "tessix/vst3/vst3api.h"

namespace tessix
{

class VST3HostCommand;
class TessixView;

namespace vst3detail
{

/// The component's face: routes the component's `setState`/`getState` to differently named
/// members, since the controller face has methods of the same names.
template <class Self> class ComponentFace : public vst3::IComponent
{
public:
    vst3::tresult TESSIX_VST3_API setState(vst3::IBStream* state) final
    {
        return static_cast<Self*>(this)->setStateComponent(state);
    }
    vst3::tresult TESSIX_VST3_API getState(vst3::IBStream* state) final
    {
        return static_cast<Self*>(this)->getStateComponent(state);
    }
};

/// The edit controller's face, likewise.
template <class Self> class ControllerFace : public vst3::IEditController
{
public:
    vst3::tresult TESSIX_VST3_API setState(vst3::IBStream* state) final
    {
        return static_cast<Self*>(this)->setStateController(state);
    }
    vst3::tresult TESSIX_VST3_API getState(vst3::IBStream* state) final
    {
        return static_cast<Self*>(this)->getStateController(state);
    }
};

} // namespace vst3detail

class VST3Client final : public vst3::IAudioProcessor,
                         public vst3detail::ComponentFace<VST3Client>,
                         public vst3detail::ControllerFace<VST3Client>,
                         public vst3::IEditController2,
                         public vst3::IUnitInfo
{
public:
    /// Host id of the bypass parameter.
    static constexpr vst3::ParamID kBypassId = 998;
    /// Host id of the preset selector.
    static constexpr vst3::ParamID kPresetId = 999;
    /// "No parameter".
    static constexpr vst3::ParamID kInvalidId = 0xFFFFFFFF;
    /// Id of the one program list.
    static constexpr vst3::ProgramListID kProgramListId = 999;
    /// Longest sub-block the client is handed; a client limit of 0 or more counts as this.
    static constexpr int32_t kMaxSubBlock = 512;
    /// Largest state stream `setState` reads, in bytes.
    static constexpr int64_t kMaxStateBytes = 1 << 20;
    /// Largest bypass delay, in samples; a client reporting more gets this much.
    static constexpr int32_t kMaxBypassDelay = 1 << 18;

    /// One bus as the host sees it.
    struct Bus
    {
        bool active;
        vst3::SpeakerArrangement arrangement;
        vst3::BusInfo info;
    };

    /// Takes ownership of `client` (destroyed with this object), becomes its host command and
    /// sizes every processing buffer. Reference count 1. [main-thread, allocates]
    explicit VST3Client(Client* client) noexcept;
    VST3Client(const VST3Client&) = delete;
    VST3Client& operator=(const VST3Client&) = delete;

    // FUnknown (all faces) ------------------------------------------------------------------
    /// [any-thread]
    vst3::tresult TESSIX_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t TESSIX_VST3_API addRef() override;
    /// At 0 the object, its client and its host command are destroyed. [any-thread]
    uint32_t TESSIX_VST3_API release() override;

    // IPluginBase (component and controller) -------------------------------------------------
    /// Names the host, rebuilds the buses. [main-thread, allocates]
    vst3::tresult TESSIX_VST3_API initialize(vst3::FUnknown* context) override;
    /// Releases the host application. [main-thread]
    vst3::tresult TESSIX_VST3_API terminate() override;

    // IComponent ----------------------------------------------------------------------------
    vst3::tresult TESSIX_VST3_API getControllerClassId(vst3::TUID classId) override;
    vst3::tresult TESSIX_VST3_API setIoMode(int32_t mode) override;
    int32_t TESSIX_VST3_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult TESSIX_VST3_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir,
                                             int32_t index, vst3::BusInfo* bus) override;
    vst3::tresult TESSIX_VST3_API getRoutingInfo(vst3::RoutingInfo* inInfo,
                                                 vst3::RoutingInfo* outInfo) override;
    vst3::tresult TESSIX_VST3_API activateBus(vst3::MediaType type, vst3::BusDirection dir,
                                              int32_t index, vst3::TBool state) override;
    vst3::tresult TESSIX_VST3_API setActive(vst3::TBool state) override;
    /// Reads the state stream; nothing changes unless all of it reads and the chunk loads.
    /// A loaded stream is reported to the component handler
    /// (`restartComponent(kParamValuesChanged)`). [main-thread, allocates]
    vst3::tresult setStateComponent(vst3::IBStream* stream) noexcept;
    /// Writes the state stream; `kResultFalse` when any write fails or comes up short.
    /// [main-thread, allocates]
    vst3::tresult getStateComponent(vst3::IBStream* stream) noexcept;

    // IAudioProcessor -----------------------------------------------------------------------
    vst3::tresult TESSIX_VST3_API setBusArrangements(vst3::SpeakerArrangement* inputs,
                                                     int32_t numIns,
                                                     vst3::SpeakerArrangement* outputs,
                                                     int32_t numOuts) override;
    vst3::tresult TESSIX_VST3_API getBusArrangement(vst3::BusDirection dir, int32_t index,
                                                    vst3::SpeakerArrangement* arr) override;
    vst3::tresult TESSIX_VST3_API canProcessSampleSize(int32_t symbolicSampleSize) override;
    /// The client's latency at the last setup's rate. [main-thread]
    uint32_t TESSIX_VST3_API getLatencySamples() override;
    /// Stores rate and largest block, then tells the component handler that the latency
    /// changed when the rate did (so a host asking at once gets the new rate's figure); a
    /// rate that is not finite and positive, or a largest block below 1, is refused with
    /// `kInvalidArgument`. [main-thread]
    vst3::tresult TESSIX_VST3_API setupProcessing(vst3::ProcessSetup* setup) override;
    vst3::tresult TESSIX_VST3_API setProcessing(vst3::TBool state) override;
    /// One host block; see vst3process.cpp. The client runs while bypassed too, so its MIDI
    /// and its signal history stay current, but its audio and MIDI output are discarded.
    /// [audio-thread]
    vst3::tresult TESSIX_VST3_API process(vst3::ProcessData* data) override;
    uint32_t TESSIX_VST3_API getTailSamples() override;

    // IEditController -----------------------------------------------------------------------
    vst3::tresult TESSIX_VST3_API setComponentState(vst3::IBStream* state) override;
    vst3::tresult setStateController(vst3::IBStream* state) noexcept;
    vst3::tresult getStateController(vst3::IBStream* state) noexcept;
    int32_t TESSIX_VST3_API getParameterCount() override;
    vst3::tresult TESSIX_VST3_API getParameterInfo(int32_t paramIndex,
                                                   vst3::ParameterInfo* info) override;
    vst3::tresult TESSIX_VST3_API getParamStringByValue(vst3::ParamID id,
                                                        vst3::ParamValue valueNormalized,
                                                        vst3::String128 string) override;
    vst3::tresult TESSIX_VST3_API getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                        vst3::ParamValue* valueNormalized) override;
    vst3::ParamValue TESSIX_VST3_API normalizedParamToPlain(vst3::ParamID id,
                                                            vst3::ParamValue value) override;
    vst3::ParamValue TESSIX_VST3_API plainParamToNormalized(vst3::ParamID id,
                                                            vst3::ParamValue plain) override;
    /// The value of `id`, 0 for unknown ids. First delivers a preset change the audio thread
    /// made since the last controller call (`restartComponent(kParamValuesChanged)`).
    /// [main-thread]
    vst3::ParamValue TESSIX_VST3_API getParamNormalized(vst3::ParamID id) override;
    /// Preset change, bypass or a client parameter; NaN and unknown ids answer `kResultFalse`.
    /// A preset change that moves to another preset, or one the audio thread made before,
    /// is reported to the component handler (`restartComponent(kParamValuesChanged)`) once
    /// the values, the one set by this call included, are applied. [main-thread]
    vst3::tresult TESSIX_VST3_API setParamNormalized(vst3::ParamID id,
                                                     vst3::ParamValue value) override;
    vst3::tresult TESSIX_VST3_API setComponentHandler(vst3::IComponentHandler* handler) override;
    /// A new view when `name` is "editor" and the client has an editor; else null.
    /// [ui-thread]
    vst3::IPlugView* TESSIX_VST3_API createView(vst3::FIDString name) override;

    // IEditController2 ----------------------------------------------------------------------
    vst3::tresult TESSIX_VST3_API setKnobMode(int32_t mode) override;
    vst3::tresult TESSIX_VST3_API openHelp(vst3::TBool onlyCheck) override;
    vst3::tresult TESSIX_VST3_API openAboutBox(vst3::TBool onlyCheck) override;

    // IUnitInfo -----------------------------------------------------------------------------
    int32_t TESSIX_VST3_API getUnitCount() override;
    vst3::tresult TESSIX_VST3_API getUnitInfo(int32_t unitIndex, vst3::UnitInfo* info) override;
    int32_t TESSIX_VST3_API getProgramListCount() override;
    vst3::tresult TESSIX_VST3_API getProgramListInfo(int32_t listIndex,
                                                     vst3::ProgramListInfo* info) override;
    vst3::tresult TESSIX_VST3_API getProgramName(vst3::ProgramListID listId, int32_t programIndex,
                                                 vst3::String128 name) override;
    vst3::tresult TESSIX_VST3_API getProgramInfo(vst3::ProgramListID listId, int32_t programIndex,
                                                 vst3::FIDString attributeId,
                                                 vst3::String128 value) override;
    vst3::tresult TESSIX_VST3_API hasProgramPitchNames(vst3::ProgramListID listId,
                                                       int32_t programIndex) override;
    vst3::tresult TESSIX_VST3_API getProgramPitchName(vst3::ProgramListID listId,
                                                      int32_t programIndex, int16_t midiPitch,
                                                      vst3::String128 name) override;
    vst3::UnitID TESSIX_VST3_API getSelectedUnit() override;
    vst3::tresult TESSIX_VST3_API selectUnit(vst3::UnitID unitId) override;
    vst3::tresult TESSIX_VST3_API getUnitByBus(vst3::MediaType type, vst3::BusDirection dir,
                                               int32_t busIndex, int32_t channel,
                                               vst3::UnitID* unitId) override;
    vst3::tresult TESSIX_VST3_API setUnitProgramData(int32_t listOrUnitId, int32_t programIndex,
                                                     vst3::IBStream* data) override;

    // Binding internals ---------------------------------------------------------------------
    /// Applies one value on the audio thread, with the id mapping of hosts that send indices.
    /// NaN and ids that name no parameter are ignored. [audio-thread]
    void setParamValue(vst3::ParamID id, double normalized) noexcept;
    /// The id a host id stands for: 998, 999 or a client index, after the index mapping of
    /// hosts that send indices; `kInvalidId` when it names no parameter. [any-thread]
    vst3::ParamID mapHostId(vst3::ParamID id) const noexcept;
    /// Tempo (when valid), position and playing flag from the host's context. [audio-thread]
    void updateTimeInfo(const vst3::ProcessContext* context) noexcept;

    Client& client() noexcept { return *client_; }
    /// The host as identified by `initialize`. [any-thread]
    DAW daw() const noexcept { return static_cast<DAW>(daw_.load(std::memory_order_relaxed)); }
    /// The host's name, lower case (empty until named). [main-thread]
    const char* hostName() const noexcept { return hostName_; }
    /// True when audio-thread ids are read as parameter indices. [any-thread]
    bool remapsIds() const noexcept { return remapIds_.load(std::memory_order_relaxed); }
    bool isBypassed() const noexcept { return bypass_.load(std::memory_order_acquire); }
    int32_t presetStepCount() const noexcept { return presetStepCount_; }
    int32_t currentPreset() const noexcept { return currentPreset_.load(); }
    /// Frames per client call. [any-thread]
    int32_t subBlockFrames() const noexcept { return subBlock_; }
    const TimeInfo& transport() const noexcept { return transport_; }
    /// The component handler, null when none. [any-thread]
    vst3::IComponentHandler* componentHandler() const noexcept { return handler_.load(); }

    /// The frame and view the host last gave a view (`TessixView::setFrame`). [ui-thread]
    void setFrameAndView(vst3::IPlugFrame* frame, vst3::IPlugView* view) noexcept;
    /// Forgets the frame and view if `view` is the stored one. [ui-thread]
    void forgetView(vst3::IPlugView* view) noexcept;
    /// Asks the stored frame to resize the stored view; false without them. [ui-thread]
    bool resizeViewFromEditor(int width, int height) noexcept;

private:
    friend class vst3detail::ComponentFace<VST3Client>;
    friend class vst3detail::ControllerFace<VST3Client>;

    /// Walks one host parameter queue along the block: the points around the current
    /// position, so each sub-block's value is one interpolation.
    struct QueueCursor
    {
        vst3::IParamValueQueue* queue;
        vst3::ParamID id; // the id as applied (after any remapping)
        int32_t pointCount;
        int32_t nextPoint;  // next point index to read
        int32_t lastOffset; // the block's last frame: offsets are clamped to it
        bool hasNext;
        double prevOffset;
        double prevValue;
        double nextOffset;
        double nextValue;
    };

    ~VST3Client();

    void setHostApplication(vst3::FUnknown* context) noexcept;
    void buildBuses() noexcept;
    Vec<Bus>* busList(vst3::MediaType type, vst3::BusDirection dir) noexcept;
    bool isClientParam(vst3::ParamID id) const noexcept;
    int32_t presetIndexFor(double normalized) const noexcept;
    /// Switches the bank under the preset lock; true when the current preset changed.
    bool switchPresetLocked(int32_t index) noexcept;
    void applyPendingPreset() noexcept;
    /// The value of `id` without delivering anything. [any-thread]
    double normalizedValue(vst3::ParamID id) noexcept;
    /// `restartComponent(kParamValuesChanged)` when a handler is set; clears a pending
    /// report. [main-thread]
    void reportParamValuesChanged() noexcept;
    /// Delivers the report the audio thread left, if any. [main-thread]
    void deliverPendingReport() noexcept;
    bool readStreamBytes(vst3::IBStream* stream, Vec<uint8_t>& bytes) noexcept;

    // Processing (vst3process.cpp).
    void resetProcessing(float rate, int32_t largestBlock, int32_t inputs,
                         int32_t outputs) noexcept;
    void readEvents(vst3::ProcessData* data) noexcept;
    int32_t openQueues(vst3::IParameterChanges* changes, int32_t frames) noexcept;
    void applyQueues(int32_t count, double position) noexcept;
    void applyParamValue(vst3::ParamID mappedId, double normalized) noexcept;
    void runSubBlock(vst3::ProcessData* data, int32_t start, int32_t frames) noexcept;
    void bypassSubBlock(vst3::Sample32** hostOuts, int32_t start, int32_t frames) noexcept;
    void sendOutputEvents(vst3::IEventList* events) noexcept;

    std::atomic<int32_t> refCount_{1};
    Client* client_;
    std::atomic<vst3::IComponentHandler*> handler_{nullptr};
    VST3HostCommand* hostCommand_ = nullptr;
    vst3::IPlugFrame* frame_ = nullptr;
    vst3::IPlugView* view_ = nullptr;
    std::atomic<bool> resetRequested_{true};
    std::atomic<bool> bypass_{false};
    int32_t presetStepCount_ = 0;
    double controllerSampleRate_ = -42.0;
    std::atomic<float> latencySampleRate_{44100.0f};
    std::atomic<float> processSampleRate_{44100.0f};
    std::atomic<int32_t> largestBlock_{-1};
    std::atomic<bool> setupDone_{false};
    std::atomic<int32_t> daw_{0};
    char hostName_[128] = {};
    TimeInfo transport_;
    Vec<Bus> audioInputs_;
    Vec<Bus> audioOutputs_;
    Vec<Bus> eventInputs_;
    Vec<Bus> eventOutputs_;
    std::atomic<int32_t> arrangedInputs_{0};
    std::atomic<int32_t> arrangedOutputs_{0};
    vst3::IHostApplication* hostApplication_ = nullptr;
    std::atomic<bool> remapIds_{false};

    // Presets: the bank is touched under this lock only (the audio thread never waits for
    // it: a change it cannot apply at once stays pending for its next sub-block).
    UncheckedMutex presetMutex_;
    std::atomic<int32_t> currentPreset_{0};
    std::atomic<int32_t> pendingPreset_{-1};
    // Set by the audio thread when it switched the preset: the host must hear of it, but
    // only from its main thread, at the next controller call.
    std::atomic<bool> valuesChangedReport_{false};

    // Processing state, touched by the audio thread only.
    int32_t subBlock_ = kMaxSubBlock;
    bool hasReset_ = false;
    float lastRate_ = 0.0f;
    int32_t lastBlock_ = 0;
    int32_t lastInputs_ = 0;
    int32_t lastOutputs_ = 0;
    int32_t inputs_ = 0;  // channels of the current call
    int32_t outputs_ = 0; // channels of the current call
    Vec<Vec<float>> inputCopies_;
    Vec<float> zeroBuffer_;
    Vec<float> scratchBuffer_;
    Vec<const float*> inputPointers_;
    Vec<float*> outputPointers_;
    Vec<QueueCursor> queues_;
    Vec<MidiMessage> midiOut_;
    Vec<Vec<float>> bypassRings_;
    int32_t bypassDelay_ = 0;
    uint32_t bypassMask_ = 0;
    uint32_t bypassWrite_ = 0;
};

} // namespace tessix
