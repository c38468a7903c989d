/*
 * Exposes a plug-in `Client` to the host through two function-pointer tables, the parameters face
 * and the client face. Each table slot is a trampoline that recovers the owning `AAXClient` and
 * calls the member of the same name. Host parameter IDs are the decimal text of a client parameter
 * index, plus one master-bypass ID; host indices shift everything by one so that bypass is index
 * 0. Plug-in state travels as a single chunk built and loaded by the client's preset bank.
 * `initialize` creates the host wrappers and registers parameters, `uninitialize` undoes both, and
 * `AAXHostCommand` forwards the client's edits to the host only while those wrappers exist.
 */
#include "tessix/aax/aaxclient.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tessix/aax/aaxwrappers.h"
#include "tessix/client/preset.h"
#include "tessix/core/exception.h"
#include "tessix/core/heap.h"

namespace tessix::aax
{

namespace
{

/// The host text of client parameter `index`.
struct IDText
{
    // Sixteen chars hold the decimal text of any 32-bit int, at most eleven with the sign, plus
    // the terminator.
    char text[16];
    // For example, index 7 gives "7". These strings are the parameter IDs that `parseParameterID`
    // turns back into indices.
    explicit IDText(int index) noexcept { snprintf(text, sizeof text, "%d", index); }
};

/// The record's data area: declared with one byte, really as long as the host allocated.
uint8_t* chunkData(PlugInChunk* chunk) noexcept
{
    // Uses byte arithmetic from the record's start instead of indexing the one-byte member, so
    // bytes past its declared length can be reached.
    return reinterpret_cast<uint8_t*>(chunk) + offsetof(PlugInChunk, data);
}

// Read-only twin, used by `setChunk` and `compareActiveChunk`.
const uint8_t* chunkData(const PlugInChunk* chunk) noexcept
{
    return reinterpret_cast<const uint8_t*>(chunk) + offsetof(PlugInChunk, data);
}

// Writes through the string object's own table. A null target is reported instead of dereferenced.
Result setString(IString* out, const char* text) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    out->table->set(out, text);
    return kSuccess;
}

/// Calls a face slot's member on the face's owner.
template <class Interface, auto Member> struct Slot;
// Deduces the return and argument types from the noexcept member pointer, so each trampoline has
// exactly the signature of the table slot it fills.
template <class Interface, class R, class... Args, R (AAXClient::*Member)(Args...) noexcept>
struct Slot<Interface, Member>
{
    static R TESSIX_AAX_API call(Interface* self, Args... args)
    {
        // `Face::from` maps the face pointer the host passes as `self` back to its `AAXClient`,
        // and the member then runs on that object.
        return (Face<Interface, AAXClient>::from(self)->*Member)(args...);
    }
};

// Depends on each table field having the same name as an `AAXClient` member, and on a local
// `table` and template parameter `Interface` being in scope.
#define TESSIX_AAX_FILL(name) table.name = &Slot<Interface, &AAXClient::name>::call

/// Fills the 50 slots that both faces answer alike.
template <class Interface, class Table> constexpr void fillParameterSlots(Table& table)
{
    // Lookup and reference counting go through `CACFUnknown`'s face helpers, so both faces answer
    // for one shared object.
    table.queryInterface = &CACFUnknown::faceQueryInterface<Interface, AAXClient>;
    table.addRef = &CACFUnknown::faceAddRef<Interface, AAXClient>;
    table.release = &CACFUnknown::faceRelease<Interface, AAXClient>;
    TESSIX_AAX_FILL(initialize);
    TESSIX_AAX_FILL(uninitialize);
    TESSIX_AAX_FILL(notificationReceived);
    TESSIX_AAX_FILL(getNumberOfParameters);
    TESSIX_AAX_FILL(getMasterBypassParameter);
    TESSIX_AAX_FILL(getParameterIsAutomatable);
    TESSIX_AAX_FILL(getParameterNumberOfSteps);
    TESSIX_AAX_FILL(getParameterName);
    TESSIX_AAX_FILL(getParameterNameOfLength);
    TESSIX_AAX_FILL(getParameterDefaultNormalizedValue);
    TESSIX_AAX_FILL(setParameterDefaultNormalizedValue);
    TESSIX_AAX_FILL(getParameterType);
    TESSIX_AAX_FILL(getParameterOrientation);
    TESSIX_AAX_FILL(getParameter);
    TESSIX_AAX_FILL(getParameterIndex);
    TESSIX_AAX_FILL(getParameterIDFromIndex);
    TESSIX_AAX_FILL(getParameterValueInfo);
    TESSIX_AAX_FILL(getParameterValueFromString);
    TESSIX_AAX_FILL(getParameterStringFromValue);
    TESSIX_AAX_FILL(getParameterValueString);
    TESSIX_AAX_FILL(getParameterNormalizedValue);
    TESSIX_AAX_FILL(setParameterNormalizedValue);
    TESSIX_AAX_FILL(setParameterNormalizedRelative);
    TESSIX_AAX_FILL(touchParameter);
    TESSIX_AAX_FILL(releaseParameter);
    TESSIX_AAX_FILL(updateParameterTouch);
    TESSIX_AAX_FILL(updateParameterNormalizedValue);
    TESSIX_AAX_FILL(updateParameterNormalizedRelative);
    TESSIX_AAX_FILL(generateCoefficients);
    TESSIX_AAX_FILL(resetFieldData);
    TESSIX_AAX_FILL(getNumberOfChunks);
    TESSIX_AAX_FILL(getChunkIDFromIndex);
    TESSIX_AAX_FILL(getChunkSize);
    TESSIX_AAX_FILL(getChunk);
    TESSIX_AAX_FILL(setChunk);
    TESSIX_AAX_FILL(compareActiveChunk);
    TESSIX_AAX_FILL(getNumberOfChanges);
    TESSIX_AAX_FILL(timerWakeup);
    TESSIX_AAX_FILL(getCurveData);
    TESSIX_AAX_FILL(getCustomData);
    TESSIX_AAX_FILL(setCustomData);
    TESSIX_AAX_FILL(doMIDITransfers);
    TESSIX_AAX_FILL(renderAudioHybrid);
    TESSIX_AAX_FILL(updateMIDINodes);
    TESSIX_AAX_FILL(updateControlMIDINodes);
    TESSIX_AAX_FILL(getCurveDataMeterIds);
    TESSIX_AAX_FILL(getCurveDataDisplayRange);
}

#undef TESSIX_AAX_FILL

// The client face has two slots beyond the shared ones. This one hands back the address of the
// wrapped client object as an untyped pointer.
void* TESSIX_AAX_API clientSlot(IACFAAXClient* self)
{
    return &Face<IACFAAXClient, AAXClient>::from(self)->client();
}

Result TESSIX_AAX_API setViewContainerSlot(IACFAAXClient* self, void* container)
{
    // The host passes the container untyped, so it is cast before being handed on. `requestResize`
    // later reads it back through `viewContainer()`.
    Face<IACFAAXClient, AAXClient>::from(self)->setViewContainer(
        static_cast<AAX_VViewContainer*>(container));
    return kSuccess;
}

// Built at compile time, so no instance fills a table at run time.
constexpr IEffectParametersTable makeParametersTable()
{
    IEffectParametersTable table{};
    fillParameterSlots<IEffectParameters>(table);
    return table;
}

constexpr IACFAAXClientTable makeClientTable()
{
    IACFAAXClientTable table{};
    fillParameterSlots<IACFAAXClient>(table);
    table.client = clientSlot;
    table.setViewContainer = setViewContainerSlot;
    return table;
}

// Both tables live for the whole program, and every `AAXClient`'s faces point at these same two.
constexpr IEffectParametersTable kParametersTable = makeParametersTable();
constexpr IACFAAXClientTable kClientTable = makeClientTable();

} // namespace

