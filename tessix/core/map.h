#pragma once
/// `Map`: an ordered map with unique keys over a red-black tree whose nodes live on the C heap.
/// The tree hangs below a sentinel end node: the sentinel's left child is the root, it counts
/// as greater than every element and it is where in-order walks end. Nodes never move their
/// key-value pair, so a pointer to a value stays valid until its element is removed.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "tessix/core/heap.h"

namespace tessix {

/// The default key order: `a < b`.
struct DefaultLess
{
    template <class K>
    bool operator()(const K& a, const K& b) const noexcept
    {
        return a < b;
    }
};

/// One element of a `Map`: the key, then the value. Elements are ordered by key alone.
template <class K, class V>
struct MapPair
{
    K key{};
    V value{};
};

/// A tree node: links, the pair, and the colour. A new node is red with no children.
template <class K, class V>
struct RBNode
{
    static constexpr uint8_t kRed = 0;
    static constexpr uint8_t kBlack = 1;

    RBNode* left = nullptr;
    RBNode* right = nullptr;
    RBNode* parent = nullptr;
    MapPair<K, V> pair;
    uint8_t color = kRed;

    /// Insertion fix-up of this freshly linked red node, up to the sentinel.
    void setColor(RBNode* sentinel) noexcept;
    /// Unlinks this node, rebalances, clears its links and returns the node that followed it
    /// in order (the sentinel when it was the greatest).
    RBNode* remove(RBNode* sentinel) noexcept;

    /// The next node in order (the sentinel after the greatest). Never call it on the sentinel.
    RBNode* next() noexcept;
    static RBNode* leftmost(RBNode* node) noexcept;

private:
    static bool isRed(const RBNode* node) noexcept
    {
        return node != nullptr && node->color == kRed;
    }
    /// Makes `replacement` (may be null) take `child`'s place below `parent`.
    static void replaceChild(RBNode* parent, RBNode* child, RBNode* replacement) noexcept;
    static void rotateLeft(RBNode* node) noexcept;
    static void rotateRight(RBNode* node) noexcept;
    /// Exchanges the tree positions and colours of this node and its successor, the leftmost
    /// node of its right subtree.
    void swapWithSuccessor(RBNode* successor) noexcept;
    static void fixDoubleBlack(RBNode* node, RBNode* parent, RBNode* sentinel) noexcept;
};

/// The tree behind a `Map`. Created with `mallocNew` and freed with `destroyFree`.
template <class K, class V, class Less = DefaultLess>
class RedBlackTree
{
public:
    using Node = RBNode<K, V>;

    RedBlackTree() noexcept
    {
        sentinel_ = mallocNew<Node>();
        sentinel_->color = Node::kBlack;
        first_ = sentinel_;
    }
    ~RedBlackTree()
    {
        while (length_ != 0)
            removeBack();
        destroyFree(sentinel_);
    }
    RedBlackTree(const RedBlackTree&) = delete;
    RedBlackTree& operator=(const RedBlackTree&) = delete;

    /// Inserts `pair` unless its key is present. Returns whether it was added and the node that
    /// holds the key (the existing one when it was not added).
    std::pair<bool, Node*> _add(MapPair<K, V> pair) noexcept
    {
        Node* parent = sentinel_;
        Node** link = &sentinel_->left;
        bool leftOfFirst = true;
        while (*link != nullptr)
        {
            Node* node = *link;
            parent = node;
            if (less_(pair.key, node->pair.key))
            {
                link = &node->left;
            }
            else if (less_(node->pair.key, pair.key))
            {
                link = &node->right;
                leftOfFirst = false;
            }
            else
            {
                return {false, node};
            }
        }
        Node* added = mallocNew<Node>();
        added->pair = std::move(pair);
        added->parent = parent;
        *link = added;
        // Only a node reached by going left all the way is the new smallest.
        if (leftOfFirst)
            first_ = added;
        ++length_;
        added->setColor(sentinel_);
        return {true, added};
    }

    /// Removes and frees the greatest element; nothing when empty.
    void removeBack() noexcept
    {
        Node* root = sentinel_->left;
        if (root == nullptr)
            return;
        Node* greatest = root;
        while (greatest->right != nullptr)
            greatest = greatest->right;
        removeNode(greatest);
    }

    /// Removes and frees `node`, an element of this tree; returns the node that followed it.
    Node* removeNode(Node* node) noexcept
    {
        assert(node != sentinel_ && length_ > 0);
        Node* successor = node->remove(sentinel_);
        if (node == first_)
            first_ = successor;
        --length_;
        destroyFree(node);
        return successor;
    }

    /// The node holding `key`, or null.
    Node* find(const K& key) const noexcept
    {
        Node* node = sentinel_->left;
        while (node != nullptr)
        {
            if (less_(key, node->pair.key))
                node = node->left;
            else if (less_(node->pair.key, key))
                node = node->right;
            else
                return node;
        }
        return nullptr;
    }

