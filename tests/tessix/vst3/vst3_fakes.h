/*
 * Supplies the host-side objects a VST3 binding test hands to the plug-in and then inspects: a
 * byte stream for saved state, a host application that answers getName, a component handler and
 * plug-in frame that record what the plug-in asks for, and the parameter, event and audio
 * containers of one process call. Every queryInterface goes through answerQuery, which returns the
 * object itself for FUnknown or its one interface. The recording classes count addRef and release
 * in `refs` but never delete themselves, while the queue, change list and event list answer 1 from
 * both and keep no count. Block wires its vectors into a ProcessData, so a test can fill the
 * inputs, call process and then read the outputs and output events.
 */
#pragma once
// Host-side fakes for the VST3 tests, written against our own declarations: a memory stream,
// a host application with a settable name, a recording component handler and plug-in frame,
// vector-backed parameter-change queues, an event list, and the buffers and ProcessData of one
// block. Each is a plain object on the test's stack; reference counts are recorded, never used
// to free.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tessix/vst3/vst3api.h"
#include "tessix/vst3/vst3factory.h"

namespace vst3test
{

using namespace tessix::vst3;

/// Answers FUnknown and one interface `iid` with `face`.
template <class Face>
tresult answerQuery(Face* face, const Uid& iid, const TUID asked, void** obj, int& refs)
{
    // Matching either id returns the same pointer, so FUnknown and the named interface give one
    // object, and each success bumps the caller's counter as a real query would add a reference.
    if (uidEquals(asked, iid.bytes) || uidEquals(asked, kFUnknownIID.bytes))
    {
        *obj = face;
        ++refs;
        return kResultOk;
    }
    *obj = nullptr;
    // Any other interface is refused with a null out-pointer, so the code under test sees only
    // what the fake offers.
    return kNoInterface;
}

/// A growable byte stream. `failWritesAfter` >= 0 makes every write after that many bytes
/// come up short; `failSeek` makes seeking fail.
class MemoryStream : public IBStream
{
public:
    // The stream's whole contents: writes past the end grow it, and reads stop at its end.
    std::vector<uint8_t> bytes;
    // Cursor shared by read, write, seek and tell; seek may move it past the end of `bytes`.
    int64_t position = 0;
    int refs = 1;
    // A byte offset, not a count of writes: with 10, a 16-byte write at position 4 stores and
    // reports 6 bytes, and every later write stores nothing.
    int64_t failWritesAfter = -1;
    bool failSeek = false;

    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> data)
        : bytes(std::move(data))
    {
    }

    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        return answerQuery(this, kIBStreamIID, iid, obj, refs);
    }
    // Only counts; the stream is not freed when the count reaches zero.
    uint32_t TESSIX_VST3_API addRef() override { return uint32_t(++refs); }
    uint32_t TESSIX_VST3_API release() override { return uint32_t(--refs); }

    tresult TESSIX_VST3_API read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        // Bytes remaining after the cursor, which is negative when a seek has moved the cursor
        // past the end.
        int64_t left = int64_t(bytes.size()) - position;
        // Clamps to what is left and never goes below zero: with 5 bytes left a request for 8
        // reads 5, and past the end it reads 0 but still answers kResultOk.
        int32_t n = int32_t(left < numBytes ? (left > 0 ? left : 0) : numBytes);
        if (n > 0)
            memcpy(buffer, bytes.data() + position, size_t(n));
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult TESSIX_VST3_API write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        int32_t n = numBytes;
        // A short write still answers kResultOk and reports the reduced count through
        // numBytesWritten, so the caller must compare counts to notice it.
        if (failWritesAfter >= 0 && position + n > failWritesAfter)
            n = int32_t(failWritesAfter > position ? failWritesAfter - position : 0);
        // Writing at a cursor beyond the end first zero-fills the gap, because resize
        // value-initializes the new bytes.
        if (size_t(position + n) > bytes.size())
            bytes.resize(size_t(position + n));
        if (n > 0)
            memcpy(bytes.data() + position, buffer, size_t(n));
        position += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = n;
        return kResultOk;
    }
    tresult TESSIX_VST3_API seek(int64_t pos, int32_t mode, int64_t* result) override
    {
        if (failSeek)
            return kResultFalse;
        // Any mode other than set or current is measured from the end of the bytes.
        int64_t base =
            mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : int64_t(bytes.size()));
        // A target before the start is rejected and the cursor stays where it was.
        if (base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult TESSIX_VST3_API tell(int64_t* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }
};

/// A host application whose name a test sets; `nameResult` is what getName answers.
class HostApplication : public IHostApplication
{
public:
    std::u16string name = u"Test Host";
    tresult nameResult = kResultOk;
    // Used to test a reader that must stop at 128 units by itself.
    bool fillAll128 = false; // writes 128 units without terminator
    int refs = 1;

    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        return answerQuery(this, kIHostApplicationIID, iid, obj, refs);
    }
    uint32_t TESSIX_VST3_API addRef() override { return uint32_t(++refs); }
    uint32_t TESSIX_VST3_API release() override { return uint32_t(--refs); }
    tresult TESSIX_VST3_API getName(String128 out) override
    {
        // A failing result leaves `out` untouched, so the plug-in must not read it.
        if (nameResult != kResultOk)
            return nameResult;
        // Writes all 128 units every time: the name followed by zeros, or with fillAll128 the
        // letters A to Z over and over. A name of 128 units or more is cut at 128 with no
        // terminator.
        for (int i = 0; i < 128; ++i)
            out[i] = fillAll128 ? char16(u'A' + i % 26)
                                : (size_t(i) < name.size() ? name[size_t(i)] : char16(0));
        return kResultOk;
    }
    // Creates nothing, so any caller gets a null object back.
    tresult TESSIX_VST3_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
};

/// Records every call as text, e.g. "perform 3 0.5000" or "restart 8". `onRestart`, when
/// set, runs inside restartComponent, after the call is recorded, as a host asking the plug-in
/// for the new figures at once.
class ComponentHandler : public IComponentHandler
{
public:
    std::vector<std::string> calls;
    std::function<void(int32_t flags)> onRestart;
    int refs = 1;

    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        return answerQuery(this, kIComponentHandlerIID, iid, obj, refs);
    }
    uint32_t TESSIX_VST3_API addRef() override { return uint32_t(++refs); }
    uint32_t TESSIX_VST3_API release() override { return uint32_t(--refs); }
    tresult TESSIX_VST3_API beginEdit(ParamID id) override { return add("begin", id); }
    tresult TESSIX_VST3_API performEdit(ParamID id, ParamValue value) override
    {
        return add("perform", id, value);
    }
    tresult TESSIX_VST3_API endEdit(ParamID id) override { return add("end", id); }
    tresult TESSIX_VST3_API restartComponent(int32_t flags) override
    {
        // The restart line is recorded before onRestart runs, so anything the callback checks
        // already finds it in `calls`.
        tresult result = add("restart", uint32_t(flags));
        if (onRestart)
            onRestart(flags);
        return result;
    }

private:
    // A value of -1, the default, means no value, so begin, end and restart print an id only,
    // while performEdit prints four decimals, e.g. 0.5 as "perform 3 0.5000".
    tresult add(const char* what, uint32_t id, double value = -1.0)
    {
        char text[64];
        if (value < 0.0)
            snprintf(text, sizeof text, "%s %u", what, id);
        else
            snprintf(text, sizeof text, "%s %u %.4f", what, id, value);
        calls.emplace_back(text);
        return kResultOk;
    }
};

/// Records resize requests and answers `answer`.
class PlugFrame : public IPlugFrame
{
public:
    std::vector<ViewRect> requests;
    tresult answer = kResultOk;
    int refs = 1;

    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        return answerQuery(this, kIPlugFrameIID, iid, obj, refs);
    }
    uint32_t TESSIX_VST3_API addRef() override { return uint32_t(++refs); }
    uint32_t TESSIX_VST3_API release() override { return uint32_t(--refs); }
    tresult TESSIX_VST3_API resizeView(IPlugView*, ViewRect* rect) override
    {
        // The rect is recorded even when `answer` refuses it, so a test sees the request either
        // way.
        requests.push_back(*rect);
        return answer;
    }
};

/// One parameter's points; `unreadable` lists point indices whose getPoint fails.
class ParamValueQueue final : public IParamValueQueue
{
public:
    ParamID id = 0;
    std::vector<std::pair<int32_t, double>> points;
    std::vector<int32_t> unreadable;

    ParamValueQueue(ParamID paramId, std::vector<std::pair<int32_t, double>> pts)
        : id(paramId)
        , points(std::move(pts))
    {
    }

    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        // A throwaway counter: the queue keeps no references, so the count answerQuery bumps is
        // dropped.
        int refs = 0;
        return answerQuery(this, kIParamValueQueueIID, iid, obj, refs);
    }
    uint32_t TESSIX_VST3_API addRef() override { return 1; }
    uint32_t TESSIX_VST3_API release() override { return 1; }
    ParamID TESSIX_VST3_API getParameterId() override { return id; }
    int32_t TESSIX_VST3_API getPointCount() override { return int32_t(points.size()); }
    tresult TESSIX_VST3_API getPoint(int32_t index, int32_t* offset, ParamValue* value) override
    {
        // An out-of-range index is an invalid argument, which is distinct from an index listed in
        // `unreadable`: that one answers kResultFalse and leaves both outputs untouched.
        if (index < 0 || size_t(index) >= points.size())
            return kInvalidArgument;
        for (int32_t bad : unreadable)
            if (bad == index)
                return kResultFalse;
        *offset = points[size_t(index)].first;
        *value = points[size_t(index)].second;
        return kResultOk;
    }
    tresult TESSIX_VST3_API addPoint(int32_t offset, ParamValue value, int32_t* index) override
    {
        // Points are appended in call order, with no sorting or merging by offset.
        points.emplace_back(offset, value);
        *index = int32_t(points.size()) - 1;
        return kResultOk;
    }
};

