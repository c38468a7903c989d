/*
 * Tests how the client turns host calls into plug-in work. A host block is cut into chunks no
 * longer than the smaller of the plug-in's per-call limit and the frames granted at reset. Each
 * chunk gets advanced channel pointers, its own sample position and the MIDI due in it. TestClient
 * records every chunk and every accepted reset, so each test calls resetFromHost first, then
 * processAudioFromHost, and compares the records. Further tests cover how reset arguments are
 * checked, outgoing MIDI timing, forwarding of host parameters and queries, and the lifetime of
 * the editor, which is made on first request.
 */
#include <gtest/gtest.h>

#include <vector>

#include "testclient.h"

using namespace tessix;
using namespace tessix::test;

namespace {

// Host buffers: two input and two output channels of `frames` samples.
struct HostBuffers
{
    // Each vector is value-initialised, so all four channels start as `frames` zeros; the tests
    // here only compare pointers into them.
    explicit HostBuffers(int frames)
        : in0(frames)
        , in1(frames)
        , out0(frames)
        , out1(frames)
    {
    }
    std::vector<float> in0, in1, out0, out1;
};

// 0 as the limit means the plug-in sets no per-call limit of its own, leaving the reset's maximum
// in charge (the {0, 256, 600} row below splits into 256s).
TestClientOptions withLimit(int maxFramesInProcess, bool sendsMIDI = false)
{
    TestClientOptions options;
    options.maxFramesInProcess = maxFramesInProcess;
    options.sendsMIDI = sendsMIDI;
    return options;
}

// Reduces the recorded chunks to their frame counts so a whole split can be compared in one
// assertion.
std::vector<int> chunkSizes(const TestClient& client)
{
    std::vector<int> sizes;
    for (const ChunkRecord& c : client.chunks)
        sizes.push_back(c.frames);
    return sizes;
}

// Status 0x90 is a MIDI note-on on channel 0, with velocity fixed at 100; the note goes into
// data1, which later tests read back to tell messages apart.
MidiMessage noteOn(int offset, int note)
{
    return MidiMessage{offset, 0x90, static_cast<uint8_t>(note), 100};
}

} // namespace

TEST(Client, BlockOf1300RunsAs512And512And276)
{
    TestClient client;
    // The reset allows 4096 frames, so the plug-in's own limit of 512 sets the chunk size: 1300 =
    // 512 + 512 + 276.
    client.resetFromHost(48000.0, 4096, 2, 2);
    HostBuffers buffers(1300);
    const float* inputs[2] = {buffers.in0.data(), buffers.in1.data()};
    float* outputs[2] = {buffers.out0.data(), buffers.out1.data()};
    // The block starts at sample 1000, so chunk k must report 1000 + 512·k: 1000, 1512 and 2024.
    TimeInfo time{120.0, 1000, true};
    client.processAudioFromHost(inputs, outputs, 1300, time, false);

    ASSERT_EQ(chunkSizes(client), (std::vector<int>{512, 512, 276}));
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const ChunkRecord& c = client.chunks[k];
        EXPECT_EQ(c.samplePosition, 1000 + 512 * k);
        // Chunk pointers are the host's own buffers offset by the frames already done, so each
        // chunk reads and writes in place.
        EXPECT_EQ(c.inputs, (std::vector<const float*>{buffers.in0.data() + 512 * k,
                                                       buffers.in1.data() + 512 * k}));
        EXPECT_EQ(c.outputs, (std::vector<float*>{buffers.out0.data() + 512 * k,
                                                  buffers.out1.data() + 512 * k}));
    }
    // The caller's pointer arrays are advanced in place; its time is not.
    EXPECT_EQ(inputs[0], buffers.in0.data() + 1300);
    EXPECT_EQ(outputs[1], buffers.out1.data() + 1300);
    EXPECT_EQ(time.samplePosition, 1000);
}