// Examples with numParams 5: "3" gives 3, " 3" and "+3" also give 3 because `strtol` skips leading
// space and accepts a sign, while "5", "-1", "3x", "" and overflowing text give `kInvalidIndex`.
// The bypass ID maps to `kBypassIndex` only when `allowBypass` is set.
int parseParameterID(const char* id, int numParams, bool allowBypass) noexcept
{
    if (id == nullptr)
        return kInvalidIndex;
    if (allowBypass && strcmp(id, kMasterBypassID) == 0)
        return kBypassIndex;
    char* end = nullptr;
    // `strtol` only sets `errno` on overflow, so it is cleared first; otherwise a stale `ERANGE`
    // would reject a valid ID.
    errno = 0;
    long value = strtol(id, &end, 10);
    // `end == id` means no digits were read, and a non-null `*end` means trailing text.
    if (errno == ERANGE || end == id || *end != '\0')
        return kInvalidIndex;
    if (value < 0 || value >= numParams)
        return kInvalidIndex;
    return static_cast<int>(value);
}

// ---------------------------------------------------------------------------------------------

void AAXHostCommand::beginParamEdit(int paramIndex)
{
    // Each of the three edit forwards does nothing while the owner has no automation delegate,
    // that is, before `initialize` or after `uninitialize`.
    if (AAX_VAutomationDelegate* automation = owner_.automation())
        automation->postTouchRequest(IDText(paramIndex).text);
}

