/*
 * Implements the wrappers over the host's objects. queryHost and createHostComponent are the only
 * calls here that obtain host interfaces, and both turn a failing result into null. Each
 * constructor can therefore store what they return, and each operation only tests the one version
 * pointer it forwards to. Destructors release the held versions in reverse order of version. The
 * collection keeps the host's component factory and creates every effect descriptor, component
 * descriptor and property map from it. It frees all of them when destroyed, before releasing its
 * own collection object and the factory.
 */
#include "tessix/aax/aaxwrappers.h"

#include "tessix/core/heap.h"

namespace tessix::aax
{

void* queryHost(IACFUnknown* object, const Uid& iid) noexcept
{
    if (object == nullptr)
        return nullptr;
    void* out = nullptr;
    // Success is any result of zero or more, so positive codes also keep out.
    Result result = object->table->queryInterface(object, &iid, &out);
    // A failure may come with anything in `out`: it is not ours to use, nor to release.
    return result >= 0 ? out : nullptr;
}

void* createHostComponent(IACFComponentFactory* factory, const Uid& component,
                          const Uid& iid) noexcept
{
    if (factory == nullptr)
        return nullptr;
    void* out = nullptr;
    // This is the same check as in queryHost: a negative result discards out, so a created
    // component is returned only on success.
    Result result = factory->table->createComponent(factory, &component, nullptr, &iid, &out);
    return result >= 0 ? out : nullptr;
}

namespace
{

/// A newer version of the interface `base` offers; null when the host has none.
template <class Interface> Interface* queryVersion(Interface* base, const Uid& iid) noexcept
{
    // A null base casts to a null unknown, and queryHost answers null for it, so a later version
    // is missing whenever the base version is.
    return static_cast<Interface*>(queryHost(asUnknown(base), iid));
}

} // namespace

// ---------------------------------------------------------------------------------------------

AAX_VHostServices::AAX_VHostServices(IACFUnknown* host) noexcept
{
    // The factory is needed only here: the services component is created from it, and the
    // reference queryHost took is released at the end. A host with no factory gives null,
    // createHostComponent passes that through, and both versions stay missing.
    auto* factory = static_cast<IACFComponentFactory*>(queryHost(host, kIID_IACFComponentFactory));
    v1_ = static_cast<IHostServices*>(
        createHostComponent(factory, kCompID_HostServices, kIID_HostServicesV1));
    v2_ = queryVersion(v1_, kIID_HostServicesV2);
    releaseHost(factory);
}

AAX_VHostServices::~AAX_VHostServices()
{
    // releaseHost clears each member before releasing it, so none is left pointing at an interface
    // this wrapper gave back.
    releaseHost(v2_);
    releaseHost(v1_);
}

Result AAX_VHostServices::assertion(const char* file, int32_t line, const char* note) noexcept
{
    // Without version 1 no host call is made, and kErrorNullObject tells the caller the services
    // are absent.
    return v1_ != nullptr ? v1_->table->assertion(v1_, file, line, note) : kErrorNullObject;
}

Result AAX_VHostServices::trace(int32_t priority, const char* message) noexcept
{
    return v1_ != nullptr ? v1_->table->trace(v1_, priority, message) : kErrorNullObject;
}

Result AAX_VHostServices::stackTrace(int32_t tracePriority, int32_t stackPriority,
                                     const char* message) noexcept
{
    // This is a version-2 operation: without v2_ it answers kErrorUnimplemented, not
    // kErrorNullObject, even when version 1 is present.
    return v2_ != nullptr ? v2_->table->stackTrace(v2_, tracePriority, stackPriority, message)
                          : kErrorUnimplemented;
}

bool AAX_VHostServices::hasVersion(int version) const noexcept
{
    // hasVersion(2) is true only when v2_ was obtained; any other number, such as 0 or 3, gives
    // false.
    return version == 1 ? v1_ != nullptr : version == 2 ? v2_ != nullptr : false;
}

// ---------------------------------------------------------------------------------------------

AAX_VPropertyMap::AAX_VPropertyMap(IACFComponentFactory* factory) noexcept
{
    v1_ = static_cast<IPropertyMap*>(
        createHostComponent(factory, kCompID_PropertyMap, kIID_PropertyMapV1));
    // Versions 2 and 3 are each queried from version 1 on their own, so a host offering version 3
    // without version 2 still gets v3_ set.
    v2_ = queryVersion(v1_, kIID_PropertyMapV2);
    v3_ = queryVersion(v1_, kIID_PropertyMapV3);
}

AAX_VPropertyMap::~AAX_VPropertyMap()
{
    releaseHost(v3_);
    releaseHost(v2_);
    releaseHost(v1_);
}

Result AAX_VPropertyMap::addProperty(int32_t property, int32_t value) noexcept
{
    return v1_ != nullptr ? v1_->table->addProperty(v1_, property, value) : kErrorNullObject;
}

Result AAX_VPropertyMap::addPointerProperty(int32_t property, int64_t value) noexcept
{
    // Only v3_ is consulted: a host offering versions 1 and 2 alone answers kErrorUnimplemented
    // here.
    return v3_ != nullptr ? v3_->table->addProperty64(v3_, property, value) : kErrorUnimplemented;
}

// ---------------------------------------------------------------------------------------------

AAX_VComponentDescriptor::AAX_VComponentDescriptor(AAX_VCollection* collection,
                                                   IACFComponentFactory* factory) noexcept
    : collection_(collection)
{
    v1_ = static_cast<IComponentDescriptor*>(
        createHostComponent(factory, kCompID_ComponentDescriptor, kIID_ComponentDescriptorV1));
    v2_ = queryVersion(v1_, kIID_ComponentDescriptorV2);
}

AAX_VComponentDescriptor::~AAX_VComponentDescriptor()
{
    releaseHost(v2_);
    releaseHost(v1_);
}

Result AAX_VComponentDescriptor::addAudioIn(int32_t field) noexcept
{
    return v1_ != nullptr ? v1_->table->addAudioIn(v1_, field) : kErrorNullObject;
}

Result AAX_VComponentDescriptor::addAudioOut(int32_t field) noexcept
{
    return v1_ != nullptr ? v1_->table->addAudioOut(v1_, field) : kErrorNullObject;
}

Result AAX_VComponentDescriptor::addAudioBufferLength(int32_t field) noexcept
{
    return v1_ != nullptr ? v1_->table->addAudioBufferLength(v1_, field) : kErrorNullObject;
}

Result AAX_VComponentDescriptor::addPrivateData(int32_t field, int32_t size,
                                                uint32_t options) noexcept
{
    return v1_ != nullptr ? v1_->table->addPrivateData(v1_, field, size, options)
                          : kErrorNullObject;
}

Result AAX_VComponentDescriptor::addMeters(int32_t field, const uint32_t* ids,
                                           uint32_t count) noexcept
{
    return v1_ != nullptr ? v1_->table->addMeters(v1_, field, ids, count) : kErrorNullObject;
}

Result AAX_VComponentDescriptor::addMIDINode(int32_t field, int32_t nodeType, const char* name,
                                             uint32_t channelMask) noexcept
{
    return v1_ != nullptr ? v1_->table->addMIDINode(v1_, field, nodeType, name, channelMask)
                          : kErrorNullObject;
}

AAX_VPropertyMap* AAX_VComponentDescriptor::newPropertyMap() noexcept
{
    // The map belongs to the collection, which frees it when the collection is destroyed. It
    // outlives this descriptor, and the caller must not free it.
    return collection_->makePropertyMap();
}

Result AAX_VComponentDescriptor::addProcessProcNative(ProcessProc proc,
                                                      AAX_VPropertyMap* properties) noexcept
{
    if (v1_ == nullptr)
        return kErrorNullObject;
    // A null properties, or a map whose host object was never created, passes a null map. The last
    // three arguments stay null, so only the render procedure is registered.
    IACFUnknown* map = properties != nullptr ? properties->hostObject() : nullptr;
    return v1_->table->addProcessProcNative(v1_, proc, map, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------

AAX_VEffectDescriptor::AAX_VEffectDescriptor(AAX_VCollection* collection,
                                             IACFComponentFactory* factory) noexcept
    : collection_(collection)
{
    v1_ = static_cast<IEffectDescriptor*>(
        createHostComponent(factory, kCompID_EffectDescriptor, kIID_EffectDescriptorV1));
    v2_ = queryVersion(v1_, kIID_EffectDescriptorV2);
}

AAX_VEffectDescriptor::~AAX_VEffectDescriptor()
{
    releaseHost(v2_);
    releaseHost(v1_);
}

AAX_VComponentDescriptor* AAX_VEffectDescriptor::newComponentDescriptor() noexcept
{
    return collection_->makeComponentDescriptor();
}

Result AAX_VEffectDescriptor::addComponent(AAX_VComponentDescriptor* component) noexcept
{
    if (v1_ == nullptr)
        return kErrorNullObject;
    // A null component, or one the host never created, stops here with kErrorNullObject instead of
    // handing the host a null object.
    IACFUnknown* object = component != nullptr ? component->hostObject() : nullptr;
    if (object == nullptr)
        return kErrorNullObject;
    return v1_->table->addComponent(v1_, object);
}

Result AAX_VEffectDescriptor::addName(const char* name) noexcept
{
    return v1_ != nullptr ? v1_->table->addName(v1_, name) : kErrorNullObject;
}

Result AAX_VEffectDescriptor::addCategory(uint32_t category) noexcept
{
    return v1_ != nullptr ? v1_->table->addCategory(v1_, category) : kErrorNullObject;
}

Result AAX_VEffectDescriptor::addProcPtr(void* proc, int32_t procID) noexcept
{
    return v1_ != nullptr ? v1_->table->addProcPtr(v1_, proc, procID) : kErrorNullObject;
}

// ---------------------------------------------------------------------------------------------

AAX_VCollection::AAX_VCollection(IACFUnknown* host) noexcept
{
    // The factory stays held for the collection's lifetime, because every descriptor and property
    // map it makes is created from it.
    factory_ = static_cast<IACFComponentFactory*>(queryHost(host, kIID_IACFComponentFactory));
    v1_ = static_cast<ICollection*>(
        createHostComponent(factory_, kCompID_Collection, kIID_CollectionV1));
}

AAX_VCollection::~AAX_VCollection()
{
    // Wrappers are freed first, each dropping its own host references while the collection object
    // and the factory are still held; those two are released last.
    for (AAX_VEffectDescriptor* effect : effects_)
        destroyFree(effect);
    for (AAX_VComponentDescriptor* component : components_)
        destroyFree(component);
    for (AAX_VPropertyMap* map : propertyMaps_)
        destroyFree(map);
    releaseHost(v1_);
    releaseHost(factory_);
}

AAX_VEffectDescriptor* AAX_VCollection::newDescriptor() noexcept
{
    // The descriptor is given this collection so that its newComponentDescriptor routes back to
    // makeComponentDescriptor.
    auto* descriptor = mallocNew<AAX_VEffectDescriptor>(this, factory_);
    // A descriptor without a version-1 object is freed at once and never stored, so the caller
    // gets null. Component descriptors and property maps are stored without this check.
    if (!descriptor->isValid())
    {
        destroyFree(descriptor);
        return nullptr;
    }
    effects_.pushBack(descriptor);
    return descriptor;
}

AAX_VComponentDescriptor* AAX_VCollection::makeComponentDescriptor() noexcept
{
    auto* component = mallocNew<AAX_VComponentDescriptor>(this, factory_);
    // The wrapper is stored even when the host made no component: its operations then answer
    // kErrorNullObject, and the collection still frees it.
    components_.pushBack(component);
    return component;
}

AAX_VPropertyMap* AAX_VCollection::makePropertyMap() noexcept
{
    auto* map = mallocNew<AAX_VPropertyMap>(factory_);
    propertyMaps_.pushBack(map);
    return map;
}

Result AAX_VCollection::addEffect(AAX_VEffectDescriptor* descriptor, const char* effectID) noexcept
{
    if (v1_ == nullptr)
        return kErrorNullObject;
    // This is the same guard as in addComponent: a missing descriptor object answers
    // kErrorNullObject before any host call.
    IACFUnknown* object = descriptor != nullptr ? descriptor->hostObject() : nullptr;
    if (object == nullptr)
        return kErrorNullObject;
    return v1_->table->addEffect(v1_, effectID, object);
}

Result AAX_VCollection::setManufacturerName(const char* name) noexcept
{
    return v1_ != nullptr ? v1_->table->setManufacturerName(v1_, name) : kErrorNullObject;
}

Result AAX_VCollection::addPackageName(const char* name) noexcept
{
    return v1_ != nullptr ? v1_->table->addPackageName(v1_, name) : kErrorNullObject;
}

Result AAX_VCollection::setPackageVersion(uint32_t version) noexcept
{
    return v1_ != nullptr ? v1_->table->setPackageVersion(v1_, version) : kErrorNullObject;
}

Result AAX_VCollection::queryHostObject(const Uid& iid, void** out) noexcept
{
    *out = queryHost(asUnknown(v1_), iid);
    // queryHost already turns a failed query into null, so a null out is the one failure test. A
    // non-null out carries a reference the caller releases.
    return *out != nullptr ? kSuccess : kErrorNullObject;
}

// ---------------------------------------------------------------------------------------------

AAX_VController::AAX_VController(IACFUnknown* host) noexcept
{
    // Each version is queried from the host's unknown itself, not from v1_, so a later version can
    // be present while an earlier one is missing. The operations below use v1_ alone.
    v1_ = static_cast<IController*>(queryHost(host, kIID_ControllerV1));
    v2_ = static_cast<IController*>(queryHost(host, kIID_ControllerV2));
    v3_ = static_cast<IController*>(queryHost(host, kIID_ControllerV3));
}

AAX_VController::~AAX_VController()
{
    releaseHost(v3_);
    releaseHost(v2_);
    releaseHost(v1_);
}

Result AAX_VController::getSampleRate(float* rate) noexcept
{
    return v1_ != nullptr ? v1_->table->getSampleRate(v1_, rate) : kErrorNullObject;
}

Result AAX_VController::getInputStemFormat(int32_t* stem) noexcept
{
    return v1_ != nullptr ? v1_->table->getInputStemFormat(v1_, stem) : kErrorNullObject;
}

Result AAX_VController::getOutputStemFormat(int32_t* stem) noexcept
{
    return v1_ != nullptr ? v1_->table->getOutputStemFormat(v1_, stem) : kErrorNullObject;
}

Result AAX_VController::setSignalLatency(int32_t samples) noexcept
{
    return v1_ != nullptr ? v1_->table->setSignalLatency(v1_, samples) : kErrorNullObject;
}

bool AAX_VController::hasVersion(int version) const noexcept
{
    // Any number outside 1 to 3 gives false.
    switch (version)
    {
    case 1:
        return v1_ != nullptr;
    case 2:
        return v2_ != nullptr;
    case 3:
        return v3_ != nullptr;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

AAX_VTransport::AAX_VTransport(IACFUnknown* host) noexcept
{
    // Both versions are queried independently, as the controller's are, and every transport
    // operation forwards to v1_ only.
    v1_ = static_cast<ITransport*>(queryHost(host, kIID_TransportV1));
    v2_ = static_cast<ITransport*>(queryHost(host, kIID_TransportV2));
}

AAX_VTransport::~AAX_VTransport()
{
    releaseHost(v2_);
    releaseHost(v1_);
}

Result AAX_VTransport::getCurrentTempo(double* bpm) noexcept
{
    return v1_ != nullptr ? v1_->table->getCurrentTempo(v1_, bpm) : kErrorNullObject;
}

Result AAX_VTransport::isTransportPlaying(bool* playing) noexcept
{
    return v1_ != nullptr ? v1_->table->isTransportPlaying(v1_, playing) : kErrorNullObject;
}

Result AAX_VTransport::getCurrentNativeSampleLocation(int64_t* location) noexcept
{
    return v1_ != nullptr ? v1_->table->getCurrentNativeSampleLocation(v1_, location)
                          : kErrorNullObject;
}

// ---------------------------------------------------------------------------------------------

AAX_VAutomationDelegate::AAX_VAutomationDelegate(IACFUnknown* host) noexcept
{
    // With a single version, a null host or a failed query leaves all five operations answering
    // kErrorNullObject.
    v1_ = static_cast<IAutomationDelegate*>(queryHost(host, kIID_AutomationDelegateV1));
}

AAX_VAutomationDelegate::~AAX_VAutomationDelegate()
{
    releaseHost(v1_);
}

Result AAX_VAutomationDelegate::registerParameter(ParamID id) noexcept
{
    return v1_ != nullptr ? v1_->table->registerParameter(v1_, id) : kErrorNullObject;
}

Result AAX_VAutomationDelegate::unregisterParameter(ParamID id) noexcept
{
    return v1_ != nullptr ? v1_->table->unregisterParameter(v1_, id) : kErrorNullObject;
}

Result AAX_VAutomationDelegate::postSetValueRequest(ParamID id, double normalized) noexcept
{
    return v1_ != nullptr ? v1_->table->postSetValueRequest(v1_, id, normalized) : kErrorNullObject;
}

Result AAX_VAutomationDelegate::postTouchRequest(ParamID id) noexcept
{
    return v1_ != nullptr ? v1_->table->postTouchRequest(v1_, id) : kErrorNullObject;
}

Result AAX_VAutomationDelegate::postReleaseRequest(ParamID id) noexcept
{
    return v1_ != nullptr ? v1_->table->postReleaseRequest(v1_, id) : kErrorNullObject;
}

// ---------------------------------------------------------------------------------------------

AAX_VViewContainer::AAX_VViewContainer(IACFUnknown* container) noexcept
{
    v1_ = static_cast<IViewContainer*>(queryHost(container, kIID_ViewContainerV1));
    v2_ = static_cast<IViewContainer*>(queryHost(container, kIID_ViewContainerV2));
}

AAX_VViewContainer::~AAX_VViewContainer()
{
    releaseHost(v2_);
    releaseHost(v1_);
}

void* AAX_VViewContainer::getPtr() noexcept
{
    // Without version 1 there is no window to report, so null comes back rather than an error
    // code.
    return v1_ != nullptr ? v1_->table->getPtr(v1_) : nullptr;
}

Result AAX_VViewContainer::setViewSize(Point& size) noexcept
{
    // Without version 1 the request answers kSuccess, not kErrorNullObject, and size is left as
    // the caller passed it.
    return v1_ != nullptr ? v1_->table->setViewSize(v1_, &size) : kSuccess;
}

} // namespace tessix::aax
