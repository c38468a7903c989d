// Windows forms of the core's synchronisation primitives: the recursive mutex on a critical
// section, the counting semaphore on a semaphore object, and a condition variable built from
// two semaphores and a critical section that waits on the core's mutex with a time-out.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tessix/core/heap.h"
#include "tessix/core/sync.h"

namespace tessix {

namespace {

// Short critical sections (parameter values, dirty lists, queues) spin briefly before they
// enter the kernel.
constexpr DWORD kSpinCount = 40;
constexpr LONG kMaxSemaphoreCount = 0x7FFFFFFF;
// Time-outs absorbed before the counters are folded back (half the counter range).
constexpr int32_t kMaxWaitersGone = 0x3FFFFFFF;

CRITICAL_SECTION* criticalSection(std::atomic<void*>& handle)
{
    return static_cast<CRITICAL_SECTION*>(handle.load(std::memory_order_acquire));
}

HANDLE createSemaphore(LONG initialCount, LONG maxCount, const char* what) noexcept
{
    HANDLE semaphore = CreateSemaphoreA(nullptr, initialCount, maxCount, nullptr);
    if (semaphore == nullptr)
        syncFailure(what);
    return semaphore;
}

void waitForever(HANDLE object, const char* what) noexcept
{
    if (WaitForSingleObject(object, INFINITE) != WAIT_OBJECT_0)
        syncFailure(what);
}

void release(HANDLE semaphore, const char* what) noexcept
{
    if (!ReleaseSemaphore(semaphore, 1, nullptr))
        syncFailure(what);
}

} // namespace

void syncFailure(const char* what) noexcept
{
    fprintf(stderr, "fatal: %s failed (error %lu)\n", what,
            static_cast<unsigned long>(GetLastError()));
    fflush(stderr);
    abort();
}

// ---- UncheckedMutex --------------------------------------------------------------------------

void UncheckedMutex::lazyThreadSafeInitialization() noexcept
{
    if (handle_.load(std::memory_order_acquire) != nullptr)
        return;
    auto* section = static_cast<CRITICAL_SECTION*>(safeMalloc(sizeof(CRITICAL_SECTION)));
    // Cannot fail on the systems we support (it always succeeds since Windows Vista).
    InitializeCriticalSectionAndSpinCount(section, kSpinCount);

    void* expected = nullptr;
    if (!handle_.compare_exchange_strong(expected, section, std::memory_order_acq_rel))
    {
        // Another thread installed its critical section first; that one stays in use.
        DeleteCriticalSection(section);
        free(section);
    }
}

void UncheckedMutex::lock() noexcept
{
    EnterCriticalSection(criticalSection(handle_));
}

bool UncheckedMutex::tryLock() noexcept
{
    return TryEnterCriticalSection(criticalSection(handle_)) != 0;
}

void UncheckedMutex::unlock() noexcept
{
    LeaveCriticalSection(criticalSection(handle_));
}

void UncheckedMutex::destroy() noexcept
{
    void* section = handle_.exchange(nullptr, std::memory_order_acq_rel);
    reserved_ = 0;
    if (section == nullptr)
        return;
    DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(section));
    free(section);
}

// ---- UncheckedSemaphore ----------------------------------------------------------------------

void UncheckedSemaphore::create(uint32_t initialCount) noexcept
{
    destroy();
    if (initialCount > kMaxCount)
        initialCount = kMaxCount;
    handle_ = createSemaphore(static_cast<LONG>(initialCount), kMaxSemaphoreCount,
                              "CreateSemaphoreA");
    created_ = true;
}

void UncheckedSemaphore::wait() noexcept
{
    waitForever(static_cast<HANDLE>(handle_), "WaitForSingleObject (semaphore)");
}

bool UncheckedSemaphore::tryWait() noexcept
{
    DWORD result = WaitForSingleObject(static_cast<HANDLE>(handle_), 0);
    if (result == WAIT_OBJECT_0)
        return true;
    if (result == WAIT_TIMEOUT)
        return false;
    syncFailure("WaitForSingleObject (semaphore try)");
}

void UncheckedSemaphore::post() noexcept
{
    release(static_cast<HANDLE>(handle_), "ReleaseSemaphore");
}

void UncheckedSemaphore::destroy() noexcept
{
    if (created_)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    created_ = false;
}

// ---- UncheckedConditionVariable --------------------------------------------------------------
//
// A waiter first passes the gate (a binary semaphore) and counts itself as blocked, then sleeps
// on the queue semaphore. A notification closes the gate, moves one (or every) blocked waiter to
// "to unblock" and releases that many wake-ups into the queue; the gate stays closed until the
// last of them has woken, so a waiter that arrives after the notification cannot take a wake-up
// meant for an earlier one. Wake-ups are not addressed: any sleeper may take one.
//
// Counting, with S the waiters that passed the gate and have not yet counted themselves out:
// with no notification in progress, blocked = S + gone (gone: waiters that left by time-out but
// are still counted as blocked; the next notification subtracts them); during a notification,
// S = blocked + toUnblock, and the wake-ups in the queue are toUnblock + gone (gone: wake-ups
// left behind by chosen waiters that timed out, dropped by the last waiter before the gate
// opens again).

namespace {

struct ConditionRecord
{
    HANDLE gate = nullptr;  // binary: closed while a notification is being delivered
    HANDLE queue = nullptr; // carries the wake-ups
    CRITICAL_SECTION unblockLock; // guards the three counters
    int32_t waitersGone = 0;      // left by time-out while no notification was pending
    int32_t waitersBlocked = 0;   // passed the gate, not yet chosen by a notification
    int32_t waitersToUnblock = 0; // chosen by a notification, not yet woken
};

ConditionRecord* record(void* impl)
{
    return static_cast<ConditionRecord*>(impl);
}

} // namespace