void AAXHostCommand::paramAutomate(int paramIndex, float normalized)
{
    if (AAX_VAutomationDelegate* automation = owner_.automation())
        automation->postSetValueRequest(IDText(paramIndex).text, normalized);
}

void AAXHostCommand::endParamEdit(int paramIndex)
{
    if (AAX_VAutomationDelegate* automation = owner_.automation())
        automation->postReleaseRequest(IDText(paramIndex).text);
}

// Returns false when no view container has been set. Otherwise it succeeds only if the host
// answers `kSuccess`.
bool AAXHostCommand::requestResize(int width, int height)
{
    AAX_VViewContainer* container = owner_.viewContainer();
    if (container == nullptr)
        return false;
    Point size{static_cast<float>(height), static_cast<float>(width)};
    return container->setViewSize(size) == kSuccess;
}

// ---------------------------------------------------------------------------------------------

AAXClient::AAXClient(Client* client) noexcept
    : parametersFace_{{&kParametersTable}, this}
    , clientFace_{{&kClientTable}, this}
    , client_(client)
    , sampleRate_(std::numeric_limits<float>::quiet_NaN())
{
    // The host command is handed to the client. The listener is given `changeCount_`, the counter
    // that `getNumberOfChanges` reads.
    hostCommand_ = mallocNew<AAXHostCommand>(*this);
    client_->setHostCommand(hostCommand_);
    listener_ = mallocNew<AAXParameterListener>(changeCount_);
    // Every client parameter gets the same listener; the destructor detaches it from each one
    // before freeing it.
    for (int i = 0; i < client_->numParams(); ++i)
        client_->param(i)->addListener(listener_);
    // Output buffers and a silent block are sized to `kRenderBlockFrames` and zeroed here. The
    // pointer arrays are sized to the channel counts now, so none of them needs resizing later.
    int outputs = client_->maxOutputs();
    outputBuffers_.resize(static_cast<size_t>(outputs));
    for (Vec<float>& buffer : outputBuffers_)
    {
        buffer.resize(kRenderBlockFrames);
        memset(buffer.ptr(), 0, sizeof(float) * kRenderBlockFrames);
    }
    silence_.resize(kRenderBlockFrames);
    memset(silence_.ptr(), 0, sizeof(float) * kRenderBlockFrames);
    inputPointers_.resize(static_cast<size_t>(client_->maxInputs()));
    outputPointers_.resize(static_cast<size_t>(outputs));
    // Needs `client_` already set, since it asks for latency and channel counts.
    sizeBypassRings();
}