TEST(Client, ChunksNeverExceedTheResetMaximum)
{
    struct Case
    {
        int maxFramesInProcess;
        int resetMaxFrames;
        int frames;
        bool noSplit;
        std::vector<int> chunks;
    };
    // Rules the rows set: a zero or negative block gives no chunk, unless noSplit is set, in which
    // case one empty chunk still runs; noSplit keeps a block whole only while it fits the reset
    // maximum, so 600 frames against 256 are split anyway; with no plug-in limit (0), the reset
    // maximum alone decides, and 1000 frames under 1024 stay in one chunk.
    const Case cases[] = {
        {512, 4096, 0, false, {}},
        {512, 4096, 0, true, {0}},
        {512, 4096, 300, true, {300}},
        {512, 4096, 512, false, {512}},
        {512, 4096, 513, false, {512, 1}},
        {512, 256, 600, false, {256, 256, 88}}, // host announced less than the plug-in's limit
        {512, 256, 600, true, {256, 256, 88}},  // a host that sends more than it announced
        {0, 256, 600, false, {256, 256, 88}},
        {0, 1024, 1000, false, {1000}},
        {0, 1024, 0, false, {0}},
        {512, 4096, -5, false, {}},
        {512, 4096, -5, true, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maxFramesInProcess << " " << c.resetMaxFrames << " "
                                        << c.frames << " " << c.noSplit);
        TestClient client(withLimit(c.maxFramesInProcess));
        client.resetFromHost(44100.0, c.resetMaxFrames, 2, 2);
        // At least one sample, so that no vector is empty and data() gives a real buffer even for
        // the 0 and -5 frame rows.
        HostBuffers buffers(c.frames > 0 ? c.frames : 1);
        const float* inputs[2] = {buffers.in0.data(), buffers.in1.data()};
        float* outputs[2] = {buffers.out0.data(), buffers.out1.data()};
        client.processAudioFromHost(inputs, outputs, c.frames, TimeInfo{}, c.noSplit);
        EXPECT_EQ(chunkSizes(client), c.chunks);
    }
}

TEST(Client, NothingIsProcessedBeforeTheFirstReset)
{
    TestClient client;
    HostBuffers buffers(64);
    const float* inputs[2] = {buffers.in0.data(), buffers.in1.data()};
    float* outputs[2] = {buffers.out0.data(), buffers.out1.data()};
    // Both the splitting and the noSplit call are dropped, and the caller's pointers stay where
    // they were.
    client.processAudioFromHost(inputs, outputs, 64, TimeInfo{}, false);
    client.processAudioFromHost(inputs, outputs, 64, TimeInfo{}, true);
    EXPECT_TRUE(client.chunks.empty());
    EXPECT_EQ(inputs[0], buffers.in0.data());
}

TEST(Client, OnlyTheResetChannelCountsAreTouched)
{
    TestClient client;
    client.resetFromHost(48000.0, 512, 1, 1);
    HostBuffers buffers(1000);
    // Entry 1 of each array is beyond the reset's counts and must stay as it is.
    const float* inputs[2] = {buffers.in0.data(), reinterpret_cast<const float*>(0x10)};
    float* outputs[2] = {buffers.out0.data(), reinterpret_cast<float*>(0x20)};
    // 1000 frames under a reset maximum of 512 give 512 + 488, and only entry 0 of each array is
    // advanced.
    client.processAudioFromHost(inputs, outputs, 1000, TimeInfo{}, false);
    EXPECT_EQ(chunkSizes(client), (std::vector<int>{512, 488}));
    EXPECT_EQ(inputs[1], reinterpret_cast<const float*>(0x10));
    EXPECT_EQ(outputs[1], reinterpret_cast<float*>(0x20));
    EXPECT_EQ(client.chunks[1].inputs.size(), 1u);

    // Null pointer arrays with no channels at all.
    client.resetFromHost(48000.0, 512, 0, 0);
    // With zero channels, the null arrays are accepted; 700 frames add 512 + 188, and reset does
    // not clear the record, so the total is 2 + 2 = 4.
    client.processAudioFromHost(nullptr, nullptr, 700, TimeInfo{}, false);
    EXPECT_EQ(client.chunks.size(), 4u);
}

