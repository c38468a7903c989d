// The VST3 object's component, controller, unit information and state stream. The audio path
// is in vst3process.cpp.

#include "tessix/vst3/vst3client.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/exception.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"
#include "tessix/vst3/vst3factory.h"
#include "tessix/vst3/vst3view.h"

namespace tessix
{

using namespace vst3;

namespace
{

/// [0, 1] with NaN as 0.
double clamp01(double x) noexcept
{
    return Parameter::clamp01(x);
}

VST3Client::Bus makeBus(MediaType type, BusDirection dir, int32_t channels, const char* name,
                        SpeakerArrangement arrangement) noexcept
{
    VST3Client::Bus bus;
    bus.active = true;
    bus.arrangement = arrangement;
    bus.info.mediaType = type;
    bus.info.direction = dir;
    bus.info.channelCount = channels;
    toString128(bus.info.name, name);
    bus.info.busType = kMain;
    bus.info.flags = kBusDefaultActive;
    return bus;
}

/// (1 << channels) - 1, without an undefined shift for 64 channels or more.
SpeakerArrangement defaultArrangement(int32_t channels) noexcept
{
    return channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
}

int32_t countBits(SpeakerArrangement arrangement) noexcept
{
    int32_t count = 0;
    for (; arrangement != 0; arrangement &= arrangement - 1)
        ++count;
    return count;
}

} // namespace

// Takes ownership of `client` (the destructor frees it). It creates the host command before
// anything else and hands it to the client. Then it sizes every buffer the audio path needs from
// the client's limits and builds the default buses.
VST3Client::VST3Client(Client* client) noexcept
    : client_(client)
{
    hostCommand_ = mallocNew<VST3HostCommand>(this);
    client_->setHostCommand(hostCommand_);
    int32_t limit = client_->maxFramesInProcess();
    // Worked examples: a limit of 0 or below, or one above kMaxSubBlock, falls back to
    // kMaxSubBlock. A limit of 256 is kept as 256 when it is within kMaxSubBlock.
    subBlock_ = limit <= 0 || limit > kMaxSubBlock ? kMaxSubBlock : limit;
    int32_t presets = client_->presetBank().numPresets();
    // The preset parameter has one step fewer than there are presets. 10 presets give 9 steps,
    // while 1 or 0 presets give 0 steps, which later makes every normalized preset value map to
    // index 0.
    presetStepCount_ = presets - 1 > 0 ? presets - 1 : 0;
    // Mirrors the bank's index in an atomic so that `normalizedValue` can report the preset
    // without taking presetMutex_.
    currentPreset_.store(client_->presetBank().currentPresetIndex());
    presetMutex_.lazyThreadSafeInitialization();

    // Everything the audio path works in is sized here once: it handles any block length in
    // sub-blocks of this size, so `process` allocates only when a reset changes the latency.
    size_t frames = static_cast<size_t>(subBlock_);
    inputCopies_.resize(static_cast<size_t>(client_->maxInputs()));
    for (Vec<float>& copy : inputCopies_)
        copy.resize(frames);
    zeroBuffer_.resize(frames);
    // Cleared once here. This buffer is only ever read as silence, so its contents must be zero
    // from the start.
    memset(zeroBuffer_.ptr(), 0, frames * sizeof(float));
    scratchBuffer_.resize(frames);
    inputPointers_.resize(static_cast<size_t>(client_->maxInputs()));
    outputPointers_.resize(static_cast<size_t>(client_->maxOutputs()));
    // Two queues per parameter id covers every sane host; further queues are ignored.
    queues_.reserve(2 * static_cast<size_t>(client_->numParams() + 2));
    midiOut_.reserve(1024);
    // `initialize` runs this again, which resets any arrangement set in between back to these
    // defaults.
    buildBuses();
}

// Drops the handler reference taken in `setComponentHandler` and the host reference taken by the
// query in `setHostApplication`. It then destroys the client and host command that this object
// owns.
VST3Client::~VST3Client()
{
    if (IComponentHandler* handler = handler_.exchange(nullptr))
        handler->release();
    if (hostApplication_ != nullptr)
        hostApplication_->release();
    destroyFree(client_);
    destroyFree(hostCommand_);
}

//
// FUnknown
//

tresult TESSIX_VST3_API VST3Client::queryInterface(const TUID iid, void** obj)
{
    // Each accepted query hands out `this` cast to the requested interface and adds one reference,
    // which the caller must release. On failure `*obj` is set to null. FUnknown is answered as
    // IAudioProcessor and IPluginBase as IComponent.
    if (obj == nullptr)
        return kInvalidArgument;
    void* face = nullptr;
    if (uidEquals(iid, kIAudioProcessorIID.bytes) || uidEquals(iid, kFUnknownIID.bytes))
        face = static_cast<IAudioProcessor*>(this);
    else if (uidEquals(iid, kIComponentIID.bytes) || uidEquals(iid, kIPluginBaseIID.bytes))
        face = static_cast<IComponent*>(this);
    else if (uidEquals(iid, kIEditControllerIID.bytes))
        face = static_cast<IEditController*>(this);
    else if (uidEquals(iid, kIEditController2IID.bytes))
        face = static_cast<IEditController2*>(this);
    else if (uidEquals(iid, kIUnitInfoIID.bytes))
        face = static_cast<IUnitInfo*>(this);
    *obj = face;
    if (face == nullptr)
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t TESSIX_VST3_API VST3Client::addRef()
{
    // `fetch_add` returns the count before the increment, so adding 1 gives the new count that the
    // call reports.
    return static_cast<uint32_t>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t TESSIX_VST3_API VST3Client::release()
{
    // Acquire-release ordering makes every other thread's writes visible before the last release
    // destroys the object. The object is destroyed in place and its memory returned with `free`,
    // so the last `release` is the only way it is freed.
    int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
    {
        FloatingPointGuard guard;
        this->~VST3Client();
        free(this);
    }
    return static_cast<uint32_t>(count);
}

//
// IPluginBase
//

tresult TESSIX_VST3_API VST3Client::initialize(FUnknown* context)
{
    // Takes the host application from `context` and rebuilds the buses to their defaults. Any
    // arrangement the host set before initialization is therefore discarded.
    FloatingPointGuard guard;
    setHostApplication(context);
    buildBuses();
    controllerSampleRate_ = -42.0;
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::terminate()
{
    // Only the host reference is dropped here. The client, buses and handler remain until the
    // object is destroyed.
    if (hostApplication_ != nullptr)
        hostApplication_->release();
    hostApplication_ = nullptr;
    return kResultOk;
}

// A null context leaves the current host untouched. A context without IHostApplication releases
// the previous host and leaves none. hostName_ and the DAW are updated only after `getName`
// succeeds, so otherwise they keep their previous values.
void VST3Client::setHostApplication(FUnknown* context) noexcept
{
    if (context == nullptr)
        return;
    void* answer = nullptr;
    IHostApplication* host = nullptr;
    if (context->queryInterface(kIHostApplicationIID.bytes, &answer) == kResultOk)
        host = static_cast<IHostApplication*>(answer);
    if (hostApplication_ != nullptr)
        hostApplication_->release();
    hostApplication_ = host; // the query's reference is the one we keep
    if (host == nullptr)
        return;

    String128 name;
    memset(name, 0, sizeof name);
    if (host->getName(name) != kResultOk)
        return;
    // At most 127 characters, whatever the host wrote: the stored name is always terminated.
    char lower[128];
    int32_t n = 0;
    // Stops at 127 units or the first zero. Each unit above 126 becomes '?' and ASCII capitals are
    // lowered, so "ABC" is stored as "abc".
    for (; n < 127 && name[n] != 0; ++n)
    {
        char16 unit = name[n];
        char c = unit > 126 ? '?' : static_cast<char>(unit);
        lower[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lower[n] = '\0';
    memcpy(hostName_, lower, sizeof hostName_);
    DAW daw = identifyDAW(hostName_);
    daw_.store(static_cast<int32_t>(daw));
    // ID remapping is switched on only for DAW::vstHost and switched off for every other host
    // name.
    remapIds_.store(daw == DAW::vstHost);
}

// Each list gets at most one bus. An audio bus is added only for a positive channel count, and an
// event bus only when the client sends or receives MIDI. The arranged channel counts are reset to
// the client's maximums.
void VST3Client::buildBuses() noexcept
{
    audioInputs_.clear();
    audioOutputs_.clear();
    eventInputs_.clear();
    eventOutputs_.clear();
    int32_t ins = client_->maxInputs();
    int32_t outs = client_->maxOutputs();
    if (ins > 0)
        audioInputs_.pushBack(makeBus(kAudio, kInput, ins, "Audio Input", defaultArrangement(ins)));
    if (outs > 0)
        audioOutputs_.pushBack(
            makeBus(kAudio, kOutput, outs, "Audio Output", defaultArrangement(outs)));
    if (client_->info().receivesMIDI)
        eventInputs_.pushBack(makeBus(kEvent, kInput, 1, "MIDI Input", 0));
    if (client_->info().sendsMIDI)
        eventOutputs_.pushBack(makeBus(kEvent, kOutput, 1, "MIDI Output", 0));
    arrangedInputs_.store(ins);
    arrangedOutputs_.store(outs);
}

//
// IComponent
//

tresult TESSIX_VST3_API VST3Client::getControllerClassId(TUID)
{
    // No separate controller class is named. The same object answers IEditController through
    // `queryInterface`.
    return kNotImplemented;
}

tresult TESSIX_VST3_API VST3Client::setIoMode(int32_t)
{
    return kNotImplemented;
}

// Returns null for any media type and direction pair other than the four lists. Callers turn that
// into kInvalidArgument, or into a count of 0.
Vec<VST3Client::Bus>* VST3Client::busList(MediaType type, BusDirection dir) noexcept
{
    if (type == kAudio && dir == kInput)
        return &audioInputs_;
    if (type == kAudio && dir == kOutput)
        return &audioOutputs_;
    if (type == kEvent && dir == kInput)
        return &eventInputs_;
    if (type == kEvent && dir == kOutput)
        return &eventOutputs_;
    return nullptr;
}

int32_t TESSIX_VST3_API VST3Client::getBusCount(MediaType type, BusDirection dir)
{
    Vec<Bus>* list = busList(type, dir);
    return list != nullptr ? static_cast<int32_t>(list->length()) : 0;
}

tresult TESSIX_VST3_API VST3Client::getBusInfo(MediaType type, BusDirection dir, int32_t index,
                                               BusInfo* bus)
{
    Vec<Bus>* list = busList(type, dir);
    if (list == nullptr || bus == nullptr)
        return kInvalidArgument;
    // An index out of range is reported as kResultFalse, distinct from the kInvalidArgument used
    // for a bad type or a null output.
    if (index < 0 || static_cast<size_t>(index) >= list->length())
        return kResultFalse;
    *bus = (*list)[static_cast<size_t>(index)].info;
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::getRoutingInfo(RoutingInfo*, RoutingInfo*)
{
    return kNotImplemented;
}

// Only the bus's `active` flag is recorded. Channel counts and arrangements stay as they were.
tresult TESSIX_VST3_API VST3Client::activateBus(MediaType type, BusDirection dir, int32_t index,
                                                TBool state)
{
    Vec<Bus>* list = busList(type, dir);
    if (list == nullptr)
        return kInvalidArgument;
    if (index < 0 || static_cast<size_t>(index) >= list->length())
        return kResultFalse;
    (*list)[static_cast<size_t>(index)].active = state != 0;
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::setActive(TBool)
{
    // Activation is accepted without any work here.
    return kResultOk;
}

// Reads everything from the stream's current position to its end. It finds the end by seeking
// there and then seeks back. For example, position 2 and end 102 give 100 bytes. Only a read that
// delivers exactly that many bytes succeeds.
bool VST3Client::readStreamBytes(IBStream* stream, Vec<uint8_t>& bytes) noexcept
{
    int64_t position = 0;
    int64_t end = 0;
    if (stream->tell(&position) != kResultOk || stream->seek(0, kIBSeekEnd, &end) != kResultOk ||
        stream->seek(position, kIBSeekSet, nullptr) != kResultOk)
        return false;
    int64_t size = end - position;
    // A negative or absurd size is a broken stream, never an allocation.
    if (position < 0 || size < 0 || size > kMaxStateBytes)
        return false;
    bytes.resize(static_cast<size_t>(size));
    // An empty remainder is a valid, empty chunk and needs no read call.
    if (size == 0)
        return true;
    memset(bytes.ptr(), 0, bytes.length());
    int32_t read = 0;
    return stream->read(bytes.ptr(), static_cast<int32_t>(size), &read) == kResultOk &&
           read == static_cast<int32_t>(size);
}

// Stream layout: one byte that must be 0, one bypass byte, then the preset bank's state chunk up
// to the end. The same layout is written by `getStateComponent`.
tresult VST3Client::setStateComponent(IBStream* stream) noexcept
{
    FloatingPointGuard guard;
    if (stream == nullptr)
        return kInvalidArgument;
    uint8_t header[2] = {0xFF, 0xFF};
    int32_t read = 0;
    // The header starts as 0xFF, so a byte the host failed to fill can never pass for the required
    // leading 0.
    if (stream->read(&header[0], 1, &read) != kResultOk || read != 1 || header[0] != 0)
        return kResultFalse;
    read = 0;
    if (stream->read(&header[1], 1, &read) != kResultOk || read != 1)
        return kResultFalse;
    Vec<uint8_t> chunk;
    if (!readStreamBytes(stream, chunk))
        return kResultFalse;

    {
        // All or nothing: the bypass byte counts only when the chunk loads too.
        MutexLock lock(presetMutex_);
        try
        {
            // A load failure arrives as a thrown Exception pointer. The handler below frees it and
            // reports kResultFalse, leaving bypass and the preset index as they were.
            client_->presetBank().loadStateChunk(chunk.ptr(), chunk.length());
        }
        catch (Exception* error)
        {
            destroyFree(error);
            return kResultFalse;
        }
        // Cancels any preset change still queued, so it cannot override the state just loaded, and
        // refreshes the mirrored preset index.
        pendingPreset_.store(-1);
        currentPreset_.store(client_->presetBank().currentPresetIndex());
        bypass_.exchange(header[1] != 0);
    }
    // Outside the lock: the host may read the values (and the state) from inside the call.
    reportParamValuesChanged();
    return kResultOk;
}

// The chunk is copied under presetMutex_ and written outside it. The header is 0 followed by 1
// when bypassed and 0 otherwise.
tresult VST3Client::getStateComponent(IBStream* stream) noexcept
{
    FloatingPointGuard guard;
    if (stream == nullptr)
        return kInvalidArgument;
    Vec<uint8_t> chunk;
    {
        MutexLock lock(presetMutex_);
        chunk = client_->presetBank().getStateChunkFromCurrentState();
    }
    uint8_t header[2] = {0, static_cast<uint8_t>(isBypassed() ? 1 : 0)};
    int32_t written = 0;
    if (stream->write(header, 2, &written) != kResultOk || written != 2)
        return kResultFalse;
    written = 0;
    int32_t size = static_cast<int32_t>(chunk.length());
    if (stream->write(chunk.ptr(), size, &written) != kResultOk || written != size)
        return kResultFalse;
    return kResultOk;
}

//
// IAudioProcessor: bus arrangements (the processing calls are in vst3process.cpp)
//

tresult TESSIX_VST3_API VST3Client::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                                       SpeakerArrangement* outputs, int32_t numOuts)
{
    // Only the first bus in each direction exists. More arrangements than buses are rejected, so
    // `numIns` and `numOuts` are at most 1 past this check.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) ||
        (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    if (static_cast<size_t>(numIns) > audioInputs_.length() ||
        static_cast<size_t>(numOuts) > audioOutputs_.length())
        return kResultFalse;
    // The channel count is the number of set speaker bits. For example, 0b11 gives 2 channels.
    // When no arrangement is given for a direction, 0 channels are offered to `isLegalIO`.
    int32_t ins = numIns == 1 ? countBits(inputs[0]) : 0;
    int32_t outs = numOuts == 1 ? countBits(outputs[0]) : 0;
    if (!client_->isLegalIO(ins, outs))
        return kResultFalse;
    // Changes are stored only after the client has accepted both counts together, so a refused
    // pair changes nothing.
    if (numIns == 1)
    {
        audioInputs_[0].arrangement = inputs[0];
        audioInputs_[0].info.channelCount = ins;
        arrangedInputs_.store(ins);
    }
    if (numOuts == 1)
    {
        audioOutputs_[0].arrangement = outputs[0];
        audioOutputs_[0].info.channelCount = outs;
        arrangedOutputs_.store(outs);
    }
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::getBusArrangement(BusDirection dir, int32_t index,
                                                      SpeakerArrangement* arr)
{
    // Only audio buses have arrangements. Every kind of failure here, including a bad index, is
    // reported as kInvalidArgument.
    Vec<Bus>* list = busList(kAudio, dir);
    if (list == nullptr || arr == nullptr || index < 0 ||
        static_cast<size_t>(index) >= list->length())
        return kInvalidArgument;
    *arr = (*list)[static_cast<size_t>(index)].arrangement;
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::canProcessSampleSize(int32_t symbolicSampleSize)
{
    // Only 32-bit float processing is offered; 64-bit requests are refused.
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

//
// IEditController
//

tresult TESSIX_VST3_API VST3Client::setComponentState(IBStream*)
{
    // The controller keeps no state of its own. Everything lives in the component stream, so the
    // controller-side state calls all decline.
    return kNotImplemented;
}

tresult VST3Client::setStateController(IBStream*) noexcept
{
    return kNotImplemented;
}

tresult VST3Client::getStateController(IBStream*) noexcept
{
    return kNotImplemented;
}

int32_t TESSIX_VST3_API VST3Client::getParameterCount()
{
    // Adds the bypass and preset parameters, which are reported at indices 0 and 1 ahead of the
    // client's parameters.
    return client_->numParams() + 2;
}

bool VST3Client::isClientParam(ParamID id) const noexcept
{
    // Client parameters use their own index as their ID, so any ID below `numParams` is a client
    // parameter.
    return id < static_cast<ParamID>(client_->numParams());
}

tresult TESSIX_VST3_API VST3Client::getParameterInfo(int32_t paramIndex, ParameterInfo* info)
{
    FloatingPointGuard guard;
    if (info == nullptr)
        return kInvalidArgument;
    // The unsigned comparison also rejects negative indices: -1 becomes 0xFFFFFFFF, which is above
    // any count.
    if (static_cast<uint32_t>(paramIndex) >= static_cast<uint32_t>(getParameterCount()))
        return kResultFalse;
    memset(info, 0, sizeof *info);
    info->unitId = kRootUnitId;
    if (paramIndex == 0)
    {
        info->id = kBypassId;
        toString128(info->title, "Bypass");
        toString128(info->shortTitle, "Byp");
        info->stepCount = 1;
        info->flags = kCanAutomate | kIsList | kIsBypass;
        return kResultOk;
    }
    if (paramIndex == 1)
    {
        info->id = kPresetId;
        toString128(info->title, "Preset");
        toString128(info->shortTitle, "Pre");
        info->stepCount = presetStepCount_;
        info->flags = kIsProgramChange;
        return kResultOk;
    }
    // Index k from 2 upward maps to client parameter k - 2, with the same number as its ID. For
    // example, index 5 is client parameter 3 with ID 3.
    Parameter* param = client_->param(paramIndex - 2);
    info->id = static_cast<ParamID>(paramIndex - 2);
    toString128(info->title, param->name());
    toString128(info->shortTitle, param->name());
    toString128(info->units, param->label());
    info->defaultNormalizedValue = param->getNormalizedDefault();
    // Under DAW::live every client parameter is marked automatable, whatever the parameter itself
    // reports.
    info->flags = param->isAutomatable() || daw() == DAW::live ? kCanAutomate : kParamNoFlags;
    return kResultOk;
}

// Scales by the number of presets, truncates, and caps at the last index. With 4 steps (5
// presets), 0.5 gives 2.5 and so index 2, while 1.0 gives 5, which is capped to 4. NaN gives 0.
int32_t VST3Client::presetIndexFor(double normalized) const noexcept
{
    int32_t steps = presetStepCount_;
    double scaled = (steps + 1) * clamp01(normalized);
    int32_t index = static_cast<int32_t>(scaled);
    return index < steps ? index : steps;
}

tresult TESSIX_VST3_API VST3Client::getParamStringByValue(ParamID id, ParamValue value,
                                                          String128 string)
{
    FloatingPointGuard guard;
    if (string == nullptr)
        return kResultFalse;
    if (id == kPresetId)
    {
        Preset* preset = client_->presetBank().preset(presetIndexFor(value));
        // A preset index with no preset is shown as "None" rather than failing.
        toString128(string, preset != nullptr ? preset->name() : "None");
        return kResultOk;
    }
    if (id == kBypassId)
    {
        // The same 0.5 threshold that `setParamNormalized` uses to switch bypass on.
        toString128(string, value < 0.5 ? "No" : "Yes");
        return kResultOk;
    }
    if (!isClientParam(id))
        return kResultFalse;
    char text[128];
    client_->param(static_cast<int>(id))
        ->stringFromNormalizedValue(clamp01(value), text, sizeof text);
    // Forces termination in case the parameter filled all 128 bytes.
    text[127] = '\0';
    toString128(string, text);
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::getParamValueByString(ParamID id, char16* string,
                                                          ParamValue* valueNormalized)
{
    FloatingPointGuard guard;
    // Only client parameters can be parsed from text. Bypass and preset IDs are refused.
    if (string == nullptr || valueNormalized == nullptr || !isClientParam(id))
        return kResultFalse;
    char text[129];
    int32_t n = 0;
    // Copies up to 128 UTF-16 units, keeping only the low byte of each, so `text` always has room
    // for its terminator.
    for (; n < 128 && string[n] != 0; ++n)
        text[n] = static_cast<char>(string[n] & 0xFF);
    text[n] = '\0';
    double value = 0.0;
    if (!client_->param(static_cast<int>(id))->normalizedValueFromString(text, value) ||
        !std::isfinite(value))
        return kResultFalse;
    *valueNormalized = value;
    return kResultOk;
}

ParamValue TESSIX_VST3_API VST3Client::normalizedParamToPlain(ParamID id, ParamValue value)
{
    if (id == kPresetId)
        return presetIndexFor(value);
    if (id == kBypassId)
    {
        // Twice the clamped value, truncated and capped at 1. For example, 0.4 gives 0.8 and so 0,
        // 0.5 gives 1, and 1.0 gives 2, which is capped to 1.
        int32_t plain = static_cast<int32_t>(2.0 * clamp01(value));
        return plain < 1 ? plain : 1;
    }
    // Client parameters report their normalized value as the plain value. Unknown IDs give 0.
    if (isClientParam(id))
        return value;
    return 0.0;
}

ParamValue TESSIX_VST3_API VST3Client::plainParamToNormalized(ParamID id, ParamValue plain)
{
    if (id == kPresetId)
        return presetStepCount_ == 0 ? 0.0 : plain / presetStepCount_;
    if (id == kBypassId || isClientParam(id))
        return plain;
    return 0.0;
}

ParamValue TESSIX_VST3_API VST3Client::getParamNormalized(ParamID id)
{
    // Delivers any pending values-changed report before answering, so the host is told about
    // outstanding changes.
    FloatingPointGuard guard;
    deliverPendingReport();
    return normalizedValue(id);
}

double VST3Client::normalizedValue(ParamID id) noexcept
{
    // The mirrored preset index divided by the step count, so preset 2 of 4 steps reads 0.5.
    if (id == kPresetId)
        return presetStepCount_ == 0
                   ? 0.0
                   : static_cast<double>(currentPreset_.load()) / presetStepCount_;
    if (id == kBypassId)
        return isBypassed() ? 1.0 : 0.0;
    if (isClientParam(id))
        return client_->param(static_cast<int>(id))->getForHost();
    return 0.0;
}

// The caller must hold presetMutex_. It returns true only when the bank's current index actually
// changed.
bool VST3Client::switchPresetLocked(int32_t index) noexcept
{
    int32_t before = client_->presetBank().currentPresetIndex();
    client_->presetBank().switchPreset(index);
    int32_t after = client_->presetBank().currentPresetIndex();
    currentPreset_.store(after);
    // Switching to the preset already current stores its edits and loads them back: no value
    // moves, so there is nothing to tell the host.
    return after != before;
}

void VST3Client::reportParamValuesChanged() noexcept
{
    // The flag is cleared even when no handler is set, so a report without a handler is dropped
    // rather than kept.
    valuesChangedReport_.store(false);
    if (IComponentHandler* handler = handler_.load())
        handler->restartComponent(kParamValuesChanged);
}

void VST3Client::deliverPendingReport() noexcept
{
    // Taken before the call, so a host reading values from inside it is not told again.
    if (valuesChangedReport_.exchange(false))
        reportParamValuesChanged();
}

// NaN is refused and every other value is clamped, so 1.5 is stored as 1.0. The preset parameter
// switches presets under presetMutex_ and reports outside it.
tresult TESSIX_VST3_API VST3Client::setParamNormalized(ParamID id, ParamValue value)
{
    FloatingPointGuard guard;
    if (std::isnan(value))
        return kResultFalse;
    value = clamp01(value);
    if (id == kPresetId)
    {
        int32_t index = presetIndexFor(value);
        bool switched = false;
        {
            MutexLock lock(presetMutex_);
            // The host's latest word wins over a change the audio thread still holds.
            pendingPreset_.store(-1);
            switched = switchPresetLocked(index);
        }
        // Outside the lock: the host reads the new values from inside the call.
        if (switched)
            reportParamValuesChanged();
        else
            deliverPendingReport();
        return kResultOk;
    }
    tresult result = kResultOk;
    if (id == kBypassId)
        bypass_.exchange(value >= 0.5);
    else if (isClientParam(id))
        client_->setParameterFromHost(static_cast<int>(id), static_cast<float>(value));
    else
        result = kResultFalse;
    // After the value is in place: a host that reads the values from inside the report must
    // see the one it has just set, not the one before.
    deliverPendingReport();
    return result;
}

// Setting the current handler again changes no reference counts. A new handler gains a reference
// before the swap, and the one it replaces loses one. Null simply clears it.
tresult TESSIX_VST3_API VST3Client::setComponentHandler(IComponentHandler* handler)
{
    if (handler == handler_.load())
        return kResultOk;
    if (handler != nullptr)
        handler->addRef();
    if (IComponentHandler* old = handler_.exchange(handler))
        old->release();
    return kResultOk;
}

IPlugView* TESSIX_VST3_API VST3Client::createView(FIDString name)
{
    FloatingPointGuard guard;
    // A view is made only for the editor view type, and only when the client declares a GUI.
    if (name == nullptr || strcmp(name, kEditorViewType) != 0 || !client_->info().hasGUI)
        return nullptr;
    // A client that cannot make its editor (yet) gets no view at all.
    if (client_->getOrCreateGraphics() == nullptr)
        return nullptr;
    // The view is returned to the host, which owns it through its own reference counting.
    return mallocNew<TessixView>(this);
}

// Stores the frame and view without taking references.
void VST3Client::setFrameAndView(IPlugFrame* frame, IPlugView* view) noexcept
{
    frame_ = frame;
    view_ = view;
}

void VST3Client::forgetView(IPlugView* view) noexcept
{
    // Clears only when the closing view is the current one, so an older view cannot clear a newer
    // one.
    if (view_ == view)
    {
        frame_ = nullptr;
        view_ = nullptr;
    }
}

bool VST3Client::resizeViewFromEditor(int width, int height) noexcept
{
    // Without an attached frame and view no resize is asked for, and false is returned.
    if (frame_ == nullptr || view_ == nullptr)
        return false;
    ViewRect rect{0, 0, width, height};
    return frame_->resizeView(view_, &rect) == kResultOk;
}

//
// IEditController2
//

tresult TESSIX_VST3_API VST3Client::setKnobMode(int32_t mode)
{
    // Only linear knob mode is accepted; every other mode is refused.
    return mode == kLinearMode ? kResultOk : kResultFalse;
}

tresult TESSIX_VST3_API VST3Client::openHelp(TBool)
{
    // No help is offered.
    return kResultFalse;
}

tresult TESSIX_VST3_API VST3Client::openAboutBox(TBool)
{
    // No about box is offered.
    return kResultFalse;
}

//
// IUnitInfo
//

int32_t TESSIX_VST3_API VST3Client::getUnitCount()
{
    // A single root unit holds every parameter and bus.
    return 1;
}

tresult TESSIX_VST3_API VST3Client::getUnitInfo(int32_t unitIndex, UnitInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    // Only index 0 exists.
    if (unitIndex != 0)
        return kResultFalse;
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    toString128(info->name, "Root Unit");
    // Links the root unit to the one program list, which holds the bank's presets.
    info->programListId = kProgramListId;
    return kResultOk;
}

int32_t TESSIX_VST3_API VST3Client::getProgramListCount()
{
    return 1;
}

// The list index is ignored, since there is only one list. Its program count is the bank's preset
// count.
tresult TESSIX_VST3_API VST3Client::getProgramListInfo(int32_t, ProgramListInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    info->id = kProgramListId;
    toString128(info->name, "Factory Presets");
    info->programCount = client_->presetBank().numPresets();
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::getProgramName(ProgramListID listId, int32_t programIndex,
                                                   String128 name)
{
    Preset* preset = client_->presetBank().preset(programIndex);
    // A null preset, as well as a wrong list ID or a null output, gives kResultFalse.
    if (listId != kProgramListId || preset == nullptr || name == nullptr)
        return kResultFalse;
    toString128(name, preset->name());
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::getProgramInfo(ProgramListID, int32_t, FIDString, String128)
{
    // No extra program attributes are provided.
    return kNotImplemented;
}

tresult TESSIX_VST3_API VST3Client::hasProgramPitchNames(ProgramListID, int32_t)
{
    // No pitch names exist for any program.
    return kResultFalse;
}

tresult TESSIX_VST3_API VST3Client::getProgramPitchName(ProgramListID, int32_t, int16_t, String128)
{
    // No pitch names exist for any program.
    return kResultFalse;
}

UnitID TESSIX_VST3_API VST3Client::getSelectedUnit()
{
    // The root unit is always the one selected.
    return kRootUnitId;
}

tresult TESSIX_VST3_API VST3Client::selectUnit(UnitID unitId)
{
    // Only the root unit can be selected.
    return unitId == kRootUnitId ? kResultOk : kResultFalse;
}

tresult TESSIX_VST3_API VST3Client::getUnitByBus(MediaType, BusDirection, int32_t, int32_t,
                                                 UnitID* unitId)
{
    // Every bus belongs to the root unit.
    if (unitId == nullptr)
        return kInvalidArgument;
    *unitId = kRootUnitId;
    return kResultOk;
}

tresult TESSIX_VST3_API VST3Client::setUnitProgramData(int32_t, int32_t, IBStream*)
{
    // Loading program data through a unit is not provided.
    return kNotImplemented;
}

} // namespace tessix
