#pragma once
/// `Vec`: a growable array on the C heap with a chosen alignment.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "tessix/core/heap.h"

namespace tessix {

/// Growable array. Elements are relocated with memcpy when the storage moves, so T must be
/// trivially relocatable (every type of ours is). Growth doubles the needed count, so repeated
/// pushes and same-size resizes do not allocate. Not shared between threads without a lock.
template <class T>
class Vec
{
public:
    Vec() noexcept = default;
    explicit Vec(size_t initialLength, size_t alignment = 1) noexcept
        : alignment_(alignment)
    {
        resize(initialLength);
    }
    Vec(const Vec&) = delete;
    Vec& operator=(const Vec&) = delete;
    Vec(Vec&& other) noexcept { swap(other); }
    Vec& operator=(Vec&& other) noexcept
    {
        if (this != &other)
        {
            freeStorage();
            swap(other);
        }
        return *this;
    }
    ~Vec() { freeStorage(); }

    /// Chooses the alignment of future storage; only allowed while nothing is allocated.
    void setAlignment(size_t alignment) noexcept
    {
        assert(data_ == nullptr);
        alignment_ = alignment;
    }

    size_t length() const noexcept { return length_; }
    size_t capacity() const noexcept { return capacity_; }
    size_t alignment() const noexcept { return alignment_; }
    bool isEmpty() const noexcept { return length_ == 0; }
    T* ptr() noexcept { return data_; }
    const T* ptr() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + length_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + length_; }

    T& operator[](size_t i) noexcept
    {
        assert(i < length_);
        return data_[i];
    }
    const T& operator[](size_t i) const noexcept
    {
        assert(i < length_);
        return data_[i];
    }
    T& back() noexcept { return (*this)[length_ - 1]; }

    void pushBack(T element) noexcept
    {
        if (capacity_ < length_ + 1)
            reallocate(2 * (length_ + 1));
        new (data_ + length_) T(std::move(element));
        ++length_;
    }

    T popBack() noexcept
    {
        assert(length_ > 0);
        --length_;
        T last = std::move(data_[length_]);
        data_[length_].~T();
        return last;
    }

    /// Sets the length to n. New elements of trivial types are not initialised.
    void resize(size_t n) noexcept
    {
        if (capacity_ < n)
            reallocate(2 * n);
        if constexpr (!std::is_trivially_default_constructible_v<T>)
            for (size_t i = length_; i < n; ++i)
                new (data_ + i) T();
        destroyRange(n, length_);
        length_ = n;
    }

    /// Makes room for n elements without changing the length.
    void reserve(size_t n) noexcept
    {
        if (capacity_ < n)
            reallocate(n);
    }

    /// Length 0; the storage is kept.
    void clear() noexcept
    {
        destroyRange(0, length_);
        length_ = 0;
    }

    /// Removes element i by moving the last element into its place.
    void removeAndReplaceWithLast(size_t i) noexcept
    {
        assert(i < length_);
        if (i + 1 != length_)
            data_[i] = std::move(data_[length_ - 1]);
        popBack();
    }

    /// Gives up the storage; the caller frees it with `alignedFree(p, alignment())`.
    T* releaseData() noexcept
    {
        T* p = data_;
        data_ = nullptr;
        length_ = capacity_ = 0;
        return p;
    }

private:
    void reallocate(size_t count) noexcept
    {
        if (count > SIZE_MAX / sizeof(T))
            outOfMemory();
        data_ = static_cast<T*>(alignedReallocImpl<true>(data_, count * sizeof(T), alignment_));
        capacity_ = count;
    }

    void destroyRange(size_t from, size_t to) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (size_t i = from; i < to; ++i)
                data_[i].~T();
    }

    void freeStorage() noexcept
    {
        destroyRange(0, length_);
        alignedFree(data_, alignment_);
        data_ = nullptr;
        length_ = capacity_ = 0;
    }

    void swap(Vec& other) noexcept
    {
        std::swap(length_, other.length_);
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(alignment_, other.alignment_);
    }

    size_t length_ = 0;
    T* data_ = nullptr;
    size_t capacity_ = 0;
    size_t alignment_ = 1;
};

} // namespace tessix
