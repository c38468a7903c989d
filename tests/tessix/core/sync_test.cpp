#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>

#include "tessix/core/sync.h"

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

void* initializeWhenBothReady(void* arg)
{
    auto* race = static_cast<Race*>(arg);
    race->ready.fetch_add(1);
    while (race->ready.load() < 2)
    {
    }
    race->mutex.lazyThreadSafeInitialization();
    return nullptr;
}

void* holdAndReport(void* arg)
{
    auto* m = static_cast<UncheckedMutex*>(arg);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(m->tryLock()));
}

} // namespace

TEST(UncheckedMutex, ConcurrentInitializationLeavesOneMutex)
{
    for (int round = 0; round < 50; ++round)
    {
        Race race;
        pthread_t a, b;
        pthread_create(&a, nullptr, initializeWhenBothReady, &race);
        pthread_create(&b, nullptr, initializeWhenBothReady, &race);
        pthread_join(a, nullptr);
        pthread_join(b, nullptr);
        ASSERT_TRUE(race.mutex.isInitialized());
        // The survivor excludes other threads (LeakSanitizer catches a loser not freed).
        race.mutex.lock();
        pthread_t other;
        void* taken = nullptr;
        pthread_create(&other, nullptr, holdAndReport, &race.mutex);
        pthread_join(other, &taken);
        EXPECT_EQ(taken, nullptr);
        race.mutex.unlock();
    }
}