TEST(Client, SamplePositionWrapsWithoutUndefinedBehaviour)
{
    TestClient client;
    client.resetFromHost(48000.0, 512, 0, 0);
    // Chunk 1 starts 512 frames later: INT64_MAX - 100 + 512 = INT64_MAX + 412, which wraps to
    // INT64_MIN + 411.
    TimeInfo time{120.0, INT64_MAX - 100, true};
    client.processAudioFromHost(nullptr, nullptr, 1024, time, false);
    ASSERT_EQ(client.chunks.size(), 2u);
    EXPECT_EQ(client.chunks[1].samplePosition, INT64_MIN + 411);
}

TEST(Client, ResetFromHostChecksWhatItPassesOn)
{
    struct Case
    {
        int maxFramesInProcess;
        double sampleRate;
        int maxFrames, numInputs, numOutputs;
        bool accepted;
        double expectedRate;
        int expectedFrames, expectedInputs, expectedOutputs;
    };
    const double nan = NAN;
    // Rules the rows set: a sample rate that is zero, negative, NaN or infinite rejects the reset
    // and leaves no record; finite rates are clamped to 8000..384000; maxFrames is capped by the
    // plug-in limit; a non-positive maxFrames takes that limit, or 65536 when there is none, and
    // 65536 also caps 1 << 30; channel counts are clamped to 0..2.
    const Case cases[] = {
        {512, 48000, 4096, 2, 2, true, 48000, 512, 2, 2},
        {512, 48000, 256, 1, 2, true, 48000, 256, 1, 2},
        {0, 48000, 4096, 2, 1, true, 48000, 4096, 2, 1},
        {512, 0, 512, 2, 2, false, 0, 0, 0, 0},
        {512, -44100, 512, 2, 2, false, 0, 0, 0, 0},
        {512, nan, 512, 2, 2, false, 0, 0, 0, 0},
        {512, INFINITY, 512, 2, 2, false, 0, 0, 0, 0},
        {512, 1000, 512, 2, 2, true, 8000, 512, 2, 2},
        {512, 1e7, 512, 2, 2, true, 384000, 512, 2, 2},
        {512, 44100, 0, 2, 2, true, 44100, 512, 2, 2},
        {0, 44100, 0, 2, 2, true, 44100, 65536, 2, 2},
        {0, 44100, -7, 2, 2, true, 44100, 65536, 2, 2},
        {0, 44100, 1 << 30, 2, 2, true, 44100, 65536, 2, 2},
        {512, 44100, 512, 5, -1, true, 44100, 512, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " " << c.maxFrames);
        TestClient client(withLimit(c.maxFramesInProcess));
        client.resetFromHost(c.sampleRate, c.maxFrames, c.numInputs, c.numOutputs);
        ASSERT_EQ(client.resets.size(), c.accepted ? 1u : 0u);
        if (!c.accepted)
            continue;
        const TestClient::ResetRecord& r = client.resets[0];
        EXPECT_EQ(r.sampleRate, c.expectedRate);
        EXPECT_EQ(r.maxFrames, c.expectedFrames);
        EXPECT_EQ(r.numInputs, c.expectedInputs);
        EXPECT_EQ(r.numOutputs, c.expectedOutputs);
        // The client keeps the maximum it passed on, so resetMaxFrames agrees with what the
        // plug-in was told.
        EXPECT_EQ(client.resetMaxFrames(), c.expectedFrames);
    }
}

