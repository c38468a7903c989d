/*
 * The shared half of Thread. Each start packs the callback into a heap record, joins any earlier
 * thread, and hands the record to the platform start. Join waits through the platform part and
 * then frees that record.
 */
#include "tessix/core/thread.h"

#include <cstdlib>
#include <new>

#include "tessix/core/heap.h"

namespace tessix {

void Thread::start(Function function, void* context, uint64_t stackSizeBytes) noexcept
{
    auto* record = new (safeMalloc(sizeof(CallbackRecord))) CallbackRecord();
    record->context = context;
    record->function = function;
    startWithRecord(record, stackSizeBytes);
}

void Thread::start(FunctionWithArgument function, void* context, void* argument,
                   uint64_t stackSizeBytes) noexcept
{
    auto* record = new (safeMalloc(sizeof(CallbackRecord))) CallbackRecord();
    record->argumentContext = context;
    record->argumentFunction = function;
    record->argument = argument;
    startWithRecord(record, stackSizeBytes);
}

void Thread::startWithRecord(CallbackRecord* record, uint64_t stackSizeBytes) noexcept
{
    // Joining first waits for the previous thread and frees its record before record_ is
    // overwritten, so a restart neither leaks it nor leaves a thread unjoined.
    join();
    record_ = record;
    stackSize_ = stackSizeBytes;
    startNative();
}

void Thread::join() noexcept
{
    if (record_ == nullptr)
        return;
    joinNative();
    free(record_);
    record_ = nullptr;
    handle_ = 0;
}

void Thread::runRecord(const CallbackRecord* record) noexcept
{
    // A record with a context but a null plain function runs nothing. The argument form is tried
    // only when both plain fields are null.
    if (record->context != nullptr || record->function != nullptr)
    {
        if (record->function != nullptr)
            record->function(record->context);
    }
    else if (record->argumentFunction != nullptr)
    {
        record->argumentFunction(record->argumentContext, record->argument);
    }
}

} // namespace tessix
