/*
 * Tests ThreadPool: how many workers it starts, and how parallelFor and parallelForAsync hand out
 * task and thread indices. IndexRecord records every call so a test can check that each index ran
 * once, with a thread index below the pool size, before the call or waitForCompletion returned.
 * Rendezvous makes a batch finish only if its tasks run at the same time, which shows whether
 * workers were woken. Other tests cover nested calls, publishing over an unfinished batch and
 * destroying a pool with work outstanding. Waits use a long time-out, so a lost wake-up shows up
 * as a count rather than a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "tessix/core/sync.h"
#include "tessix/core/threadpool.h"

using namespace tessix;

// Generous limit for waits that must be woken; reaching it means a worker was never woken.
constexpr uint32_t kLostWakeupMs = 10000;

TEST(ThreadPool, ThreadCountForEachRequest)
{
    struct Case
    {
        int numThreads, maxThreads, processors, expected;
    };
    // A non-positive count means one per processor, and a positive cap lowers the result; a
    // processor count of zero or less counts as one. For example, {0, 2, 8} gives 8 per processor,
    // which the cap lowers to 2, and {-4, 0, 4} gives 4.
    const Case cases[] = {
        {0, 2, 1, 1},  // the editor's request on one processor
        {0, 2, 8, 2},  // ... and on eight
        {3, 0, 1, 3},  // an explicit count ignores the processors
        {3, 0, 8, 3},
        {5, 2, 8, 2},  // the cap lowers an explicit count
        {1, 4, 8, 1},  // a cap above the count changes nothing
        {0, 0, 6, 6},  // no cap: one per processor
        {0, 0, 0, 1},  // unknown processor count: still one worker
        {0, 2, 0, 1},
        {0, 0, -1, 1},
        {-4, 0, 4, 4}, // a negative count means "per processor"
        {4, -1, 2, 4}, // a negative cap is no cap
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadPool::computeThreadCount(c.numThreads, c.maxThreads, c.processors),
                  c.expected)
            << c.numThreads << " " << c.maxThreads << " " << c.processors;
}

TEST(ThreadPool, StartsTheComputedNumberOfWorkers)
{
    int processors = onlineProcessorCount();
    {
        ThreadPool pool(3, 0, 0);
        EXPECT_EQ(pool.numThreads(), 3);
    }
    {
        ThreadPool pool(0, 2, 0);
        // The default editor request {0, 2} gives the smaller of the processor count and 2.
        EXPECT_EQ(pool.numThreads(), processors < 2 ? processors : 2);
    }
    {
        ThreadPool pool;
        // This holds only because onlineProcessorCount is at least one; for 0 or less,
        // computeThreadCount would give 1.
        EXPECT_EQ(pool.numThreads(), processors);
    }
}

namespace {

// Counts the calls for each task index, and counts thread indices outside [0, numThreads) as bad.
struct IndexRecord
{
    std::unique_ptr<std::atomic<int>[]> hits;
    std::atomic<int> badThreadIndex{0};
    std::atomic<int> calls{0};
    int numThreads = 0;

    // The array holds at least one element, so a count of 0 still allocates. The loop zeroes it
    // because a default-constructed std::atomic<int> is not zeroed before C++20.
    explicit IndexRecord(int count, int threads)
        : hits(new std::atomic<int>[count > 0 ? count : 1]), numThreads(threads)
    {
        for (int i = 0; i < (count > 0 ? count : 1); ++i)
            hits[i] = 0;
    }

    // Workers call this at the same time, which is why every counter it changes is atomic.
    void operator()(int32_t task, int32_t thread)
    {
        hits[task].fetch_add(1);
        calls.fetch_add(1);
        if (thread < 0 || thread >= numThreads)
            badThreadIndex.fetch_add(1);
    }
};

} // namespace

TEST(ThreadPool, ParallelForRunsEveryIndexExactlyOnceBeforeReturning)
{
    const int poolSizes[] = {1, 2, 3};
    // The counts cover 0 and 1 as well as batches larger than any pool size.
    const int counts[] = {0, 1, 2, 3, 5, 64, 999};
    for (int size : poolSizes)
    {
        ThreadPool pool(size, 0, 0);
        for (int count : counts)
        {
            IndexRecord record(count, size);
            pool.parallelFor(count, record);
            // Read right after the call: every task must already be finished.
            EXPECT_EQ(record.calls.load(), count) << size << " " << count;
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(record.hits[i].load(), 1) << size << " " << count << " " << i;
            EXPECT_EQ(record.badThreadIndex.load(), 0);
        }
    }
}

TEST(ThreadPool, NegativeCountsAndNullTasksDoNothing)
{
    ThreadPool pool(2, 0, 0);
    IndexRecord record(1, 2);
    // A negative count publishes nothing, so the following waitForCompletion has nothing to wait
    // for.
    pool.parallelFor(-3, record);
    pool.parallelForAsync(-1, record);
    pool.waitForCompletion();
    // A default ThreadPoolTask carries no function, so its four indices call nothing.
    pool.parallelFor(4, ThreadPoolTask{});
    EXPECT_EQ(record.calls.load(), 0);
}

namespace {

// A thread_local value is visible only on the thread that set it, so a task that reads 42 ran on
// the calling thread.
thread_local int tlsMarker = 0;

} // namespace

TEST(ThreadPool, SingleTaskRunsOnTheCallingThreadWithIndicesZero)
{
    ThreadPool pool(2, 0, 0);
    tlsMarker = 42;
    int seenMarker = -1;
    int seenTask = -1;
    int seenThread = -1;
    auto task = [&](int32_t taskIndex, int32_t threadIndex) {
        seenMarker = tlsMarker;
        seenTask = taskIndex;
        seenThread = threadIndex;
    };
    pool.parallelFor(1, task);
    EXPECT_EQ(seenMarker, 42);
    EXPECT_EQ(seenTask, 0);
    EXPECT_EQ(seenThread, 0);
    tlsMarker = 0;
}

namespace {

// Every task waits until `size` tasks are running at once: this only finishes when the pool
// wakes a worker for each task.
struct Rendezvous
{
    UncheckedMutex mutex;
    UncheckedConditionVariable cond;
    int arrived = 0;
    int size = 0;
    std::atomic<int> timeouts{0};
    // There are eight slots, one per possible thread index; the pools here have at most 4 workers.
    std::atomic<int> busy[8] = {};
    std::atomic<int> sharedIndex{0};

    // Each task waits under this mutex for the rest of its group, so the pool must wake at least
    // size workers at once.
    explicit Rendezvous(int n) : size(n)
    {
        mutex.lazyThreadSafeInitialization();
        cond.create();
    }

    void operator()(int32_t, int32_t thread)
    {
        // A slot that is already 1 means another task is still running under the same thread
        // index.
        if (busy[thread].exchange(1) != 0)
            sharedIndex.fetch_add(1);
        mutex.lock();
        // Every size-th arrival completes a group and wakes the tasks waiting in it.
        if (++arrived % size == 0)
            cond.notifyAll();
        // Rounds arrived up to the next multiple of size: with size 3, arrival 4 gives (4 + 2) / 3
        // * 3 = 6, so that task waits for arrivals 5 and 6.
        int target = (arrived + size - 1) / size * size;
        while (arrived < target)
        {
            // A false result is a time-out; the task counts it and leaves, so a missing worker
            // fails the test instead of hanging it.
            if (!cond.wait(mutex, kLostWakeupMs))
            {
                timeouts.fetch_add(1);
                break;
            }
        }
        mutex.unlock();
        // The slot is cleared only after the mutex is released, so a later task on the same index
        // starts from 0.
        busy[thread].store(0);
    }
};

} // namespace

TEST(ThreadPool, WakesOneWorkerPerTaskForSmallBatches)
{
    ThreadPool pool(4, 0, 0);
    for (int count = 2; count <= 4; ++count)
    {
        for (int round = 0; round < 20; ++round)
        {
            // A fresh Rendezvous for each round keeps arrival counts from carrying over between
            // batches.
            Rendezvous r(count);
            pool.parallelFor(count, r);
            // arrived is read without the mutex because parallelFor has returned, so every task
            // has already finished.
            EXPECT_EQ(r.arrived, count);
            ASSERT_EQ(r.timeouts.load(), 0) << count;
            // Tasks that run at the same time never share a thread index.
            EXPECT_EQ(r.sharedIndex.load(), 0);
        }
    }
}

TEST(ThreadPool, AsyncBatchFinishesByWaitForCompletion)
{
    ThreadPool pool(2, 0, 0);
    pool.waitForCompletion(); // nothing published: returns at once
    for (int round = 0; round < 200; ++round)
    {
        // Cycles the batch size through 1 to 7, so both the single-task path and batches larger
        // than the pool come up.
        int count = 1 + round % 7;
        IndexRecord record(count, 2);
        pool.parallelForAsync(count, record);
        pool.waitForCompletion();
        ASSERT_EQ(record.calls.load(), count) << round;
        pool.waitForCompletion(); // a second wait returns at once
    }
}

TEST(ThreadPool, ManyBatchesInARowLoseNoTask)
{
    ThreadPool pool(2, 0, 0);
    std::atomic<int64_t> sum{0};
    int64_t expected = 0;
    auto task = [&](int32_t taskIndex, int32_t) { sum.fetch_add(taskIndex + 1); };
    for (int round = 0; round < 3000; ++round)
    {
        int count = round % 5; // includes 0 and 1, the paths without workers
        pool.parallelFor(count, task);
        // The task adds taskIndex + 1, so a batch of count tasks adds 1 + ... + count; count 4
        // adds 10.
        expected += int64_t(count) * (count + 1) / 2;
    }
    EXPECT_EQ(sum.load(), expected);
}

TEST(ThreadPool, PublishedTasksStillRunWhenThePoolIsDestroyed)
{
    for (int round = 0; round < 20; ++round)
    {
        IndexRecord record(300, 2);
        {
            ThreadPool pool(2, 0, 0);
            // The pool leaves scope right after publishing, so the count read below is 300 only if
            // destruction let every published task finish.
            pool.parallelForAsync(300, record);
        }
        ASSERT_EQ(record.calls.load(), 300) << round;
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(record.hits[i].load(), 1);
    }
}

TEST(ThreadPool, PublishingOverAnUnfinishedBatchFirstFinishesIt)
{
    ThreadPool pool(2, 0, 0);
    for (int round = 0; round < 50; ++round)
    {
        IndexRecord first(100, 2);
        IndexRecord second(100, 2);
        pool.parallelForAsync(100, first);
        // The second publish comes while the first batch may still be running; both counts being
        // complete shows that neither batch lost tasks.
        pool.parallelForAsync(100, second);
        pool.waitForCompletion();
        ASSERT_EQ(first.calls.load(), 100);
        ASSERT_EQ(second.calls.load(), 100);
        // A single task must not share thread index 0 with a running batch either.
        IndexRecord third(50, 2);
        pool.parallelForAsync(50, third);
        IndexRecord single(1, 2);
        // When this single task returns, third must already be complete.
        pool.parallelFor(1, single);
        ASSERT_EQ(third.calls.load(), 50);
        ASSERT_EQ(single.calls.load(), 1);
    }
}

namespace {

struct Nested
{
    ThreadPool* pool;
    int inner;
    std::atomic<int> innerCalls{0};
    std::atomic<int> threadMismatch{0};

    // outerThread is the thread index the pool gave this outer task; every inner task must report
    // the same one, which shows the inner range ran on the outer task's own thread.
    void operator()(int32_t, int32_t outerThread)
    {
        auto innerTask = [&](int32_t, int32_t innerThread) {
            innerCalls.fetch_add(1);
            if (innerThread != outerThread)
                threadMismatch.fetch_add(1);
        };
        pool->parallelFor(inner, innerTask);
        pool->parallelForAsync(inner, innerTask);
        pool->waitForCompletion();
    }
};

} // namespace

TEST(ThreadPool, TaskCallingItsOwnPoolRunsTheInnerRangeItself)
{
    ThreadPool pool(2, 0, 0);
    const int outerCounts[] = {1, 2, 7};
    for (int outer : outerCounts)
    {
        Nested nested{&pool, 5};
        pool.parallelFor(outer, nested);
        // Each outer task runs inner tasks twice, once synchronously and once asynchronously; for
        // 7 outer tasks that is 7 * 5 * 2 = 70 calls.
        EXPECT_EQ(nested.innerCalls.load(), outer * 5 * 2) << outer;
        EXPECT_EQ(nested.threadMismatch.load(), 0) << outer;
    }
    // The pool still works normally afterwards.
    IndexRecord record(10, 2);
    pool.parallelFor(10, record);
    EXPECT_EQ(record.calls.load(), 10);
}

TEST(ThreadPool, PlainTaskRecordCarriesItsContext)
{
    ThreadPool pool(2, 0, 0);
    std::atomic<int> total{0};
    ThreadPoolTask task;
    task.context = &total;
    // The captureless lambda converts to a plain function pointer, and its state arrives through
    // context. Indices 0 to 9 sum to 45.
    task.function = [](void* context, int32_t taskIndex, int32_t) {
        static_cast<std::atomic<int>*>(context)->fetch_add(taskIndex);
    };
    pool.parallelFor(10, task);
    EXPECT_EQ(total.load(), 45);
}
