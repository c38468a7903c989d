#pragma once
/// Manual memory on the C heap: objects created with `mallocNew` and destroyed explicitly,
/// and aligned blocks that can be reallocated while keeping their alignment.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace tessix {

/// Stops the process: the framework never handles a failed allocation itself. [any-thread]
[[noreturn]] void outOfMemory() noexcept;

/// `malloc` that never returns null for a non-zero size. [any-thread]
void* safeMalloc(size_t size) noexcept;

/// Reallocates `ptr` (null for a new block) to `size` bytes aligned on `alignment`, a power of
/// two. Alignment 1 is a plain `realloc`. Otherwise the block carries a two-word header just
/// before the returned address: the C allocation's start at address - sizeof(void*) and the
/// size asked for at address - 2*sizeof(void*). A block is kept in place while it is at least
/// the new need and less than four times it. When `keepContents` is false a moved block's
/// contents are not copied. [any-thread, allocates]
template <bool keepContents = true>
void* alignedReallocImpl(void* ptr, size_t size, size_t alignment) noexcept;

/// A new aligned block of `size` bytes. [any-thread, allocates]
void* alignedMalloc(size_t size, size_t alignment) noexcept;

/// Frees a block from `alignedReallocImpl`/`alignedMalloc` made with the same alignment.
void alignedFree(void* ptr, size_t alignment) noexcept;

/// The size recorded in an aligned block's header (alignment > 1 only).
size_t alignedBlockSize(const void* ptr) noexcept;

/// Allocates a T with the C allocator and constructs it in place. Destroy with `destroyFree`.
template <class T, class... Args>
T* mallocNew(Args&&... args)
{
    void* block = safeMalloc(sizeof(T));
    return new (block) T(std::forward<Args>(args)...);
}

/// Runs the destructor of the most derived class, then frees the block. Null is allowed.
template <class T>
void destroyFree(T* object) noexcept
{
    if (object == nullptr)
        return;
    // An interface pointer is turned back into the whole object before it is freed.
    void* block;
    if constexpr (std::is_polymorphic_v<T>)
        block = const_cast<void*>(dynamic_cast<const void*>(object));
    else
        block = const_cast<void*>(static_cast<const void*>(object));
    object->~T();
    free(block);
}

} // namespace tessix
