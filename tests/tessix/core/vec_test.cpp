/*
 * Checks Vec's storage rules: no allocation while empty, capacity doubling on push, aligned
 * storage kept across clear and resize, moves that leave the source empty, and an unordered
 * removal.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tessix/core/vec.h"

using namespace tessix;

TEST(Vec, EmptyHasNoStorage)
{
    Vec<int> v;
    EXPECT_EQ(v.length(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.ptr(), nullptr);
}

TEST(Vec, PushGrowsToTwiceTheNeed)
{
    // Growth asks for twice the needed length: one element needs 1 and gets capacity 2, a third
    // element needs 3 and gets 6.
    Vec<int> v;
    v.pushBack(1);
    EXPECT_EQ(v.capacity(), 2u);
    v.pushBack(2);
    EXPECT_EQ(v.capacity(), 2u);
    v.pushBack(3);
    EXPECT_EQ(v.capacity(), 6u);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
}

TEST(Vec, ResizeAndClearKeepStorage)
{
    // The check below reads the second argument as a 64-byte alignment; resize(10) gives capacity
    // 20.
    Vec<float> v(0, 64);
    v.resize(10);
    EXPECT_EQ(v.capacity(), 20u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.ptr()) % 64, 0u);
    float* storage = v.ptr();
    v.clear();
    v.resize(10);
    EXPECT_EQ(v.ptr(), storage);
    // 20 fits within the capacity of 20, so the storage does not move.
    v.resize(20);
    EXPECT_EQ(v.ptr(), storage);
}

TEST(Vec, MoveTransfersOwnership)
{
    Vec<int> a;
    a.pushBack(5);
    Vec<int> b(std::move(a));
    EXPECT_EQ(a.length(), 0u);
    ASSERT_EQ(b.length(), 1u);
    EXPECT_EQ(b[0], 5);
}

TEST(Vec, RemoveAndReplaceWithLast)
{
    Vec<int> v;
    for (int i = 0; i < 4; ++i)
        v.pushBack(i);
    // The last element, 3, moves into slot 1, leaving 0, 3, 2.
    v.removeAndReplaceWithLast(1);
    ASSERT_EQ(v.length(), 3u);
    EXPECT_EQ(v[1], 3);
}
