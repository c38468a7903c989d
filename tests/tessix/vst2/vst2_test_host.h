/*
 * Builds a plug-in client and a fake host around the VST2 binding, so a test can drive the plug-in
 * through the effect dispatcher and then read what both sides recorded. Effect points the
 * process-wide current host at its own FakeHost before it creates the TestClient and wraps it in a
 * VST2Client, so callbacks made during construction are already recorded. Its destructor sends
 * effClose and only then clears the current host. TestClient's overrides, chosen by ClientOptions,
 * append to public vectors that tests read after dispatching, and FakeGraphics writes into that
 * client's editorLog. The host callback finds the current host on each call, records a HostCall
 * and answers from fields the test set beforehand.
 */
#pragma once
// A small plug-in and a small host for the VST2 binding tests. The plug-in has parameters with
// long names, labels and display texts, presets (one with a 24-character name), the four usual
// layouts, a chosen latency, a processAudio that records what it is handed and writes each
// output as its input times two, a record of the resets and incoming MIDI in their order, and
// a fake editor that records what it is asked. The host callback records every call and
// answers time, product string and canDo as a test sets.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tessix/client/client.h"
#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"
#include "tessix/vst2/vst2client.h"

namespace vst2test
{

using namespace tessix;
using namespace tessix::vst2;

inline constexpr const char* kLongPresetName = "ABCDEFGHIJKLMNOPQRSTUVWX"; // 24 characters
/// Parameter names at the edge of the 32-byte name field (terminator included).
inline constexpr const char* kThirtyTwoCharacterName = "Enable Correction On Every Note!";
inline constexpr const char* kThirtyOneCharacterName = "Octave Shift Applied Before The";

struct ClientOptions
{
    // hasGUI is only what PluginInfo advertises, while makesEditor decides whether createGraphics
    // returns anything. Setting them apart models a plug-in that claims an editor and cannot make
    // one.
    bool hasGUI = true;
    bool makesEditor = true;
    bool sendsMIDI = false;
    bool isSynth = false;
    int maxFramesInProcess = 512;
    int latency = 100;
    bool noStereoPair = false; // no (2, 2) layout
};

class FakeGraphics : public IGraphics
{
public:
    std::vector<std::string>* log = nullptr;

    // The parent handle is returned as the UI handle and kept in lastParent. The log line gets "
    // client" only when a client pointer was passed.
    void* openUI(void* parent, void*, IClient* client, GraphicsBackend backend) override
    {
        add("open backend " + std::to_string(int(backend)) + (client != nullptr ? " client" : ""));
        lastParent = parent;
        return parent;
    }
    void closeUI() override { add("close"); }
    // The size is fixed at 666 by 638, and every resize query succeeds without changing it.
    void getGUISize(int& w, int& h) override
    {
        add("size");
        w = 666;
        h = 638;
    }
    bool isResizeable() override { return true; }
    void getMaxSmallerValidSize(int&, int&) override {}
    void getNearestValidSize(int&, int&) override {}
    bool nativeWindowResize(int, int) override { return true; }

    void* lastParent = nullptr;

private:
    void add(const std::string& what)
    {
        if (log != nullptr)
            log->push_back(what);
    }
};

// One processAudio call: its frame count, the time info it was handed, and the MIDI due within
// that block.
struct Chunk
{
    int frames;
    int64_t position;
    double tempo;
    bool playing;
    std::vector<MidiMessage> midi;
};

class TestClient : public Client
{
public:
    explicit TestClient(ClientOptions options = {}) noexcept
        : options_(options)
    {
        // options_ is set in the initializer list before the body runs, so any override reached
        // from initialize() already sees the chosen options.
        initialize();
    }

    PluginInfo buildPluginInfo() noexcept override
    {
        PluginInfo info;
        // The vendor name is 69 characters and the plug-in name 38, longer than the VST2 vendor
        // and effect name strings, so tests can check how the binding cuts them.
        info.vendorName = "A Vendor Whose Name Is Rather Long For The Field Of Sixty-Four Bytes!";
        info.pluginName = "Test Plug-in With A Name Over 32 Chars";
        // The four ID bytes are copied without a terminator.
        memcpy(info.pluginUniqueID, "Kq47", 4);
        info.publicVersion = {2, 7, 0};
        info.hasGUI = options_.hasGUI;
        info.isSynth = options_.isSynth;
        info.receivesMIDI = true;
        info.sendsMIDI = options_.sendsMIDI;
        return info;
    }