TEST(Client, IncomingMidiOffsetsAreRelativeToEachChunk)
{
    TestClient client;
    client.resetFromHost(48000.0, 4096, 2, 2);
    // Queued out of time order, with offsets counted from the start of the coming block; note
    // number offset % 128 marks each message.
    for (int offset : {1299, 0, 600, 511, 512})
        client.enqueueMIDIFromHost(noteOn(offset, offset % 128));
    client.processAudioFromHost(nullptr, nullptr, 1300, TimeInfo{}, false);
    ASSERT_EQ(client.chunks.size(), 3u);
    auto offsets = [&](int k)
    {
        std::vector<int> o;
        for (const MidiMessage& m : client.chunks[k].midi)
            o.push_back(m.offset);
        return o;
    };
    // The chunks cover frames 0..511, 512..1023 and 1024..1299, and each offset is made relative
    // to its chunk: 512 opens chunk 1 at 0, 600 becomes 88, and 1299 becomes 275.
    EXPECT_EQ(offsets(0), (std::vector<int>{0, 511}));
    EXPECT_EQ(offsets(1), (std::vector<int>{0, 88}));
    EXPECT_EQ(offsets(2), (std::vector<int>{275}));
    // 600 % 128 = 88, so this identifies the second message of chunk 1 as the one queued at 600.
    EXPECT_EQ(client.chunks[1].midi[1].data1, 600 % 128);
}

TEST(Client, IncomingMidiIsCheckedWhereItEnters)
{
    TestClient client;
    client.resetFromHost(48000.0, 1024, 2, 2);
    client.enqueueMIDIFromHost(MidiMessage{5, 0x10, 60, 100});   // no status byte
    client.enqueueMIDIFromHost(MidiMessage{5, 0x90, 0x80, 100}); // data byte above 127
    client.enqueueMIDIFromHost(MidiMessage{5, 0x90, 60, 0xFF});
    client.enqueueMIDIFromHost(noteOn(-40, 1));    // before the block: at its start
    client.enqueueMIDIFromHost(noteOn(100000, 2)); // past the largest block: its last frame
    client.enqueueMIDIFromHost(noteOn(INT32_MAX, 3));
    // Only the last three of six messages survive. Offsets are clamped to 0..1023, the reset
    // maximum minus one, so 100000 and INT32_MAX both land at 1023, which is frame 511 of the
    // second 512-frame chunk, and they keep their arrival order.
    client.processAudioFromHost(nullptr, nullptr, 1024, TimeInfo{}, false);
    ASSERT_EQ(client.chunks.size(), 2u);
    ASSERT_EQ(client.chunks[0].midi.size(), 1u);
    EXPECT_EQ(client.chunks[0].midi[0].offset, 0);
    EXPECT_EQ(client.chunks[0].midi[0].data1, 1);
    ASSERT_EQ(client.chunks[1].midi.size(), 2u);
    EXPECT_EQ(client.chunks[1].midi[0].offset, 511);
    EXPECT_EQ(client.chunks[1].midi[0].data1, 2);
    EXPECT_EQ(client.chunks[1].midi[1].data1, 3);
}

TEST(Client, ResetClearsPendingMidi)
{
    TestClient client;
    client.resetFromHost(48000.0, 512, 2, 2);
    client.enqueueMIDIFromHost(noteOn(100, 60));
    // Offset 100 lies past this 50-frame block, so the note is still pending when the second reset
    // comes; the empty MIDI in the 512-frame chunk shows the reset dropped it.
    client.processAudioFromHost(nullptr, nullptr, 50, TimeInfo{}, false);
    client.resetFromHost(48000.0, 512, 2, 2);
    client.processAudioFromHost(nullptr, nullptr, 512, TimeInfo{}, false);
    EXPECT_TRUE(client.chunks[0].midi.empty());
    EXPECT_TRUE(client.chunks[1].midi.empty());
}

