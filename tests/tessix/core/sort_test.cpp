/*
 * Tests timSort, a stable in-place sort driven by a three-way comparator returning negative, zero
 * or positive, with a caller-owned Vec used as merge scratch. Each element carries its key and
 * original index, and expectStableSort compares timSort's result with std::stable_sort on the same
 * items, so a misplaced key or swapped equal pair fails. The tests cover timSortMinRun's values,
 * tiny inputs, many input shapes and lengths, how far the scratch grows and whether it is reused,
 * and sorting a Vec of pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tessix/core/sort.h"

using namespace tessix;

namespace {

/// A key and the element's original position: equal keys must keep ascending positions.
struct Item
{
    int key = 0;
    int index = 0;
    // Equality compares key and index, so a result matches only with equal keys in their original
    // order.
    bool operator==(const Item& o) const { return key == o.key && index == o.index; }
};

// Three-way comparison on the key alone: ties are left to the sort's stability.
int byKey(const Item& a, const Item& b)
{
    return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
}

std::vector<Item> withIndices(const std::vector<int>& keys)
{
    std::vector<Item> items(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        items[i] = Item{keys[i], int(i)};
    return items;
}

/// Sorts with timSort and checks against the definition of a stable sort.
void expectStableSort(const std::vector<int>& keys, const std::string& what)
{
    std::vector<Item> items = withIndices(keys);
    // std::stable_sort gives the reference, keeping equal keys in original index order.
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& a, const Item& b) { return a.key < b.key; });
    Vec<Item> scratch;
    timSort(items.data(), items.size(), scratch, byKey);
    ASSERT_TRUE(items == expected) << what << " n=" << keys.size();
}

std::vector<int> randomKeys(size_t n, int distinct, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Keys drawn from 0 to distinct - 1; a small distinct gives many ties.
    std::uniform_int_distribution<int> dist(0, distinct - 1);
    std::vector<int> keys(n);
    for (int& k : keys)
        k = dist(rng);
    return keys;
}

} // namespace

TEST(TimSort, MinRunForATableOfLengths)
{
    struct Case
    {
        size_t n, minrun;
    };
    // The expected values match shifting n right until it is below 64 and adding 1 if any
    // shifted-out bit was 1: 1000 gives 62 plus 1, 4097 gives 32 plus 1, and 1024 gives 32
    // exactly.
    const Case cases[] = {{64, 32},  {65, 33},   {100, 50},  {127, 64},   {128, 32},
                          {1000, 63}, {1024, 32}, {1025, 33}, {4097, 33}, {65535, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(timSortMinRun(c.n), c.minrun) << c.n;
    // Every length from 64 to 4999 must get a minimum run between 32 and 64.
    for (size_t n = 64; n < 5000; ++n)
    {
        size_t m = timSortMinRun(n);
        ASSERT_GE(m, 32u);
        ASSERT_LE(m, 64u);
    }
}

TEST(TimSort, TinyArrays)
{
    Vec<Item> scratch;
    timSort(static_cast<Item*>(nullptr), 0, scratch, byKey);
    Item one{5, 0};
    timSort(&one, 1, scratch, byKey);
    EXPECT_EQ(one.key, 5);
    Item equal[2] = {{1, 0}, {1, 1}};
    timSort(equal, 2, scratch, byKey);
    EXPECT_EQ(equal[0].index, 0) << "equal pair is not swapped";
    Item swapped[2] = {{2, 0}, {1, 1}};
    timSort(swapped, 2, scratch, byKey);
    EXPECT_EQ(swapped[0].key, 1);
    EXPECT_EQ(scratch.capacity(), 0u) << "short arrays need no scratch";
}

TEST(TimSort, EqualZOrdersKeepTheirTreeOrder)
{
    // Keys 1, 0, 1, 0: the zeros at indices 1 and 3 come first, in that order, then the ones at 0
    // and 2.
    std::vector<Item> items = withIndices({1, 0, 1, 0});
    Vec<Item> scratch;
    timSort(items.data(), items.size(), scratch, byKey);
    EXPECT_TRUE(items == (std::vector<Item>{{0, 1}, {0, 3}, {1, 0}, {1, 2}}));
    // The same on the merge path.
    std::vector<int> keys;
    // The minimum run for 200 is 50, so these alternating keys are also checked through merging.
    for (int i = 0; i < 200; ++i)
        keys.push_back(1 - i % 2);
    expectStableSort(keys, "alternating");
}

TEST(TimSort, StableForEveryInputShapeAndLength)
{
    const size_t lengths[] = {3, 31, 63, 64, 65, 100, 127, 128, 129, 1000, 1024, 4097, 20000};
    for (size_t n : lengths)
    {
        std::vector<int> keys;
        // Keys drawn from 2^30 values are almost all distinct; five values give many ties.
        expectStableSort(randomKeys(n, 1 << 30, 7), "random distinct");
        expectStableSort(randomKeys(n, 5, 11), "few keys");
        expectStableSort(std::vector<int>(n, 3), "all equal");

        keys.resize(n);
        for (size_t i = 0; i < n; ++i)
            keys[i] = int(i);
        expectStableSort(keys, "sorted");
        for (size_t i = 0; i < n; ++i)
            keys[i] = int(n - i);
        expectStableSort(keys, "strictly descending");
        // Pairs of equal keys inside a descending stretch: reversing such a stretch as a whole
        // would swap each pair, which the index check catches.
        for (size_t i = 0; i < n; ++i)
            keys[i] = int((n - i) / 2);
        expectStableSort(keys, "descending with equal neighbours");
        for (size_t i = 0; i < n; ++i)
            keys[i] = int(i % 37);
        expectStableSort(keys, "sawtooth runs");
        for (size_t i = 0; i < n; ++i)
            keys[i] = int(i);
        keys.back() = -1;
        expectStableSort(keys, "sorted but the last is smallest");
        keys.back() = int(n) + 5;
        // Only the first key is out of place: it belongs just before the last, which is the
        // greatest.
        keys.front() = int(n) + 4;
        expectStableSort(keys, "first out of place");
        for (size_t i = 0; i < n; ++i)
            keys[i] = (i / 50) % 2 == 0 ? int(i) : int(n - i);
        expectStableSort(keys, "alternating ascending and descending runs");
        // Runs of quickly shrinking lengths: exercises the deeper collapse rules.
        size_t pos = 0;
        // Each run restarts at 0 and is half the previous plus 33: for n = 1000 the runs are 501,
        // 283, 174 and a final 42.
        size_t run = n / 2 + 1;
        while (pos < n)
        {
            for (size_t i = 0; i < run && pos < n; ++i, ++pos)
                keys[pos] = int(i);
            run = run / 2 + 33;
        }
        expectStableSort(keys, "shrinking runs");
    }
}

TEST(TimSort, ManyRandomLengths)
{
    std::mt19937 rng(99);
    // Lengths 0 to 3000; round 0 draws from a single key, so all its keys are equal.
    std::uniform_int_distribution<size_t> length(0, 3000);
    for (int round = 0; round < 60; ++round)
    {
        size_t n = length(rng);
        expectStableSort(randomKeys(n, 1 + round * 7, uint32_t(round)), "random length");
    }
}

TEST(TimSort, StrictlyDescendingBecomesOneReversedRun)
{
    // Every element is distinct, so the whole array but its last element forms one run; the
    // merge then needs scratch for the single remaining element.
    std::vector<Item> items = withIndices([] {
        std::vector<int> k(500);
        for (size_t i = 0; i < k.size(); ++i)
            k[i] = int(k.size() - i);
        return k;
    }());
    Vec<Item> scratch;
    timSort(items.data(), items.size(), scratch, byKey);
    for (size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i].key, int(i + 1));
    EXPECT_GE(scratch.capacity(), 1u);
    EXPECT_LE(scratch.capacity(), 2u) << "only the last element went through the scratch";
}

TEST(TimSort, ScratchIsReusedOnceBigEnough)
{
    Vec<Item> scratch;
    std::vector<Item> items = withIndices(randomKeys(5000, 100, 3));
    timSort(items.data(), items.size(), scratch, byKey);
    const Item* storage = scratch.ptr();
    size_t capacity = scratch.capacity();
    ASSERT_GT(capacity, 0u);
    for (int round = 0; round < 5; ++round)
    {
        // Same length with new keys: the scratch must keep its storage address and capacity.
        items = withIndices(randomKeys(5000, 100, uint32_t(10 + round)));
        timSort(items.data(), items.size(), scratch, byKey);
        EXPECT_EQ(scratch.ptr(), storage);
        EXPECT_EQ(scratch.capacity(), capacity);
    }
}

TEST(TimSort, SortsPointersAndVecs)
{
    // UI lists sort references to elements; here pointers into an array of z-orders.
    int zOrders[100];
    for (int i = 0; i < 100; ++i)
        zOrders[i] = (i * 37) % 5;
    Vec<int*> list;
    for (int& z : zOrders)
        list.pushBack(&z);
    Vec<int*> scratch;
    // *b - *a is negative when a points at the larger value, so larger z-orders come first.
    timSort(list, scratch, [](int* a, int* b) { return *b - *a; }); // descending
    for (size_t i = 1; i < list.length(); ++i)
    {
        ASSERT_GE(*list[i - 1], *list[i]);
        if (*list[i - 1] == *list[i])
        {
            ASSERT_LT(list[i - 1], list[i]) << "equal z-orders keep their order";
        }
    }
}