class ParameterChanges : public IParameterChanges
{
public:
    // Queues are held by value, so addParameterData may reallocate the vector: a queue pointer
    // from getParameterData or addParameterData is only good until the next add.
    std::vector<ParamValueQueue> queues;

    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        int refs = 0;
        return answerQuery(this, kIParameterChangesIID, iid, obj, refs);
    }
    uint32_t TESSIX_VST3_API addRef() override { return 1; }
    uint32_t TESSIX_VST3_API release() override { return 1; }
    int32_t TESSIX_VST3_API getParameterCount() override { return int32_t(queues.size()); }
    IParamValueQueue* TESSIX_VST3_API getParameterData(int32_t index) override
    {
        // An out-of-range index answers null rather than an error code.
        return index >= 0 && size_t(index) < queues.size() ? &queues[size_t(index)] : nullptr;
    }
    IParamValueQueue* TESSIX_VST3_API addParameterData(const ParamID* id, int32_t* index) override
    {
        // Each added queue starts with no points, and adding the same id twice gives two queues.
        queues.emplace_back(*id, std::vector<std::pair<int32_t, double>>{});
        *index = int32_t(queues.size()) - 1;
        return &queues.back();
    }
};

class EventList : public IEventList
{
public:
    std::vector<Event> events;

    tresult TESSIX_VST3_API queryInterface(const TUID iid, void** obj) override
    {
        int refs = 0;
        return answerQuery(this, kIEventListIID, iid, obj, refs);
    }
    uint32_t TESSIX_VST3_API addRef() override { return 1; }
    uint32_t TESSIX_VST3_API release() override { return 1; }
    int32_t TESSIX_VST3_API getEventCount() override { return int32_t(events.size()); }
    tresult TESSIX_VST3_API getEvent(int32_t index, Event* e) override
    {
        if (index < 0 || size_t(index) >= events.size())
            return kInvalidArgument;
        *e = events[size_t(index)];
        return kResultOk;
    }
    // Events are appended in call order and are not sorted by sampleOffset.
    tresult TESSIX_VST3_API addEvent(Event* e) override
    {
        events.push_back(*e);
        return kResultOk;
    }

    static Event noteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity)
    {
        // Value-initializing the whole Event first leaves every field the builder does not set at
        // zero.
        Event e{};
        e.sampleOffset = offset;
        e.type = kNoteOnEvent;
        e.noteOn = {channel, pitch, 0.0f, velocity, 0, -1};
        return e;
    }
    static Event noteOff(int32_t offset, int16_t channel, int16_t pitch)
    {
        Event e{};
        e.sampleOffset = offset;
        e.type = kNoteOffEvent;
        e.noteOff = {channel, pitch, 0.0f, -1, 0.0f};
        return e;
    }
    // Builds a kLegacyMIDICCOutEvent whose midiCCOut fields are the controller number, channel and
    // the two values, in that order.
    static Event controller(int32_t offset, uint8_t number, int8_t channel, int8_t value,
                            int8_t value2)
    {
        Event e{};
        e.sampleOffset = offset;
        e.type = kLegacyMIDICCOutEvent;
        e.midiCCOut = {number, channel, value, value2};
        return e;
    }
};

/// Host-side audio buffers of one bus per direction and the ProcessData that points at them.
struct Block
{
    // Inputs start at zero and outputs at 7.0, so a test can tell the frames the plug-in wrote
    // from the frames it left alone.
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    // The pointer arrays point into the channel vectors, and `data` points at members of this
    // Block, so a copied or moved Block would still point into the original.
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
    AudioBusBuffers inBus{};
    AudioBusBuffers outBus{};
    ProcessData data{};
    ParameterChanges changes;
    EventList inputEvents;
    EventList outputEvents;
    // Left zeroed and not attached to `data` by the constructor.
    ProcessContext context{};

    Block(int inputs, int outputs, int frames)
        : in(size_t(inputs), std::vector<float>(size_t(frames)))
        , out(size_t(outputs), std::vector<float>(size_t(frames), 7.0f))
    {
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
        inBus.numChannels = inputs;
        inBus.channelBuffers32 = inPointers.data();
        outBus.numChannels = outputs;
        outBus.channelBuffers32 = outPointers.data();
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        // Always one bus each way, whatever the channel counts; a count of 0 gives a bus with no
        // channels rather than no bus.
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        // Only the input parameter change list is attached; the other ProcessData fields stay as
        // value-initialization left them.
        data.inputParameterChanges = &changes;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
    }

    /// Input channel c gets base + c + i / 1000 at frame i.
    void rampInputs(float base = 0.0f)
    {
        // With base 0.5, channel 1 at frame 250 becomes 1.75, so both the channel and the frame
        // can be read from one sample.
        for (size_t c = 0; c < in.size(); ++c)
            for (size_t i = 0; i < in[c].size(); ++i)
                in[c][i] = base + float(c) + float(i) / 1000.0f;
    }
};

/// A String128 as UTF-8 (bytes below 128 only), up to its terminator or 128 units.
inline std::string narrow(const char16* text)
{
    std::string out;
    // Each unit is cast to char, so units above 127 keep only their low byte, and the 128 limit
    // stops text that has no terminator, such as fillAll128 writes.
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out.push_back(char(text[i]));
    return out;
}

} // namespace vst3test
