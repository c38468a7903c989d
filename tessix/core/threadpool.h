#pragma once
/// `ThreadPool`: a fixed set of worker threads that run the indices of an indexed task in
/// parallel, handing out one index at a time under a lock so uneven tasks balance themselves.

#include <cstdint>

#include "tessix/core/sync.h"
#include "tessix/core/thread.h"

namespace tessix {

/// An indexed task: `function(context, taskIndex, threadIndex)`. `threadIndex` is below the
/// pool's `numThreads()` and no two calls running at the same time share it, so tasks may use
/// per-thread scratch buffers indexed by it without locks.
struct ThreadPoolTask
{
    void* context = nullptr;
    void (*function)(void* context, int32_t taskIndex, int32_t threadIndex) = nullptr;
};

/// Worker threads that run indexed tasks. One controlling thread publishes one batch at a
/// time (`parallelFor`, or `parallelForAsync` then `waitForCompletion`). A task that calls
/// back into the pool that runs it gets its sub-range run in order on its own thread, with its
/// own thread index, instead of a deadlock. Not copyable.
class ThreadPool
{
public:
    /// Starts the workers. `numThreads` 0 (or negative) means one per online processor;
    /// `maxThreads` caps the count when it is not 0; there is always at least one worker.
    /// `stackSizeBytes` 0 gives default stacks. [main-thread or ui-thread, allocates]
    explicit ThreadPool(int numThreads = 0, int maxThreads = 0,
                        uint64_t stackSizeBytes = 0) noexcept;
    /// Stops and joins the workers; tasks already published still run first. [controlling
    /// thread]
    virtual ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// Runs `task` for every index 0 .. count-1 and returns when all have finished. Count 0 (or
    /// negative) does nothing; count 1 runs on the calling thread with thread index 0. A batch
    /// still in progress from `parallelForAsync` is waited for first. [controlling thread]
    virtual void parallelFor(int count, ThreadPoolTask task) noexcept;
    /// Publishes the batch and returns at once; call `waitForCompletion` before touching what
    /// the tasks write. A batch still in progress is waited for first. [controlling thread]
    virtual void parallelForAsync(int count, ThreadPoolTask task) noexcept;
    /// Returns when the published batch has finished; at once when there is none.
    /// [controlling thread]
    virtual void waitForCompletion() noexcept;
    /// Number of worker threads (at least 1). [any-thread]
    virtual int numThreads() const noexcept;

    /// `parallelFor` over any callable `f(int32_t taskIndex, int32_t threadIndex)`, which must
    /// outlive the call.
    template <class F>
    void parallelFor(int count, F& f) noexcept
    {
        parallelFor(count, makeTask(f));
    }
    /// `parallelForAsync` over a callable that must outlive the matching `waitForCompletion`.
    template <class F>
    void parallelForAsync(int count, F& f) noexcept
    {
        parallelForAsync(count, makeTask(f));
    }

    /// The worker count for a request: `numThreads` when positive, else `processorCount`
    /// (when that is not positive, 1); lowered to `maxThreads` when that is positive and
    /// smaller. Always at least 1. [any-thread]
    static int computeThreadCount(int numThreads, int maxThreads, int processorCount) noexcept;

private:
    template <class F>
    static ThreadPoolTask makeTask(F& f) noexcept
    {
        ThreadPoolTask task;
        task.context = &f;
        task.function = [](void* context, int32_t taskIndex, int32_t threadIndex) {
            (*static_cast<F*>(context))(taskIndex, threadIndex);
        };
        return task;
    }

    static void workerEntry(void* pool, void* threadIndex) noexcept;
    void workerThreadFunc(uintptr_t threadIndex) noexcept;
    /// Runs a range on the calling thread (a task that calls into its own pool).
    void runInline(int count, ThreadPoolTask task, int32_t threadIndex) noexcept;
    bool calledFromOwnTask() const noexcept;

    uint64_t numThreads_ = 0;
    Thread* threads_ = nullptr;
    UncheckedMutex taskMutex_;
    UncheckedConditionVariable taskCondition_; // work available
    UncheckedMutex completionMutex_;
    UncheckedConditionVariable completionCondition_; // a task finished
    ThreadPoolTask task_;
    int32_t numTasks_ = 0;
    int32_t nextTask_ = 0;       // guarded by taskMutex_
    int32_t tasksCompleted_ = 0; // guarded by completionMutex_
    bool stop_ = false;          // guarded by taskMutex_
    int32_t batchInProgress_ = 0; // controlling thread only
};

} // namespace tessix
