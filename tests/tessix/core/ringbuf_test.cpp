/*
 * Tests TimedFIFO, a ring of float samples that keeps every subSampling-th pushed sample and lets
 * a reader copy out the oldest ones while dropping a count derived from elapsed time.
 * TimedFIFOProbe reads and sets private counters so tests can check the held count, read index and
 * carried drop fraction. A read copies without consuming and removes only the dropped samples:
 * elapsed seconds × 1.01 × kept samples per second, with the fraction carried over. When another
 * thread holds the ring's mutex, push loses its block but still records the rate, and a read
 * returns nothing but keeps its time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "tessix/core/ringbuf.h"
#include "tessix/core/thread.h"

namespace tessix {

/// White-box access to the counters of a `TimedFIFO`.
struct TimedFIFOProbe
{
    TimedFIFO& fifo;
    int32_t count() const { return fifo.count_; }
    uint32_t readIndex() const { return fifo.readIndex_; }
    float remainder() const { return fifo.dropRemainder_; }
    float sampleRate() const { return fifo.sampleRate_.load(); }
    // Places the read index and the subsampling counter anywhere, for example just below 2^32 to
    // test wrap-around.
    void setCounters(uint32_t readIndex, uint32_t subsampleCounter)
    {
        fifo.readIndex_ = readIndex;
        fifo.subsampleCounter_ = subsampleCounter;
    }
    void setRemainder(float r) { fifo.dropRemainder_ = r; }
    // The lock that push and readOldestDataAndDropSome take; holding it from another thread makes
    // push lose its block and a read return 0.
    UncheckedMutex& mutex() { return fifo.mutex_; }
};

} // namespace tessix

using namespace tessix;

namespace {

/// Pushes input samples valued first, first + 1, ... in blocks of the given sizes.
float pushRamp(TimedFIFO& fifo, float first, const std::vector<int>& blocks, float rate)
{
    std::vector<float> block;
    float next = first;
    for (int frames : blocks)
    {
        block.resize(static_cast<size_t>(frames));
        for (float& s : block)
            s = next++;
        fifo.push(block.data(), frames, rate);
    }
    // The next unused value, so a later call continues the ramp without a gap.
    return next;
}

/// Reads everything without dropping (elapsed time 0).
std::vector<float> peekAll(TimedFIFO& fifo)
{
    std::vector<float> out(static_cast<size_t>(fifo.capacity()));
    // With elapsed 0 and keep 0 the tests expect nothing dropped, so the held samples stay for
    // later checks.
    int n = fifo.readOldestDataAndDropSome(out.data(), static_cast<int>(out.size()), 0.0, 0);
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(TimedFIFO, KeepsEverySubSamplingThInputSampleAcrossPushes)
{
    TimedFIFO fifo;
    fifo.initialize(16384, 4);
    // Input samples are valued 1, 2, 3, ... so a kept sample's value is its number.
    pushRamp(fifo, 1.0f, {3, 5, 1, 7, 2, 16, 4}, 48000.0f);
    std::vector<float> got = peekAll(fifo);
    ASSERT_EQ(got.size(), 9u); // 38 input samples
    // 38 inputs at every 4th give samples 4, 8, ..., 36, so the position in the keep cycle carries
    // across block boundaries.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], 4.0f * float(i + 1));
}

TEST(TimedFIFO, FullRingOverwritesTheOldestKeptSample)
{
    TimedFIFO fifo;
    fifo.initialize(16384, 4);
    TimedFIFOProbe probe{fifo};
    // 65536 inputs at every 4th fill all 16384 slots exactly, from sample 4 to 65536, with the
    // read index back at 0.
    pushRamp(fifo, 1.0f, {65536}, 48000.0f);
    EXPECT_EQ(probe.count(), 16384);
    EXPECT_EQ(probe.readIndex(), 0u);
    // Eight more inputs keep 65540 and 65544, each replacing the oldest kept sample while the
    // count stays at capacity.
    pushRamp(fifo, 65537.0f, {8}, 48000.0f);
    EXPECT_EQ(probe.count(), 16384);
    std::vector<float> got = peekAll(fifo);
    ASSERT_EQ(got.size(), 16384u);
    EXPECT_EQ(got.front(), 12.0f); // samples 4 and 8 were overwritten
    EXPECT_EQ(got.back(), 65544.0f);
    for (size_t i = 1; i < got.size(); ++i)
        ASSERT_EQ(got[i] - got[i - 1], 4.0f);
}

TEST(TimedFIFO, SizesAreRoundedUpToPowersOfTwo)
{
    struct Case
    {
        int capacity, subSampling, expectCapacity, expectKeptOf64;
    };
    // Both sizes round up to powers of two, at least 1: subSampling 3 becomes 4 and keeps 16 of
    // 64, subSampling 2 keeps 32 but only 8 slots exist, and 0 or negative becomes 1.
    const Case cases[] = {
        {16384, 4, 16384, 16},
        {1000, 3, 1024, 16},
        {1, 1, 1, 1}, // one slot: only the newest survives
        {0, 0, 1, 1},
        {-5, -2, 1, 1},
        {5, 2, 8, 8},
    };
    for (const Case& c : cases)
    {
        TimedFIFO fifo;
        fifo.initialize(c.capacity, c.subSampling);
        EXPECT_EQ(fifo.capacity(), c.expectCapacity);
        pushRamp(fifo, 1.0f, {64}, 48000.0f);
        std::vector<float> got = peekAll(fifo);
        EXPECT_EQ(static_cast<int>(got.size()), c.expectKeptOf64) << c.capacity;
        ASSERT_FALSE(got.empty());
        // The newest input is kept in every case, since 64 is a multiple of each rounded
        // subSampling.
        EXPECT_EQ(got.back(), 64.0f);
    }
}

namespace {

struct DropCase
{
    const char* name;
    int held;           // samples in the ring before the read (subSampling 1)
    int outputLength;
    int samplesToKeep;
    float sampleRate;
    double elapsed;     // seconds passed to the read
    float remainderIn;  // carried fraction before the read
    int expectCopied;
    int expectHeldAfter;
    float expectRemainder;
};

// Lets GoogleTest print a case by its name in failure messages.
void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimedFIFODrop : public ::testing::TestWithParam<DropCase>
{
};

} // namespace

TEST_P(TimedFIFODrop, CopiesTheOldestAndDropsByElapsedTime)
{
    const DropCase& c = GetParam();
    TimedFIFO fifo;
    // subSampling 1 and more slots than any case holds, so held equals pushed and nothing is
    // overwritten.
    fifo.initialize(1024, 1);
    TimedFIFOProbe probe{fifo};
    pushRamp(fifo, 1.0f, {c.held}, c.sampleRate);
    probe.setRemainder(c.remainderIn);
    std::vector<float> out(static_cast<size_t>(c.outputLength), -1.0f);
    int n = fifo.readOldestDataAndDropSome(out.data(), c.outputLength, c.elapsed,
                                           c.samplesToKeep);
    EXPECT_EQ(n, c.expectCopied);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(out[i], float(i + 1)) << "the oldest samples, in order";
    // Reading copies but does not remove, so the held count falls only by the dropped samples.
    EXPECT_EQ(probe.count(), c.expectHeldAfter);
    EXPECT_NEAR(probe.remainder(), c.expectRemainder, 1e-3f);
    // What remains is the newest `expectHeldAfter` samples.
    std::vector<float> rest = peekAll(fifo);
    ASSERT_EQ(static_cast<int>(rest.size()), c.expectHeldAfter);
    if (!rest.empty())
    {
        // Drops take the oldest samples, so the newest pushed sample is still last.
        EXPECT_EQ(rest.back(), float(c.held));
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// In the cases below a long time is capped: 500 held with 354 to keep leaves 353 and clears the
// fraction, while infinite time, zero or negative time, and a NaN or negative rate drop nothing.
constexpr double kInf = std::numeric_limits<double>::infinity();

// 1000 Hz, so the elapsed time x 1.01 x 1000 is the number of samples to drop.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimedFIFODrop,
    ::testing::Values(
        // 0.1055 s x 1.01 = 106.555 samples: 106 dropped, .555 carried
        DropCase{"fraction", 500, 354, 354, 1000.0f, 0.1055, 0.0f, 354, 394, 0.555f},
        DropCase{"carry", 500, 354, 354, 1000.0f, 0.1055, 0.5f, 354, 393, 0.055f},
        // 100 held into 354: keep = min(354, 99), so at most 1 is dropped
        DropCase{"fewerThanKept", 100, 354, 354, 1000.0f, 10.0, 0.0f, 100, 99, 0.0f},
        DropCase{"clampToKeep", 500, 354, 354, 1000.0f, 10.0, 0.0f, 354, 353, 0.0f},
        DropCase{"keepNone", 50, 10, 0, 1000.0f, 0.0302, 0.0f, 10, 20, 0.502f},
        DropCase{"dropAll", 50, 10, 0, 1000.0f, 10.0, 0.0f, 10, 0, 0.0f},
        DropCase{"negativeKeep", 50, 10, -5, 1000.0f, 10.0, 0.0f, 10, 0, 0.0f},
        DropCase{"single", 1, 354, 354, 1000.0f, 10.0, 0.0f, 1, 0, 0.0f},
        DropCase{"noTime", 500, 354, 354, 1000.0f, 0.0, 0.0f, 354, 500, 0.0f},
        DropCase{"negativeTime", 500, 354, 354, 1000.0f, -3.0, 0.0f, 354, 500, 0.0f},
        DropCase{"hugeTime", 500, 354, 354, 1000.0f, 1.0e300, 0.0f, 354, 353, 0.0f},
        DropCase{"infiniteTimeIgnored", 500, 354, 354, 1000.0f, kInf, 0.0f, 354, 500, 0.0f},
        DropCase{"nanRate", 500, 354, 354, kNaN, 1.0, 0.0f, 354, 500, 0.0f},
        DropCase{"negativeRate", 500, 354, 354, -1000.0f, 1.0, 0.0f, 354, 500, 0.0f}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST(TimedFIFO, EmptyRingReadsNothingButKeepsTheTime)
{
    TimedFIFO fifo;
    fifo.initialize(1024, 1);
    TimedFIFOProbe probe{fifo};
    float out[16];
    // The ring is empty, so nothing is copied, but the 0.0505 s is kept and added to the next
    // read.
    EXPECT_EQ(fifo.readOldestDataAndDropSome(out, 16, 0.0505, 0), 0);
    pushRamp(fifo, 1.0f, {200}, 1000.0f);
    // 0.0505 + 0.0505 s x 1.01 x 1000 = 102.01: both reads' time counts.
    EXPECT_EQ(fifo.readOldestDataAndDropSome(out, 16, 0.0505, 0), 16);
    // 102 of 200 dropped leaves 98; the 16 copied samples stay held.
    EXPECT_EQ(probe.count(), 200 - 102);
}

namespace {

struct LockHolder
{
    UncheckedMutex* mutex;
    UncheckedSemaphore locked;
    UncheckedSemaphore release;
};

void holdLock(void* context)
{
    auto* h = static_cast<LockHolder*>(context);
    h->mutex->lock();
    // Signals only after the lock is taken, so the push and read below surely meet a held mutex.
    h->locked.post();
    h->release.wait();
    h->mutex->unlock();
}

} // namespace

TEST(TimedFIFO, BusyLockDropsTheWriteAndDelaysTheRead)
{
    TimedFIFO fifo;
    fifo.initialize(1024, 1);
    TimedFIFOProbe probe{fifo};
    pushRamp(fifo, 1.0f, {300}, 1000.0f);

    LockHolder h{&probe.mutex(), {}, {}};
    h.locked.create(0);
    h.release.create(0);
    Thread other;
    other.start(holdLock, &h);
    h.locked.wait();

    float block[4] = {9, 9, 9, 9};
    fifo.push(block, 4, 2000.0f);
    EXPECT_EQ(probe.count(), 300) << "the block is dropped";
    EXPECT_EQ(probe.sampleRate(), 2000.0f) << "the rate is still recorded";
    float out[16];
    // The read also finds the lock busy: it copies nothing and keeps its 0.0505 s for the next
    // read.
    EXPECT_EQ(fifo.readOldestDataAndDropSome(out, 16, 0.0505, 0), 0);

    h.release.post();
    other.join();
    // 2 x 0.0505 x 1.01 x 2000 = 204.02 samples for both reads' time.
    EXPECT_EQ(fifo.readOldestDataAndDropSome(out, 16, 0.0505, 0), 16);
    // 96 held: the 2000 Hz rate recorded by the dropped push, not the earlier 1000 Hz, set the
    // drop count.
    EXPECT_EQ(probe.count(), 300 - 204);
    EXPECT_EQ(out[0], 1.0f);
}

TEST(TimedFIFO, SixtyHertzReaderFollowsAFortyEightKilohertzWriter)
{
    TimedFIFO fifo;
    fifo.initialize(16384, 4);
    TimedFIFOProbe probe{fifo};
    pushRamp(fifo, 1.0f, {65536}, 48000.0f);
    std::vector<float> out(354);
    std::vector<int> frame(1, 800); // 48000 / 60 input samples between two reads
    int64_t dropped = 0;
    float next = 65537.0f;
    const int reads = 60;
    for (int i = 0; i < reads; ++i)
    {
        next = pushRamp(fifo, next, frame, 48000.0f);
        int afterPush = probe.count();
        // Drops count kept samples: 48000 Hz at subSampling 4 is 12000 per second, so 1/60 s drops
        // 202 on average while each frame adds 200, and the full ring stays far above 354.
        ASSERT_EQ(fifo.readOldestDataAndDropSome(out.data(), 354, 1.0 / 60.0, 354), 354);
        dropped += afterPush - probe.count();
    }
    // 12000 x 1.01 / 60 = 202 per read on average, fractions carried.
    EXPECT_NEAR(double(dropped), 202.0 * reads, 1.0);
}

TEST(TimedFIFO, CountersWrapWithoutLosingOrder)
{
    TimedFIFO fifo;
    fifo.initialize(8, 4);
    TimedFIFOProbe probe{fifo};
    // As after about 6 hours of 192 kHz input.
    probe.setCounters(0xFFFFFFF0u, 0xFFFFFFF0u);
    // The kept inputs are still 4, 8, ..., 20, five samples, with both counters starting just
    // below 2^32.
    pushRamp(fifo, 1.0f, {20}, 1000.0f);
    std::vector<float> got = peekAll(fifo);
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], 4.0f * float(i + 1));
    // Overfill across the read index wrap: the newest 8 kept samples stay in order.
    pushRamp(fifo, 21.0f, {100}, 1000.0f);
    // Thirty samples were kept in all (4 to 120); only the newest eight, 92 to 120, remain after
    // 22 overwrites carried the read index past 2^32.
    got = peekAll(fifo);
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], 4.0f * float(23 + i));
    EXPECT_LT(probe.readIndex(), 0x100u) << "the read index wrapped";
    // Dropping across the wrap keeps the rest readable.
    float out[8];
    // 1000 Hz at subSampling 4 is 250 kept samples per second; 0.004 s × 1.01 × 250 = 1.01, so one
    // sample is dropped.
    EXPECT_EQ(fifo.readOldestDataAndDropSome(out, 8, 0.0040, 0), 8); // 1.01 samples
    EXPECT_EQ(probe.count(), 7);
    got = peekAll(fifo);
    EXPECT_EQ(got.front(), 96.0f);
}

TEST(TimedFIFO, UninitializedOrEmptyCallsAreHarmless)
{
    TimedFIFO fifo;
    float samples[4] = {1, 2, 3, 4};
    // A push to a FIFO that was never initialized is ignored, and reading it yields 0.
    fifo.push(samples, 4, 44100.0f);
    float out[4];
    EXPECT_EQ(fifo.readOldestDataAndDropSome(out, 4, 1.0, 2), 0);
    fifo.initialize(64, 1);
    fifo.push(nullptr, 4, 44100.0f);
    fifo.push(samples, -1, 44100.0f);
    // A null output or a zero output length copies nothing, like the null block and negative
    // length pushed above.
    EXPECT_EQ(fifo.readOldestDataAndDropSome(nullptr, 4, 1.0, 2), 0);
    EXPECT_EQ(fifo.readOldestDataAndDropSome(out, 0, 1.0, 2), 0);
    EXPECT_EQ(fifo.capacity(), 64);
}

namespace {

struct Writer
{
    TimedFIFO* fifo;
    // Atomic because the reader thread polls it while the writer increments it.
    std::atomic<int> blocks{0};
    int total = 0;
};

void writeBlocks(void* context)
{
    auto* w = static_cast<Writer*>(context);
    float block[64];
    float next = 1.0f;
    for (int b = 0; b < w->total; ++b)
    {
        for (float& s : block)
            s = next++;
        // Values rise by one across all blocks, so the reader must see increasing multiples of 4.
        w->fifo->push(block, 64, 48000.0f);
        w->blocks.fetch_add(1);
    }
}

} // namespace

TEST(TimedFIFO, ConcurrentWriterAndReaderSeeIncreasingSamples)
{
    TimedFIFO fifo;
    fifo.initialize(1024, 4);
    Writer w{&fifo, {}, 3000};
    Thread writer;
    writer.start(writeBlocks, &w);
    std::vector<float> out(354);
    int reads = 0;
    // Reads continue until the writer has pushed every block and at least ten reads have happened.
    while (w.blocks.load() < w.total || reads < 10)
    {
        int n = fifo.readOldestDataAndDropSome(out.data(), 354, 0.001, 100);
        for (int i = 1; i < n; ++i)
            ASSERT_GT(out[i], out[i - 1]);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(std::fmod(out[i], 4.0f), 0.0f);
        ++reads;
    }
    writer.join();
}
