#pragma once
/// Wrappers of the AAX host's objects. The binding never calls a host interface directly: each
/// host object is held by a wrapper that owns one reference on every interface version the
/// host offered (null where it did not) and forwards each operation to exactly one host
/// method, returning the host's result. An operation whose version is missing answers
/// `kErrorNullObject` (first-version operations) or `kErrorUnimplemented` (newer ones); the
/// view container's two operations answer "no window" and "done" instead.
///
/// Every host call that hands back an interface is checked twice: a failing result or a null
/// pointer both leave that version missing, so nothing ever uses a pointer the host did not
/// really give.

#include <cstdint>

#include "tessix/aax/aaxapi.h"
#include "tessix/core/vec.h"

namespace tessix::aax
{

/// The host's unknown seen through any interface (every table starts with the unknown's
/// three slots).
template <class Interface> IACFUnknown* asUnknown(Interface* object) noexcept
{
    return reinterpret_cast<IACFUnknown*>(object);
}

/// Releases the host interface in `object` (if any) and clears it. [any-thread]
template <class Interface> void releaseHost(Interface*& object) noexcept
{
    if (object == nullptr)
        return;
    IACFUnknown* unknown = asUnknown(object);
    object = nullptr;
    unknown->table->release(unknown);
}

/// `object`'s interface `iid`, with one reference, or null when the query failed or answered
/// no pointer. A null `object` gives null. [any-thread]
void* queryHost(IACFUnknown* object, const Uid& iid) noexcept;

/// The host component `component` created by `factory` as interface `iid`, or null.
void* createHostComponent(IACFComponentFactory* factory, const Uid& component,
                          const Uid& iid) noexcept;

/// The process's host services (versions 1 and 2). [main-thread]
class AAX_VHostServices
{
public:
    /// Created over the host unknown's component factory; empty when there is none.
    explicit AAX_VHostServices(IACFUnknown* host) noexcept;
    ~AAX_VHostServices();
    AAX_VHostServices(const AAX_VHostServices&) = delete;
    AAX_VHostServices& operator=(const AAX_VHostServices&) = delete;

    Result assertion(const char* file, int32_t line, const char* note) noexcept;
    Result trace(int32_t priority, const char* message) noexcept;
    Result stackTrace(int32_t tracePriority, int32_t stackPriority, const char* message) noexcept;
    bool hasVersion(int version) const noexcept;

private:
    IHostServices* v1_ = nullptr;
    IHostServices* v2_ = nullptr;
};

class AAX_VCollection;

/// A property map (versions 1 to 3), made by the collection's factory. [main-thread]
class AAX_VPropertyMap
{
public:
    explicit AAX_VPropertyMap(IACFComponentFactory* factory) noexcept;
    ~AAX_VPropertyMap();
    AAX_VPropertyMap(const AAX_VPropertyMap&) = delete;
    AAX_VPropertyMap& operator=(const AAX_VPropertyMap&) = delete;

    Result addProperty(int32_t property, int32_t value) noexcept;
    /// A pointer-sized property: version 3 only, else `kErrorUnimplemented`. The binding sets
    /// none (it registers its render procedure through the component descriptor).
    Result addPointerProperty(int32_t property, int64_t value) noexcept;
    /// The host object, for the calls that take a property map; null when missing.
    IACFUnknown* hostObject() const noexcept { return asUnknown(v1_); }

private:
    IPropertyMap* v1_ = nullptr;
    IPropertyMap* v2_ = nullptr;
    IPropertyMap* v3_ = nullptr;
};

/// A component descriptor (versions 1 and 2). [main-thread]
class AAX_VComponentDescriptor
{
public:
    AAX_VComponentDescriptor(AAX_VCollection* collection, IACFComponentFactory* factory) noexcept;
    ~AAX_VComponentDescriptor();
    AAX_VComponentDescriptor(const AAX_VComponentDescriptor&) = delete;
    AAX_VComponentDescriptor& operator=(const AAX_VComponentDescriptor&) = delete;

    Result addAudioIn(int32_t field) noexcept;
    Result addAudioOut(int32_t field) noexcept;
    Result addAudioBufferLength(int32_t field) noexcept;
    Result addPrivateData(int32_t field, int32_t size, uint32_t options) noexcept;
    Result addMeters(int32_t field, const uint32_t* ids, uint32_t count) noexcept;
    Result addMIDINode(int32_t field, int32_t nodeType, const char* name,
                       uint32_t channelMask) noexcept;
    /// A new property map, owned by the collection.
    AAX_VPropertyMap* newPropertyMap() noexcept;
    /// Registers the render procedure with `properties` (no init or background procedure).
    Result addProcessProcNative(ProcessProc proc, AAX_VPropertyMap* properties) noexcept;
    IACFUnknown* hostObject() const noexcept { return asUnknown(v1_); }

private:
    AAX_VCollection* collection_;
    IComponentDescriptor* v1_ = nullptr;
    IComponentDescriptor* v2_ = nullptr;
};

/// An effect descriptor (versions 1 and 2). [main-thread]
class AAX_VEffectDescriptor
{
public:
    AAX_VEffectDescriptor(AAX_VCollection* collection, IACFComponentFactory* factory) noexcept;
    ~AAX_VEffectDescriptor();
    AAX_VEffectDescriptor(const AAX_VEffectDescriptor&) = delete;
    AAX_VEffectDescriptor& operator=(const AAX_VEffectDescriptor&) = delete;