    Node* root() const noexcept { return sentinel_->left; }
    Node* first() const noexcept { return first_; }
    Node* sentinel() const noexcept { return sentinel_; }
    uint64_t length() const noexcept { return length_; }

private:
    Node* sentinel_ = nullptr;
    Node* first_ = nullptr;
    uint64_t length_ = 0;
    [[no_unique_address]] Less less_{};
};

/// Ordered map from K to V with unique keys; `Less` orders keys ("a < b"). Keys and values
/// must be default-constructible. Iteration visits the pairs in ascending key order. Values
/// that own resources are released by the map's user (the map only runs their destructors).
/// Not thread-safe: its owner guards it.
template <class K, class V, class Less = DefaultLess>
class Map
{
public:
    using Tree = RedBlackTree<K, V, Less>;
    using Node = RBNode<K, V>;

    /// Walks the pairs in ascending key order.
    class Iterator
    {
    public:
        explicit Iterator(Node* node) noexcept : node_(node) {}
        MapPair<K, V>& operator*() const noexcept { return node_->pair; }
        MapPair<K, V>* operator->() const noexcept { return &node_->pair; }
        Iterator& operator++() noexcept
        {
            node_ = node_->next();
            return *this;
        }
        bool operator==(const Iterator& other) const noexcept { return node_ == other.node_; }
        bool operator!=(const Iterator& other) const noexcept { return node_ != other.node_; }

    private:
        Node* node_;
    };

    Map() noexcept = default;
    ~Map() { destroyFree(tree_); }
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;
    Map(Map&& other) noexcept : tree_(other.tree_) { other.tree_ = nullptr; }
    Map& operator=(Map&& other) noexcept
    {
        std::swap(tree_, other.tree_);
        return *this;
    }

    /// `map[key] = value`: inserts the pair, or replaces the value of the equal key already
    /// present (the length is then unchanged). [allocates]
    void opIndexAssign(V value, const K& key) noexcept
    {
        if (tree_ == nullptr)
            tree_ = mallocNew<Tree>();
        if (Node* node = tree_->find(key))
        {
            node->pair.value = std::move(value);
            return;
        }
        MapPair<K, V> pair;
        pair.key = key;
        pair.value = std::move(value);
        tree_->_add(std::move(pair));
    }

    /// The value stored for `key`, or null when the key is absent.
    V* find(const K& key) noexcept
    {
        Node* node = tree_ != nullptr ? tree_->find(key) : nullptr;
        return node != nullptr ? &node->pair.value : nullptr;
    }
    const V* find(const K& key) const noexcept
    {
        return const_cast<Map*>(this)->find(key);
    }
    bool contains(const K& key) const noexcept { return find(key) != nullptr; }

    /// Removes the element with `key`; returns whether there was one.
    bool remove(const K& key) noexcept
    {
        Node* node = tree_ != nullptr ? tree_->find(key) : nullptr;
        if (node == nullptr)
            return false;
        tree_->removeNode(node);
        return true;
    }

    /// Removes the element with the greatest key; nothing when empty.
    void removeBack() noexcept
    {
        if (tree_ != nullptr)
            tree_->removeBack();
    }

    uint64_t length() const noexcept { return tree_ != nullptr ? tree_->length() : 0; }
    bool isEmpty() const noexcept { return length() == 0; }

    /// Empty maps give begin() == end().
    Iterator begin() const noexcept
    {
        return Iterator(tree_ != nullptr ? tree_->first() : nullptr);
    }
    Iterator end() const noexcept
    {
        return Iterator(tree_ != nullptr ? tree_->sentinel() : nullptr);
    }

