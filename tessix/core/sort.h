#pragma once
/// `timSort`: a stable merge sort that finds the natural runs of its input (reversing strictly
/// descending ones), extends short runs to a minimum length by binary insertion, and merges
/// runs from a stack whose lengths are kept in a Fibonacci-like order (the run-merging scheme
/// of T. Peters' timsort, without the galloping mode). Sorted input costs one pass. The merge
/// scratch is a caller-owned `Vec` that only grows, so a reused scratch makes later sorts
/// allocation-free.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "tessix/core/vec.h"

namespace tessix {

/// A run of the sort: start index and length.
struct tim_sort_run_t
{
    uint64_t start = 0;
    uint64_t length = 0;
};

/// The minimum run length for an array of `n` elements (n >= 64): n shifted right until it
/// has 6 bits, plus 1 when a shifted-out bit was set; between 32 and 64.
inline size_t timSortMinRun(size_t n) noexcept
{
    int bits = 0;
    for (size_t v = n; v != 0; v >>= 1)
        ++bits;
    int shift = bits > 6 ? bits - 6 : 0;
    size_t lost = n & ((size_t(1) << shift) - 1);
    return (n >> shift) + (lost != 0 ? 1 : 0);
}

namespace sortdetail {

/// Sorts a[0 .. n) given that a[0 .. start) is sorted: each element is inserted after every
/// element equal to it, so equal elements keep their order.
template <class T, class Cmp>
void tim_sort_binary_inversion_sort_start(T* a, size_t start, size_t n, Cmp& cmp) noexcept
{
    for (size_t i = start < 1 ? 1 : start; i < n; ++i)
    {
        if (cmp(a[i - 1], a[i]) <= 0)
            continue;
        T x = std::move(a[i]);
        size_t place;
        if (cmp(x, a[0]) < 0)
        {
            place = 0;
        }
        else if (cmp(x, a[i - 1]) > 0)
        {
            place = i - 1;
        }
        else
        {
            size_t lo = 0;
            size_t hi = i - 1;
            while (lo < hi)
            {
                size_t c = lo + (hi - lo) / 2;
                if (cmp(x, a[c]) < 0)
                    hi = c;
                else
                    lo = c + 1;
            }
            place = lo;
        }
        for (size_t j = i; j > place; --j)
            a[j] = std::move(a[j - 1]);
        a[place] = std::move(x);
    }
}

template <class T, class Cmp>
void tim_sort_binary_inversion_sort(T* a, size_t n, Cmp& cmp) noexcept
{
    tim_sort_binary_inversion_sort_start(a, 1, n, cmp);
}

/// Length of the natural run at a[s .. e). A strictly descending run is reversed in place.
/// Runs of three or more never take the array's last element.
template <class T, class Cmp>
size_t tim_sort_count_run(T* a, size_t s, size_t e, Cmp& cmp) noexcept
{
    if (e - s == 1)
        return 1;
    if (e - s == 2)
    {
        if (cmp(a[s], a[s + 1]) > 0)
            std::swap(a[s], a[s + 1]);
        return 2;
    }
    size_t k = s + 2;
    if (cmp(a[s], a[s + 1]) <= 0)
    {
        while (k < e - 1 && cmp(a[k - 1], a[k]) <= 0)
            ++k;
    }
    else
    {
        while (k < e - 1 && cmp(a[k - 1], a[k]) > 0)
            ++k;
        for (size_t lo = s, hi = k - 1; lo < hi; ++lo, --hi)
            std::swap(a[lo], a[hi]);
    }
    return k - s;
}

/// Merges the adjacent sorted runs a[start .. start+lenA) and a[start+lenA .. +lenB), moving
/// the shorter one through `scratch`. Ties take the lower run first.
template <class T, class Cmp>
void tim_sort_merge(T* a, const tim_sort_run_t* stack, size_t top, Vec<T>& scratch,
                    Cmp& cmp) noexcept
{
    size_t lenA = static_cast<size_t>(stack[top - 2].length);
    size_t lenB = static_cast<size_t>(stack[top - 1].length);
    size_t start = static_cast<size_t>(stack[top - 2].start);
    size_t mid = start + lenA;
    size_t end = mid + lenB;
    scratch.resize(lenA < lenB ? lenA : lenB);
    T* s = scratch.ptr();
    if (lenA < lenB)
    {
        for (size_t i = 0; i < lenA; ++i)
            s[i] = std::move(a[start + i]);
        size_t i = 0;    // scratch (the lower run)
        size_t j = mid;  // upper run
        size_t out = start;
        while (i < lenA && j < end)
        {
            if (cmp(s[i], a[j]) <= 0)
                a[out++] = std::move(s[i++]);
            else
                a[out++] = std::move(a[j++]);
        }
        while (i < lenA)
            a[out++] = std::move(s[i++]);
    }
    else
    {
        for (size_t i = 0; i < lenB; ++i)
            s[i] = std::move(a[mid + i]);
        size_t i = lenB; // scratch (the upper run), one past
        size_t j = mid;  // lower run, one past
        size_t out = end;
        while (i > 0 && j > start)
        {
            if (cmp(a[j - 1], s[i - 1]) > 0)
                a[--out] = std::move(a[--j]);
            else
                a[--out] = std::move(s[--i]);
        }
        while (i > 0)
            a[--out] = std::move(s[--i]);
    }
}

/// Restores the stack invariant by merging; returns the new stack depth.
template <class T, class Cmp>
size_t tim_sort_collapse(T* a, tim_sort_run_t* stack, size_t depth, size_t n, Vec<T>& scratch,
                         Cmp& cmp) noexcept
{
    while (depth >= 3)
    {
        uint64_t b = stack[depth - 3].length;
        uint64_t c = stack[depth - 2].length;
        uint64_t d = stack[depth - 1].length;
        bool abc = depth >= 4 && stack[depth - 4].length <= b + c;
        bool bcd = b <= c + d || abc;
        bool cd = c <= d;
        if (!bcd && !cd)
            return depth;
        if (bcd && !cd)
        {
            // Merge B and C; the top run moves down one place.
            tim_sort_merge(a, stack, depth - 1, scratch, cmp);
            stack[depth - 3].length = b + c;
            stack[depth - 2] = stack[depth - 1];
        }
        else
        {
            tim_sort_merge(a, stack, depth, scratch, cmp);
            stack[depth - 2].length = c + d;
        }
        --depth;
    }
    if (depth == 2)
    {
        uint64_t lower = stack[0].length;
        uint64_t upper = stack[1].length;
        if (lower + upper == n || lower <= upper)
        {
            tim_sort_merge(a, stack, 2, scratch, cmp);
            stack[0].length = lower + upper;
            return 1;
        }
    }
    return depth;
}

/// Whether the run lengths on the stack keep the order that bounds its depth.
inline bool tim_sort_invariant_holds(const tim_sort_run_t* stack, size_t depth) noexcept
{
    if (depth < 2)
        return true;
    uint64_t upper = stack[depth - 1].length;
    uint64_t middle = stack[depth - 2].length;
    if (depth == 2)
        return middle > upper;
    uint64_t lower = stack[depth - 3].length;
    return upper < middle && middle + upper < lower;
}

/// State of one sort call; the run stack lives in it, on the caller's stack.
template <class T, class Cmp>
struct TimSortState
{
    static constexpr size_t kMaxRuns = 64;

