#pragma once
/// `LockedQueue`: a bounded first-in first-out queue between threads. A lock guards the ring;
/// two counting semaphores carry the number of held items and of free slots, so a consumer can
/// take without waiting and a producer can wait for room.

#include <cstdint>
#include <utility>

#include "tessix/core/sync.h"
#include "tessix/core/vec.h"

namespace tessix {

/// Bounded queue of T (default-constructible, copy- or move-assignable). Any number of
/// producers and consumers. A queue of capacity N holds N items: `push` then blocks and
/// `tryPush` refuses until an item is taken. Capacity 0 is raised to 1 (a queue that can hold
/// nothing would block every push forever); capacities above `UncheckedSemaphore::kMaxCount`
/// are lowered to it. An exhausted allocation stops the process.
template <class T>
class LockedQueue
{
public:
    /// [main-thread, allocates]
    explicit LockedQueue(uint32_t capacity) noexcept
    {
        if (capacity == 0)
            capacity = 1;
        if (capacity > UncheckedSemaphore::kMaxCount)
            capacity = UncheckedSemaphore::kMaxCount;
        capacity_ = capacity;
        ring_.resize(capacity);
        lock_.lazyThreadSafeInitialization();
        items_.create(0);
        free_.create(capacity);
        initialized_ = true;
    }

    ~LockedQueue()
    {
        if (initialized_)
        {
            clear();
            initialized_ = false;
        }
        free_.destroy();
        items_.destroy();
        lock_.destroy();
        capacity_ = 0;
    }

    LockedQueue(const LockedQueue&) = delete;
    LockedQueue& operator=(const LockedQueue&) = delete;

    /// Appends `element`, waiting without limit while the queue is full. [any-thread, blocks]
    void push(T element) noexcept
    {
        free_.wait();
        store(std::move(element));
    }

    /// Appends `element` and returns true when there is room; returns false at once, leaving
    /// the queue unchanged, when it is full. [any-thread]
    bool tryPush(T element) noexcept
    {
        if (!free_.tryWait())
            return false;
        store(std::move(element));
        return true;
    }

    /// Appends `element` without ever waiting: when the queue is full the oldest element is
    /// dropped to make room. Returns true when an element was dropped. For messages that must
    /// get through and supersede older ones. [any-thread]
    bool pushDroppingOldest(T element) noexcept
    {
        for (;;)
        {
            if (free_.tryWait())
            {
                store(std::move(element));
                return false;
            }
            lock_.lock();
            if (count_ == capacity_)
            {
                // The oldest slot becomes the newest: the item and free counts stay as they
                // are, and a consumer that has already counted an item takes the next one.
                ring_[readIndex_] = std::move(element);
                readIndex_ = readIndex_ + 1 == capacity_ ? 0 : readIndex_ + 1;
                lock_.unlock();
                return true;
            }
            lock_.unlock();
            // A consumer has taken an element but not yet given its slot back: try again.
        }
    }

    /// Takes the oldest element into `out` and returns true; when the queue is empty sets
    /// `out` to a default T and returns false. Never waits for an item. [any-thread, including
    /// audio-thread]
    bool pop(T& out) noexcept
    {
        out = T();
        if (!items_.tryWait())
            return false;
        lock_.lock();
        out = std::move(ring_[readIndex_]);
        readIndex_ = readIndex_ + 1 == capacity_ ? 0 : readIndex_ + 1;
        --count_;
        lock_.unlock();
        free_.post();
        return true;
    }

    /// Discards every element that can be taken at the time. [any-thread]
    void clear() noexcept
    {
        while (items_.tryWait())
        {
            lock_.lock();
            // Drop the oldest, so an item pushed during the clear is kept in order.
            readIndex_ = readIndex_ + 1 == capacity_ ? 0 : readIndex_ + 1;
            --count_;
            lock_.unlock();
            free_.post();
        }
    }

    /// Maximum number of held elements. [any-thread]
    uint32_t capacity() const noexcept { return capacity_; }

    /// Number of held elements at the moment of the call. [any-thread]
    uint32_t length() noexcept
    {
        MutexLock hold(lock_);
        return count_;
    }

private:
    void store(T&& element) noexcept
    {
        lock_.lock();
        // The free-slot count keeps count_ below capacity_; should it ever not, the oldest
        // element makes room rather than the ring being overrun.
        if (count_ == capacity_)
        {
            readIndex_ = readIndex_ + 1 == capacity_ ? 0 : readIndex_ + 1;
            count_ = capacity_ - 1;
        }
        uint32_t slot = static_cast<uint32_t>((uint64_t(readIndex_) + count_) % capacity_);
        ring_[slot] = std::move(element);
        ++count_;
        lock_.unlock();
        items_.post();
    }

    uint32_t capacity_ = 0;
    Vec<T> ring_;
    uint32_t readIndex_ = 0;
    uint32_t count_ = 0;
    UncheckedMutex lock_;
    UncheckedSemaphore items_; // elements that may be taken
    UncheckedSemaphore free_;  // free slots
    bool initialized_ = false;
};

} // namespace tessix
