#pragma once
/// Synchronisation primitives that stop the process on a platform failure instead of
/// reporting it: the recursive `UncheckedMutex`, the counting `UncheckedSemaphore` and the
/// `UncheckedConditionVariable`.

#include <atomic>
#include <cstdint>

namespace tessix {

/// A recursive mutex created on first use. Its owner calls `lazyThreadSafeInitialization` in
/// its constructor (or initialize) before another thread can see it; several threads may race
/// on it and exactly one platform mutex survives. [any-thread]
class UncheckedMutex
{
public:
    UncheckedMutex() noexcept = default;
    UncheckedMutex(const UncheckedMutex&) = delete;
    UncheckedMutex& operator=(const UncheckedMutex&) = delete;
    ~UncheckedMutex() { destroy(); }

    /// Creates the platform mutex unless it exists.
    void lazyThreadSafeInitialization() noexcept;
    void lock() noexcept;
    /// True when the lock was taken.
    bool tryLock() noexcept;
    void unlock() noexcept;
    /// Destroys the platform mutex, if any; safe to call twice.
    void destroy() noexcept;

    bool isInitialized() const noexcept { return handle_.load(std::memory_order_acquire) != nullptr; }

private:
    // The condition variable releases and retakes the platform mutex while it waits.
    friend class UncheckedConditionVariable;

    std::atomic<void*> handle_{nullptr};
    uintptr_t reserved_ = 0; // cleared on construction and destruction
};

/// Scoped lock of an `UncheckedMutex`.
class MutexLock
{
public:
    explicit MutexLock(UncheckedMutex& mutex) noexcept
        : mutex_(mutex)
    {
        mutex_.lock();
    }
    ~MutexLock() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    UncheckedMutex& mutex_;
};

/// A counting semaphore (POSIX: an unnamed process-private semaphore; Windows: an unnamed
/// semaphore object with a maximum count of 0x7FFFFFFF). Created explicitly by its owner,
/// destroyed by `destroy` or the destructor. Every operation but `destroy` needs `create` first.
/// A failed platform call stops the process. [any-thread]
class UncheckedSemaphore
{
public:
    /// Largest count the semaphore can hold on every platform.
    static constexpr uint32_t kMaxCount = 0x7FFFFFFF;

    UncheckedSemaphore() noexcept = default;
    UncheckedSemaphore(const UncheckedSemaphore&) = delete;
    UncheckedSemaphore& operator=(const UncheckedSemaphore&) = delete;
    ~UncheckedSemaphore() { destroy(); }

    /// Creates the semaphore with `initialCount` (clamped to `kMaxCount`). A semaphore that
    /// exists is destroyed first. [any-thread, allocates]
    void create(uint32_t initialCount) noexcept;
    /// Takes one count, blocking without limit while the count is 0. [any-thread, blocks]
    void wait() noexcept;
    /// Takes one count when available and returns true; returns false at once when the count
    /// is 0. Never blocks. [any-thread]
    bool tryWait() noexcept;
    /// Adds one count, waking one waiter. [any-thread]
    void post() noexcept;
    /// Destroys the semaphore, if any; safe to call twice. No thread may be waiting on it.
    void destroy() noexcept;

    bool isCreated() const noexcept { return created_; }

private:
    void* handle_ = nullptr; // POSIX: heap block holding the semaphore; Windows: its handle
    bool created_ = false;
};

/// A condition variable used with an `UncheckedMutex` that the waiting thread holds exactly
/// once. Created explicitly by its owner (POSIX: a condition in a 64-byte aligned heap block
/// measuring time-outs on the monotonic clock; Windows: a semaphore-based scheme), destroyed by
/// `destroy` or the destructor. Waits may end spuriously: callers re-check their predicate in
/// a loop. A failed platform call stops the process. [any-thread]
class UncheckedConditionVariable
{
public:
    /// `wait` time-out meaning "no limit".
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    UncheckedConditionVariable() noexcept = default;
    UncheckedConditionVariable(const UncheckedConditionVariable&) = delete;
    UncheckedConditionVariable& operator=(const UncheckedConditionVariable&) = delete;
    ~UncheckedConditionVariable() { destroy(); }

    /// Creates the platform condition; one that exists is destroyed first. [any-thread,
    /// allocates]
    void create() noexcept;
    /// Releases `mutex` (held once by the caller), waits for a notification or for
    /// `milliseconds` (`kInfinite`: no limit), and takes `mutex` again before returning.
    /// Returns false when the time ran out, true otherwise. [any-thread, blocks]
    bool wait(UncheckedMutex& mutex, uint32_t milliseconds = kInfinite) noexcept;
    /// Wakes one waiter, or with `all` every thread blocked in `wait` at the time of the call.
    /// With nobody waiting it does nothing. [any-thread]
    void notify(bool all) noexcept;
    void notifyOne() noexcept { notify(false); }
    void notifyAll() noexcept { notify(true); }
    /// Destroys the platform condition, if any; safe to call twice. No thread may be waiting.
    void destroy() noexcept;

    bool isCreated() const noexcept { return impl_ != nullptr; }

private:
    void* impl_ = nullptr; // the platform's condition record, owned
};

/// Stops the process after a failed platform thread call. [any-thread]
[[noreturn]] void syncFailure(const char* what) noexcept;

} // namespace tessix
