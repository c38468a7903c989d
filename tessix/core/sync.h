#pragma once
/// Synchronisation primitives that stop the process on a platform failure instead of
/// reporting it: the recursive `UncheckedMutex`.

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

/// Stops the process after a failed platform thread call. [any-thread]
[[noreturn]] void syncFailure(const char* what) noexcept;

} // namespace tessix