TEST(Client, OutgoingMidiOffsetsAreRelativeToTheHostBlock)
{
    // The second option turns on the plug-in's MIDI output, which both the per-chunk sends and the
    // editor messages rely on.
    TestClient client(withLimit(512, true));
    client.resetFromHost(48000.0, 4096, 2, 2);
    // Each chunk sends one message 5 frames in and one 600 frames in (due in a later chunk).
    client.midiToSendPerChunk = {MidiMessage{5, 0xB0, 1, 2}, MidiMessage{600, 0xB0, 3, 4}};
    MidiMessage fromEditor[2] = {MidiMessage{10, 0x80, 60, 0}, MidiMessage{0, 0x90, 61, 1}};
    // Editor messages go out in the first chunk, at their own offsets, merged in time order with
    // that chunk's sends.
    client.sendMIDIMessagesFromUI(fromEditor, 2);

    client.processAudioFromHost(nullptr, nullptr, 1300, TimeInfo{}, false);
    std::vector<std::pair<int, int>> got; // offset, data1
    for (const MidiMessage& m : client.midiOutput())
        got.push_back({m.offset, m.data1});
    // The chunks start at 0, 512 and 1024, and an offset x sent in a chunk becomes start + x in
    // the block: 5 gives 5, 517 and 1029; 600 from chunk 0 gives 600 and from chunk 1 gives 1112;
    // 600 from chunk 2 would be 1624, past the 1300-frame block, so it is held.
    const std::vector<std::pair<int, int>> expected = {
        {0, 61},   {5, 1},    {10, 60}, // chunk 0
        {517, 1},  {600, 3},            // chunk 1
        {1029, 1}, {1112, 3},           // chunk 2 (the 600 of chunk 2 is due later)
    };
    EXPECT_EQ(got, expected);

    // The next block starts with a cleared list; what was due later comes now.
    client.midiToSendPerChunk.clear();
    client.processAudioFromHost(nullptr, nullptr, 512, TimeInfo{}, false);
    ASSERT_EQ(client.midiOutput().length(), 1u);
    // The held message is counted again from the new block's start: 1624 - 1300 = 324.
    EXPECT_EQ(client.midiOutput()[0].offset, 1624 - 1300);
}

TEST(Client, EditorMidiIsIgnoredWhenThePluginSendsNone)
{
    TestClient client;
    client.resetFromHost(48000.0, 512, 2, 2);
    MidiMessage m{0, 0x90, 60, 1};
    client.sendMIDIMessagesFromUI(&m, 1);
    client.processAudioFromHost(nullptr, nullptr, 64, TimeInfo{}, false);
    // A default TestClient sends no MIDI, so the editor's message is dropped rather than queued.
    EXPECT_EQ(client.midiOutput().length(), 0u);
}

TEST(Client, ConstructionCachesLayoutsAndLimits)
{
    TestClient client;
    // The default layout allows two inputs and two outputs with four legal pairings; (2, 1) is one
    // of them and (0, 2) is not.
    EXPECT_EQ(client.maxInputs(), 2);
    EXPECT_EQ(client.maxOutputs(), 2);
    EXPECT_EQ(client.numLegalIOs(), 4);
    EXPECT_TRUE(client.isLegalIO(2, 1));
    EXPECT_FALSE(client.isLegalIO(0, 2));
    EXPECT_EQ(client.numParams(), kNumBaseParams);
    // Indices outside 0..kNumBaseParams-1 give null.
    EXPECT_EQ(client.param(-1), nullptr);
    EXPECT_EQ(client.param(kNumBaseParams), nullptr);
    EXPECT_EQ(client.presetBank().currentPresetIndex(), 0);
    EXPECT_EQ(client.info().publicVersion.toWord(), 0x00020700);
}

TEST(Client, SetParameterFromHostIgnoresIndicesOutsideTheList)
{
    TestClient client;
    EventLog log;
    for (int i = 0; i < kNumBaseParams; ++i)
        client.param(i)->addListener(&log);
    for (int index : {-1, int{kNumBaseParams}, INT32_MAX, INT32_MIN})
        client.setParameterFromHost(index, 0.5f);
    EXPECT_TRUE(log.events.empty());
    // kShift is index 0, so "changed 0" is its event; 1.0 maps to the top of its range, 12.
    client.setParameterFromHost(kShift, 1.0f);
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed 0"}));
    EXPECT_EQ(static_cast<FloatParameter*>(client.param(kShift))->value(), 12.0);
}

