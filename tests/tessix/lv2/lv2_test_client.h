/*
 * Supplies ProbeClient, a Client whose identity, bus layouts, preset count, editor behaviour and
 * MIDI flags all come from a ProbeOptions copy taken at construction, so each test can shape one
 * plug-in without writing a new class. The tests read back what it records in its public members:
 * one ResetRecord per reset call, one Chunk per processAudio call with the frames, transport
 * values and MIDI it was given, and the newest FakeGraphics it handed out. That editor's open and
 * close counts and the parent pointer it received show how the binding drove it.
 */
#pragma once
// A small plug-in for the LV2 binding tests: four parameters, configurable identity, layouts
// and presets, a fake editor, and a processAudio that scales its input by the "Gain" parameter
// and records what it is handed.

#include <cstdio>
#include <vector>

#include "tessix/client/client.h"
#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace lv2test {

using namespace tessix;

// The values double as parameter indices, because buildParameters creates the parameters in this
// order, so kNumProbeParams is the parameter count.
enum ProbeParam
{
    kGain = 0, // LinearFloat 0 .. 2, default 1 (normalized 0.5)
    kThird,    // LinearFloat 0 .. 3, default 1 (normalized 1/3)
    kSwitch,   // Bool, default on (normalized 1)
    kQuoted,   // LinearFloat 0 .. 1, default 0; its name holds a double quote
    kNumProbeParams
};

struct ProbeOptions
{
    const char* vendorName = "Probe Vendor";
    const char* pluginName = "Probe";
    const char* homepage = "https://probe.example/fx/";
    char uniqueID[4] = {'P', 'r', 'b', '1'};
    PluginCategory category = PluginCategory::effectPitch;
    bool hasGUI = true;
    bool editorOpens = true; // false: createGraphics answers null
    bool receivesMIDI = true;
    bool sendsMIDI = false;
    bool lastParamNotAutomatable = false;
    // Returned unchanged by maxFramesInProcess.
    int maxFramesInProcess = 0;
    // Number of presets buildPresets makes; 0 gives none.
    int numPresets = 2;
    // The client tests pick one of these by index through Host::Setup::layout, so index 3 is (2,
    // 2).
    std::vector<LegalIO> layouts = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
};

/// The options `createPluginClient` uses in the test programs.
inline ProbeOptions factoryOptions;

/// An editor that opens no real window: it answers a fixed handle and records calls.
class FakeGraphics : public IGraphics
{
public:
    void* openUI(void* parent, void*, IClient*, GraphicsBackend) override
    {
        ++opens;
        lastParent = parent;
        // Returns the same constant on every call, so a test can check that the host receives
        // exactly what openUI answered.
        return reinterpret_cast<void*>(uintptr_t(0xED170));
    }
    void closeUI() override { ++closes; }
    void getGUISize(int& width, int& height) override
    {
        // A fixed size, which the editor test expects the host's resize feature to receive when
        // the editor opens.
        width = 666;
        height = 638;
    }
    bool isResizeable() override { return true; }
    void getMaxSmallerValidSize(int&, int&) override {}
    void getNearestValidSize(int&, int&) override {}
    bool nativeWindowResize(int, int) override { return true; }

    int opens = 0;
    int closes = 0;
    void* lastParent = nullptr;
};

struct Chunk
{
    int frames;
    int64_t samplePosition;
    double tempo;
    bool isPlaying;
    std::vector<MidiMessage> midi;
};

class ProbeClient : public Client
{
public:
    // options_ is set in the initializer list, before initialize() runs in the body, so any
    // override reached from initialize() already sees these options.
    explicit ProbeClient(ProbeOptions options = factoryOptions) noexcept
        : options_(options)
    {
        initialize();
    }

    PluginInfo buildPluginInfo() noexcept override
    {
        PluginInfo info;
        info.vendorName = options_.vendorName;
        info.pluginName = options_.pluginName;
        info.pluginHomepage = options_.homepage;
        // Copies exactly four characters; uniqueID holds no terminator.
        for (int i = 0; i < 4; ++i)
            info.pluginUniqueID[i] = options_.uniqueID[i];
        info.publicVersion = {1, 0, 0};
        info.hasGUI = options_.hasGUI;
        info.receivesMIDI = options_.receivesMIDI;
        info.sendsMIDI = options_.sendsMIDI;
        info.category = options_.category;
        return info;
    }

