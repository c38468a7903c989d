// The VST2 binding under two threads, as hosts run it: a UI thread sending MIDI, settings,
// parameters, programs and editor requests while the audio thread processes. Run under the
// thread sanitizer; it also shows that neither side ever waits for the other.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tessix/core/thread.h"
#include "vst2_test_host.h"

using namespace vst2test;

namespace
{

VstIntPtr TESSIX_VST2_CALLBACK quietHost(AEffect*, int32_t, int32_t, VstIntPtr, void*, float)
{
    return 0;
}

struct Shared
{
    AEffect* effect;
    std::atomic<bool> done{false};
    int blocks = 0;
};

void runAudio(void* context)
{
    auto* shared = static_cast<Shared*>(context);
    std::vector<float> buffers[2] = {std::vector<float>(256, 0.1f), std::vector<float>(256, 0.2f)};
    float* io[2] = {buffers[0].data(), buffers[1].data()};
    AEffect* e = shared->effect;
    while (!shared->done.load(std::memory_order_acquire))
    {
        // Longer than announced now and then: the pieces follow the scratch size.
        int frames = shared->blocks % 7 == 0 ? 256 : 64;
        e->processReplacing(e, io, io, frames);
        ++shared->blocks;
    }
    e->processReplacing(e, io, io, 64);
    ++shared->blocks;
}

TEST(VST2Threads, UiAndAudioThreadsNeverWaitForEachOther)
{
    auto* client = mallocNew<TestClient>();
    auto* object = mallocNew<VST2Client>(&quietHost, client);
    AEffect* e = object->effect();
    Shared shared{e};
    Thread audio;
    audio.start(runAudio, &shared);

    VstMidiEvent notes[3] = {};
    std::vector<uint8_t> block(offsetof(VstEvents, events) + 3 * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(block.data());
    list->numEvents = 3;
    for (int i = 0; i < 3; ++i)
    {
        notes[i].type = kVstMidiType;
        notes[i].byteSize = 32;
        notes[i].deltaFrames = 10 * i;
        notes[i].midiData[0] = char(0x90);
        notes[i].midiData[1] = char(60 + i);
        notes[i].midiData[2] = 90;
        VstEvent* event = reinterpret_cast<VstEvent*>(&notes[i]);
        memcpy(block.data() + offsetof(VstEvents, events) + size_t(i) * sizeof event, &event,
               sizeof event);
    }
    char text[64];
    int parent = 0;
    for (int round = 0; round < 3000; ++round)
    {
        e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
        e->setParameter(e, round % 4, float(round % 10) / 10.0f);
        (void)e->getParameter(e, (round + 1) % 4);
        e->dispatcher(e, effGetParamDisplay, round % 4, 0, text, 0.0f);
        if (round % 50 == 0)
        {
            e->dispatcher(e, effSetSampleRate, 0, 0, nullptr,
                          round % 100 == 0 ? 48000.0f : 44100.0f);
            e->dispatcher(e, effSetBlockSize, 0, 64 + round % 3 * 64, nullptr, 0.0f);
            e->dispatcher(e, effSetProgram, 0, round % 3, nullptr, 0.0f);
            ERect* rect = nullptr;
            e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f);
            e->dispatcher(e, effEditOpen, 0, 0, &parent, 0.0f);
            e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        }
    }
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    shared.done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_GT(shared.blocks, 0);
    ASSERT_FALSE(client->resets.empty());
    EXPECT_EQ(client->resets.back().sampleRate, 96000.0) << "the last setting arrived last";
    // Events sent after the last reset reach the next block (earlier ones may have been
    // cleared by the resets that followed them).
    e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
    std::vector<float> buffer(64, 0.0f);
    float* io[2] = {buffer.data(), buffer.data()};
    e->processReplacing(e, io, io, 64);
    EXPECT_EQ(client->chunks.back().midi.size(), 3u);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace
