// Windows form of the thread start and join: threads are made through the C runtime (so that
// its per-thread data is set up and freed), created suspended and resumed once their handle is
// stored.

#include <windows.h>

#include <process.h>

#include <climits>
#include <cstdint>

#include "tessix/core/sync.h"
#include "tessix/core/thread.h"

namespace tessix {

static_assert(sizeof(HANDLE) <= sizeof(uintptr_t), "HANDLE must fit the thread handle");

namespace {

/// Start routine of every thread: runs the callback record, then the thread ends.
unsigned __stdcall windowsThreadEntryPoint(void* record)
{
    Thread::runRecord(static_cast<const Thread::CallbackRecord*>(record));
    return 0;
}

/// The stack size handed to the C runtime, which takes 32 bits: larger requests get the largest
/// whole-page size that fits (the system then refuses or grants it; it never wraps to a small
/// stack). The system itself raises sizes below its minimum and rounds to whole pages.
unsigned acceptedStackSize(uint64_t requested)
{
    constexpr uint64_t kPage = 4096;
    constexpr uint64_t kLargest = (uint64_t(UINT_MAX) / kPage) * kPage;
    return static_cast<unsigned>(requested > kLargest ? kLargest : requested);
}

} // namespace

int onlineProcessorCount() noexcept
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    auto count = static_cast<int64_t>(info.dwNumberOfProcessors);
    if (count < 1)
        return 1; // unknown: one worker still makes progress
    if (count > INT_MAX)
        return INT_MAX;
    return static_cast<int>(count);
}

void Thread::startNative() noexcept
{
    unsigned threadId = 0;
    uintptr_t thread = _beginthreadex(nullptr, acceptedStackSize(stackSize_),
                                      windowsThreadEntryPoint, record_, CREATE_SUSPENDED,
                                      &threadId);
    if (thread == 0)
        syncFailure("_beginthreadex");
    // The record is complete before the thread runs.
    handle_ = thread;
    if (ResumeThread(reinterpret_cast<HANDLE>(thread)) == static_cast<DWORD>(-1))
        syncFailure("ResumeThread");
}

void Thread::joinNative() noexcept
{
    auto thread = reinterpret_cast<HANDLE>(handle_);
    if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0)
        syncFailure("WaitForSingleObject (thread join)");
    CloseHandle(thread);
}

} // namespace tessix