void AAXClient::sizeBypassRings() noexcept
{
    // The render resets on the audio thread, where nothing may allocate, so the rings are made
    // here for the longest delay a reset can ask for: the latency at the highest rate the
    // client runs at (a latency of so many milliseconds is most frames there), plus the render
    // piece that is fed before it is read. A client whose latency is longer at some lower
    // rate, or longer than kMaxBypassDelayFrames, gets its bypass delayed only by what the
    // rings hold (resetBypassDelay clamps), and is then early by the difference.
    int latency = client_->latencySamples(Client::kMaxSampleRate);
    // Clamped to [0, `kMaxBypassDelayFrames`], so a negative latency reported by the client counts
    // as none.
    latency = latency < 0 ? 0 : (latency > kMaxBypassDelayFrames ? kMaxBypassDelayFrames : latency);
    uint32_t size = 1;
    // Rounds up to a power of two. For example, if latency plus `kRenderBlockFrames` is 300, size
    // goes 1, 2, … 256, 512, giving a mask of 511 and `held` of 512 minus `kRenderBlockFrames`.
    while (size < static_cast<uint32_t>(latency + kRenderBlockFrames))
        size <<= 1;
    // Because size is a power of two, `position & bypassMask_` wraps any position into the ring.
    bypassMask_ = size - 1;
    // What the power-of-two rounding leaves over is used, up to the documented bound.
    int32_t held = static_cast<int32_t>(size) - kRenderBlockFrames;
    bypassMaxDelay_ = held < kMaxBypassDelayFrames ? held : kMaxBypassDelayFrames;
    // One ring per channel that can pass straight through, the smaller of the input and output
    // counts.
    int through =
        client_->maxInputs() < client_->maxOutputs() ? client_->maxInputs() : client_->maxOutputs();
    bypassRings_.resize(static_cast<size_t>(through));
    for (Vec<float>& ring : bypassRings_)
    {
        ring.resize(size);
        memset(ring.ptr(), 0, sizeof(float) * size);
    }
}

// Host wrappers go first. Listeners are detached before the listener is freed, and the host
// command is freed last, after the client it was handed to.
AAXClient::~AAXClient()
{
    destroyHostWrappers();
    for (int i = 0; i < client_->numParams(); ++i)
        client_->param(i)->removeListener(listener_);
    destroyFree(listener_);
    destroyFree(client_);
    destroyFree(hostCommand_);
}

// Nulling the pointers lets `uninitialize`'s null check see them gone and keeps a later
// `initialize` or the destructor from freeing them again.
void AAXClient::destroyHostWrappers() noexcept
{
    destroyFree(controller_);
    destroyFree(transport_);
    destroyFree(automation_);
    controller_ = nullptr;
    transport_ = nullptr;
    automation_ = nullptr;
}

// All three versions of the parameters interface are answered by the same parameters face.
// Anything unrecognised falls to the base lookup.
Result AAXClient::internalQueryInterface(const Uid* iid, void** out) noexcept
{
    // A null out-pointer is refused before any interface is matched.
    if (out == nullptr)
        return kAcfPointer;
    if (uidEquals(iid, kIID_IACFAAXClient))
        return answer(clientFace(), out);
    if (uidEquals(iid, kIID_EffectParametersV1) || uidEquals(iid, kIID_EffectParametersV2) ||
        uidEquals(iid, kIID_EffectParametersV3))
        return answer(parametersFace(), out);
    return CACFUnknown::internalQueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

Result AAXClient::initialize(IACFUnknown* host) noexcept
{
    // A second initialize replaces the wrappers instead of leaking the first ones.
    destroyHostWrappers();
    // All three wrappers are built from the host's unknown before `effectInit`, which uses both
    // `automation_` and `controller_`.
    controller_ = mallocNew<AAX_VController>(host);
    automation_ = mallocNew<AAX_VAutomationDelegate>(host);
    transport_ = mallocNew<AAX_VTransport>(host);
    effectInit();
    return kSuccess;
}

void AAXClient::effectInit() noexcept
{
    // Flags a pending reset and starts with bypass off on every initialize.
    resetPending_.exchange(1);
    bypass_.exchange(0);
    // Each client parameter is registered under its index text. The bypass parameter is not
    // registered here.
    for (int i = 0; i < client_->numParams(); ++i)
        automation_->registerParameter(IDText(i).text);
    // Starts as NaN so that a failed rate query sends no latency report; `reportLatency` also
    // rejects NaN.
    float rate = std::numeric_limits<float>::quiet_NaN();
    if (controller_->getSampleRate(&rate) == kSuccess)
        reportLatency(rate);
}

void AAXClient::reportLatency(float sampleRate) noexcept
{
    // A rate the host cannot mean is not worth a latency report.
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate))
        return;
    controller_->setSignalLatency(client_->latencySamples(sampleRate));
}

