#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "tessix/core/sync.h"
#include "tessix/core/thread.h"

using namespace tessix;

TEST(UncheckedMutex, IsRecursive)
{
    UncheckedMutex m;
    m.lazyThreadSafeInitialization();
    m.lock();
    m.lock();
    EXPECT_TRUE(m.tryLock());
    m.unlock();
    m.unlock();
    m.unlock();
}

TEST(UncheckedMutex, InitializingTwiceChangesNothingAndDestroyIsIdempotent)
{
    UncheckedMutex m;
    m.lazyThreadSafeInitialization();
    EXPECT_TRUE(m.isInitialized());
    m.lazyThreadSafeInitialization();
    EXPECT_TRUE(m.tryLock());
    m.unlock();
    m.destroy();
    EXPECT_FALSE(m.isInitialized());
    m.destroy();
}

namespace {

struct Race
{
    UncheckedMutex mutex;
    std::atomic<int> ready{0};
};

void initializeWhenBothReady(void* context)
{
    auto* race = static_cast<Race*>(context);
    race->ready.fetch_add(1);
    while (race->ready.load() < 2)
    {
    }
    race->mutex.lazyThreadSafeInitialization();
}

struct TryFromOtherThread
{
    UncheckedMutex* mutex = nullptr;
    bool took = false;
};

void tryLockAndReport(void* context)
{
    auto* attempt = static_cast<TryFromOtherThread*>(context);
    attempt->took = attempt->mutex->tryLock();
    if (attempt->took)
        attempt->mutex->unlock();
}

} // namespace

TEST(UncheckedMutex, ConcurrentInitializationLeavesOneMutex)
{
    for (int round = 0; round < 50; ++round)
    {
        Race race;
        Thread a, b;
        a.start(initializeWhenBothReady, &race);
        b.start(initializeWhenBothReady, &race);
        a.join();
        b.join();
        ASSERT_TRUE(race.mutex.isInitialized());
        // The survivor excludes other threads (LeakSanitizer catches a loser not freed).
        race.mutex.lock();
        TryFromOtherThread attempt{&race.mutex};
        Thread other;
        other.start(tryLockAndReport, &attempt);
        other.join();
        EXPECT_FALSE(attempt.took);
        race.mutex.unlock();
    }
}

// ---- UncheckedConditionVariable under time-outs ------------------------------------------
//
// Time-outs that race with notifications are where a condition variable's bookkeeping goes
// wrong: a waiter that leaves by time-out while a wake-up meant for it is under way must
// neither swallow a later notification nor leave a stale wake-up behind.

namespace {

// Generous limit for waits that must be woken; reaching it means a lost notification.
constexpr uint32_t kLostWakeupMs = 10000;

struct Board
{
    UncheckedMutex mutex;
    UncheckedConditionVariable cond;
    int waiting = 0;      // waiters inside a wait of the final check (guarded by mutex)
    int released = 0;     // releases granted by the final check (guarded by mutex)
    std::atomic<int> timeouts{0};
    std::atomic<int> busyWaiters{0};
    int rounds = 0;

    Board()
    {
        mutex.lazyThreadSafeInitialization();
        cond.create();
    }
};

/// Waits again and again with time-outs of 0 to 2 ms, racing the notifier.
void waitBriefly(void* context, void* index)
{
    auto* board = static_cast<Board*>(context);
    auto seed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(index)) * 7919u + 17u;
    for (int i = 0; i < board->rounds; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        board->mutex.lock();
        board->cond.wait(board->mutex, (seed >> 16) % 3);
        board->mutex.unlock();
    }
    board->busyWaiters.fetch_sub(1);
}

/// Waits until the board grants it a release; every wait counts its time-outs.
void waitForRelease(void* context)
{
    auto* board = static_cast<Board*>(context);
    board->mutex.lock();
    ++board->waiting;
    while (board->released == 0)
    {
        if (!board->cond.wait(board->mutex, kLostWakeupMs))
            board->timeouts.fetch_add(1);
    }
    --board->released;
    --board->waiting;
    board->mutex.unlock();
}

void untilWaiting(Board& board, int count)
{
    for (;;)
    {
        MutexLock hold(board.mutex);
        if (board.waiting >= count)
            return;
    }
}

/// Releases `count` fresh waiters one notification each, and checks that none of them had to
/// wait for its time-out.
void checkEveryNotificationWakesSomeone(Board& board, int count)
{
    Thread waiters[4];
    ASSERT_LE(count, 4);
    for (int i = 0; i < count; ++i)
        waiters[i].start(waitForRelease, &board);
    untilWaiting(board, count);
    for (int i = 0; i < count; ++i)
    {
        board.mutex.lock();
        ++board.released;
        board.cond.notifyOne();
        board.mutex.unlock();
    }
    for (int i = 0; i < count; ++i)
        waiters[i].join();
    EXPECT_EQ(board.timeouts.load(), 0) << count << " waiters";
}

} // namespace

TEST(UncheckedConditionVariable, TimeOutsRacingNotificationsLoseNoLaterWakeUp)
{
    Board board;
    board.rounds = 1000;
    constexpr int kRacers = 3;
    Thread racers[kRacers];
    board.busyWaiters = kRacers;
    for (uintptr_t i = 0; i < kRacers; ++i)
        racers[i].start(waitBriefly, &board, reinterpret_cast<void*>(i));
    uint32_t seed = 12345;
    while (board.busyWaiters.load() > 0)
    {
        seed = seed * 1664525u + 1013904223u;
        board.cond.notify((seed >> 20) % 4 == 0);
    }
    for (Thread& t : racers)
        t.join();

    // Whatever the bookkeeping went through, each notification now wakes a waiter.
    for (int count = 1; count <= 4; ++count)
        checkEveryNotificationWakesSomeone(board, count);
}

TEST(UncheckedConditionVariable, NotifyAllWakesOnlyThoseAlreadyWaiting)
{
    Board board;
    Thread early[2];
    for (Thread& t : early)
        t.start(waitForRelease, &board);
    untilWaiting(board, 2);
    board.mutex.lock();
    board.released = 2;
    board.cond.notifyAll();
    board.mutex.unlock();
    for (Thread& t : early)
        t.join();

    // A waiter that arrives after the notification finds nothing pending: its timed wait runs
    // out (true would only be a spurious wake-up, allowed but not expected twice in a row).
    board.mutex.lock();
    bool timedOut = false;
    for (int attempt = 0; attempt < 2 && !timedOut; ++attempt)
        timedOut = !board.cond.wait(board.mutex, 20);
    board.mutex.unlock();
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(board.timeouts.load(), 0);
}

TEST(UncheckedConditionVariable, WaiterThatTimedOutDoesNotAbsorbTheNextNotification)
{
    Board board;
    // One waiter leaves by time-out with nobody notifying.
    board.mutex.lock();
    bool timedOut = false;
    for (int attempt = 0; attempt < 3 && !timedOut; ++attempt)
        timedOut = !board.cond.wait(board.mutex, 1);
    board.mutex.unlock();
    EXPECT_TRUE(timedOut);
    // The next notification still goes to the next waiter.
    checkEveryNotificationWakesSomeone(board, 1);
}
