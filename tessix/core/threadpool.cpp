/*
 * Runs indexed batches on a fixed set of workers. The controlling thread publishes a batch under
 * taskMutex_ and wakes workers. Each worker takes the next index under that lock, runs it outside
 * the lock, and then counts it under completionMutex_ and signals. waitForCompletion sleeps until
 * the count reaches numTasks_. Thread-local marks let a task's calls into its own pool run inline.
 */
#include "tessix/core/threadpool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "tessix/core/heap.h"

namespace tessix {

namespace {

// The pool whose task the current thread is running, and that thread's index in it: a task
// that calls into its own pool runs the nested range itself instead of waiting on workers
// that are busy with the outer batch.
thread_local const ThreadPool* tlsRunningPool = nullptr;
thread_local int32_t tlsThreadIndex = 0;

} // namespace

int ThreadPool::computeThreadCount(int numThreads, int maxThreads, int processorCount) noexcept
{
    int count = numThreads > 0 ? numThreads : processorCount;
    if (count < 1)
        count = 1;
    if (maxThreads > 0 && maxThreads < count)
        count = maxThreads;
    return count;
}

ThreadPool::ThreadPool(int numThreads, int maxThreads, uint64_t stackSizeBytes) noexcept
{
    taskMutex_.lazyThreadSafeInitialization();
    taskCondition_.create();
    completionMutex_.lazyThreadSafeInitialization();
    completionCondition_.create();

    // The processor count is only asked for when no explicit count was given.
    int processors = numThreads > 0 ? numThreads : onlineProcessorCount();
    int count = computeThreadCount(numThreads, maxThreads, processors);
    numThreads_ = static_cast<uint64_t>(count);
    threads_ = static_cast<Thread*>(safeMalloc(sizeof(Thread) * numThreads_));
    // safeMalloc returns raw memory, so each Thread is constructed in place. Worker t then gets t
    // as its thread index, carried in the pointer argument.
    for (uint64_t t = 0; t < numThreads_; ++t)
        new (&threads_[t]) Thread();
    for (uint64_t t = 0; t < numThreads_; ++t)
        threads_[t].start(&ThreadPool::workerEntry, this, reinterpret_cast<void*>(uintptr_t(t)),
                          stackSizeBytes);
}

ThreadPool::~ThreadPool()
{
    if (threads_ == nullptr)
        return;
    // Setting stop_ under the lock means a worker between its check and its wait cannot miss the
    // notify.
    taskMutex_.lock();
    stop_ = true;
    taskMutex_.unlock();
    taskCondition_.notifyAll();

    // Each worker runs what is still published before it sees the stop flag.
    for (uint64_t t = 0; t < numThreads_; ++t)
        threads_[t].join();
    // Every thread is already joined, so each destructor's own join does nothing.
    for (uint64_t t = 0; t < numThreads_; ++t)
        threads_[t].~Thread();
    free(threads_);
    threads_ = nullptr;
    numThreads_ = 0;

    taskMutex_.destroy();
    completionCondition_.destroy();
    completionMutex_.destroy();
    taskCondition_.destroy();
}

void ThreadPool::workerEntry(void* pool, void* threadIndex) noexcept
{
    static_cast<ThreadPool*>(pool)->workerThreadFunc(reinterpret_cast<uintptr_t>(threadIndex));
}

void ThreadPool::workerThreadFunc(uintptr_t threadIndex) noexcept
{
    auto index = static_cast<int32_t>(threadIndex);
    tlsRunningPool = this;
    tlsThreadIndex = index;
    for (;;)
    {
        taskMutex_.lock();
        int32_t i;
        for (;;)
        {
            // Work is checked before stop_, so a worker drains the published indices before it
            // exits.
            i = nextTask_;
            if (i < numTasks_)
                break;
            if (stop_)
            {
                taskMutex_.unlock();
                return;
            }
            taskCondition_.wait(taskMutex_);
        }
        nextTask_ = i + 1;
        // The task is copied while the lock is held, so the worker reads a consistent pair.
        ThreadPoolTask task = task_;
        taskMutex_.unlock();

        task.function(task.context, i, index);

        completionMutex_.lock();
        ++tasksCompleted_;
        completionMutex_.unlock();
        // The only waiter is the controlling thread in waitForCompletion, so waking one is enough.
        completionCondition_.notifyOne();
    }
}

bool ThreadPool::calledFromOwnTask() const noexcept
{
    return tlsRunningPool == this;
}

void ThreadPool::runInline(int count, ThreadPoolTask task, int32_t threadIndex) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        task.function(task.context, i, threadIndex);
}

void ThreadPool::parallelFor(int count, ThreadPoolTask task) noexcept
{
    if (count <= 0 || task.function == nullptr)
        return;
    if (calledFromOwnTask())
    {
        // The nested range reuses the calling worker's index, which no other running call holds.
        runInline(count, task, tlsThreadIndex);
        return;
    }
    if (count == 1)
    {
        // Thread index 0 must not be in use by a worker of an unfinished batch.
        if (batchInProgress_ != 0)
            waitForCompletion();
        // The outer marks are saved and restored, so a count-1 call made from another pool's task
        // hands that pool's state back afterwards. Meanwhile, calls nested in this task run
        // inline.
        const ThreadPool* outerPool = tlsRunningPool;
        int32_t outerIndex = tlsThreadIndex;
        tlsRunningPool = this;
        tlsThreadIndex = 0;
        task.function(task.context, 0, 0);
        tlsRunningPool = outerPool;
        tlsThreadIndex = outerIndex;
        return;
    }
    parallelForAsync(count, task);
    waitForCompletion();
}

void ThreadPool::parallelForAsync(int count, ThreadPoolTask task) noexcept
{
    if (count <= 0 || task.function == nullptr)
        return;
    if (calledFromOwnTask())
    {
        runInline(count, task, tlsThreadIndex);
        return;
    }
    // Re-publishing over a running batch would lose its remaining tasks.
    if (batchInProgress_ != 0)
        waitForCompletion();

    taskMutex_.lock();
    task_ = task;
    numTasks_ = count;
    nextTask_ = 0;
    tasksCompleted_ = 0;
    taskMutex_.unlock();

    // With fewer tasks than workers, only that many are woken. For example, count 3 with 8 workers
    // wakes 3.
    if (static_cast<uint64_t>(count) < numThreads_)
    {
        for (int i = 0; i < count; ++i)
            taskCondition_.notifyOne();
    }
    else
    {
        taskCondition_.notifyAll();
    }
    batchInProgress_ = 1;
}

void ThreadPool::waitForCompletion() noexcept
{
    // A nested call has already run its range inline, so there is nothing to wait for.
    if (calledFromOwnTask() || batchInProgress_ == 0)
        return;
    completionMutex_.lock();
    // The loop absorbs spurious wakeups and signals from earlier tasks. With numTasks_ 5, it
    // sleeps until the fifth increment.
    while (tasksCompleted_ < numTasks_)
        completionCondition_.wait(completionMutex_);
    batchInProgress_ = 0;
    completionMutex_.unlock();
}

int ThreadPool::numThreads() const noexcept
{
    // numThreads_ came from an int, so this cast loses nothing.
    return static_cast<int>(numThreads_);
}

} // namespace tessix