    /// A new component descriptor, owned by the collection.
    AAX_VComponentDescriptor* newComponentDescriptor() noexcept;
    Result addComponent(AAX_VComponentDescriptor* component) noexcept;
    Result addName(const char* name) noexcept;
    Result addCategory(uint32_t category) noexcept;
    Result addProcPtr(void* proc, int32_t procID) noexcept;
    IACFUnknown* hostObject() const noexcept { return asUnknown(v1_); }
    bool isValid() const noexcept { return v1_ != nullptr; }

private:
    AAX_VCollection* collection_;
    IEffectDescriptor* v1_ = nullptr;
    IEffectDescriptor* v2_ = nullptr;
};

/// The collection of `ACFRegisterPlugin`. Keeps the host's component factory for the objects
/// it creates, and owns every wrapper it created. [main-thread]
class AAX_VCollection
{
public:
    explicit AAX_VCollection(IACFUnknown* host) noexcept;
    /// Destroys the wrappers it created, then releases its host objects.
    ~AAX_VCollection();
    AAX_VCollection(const AAX_VCollection&) = delete;
    AAX_VCollection& operator=(const AAX_VCollection&) = delete;

    /// A new effect descriptor, or null when the host made none.
    AAX_VEffectDescriptor* newDescriptor() noexcept;
    Result addEffect(AAX_VEffectDescriptor* descriptor, const char* effectID) noexcept;
    Result setManufacturerName(const char* name) noexcept;
    Result addPackageName(const char* name) noexcept;
    Result setPackageVersion(uint32_t version) noexcept;
    /// The collection object's interface `iid` into `out` (with one reference); a failed
    /// query or a missing pointer leaves `out` null and answers `kErrorNullObject`.
    Result queryHostObject(const Uid& iid, void** out) noexcept;

    AAX_VComponentDescriptor* makeComponentDescriptor() noexcept;
    AAX_VPropertyMap* makePropertyMap() noexcept;

private:
    IACFComponentFactory* factory_ = nullptr;
    ICollection* v1_ = nullptr;
    Vec<AAX_VEffectDescriptor*> effects_;
    Vec<AAX_VComponentDescriptor*> components_;
    Vec<AAX_VPropertyMap*> propertyMaps_;
};

/// The instance's controller (versions 1 to 3). Used on the audio thread by the render
/// callback and on host threads by the parameter object. [any-thread]
class AAX_VController
{
public:
    /// Queried from the unknown given to initialize; null gives an empty wrapper.
    explicit AAX_VController(IACFUnknown* host) noexcept;
    ~AAX_VController();
    AAX_VController(const AAX_VController&) = delete;
    AAX_VController& operator=(const AAX_VController&) = delete;

    Result getSampleRate(float* rate) noexcept;
    Result getInputStemFormat(int32_t* stem) noexcept;
    Result getOutputStemFormat(int32_t* stem) noexcept;
    Result setSignalLatency(int32_t samples) noexcept;
    bool hasVersion(int version) const noexcept;

private:
    IController* v1_ = nullptr;
    IController* v2_ = nullptr;
    IController* v3_ = nullptr;
};

/// The instance's transport (versions 1 and 2). [any-thread]
class AAX_VTransport
{
public:
    explicit AAX_VTransport(IACFUnknown* host) noexcept;
    ~AAX_VTransport();
    AAX_VTransport(const AAX_VTransport&) = delete;
    AAX_VTransport& operator=(const AAX_VTransport&) = delete;

    Result getCurrentTempo(double* bpm) noexcept;
    Result isTransportPlaying(bool* playing) noexcept;
    Result getCurrentNativeSampleLocation(int64_t* location) noexcept;

private:
    ITransport* v1_ = nullptr;
    ITransport* v2_ = nullptr;
};

/// The instance's automation delegate. [any-thread]
class AAX_VAutomationDelegate
{
public:
    explicit AAX_VAutomationDelegate(IACFUnknown* host) noexcept;
    ~AAX_VAutomationDelegate();
    AAX_VAutomationDelegate(const AAX_VAutomationDelegate&) = delete;
    AAX_VAutomationDelegate& operator=(const AAX_VAutomationDelegate&) = delete;

    Result registerParameter(ParamID id) noexcept;
    Result unregisterParameter(ParamID id) noexcept;
    Result postSetValueRequest(ParamID id, double normalized) noexcept;
    Result postTouchRequest(ParamID id) noexcept;
    Result postReleaseRequest(ParamID id) noexcept;

private:
    IAutomationDelegate* v1_ = nullptr;
};

/// The editor's view container (versions 1 and 2). [ui-thread]
class AAX_VViewContainer
{
public:
    explicit AAX_VViewContainer(IACFUnknown* container) noexcept;
    ~AAX_VViewContainer();
    AAX_VViewContainer(const AAX_VViewContainer&) = delete;
    AAX_VViewContainer& operator=(const AAX_VViewContainer&) = delete;

    /// The native parent window (an HWND on Windows); null without a container.
    void* getPtr() noexcept;
    /// Asks the host for a new view size; 0 (done) without a container.
    Result setViewSize(Point& size) noexcept;

private:
    IViewContainer* v1_ = nullptr;
    IViewContainer* v2_ = nullptr;
};

} // namespace tessix::aax
