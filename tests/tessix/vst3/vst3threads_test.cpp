// The main thread and the audio thread at once: preset changes, parameter values and the
// state stream from the host's main thread while `process` applies preset and parameter
// queues. Run under the thread sanitizer (label `threads`), which reports any unguarded
// access of the preset bank. The host hears of preset changes on its main thread only.

#include <gtest/gtest.h>

#include <atomic>

#include "tessix/core/thread.h"
#include "tests/tessix/vst3/vst3_instance.h"

namespace
{

using namespace vst3test;
using Points = std::vector<std::pair<int32_t, double>>;

thread_local bool tOnAudioThread = false;

struct Shared
{
    Instance* instance;
    std::atomic<bool> done{false};
    int blocks = 0; // blocks processed with kResultOk; read after the join
};

void audioThread(void* context)
{
    auto* shared = static_cast<Shared*>(context);
    tOnAudioThread = true;
    VST3Client* vst = shared->instance->vst;
    for (int k = 0; k < 400; ++k)
    {
        Block block(2, 2, 256);
        block.changes.queues.emplace_back(999, Points{{0, (k % 3) / 2.0}});
        block.changes.queues.emplace_back(1, Points{{0, 0.0}, {255, (k % 7) / 7.0}});
        block.changes.queues.emplace_back(998, Points{{128, (k % 5) == 0 ? 1.0 : 0.0}});
        // No assertion on this thread: the cross builds' GoogleTest is not thread-safe.
        if (vst->process(&block.data) == kResultOk)
            ++shared->blocks;
    }
    shared->done.store(true);
}

TEST(Threads, PresetsAndStateRaceNothingWithTheAudioThread)
{
    ClientOptions options;
    options.numPresets = 5;
    Instance p(options);
    p.start();
    ComponentHandler handler;
    int restartsOnTheAudioThread = 0; // written on the audio thread only if the binding errs
    handler.onRestart = [&](int32_t) { restartsOnTheAudioThread += tOnAudioThread ? 1 : 0; };
    ASSERT_EQ(p->setComponentHandler(&handler), kResultOk);
    Shared shared{&p};
    tessix::Thread audio;
    audio.start(audioThread, &shared);
    IComponent* component = p.vst;
    int round = 0;
    while (!shared.done.load() || round < 50)
    {
        EXPECT_EQ(p->setParamNormalized(999, (round % 5) / 4.0), kResultOk);
        EXPECT_EQ(p->setParamNormalized(0, (round % 9) / 9.0), kResultOk);
        MemoryStream stream;
        EXPECT_EQ(component->getState(&stream), kResultOk);
        stream.position = 0;
        EXPECT_EQ(component->setState(&stream), kResultOk);
        String128 name;
        EXPECT_EQ(p->getParamStringByValue(999, p->getParamNormalized(999), name), kResultOk);
        ++round;
    }
    audio.join();
    EXPECT_EQ(restartsOnTheAudioThread, 0);
    EXPECT_FALSE(handler.calls.empty());
    for (const std::string& call : handler.calls)
        EXPECT_EQ(call, "restart 4");
    ASSERT_EQ(p->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(shared.blocks, 400);
    EXPECT_GE(p->currentPreset(), 0);
    EXPECT_LE(p->currentPreset(), 4);
}

} // namespace