    T* a;
    size_t n;
    size_t minrun;
    size_t curr = 0;
    size_t depth = 0;
    tim_sort_run_t stack[kMaxRuns];
    Vec<T>& scratch;
    Cmp& cmp;
};

/// Pushes the next run (extended to minrun); returns true when the array is consumed, after
/// merging the whole stack into one run.
template <class T, class Cmp>
bool tim_sort_push_next(TimSortState<T, Cmp>& st) noexcept
{
    size_t len = tim_sort_count_run(st.a, st.curr, st.n, st.cmp);
    size_t run = st.n - st.curr < st.minrun ? st.n - st.curr : st.minrun;
    if (len < run)
    {
        tim_sort_binary_inversion_sort_start(st.a + st.curr, len, run, st.cmp);
        len = run;
    }
    // The invariants keep the depth logarithmic, far below the limit; should a run ever find
    // the stack full, merging the top two keeps the sort correct and stable.
    while (st.depth == TimSortState<T, Cmp>::kMaxRuns)
    {
        tim_sort_merge(st.a, st.stack, st.depth, st.scratch, st.cmp);
        st.stack[st.depth - 2].length += st.stack[st.depth - 1].length;
        --st.depth;
    }
    st.stack[st.depth].start = st.curr;
    st.stack[st.depth].length = len;
    ++st.depth;
    st.curr += len;
    if (st.curr != st.n)
        return false;
    while (st.depth > 1)
    {
        tim_sort_merge(st.a, st.stack, st.depth, st.scratch, st.cmp);
        st.stack[st.depth - 2].length += st.stack[st.depth - 1].length;
        --st.depth;
    }
    return true;
}

} // namespace sortdetail

/// Sorts `a[0 .. n)` in place, stably, with `cmp(x, y)` returning a negative int when x sorts
/// before y, 0 when they are equivalent and a positive int when x sorts after y. `cmp` must be
/// a consistent order. `scratch` is merge storage that only grows and may be reused across
/// calls; its contents are overwritten. Elements are moved, so T only needs to be
/// default-constructible and move-assignable. [any-thread, allocates until scratch is big
/// enough]
template <class T, class Cmp>
void timSort(T* a, size_t n, Vec<T>& scratch, Cmp cmp) noexcept
{
    using namespace sortdetail;
    if (n < 2)
        return;
    if (n < 64)
    {
        tim_sort_binary_inversion_sort(a, n, cmp);
        return;
    }
    TimSortState<T, Cmp> st{a, n, timSortMinRun(n), 0, 0, {}, scratch, cmp};
    if (tim_sort_push_next(st) || tim_sort_push_next(st))
        return;
    for (;;)
    {
        if (tim_sort_push_next(st))
            return;
        while (st.depth > 1 && !tim_sort_invariant_holds(st.stack, st.depth))
            st.depth = tim_sort_collapse(st.a, st.stack, st.depth, st.n, st.scratch, st.cmp);
    }
}

/// `timSort` of a whole `Vec`.
template <class T, class Cmp>
void timSort(Vec<T>& array, Vec<T>& scratch, Cmp cmp) noexcept
{
    timSort(array.ptr(), array.length(), scratch, std::move(cmp));
}

} // namespace tessix
