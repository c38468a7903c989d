/*
 * Declares the CoreFoundation function types, the list of names `CoreFoundationLoader` resolves
 * into global pointers, three callback records and the adapters those records use. After a
 * successful load, code that creates arrays or dictionaries passes these records to
 * `CFArrayCreate`, `CFArrayCreateMutable` or `CFDictionaryCreateMutable`. The collection then
 * retains each CoreFoundation object it stores and releases it on removal. Equality, hashing and
 * description go through CoreFoundation's own functions. The records hold usable functions only
 * after a successful load, so collections must not be created with them before that.
 */
#pragma once
/// Run-time loader of CoreFoundation, the callback records of the collections the code makes,
/// and the two callbacks that make those collections hold their values.

#include "bindings/macos/macostypes.h"
#include "tessix/core/sharedlib.h"

namespace tessix::macos {

using CFRetainCallBack = const void* (*)(CFAllocatorRef allocator, const void* value);
using CFReleaseCallBack = void (*)(CFAllocatorRef allocator, const void* value);
using CFCopyDescriptionCallBack = CFStringRef (*)(const void* value);
using CFEqualCallBack = Boolean (*)(const void* value1, const void* value2);
using CFHashCallBack = CFHashCode (*)(const void* value);

/// How an array treats its values.
struct CFArrayCallBacks
{
    // Set to 0 by the loader; CoreFoundation reads the fields that follow in the layout it defines
    // for that version.
    CFIndex version;
    // Filled with `myRetainCallBack`; the array calls it for each value it stores and keeps the
    // returned pointer.
    CFRetainCallBack retain;
    // Filled with `myReleaseCallBack`; the array calls it when a value is removed or the array
    // itself is freed.
    CFReleaseCallBack release;
    // Filled with `CFCopyDescription`; the array uses it to describe its values when the array is
    // described.
    CFCopyDescriptionCallBack copyDescription;
    // Filled with `CFEqual`; the array uses it whenever it compares values, such as when searching
    // for one.
    CFEqualCallBack equal;
};

/// How a dictionary treats its keys.
struct CFDictionaryKeyCallBacks
{
    // Set to 0 by the loader, the version whose layout these six fields follow.
    CFIndex version;
    // Filled with `myRetainCallBack`; the dictionary calls it when it stores a new key and keeps
    // the returned pointer.
    CFRetainCallBack retain;
    // Filled with `myReleaseCallBack`; the dictionary calls it when a key leaves it or the
    // dictionary is freed.
    CFReleaseCallBack release;
    // Filled with `CFCopyDescription`; used only when the dictionary's keys are described.
    CFCopyDescriptionCallBack copyDescription;
    // Filled with `CFEqual`; after hashing finds a slot, this decides whether a stored key matches
    // the looked-up one.
    CFEqualCallBack equal;
    // Filled with `CFHash`, which must agree with `equal`: keys that compare equal must hash
    // alike, as `CFHash` and `CFEqual` do for CoreFoundation objects. A mismatch would make
    // lookups miss.
    CFHashCallBack hash;
};

/// How a dictionary treats its values.
struct CFDictionaryValueCallBacks
{
    // Set to 0 by the loader, the same version as the key record.
    CFIndex version;
    // Filled with `myRetainCallBack`; called for each value set into the dictionary, and the
    // returned pointer is stored.
    CFRetainCallBack retain;
    // Filled with `myReleaseCallBack`; called when a value is replaced or removed, or when the
    // dictionary is freed.
    CFReleaseCallBack release;
    // Filled with `CFCopyDescription`; used only when the dictionary's values are described.
    CFCopyDescriptionCallBack copyDescription;
    // Filled with `CFEqual`; values are compared but never looked up by hash, so this record has
    // no hash field.
    CFEqualCallBack equal;
};

using CFRetainFn = CFTypeRef (*)(CFTypeRef object);
using CFReleaseFn = void (*)(CFTypeRef object);
using CFEqualFn = Boolean (*)(CFTypeRef object1, CFTypeRef object2);
using CFHashFn = CFHashCode (*)(CFTypeRef object);
using CFCopyDescriptionFn = CFStringRef (*)(CFTypeRef object);
using CFArrayCreateFn = CFArrayRef (*)(CFAllocatorRef allocator, const void** values,
                                       CFIndex numValues, const CFArrayCallBacks* callBacks);
using CFArrayCreateMutableFn = CFMutableArrayRef (*)(CFAllocatorRef allocator, CFIndex capacity,
                                                     const CFArrayCallBacks* callBacks);
using CFArrayAppendValueFn = void (*)(CFMutableArrayRef array, const void* value);
using CFAllocatorAllocateFn = void* (*)(CFAllocatorRef allocator, CFIndex size,
                                        CFOptionFlags hint);
using CFAllocatorDeallocateFn = void (*)(CFAllocatorRef allocator, void* pointer);
using CFBundleGetMainBundleFn = CFBundleRef (*)();
using CFBundleGetBundleWithIdentifierFn = CFBundleRef (*)(CFStringRef identifier);
using CFBundleCopyBundleURLFn = CFURLRef (*)(CFBundleRef bundle);
using CFBundleCopyResourcesDirectoryURLFn = CFURLRef (*)(CFBundleRef bundle);
using CFURLGetFileSystemRepresentationFn = Boolean (*)(CFURLRef url, Boolean resolveAgainstBase,
                                                       UInt8* buffer, CFIndex bufferLength);
using CFStringCreateWithCStringFn = CFStringRef (*)(CFAllocatorRef allocator, const char* text,
                                                    CFStringEncoding encoding);
using CFStringGetLengthFn = CFIndex (*)(CFStringRef string);
using CFStringGetCStringFn = Boolean (*)(CFStringRef string, char* buffer, CFIndex bufferSize,
                                         CFStringEncoding encoding);
using CFStringCreateCopyFn = CFStringRef (*)(CFAllocatorRef allocator, CFStringRef string);
using CFStringCompareFn = CFComparisonResult (*)(CFStringRef string1, CFStringRef string2,
                                                 CFStringCompareFlags options);
using CFStringCreateWithFormatFn = CFStringRef (*)(CFAllocatorRef allocator,
                                                   CFDictionaryRef formatOptions,
                                                   CFStringRef format, ...);
using CFDataCreateFn = CFDataRef (*)(CFAllocatorRef allocator, const UInt8* bytes,
                                     CFIndex length);
using CFDataGetLengthFn = CFIndex (*)(CFDataRef data);
using CFDataGetBytePtrFn = const UInt8* (*)(CFDataRef data);
using CFDictionaryCreateMutableFn = CFMutableDictionaryRef (*)(
    CFAllocatorRef allocator, CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,
    const CFDictionaryValueCallBacks* valueCallBacks);
using CFDictionaryGetValueFn = const void* (*)(CFDictionaryRef dictionary, const void* key);
using CFDictionarySetValueFn = void (*)(CFMutableDictionaryRef dictionary, const void* key,
                                        const void* value);
using CFNumberCreateFn = CFNumberRef (*)(CFAllocatorRef allocator, CFNumberType type,
                                         const void* value);
using CFNumberGetValueFn = Boolean (*)(CFNumberRef number, CFNumberType type, void* value);

/// The functions `CoreFoundationLoader` resolves, in order.
#define TESSIX_COREFOUNDATION_FUNCTIONS(X)                                                       \
    X(CFRetain)                                                                                \
    X(CFRelease)                                                                               \
    X(CFEqual)                                                                                 \
    X(CFHash)                                                                                  \
    X(CFCopyDescription)                                                                       \
    X(CFArrayCreate)                                                                           \
    X(CFArrayCreateMutable)                                                                    \
    X(CFArrayAppendValue)                                                                      \
    X(CFAllocatorAllocate)                                                                     \
    X(CFAllocatorDeallocate)                                                                   \
    X(CFBundleGetMainBundle)                                                                   \
    X(CFBundleGetBundleWithIdentifier)                                                         \
    X(CFBundleCopyBundleURL)                                                                   \
    X(CFBundleCopyResourcesDirectoryURL)                                                       \
    X(CFURLGetFileSystemRepresentation)                                                        \
    X(CFStringCreateWithCString)                                                               \
    X(CFStringGetLength)                                                                       \
    X(CFStringGetCString)                                                                      \
    X(CFStringCreateCopy)                                                                      \
    X(CFStringCompare)                                                                         \
    X(CFStringCreateWithFormat)                                                                \
    X(CFDataCreate)                                                                            \
    X(CFDataGetLength)                                                                         \
    X(CFDataGetBytePtr)                                                                        \
    X(CFDictionaryCreateMutable)                                                               \
    X(CFDictionaryGetValue)                                                                    \
    X(CFDictionarySetValue)                                                                    \
    X(CFNumberCreate)                                                                          \
    X(CFNumberGetValue)

/// Global pointers to the CoreFoundation functions; null until a `CoreFoundationLoader` loads.
TESSIX_COREFOUNDATION_FUNCTIONS(TESSIX_MACOS_DECLARE_FUNCTION)

/// Callback records for arrays, dictionary keys and dictionary values whose entries are
/// CoreFoundation objects: retained on insertion (`myRetainCallBack`), released on removal
/// (`myReleaseCallBack`), described, compared and (keys) hashed by CoreFoundation. All zero
/// until a `CoreFoundationLoader` loads.
extern CFArrayCallBacks arrayCallBacks;
// Differs from the other two records only by its extra `hash` field, which the loader fills with
// `CFHash`.
extern CFDictionaryKeyCallBacks dictionaryKeyCallBacks;
// Shares its retain, release, description and equality functions with `arrayCallBacks`.
extern CFDictionaryValueCallBacks dictionaryValueCallBacks;

/// Retains `value` with CFRetain and returns what it returns; `value` itself, untouched, while
/// CoreFoundation is not loaded. [any-thread]
const void* myRetainCallBack(CFAllocatorRef allocator, const void* value) noexcept;
/// Releases `value` with CFRelease; nothing while CoreFoundation is not loaded. [any-thread]
void myReleaseCallBack(CFAllocatorRef allocator, const void* value) noexcept;

/// Loads the CoreFoundation framework, resolves `TESSIX_COREFOUNDATION_FUNCTIONS` (see
/// `SharedLibLoader` for the all-or-nothing rule) and fills the three callback records; a
/// failed load leaves them zero.
class CoreFoundationLoader final : public SharedLibLoader
{
public:
    // Resolves every name into a local array. On success it stores the addresses into the globals
    // in list order and then fills the records from those globals. On failure it clears the
    // globals and records and returns false.
    bool loadSymbols() noexcept override;
    /// The names resolved, in order; `count` receives their number. [any-thread]
    static const char* const* functionNames(int& count) noexcept;
};

} // namespace tessix::macos
