/*
 * Implements the C-heap helpers: safeMalloc aborts through outOfMemory on failure. An aligned
 * block over-allocates, rounds its address up, and stores the real start and the requested size in
 * the two words just below it. alignedReallocImpl reads that header to decide whether a block can
 * stay in place, and alignedFree reads the start back to free the original allocation. Alignment 1
 * has no header and goes straight to realloc and free.
 */
#include "tessix/core/heap.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tessix {

namespace {

constexpr size_t kWord = sizeof(void*);

// Room before the aligned address: two machine words, rounded to 16 bytes so 32- and 64-bit
// builds lay blocks out alike.
constexpr size_t kHeaderRoom = 16;
static_assert(2 * kWord <= kHeaderRoom);

[[maybe_unused]] bool isPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

void* storedStart(const void* aligned)
{
    void* start;
    memcpy(&start, static_cast<const char*>(aligned) - kWord, kWord);
    return start;
}

// Guards the size arithmetic below against a wrap-around request.
size_t blockNeed(size_t size, size_t alignment)
{
    // Compared by subtraction, so the sum below cannot wrap around.
    if (size > SIZE_MAX - alignment - (kHeaderRoom - 1))
        outOfMemory();
    return size + alignment + (kHeaderRoom - 1);
}

void* newAlignedBlock(size_t size, size_t alignment)
{
    char* start = static_cast<char*>(safeMalloc(blockNeed(size, alignment)));
    // Example: start 0x1008 with alignment 32 gives 0x1008 + 47 = 0x1037, rounded down to 0x1020,
    // which leaves 24 header bytes. The gap is always between 16 and alignment + 15 bytes, and the
    // need covers it.
    uintptr_t address = (reinterpret_cast<uintptr_t>(start) + alignment + (kHeaderRoom - 1))
                        & ~static_cast<uintptr_t>(alignment - 1);
    char* aligned = reinterpret_cast<char*>(address);
    memcpy(aligned - kWord, &start, kWord);
    memcpy(aligned - 2 * kWord, &size, kWord);
    return aligned;
}

} // namespace

void outOfMemory() noexcept
{
    fputs("out of memory\n", stderr);
    abort();
}

void* safeMalloc(size_t size) noexcept
{
    void* p = malloc(size);
    // A zero-byte request may return null without aborting.
    if (p == nullptr && size != 0)
        outOfMemory();
    return p;
}

size_t alignedBlockSize(const void* ptr) noexcept
{
    size_t size;
    memcpy(&size, static_cast<const char*>(ptr) - 2 * kWord, kWord);
    return size;
}

template <bool keepContents>
void* alignedReallocImpl(void* ptr, size_t size, size_t alignment) noexcept
{
    assert(isPowerOfTwo(alignment));
    if (alignment == 1)
    {
        void* p = realloc(ptr, size);
        if (p == nullptr && size != 0)
            outOfMemory();
        return p;
    }
    if (ptr == nullptr)
        return newAlignedBlock(size, alignment);

    size_t old = alignedBlockSize(ptr);
    size_t need = blockNeed(size, alignment);
    size_t had = old + alignment + (kHeaderRoom - 1);
    // Example with alignment 16 and an old size of 100: had is 131. A new size of 10 needs 41 and
    // stays in place. A new size of 0 needs 31, below a quarter of 131, so the block moves.
    if (need <= had && had / 4 < need)
        return ptr;

    void* moved = newAlignedBlock(size, alignment);
    if (keepContents)
        memcpy(moved, ptr, old < size ? old : size);
    free(storedStart(ptr));
    return moved;
}

template void* alignedReallocImpl<true>(void*, size_t, size_t) noexcept;
template void* alignedReallocImpl<false>(void*, size_t, size_t) noexcept;

void* alignedMalloc(size_t size, size_t alignment) noexcept
{
    return alignedReallocImpl<false>(nullptr, size, alignment);
}

void alignedFree(void* ptr, size_t alignment) noexcept
{
    if (ptr == nullptr)
        return;
    if (alignment == 1)
        free(ptr);
    else
        free(storedStart(ptr));
}

} // namespace tessix
