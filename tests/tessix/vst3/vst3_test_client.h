/*
 * Defines a Client that the VST3 binding tests drive through the binding and then inspect.
 * ClientOptions set the parameter and preset counts, latency, tail and MIDI flags, and whether
 * createGraphics makes a FakeGraphics, which writes each editor request into the client's
 * editorLog. Each processAudio call appends a Chunk with its frame count, sample position, first
 * input channel, the MIDI due in that call and every parameter's normalized value, and each reset
 * appends a Reset, so tests can compare the host's calls with what the plug-in saw. The output is
 * the input doubled, optionally delayed through a per-channel history, and the messages in
 * midiToSend go out on every call.
 */
#pragma once
// A small plug-in for the VST3 binding tests: linear parameters, a few presets, the four usual
// layouts, a chosen latency and tail, a processAudio that records what it is handed and writes
// each output as its input times two, and an optional fake editor.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tessix/client/client.h"
#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace vst3test
{

using namespace tessix;

struct ClientOptions
{
    int numParams = 4;
    int numPresets = 3;
    int maxFramesInProcess = 512;
    int latency = 0;
    bool latencyFollowsRate = false; // `latency` is the figure at 48 kHz, scaled with the rate
    float tailSeconds = 0.8f;
    bool receivesMIDI = true;
    bool sendsMIDI = false;
    bool hasGUI = false;      // the info flag
    bool makesEditor = false; // createGraphics answers a FakeGraphics
    bool automatable = true;  // every parameter automatable
    bool delayOutput = false; // the output is delayed by `latency`, as a real one would be
    PluginCategory category = PluginCategory::effectPitch;
    const char* homepage = "https://plugins.test/vst3/";
    const char* email = "help@plugins.test";
};

/// Records what the binding asks of the editor.
class FakeGraphics : public IGraphics
{
public:
    int width = 600;
    int height = 400;
    bool resizeable = true;
    // Set by createGraphics to the owning client's editorLog; while it is null, nothing is
    // recorded.
    std::vector<std::string>* log = nullptr;

    void* openUI(void* parent, void*, IClient*, GraphicsBackend backend) override
    {
        // Logged as "open" plus the backend's number, with " parent" added when a parent window
        // was passed.
        add("open " + std::to_string(int(backend)) + (parent != nullptr ? " parent" : ""));
        // Returns the parent it was given as the UI handle, so a null parent gives a null handle.
        return parent;
    }
    void closeUI() override { add("close"); }
    void getGUISize(int& w, int& h) override
    {
        w = width;
        h = height;
    }
    bool isResizeable() override { return resizeable; }
    // Answers the nearest valid size, which rounds rather than shrinks, so the answer can be
    // larger than the size asked for.
    void getMaxSmallerValidSize(int& w, int& h) override { getNearestValidSize(w, h); }
    // Valid sizes: multiples of 100, at least 100.
    void getNearestValidSize(int& w, int& h) override
    {
        // Rounds to the nearest hundred, halves up: 149 becomes 100, 150 becomes 200, and anything
        // under 100 becomes 100.
        w = w < 100 ? 100 : (w + 50) / 100 * 100;
        h = h < 100 ? 100 : (h + 50) / 100 * 100;
    }
    bool nativeWindowResize(int w, int h) override
    {
        add("resize " + std::to_string(w) + "x" + std::to_string(h));
        return true;
    }

private:
    void add(const std::string& what)
    {
        if (log != nullptr)
            log->push_back(what);
    }
};

struct Chunk
{
    int frames;
    int64_t position;
    std::vector<float> firstInputSamples; // input channel 0, all frames
    std::vector<MidiMessage> midi;
    std::vector<float> paramValues; // every parameter's normalized value at the call
};

class TestClient : public Client
{
public:
    explicit TestClient(ClientOptions options = {}) noexcept
        : options_(options)
    {
        // options_ is set in the initializer list before initialize runs, so anything initialize
        // calls sees the chosen options.
        initialize();
    }

    PluginInfo buildPluginInfo() noexcept override
    {
        PluginInfo info;
        info.vendorName = "Test Vendor";
        memcpy(info.vendorUniqueID, "Tavr", 4);
        info.vendorSupportEmail = options_.email;
        info.pluginName = "Test Plug-in";
        info.pluginHomepage = options_.homepage;
        memcpy(info.pluginUniqueID, "Kq47", 4);
        info.publicVersion = {2, 7, 0};
        info.hasGUI = options_.hasGUI;
        info.receivesMIDI = options_.receivesMIDI;
        info.sendsMIDI = options_.sendsMIDI;
        info.category = options_.category;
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
        Vec<Parameter*> p;
        for (int i = 0; i < options_.numParams; ++i)
        {
            char name[32];
            snprintf(name, sizeof name, "Param %d", i);
            // Each parameter runs from 0 to 1 with a default of 0.
            Parameter* param = mallocNew<LinearFloatParameter>(i, name, "dB", 0.0, 1.0, 0.0);
            if (!options_.automatable)
                param->nonAutomatable();
            p.pushBack(param);
        }
        return p;
    }

    Vec<Preset*> buildPresets() noexcept override
    {
        Vec<Preset*> presets;
        for (int k = 0; k < options_.numPresets; ++k)
        {
            // Preset k sets every parameter to 0.1 * k, e.g. preset 2 sets all of them to 0.2, so
            // the preset in force can be read off any parameter.
            std::vector<float> values(size_t(options_.numParams), 0.1f * float(k));
            char name[32];
            snprintf(name, sizeof name, "Preset %d", k);
            presets.pushBack(mallocNew<Preset>(name, values.data(), int(values.size())));
        }
        return presets;
    }

    IGraphics* createGraphics() noexcept override
    {
        if (!options_.makesEditor)
            return nullptr;
        auto* graphics = mallocNew<FakeGraphics>();
        graphics->log = &editorLog;
        return graphics;
    }
    int maxFramesInProcess() noexcept override { return options_.maxFramesInProcess; }
    int latencySamples(double sampleRate) noexcept override
    {
        if (!options_.latencyFollowsRate)
            return options_.latency;
        // Rounds to the nearest sample: a latency of 100 at 44100 Hz gives 100 * 44100 / 48000 +
        // 0.5 = 92.375, which truncates to 92.
        return int(options_.latency * sampleRate / 48000.0 + 0.5);
    }
    float tailSizeInSeconds() noexcept override { return options_.tailSeconds; }

    void reset(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept override
    {
        resets.push_back({sampleRate, maxFrames, numInputs, numOutputs});
    }

    void processAudio(const float** inputs, float** outputs, int frames,
                      TimeInfo timeInfo) noexcept override
    {
        Chunk chunk{frames, timeInfo.samplePosition, {}, {}, {}};
        // Uses resetNumInputs() rather than a fixed count, so with no inputs nothing is read from
        // `inputs`.
        if (resetNumInputs() > 0)
            chunk.firstInputSamples.assign(inputs[0], inputs[0] + frames);
        for (const MidiMessage& m : incomingMidi().takeDueMessages(frames))
            chunk.midi.push_back(m);
        for (int i = 0; i < numParams(); ++i)
            chunk.paramValues.push_back(float(param(i)->getNormalized()));
        chunks.push_back(chunk);
        for (int c = 0; c < resetNumOutputs(); ++c)
        {
            // history_ has two entries, so this relies on no layout having more than two outputs.
            std::vector<float>& history = history_[size_t(c)];
            for (int i = 0; i < frames; ++i)
            {
                // Output channels beyond the input count get silence, e.g. in the one-in, two-out
                // layout channel 1 is 0.
                float in = c < resetNumInputs() ? 2.0f * inputs[c][i] : 0.0f;
                if (!options_.delayOutput || options_.latency == 0)
                {
                    outputs[c][i] = in;
                    continue;
                }
                // The history grows by one sample per frame, is never trimmed and is not cleared
                // by reset, so the delay carries across calls.
                history.push_back(in);
                size_t n = history.size();
                size_t delay = size_t(options_.latency);
                // With a latency of 3, the first three outputs are 0 and the fourth is the first
                // input doubled.
                outputs[c][i] = n > delay ? history[n - 1 - delay] : 0.0f;
            }
        }
        // The same messages are sent again on every call until a test clears midiToSend.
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
    std::vector<Chunk> chunks;
    std::vector<MidiMessage> midiToSend;
    std::vector<std::string> editorLog;

private:
    ClientOptions options_;
    // One delay line per output channel, indexed by the output channel number.
    std::vector<float> history_[2];
};

} // namespace vst3test