    Vec<LegalIO> buildLegalIO() noexcept override
    {
        Vec<LegalIO> ios;
        ios.pushBack({1, 1});
        ios.pushBack({2, 1});
        ios.pushBack({1, 2});
        // Each pair is (inputs, outputs). noStereoPair drops (2, 2) and leaves only the mixed mono
        // layouts.
        if (!options_.noStereoPair)
            ios.pushBack({2, 2});
        return ios;
    }

    Vec<Parameter*> buildParameters() noexcept override
    {
        Vec<Parameter*> p;
        // The default is the middle of the range, 50000 of 0..100000, so it is 0.5 normalized, as
        // is Gain's 0 dB in -24..24.
        p.pushBack(mallocNew<LinearFloatParameter>(0, "Correction Amount", "percent", 0.0, 100000.0,
                                                   50000.0));
        p.pushBack(mallocNew<LinearFloatParameter>(1, "Gain", "dB", -24.0, 24.0, 0.0));
        p.pushBack(mallocNew<BoolParameter>(2, kThirtyTwoCharacterName, "", true));
        p.pushBack(mallocNew<IntegerParameter>(3, kThirtyOneCharacterName, "oct", -2, 2, 0));
        // back() is the integer parameter just pushed, so only parameter 3 is not automatable.
        p.back()->nonAutomatable();
        return p;
    }

    Vec<Preset*> buildPresets() noexcept override
    {
        Vec<Preset*> presets;
        const char* names[] = {"Default", kLongPresetName, ""};
        for (int k = 0; k < 3; ++k)
        {
            // The second value steps with k: 0.5, 0.6 and 0.7 for the presets named "Default", the
            // 24-character name and "".
            float values[4] = {0.5f, 0.5f + 0.1f * float(k), 1.0f, 0.5f};
            presets.pushBack(mallocNew<Preset>(names[k], values, 4));
        }
        return presets;
    }

    IGraphics* createGraphics() noexcept override
    {
        if (!options_.makesEditor)
            return nullptr;
        auto* graphics = mallocNew<FakeGraphics>();
        // The graphics log into this client's editorLog, so the client must outlive any use of the
        // graphics.
        graphics->log = &editorLog;
        return graphics;
    }
    int maxFramesInProcess() noexcept override { return options_.maxFramesInProcess; }
    int latencySamples(double sampleRate) noexcept override
    {
        // The latency doubles only above 50000 Hz: 100 samples at 44100 Hz and 200 at 96000 Hz.
        return sampleRate > 50000.0 ? 2 * options_.latency : options_.latency;
    }

    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept override
    {
        resets.push_back({sampleRate, maxFrames, numInputs, numOutputs});
        // The int cast drops any fraction, so 44100.0 is logged as "reset 44100".
        arrivals.push_back("reset " + std::to_string(int(sampleRate)));
    }

    void enqueueMIDIFromHost(MidiMessage message) noexcept override
    {
        arrivals.push_back("midi " + std::to_string(int(message.data1)));
        // The note is logged first and then queued through the base class, so processAudio still
        // receives it through incomingMidi.
        Client::enqueueMIDIFromHost(message);
    }

    void processAudio(const float** inputs, float** outputs, int frames,
                      TimeInfo timeInfo) noexcept override
    {
        // The chunk records the MIDI due within this block before any output is written.
        Chunk chunk{frames, timeInfo.samplePosition, timeInfo.tempo, timeInfo.isPlaying, {}};
        for (const MidiMessage& m : incomingMidi().takeDueMessages(frames))
            chunk.midi.push_back(m);
        chunks.push_back(chunk);
        for (int c = 0; c < resetNumOutputs(); ++c)
            for (int i = 0; i < frames; ++i)
                outputs[c][i] = c < resetNumInputs() ? 2.0f * inputs[c][i] : 0.5f;
        // midiToSend is not cleared, so its messages are sent again on every call.
        for (MidiMessage m : midiToSend)
            sendMIDIMessage(m);
    }

    struct Reset
    {
        double sampleRate;
        int maxFrames;
        int numInputs;
        int numOutputs;
    };

