/*
 * Tests LockedQueue, a bounded first-in, first-out queue of Message values, alone and against
 * producer threads. The single-thread tests cover capacity, with 0 rounded up to 1, refusal when
 * full, order across many wraps of the ring, clear, and destruction while items are held. The
 * threaded tests check three things: push holds a producer on a full queue until a pop, two
 * producers lose nothing and keep their own order, and pushDroppingOldest never waits. Each drop
 * is reported, so every value sent is either received or counted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "tessix/core/lockedqueue.h"
#include "tessix/core/thread.h"

using namespace tessix;

namespace {

/// Like the binding's messages: the default value is recognisable (rate not a number).
struct Message
{
    int32_t type = 0;
    int32_t value = 0;
    float rate = NAN;
};

Message message(int value)
{
    Message m;
    m.type = 1;
    m.value = value;
    m.rate = 48000.0f;
    return m;
}

bool isDefault(const Message& m)
{
    // NaN never compares equal to itself, so isnan is the only way to recognise the default rate.
    return m.type == 0 && m.value == 0 && std::isnan(m.rate);
}

} // namespace

TEST(LockedQueue, QueueOfNTakesNThenRefuses)
{
    // Includes 1 and the non-power-of-two 7, so both the smallest ring and an uneven wrap are
    // exercised.
    const uint32_t capacities[] = {1, 2, 4, 7, 2048};
    for (uint32_t n : capacities)
    {
        LockedQueue<Message> q(n);
        EXPECT_EQ(q.capacity(), n);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(q.tryPush(message(int(i)))) << n << " " << i;
        // The push after n items is refused without blocking, and the length stays at n.
        EXPECT_FALSE(q.tryPush(message(-1))) << n;
        EXPECT_EQ(q.length(), n);
        Message m;
        for (uint32_t i = 0; i < n; ++i)
        {
            ASSERT_TRUE(q.pop(m));
            ASSERT_EQ(m.value, int(i)) << "first in, first out";
        }
        EXPECT_FALSE(q.pop(m));
        // Before this call m held the last value taken, n-1; a failed pop overwrites it with a
        // default Message instead of leaving it alone.
        EXPECT_TRUE(isDefault(m)) << "a failed take leaves the default value";
        EXPECT_TRUE(q.tryPush(message(5))) << "room again after the takes";
    }
}

TEST(LockedQueue, CapacityZeroHoldsOneItem)
{
    LockedQueue<Message> q(0);
    EXPECT_EQ(q.capacity(), 1u);
    EXPECT_TRUE(q.tryPush(message(1)));
    EXPECT_FALSE(q.tryPush(message(2)));
}

TEST(LockedQueue, OrderSurvivesManyWrapsOfTheRing)
{
    LockedQueue<Message> q(3);
    int nextIn = 0;
    int nextOut = 0;
    for (int round = 0; round < 100; ++round)
    {
        // At most one item is left over, so two more always fit.
        int pushes = 1 + round % 2;
        for (int i = 0; i < pushes; ++i)
            q.push(message(nextIn++));
        // Every third round leaves one item behind, so the next round starts part full and the
        // ring positions drift. Round 0 pushes 1 and keeps it. Round 1 pushes 2 more, filling all
        // 3 slots, then drains to empty.
        uint32_t leave = round % 3 == 0 ? 1 : 0;
        while (q.length() > leave)
        {
            Message m;
            ASSERT_TRUE(q.pop(m));
            ASSERT_EQ(m.value, nextOut++);
        }
    }
}

TEST(LockedQueue, ClearDiscardsEverythingAndFreesEverySlot)
{
    // With the read position moved to slot 1, holding 3 or 4 items wraps past the ring's end
    // before the clear.
    const uint32_t held[] = {0, 1, 3, 4};
    for (uint32_t k : held)
    {
        LockedQueue<Message> q(4);
        // Move the read position away from slot 0 first.
        q.push(message(100));
        Message m;
        q.pop(m);
        for (uint32_t i = 0; i < k; ++i)
            q.push(message(int(i)));
        q.clear();
        EXPECT_EQ(q.length(), 0u);
        EXPECT_FALSE(q.pop(m));
        // All four slots must take an item again after clear, whatever positions the clear left
        // behind.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(q.tryPush(message(10 + i))) << "slot " << i << " after clearing " << k;
        EXPECT_FALSE(q.tryPush(message(99)));
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_TRUE(q.pop(m));
            EXPECT_EQ(m.value, 10 + i);
        }
    }
}

TEST(LockedQueue, DestroyingWithItemsHeldIsClean)
{
    // Allocated with mallocNew so that destroyFree runs the destructor while five items are still
    // inside.
    auto* q = mallocNew<LockedQueue<Message>>(8u);
    for (int i = 0; i < 5; ++i)
        q->push(message(i));
    destroyFree(q);
}

namespace {

struct BlockedPush
{
    LockedQueue<Message>* queue;
    std::atomic<int> started{0};
    std::atomic<int> pushed{0};
};

void pushOneMore(void* context)
{
    auto* b = static_cast<BlockedPush*>(context);
    b->started = 1;
    b->queue->push(message(3));
    b->pushed = 1;
}

} // namespace

TEST(LockedQueue, PushWaitsForRoomWhenFull)
{
    LockedQueue<Message> q(2);
    q.push(message(1));
    q.push(message(2));
    BlockedPush b{&q, {}, {}};
    Thread producer;
    producer.start(pushOneMore, &b);
    // started is set just before the push, so this spin only shows the thread reached it. The
    // repeated length checks then observe that the push has not gone through.
    while (b.started.load() == 0)
    {
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(q.length(), 2u);
    EXPECT_EQ(b.pushed.load(), 0) << "a full queue holds the producer";
    Message m;
    // This pop frees one slot, which lets the held push complete; join then waits for it.
    ASSERT_TRUE(q.pop(m));
    EXPECT_EQ(m.value, 1);
    producer.join();
    EXPECT_EQ(b.pushed.load(), 1);
    ASSERT_TRUE(q.pop(m));
    EXPECT_EQ(m.value, 2);
    ASSERT_TRUE(q.pop(m));
    // The blocked value lands behind the items that were already queued.
    EXPECT_EQ(m.value, 3);
    EXPECT_FALSE(q.pop(m));
}

namespace {

// Each producer sends id * 4000 + i. For example, producer 1's fifth item is 4005, which splits
// back into producer 1 and index 5.
constexpr int kPerProducer = 4000;

struct Producer
{
    LockedQueue<Message>* queue;
    int id;
};

void produce(void* context)
{
    auto* p = static_cast<Producer*>(context);
    for (int i = 0; i < kPerProducer; ++i)
        p->queue->push(message(p->id * kPerProducer + i));
}

} // namespace

TEST(LockedQueue, ProducersAndAConsumerLoseNothingAndKeepEachProducersOrder)
{
    LockedQueue<Message> q(8);
    Producer producers[2] = {{&q, 0}, {&q, 1}};
    Thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i].start(produce, &producers[i]);
    int lastSeen[2] = {-1, -1};
    int received = 0;
    while (received < 2 * kPerProducer)
    {
        Message m;
        if (!q.pop(m))
            continue; // the consumer never waits, like the audio thread
        int producer = m.value / kPerProducer;
        int index = m.value % kPerProducer;
        ASSERT_GE(producer, 0);
        ASSERT_LT(producer, 2);
        // The two producers interleave freely, but each one's indices must arrive consecutively,
        // with no gap and no repeat.
        ASSERT_EQ(index, lastSeen[producer] + 1);
        lastSeen[producer] = index;
        ++received;
    }
    for (Thread& t : threads)
        t.join();
    Message m;
    EXPECT_FALSE(q.pop(m));
}

TEST(LockedQueue, PushDroppingOldestMakesRoomWithoutWaiting)
{
    LockedQueue<Message> q(3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(q.pushDroppingOldest(message(i))) << "room: nothing dropped";
    // The queue is full with 1, 2 and 3, so pushing 4 drops 1 and returns true. Pushing 5 then
    // drops 2, leaving 3, 4 and 5.
    EXPECT_TRUE(q.pushDroppingOldest(message(4)));
    EXPECT_TRUE(q.pushDroppingOldest(message(5)));
    EXPECT_EQ(q.length(), 3u);
    EXPECT_FALSE(q.tryPush(message(6))) << "still full";
    Message m;
    for (int expected : {3, 4, 5})
    {
        ASSERT_TRUE(q.pop(m));
        EXPECT_EQ(m.value, expected);
    }
    EXPECT_FALSE(q.pop(m));
    // The queue is empty here, so there is room and nothing is dropped.
    EXPECT_FALSE(q.pushDroppingOldest(message(7)));
    ASSERT_TRUE(q.pop(m));
    EXPECT_EQ(m.value, 7);
}

namespace {

struct Dropper
{
    LockedQueue<Message>* queue;
    int total;
    // Written only by the producer thread and read after join, so no atomic is needed.
    int dropped = 0;
};

void dropOldest(void* context)
{
    auto* d = static_cast<Dropper*>(context);
    for (int i = 0; i < d->total; ++i)
        d->dropped += d->queue->pushDroppingOldest(message(i)) ? 1 : 0;
    d->queue->push(message(-1)); // the end mark; waits only if the consumer has stopped
}

} // namespace

TEST(LockedQueue, DroppingOldestAgainstAConsumerKeepsOrderAndCountsEveryLoss)
{
    LockedQueue<Message> q(16);
    Dropper dropper{&q, 20000};
    Thread producer;
    producer.start(dropOldest, &dropper);
    int last = -1;
    int received = 0;
    for (;;)
    {
        Message m;
        if (!q.pop(m))
            continue;
        if (m.value == -1)
            break;
        // Dropping removes only the oldest items, so the values that do arrive must strictly
        // increase.
        ASSERT_GT(m.value, last) << "oldest first, never twice";
        last = m.value;
        ++received;
    }
    producer.join();
    // Each of the 20000 values is either received or counted as dropped. The end mark -1 is not
    // counted in either.
    EXPECT_EQ(received + dropper.dropped, dropper.total);
    Message m;
    EXPECT_FALSE(q.pop(m));
}
