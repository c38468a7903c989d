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

} // namespace vst3test