void UncheckedConditionVariable::create() noexcept
{
    destroy();
    auto* condition = mallocNew<ConditionRecord>();
    condition->gate = createSemaphore(1, 1, "CreateSemaphoreA (condition gate)");
    condition->queue = createSemaphore(0, kMaxSemaphoreCount, "CreateSemaphoreA (condition queue)");
    InitializeCriticalSectionAndSpinCount(&condition->unblockLock, kSpinCount);
    impl_ = condition;
}

bool UncheckedConditionVariable::wait(UncheckedMutex& mutex, uint32_t milliseconds) noexcept
{
    ConditionRecord* c = record(impl_);

    waitForever(c->gate, "WaitForSingleObject (condition gate)");
    c->waitersBlocked += 1;
    release(c->gate, "ReleaseSemaphore (condition gate)");

    mutex.unlock();

    DWORD timeout = milliseconds == kInfinite ? INFINITE : static_cast<DWORD>(milliseconds);
    DWORD result = WaitForSingleObject(c->queue, timeout);
    if (result != WAIT_OBJECT_0 && result != WAIT_TIMEOUT)
        syncFailure("WaitForSingleObject (condition queue)");
    bool timedOut = result == WAIT_TIMEOUT;

    EnterCriticalSection(&c->unblockLock);
    int32_t signalsLeft = c->waitersToUnblock;
    int32_t gone = 0;
    if (signalsLeft != 0)
    {
        // A notification is being delivered.
        if (timedOut && c->waitersBlocked != 0)
        {
            // This waiter took no wake-up while some waiter that still sleeps was not chosen:
            // leave as that one. The wake-ups stay for the waiters that still sleep, and this
            // waiter neither counts as woken nor opens the gate.
            c->waitersBlocked -= 1;
            signalsLeft = 0;
        }
        else
        {
            // Every waiter still asleep has been chosen. One that timed out leaves its wake-up
            // in the queue with nobody to take it: drop that before the gate opens.
            if (timedOut)
                c->waitersGone += 1;
            c->waitersToUnblock -= 1;
            if (c->waitersToUnblock == 0)
            {
                if (c->waitersBlocked != 0)
                {
                    // Waiters not chosen remain: open the gate here, not again below.
                    release(c->gate, "ReleaseSemaphore (condition gate)");
                    signalsLeft = 0;
                }
                else if (c->waitersGone != 0)
                {
                    gone = c->waitersGone;
                    c->waitersGone = 0;
                }
            }
        }
    }
    else
    {
        // A time-out with no notification pending (or a wake-up that was counted as gone).
        c->waitersGone += 1;
        if (c->waitersGone == kMaxWaitersGone)
        {
            waitForever(c->gate, "WaitForSingleObject (condition gate)");
            c->waitersBlocked -= c->waitersGone;
            release(c->gate, "ReleaseSemaphore (condition gate)");
            c->waitersGone = 0;
        }
    }
    LeaveCriticalSection(&c->unblockLock);

    if (signalsLeft == 1)
    {
        // The last waiter of the notification: drop the wake-ups that nobody will take, then let
        // new waiters in.
        for (; gone > 0; --gone)
            waitForever(c->queue, "WaitForSingleObject (condition queue)");
        release(c->gate, "ReleaseSemaphore (condition gate)");
    }

    mutex.lock();
    return !timedOut;
}

void UncheckedConditionVariable::notify(bool all) noexcept
{
    ConditionRecord* c = record(impl_);
    int32_t signals = 0;

    EnterCriticalSection(&c->unblockLock);
    if (c->waitersToUnblock != 0)
    {
        // The gate is closed: a notification is in progress. Add to it.
        if (c->waitersBlocked == 0)
        {
            LeaveCriticalSection(&c->unblockLock);
            return;
        }
        if (all)
        {
            signals = c->waitersBlocked;
            c->waitersToUnblock += signals;
            c->waitersBlocked = 0;
        }
        else
        {
            signals = 1;
            c->waitersToUnblock += 1;
            c->waitersBlocked -= 1;
        }
    }
    else if (c->waitersBlocked > c->waitersGone)
    {
        waitForever(c->gate, "WaitForSingleObject (condition gate)"); // close it to new waiters
        if (c->waitersGone != 0)
        {
            c->waitersBlocked -= c->waitersGone;
            c->waitersGone = 0;
        }
        if (all)
        {
            signals = c->waitersBlocked;
            c->waitersToUnblock = signals;
            c->waitersBlocked = 0;
        }
        else
        {
            signals = 1;
            c->waitersToUnblock = 1;
            c->waitersBlocked -= 1;
        }
    }
    else
    {
        // Nobody to wake.
        LeaveCriticalSection(&c->unblockLock);
        return;
    }
    LeaveCriticalSection(&c->unblockLock);

    if (!ReleaseSemaphore(c->queue, signals, nullptr))
        syncFailure("ReleaseSemaphore (condition queue)");
}

void UncheckedConditionVariable::destroy() noexcept
{
    ConditionRecord* c = record(impl_);
    impl_ = nullptr;
    if (c == nullptr)
        return;
    CloseHandle(c->gate);
    CloseHandle(c->queue);
    DeleteCriticalSection(&c->unblockLock);
    destroyFree(c);
}

} // namespace tessix