    /// The tree, null until the first insertion (for inspection).
    const Tree* tree() const noexcept { return tree_; }

private:
    Tree* tree_ = nullptr;
};

// ---- RBNode ------------------------------------------------------------------------------

template <class K, class V>
RBNode<K, V>* RBNode<K, V>::leftmost(RBNode* node) noexcept
{
    while (node->left != nullptr)
        node = node->left;
    return node;
}

template <class K, class V>
RBNode<K, V>* RBNode<K, V>::next() noexcept
{
    if (right != nullptr)
        return leftmost(right);
    // Up while this is a right child; the root is the sentinel's left child, so the climb
    // ends at the sentinel after the greatest node.
    RBNode* node = this;
    while (node == node->parent->right)
        node = node->parent;
    return node->parent;
}

template <class K, class V>
void RBNode<K, V>::replaceChild(RBNode* parent, RBNode* child, RBNode* replacement) noexcept
{
    if (parent->left == child)
        parent->left = replacement;
    else
        parent->right = replacement;
    if (replacement != nullptr)
        replacement->parent = parent;
}

template <class K, class V>
void RBNode<K, V>::rotateLeft(RBNode* node) noexcept
{
    RBNode* pivot = node->right;
    replaceChild(node->parent, node, pivot);
    node->right = pivot->left;
    if (pivot->left != nullptr)
        pivot->left->parent = node;
    pivot->left = node;
    node->parent = pivot;
}

template <class K, class V>
void RBNode<K, V>::rotateRight(RBNode* node) noexcept
{
    RBNode* pivot = node->left;
    replaceChild(node->parent, node, pivot);
    node->left = pivot->right;
    if (pivot->right != nullptr)
        pivot->right->parent = node;
    pivot->right = node;
    node->parent = pivot;
}

template <class K, class V>
void RBNode<K, V>::setColor(RBNode* sentinel) noexcept
{
    RBNode* node = this;
    for (;;)
    {
        RBNode* parent = node->parent;
        if (parent == sentinel)
        {
            node->color = kBlack;
            return;
        }
        if (parent->color == kBlack)
            return;
        // A red parent is never the root, so the grandparent is a real node.
        RBNode* grand = parent->parent;
        bool parentIsLeft = parent == grand->left;
        RBNode* uncle = parentIsLeft ? grand->right : grand->left;
        if (isRed(uncle))
        {
            parent->color = kBlack;
            uncle->color = kBlack;
            grand->color = kRed;
            node = grand;
            continue;
        }
        if (parentIsLeft)
        {
            if (node == parent->right)
            {
                rotateLeft(parent);
                parent = node;
            }
            parent->color = kBlack;
            grand->color = kRed;
            rotateRight(grand);
        }
        else
        {
            if (node == parent->left)
            {
                rotateRight(parent);
                parent = node;
            }
            parent->color = kBlack;
            grand->color = kRed;
            rotateLeft(grand);
        }
        return;
    }
}

template <class K, class V>
void RBNode<K, V>::swapWithSuccessor(RBNode* successor) noexcept
{
    RBNode* a = this;
    RBNode* b = successor; // leftmost of a's right subtree: no left child
    RBNode* aParent = a->parent;
    RBNode* aLeft = a->left;
    RBNode* aRight = a->right;
    RBNode* bRight = b->right;
    RBNode* bParent = b->parent;

    replaceChild(aParent, a, b);
    b->left = aLeft;
    aLeft->parent = b;
    if (b == aRight)
    {
        b->right = a;
        a->parent = b;
    }
    else
    {
        b->right = aRight;
        aRight->parent = b;
        bParent->left = a;
        a->parent = bParent;
    }
    a->left = nullptr;
    a->right = bRight;
    if (bRight != nullptr)
        bRight->parent = a;
    std::swap(a->color, b->color);
}

template <class K, class V>
void RBNode<K, V>::fixDoubleBlack(RBNode* node, RBNode* parent, RBNode* sentinel) noexcept
{
    // `node` (possibly null) carries one black too few; its sibling always exists.
    while (parent != sentinel && !isRed(node))
    {
        if (node == parent->left)
        {
            RBNode* sibling = parent->right;
            if (isRed(sibling))
            {
                sibling->color = kBlack;
                parent->color = kRed;
                rotateLeft(parent);
                sibling = parent->right;
            }
            if (!isRed(sibling->left) && !isRed(sibling->right))
            {
                sibling->color = kRed;
                node = parent;
                parent = node->parent;
                continue;
            }
            if (!isRed(sibling->right))
            {
                sibling->left->color = kBlack;
                sibling->color = kRed;
                rotateRight(sibling);
                sibling = parent->right;
            }
            sibling->color = parent->color;
            parent->color = kBlack;
            sibling->right->color = kBlack;
            rotateLeft(parent);
        }
        else
        {
            RBNode* sibling = parent->left;
            if (isRed(sibling))
            {
                sibling->color = kBlack;
                parent->color = kRed;
                rotateRight(parent);
                sibling = parent->left;
            }
            if (!isRed(sibling->left) && !isRed(sibling->right))
            {
                sibling->color = kRed;
                node = parent;
                parent = node->parent;
                continue;
            }
            if (!isRed(sibling->left))
            {
                sibling->right->color = kBlack;
                sibling->color = kRed;
                rotateLeft(sibling);
                sibling = parent->left;
            }
            sibling->color = parent->color;
            parent->color = kBlack;
            sibling->left->color = kBlack;
            rotateRight(parent);
        }
        node = sentinel->left; // balanced: finish by colouring the root
        break;
    }
    if (node != nullptr && node != sentinel)
        node->color = kBlack;
}

template <class K, class V>
RBNode<K, V>* RBNode<K, V>::remove(RBNode* sentinel) noexcept
{
    RBNode* successor = next();
    if (left != nullptr && right != nullptr)
        swapWithSuccessor(successor);
    // At most one child is left.
    RBNode* child = left != nullptr ? left : right;
    RBNode* oldParent = parent;
    replaceChild(oldParent, this, child);
    if (color == kBlack)
        fixDoubleBlack(child, oldParent, sentinel);
    left = right = parent = nullptr;
    return successor;
}

} // namespace tessix
