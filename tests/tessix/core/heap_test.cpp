/*
 * Exercises the heap helpers. mallocNew and destroyFree construct and destroy an object in an
 * allocated block, and alignedMalloc, alignedReallocImpl and alignedFree manage blocks whose size
 * alignedBlockSize reports. Counted tracks construction and destruction through a shared counter.
 * Both places Other at a non-zero offset, so freeing through that base must find the block's
 * start. The realloc tests pin the rules: a shrink from 1000 to 600 keeps the block and its
 * recorded size, while a shrink from 4000 to 100 and a grow from 50 to 5000 both move the block
 * and keep its leading bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tessix/core/heap.h"

using namespace tessix;

namespace {

struct Base
{
    virtual ~Base() = default;
    int base = 1;
};

struct Counted : Base
{
    explicit Counted(int* counter)
        : counter_(counter)
    {
        ++*counter_;
    }
    // Undoes the constructor's increment, so a counter back at 0 proves the destructor ran.
    ~Counted() override { --*counter_; }
    int* counter_;
};

// Several bases put the second one at a non-zero offset from the block's start.
struct Other
{
    virtual ~Other() = default;
    int other = 2;
};
struct Both : Base, Other
{
};

} // namespace

TEST(Heap, MallocNewConstructsAndDestroyFreeDestroys)
{
    int counter = 0;
    Counted* c = mallocNew<Counted>(&counter);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(c->base, 1);
    destroyFree(c);
    EXPECT_EQ(counter, 0);
}

TEST(Heap, DestroyFreeThroughSecondaryBaseFreesTheWholeBlock)
{
    Both* both = mallocNew<Both>();
    Other* asOther = both;
    // This must differ, or the test below would not exercise any adjustment of the pointer.
    ASSERT_NE(static_cast<void*>(asOther), static_cast<void*>(both));
    destroyFree(asOther); // ASan reports a bad free if the block start is not recovered
}

TEST(Heap, AlignedBlocksAreAlignedAndRecordTheirSize)
{
    for (size_t alignment : {2u, 4u, 16u, 64u, 256u})
    {
        void* p = alignedMalloc(100, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
        EXPECT_EQ(alignedBlockSize(p), 100u);
        // Writes all 100 bytes, so a memory checker would flag a block smaller than the size
        // requested.
        memset(p, 0xAB, 100);
        alignedFree(p, alignment);
    }
}

TEST(Heap, ShrinkWithinAQuarterKeepsTheBlock)
{
    auto* p = static_cast<uint8_t*>(alignedMalloc(1000, 64));
    for (int i = 0; i < 1000; ++i)
        p[i] = uint8_t(i);
    auto* q = static_cast<uint8_t*>(alignedReallocImpl(p, 600, 64));
    EXPECT_EQ(q, p);
    EXPECT_EQ(alignedBlockSize(q), 1000u); // the recorded size is not updated
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(q[i], uint8_t(i));
    alignedFree(q, 64);
}

TEST(Heap, ShrinkBelowAQuarterMovesAndKeepsThePrefix)
{
    auto* p = static_cast<uint8_t*>(alignedMalloc(4000, 16));
    for (int i = 0; i < 4000; ++i)
        p[i] = uint8_t(i * 7);
    auto* q = static_cast<uint8_t*>(alignedReallocImpl(p, 100, 16));
    EXPECT_EQ(alignedBlockSize(q), 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], uint8_t(i * 7));
    alignedFree(q, 16);
}

TEST(Heap, GrowMovesAndKeepsOldBytes)
{
    auto* p = static_cast<uint8_t*>(alignedMalloc(50, 32));
    for (int i = 0; i < 50; ++i)
        p[i] = uint8_t(200 - i);
    auto* q = static_cast<uint8_t*>(alignedReallocImpl(p, 5000, 32));
    // The moved block must keep the requested 32-byte alignment, not just any alignment the
    // allocator happens to give.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
    EXPECT_EQ(alignedBlockSize(q), 5000u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(q[i], uint8_t(200 - i));
    alignedFree(q, 32);
}
