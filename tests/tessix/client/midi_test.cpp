/*
 * Tests MidiQueue, which holds timed messages until a caller takes them slice by slice. enqueue
 * stores an offset counted from the frames consumed so far. takeDueMessages(n) returns the
 * messages in the next n frames, with offsets relative to that slice, and advances the clock;
 * appendDueMessages does the same into the caller's vector with a bias added. Output is ordered by
 * time, with ties in arrival order; the capacity is fixed, and clear empties the queue and
 * restarts its clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tessix/client/midi.h"

using namespace tessix;

namespace {

// The tag goes in data1 so the tests can tell which message came out where.
MidiMessage tagged(int offset, int tag)
{
    return MidiMessage{offset, 0x90, static_cast<uint8_t>(tag), 64};
}

std::vector<std::pair<int, int>> take(MidiQueue& queue, int frames)
{
    std::vector<std::pair<int, int>> out; // offset, tag
    for (const MidiMessage& m : queue.takeDueMessages(frames))
        out.push_back({m.offset, m.data1});
    return out;
}

using Due = std::vector<std::pair<int, int>>;

} // namespace

TEST(MidiQueue, TiesComeOutInArrivalOrderAcrossSlices)
{
    MidiQueue queue;
    queue.enqueue(tagged(100, 1));
    queue.enqueue(tagged(100, 2));
    queue.enqueue(tagged(50, 3));
    queue.enqueue(tagged(100, 4));
    queue.enqueue(tagged(64, 5));
    // The absolute times are 100, 100, 50, 100 and 64; slice 0..63 yields only 50, and slice
    // 64..127 yields 64 at 0 and the three 100s at 36, in the order 1, 2, 4.
    EXPECT_EQ(take(queue, 64), (Due{{50, 3}}));
    EXPECT_EQ(take(queue, 64), (Due{{0, 5}, {36, 1}, {36, 2}, {36, 4}}));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.elapsedFrames(), 128);
}

TEST(MidiQueue, OffsetsCountFromTheFramesAlreadyConsumed)
{
    MidiQueue queue;
    // An empty take still moves the clock to 300, so offset 10 is counted from there and falls at
    // 10 in the next slice.
    EXPECT_TRUE(take(queue, 300).empty());
    queue.enqueue(tagged(10, 1));
    EXPECT_EQ(take(queue, 64), (Due{{10, 1}}));
    // Negative offsets and frame counts count as 0.
    queue.enqueue(tagged(-5, 2));
    EXPECT_TRUE(take(queue, -3).empty());
    EXPECT_EQ(take(queue, 1), (Due{{0, 2}}));
}

TEST(MidiQueue, ZeroFramesTakeNothing)
{
    MidiQueue queue;
    queue.enqueue(tagged(0, 1));
    EXPECT_TRUE(take(queue, 0).empty());
    EXPECT_EQ(take(queue, 1), (Due{{0, 1}}));
}

TEST(MidiQueue, AFullQueueRefusesAndNeverGrows)
{
    MidiQueue queue(4);
    EXPECT_EQ(queue.capacity(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.enqueue(tagged(i, i)));
    EXPECT_FALSE(queue.enqueue(tagged(0, 9)));
    EXPECT_EQ(queue.size(), 4);
    EXPECT_EQ(take(queue, 2), (Due{{0, 0}, {1, 1}}));
    EXPECT_TRUE(queue.enqueue(tagged(0, 7)));
    // After 2 frames, tag 7 queued at 0 sits at absolute 2, tying tag 2, and comes after it
    // because it arrived later.
    EXPECT_EQ(take(queue, 10), (Due{{0, 2}, {0, 7}, {1, 3}}));
    // A requested capacity of 0 is raised to 1.
    EXPECT_EQ(MidiQueue(0).capacity(), 1);
}

TEST(MidiQueue, ClearDropsEverythingAndRestartsTime)
{
    MidiQueue queue;
    queue.enqueue(tagged(5, 1));
    take(queue, 3);
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.elapsedFrames(), 0);
    queue.enqueue(tagged(5, 2));
    EXPECT_EQ(take(queue, 6), (Due{{5, 2}}));
}

TEST(MidiQueue, AppendKeepsToTheSpareCapacityAndAddsTheBias)
{
    MidiQueue queue;
    for (int i = 0; i < 5; ++i)
        queue.enqueue(tagged(i, i));
    Vec<MidiMessage> out;
    out.reserve(3);
    // Five messages are due but `out` has room for three: they are written with offsets 0..2 plus
    // the bias of 100, the vector is not grown, and the queue still ends empty, so the other two
    // are dropped.
    queue.appendDueMessages(10, 100, out);
    ASSERT_EQ(out.length(), 3u);
    EXPECT_EQ(out[0].offset, 100);
    EXPECT_EQ(out[2].offset, 102);
    EXPECT_EQ(out.capacity(), 3u);
    EXPECT_TRUE(queue.isEmpty());
}

// Property: whatever the offsets and slice sizes, messages come out sorted by time with ties in
// arrival order, each exactly once, at the right place in the right slice.
TEST(MidiQueue, RandomTrafficMatchesAStableSort)
{
    // A fixed seed makes every run send the same traffic.
    std::mt19937 rng(1234);
    MidiQueue queue(4096);
    struct Sent
    {
        int64_t absolute;
        int id;
    };
    std::vector<Sent> sent;
    std::vector<Sent> received;
    int64_t now = 0;
    int nextId = 0;
    for (int round = 0; round < 400; ++round)
    {
        // At most 400 × 5 = 2000 messages, below the capacity of 4096, so enqueue never refuses;
        // offsets of 0..39 against slices of 0..23 frames keep many messages pending across
        // slices.
        int burst = static_cast<int>(rng() % 6);
        for (int b = 0; b < burst; ++b)
        {
            int offset = static_cast<int>(rng() % 40); // many ties
            int id = nextId++;
            // The id is split into two 7-bit data bytes, up to 16383, so every message stays well
            // formed and unique.
            ASSERT_TRUE(queue.enqueue(MidiMessage{offset, 0x90, static_cast<uint8_t>(id & 0x7F),
                                                  static_cast<uint8_t>((id >> 7) & 0x7F)}));
            sent.push_back({now + offset, id});
        }
        int frames = static_cast<int>(rng() % 24);
        for (const MidiMessage& m : queue.takeDueMessages(frames))
        {
            ASSERT_GE(m.offset, 0);
            ASSERT_LT(m.offset, frames);
            received.push_back({now + m.offset, m.data1 | (m.data2 << 7)});
        }
        now += frames;
    }
    // The final take drains all that is left, since pending offsets are below 40.
    for (const MidiMessage& m : queue.takeDueMessages(1000))
        received.push_back({now + m.offset, m.data1 | (m.data2 << 7)});

    // stable_sort keeps send order among equal times, the queue's own tie rule, so the two lists
    // must match entry for entry.
    std::stable_sort(sent.begin(), sent.end(),
                     [](const Sent& a, const Sent& b) { return a.absolute < b.absolute; });
    ASSERT_EQ(received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(received[i].id, sent[i].id) << i;
        EXPECT_EQ(received[i].absolute, sent[i].absolute) << i;
    }
}

TEST(MidiMessage, WellFormedNeedsAStatusByteAndSevenBitData)
{
    // A status byte needs its top bit (0x80..0xFF) and each data byte must be at most 127;
    // statusType keeps the high nibble and channel the low one.
    EXPECT_TRUE((MidiMessage{0, 0x90, 60, 100}).isWellFormed());
    EXPECT_TRUE((MidiMessage{0, 0xFF, 0, 0}).isWellFormed());
    EXPECT_FALSE((MidiMessage{0, 0x7F, 60, 100}).isWellFormed());
    EXPECT_FALSE((MidiMessage{0, 0x90, 128, 100}).isWellFormed());
    EXPECT_FALSE((MidiMessage{0, 0x90, 60, 128}).isWellFormed());
    EXPECT_EQ((MidiMessage{0, 0x93, 60, 100}).statusType(), 0x90);
    EXPECT_EQ((MidiMessage{0, 0x93, 60, 100}).channel(), 3);
}