Result AAXClient::uninitialize() noexcept
{
    // Skipped when never initialized or already uninitialized, when there is no delegate to
    // unregister from.
    if (automation_ != nullptr)
        for (int i = 0; i < client_->numParams(); ++i)
            automation_->unregisterParameter(IDText(i).text);
    destroyHostWrappers();
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------
// Parameters

Result AAXClient::getNumberOfParameters(int32_t* out) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    *out = client_->numParams() + 1;
    return kSuccess;
}

Result AAXClient::getMasterBypassParameter(IString* out) noexcept
{
    return setString(out, kMasterBypassID);
}

Result AAXClient::getParameterIsAutomatable(ParamID id, Boolean* out) noexcept
{
    // Bypass is not allowed here, so the bypass ID is answered as an invalid parameter.
    int index = parseParameterID(id, client_->numParams(), false);
    if (index < 0)
        return kErrorInvalidParameterID;
    if (out == nullptr)
        return kErrorNullObject;
    *out = parameter(index)->isAutomatable() ? 1 : 0;
    return kSuccess;
}

// Bypass has 2 steps and continuous parameters 2048. An integer parameter spans its range
// inclusively, so min -2 and max 3 give 6. Any other discrete parameter gives 2.
Result AAXClient::getParameterNumberOfSteps(ParamID id, int32_t* out) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (out == nullptr)
        return kErrorNullObject;
    if (index == kBypassIndex)
    {
        *out = 2;
        return kSuccess;
    }
    Parameter* param = parameter(index);
    if (!param->isDiscrete())
        *out = 2048;
    else if (auto* integer = dynamic_cast<IntegerParameter*>(param))
        *out = integer->maxValue() - integer->minValue() + 1;
    else
        *out = 2;
    return kSuccess;
}

Result AAXClient::getParameterName(ParamID id, IString* out) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    return setString(out, index == kBypassIndex ? kMasterBypassName : parameter(index)->name());
}

// A negative length gives an empty name; otherwise the name is cut to `length` and then to the 63
// chars the buffer holds. For example, "Cutoff" with length 3 becomes "Cut".
Result AAXClient::getParameterNameOfLength(ParamID id, IString* out, int32_t length) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    const char* name = index == kBypassIndex ? kMasterBypassName : parameter(index)->name();
    char shortened[64];
    size_t keep = strlen(name);
    if (length < 0)
        keep = 0;
    else if (static_cast<size_t>(length) < keep)
        keep = static_cast<size_t>(length);
    if (keep >= sizeof shortened)
        keep = sizeof shortened - 1;
    memcpy(shortened, name, keep);
    shortened[keep] = '\0';
    return setString(out, shortened);
}

Result AAXClient::getParameterDefaultNormalizedValue(ParamID id, double* out) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (out == nullptr)
        return kErrorNullObject;
    *out = index == kBypassIndex ? 0.0 : parameter(index)->getNormalizedDefault();
    return kSuccess;
}

Result AAXClient::getParameterType(ParamID id, int32_t* out) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (out == nullptr)
        return kErrorNullObject;
    bool discrete = index == kBypassIndex || parameter(index)->isDiscrete();
    *out = discrete ? kParameterTypeDiscrete : kParameterTypeContinuous;
    return kSuccess;
}

