/*
 * TestClient fills in the Client build hooks from a TestClientOptions and records every reset and
 * processAudio call into public vectors that tests inspect afterwards. ParamIndex fixes the index
 * of each base parameter, and the same indices address preset values. options_ is set in the
 * initializer list, ahead of the initialize() call in the constructor body, so the build overrides
 * already read the chosen options. EventLog is at once a host command and a parameter listener
 * that append to one string log, so a test can check the order of host calls against listener
 * callbacks.
 */
#pragma once
// A small plug-in for the client tests: a handful of parameters of every class, three presets,
// the four usual layouts, and a processAudio that records what it is handed.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tessix/client/client.h"
#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace tessix::test {

// kNumBaseParams follows the last base parameter, so it equals 8 and is the default parameter
// count.
enum ParamIndex
{
    kShift = 0, // LinearFloat -12 .. 12 st, default 0
    kReference, // LogFloat 415 .. 466 Hz, default 440
    kLevel,     // Gain -inf .. 6 dB, shape 2, default 0
    kOctave,    // Integer -1 .. 1, default 0
    kEnable,    // Bool, default on
    kMode,      // Enum "Soft" "Hard" "Off", default "Hard"
    kCurve,     // PowFloat 0 .. 100, shape 2, default 25
    kSteps,     // Integer 0 .. 10, default 3
    kNumBaseParams
};

struct TestClientOptions
{
    int numParams = kNumBaseParams; // extra ones are LinearFloat 0 .. 1
    int maxFramesInProcess = 512;
    bool sendsMIDI = false;
    bool hasGUI = true;
    // Zero makes buildPresets return an empty list.
    int numPresets = 3;
};

// One processAudio call as the plug-in saw it.
struct ChunkRecord
{
    int frames;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    int64_t samplePosition;
    std::vector<MidiMessage> midi;
};

class TestClient : public Client
{
public:
    explicit TestClient(TestClientOptions options = {}) noexcept
        : options_(options)
    {
        initialize();
    }

    PluginInfo buildPluginInfo() noexcept override
    {
        PluginInfo info;
        info.vendorName = "Test Vendor";
        info.pluginName = "Test Plug-in";
        info.publicVersion = {2, 7, 0};
        info.hasGUI = options_.hasGUI;
        info.receivesMIDI = true;
        info.sendsMIDI = options_.sendsMIDI;
        info.category = PluginCategory::effectPitch;
        return info;
    }

    Vec<LegalIO> buildLegalIO() noexcept override
    {
        Vec<LegalIO> ios;
        ios.pushBack({1, 1});
        ios.pushBack({2, 1});
        ios.pushBack({1, 2});
        ios.pushBack({2, 2});
        return ios;
    }

