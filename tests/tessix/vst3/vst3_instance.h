#pragma once
// One `VST3Client` around a `TestClient`, released when the test ends, with helpers that run
// the host's usual calls.

#include <gtest/gtest.h>

#include <vector>

#include "tessix/core/heap.h"
#include "tessix/vst3/vst3client.h"
#include "tests/tessix/vst3/vst3_fakes.h"
#include "tests/tessix/vst3/vst3_test_client.h"

namespace vst3test
{

struct Instance
{
    TestClient* client;
    VST3Client* vst;

    explicit Instance(ClientOptions options = {})
    {
        client = tessix::mallocNew<TestClient>(options);
        vst = tessix::mallocNew<VST3Client>(client);
    }
    ~Instance() { EXPECT_EQ(vst->release(), 0u); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    VST3Client* operator->() { return vst; }

    /// initialize with a host of this name, then a 32-bit setup.
    void start(const char16_t* hostName = u"Test Host", double rate = 48000.0,
               int32_t maxBlock = 4096)
    {
        host.name = hostName;
        ASSERT_EQ(vst->initialize(&host), kResultOk);
        ProcessSetup setup{0, kSample32, maxBlock, rate};
        ASSERT_EQ(vst->setupProcessing(&setup), kResultOk);
        ASSERT_EQ(vst->setProcessing(1), kResultOk);
    }

    HostApplication host;
};

/// Host-side audio buffers of one bus per direction and the ProcessData that points at them.
struct Block
{
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
    AudioBusBuffers inBus{};
    AudioBusBuffers outBus{};
    ProcessData data{};
    ParameterChanges changes;
    EventList inputEvents;
    EventList outputEvents;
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
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.inputEvents = &inputEvents;
        data.outputEvents = &outputEvents;
    }

    /// Input channel c gets base + c + i / 1000 at frame i.
    void rampInputs(float base = 0.0f)
    {
        for (size_t c = 0; c < in.size(); ++c)
            for (size_t i = 0; i < in[c].size(); ++i)
                in[c][i] = base + float(c) + float(i) / 1000.0f;
    }
};

} // namespace vst3test