TEST(Client, HostQueriesForwardToTheHostCommand)
{
    TestClient client;
    // With no host command set, the queries fall back to refusing the resize and reporting an
    // unknown DAW.
    EXPECT_FALSE(client.requestResize(800, 600));
    EXPECT_EQ(client.getDAW(), DAW::unknown);
    EventLog log;
    client.setHostCommand(&log);
    EXPECT_TRUE(client.requestResize(800, 600));
    // The answer comes from the EventLog, so the client returns the host's reply; the DAW and
    // format below come from the log too.
    log.resizeAnswer = false;
    EXPECT_FALSE(client.requestResize(900, 700));
    EXPECT_EQ(client.getDAW(), DAW::reaper);
    EXPECT_EQ(client.getPluginFormat(), PluginFormat::lv2);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"host.resize 800 600.0000", "host.resize 900 700.0000"}));
}

namespace {

// Stands in for the editor and only counts its own destructions through the shared counter; every
// other override does nothing.
struct FakeGraphics : IGraphics
{
    explicit FakeGraphics(int* destroyed)
        : destroyed(destroyed)
    {
    }
    ~FakeGraphics() override { ++*destroyed; }
    void* openUI(void*, void*, IClient*, GraphicsBackend) override { return nullptr; }
    void closeUI() override {}
    void getGUISize(int& w, int& h) override { w = h = 1; }
    bool isResizeable() override { return false; }
    void getMaxSmallerValidSize(int&, int&) override {}
    void getNearestValidSize(int&, int&) override {}
    bool nativeWindowResize(int, int) override { return false; }
    int* destroyed;
};

// Counts calls to createGraphics and hands each new editor the destruction counter.
class GraphicsClient : public TestClient
{
public:
    explicit GraphicsClient(int* destroyed, TestClientOptions options = {})
        : TestClient(options)
        , destroyed_(destroyed)
    {
    }
    IGraphics* createGraphics() noexcept override
    {
        ++created;
        // Made with mallocNew, so it is paired with destroyFree, as the clients in the test below
        // are.
        return mallocNew<FakeGraphics>(destroyed_);
    }
    int created = 0;

private:
    int* destroyed_;
};

} // namespace

TEST(Client, EditorIsMadeOnceLentToTheAudioThreadAndDestroyedWithTheClient)
{
    int destroyed = 0;
    auto* client = mallocNew<GraphicsClient>(&destroyed);
    // Borrowing fails while no editor exists.
    EXPECT_FALSE(client->tryBorrowGraphics()); // no editor yet
    IGraphics* g = client->getOrCreateGraphics();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(client->getOrCreateGraphics(), g);
    EXPECT_EQ(client->created, 1);
    // Once the editor exists, graphicsAvailable reads 1 and one borrow succeeds; a second fails
    // until releaseGraphics.
    EXPECT_EQ(client->graphicsAvailable().load(), 1);
    EXPECT_TRUE(client->tryBorrowGraphics());
    EXPECT_FALSE(client->tryBorrowGraphics()); // held
    client->releaseGraphics();
    // Destroying the client destroys its editor exactly once.
    destroyFree(client);
    EXPECT_EQ(destroyed, 1);

    TestClientOptions noGUI;
    noGUI.hasGUI = false;
    auto* plain = mallocNew<GraphicsClient>(&destroyed, noGUI);
    // With hasGUI false, createGraphics is never called and the request gives null.
    EXPECT_EQ(plain->getOrCreateGraphics(), nullptr);
    EXPECT_EQ(plain->created, 0);
    destroyFree(plain); // no editor: no wait
}
