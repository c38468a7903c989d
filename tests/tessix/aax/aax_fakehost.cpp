/*
 * Implements the host side of the AAX interfaces as plain C function tables, one table per
 * interface. Each interface pointer given to the plug-in is a HostFace holding the table first and
 * the owning HostObject second, so every table function recovers its object through self() and
 * either records the call or answers from fields the test sets. HostUnknown's factory creates and
 * owns the description records, whose calls become text and values for tests to inspect. All faces
 * of one object share its reference count, and outstandingRefs sums the counts on created objects
 * so a test sees what the plug-in still holds.
 */
#include "tests/tessix/aax/aax_fakehost.h"

#include <cstdio>
#include <cstring>

namespace aaxtest
{

// False for a null a; otherwise the whole Uid is compared byte for byte.
bool sameUid(const Uid* a, const Uid& b)
{
    return a != nullptr && memcmp(a, &b, sizeof b) == 0;
}

namespace
{

// Every face handed out is a HostFace, so its object field names the owner; the caller must ask
// for the owner's real type or a base of it, and T defaults to HostObject.
template <class T = HostObject> T* self(const void* face)
{
    return static_cast<T*>(reinterpret_cast<const HostFace*>(face)->object);
}

// Goes through the virtual query, so InstanceHost's override also serves queries made on any of
// its faces.
template <class I> Result TESSIX_AAX_API hostQuery(I* face, const Uid* iid, void** out)
{
    return self(face)->query(iid, out);
}

// The count lives on the object, so addRef and release on any of its faces move the same number;
// each returns the new count.
template <class I> uint32_t TESSIX_AAX_API hostAddRef(I* face)
{
    return uint32_t(++self(face)->refs);
}

// Only decrements: host objects are owned elsewhere, so a count reaching zero frees nothing and
// stays visible to outstandingRefs.
template <class I> uint32_t TESSIX_AAX_API hostRelease(I* face)
{
    return uint32_t(--self(face)->refs);
}

// The three unknown slots in table order, for tables that need nothing more.
#define UNKNOWN_SLOTS(I) hostQuery<I>, hostAddRef<I>, hostRelease<I>

/// A table whose unknown slots answer for the host object; the rest is filled by the caller.
template <class Table, class I> Table withUnknown()
{
    // Value-initialized so every slot the caller leaves unfilled stays null.
    Table t{};
    t.queryInterface = hostQuery<I>;
    t.addRef = hostAddRef<I>;
    t.release = hostRelease<I>;
    return t;
}

// --- strings and MIDI nodes -------------------------------------------------------------------

uint32_t stringLength(const IString* s)
{
    // A string's IString pointer is the HostString itself (see get()), so the cast reaches text
    // directly; strings carry no HostFace and no reference count.
    return uint32_t(reinterpret_cast<const HostString*>(s)->text.size());
}
uint32_t stringMaxLength(const IString*)
{
    return 0xFFFFFFFEu;
}
const char* stringGet(const IString* s)
{
    return reinterpret_cast<const HostString*>(s)->text.c_str();
}
void stringSet(IString* s, const char* text)
{
    // A null text is stored as an empty string.
    reinterpret_cast<HostString*>(s)->text = text != nullptr ? text : "";
}
IString* stringAssignText(IString* s, const char* text)
{
    stringSet(s, text);
    return s;
}
IString* stringAssignString(IString* s, const IString* other)
{
    stringSet(s, stringGet(other));
    return s;
}
// Positional, so the order must follow IStringTable's fields; the first slot is left null.
const IStringTable kStringTable = {nullptr,   stringLength,     stringMaxLength,   stringGet,
                                   stringSet, stringAssignText, stringAssignString};

MidiStream* nodeBuffer(IMIDINode* node)
{
    // Hands out the node's own stream, which MidiNodeHost::set points at its packets.
    return &reinterpret_cast<MidiNodeHost*>(node)->stream;
}
Result nodePost(IMIDINode* node, MidiPacket* packet)
{
    // Posted packets are copied, so the caller's packet may go away after the call.
    reinterpret_cast<MidiNodeHost*>(node)->posted.push_back(*packet);
    return kSuccess;
}
void* nodeTransport(IMIDINode*)
{
    return nullptr;
}
const IMIDINodeTable kMidiNodeTable = {nullptr, nodeBuffer, nodePost, nodeTransport};

// --- description objects ----------------------------------------------------------------------

std::string text(const char* s)
{
    // Null becomes "(null)" so a null argument shows apart from an empty one in the records.
    return s != nullptr ? s : "(null)";
}

Result TESSIX_AAX_API mapAdd(IPropertyMap* face, int32_t property, int32_t value)
{
    // 32-bit and 64-bit properties land in the same list, widened to int64_t.
    self<PropertyMapRecord>(face)->properties.push_back({property, value});
    return kSuccess;
}
Result TESSIX_AAX_API mapAdd64(IPropertyMap* face, int32_t property, int64_t value)
{
    self<PropertyMapRecord>(face)->properties.push_back({property, value});
    return kSuccess;
}
IPropertyMapTable makeMapTable()
{
    auto t = withUnknown<IPropertyMapTable, IPropertyMap>();
    t.addProperty = mapAdd;
    t.addProperty64 = mapAdd64;
    return t;
}
// Each table is built once during static initialization, and every face of this kind points at
// that one constant table.
const IPropertyMapTable kMapTable = makeMapTable();

void record(IComponentDescriptor* face, const std::string& call)
{
    self<ComponentRecord>(face)->calls.push_back(call);
}
Result TESSIX_AAX_API componentIn(IComponentDescriptor* face, int32_t field)
{
    record(face, "in " + std::to_string(field));
    return kSuccess;
}
Result TESSIX_AAX_API componentOut(IComponentDescriptor* face, int32_t field)
{
    record(face, "out " + std::to_string(field));
    return kSuccess;
}
Result TESSIX_AAX_API componentLength(IComponentDescriptor* face, int32_t field)
{
    record(face, "length " + std::to_string(field));
    return kSuccess;
}
Result TESSIX_AAX_API componentPrivate(IComponentDescriptor* face, int32_t field, int32_t size,
                                       uint32_t)
{
    record(face, "private " + std::to_string(field) + " " + std::to_string(size));
    return kSuccess;
}
Result TESSIX_AAX_API componentMidi(IComponentDescriptor* face, int32_t field, int32_t type,
                                    const char* name, uint32_t mask)
{
    char line[128];
    // The line is cut at 127 characters; the mask is written in hex, so 255 appears as ff.
    snprintf(line, sizeof line, "midi %d %d %s %x", int(field), int(type), text(name).c_str(),
             unsigned(mask));
    record(face, line);
    return kSuccess;
}
Result TESSIX_AAX_API componentMeters(IComponentDescriptor* face, int32_t field, const uint32_t*,
                                      uint32_t count)
{
    record(face, "meters " + std::to_string(field) + " " + std::to_string(count));
    return kSuccess;
}
Result TESSIX_AAX_API componentProc(IComponentDescriptor* face, ProcessProc proc,
                                    IACFUnknown* properties, void* init, void* background,
                                    uint32_t* id)
{
    auto* component = self<ComponentRecord>(face);
    component->processProc = reinterpret_cast<void*>(proc);
    // properties is itself a host face: self() reaches its owner, and dynamic_cast keeps it only
    // if that owner is a PropertyMapRecord, else null.
    component->properties =
        properties != nullptr ? dynamic_cast<PropertyMapRecord*>(self(properties)) : nullptr;
    // Only the procedure and the property map are expected; any other non-null argument is noted
    // as a call so tests can see it.
    if (init != nullptr || background != nullptr || id != nullptr)
        record(face, "unexpected procedure arguments");
    return kSuccess;
}
IComponentDescriptorTable makeComponentTable()
{
    auto t = withUnknown<IComponentDescriptorTable, IComponentDescriptor>();
    t.addAudioIn = componentIn;
    t.addAudioOut = componentOut;
    t.addAudioBufferLength = componentLength;
    t.addPrivateData = componentPrivate;
    t.addMIDINode = componentMidi;
    t.addMeters = componentMeters;
    t.addProcessProcNative = componentProc;
    return t;
}
const IComponentDescriptorTable kComponentTable = makeComponentTable();

Result TESSIX_AAX_API effectAddComponent(IEffectDescriptor* face, IACFUnknown* component)
{
    // Only a ComponentRecord face is accepted; null or any other object returns kErrorNullObject
    // and adds nothing. The pointer is kept without a reference, since HostUnknown owns the
    // record.
    auto* record = component != nullptr ? dynamic_cast<ComponentRecord*>(self(component)) : nullptr;
    if (record == nullptr)
        return kErrorNullObject;
    self<EffectRecord>(face)->components.push_back(record);
    return kSuccess;
}
Result TESSIX_AAX_API effectAddName(IEffectDescriptor* face, const char* name)
{
    self<EffectRecord>(face)->names.push_back(text(name));
    return kSuccess;
}
Result TESSIX_AAX_API effectAddCategory(IEffectDescriptor* face, uint32_t category)
{
    self<EffectRecord>(face)->categories.push_back(category);
    return kSuccess;
}
Result TESSIX_AAX_API effectAddProc(IEffectDescriptor* face, void* proc, int32_t id)
{
    self<EffectRecord>(face)->procs.push_back({proc, id});
    return kSuccess;
}
IEffectDescriptorTable makeEffectTable()
{
    auto t = withUnknown<IEffectDescriptorTable, IEffectDescriptor>();
    t.addComponent = effectAddComponent;
    t.addName = effectAddName;
    t.addCategory = effectAddCategory;
    t.addProcPtr = effectAddProc;
    return t;
}
const IEffectDescriptorTable kEffectTable = makeEffectTable();

Result TESSIX_AAX_API collectionAddEffect(ICollection* face, const char* id,
                                          IACFUnknown* descriptor)
{
    // Same rule as effectAddComponent: only an EffectRecord face is kept, paired with its id text.
    auto* effect = descriptor != nullptr ? dynamic_cast<EffectRecord*>(self(descriptor)) : nullptr;
    if (effect == nullptr)
        return kErrorNullObject;
    self<CollectionRecord>(face)->effects.push_back({text(id), effect});
    return kSuccess;
}
Result TESSIX_AAX_API collectionManufacturer(ICollection* face, const char* name)
{
    // Each call overwrites the manufacturer, whereas package names accumulate.
    self<CollectionRecord>(face)->manufacturer = text(name);
    return kSuccess;
}
Result TESSIX_AAX_API collectionPackageName(ICollection* face, const char* name)
{
    self<CollectionRecord>(face)->packageNames.push_back(text(name));
    return kSuccess;
}
Result TESSIX_AAX_API collectionVersion(ICollection* face, uint32_t version)
{
    self<CollectionRecord>(face)->packageVersion = version;
    return kSuccess;
}
ICollectionTable makeCollectionTable()
{
    auto t = withUnknown<ICollectionTable, ICollection>();
    t.addEffect = collectionAddEffect;
    t.setManufacturerName = collectionManufacturer;
    t.addPackageName = collectionPackageName;
    t.setPackageVersion = collectionVersion;
    return t;
}
const ICollectionTable kCollectionTable = makeCollectionTable();

Result TESSIX_AAX_API servicesTrace(IHostServices* face, int32_t, const char* message)
{
    // The trace level is dropped; only the message is kept.
    self<HostServicesRecord>(face)->traces.push_back(text(message));
    return kSuccess;
}
IHostServicesTable makeServicesTable()
{
    auto t = withUnknown<IHostServicesTable, IHostServices>();
    t.trace = servicesTrace;
    return t;
}
const IHostServicesTable kServicesTable = makeServicesTable();

Result TESSIX_AAX_API factoryCreate(IACFComponentFactory* face, const Uid* component, IACFUnknown*,
                                    const Uid* iid, void** out)
{
    // The factory face belongs to HostUnknown, so creation is handed to it.
    return self<HostUnknown>(face)->create(component, iid, out);
}
IACFComponentFactoryTable makeFactoryTable()
{
    auto t = withUnknown<IACFComponentFactoryTable, IACFComponentFactory>();
    t.createComponent = factoryCreate;
    return t;
}
const IACFComponentFactoryTable kFactoryTable = makeFactoryTable();

// --- instance objects -------------------------------------------------------------------------

Result TESSIX_AAX_API controllerRate(IController* face, float* rate)
{
    auto* host = self<InstanceHost>(face);
    // With failSampleRate set the call fails and leaves *rate untouched.
    if (host->failSampleRate)
        return kErrorNullObject;
    *rate = host->sampleRate;
    return kSuccess;
}
Result TESSIX_AAX_API controllerInputStem(IController* face, int32_t* stem)
{
    *stem = self<InstanceHost>(face)->inputStem;
    return kSuccess;
}
Result TESSIX_AAX_API controllerOutputStem(IController* face, int32_t* stem)
{
    *stem = self<InstanceHost>(face)->outputStem;
    return kSuccess;
}
Result TESSIX_AAX_API controllerSetLatency(IController* face, int32_t samples)
{
    self<InstanceHost>(face)->latencies.push_back(samples);
    return kSuccess;
}
IControllerTable makeControllerTable()
{
    auto t = withUnknown<IControllerTable, IController>();
    t.getSampleRate = controllerRate;
    t.getInputStemFormat = controllerInputStem;
    t.getOutputStemFormat = controllerOutputStem;
    t.setSignalLatency = controllerSetLatency;
    return t;
}
const IControllerTable kControllerTable = makeControllerTable();

Result TESSIX_AAX_API transportTempo(ITransport* face, double* bpm)
{
    auto* host = self<InstanceHost>(face);
    // failTransport makes all three transport getters fail without writing their output.
    if (host->failTransport)
        return kErrorNullObject;
    *bpm = host->tempo;
    return kSuccess;
}
Result TESSIX_AAX_API transportPlaying(ITransport* face, bool* playing)
{
    auto* host = self<InstanceHost>(face);
    if (host->failTransport)
        return kErrorNullObject;
    *playing = host->playing;
    return kSuccess;
}
Result TESSIX_AAX_API transportLocation(ITransport* face, int64_t* location)
{
    auto* host = self<InstanceHost>(face);
    if (host->failTransport)
        return kErrorNullObject;
    *location = host->samplePosition;
    return kSuccess;
}
ITransportTable makeTransportTable()
{
    auto t = withUnknown<ITransportTable, ITransport>();
    t.getCurrentTempo = transportTempo;
    t.isTransportPlaying = transportPlaying;
    t.getCurrentNativeSampleLocation = transportLocation;
    return t;
}
const ITransportTable kTransportTable = makeTransportTable();

void automationCall(IAutomationDelegate* face, const char* what, ParamID id)
{
    // Recorded as the verb, a space and the id text, so "touch" on id "3" gives "touch 3".
    self<InstanceHost>(face)->automation.push_back(std::string(what) + " " + text(id));
}
Result TESSIX_AAX_API automationRegister(IAutomationDelegate* face, ParamID id)
{
    automationCall(face, "register", id);
    return kSuccess;
}
Result TESSIX_AAX_API automationUnregister(IAutomationDelegate* face, ParamID id)
{
    automationCall(face, "unregister", id);
    return kSuccess;
}
Result TESSIX_AAX_API automationSet(IAutomationDelegate* face, ParamID id, double value)
{
    char line[64];
    // The value is written to three decimals, so 0.5 on id "3" is recorded as "set 3 0.500"; the
    // 64-byte buffer cuts longer lines.
    snprintf(line, sizeof line, "set %s %.3f", text(id).c_str(), value);
    self<InstanceHost>(face)->automation.push_back(line);
    return kSuccess;
}
Result TESSIX_AAX_API automationTouch(IAutomationDelegate* face, ParamID id)
{
    automationCall(face, "touch", id);
    return kSuccess;
}
Result TESSIX_AAX_API automationRelease(IAutomationDelegate* face, ParamID id)
{
    automationCall(face, "release", id);
    return kSuccess;
}
IAutomationDelegateTable makeAutomationTable()
{
    auto t = withUnknown<IAutomationDelegateTable, IAutomationDelegate>();
    t.registerParameter = automationRegister;
    t.unregisterParameter = automationUnregister;
    t.postSetValueRequest = automationSet;
    t.postTouchRequest = automationTouch;
    t.postReleaseRequest = automationRelease;
    return t;
}
const IAutomationDelegateTable kAutomationTable = makeAutomationTable();

// The plain unknown table, used for the unknown faces of InstanceHost and ViewContainerHost.
const IACFUnknownTable kUnknownTable = {UNKNOWN_SLOTS(IACFUnknown)};

int32_t TESSIX_AAX_API viewType(IViewContainer*)
{
    // Always reports an HWND container, whatever window was given.
    return kViewContainerTypeHWND;
}
void* TESSIX_AAX_API viewPtr(IViewContainer* face)
{
    return self<ViewContainerHost>(face)->window;
}
Result TESSIX_AAX_API viewSetSize(IViewContainer* face, Point* size)
{
    auto* host = self<ViewContainerHost>(face);
    // Stores the request as {vertical, horizontal} and returns sizeAnswer, which a test can set to
    // make the resize fail.
    host->sizes.push_back({size->vert, size->horz});
    return host->sizeAnswer;
}
IViewContainerTable makeViewTable()
{
    auto t = withUnknown<IViewContainerTable, IViewContainer>();
    t.getType = viewType;
    t.getPtr = viewPtr;
    t.setViewSize = viewSetSize;
    return t;
}
const IViewContainerTable kViewTable = makeViewTable();

#undef UNKNOWN_SLOTS

} // namespace

// ---------------------------------------------------------------------------------------------

Result HostObject::query(const Uid* iid, void** out)
{
    // A null out fails before anything is logged.
    if (out == nullptr)
        return kAcfPointer;
    // Logged before matching, so misses are recorded too; a null iid is logged as 0.
    queried.push_back(iid != nullptr ? iid->data1 : 0);
    // The first matching entry in answers order wins; a hit adds a reference to this object, and a
    // miss writes null to out.
    for (auto& answer : answers)
        if (sameUid(iid, answer.first))
        {
            *out = answer.second;
            ++refs;
            return kAcfOk;
        }
    *out = nullptr;
    return kAcfNoInterface;
}

HostString::HostString()
    : table(&kStringTable)
{
}

MidiNodeHost::MidiNodeHost()
    : table(&kMidiNodeTable)
{
}

PropertyMapRecord::PropertyMapRecord()
{
    // Each record answers its one interface id with a face on the matching table and keeps that
    // face for tests.
    face = addFace<IPropertyMap>(kIID_PropertyMapV1, &kMapTable);
}

ComponentRecord::ComponentRecord()
{
    face = addFace<IComponentDescriptor>(kIID_ComponentDescriptorV1, &kComponentTable);
}

EffectRecord::EffectRecord()
{
    face = addFace<IEffectDescriptor>(kIID_EffectDescriptorV1, &kEffectTable);
}

CollectionRecord::CollectionRecord()
{
    face = addFace<ICollection>(kIID_CollectionV1, &kCollectionTable);
    // The same face also answers the plug-in definition id, so both queries share one reference
    // count.
    alsoAnswer(kIID_IACFPluginDefinition, face);
}

HostServicesRecord::HostServicesRecord()
{
    void* face = addFace<IHostServices>(kIID_HostServicesV1, &kServicesTable);
    // The V1 face also answers V2; it is not kept, since this record has no face field.
    alsoAnswer(kIID_HostServicesV2, face);
}

HostUnknown::HostUnknown()
{
    // One face on the factory table answers both the factory id and the plain unknown id, so the
    // unknown given to the exports is also the factory.
    unknown_ = addFace<IACFUnknown>(kIID_IACFComponentFactory, &kFactoryTable);
    alsoAnswer(kIID_IACFUnknown, unknown_);
}

HostUnknown::~HostUnknown() = default;

Result HostUnknown::create(const Uid* component, const Uid* iid, void** out)
{
    if (out == nullptr || component == nullptr)
        return kAcfPointer;
    // Counted before the refusal check, so refused attempts and unknown ids show in created too.
    ++created[component->data1];
    if (component->data1 == refuseComponent)
    {
        *out = reinterpret_cast<void*>(uintptr_t(0x10)); // an error leaves anything behind
        return kAcfFail;
    }
    std::unique_ptr<HostObject> object;
    // Only these five component ids make an object; any other id leaves object null.
    if (sameUid(component, kCompID_HostServices))
        object = std::make_unique<HostServicesRecord>();
    else if (sameUid(component, kCompID_Collection))
        object = std::make_unique<CollectionRecord>();
    else if (sameUid(component, kCompID_EffectDescriptor))
        object = std::make_unique<EffectRecord>();
    else if (sameUid(component, kCompID_ComponentDescriptor))
        object = std::make_unique<ComponentRecord>();
    else if (sameUid(component, kCompID_PropertyMap))
        object = std::make_unique<PropertyMapRecord>();
    if (object == nullptr)
    {
        *out = nullptr;
        return kAcfNoInterface;
    }
    // The object is kept in objects even when the query fails, and the query's reference, if any,
    // is counted on it.
    Result result = object->query(iid, out);
    // A later collection or host services object replaces the earlier pointer.
    if (auto* c = dynamic_cast<CollectionRecord*>(object.get()))
        collection = c;
    if (auto* s = dynamic_cast<HostServicesRecord*>(object.get()))
        hostServices = s;
    objects.push_back(std::move(object));
    return result;
}

int HostUnknown::outstandingRefs() const
{
    int total = 0;
    // Sums only objects the factory made, not HostUnknown's own count nor any instance or view
    // host.
    for (const auto& object : objects)
        total += object->refs;
    return total;
}

InstanceHost::InstanceHost()
{
    // The unknown face uses the plain table; the controller, transport and automation faces belong
    // to the same object, so a query on any of them reaches all four.
    unknown_ = addFace<IACFUnknown>(kIID_IACFUnknown, &kUnknownTable);
    addFace<IController>(kIID_ControllerV1, &kControllerTable);
    addFace<ITransport>(kIID_TransportV1, &kTransportTable);
    addFace<IAutomationDelegate>(kIID_AutomationDelegateV1, &kAutomationTable);
}

Result InstanceHost::query(const Uid* iid, void** out)
{
    if (out == nullptr)
        return kAcfPointer;
    // Logged here and then answered by the plug-in's own queryInterface, so any reference taken
    // falls on the plug-in's object, not on this host's refs.
    if (effectParameters != nullptr && sameUid(iid, kIID_EffectParametersV1))
    {
        queried.push_back(iid->data1);
        auto* plugin = static_cast<IACFUnknown*>(effectParameters);
        return plugin->table->queryInterface(plugin, iid, out);
    }
    // Hidden without being logged in queried.
    if (!offerAutomation && sameUid(iid, kIID_AutomationDelegateV1))
    {
        *out = nullptr;
        return kAcfNoInterface;
    }
    return HostObject::query(iid, out);
}

ViewContainerHost::ViewContainerHost(void* nativeWindow)
    : window(nativeWindow)
{
    unknown_ = addFace<IACFUnknown>(kIID_IACFUnknown, &kUnknownTable);
    addFace<IViewContainer>(kIID_ViewContainerV1, &kViewTable);
}

// ---------------------------------------------------------------------------------------------

void* queryFace(void* object, const Uid& iid, Result* result)
{
    // object must begin with a pointer to a table whose first slots are the unknown ones.
    auto* unknown = static_cast<IACFUnknown*>(object);
    void* out = nullptr;
    Result r = unknown->table->queryInterface(unknown, &iid, &out);
    if (result != nullptr)
        *result = r;
    // Negative results are failures; out is returned only on success.
    return r >= 0 ? out : nullptr;
}

uint32_t addRefFace(void* object)
{
    auto* unknown = static_cast<IACFUnknown*>(object);
    return unknown->table->addRef(unknown);
}

uint32_t releaseFace(void* object)
{
    auto* unknown = static_cast<IACFUnknown*>(object);
    return unknown->table->release(unknown);
}

void* const* RenderContext::build()
{
    // Cleared first so every field not set below is null.
    for (void*& f : fields)
        f = nullptr;
    // The fields hold the vectors' data pointers and this record's own addresses, so build must
    // run after the vectors are filled, and again after they change or the record moves.
    fields[kFieldAudioIn] = inputs.data();
    fields[kFieldAudioOut] = outputs.data();
    fields[kFieldBufferLength] = &frames;
    fields[kFieldMIDIIn] = midiIn;
    fields[kFieldMIDIOut] = midiOut;
    // The instance field points at privateBlock, not at instanceBlock.
    fields[kFieldInstance] = &privateBlock;
    return fields;
}

} // namespace aaxtest