    Vec<LegalIO> buildLegalIO() noexcept override
    {
        Vec<LegalIO> ios;
        for (const LegalIO& io : options_.layouts)
            ios.pushBack(io);
        return ios;
    }

    // Each parameter's id equals its ProbeParam value and its position in the list. For example,
    // Gain's default of 1 in the range 0 .. 2 is normalized 0.5.
    Vec<Parameter*> buildParameters() noexcept override
    {
        Vec<Parameter*> p;
        p.pushBack(mallocNew<LinearFloatParameter>(kGain, "Gain", "", 0.0, 2.0, 1.0));
        p.pushBack(mallocNew<LinearFloatParameter>(kThird, "Third", "", 0.0, 3.0, 1.0));
        p.pushBack(mallocNew<BoolParameter>(kSwitch, "Switch", "", true));
        Parameter* quoted =
            mallocNew<LinearFloatParameter>(kQuoted, "Say \"hi\"", "", 0.0, 1.0, 0.0);
        // Only the last parameter can be marked this way, so tests of non-automatable ports look
        // at index kQuoted.
        if (options_.lastParamNotAutomatable)
            quoted->nonAutomatable();
        p.pushBack(quoted);
        return p;
    }

    Vec<Preset*> buildPresets() noexcept override
    {
        Vec<Preset*> presets;
        for (int k = 0; k < options_.numPresets; ++k)
        {
            // Index 0 stays the default preset. Every later preset gets a name and two changed
            // values, so it differs from the first.
            Preset* preset = makeDefaultPreset();
            if (k > 0)
            {
                char name[32];
                snprintf(name, sizeof name, "Preset %d", k);
                preset->setName(name);
                preset->setValue(kGain, 0.25f);
                preset->setValue(kSwitch, 0.0f);
            }
            presets.pushBack(preset);
        }
        return presets;
    }

    int maxFramesInProcess() noexcept override { return options_.maxFramesInProcess; }
    // One hundredth of the rate, truncated: 48000 Hz gives 480 samples and 44100 Hz gives 441.
    int latencySamples(double sampleRate) noexcept override { return int(sampleRate / 100.0); }

    IGraphics* createGraphics() noexcept override
    {
        if (!options_.editorOpens)
            return nullptr;
        // editor points at the newest editor, so tests can read its counters and the parent it
        // got.
        editor = mallocNew<FakeGraphics>();
        return editor;
    }

    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept override
    {
        // Each call is recorded, so a test can count resets and check the arguments passed.
        resets.push_back({sampleRate, maxFrames, numInputs, numOutputs});
    }

    void processAudio(const float** inputs, float** outputs, int frames,
                      TimeInfo timeInfo) noexcept override
    {
        Chunk chunk{frames, timeInfo.samplePosition, timeInfo.tempo, timeInfo.isPlaying, {}};
        // Only messages due within this block's frames are taken. Each one is recorded, and it is
        // echoed back to the host when sendsMIDI is set.
        for (const MidiMessage& m : incomingMidi().takeDueMessages(frames))
        {
            chunk.midi.push_back(m);
            if (options_.sendsMIDI)
                sendMIDIMessage(m);
        }
        chunks.push_back(chunk);
        // Gain is a LinearFloatParameter, so the cast holds. value() is the plain value:
        // normalized 0.25 gives 0.5.
        double gain = static_cast<FloatParameter*>(param(kGain))->value();
        // The channel counts come from the last reset, not from the arrays passed in.
        int numIn = resetNumInputs();
        for (int c = 0; c < resetNumOutputs(); ++c)
        {
            // Outputs past the last input reuse the last input: with 1 input and 2 outputs, both
            // outputs scale input 0. With no inputs, every output is zeroed.
            const float* in = numIn > 0 ? inputs[c < numIn ? c : numIn - 1] : nullptr;
            for (int i = 0; i < frames; ++i)
                outputs[c][i] = in != nullptr ? float(in[i] * gain) : 0.0f;
        }
    }

    struct ResetRecord
    {
        double sampleRate;
        int maxFrames;
        int numInputs;
        int numOutputs;
    };
    std::vector<ResetRecord> resets;
    std::vector<Chunk> chunks;
    FakeGraphics* editor = nullptr;

private:
    ProbeOptions options_;
};

} // namespace lv2test