// Every parameter, whatever its ID, reports orientation 0.
Result AAXClient::getParameterOrientation(ParamID, int32_t* out) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    *out = 0;
    return kSuccess;
}

// No parameter object is handed out: `out` is cleared and every ID is answered as invalid.
Result AAXClient::getParameter(ParamID, void** out) noexcept
{
    if (out != nullptr)
        *out = nullptr;
    return kErrorInvalidParameterID;
}

Result AAXClient::getParameterIndex(ParamID id, int32_t* out) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (out == nullptr)
        return kErrorNullObject;
    *out = index + 1; // the bypass (-1) is host index 0
    return kSuccess;
}

// Inverse of `getParameterIndex`: host index 0 gives the bypass ID and host index 3 gives "2".
// Anything past the client count is rejected.
Result AAXClient::getParameterIDFromIndex(int32_t index, IString* out) noexcept
{
    if (index == 0)
        return setString(out, kMasterBypassID);
    if (index < 1 || index - 1 >= client_->numParams())
        return kErrorInvalidParameterIndex;
    return setString(out, IDText(index - 1).text);
}

// Clears `out` when present and reports the query as unimplemented.
Result AAXClient::getParameterValueInfo(ParamID, int32_t, int32_t* out) noexcept
{
    if (out != nullptr)
        *out = 0;
    return kErrorUnimplemented;
}

Result AAXClient::getParameterValueFromString(ParamID id, double* out, const IString* text) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (out == nullptr || text == nullptr)
        return kErrorNullObject;
    const char* chars = text->table->get(text);
    // A null text is treated as empty, so parsing always gets a valid pointer.
    if (chars == nullptr)
        chars = "";
    if (index == kBypassIndex)
    {
        *out = strcmp(chars, "on") == 0 ? 1.0 : 0.0;
        return kSuccess;
    }
    double value = 0.0;
    if (!parameter(index)->normalizedValueFromString(chars, value))
        return kErrorInvalidStringConversion;
    *out = value;
    return kSuccess;
}

Result AAXClient::getParameterStringFromValue(ParamID id, double value, IString* out,
                                              int32_t) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (index == kBypassIndex)
        return setString(out, value >= 0.5 ? "on" : "off");
    char text[32] = "";
    parameter(index)->stringFromNormalizedValue(value, text, sizeof text);
    return setString(out, text);
}

Result AAXClient::getParameterValueString(ParamID id, IString* out, int32_t length) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (index == kBypassIndex)
        return setString(out, bypass() ? "on" : "off");
    char text[32] = "";
    // Clamped to 1..32 to fit `text`: length 0 gives 1 and length 40 gives 32.
    int size = length < 1 ? 1 : length > 32 ? 32 : length;
    parameter(index)->toDisplayN(text, size);
    return setString(out, text);
}

Result AAXClient::getParameterNormalizedValue(ParamID id, double* out) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (out == nullptr)
        return kErrorNullObject;
    *out = index == kBypassIndex ? (bypass() ? 1.0 : 0.0) : parameter(index)->getNormalized();
    return kSuccess;
}

Result AAXClient::setParameterNormalizedValue(ParamID id, double value) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (index == kBypassIndex)
        bypass_.store(value >= 0.5 ? 1 : 0);
    else
        parameter(index)->setFromHost(value);
    return kSuccess;
}

Result AAXClient::setParameterNormalizedRelative(ParamID id, double delta) noexcept
{
    int index = parseParameterID(id, client_->numParams(), true);
    if (index == kInvalidIndex)
        return kErrorInvalidParameterID;
    if (index == kBypassIndex)
    {
        // Takes the current bypass as 0 or 1 and adds the delta: on with a delta of -0.6 gives
        // 0.4, which turns it off.
        bypass_.store((bypass() ? 1.0 : 0.0) + delta >= 0.5 ? 1 : 0);
        return kSuccess;
    }
    Parameter* param = parameter(index);
    double value = param->getNormalized() + delta;
    // Clamped to [0, 1]: a value of 0.9 plus 0.3 is set as 1.0.
    param->setFromHost(value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value);
    return kSuccess;
}

