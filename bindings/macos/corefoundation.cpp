/*
 * Defines the CoreFoundation function pointers, the three collection callback records and the
 * retain and release adapters those records point at. `loadSymbols` resolves all names at once. On
 * success it stores the addresses in list order and then builds the records from the freshly
 * stored `CFCopyDescription`, `CFEqual` and `CFHash` pointers. On failure it zeroes the pointers
 * and the records together.
 */
#include "bindings/macos/corefoundation.h"

#include <iterator>

namespace tessix::macos {

TESSIX_COREFOUNDATION_FUNCTIONS(TESSIX_MACOS_DEFINE_FUNCTION)

CFArrayCallBacks arrayCallBacks = {};
CFDictionaryKeyCallBacks dictionaryKeyCallBacks = {};
CFDictionaryValueCallBacks dictionaryValueCallBacks = {};

namespace {

const char* const kLibraries[] = {
    "/System/Library/Frameworks/CoreFoundation.framework/CoreFoundation",
};
const char* const kNames[] = {TESSIX_COREFOUNDATION_FUNCTIONS(TESSIX_MACOS_FUNCTION_NAME)};
constexpr int kNumNames = static_cast<int>(std::size(kNames));

} // namespace

const void* myRetainCallBack(CFAllocatorRef, const void* value) noexcept
{
    // The allocator argument is ignored. CoreFoundation keeps the returned pointer as the stored
    // entry, so returning `value` unchanged keeps the entry usable even with no retain.
    return CFRetain != nullptr ? CFRetain(value) : value;
}

void myReleaseCallBack(CFAllocatorRef, const void* value) noexcept
{
    if (CFRelease != nullptr)
        CFRelease(value);
}

bool CoreFoundationLoader::loadSymbols() noexcept
{
    void* found[kNumNames];
    if (!resolveAll(kLibraries, static_cast<int>(std::size(kLibraries)), kNames, found,
                    kNumNames))
    {
        // The records are reset as well, so a failed load never leaves them holding functions
        // while the matching pointers are null.
        TESSIX_COREFOUNDATION_FUNCTIONS(TESSIX_MACOS_CLEAR_FUNCTION)
        arrayCallBacks = {};
        dictionaryKeyCallBacks = {};
        dictionaryValueCallBacks = {};
        return false;
    }
    void** address = found;
    TESSIX_COREFOUNDATION_FUNCTIONS(TESSIX_MACOS_STORE_FUNCTION)
    arrayCallBacks = {0, myRetainCallBack, myReleaseCallBack, CFCopyDescription, CFEqual};
    dictionaryKeyCallBacks = {0, myRetainCallBack, myReleaseCallBack, CFCopyDescription, CFEqual,
                              CFHash};
    dictionaryValueCallBacks = {0, myRetainCallBack, myReleaseCallBack, CFCopyDescription,
                                CFEqual};
    return true;
}

const char* const* CoreFoundationLoader::functionNames(int& count) noexcept
{
    count = kNumNames;
    return kNames;
}

} // namespace tessix::macos