    std::vector<Reset> resets;
    /// Resets ("reset <rate>") and incoming MIDI ("midi <note>") in the order they came.
    std::vector<std::string> arrivals;
    std::vector<Chunk> chunks;
    std::vector<MidiMessage> midiToSend;
    std::vector<std::string> editorLog;

private:
    ClientOptions options_;
};

/// One call of the host callback.
struct HostCall
{
    int32_t opcode;
    int32_t index;
    VstIntPtr value;
    float opt;
    std::string text;                     // canDo text, when given
    std::vector<VstMidiEvent> midiEvents; // for audioMasterProcessEvents
};

/// The host side: answers and a record of calls. One at a time per process (`current`).
struct FakeHost
{
    std::vector<HostCall> calls;
    // The callback hands out the address of time only while answersTime is set. Otherwise
    // audioMasterGetTime answers 0.
    VstTimeInfo time{};
    bool answersTime = false;
    const char* productName = "Test Host";
    // productAnswer is returned for the product string. sizeWindowCanDo answers a canDo of
    // "sizeWindow", and sizeWindowAnswer answers audioMasterSizeWindow itself.
    VstIntPtr productAnswer = 1;
    VstIntPtr sizeWindowCanDo = 1;
    VstIntPtr sizeWindowAnswer = 1;

    // A single function-local pointer serves the whole process. It is returned by reference, so
    // Effect can install and clear it.
    static FakeHost*& current()
    {
        static FakeHost* host = nullptr;
        return host;
    }

    int count(int32_t opcode) const
    {
        int n = 0;
        for (const HostCall& c : calls)
            n += c.opcode == opcode ? 1 : 0;
        return n;
    }

    static VstIntPtr TESSIX_VST2_CALLBACK callback(AEffect*, int32_t opcode, int32_t index,
                                                   VstIntPtr value, void* ptr, float opt)
    {
        FakeHost* host = current();
        // With no host installed, a call is neither recorded nor answered: it gets 0.
        if (host == nullptr)
            return 0;
        HostCall call{opcode, index, value, opt, {}, {}};
        VstIntPtr answer = 0;
        switch (opcode)
        {
        case audioMasterVersion:
            answer = kVstVersion;
            break;
        case audioMasterGetTime:
            answer = host->answersTime ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
            break;
        case audioMasterGetProductString:
            // Writes at most 64 characters plus the terminator into the plug-in's buffer.
            snprintf(static_cast<char*>(ptr), 65, "%s", host->productName);
            answer = host->productAnswer;
            break;
        case audioMasterCanDo:
            call.text = static_cast<const char*>(ptr);
            answer = call.text == "sizeWindow" ? host->sizeWindowCanDo : 0;
            break;
        case audioMasterSizeWindow:
            answer = host->sizeWindowAnswer;
            break;
        case audioMasterProcessEvents:
        {
            const auto* events = static_cast<const VstEvents*>(ptr);
            const VstEvent* const* list = events->events; // numEvents long, not two
            // Each event is copied into the record, so it outlives the plug-in's buffer.
            for (int32_t i = 0; i < events->numEvents; ++i)
                call.midiEvents.push_back(*reinterpret_cast<const VstMidiEvent*>(list[i]));
            answer = 1;
            break;
        }
        default:
            break;
        }
        // Every opcode is recorded, including unknown ones, which are answered 0. The record is
        // pushed after the switch, so text and midiEvents are already filled in.
        host->calls.push_back(call);
        return answer;
    }
};

/// A plug-in behind its effect record, with the fake host installed; closed by effClose.
class Effect
{
public:
    explicit Effect(ClientOptions options = {})
    {
        // The host is installed first, so callbacks made while building the client and the
        // VST2Client reach it.
        FakeHost::current() = &host;
        client = mallocNew<TestClient>(options);
        object = mallocNew<VST2Client>(&FakeHost::callback, client);
        effect = object->effect();
    }
    ~Effect()
    {
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        // The current host is cleared only after effClose, so calls made while closing are still
        // recorded.
        FakeHost::current() = nullptr;
    }
    // current() points at this object's own host member, so a copy would leave the pointer on the
    // original and close one effect twice.
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    VstIntPtr dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    FakeHost host;
    TestClient* client = nullptr;
    VST2Client* object = nullptr;
    AEffect* effect = nullptr;
};

} // namespace vst2test