// ---------------------------------------------------------------------------------------------
// Field data, chunks and changes

Result AAXClient::resetFieldData(int32_t field, void* data, uint32_t size) noexcept
{
    // Only the instance field writes anything. Every field, this one included, flags a pending
    // reset.
    if (field == kFieldInstance)
    {
        // The render callback finds its instance here: only a block that can hold it.
        if (data == nullptr || size < sizeof(AAXClient*))
            return kErrorNullObject;
        AAXClient* self = this;
        // Copies the pointer bytewise instead of assigning through a cast, so the host block needs
        // no pointer alignment.
        memcpy(data, &self, sizeof self);
    }
    resetPending_.exchange(1);
    return kSuccess;
}

// The plug-in state is always one chunk, index 0.
Result AAXClient::getNumberOfChunks(int32_t* out) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    *out = 1;
    return kSuccess;
}

Result AAXClient::getChunkIDFromIndex(int32_t index, uint32_t* out) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    *out = index == 0 ? kChunkIDTess : 0;
    return index == 0 ? kSuccess : kErrorInvalidChunkIndex;
}

Result AAXClient::getChunkSize(uint32_t chunkID, uint32_t* out) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    if (chunkID != kChunkIDTess)
    {
        *out = 0;
        return kErrorInvalidChunkID;
    }
    *out = static_cast<uint32_t>(client_->presetBank().getStateChunkFromCurrentState().length());
    return kSuccess;
}

Result AAXClient::getChunk(uint32_t chunkID, PlugInChunk* chunk) noexcept
{
    if (chunkID != kChunkIDTess)
        return kErrorInvalidChunkID;
    if (chunk == nullptr)
        return kErrorNullObject;
    // The host allocated the record for the size `getChunkSize` answered, and the state
    // chunk's size depends only on the parameter count.
    Vec<uint8_t> state = client_->presetBank().getStateChunkFromCurrentState();
    // Records the length actually copied in the header.
    chunk->size = static_cast<int32_t>(state.length());
    memcpy(chunkData(chunk), state.ptr(), state.length());
    return kSuccess;
}

Result AAXClient::setChunk(uint32_t chunkID, const PlugInChunk* chunk) noexcept
{
    if (chunkID != kChunkIDTess)
        return kErrorInvalidChunkID;
    if (chunk == nullptr)
        return kErrorNullObject;
    // A negative size is rejected before the cast to `size_t`, where it would become huge.
    if (chunk->size < 0)
        return kErrorInvalidChunkID;
    // The preset bank signals bad data by throwing an `Exception` pointer, which is freed here and
    // reported as an invalid chunk.
    try
    {
        client_->presetBank().loadStateChunk(chunkData(chunk), static_cast<size_t>(chunk->size));
    }
    catch (Exception* error)
    {
        destroyFree(error);
        return kErrorInvalidChunkID;
    }
    return kSuccess;
}

Result AAXClient::compareActiveChunk(const PlugInChunk* chunk, Boolean* equal) noexcept
{
    if (chunk == nullptr || equal == nullptr)
        return kErrorNullObject;
    Vec<uint8_t> state = client_->presetBank().getStateChunkFromCurrentState();
    // The length test comes first, so `memcmp` runs only when both lengths match.
    bool same = chunk->size >= 0 && static_cast<size_t>(chunk->size) == state.length() &&
                memcmp(chunkData(chunk), state.ptr(), state.length()) == 0;
    *equal = same ? 1 : 0;
    return kSuccess;
}

Result AAXClient::getNumberOfChanges(int32_t* out) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    *out = changeCount_.load() & 0x7FFFFFFF;
    return kSuccess;
}

// Custom data is never supplied: it reports zero bytes written and success.
Result AAXClient::getCustomData(uint32_t, uint32_t, void*, uint32_t* written) noexcept
{
    if (written != nullptr)
        *written = 0;
    return kSuccess;
}

} // namespace tessix::aax
