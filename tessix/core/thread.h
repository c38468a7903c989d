#pragma once
/// Native threads that run a plain callback: the workers of `ThreadPool` and the window
/// threads. The platform part (start, join, processor count) lives in thread_posix.cpp and
/// thread_win32.cpp; everything else is shared.

#include <cstdint>

namespace tessix {

/// Number of processors the system has online; at least 1, also when the system cannot tell.
/// [any-thread]
int onlineProcessorCount() noexcept;

/// A native thread that runs one callback, started once and joined once. A thread that is
/// still started when the object is destroyed is joined by the destructor. A failed platform
/// call stops the process. Not copyable; relocatable by memcpy while not started.
class Thread
{
public:
    /// Plain callback: `function(context)`.
    using Function = void (*)(void* context);
    /// Callback with one argument: `function(context, argument)`.
    using FunctionWithArgument = void (*)(void* context, void* argument);

    /// What the new thread runs (heap record owned by the `Thread` from start to join). The
    /// plain form is used when its context or its function is non-null, else the argument form.
    struct CallbackRecord
    {
        void* context = nullptr;
        Function function = nullptr;
        void* argumentContext = nullptr;
        FunctionWithArgument argumentFunction = nullptr;
        void* argument = nullptr;
    };

    Thread() noexcept = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { join(); }

    /// Starts a thread running `function(context)`. `stackSizeBytes` 0 means the system
    /// default; other sizes are raised to the platform's minimum and rounded up to whole
    /// pages. A thread that is already started is joined first. [any-thread, allocates]
    void start(Function function, void* context, uint64_t stackSizeBytes = 0) noexcept;
    /// Starts a thread running `function(context, argument)`; otherwise as above.
    void start(FunctionWithArgument function, void* context, void* argument,
               uint64_t stackSizeBytes = 0) noexcept;
    /// Waits for the thread to end and frees its callback record; does nothing when the thread
    /// is not started. Never call it from the thread itself. [any-thread, blocks]
    void join() noexcept;

    /// True between `start` and `join`.
    bool isStarted() const noexcept { return record_ != nullptr; }
    /// The stack size asked for by the last `start` (0 = system default).
    uint64_t stackSize() const noexcept { return stackSize_; }

    /// Runs a record's callback on the calling thread, as each platform's entry point does.
    static void runRecord(const CallbackRecord* record) noexcept;

private:
    void startWithRecord(CallbackRecord* record, uint64_t stackSizeBytes) noexcept;
    // Platform part: create the native thread for record_ / wait for it and release it.
    void startNative() noexcept;
    void joinNative() noexcept;

    uintptr_t handle_ = 0;             // pthread_t or HANDLE
    CallbackRecord* record_ = nullptr; // non-null while started
    uint64_t stackSize_ = 0;
};

} // namespace tessix
