/*
 * POSIX forms of the core's synchronisation primitives. The recursive mutex is a pthread mutex in
 * a 64-byte aligned heap block, published through an atomic compare-exchange. The semaphore is an
 * unnamed `sem_t` in its own heap block. The condition variable is a pthread condition whose
 * time-outs run on the monotonic clock; it waits directly on the mutex's pthread handle. Every
 * checked platform failure goes to `syncFailure`, which prints the call's name and aborts.
 */
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tessix/core/heap.h"
#include "tessix/core/sync.h"

namespace tessix {

namespace {

constexpr size_t kMutexAlignment = 64;
constexpr size_t kConditionAlignment = 64;

// The acquire load pairs with the acq_rel compare-exchange that publishes the mutex, so a thread
// that sees the pointer also sees the initialised pthread mutex.
pthread_mutex_t* nativeMutex(std::atomic<void*>& handle)
{
    return static_cast<pthread_mutex_t*>(handle.load(std::memory_order_acquire));
}

} // namespace

void syncFailure(const char* what) noexcept
{
    // Never returns, so each caller's check acts as a stop rather than an error path.
    fprintf(stderr, "fatal: %s failed\n", what);
    abort();
}

void UncheckedMutex::lazyThreadSafeInitialization() noexcept
{
    if (handle_.load(std::memory_order_acquire) != nullptr)
        return;
    // Racing threads each build a complete mutex here; only the compare-exchange below decides
    // which one is kept.
    auto* mutex = static_cast<pthread_mutex_t*>(alignedMalloc(sizeof(pthread_mutex_t), kMutexAlignment));
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        syncFailure("pthread_mutexattr_init");
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0)
        syncFailure("pthread_mutexattr_settype");
    if (pthread_mutex_init(mutex, &attr) != 0)
        syncFailure("pthread_mutex_init");
    // The attribute object can go once the mutex is initialised; the mutex keeps its recursive
    // type.
    pthread_mutexattr_destroy(&attr);

    void* expected = nullptr;
    if (!handle_.compare_exchange_strong(expected, mutex, std::memory_order_acq_rel))
    {
        // Another thread installed its mutex first; that one stays in use.
        pthread_mutex_destroy(mutex);
        alignedFree(mutex, kMutexAlignment);
    }
}

void UncheckedMutex::lock() noexcept
{
    if (pthread_mutex_lock(nativeMutex(handle_)) != 0)
        syncFailure("pthread_mutex_lock");
}

bool UncheckedMutex::tryLock() noexcept
{
    // Any nonzero result, busy or otherwise, reads as "not taken" without stopping the process.
    return pthread_mutex_trylock(nativeMutex(handle_)) == 0;
}

void UncheckedMutex::unlock() noexcept
{
    if (pthread_mutex_unlock(nativeMutex(handle_)) != 0)
        syncFailure("pthread_mutex_unlock");
}

void UncheckedMutex::destroy() noexcept
{
    // Clearing the handle before destroying it makes a second `destroy` see null and return.
    void* mutex = handle_.exchange(nullptr, std::memory_order_acq_rel);
    reserved_ = 0;
    if (mutex == nullptr)
        return;
    pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mutex));
    alignedFree(mutex, kMutexAlignment);
}

// ---- UncheckedSemaphore ---------------------------------------------------------------

void UncheckedSemaphore::create(uint32_t initialCount) noexcept
{
    destroy();
    // Clamping matches the Windows maximum: for example, 0xFFFFFFFF becomes 0x7FFFFFFF.
    if (initialCount > kMaxCount)
        initialCount = kMaxCount;
    auto* sem = static_cast<sem_t*>(safeMalloc(sizeof(sem_t)));
    // A second argument of 0 makes the semaphore private to this process's threads.
    if (sem_init(sem, 0, initialCount) != 0)
        syncFailure("sem_init");
    handle_ = sem;
    created_ = true;
}

void UncheckedSemaphore::wait() noexcept
{
    auto* sem = static_cast<sem_t*>(handle_);
    // A signal interrupting `sem_wait` (EINTR) takes no count, so the wait is retried.
    while (sem_wait(sem) != 0)
    {
        if (errno != EINTR)
            syncFailure("sem_wait");
    }
}

bool UncheckedSemaphore::tryWait() noexcept
{
    auto* sem = static_cast<sem_t*>(handle_);
    for (;;)
    {
        if (sem_trywait(sem) == 0)
            return true;
        // EAGAIN means the count is 0; EINTR loops and tries again.
        if (errno == EAGAIN)
            return false;
        if (errno != EINTR)
            syncFailure("sem_trywait");
    }
}

void UncheckedSemaphore::post() noexcept
{
    if (sem_post(static_cast<sem_t*>(handle_)) != 0)
        syncFailure("sem_post");
}

void UncheckedSemaphore::destroy() noexcept
{
    if (!created_)
        return;
    auto* sem = static_cast<sem_t*>(handle_);
    sem_destroy(sem);
    free(sem);
    handle_ = nullptr;
    created_ = false;
}

// ---- UncheckedConditionVariable -------------------------------------------------------

void UncheckedConditionVariable::create() noexcept
{
    destroy();
    auto* cond = static_cast<pthread_cond_t*>(alignedMalloc(sizeof(pthread_cond_t),
                                                            kConditionAlignment));
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        syncFailure("pthread_condattr_init");
    // Time-outs measured on the monotonic clock do not jump with the wall clock.
    if (pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) != 0)
        syncFailure("pthread_condattr_setclock");
    if (pthread_cond_init(cond, &attr) != 0)
        syncFailure("pthread_cond_init");
    pthread_condattr_destroy(&attr);
    impl_ = cond;
}

bool UncheckedConditionVariable::wait(UncheckedMutex& mutex, uint32_t milliseconds) noexcept
{
    auto* cond = static_cast<pthread_cond_t*>(impl_);
    // Friend access reaches the mutex's pthread handle, which must be the one the caller holds.
    pthread_mutex_t* native = nativeMutex(mutex.handle_);
    if (milliseconds == kInfinite)
    {
        if (pthread_cond_wait(cond, native) != 0)
            syncFailure("pthread_cond_wait");
        return true;
    }
    timespec deadline;
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0)
        syncFailure("clock_gettime");
    // The deadline is now plus the time-out; for example, {5 s, 900000000 ns} + 1250 ms gives
    // 1150000000 ns, which one carry turns into {7 s, 150000000 ns}. One carry suffices because
    // each nanosecond part is below one second.
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute on CLOCK_MONOTONIC, matching the clock set in `create`.
    int result = pthread_cond_timedwait(cond, native, &deadline);
    if (result == ETIMEDOUT)
        return false;
    if (result != 0)
        syncFailure("pthread_cond_timedwait");
    return true;
}

void UncheckedConditionVariable::notify(bool all) noexcept
{
    auto* cond = static_cast<pthread_cond_t*>(impl_);
    // With no waiters, both signal and broadcast do nothing.
    int result = all ? pthread_cond_broadcast(cond) : pthread_cond_signal(cond);
    if (result != 0)
        syncFailure(all ? "pthread_cond_broadcast" : "pthread_cond_signal");
}

void UncheckedConditionVariable::destroy() noexcept
{
    if (impl_ == nullptr)
        return;
    auto* cond = static_cast<pthread_cond_t*>(impl_);
    pthread_cond_destroy(cond);
    alignedFree(cond, kConditionAlignment);
    impl_ = nullptr;
}

} // namespace tessix
