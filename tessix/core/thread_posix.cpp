/*
 * The POSIX form of thread start, join and processor count. Start builds a pthread attribute, sets
 * a stack size only when one was asked for, and creates the thread on posixThreadEntryPoint with
 * the record as its argument. It then stores the pthread_t bytes in handle_, and join copies them
 * back out. Any failing call goes to syncFailure.
 */
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "tessix/core/sync.h"
#include "tessix/core/thread.h"

namespace tessix {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "pthread_t must fit the thread handle");

namespace {

/// Start routine of every thread: runs the callback record, then the thread ends.
extern "C" void* posixThreadEntryPoint(void* record)
{
    Thread::runRecord(static_cast<const Thread::CallbackRecord*>(record));
    return nullptr;
}

/// A stack size the system accepts: at least its minimum, in whole pages.
size_t acceptedStackSize(uint64_t requested)
{
    uint64_t size = requested;
    const auto minimum = static_cast<uint64_t>(PTHREAD_STACK_MIN);
    if (size < minimum)
        size = minimum;
    long page = sysconf(_SC_PAGESIZE);
    // A failing sysconf returns -1, so a 4096-byte page is assumed instead.
    uint64_t pageSize = page > 0 ? static_cast<uint64_t>(page) : 4096;
    // Capping at half of SIZE_MAX keeps the round-up below from wrapping and makes the result fit
    // size_t. For example, 10000 requested with 4096-byte pages and a smaller minimum becomes
    // 12288.
    constexpr uint64_t kLargest = SIZE_MAX / 2;
    if (size > kLargest)
        size = kLargest;
    size = (size + pageSize - 1) / pageSize * pageSize;
    return static_cast<size_t>(size);
}

} // namespace

int onlineProcessorCount() noexcept
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure.
    if (count < 1)
        return 1; // unknown: one worker still makes progress
    if (count > INT_MAX)
        return INT_MAX;
    return static_cast<int>(count);
}

void Thread::startNative() noexcept
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        syncFailure("pthread_attr_init");
    if (stackSize_ != 0 && pthread_attr_setstacksize(&attr, acceptedStackSize(stackSize_)) != 0)
        syncFailure("pthread_attr_setstacksize");
    pthread_t thread;
    if (pthread_create(&thread, &attr, posixThreadEntryPoint, record_) != 0)
        syncFailure("pthread_create");
    pthread_attr_destroy(&attr);
    // Zeroing first gives the bytes of handle_ past a smaller pthread_t a defined value.
    handle_ = 0;
    memcpy(&handle_, &thread, sizeof(thread));
}

void Thread::joinNative() noexcept
{
    pthread_t thread;
    memcpy(&thread, &handle_, sizeof(thread));
    if (pthread_join(thread, nullptr) != 0)
        syncFailure("pthread_join");
}

} // namespace tessix
