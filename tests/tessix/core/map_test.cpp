/*
 * Exercises an ordered map built on a red-black tree, checking both the map's answers and the raw
 * tree behind it. checkTree reads the tree through map.tree(), walks it from the root with the
 * sentinel as the root's parent, and checks colours, parent links, child-to-parent key order,
 * equal black heights, the node count against length(), first() against the leftmost node and the
 * depth bound. The tests insert with opIndexAssign, which takes the value first and the key
 * second, and remove by key or the greatest key, running checkTree between steps. The random test
 * mirrors every operation in a std::map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "tessix/core/map.h"

using namespace tessix;

namespace {

using IntMap = Map<int, int>;
using Node = RBNode<int, int>;

/// Checks every red-black and linking rule below `node`; returns its black height, or -1
/// after a failure has been recorded.
template <class N>
int checkSubtree(const N* node, const N* parent, const N* sentinel, uint64_t& count)
{
    // A null child stands for a black leaf and counts 1, so a lone black node reports 2 and a lone
    // red node 1.
    if (node == nullptr)
        return 1;
    // Each reached node is counted once; checkTree compares the total with the tree's stored
    // length, which catches nodes missing from the links.
    ++count;
    // Each node must point back at the node it was reached from; for the root that is the
    // sentinel, which checkTree passes as both parent and sentinel.
    EXPECT_EQ(node->parent, parent);
    EXPECT_NE(node, sentinel);
    if (node->color == N::kRed)
    {
        EXPECT_FALSE(node->left != nullptr && node->left->color == N::kRed) << "red-red";
        EXPECT_FALSE(node->right != nullptr && node->right->color == N::kRed) << "red-red";
    }
    if (node->left != nullptr)
    {
        // Only each child is compared with its own parent; the full in-order sequence is compared
        // with a std::map in the random test through keysInOrder.
        EXPECT_TRUE(node->left->pair.key < node->pair.key);
    }
    if (node->right != nullptr)
    {
        EXPECT_TRUE(node->pair.key < node->right->pair.key);
    }
    int leftHeight = checkSubtree(node->left, node, sentinel, count);
    int rightHeight = checkSubtree(node->right, node, sentinel, count);
    EXPECT_EQ(leftHeight, rightHeight) << "black heights differ";
    // A mismatch or a -1 from below is passed up as -1, so heights above a broken subtree are not
    // taken as meaningful.
    if (leftHeight < 0 || leftHeight != rightHeight)
        return -1;
    // Only black nodes add to the black height: a black node with two red children gets 1 from
    // each side and returns 2.
    return leftHeight + (node->color == N::kBlack ? 1 : 0);
}

template <class N>
int depthOf(const N* node)
{
    if (node == nullptr)
        return 0;
    int l = depthOf(node->left);
    int r = depthOf(node->right);
    return 1 + (l > r ? l : r);
}

/// All invariants of a map's tree: red-black rules, links, order, first, length, depth.
template <class K, class V>
void checkTree(const Map<K, V>& map)
{
    const auto* tree = map.tree();
    // A map that has never held a key has no tree object at all, so only its length can be
    // checked.
    if (tree == nullptr)
    {
        EXPECT_EQ(map.length(), 0u);
        return;
    }
    const auto* sentinel = tree->sentinel();
    const auto* root = tree->root();
    EXPECT_EQ(sentinel->right, nullptr);
    // Once every key is removed the tree object remains, with a null root and first() pointing at
    // the sentinel.
    if (root == nullptr)
    {
        EXPECT_EQ(tree->first(), sentinel);
        EXPECT_EQ(tree->length(), 0u);
        return;
    }
    using N = RBNode<K, V>;
    EXPECT_EQ(root->color, N::kBlack) << "black root";
    uint64_t count = 0;
    checkSubtree(root, sentinel, sentinel, count);
    EXPECT_EQ(count, tree->length());
    // first() must be the leftmost node, the smallest key under the map's order; leftmost takes a
    // non-const node, hence the cast.
    EXPECT_EQ(tree->first(), N::leftmost(const_cast<N*>(root)));
    // The depth, counted in nodes, must stay within 2·log2(n+1): 1000 keys give 2·log2(1001) ≈
    // 19.93, so at most 19 levels.
    double bound = 2.0 * std::log2(double(count) + 1.0);
    EXPECT_LE(depthOf(root), bound);
}

std::vector<int> keysInOrder(const IntMap& map)
{
    std::vector<int> keys;
    for (auto& pair : map)
        keys.push_back(pair.key);
    return keys;
}

} // namespace

TEST(Map, EmptyMapHasNoTreeAndNothingToFind)
{
    IntMap map;
    EXPECT_EQ(map.tree(), nullptr);
    EXPECT_EQ(map.length(), 0u);
    EXPECT_EQ(map.find(3), nullptr);
    EXPECT_FALSE(map.remove(3));
    map.removeBack();
    EXPECT_TRUE(map.begin() == map.end());
}

TEST(Map, AssigningAnExistingKeyReplacesItsValue)
{
    IntMap map;
    // opIndexAssign takes the value first and the key second: this stores key 1 with value 10.
    map.opIndexAssign(10, 1);
    map.opIndexAssign(20, 2);
    EXPECT_EQ(map.length(), 2u);
    const int* before = map.find(1);
    map.opIndexAssign(11, 1);
    EXPECT_EQ(map.length(), 2u);
    ASSERT_NE(map.find(1), nullptr);
    EXPECT_EQ(*map.find(1), 11);
    EXPECT_EQ(map.find(1), before) << "the value stays in its node";
    EXPECT_EQ(*map.find(2), 20);
    map.opIndexAssign(30, 3);
    EXPECT_EQ(map.length(), 3u);
}

TEST(Map, AscendingInsertsStayBalancedWithFirstAtTheSmallest)
{
    IntMap map;
    // Ascending keys would build a chain 1000 deep in a tree that never rebalanced, so the depth
    // bound in checkTree shows that rotations happen.
    for (int k = 0; k < 1000; ++k)
    {
        map.opIndexAssign(k * 2, k);
        ASSERT_EQ(map.begin()->key, 0);
        // checkTree walks the whole tree, so it runs only at k = 0, 97, 194, ... and once after
        // the loop.
        if (k % 97 == 0)
            checkTree(map);
    }
    checkTree(map);
    IntMap descending;
    for (int k = 1000; k > 0; --k)
    {
        descending.opIndexAssign(k, k);
        ASSERT_EQ(descending.begin()->key, k) << "a new smallest key becomes first";
    }
    checkTree(descending);
}

TEST(Map, RandomInsertsAndRemovesKeepEveryInvariant)
{
    // A fixed seed makes the run repeatable; keys 0 to 499 collide often, so assignments replace
    // values and removals often find their key.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> key(0, 499);
    std::uniform_int_distribution<int> op(0, 9);
    IntMap map;
    std::map<int, int> reference;
    for (int step = 0; step < 20000; ++step)
    {
        int k = key(rng);
        // Choices 0 to 4 assign (half the steps), 5 to 8 remove by key, and 9 removes the greatest
        // key.
        int choice = op(rng);
        if (choice < 5)
        {
            // The step number is the value, so the final lookups can tell whether the last write
            // to each key was kept.
            map.opIndexAssign(step, k);
            reference[k] = step;
        }
        else if (choice < 9)
        {
            bool had = reference.erase(k) != 0;
            EXPECT_EQ(map.remove(k), had);
        }
        else if (!reference.empty())
        {
            map.removeBack();
            reference.erase(std::prev(reference.end()));
        }
        ASSERT_EQ(map.length(), reference.size());
        if (step % 250 == 0)
        {
            checkTree(map);
            // Stops at the first failing checkpoint and names its step, instead of carrying a
            // broken tree through the remaining steps.
            ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;
            std::vector<int> expected;
            for (auto& kv : reference)
                expected.push_back(kv.first);
            ASSERT_EQ(keysInOrder(map), expected);
        }
    }
    // Every possible key is looked up: absent keys must give null and present ones the value from
    // their last assignment.
    for (int k = 0; k < 500; ++k)
    {
        auto it = reference.find(k);
        const int* v = map.find(k);
        if (it == reference.end())
            EXPECT_EQ(v, nullptr);
        else
            EXPECT_TRUE(v != nullptr && *v == it->second);
    }
}

TEST(Map, RemovingDownToEmptyAndRefilling)
{
    IntMap map;
    for (int k : {5, 3, 8, 1, 4, 7, 9})
        map.opIndexAssign(k * 10, k);
    for (int k : {3, 5, 9, 1, 8, 7, 4})
    {
        EXPECT_TRUE(map.remove(k));
        checkTree(map);
    }
    EXPECT_EQ(map.length(), 0u);
    EXPECT_TRUE(map.begin() == map.end());
    map.opIndexAssign(1, 2);
    EXPECT_EQ(map.begin()->key, 2);
    checkTree(map);
}

TEST(Map, RemoveBackTakesTheGreatest)
{
    IntMap map;
    for (int k : {4, 2, 6, 1, 3, 5, 7})
        map.opIndexAssign(k, k);
    for (int expectedMax = 7; expectedMax >= 1; --expectedMax)
    {
        std::vector<int> keys = keysInOrder(map);
        ASSERT_EQ(keys.back(), expectedMax);
        map.removeBack();
        checkTree(map);
    }
    EXPECT_EQ(map.length(), 0u);
}

TEST(Map, RemovingReturnsTheInOrderSuccessor)
{
    // Works on the tree directly, allocated with mallocNew and released with destroyFree, to reach
    // _add and removeNode.
    RedBlackTree<int, int>* tree = mallocNew<RedBlackTree<int, int>>();
    for (int k = 0; k < 50; ++k)
        tree->_add(MapPair<int, int>{k * 3, k});
    auto added = tree->_add(MapPair<int, int>{9, 77});
    EXPECT_FALSE(added.first) << "no duplicate keys";
    EXPECT_EQ(added.second->pair.value, 3) << "the existing node, unchanged";
    for (int k : {30, 0, 147, 75})
    {
        // removeNode returns the in-order successor: removing 30 gives 33, 0 gives 3, 75 gives 78,
        // and 147, the greatest, gives the sentinel.
        auto* next = tree->removeNode(tree->find(k));
        if (k == 147)
            EXPECT_EQ(next, tree->sentinel());
        else
            EXPECT_EQ(next->pair.key, k + 3);
    }
    EXPECT_EQ(tree->first()->pair.key, 3);
    EXPECT_EQ(tree->length(), 46u);
    destroyFree(tree);
}

namespace {

/// A composite key ordered field by field, like the glyph cache's.
struct GlyphKey
{
    float scale = NAN;
    float yShift = NAN;
    uint32_t codepoint = 0xFFFF;
    float xShift = NAN;

    // Compares scale, then yShift, then codepoint, then xShift; a later field decides only when
    // every earlier one is equal.
    bool operator<(const GlyphKey& o) const
    {
        if (scale != o.scale)
            return scale < o.scale;
        if (yShift != o.yShift)
            return yShift < o.yShift;
        if (codepoint != o.codepoint)
            return codepoint < o.codepoint;
        return xShift < o.xShift;
    }
};

} // namespace

TEST(Map, CompositeKeysOrderFieldByField)
{
    Map<GlyphKey, int> map;
    // The 0.5 scale key sorts first; the other two tie on scale and yShift, so codepoint 65 puts
    // value 2 before value 1 even though its xShift is larger.
    map.opIndexAssign(1, GlyphKey{1.0f, 0.0f, 66, 0.0f});
    map.opIndexAssign(2, GlyphKey{1.0f, 0.0f, 65, 0.875f});
    map.opIndexAssign(3, GlyphKey{0.5f, 0.25f, 90, 0.0f});
    std::vector<int> order;
    for (auto& pair : map)
        order.push_back(pair.value);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    ASSERT_NE(map.find(GlyphKey{1.0f, 0.0f, 65, 0.875f}), nullptr);
    // A key that differs only in xShift is a different key: lookup treats keys as equal only when
    // neither is less than the other.
    EXPECT_EQ(map.find(GlyphKey{1.0f, 0.0f, 65, 0.5f}), nullptr);
}

namespace {

struct Greater
{
    bool operator()(int a, int b) const { return a > b; }
};

} // namespace

TEST(Map, CustomOrderDecidesIteration)
{
    Map<int, int, Greater> map;
    for (int k : {3, 9, 1, 7})
        map.opIndexAssign(k, k);
    std::vector<int> keys;
    for (auto& pair : map)
        keys.push_back(pair.key);
    EXPECT_EQ(keys, (std::vector<int>{9, 7, 3, 1}));
}
