#pragma once
// A small AAX host of our own: the host side of every interface the binding calls, written
// against our declarations (tessix/aax/aaxapi.h) with the published identifiers. It records
// everything the plug-in describes and tracks every reference it hands out, so tests can check
// that the plug-in releases what it took. Used natively against the binding's library and,
// cross-built, against the Windows deliverable under wine (through its exports only).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessix/aax/aaxapi.h"

namespace aaxtest
{

using namespace tessix::aax;

/// Byte-wise identifier comparison of the host's own (the host links nothing of the binding).
bool sameUid(const Uid* a, const Uid& b);

/// One face of a host object: the table pointer the plug-in calls through, then the object.
struct HostFace
{
    const void* table;
    struct HostObject* object;
};

/// A reference-counted host object answering a set of interface identifiers.
struct HostObject
{
    virtual ~HostObject() = default;
    /// References handed out and not yet released.
    int refs = 0;
    /// Every query, in order, as the identifier's first word.
    std::vector<uint32_t> queried;
    std::vector<std::pair<Uid, HostFace*>> answers;

    virtual Result query(const Uid* iid, void** out);
    /// Makes a face for `table` and answers `iid` with it.
    template <class Interface> Interface* addFace(const Uid& iid, const void* table)
    {
        faces_.push_back(std::make_unique<HostFace>(HostFace{table, this}));
        answers.push_back({iid, faces_.back().get()});
        return reinterpret_cast<Interface*>(faces_.back().get());
    }
    /// Answers `iid` with an existing face.
    void alsoAnswer(const Uid& iid, void* face)
    {
        answers.push_back({iid, static_cast<HostFace*>(face)});
    }

private:
    std::vector<std::unique_ptr<HostFace>> faces_;
};

/// A host string object (the Microsoft x64 layout our declarations give).
struct HostString
{
    const IStringTable* table;
    std::string text;
    HostString();
    IString* get() { return reinterpret_cast<IString*>(this); }
};

struct PropertyMapRecord : HostObject
{
    std::vector<std::pair<int32_t, int64_t>> properties;
    PropertyMapRecord();
    IPropertyMap* face = nullptr;
};

struct ComponentRecord : HostObject
{
    /// Each call as text: "midi <field> <type> <name> <mask>", "private <field> <size>",
    /// "in <field>", "out <field>", "length <field>", "meters <field> <count>".
    std::vector<std::string> calls;
    void* processProc = nullptr;
    PropertyMapRecord* properties = nullptr;
    ComponentRecord();
    IComponentDescriptor* face = nullptr;
};

struct EffectRecord : HostObject
{
    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<std::pair<void*, int32_t>> procs;
    std::vector<ComponentRecord*> components;
    EffectRecord();
    IEffectDescriptor* face = nullptr;
};

struct CollectionRecord : HostObject
{
    std::vector<std::pair<std::string, EffectRecord*>> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
    CollectionRecord();
    ICollection* face = nullptr;
};

struct HostServicesRecord : HostObject
{
    std::vector<std::string> traces;
    HostServicesRecord();
};

/// The unknown handed to the exports: its component factory creates the host objects.
struct HostUnknown : HostObject
{
    HostUnknown();
    ~HostUnknown() override;
    IACFUnknown* unknown() { return unknown_; }

    /// Creations per component (first word of its identifier).
    std::map<uint32_t, int> created;
    /// Everything made for the plug-in, newest last; owned here.
    std::vector<std::unique_ptr<HostObject>> objects;
    CollectionRecord* collection = nullptr;
    HostServicesRecord* hostServices = nullptr;
    /// When set, the factory refuses this component with an error (and a stale pointer).
    uint32_t refuseComponent = 0;

    Result create(const Uid* component, const Uid* iid, void** out);
    /// References the plug-in still holds on objects this host made.
    int outstandingRefs() const;

private:
    IACFUnknown* unknown_ = nullptr;
};

/// The instance's host side: controller, transport and automation delegate in one object.
struct InstanceHost : HostObject
{
    InstanceHost();
    IACFUnknown* unknown() { return unknown_; }
    /// Forwards effect-parameter queries to `effectParameters`; hides the automation delegate
    /// unless `offerAutomation`.
    Result query(const Uid* iid, void** out) override;

    float sampleRate = 48000.0f;
    int32_t inputStem = int32_t(kStemStereo);
    int32_t outputStem = int32_t(kStemStereo);
    bool failSampleRate = false;
    std::vector<int32_t> latencies;
    double tempo = 96.0;
    bool playing = true;
    int64_t samplePosition = 0;
    bool failTransport = false;
    /// Automation calls as text: "register 3", "touch 3", "set 3 0.5", ...
    std::vector<std::string> automation;
    /// When set, the unknown also answers the effect parameters with this face (for editors).
    void* effectParameters = nullptr;
    bool offerAutomation = true;

private:
    IACFUnknown* unknown_ = nullptr;
};

/// A view container with a native window handle of the host's choosing.
struct ViewContainerHost : HostObject
{
    explicit ViewContainerHost(void* window);
    IACFUnknown* unknown() { return unknown_; }
    void* window;
    std::vector<std::pair<float, float>> sizes; ///< {vertical, horizontal} asked for
    Result sizeAnswer = kSuccess;

private:
    IACFUnknown* unknown_ = nullptr;
};

/// A MIDI node with a stream the test fills.
struct MidiNodeHost
{
    const IMIDINodeTable* table;
    MidiStream stream{0, nullptr};
    std::vector<MidiPacket> packets;
    std::vector<MidiPacket> posted;
    MidiNodeHost();
    IMIDINode* get() { return reinterpret_cast<IMIDINode*>(this); }
    void set(std::vector<MidiPacket> list)
    {
        packets = std::move(list);
        stream.bufferSize = uint32_t(packets.size());
        stream.buffer = packets.data();
    }
};

// ---------------------------------------------------------------------------------------------
// Calling the plug-in's faces

/// `object`'s interface `iid`, or null (the query's result in `result` when given).
void* queryFace(void* object, const Uid& iid, Result* result = nullptr);
uint32_t addRefFace(void* object);
uint32_t releaseFace(void* object);

/// One instance as a host drives it: the render context record and its buffers.
struct RenderContext
{
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    int32_t frames = 0;
    void* instanceBlock = nullptr; ///< the 8-byte private block the plug-in fills
    IMIDINode* midiIn = nullptr;
    IMIDINode* midiOut = nullptr;
    void* fields[kNumContextFields] = {};
    uint64_t privateBlock = 0;

    /// Points the fields at this record's members.
    void* const* build();
};

} // namespace aaxtest
