#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "tessix/core/heap.h"
#include "tessix/core/sync.h"

namespace tessix {

namespace {

constexpr size_t kMutexAlignment = 64;

pthread_mutex_t* nativeMutex(std::atomic<void*>& handle)
{
    return static_cast<pthread_mutex_t*>(handle.load(std::memory_order_acquire));
}

} // namespace

void syncFailure(const char* what) noexcept
{
    fprintf(stderr, "fatal: %s failed\n", what);
    abort();
}

void UncheckedMutex::lazyThreadSafeInitialization() noexcept
{
    if (handle_.load(std::memory_order_acquire) != nullptr)
        return;
    auto* mutex = static_cast<pthread_mutex_t*>(alignedMalloc(sizeof(pthread_mutex_t), kMutexAlignment));
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        syncFailure("pthread_mutexattr_init");
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0)
        syncFailure("pthread_mutexattr_settype");
    if (pthread_mutex_init(mutex, &attr) != 0)
        syncFailure("pthread_mutex_init");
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
    return pthread_mutex_trylock(nativeMutex(handle_)) == 0;
}

void UncheckedMutex::unlock() noexcept
{
    if (pthread_mutex_unlock(nativeMutex(handle_)) != 0)
        syncFailure("pthread_mutex_unlock");
}

void UncheckedMutex::destroy() noexcept
{
    void* mutex = handle_.exchange(nullptr, std::memory_order_acq_rel);
    reserved_ = 0;
    if (mutex == nullptr)
        return;
    pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mutex));
    alignedFree(mutex, kMutexAlignment);
}

} // namespace tessix
