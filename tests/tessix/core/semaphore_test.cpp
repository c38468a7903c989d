/*
 * Tests the counting semaphore and the condition variable that threads started with Thread use to
 * hand off work. Semaphore tests check that create sets the count, tryWait takes exactly that
 * many, each post from another thread is taken once, and destroy can repeat. Condition-variable
 * tests park threads in a Gate, a mutex-guarded flag with a waiter count, open it with notifyAll
 * or notifyOne, and check that an unnotified timed wait returns false with the mutex held again.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "tessix/core/sync.h"
#include "tessix/core/thread.h"

using namespace tessix;

// Generous limit for waits that must be woken; reaching it means a lost notification.
constexpr uint32_t kLostWakeupMs = 10000;

TEST(UncheckedSemaphore, TakesExactlyItsCountThenRefuses)
{
    const uint32_t counts[] = {0, 1, 3, 17};
    for (uint32_t initial : counts)
    {
        UncheckedSemaphore sem;
        EXPECT_FALSE(sem.isCreated());
        sem.create(initial);
        EXPECT_TRUE(sem.isCreated());
        // tryWait succeeds exactly initial times, then refuses without blocking.
        for (uint32_t i = 0; i < initial; ++i)
            EXPECT_TRUE(sem.tryWait()) << initial << " " << i;
        EXPECT_FALSE(sem.tryWait()) << initial;
        // Two posts: wait takes one at once, tryWait the other, and the count is back to 0.
        sem.post();
        sem.post();
        sem.wait(); // a count is there: does not block
        EXPECT_TRUE(sem.tryWait());
        EXPECT_FALSE(sem.tryWait());
        sem.destroy();
        EXPECT_FALSE(sem.isCreated());
        // A second destroy on a destroyed semaphore must be accepted.
        sem.destroy();
    }
}

TEST(UncheckedSemaphore, RecreatingStartsFromTheNewCount)
{
    UncheckedSemaphore sem;
    sem.create(5);
    // Creating again replaces the count 5 with 1, so only one tryWait succeeds.
    sem.create(1);
    EXPECT_TRUE(sem.tryWait());
    EXPECT_FALSE(sem.tryWait());
}

namespace {

struct PingPong
{
    // Each semaphore carries one side's turn: main posts toWorker, the worker posts toMain, so
    // only one thread touches value at a time.
    UncheckedSemaphore toWorker;
    UncheckedSemaphore toMain;
    int rounds = 0;
    int value = 0; // handed back and forth; each side adds one per round
};

void pingPongWorker(void* context)
{
    auto* p = static_cast<PingPong*>(context);
    for (int i = 0; i < p->rounds; ++i)
    {
        p->toWorker.wait();
        ++p->value;
        p->toMain.post();
    }
}

} // namespace

TEST(UncheckedSemaphore, HandsWorkBackAndForthBetweenThreads)
{
    PingPong p;
    p.rounds = 2000;
    p.toWorker.create(0);
    p.toMain.create(0);
    Thread worker;
    worker.start(pingPongWorker, &p);
    for (int i = 0; i < p.rounds; ++i)
    {
        ++p.value;
        p.toWorker.post();
        p.toMain.wait();
        // Both sides added one in round i, so value is 2(i + 1); a skipped or doubled turn breaks
        // this.
        ASSERT_EQ(p.value, 2 * (i + 1));
    }
    worker.join();
    EXPECT_FALSE(p.toMain.tryWait());
}

namespace {

struct Counting
{
    UncheckedSemaphore sem;
    int posts = 0;
};

void postMany(void* context)
{
    auto* c = static_cast<Counting*>(context);
    for (int i = 0; i < c->posts; ++i)
        c->sem.post();
}

} // namespace

TEST(UncheckedSemaphore, EveryPostFromOtherThreadsIsTakenOnce)
{
    Counting c;
    c.posts = 5000;
    c.sem.create(0);
    Thread producers[3];
    for (Thread& t : producers)
        t.start(postMany, &c);
    // Takes all 15000 posts; a lost post would leave this wait blocked, since it has no time-out.
    for (int i = 0; i < 3 * c.posts; ++i)
        c.sem.wait();
    for (Thread& t : producers)
        t.join();
    EXPECT_FALSE(c.sem.tryWait());
}

// ---- UncheckedConditionVariable --------------------------------------------------------

namespace {

struct Gate
{
    UncheckedMutex mutex;
    UncheckedConditionVariable cond;
    int waiting = 0;
    bool open = false;
    std::atomic<int> passed{0};
    std::atomic<int> timeouts{0};

    Gate()
    {
        // The mutex is initialized before any thread locks it, and the condition variable created
        // before any wait.
        mutex.lazyThreadSafeInitialization();
        cond.create();
    }
};

void waitAtGate(void* context)
{
    auto* g = static_cast<Gate*>(context);
    g->mutex.lock();
    ++g->waiting;
    // The loop rechecks open because a wait can return without it being set, early or on time-out.
    while (!g->open)
    {
        // A false result is a time-out after kLostWakeupMs; the tests expect none.
        if (!g->cond.wait(g->mutex, kLostWakeupMs))
            g->timeouts.fetch_add(1);
    }
    g->mutex.unlock();
    g->passed.fetch_add(1);
}

// Waits until `count` threads are inside the condition wait (they count themselves under the
// mutex, which the wait then releases atomically).
void untilWaiting(Gate& g, int count)
{
    for (;;)
    {
        g.mutex.lock();
        int n = g.waiting;
        g.mutex.unlock();
        if (n >= count)
            return;
    }
}

} // namespace

TEST(UncheckedConditionVariable, NotifyAllWakesEveryBlockedWaiter)
{
    Gate g;
    Thread waiters[3];
    for (Thread& t : waiters)
        t.start(waitAtGate, &g);
    untilWaiting(g, 3);
    g.mutex.lock();
    // open is set under the mutex, so a waiter cannot test it and then miss the notification.
    g.open = true;
    g.cond.notifyAll();
    g.mutex.unlock();
    for (Thread& t : waiters)
        t.join();
    EXPECT_EQ(g.passed.load(), 3);
    EXPECT_EQ(g.timeouts.load(), 0);
}

TEST(UncheckedConditionVariable, NotifyOneWakesWaitersOneByOne)
{
    Gate g;
    Thread waiters[3];
    for (Thread& t : waiters)
        t.start(waitAtGate, &g);
    untilWaiting(g, 3);
    g.mutex.lock();
    g.open = true;
    // Here the mutex is released before notifying; open is already set, so any waiter that wakes
    // leaves the loop.
    g.mutex.unlock();
    // Each woken waiter leaves without passing the wake-up on, so three notifications are
    // needed; extra ones with nobody waiting do nothing.
    for (int i = 0; i < 3; ++i)
        g.cond.notifyOne();
    for (Thread& t : waiters)
        t.join();
    EXPECT_EQ(g.passed.load(), 3);
    g.cond.notifyOne();
}

namespace {

struct Holder
{
    UncheckedMutex* mutex;
    std::atomic<int> took{-1};
};

void tryTakeFromOtherThread(void* context)
{
    auto* h = static_cast<Holder*>(context);
    // tryLock from another thread shows whether the mutex is currently held, without blocking.
    bool took = h->mutex->tryLock();
    if (took)
        h->mutex->unlock();
    h->took = took ? 1 : 0;
}

} // namespace

TEST(UncheckedConditionVariable, TimedWaitWithoutNotifyReturnsFalseHoldingTheMutex)
{
    UncheckedMutex mutex;
    mutex.lazyThreadSafeInitialization();
    UncheckedConditionVariable cond;
    cond.create();
    // A notification with nobody waiting is not remembered.
    cond.notifyOne();
    cond.notifyAll();
    mutex.lock();
    // A spurious wake-up may end a wait early with true; a real time-out must come.
    bool timedOut = false;
    for (int attempt = 0; attempt < 20 && !timedOut; ++attempt)
        timedOut = !cond.wait(mutex, 5);
    EXPECT_TRUE(timedOut);
    // After the timed-out wait the mutex must be held again, so another thread's tryLock fails.
    Holder h{&mutex};
    Thread other;
    other.start(tryTakeFromOtherThread, &h);
    other.join();
    EXPECT_EQ(h.took.load(), 0);
    mutex.unlock();
    // The same Thread object is started again after join; with the mutex released, tryLock now
    // succeeds.
    other.start(tryTakeFromOtherThread, &h);
    other.join();
    EXPECT_EQ(h.took.load(), 1);
}

TEST(UncheckedConditionVariable, CreateAndDestroyAreRepeatable)
{
    UncheckedConditionVariable cond;
    EXPECT_FALSE(cond.isCreated());
    cond.create();
    cond.create();
    EXPECT_TRUE(cond.isCreated());
    cond.destroy();
    cond.destroy();
    EXPECT_FALSE(cond.isCreated());
}
