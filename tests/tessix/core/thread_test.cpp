/*
 * Tests the Thread wrapper from outside: starting and joining, the two callback forms, the record
 * that chooses between them, the destructor and a second start, and stack sizes. Each test hands
 * the thread a context whose counters it reads only after a join or after the Thread has left
 * scope, so the count shows what finished. Thread::runRecord is called directly on the test's own
 * thread, so the choice of callback form is checked without starting a thread. The last test only
 * bounds the processor count that the pool tests build on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "tessix/core/thread.h"

using namespace tessix;

namespace {

// Separate counters let a test tell which callback form the thread ran.
struct Hits
{
    std::atomic<int> plain{0};
    std::atomic<int> withArgument{0};
    void* seenArgument = nullptr;
};

void countPlain(void* context)
{
    static_cast<Hits*>(context)->plain.fetch_add(1);
}

void countWithArgument(void* context, void* argument)
{
    auto* hits = static_cast<Hits*>(context);
    // seenArgument is not atomic; the test reads it only after join has returned.
    hits->seenArgument = argument;
    hits->withArgument.fetch_add(1);
}

} // namespace

TEST(Thread, PlainCallbackRunsOnceAndJoinEndsIt)
{
    Hits hits;
    Thread thread;
    EXPECT_FALSE(thread.isStarted());
    thread.start(countPlain, &hits);
    EXPECT_TRUE(thread.isStarted());
    thread.join();
    EXPECT_FALSE(thread.isStarted());
    EXPECT_EQ(hits.plain.load(), 1);
    EXPECT_EQ(hits.withArgument.load(), 0);
    thread.join(); // a second join does nothing
}

TEST(Thread, ArgumentCallbackGetsItsContextAndArgument)
{
    Hits hits;
    int token = 0;
    Thread thread;
    thread.start(countWithArgument, &hits, &token);
    thread.join();
    EXPECT_EQ(hits.withArgument.load(), 1);
    EXPECT_EQ(hits.plain.load(), 0);
    EXPECT_EQ(hits.seenArgument, &token);
}

namespace {

std::atomic<int> gPlainRuns{0};
std::atomic<int> gArgumentRuns{0};

void plainIgnoringContext(void*)
{
    gPlainRuns.fetch_add(1);
}

void argumentIgnoringContext(void*, void*)
{
    gArgumentRuns.fetch_add(1);
}

} // namespace

TEST(Thread, RecordRunsThePlainFormWhenEitherOfItsFieldsIsSet)
{
    int token = 0;
    struct Case
    {
        void* context;
        Thread::Function function;
        int expectPlain;
        int expectArgument;
    };
    // The plain form is chosen when context or function is set; with both unset the argument form
    // runs instead, as the first row shows.
    const Case cases[] = {
        {nullptr, nullptr, 0, 1}, // empty plain form: the argument form runs
        {nullptr, plainIgnoringContext, 1, 0},
        {&token, plainIgnoringContext, 1, 0},
        {&token, nullptr, 0, 0}, // plain form chosen but without a function: nothing runs
    };
    for (const Case& c : cases)
    {
        // The counters are globals shared by every case, so each case starts them from zero.
        gPlainRuns = 0;
        gArgumentRuns = 0;
        Thread::CallbackRecord record;
        record.context = c.context;
        record.function = c.function;
        // The argument form is always filled in, so only context and function decide which form
        // runs.
        record.argumentFunction = argumentIgnoringContext;
        Thread::runRecord(&record);
        EXPECT_EQ(gPlainRuns.load(), c.expectPlain);
        EXPECT_EQ(gArgumentRuns.load(), c.expectArgument);
    }
}

TEST(Thread, DestructorJoinsAStartedThread)
{
    Hits hits;
    {
        Thread thread;
        // No join here: the count read after the block is 1 only if the destructor waited for the
        // run.
        thread.start(countPlain, &hits);
    }
    EXPECT_EQ(hits.plain.load(), 1);
}

TEST(Thread, RestartingJoinsTheFirstRun)
{
    Hits hits;
    Thread thread;
    thread.start(countPlain, &hits);
    // The second start comes while the first run may still be going; a total of 2 shows that both
    // runs finished and neither was lost.
    thread.start(countPlain, &hits);
    thread.join();
    EXPECT_EQ(hits.plain.load(), 2);
}

namespace {

// Uses about 12 MiB of stack: more than the default stack of any supported platform.
void useBigStack(void* context)
{
    // 12 << 20 is 12,582,912 bytes; volatile keeps the compiler from dropping the buffer, and
    // touching one byte per 4096 puts every page of it to use.
    constexpr size_t kBytes = size_t(12) << 20;
    volatile unsigned char buffer[kBytes];
    for (size_t i = 0; i < kBytes; i += 4096)
        buffer[i] = static_cast<unsigned char>(i >> 12);
    unsigned sum = 0;
    for (size_t i = 0; i < kBytes; i += 4096)
        sum += buffer[i];
    static_cast<std::atomic<unsigned>*>(context)->store(sum);
}

// Recomputes the same sum without a buffer: 3072 pages make 12 cycles of 0..255, each summing to
// 32,640, so the result is 391,680.
unsigned expectedBigStackSum()
{
    unsigned sum = 0;
    for (size_t i = 0; i < (size_t(12) << 20); i += 4096)
        sum += static_cast<unsigned char>(i >> 12);
    return sum;
}

} // namespace

TEST(Thread, RequestedStackSizeIsHonoured)
{
    std::atomic<unsigned> sum{0};
    Thread thread;
    // 16 MiB (16,777,216 bytes) leaves room above the 12 MiB buffer, and stackSize must report the
    // request unchanged.
    thread.start(useBigStack, &sum, uint64_t(16) << 20);
    EXPECT_EQ(thread.stackSize(), uint64_t(16) << 20);
    thread.join();
    EXPECT_EQ(sum.load(), expectedBigStackSum());
}

TEST(Thread, TinyStackRequestsAreRaisedToTheSystemMinimum)
{
    // A size the system refuses would stop the process; these must all start.
    const uint64_t sizes[] = {1, 100, 4097, 65537};
    for (uint64_t size : sizes)
    {
        Hits hits;
        Thread thread;
        thread.start(countPlain, &hits, size);
        thread.join();
        EXPECT_EQ(hits.plain.load(), 1) << size;
    }
}

TEST(Thread, ManyThreadsRunSideBySide)
{
    constexpr int kThreads = 16;
    // Each thread gets its own Hits, so a count of exactly 1 in every entry shows each callback
    // ran once, on its own context.
    Hits hits[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
        threads[i].start(countPlain, &hits[i]);
    for (Thread& t : threads)
        t.join();
    for (const Hits& h : hits)
        EXPECT_EQ(h.plain.load(), 1);
}

TEST(Thread, OnlineProcessorCountIsAtLeastOne)
{
    // StartsTheComputedNumberOfWorkers compares the default pool's size with this value directly,
    // and that only matches when the value is at least one.
    EXPECT_GE(onlineProcessorCount(), 1);
}