    Vec<Parameter*> buildParameters() noexcept override
    {
        // Static, so the name pointers outlive this call; the enum's default of 1 selects "Hard".
        static const char* const kModes[] = {"Soft", "Hard", "Off"};
        Vec<Parameter*> p;
        p.pushBack(mallocNew<LinearFloatParameter>(kShift, "Shift", "st", -12.0, 12.0, 0.0));
        p.pushBack(
            mallocNew<LogFloatParameter>(kReference, "Reference", "Hz", 415.0, 466.0, 440.0));
        p.pushBack(mallocNew<GainParameter>(kLevel, "Level", 6.0, 0.0, 2.0));
        p.pushBack(mallocNew<IntegerParameter>(kOctave, "Octave", "oct", -1, 1, 0));
        p.pushBack(mallocNew<BoolParameter>(kEnable, "Enable", "", true));
        p.pushBack(mallocNew<EnumParameter>(kMode, "Mode", "", kModes, 3, 1));
        p.pushBack(mallocNew<PowFloatParameter>(kCurve, "Curve", "%", 0.0, 100.0, 25.0, 2.0));
        p.pushBack(mallocNew<IntegerParameter>(kSteps, "Steps", "", 0, 10, 3));
        for (int i = kNumBaseParams; i < options_.numParams; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "Extra %d", i);
            // Extra defaults spread evenly below 1: with 38 parameters, Extra 8 defaults to 8 / 38
            // ≈ 0.21.
            double def = static_cast<double>(i) / options_.numParams;
            p.pushBack(mallocNew<LinearFloatParameter>(i, name, "", 0.0, 1.0, def));
        }
        return p;
    }

    Vec<Preset*> buildPresets() noexcept override
    {
        Vec<Preset*> presets;
        for (int k = 0; k < options_.numPresets; ++k)
        {
            // Every preset starts from the normalized defaults; preset 0 keeps them and its
            // default name.
            Preset* preset = makeDefaultPreset();
            if (k > 0)
            {
                char name[32];
                snprintf(name, sizeof name, "Preset %d", k);
                preset->setName(name);
                // Values are normalized: preset 1 sets Shift to 0.25, which the -12 .. 12 range
                // maps to -6 st.
                preset->setValue(kShift, 0.25f * static_cast<float>(k));
                preset->setValue(kEnable, 0.0f);
                preset->setValue(kSteps, 0.1f * static_cast<float>(k));
            }
            presets.pushBack(preset);
        }
        return presets;
    }

    int maxFramesInProcess() noexcept override { return options_.maxFramesInProcess; }

    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept override
    {
        // Each reset appends its arguments, so tests can count resets and check the sizes passed.
        resets.push_back({sampleRate, maxFrames, numInputs, numOutputs});
    }

    void processAudio(const float** inputs, float** outputs, int frames,
                      TimeInfo timeInfo) noexcept override
    {
        ChunkRecord record{frames, {}, {}, timeInfo.samplePosition, {}};
        // The pointer lists stop at the channel counts of the last reset and stay empty when an
        // array is null.
        for (int i = 0; inputs != nullptr && i < resetNumInputs(); ++i)
            record.inputs.push_back(inputs[i]);
        for (int i = 0; outputs != nullptr && i < resetNumOutputs(); ++i)
            record.outputs.push_back(outputs[i]);
        // Only the messages that fall due within these frames are taken from the incoming queue.
        for (const MidiMessage& m : incomingMidi().takeDueMessages(frames))
            record.midi.push_back(m);
        chunks.push_back(record);
        // The same messages are sent again on every call.
        for (MidiMessage m : midiToSendPerChunk)
            sendMIDIMessage(m);
    }

    struct ResetRecord
    {
        double sampleRate;
        int maxFrames;
        int numInputs;
        int numOutputs;
    };

    std::vector<ResetRecord> resets;
    std::vector<ChunkRecord> chunks;
    std::vector<MidiMessage> midiToSendPerChunk;

private:
    TestClientOptions options_;
};

// Host command and listener that write into one shared log, so the order of host calls and
// listener calls can be checked together.
class EventLog : public IHostCommand, public IParameterListener
{
public:
    void beginParamEdit(int i) override { add("host.begin", i); }
    void paramAutomate(int i, float n) override { add("host.automate", i, n); }
    void endParamEdit(int i) override { add("host.end", i); }
    bool requestResize(int w, int h) override
    {
        // The height travels in the float slot, so a 800 × 600 request logs as "host.resize 800
        // 600.0000"; the caller gets resizeAnswer back.
        add("host.resize", w, static_cast<float>(h));
        return resizeAnswer;
    }
    DAW getDAW() override { return DAW::reaper; }
    PluginFormat getPluginFormat() override { return PluginFormat::lv2; }

    void onParameterChanged(Parameter* p) override { add("changed", p->index()); }
    void onBeginParameterEdit(Parameter* p) override { add("beginEdit", p->index()); }
    void onEndParameterEdit(Parameter* p) override { add("endEdit", p->index()); }
    void onBeginParameterHover(Parameter* p) override { add("beginHover", p->index()); }
    void onEndParameterHover(Parameter* p) override { add("endHover", p->index()); }

    std::vector<std::string> events;
    bool resizeAnswer = true;

private:
    // NaN marks "no value", which gives lines such as "changed 3"; with a value the line reads
    // e.g. "host.automate 3 0.5000".
    void add(const char* what, int i, float value = NAN)
    {
        char text[96];
        if (std::isnan(value))
            snprintf(text, sizeof text, "%s %d", what, i);
        else
            snprintf(text, sizeof text, "%s %d %.4f", what, i, static_cast<double>(value));
        events.push_back(text);
    }
};

} // namespace tessix::test
