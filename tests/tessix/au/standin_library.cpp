// Stand-in framework functions; see standin_library.h.

#include "standin_library.h"

#include <memory>

namespace standin {

namespace {

// The object objc_getClass answers for "NSString"; stringClass() returns its address, which tests
// compare message receivers against.
struct FakeClass
{
    const char* name;
};
FakeClass nsStringClass{"NSString"};

// Objects the sender hands out for strings: distinct addresses, never dereferenced.
struct FakeObject
{
    int serial;
};
// A ring of 256 objects: addresses start repeating after 256 strings, so results are distinct only
// within any 256 messages in a row.
FakeObject objects[256];
// Index of the next object to hand out; it wraps from 255 back to 0.
int nextObject = 0;

// Each selector name is kept in its own heap string, and that string's address is the selector.
// The address therefore stays fixed as the vector grows, and objc_msgSend can read the name back
// from it.
std::vector<std::unique_ptr<std::string>>& selectors()
{
    static std::vector<std::unique_ptr<std::string>> table;
    return table;
}

} // namespace

Log& journal()
{
    // One log for the library's whole lifetime, shared by every test in the program.
    static Log theLog;
    return theLog;
}

const void* stringClass()
{
    return &nsStringClass;
}

} // namespace standin

using standin::journal;

// Exports a do-nothing function with no arguments, which is enough for a loader to find the name;
// the incomplete build skips the ones inside the STANDIN_INCOMPLETE guards.
#define STANDIN_NOTHING(name)                                                                  \
    extern "C" STANDIN_EXPORT void name() {}

// CoreGraphics.
STANDIN_NOTHING(CGContextDrawImage)
STANDIN_NOTHING(CGImageCreate)
STANDIN_NOTHING(CGImageRelease)
STANDIN_NOTHING(CGDataProviderCreateWithData)
#ifndef STANDIN_INCOMPLETE
STANDIN_NOTHING(CGDataProviderRelease)
#endif

// Objective-C runtime, Foundation, AppKit.
STANDIN_NOTHING(objc_registerClassPair)
STANDIN_NOTHING(class_addIvar)
STANDIN_NOTHING(class_addMethod)
STANDIN_NOTHING(objc_allocateClassPair)
STANDIN_NOTHING(objc_disposeClassPair)
STANDIN_NOTHING(objc_lookUpClass)
STANDIN_NOTHING(objc_msgSendSuper)
STANDIN_NOTHING(objc_msgSend_stret)
STANDIN_NOTHING(object_getClassName)
STANDIN_NOTHING(object_getInstanceVariable)
STANDIN_NOTHING(object_setInstanceVariable)
STANDIN_NOTHING(class_getInstanceMethod)
STANDIN_NOTHING(method_setImplementation)
STANDIN_NOTHING(class_addProtocol)
STANDIN_NOTHING(objc_getProtocol)
STANDIN_NOTHING(objc_allocateProtocol)
STANDIN_NOTHING(objc_registerProtocol)
STANDIN_NOTHING(class_conformsToProtocol)
STANDIN_NOTHING(protocol_addMethodDescription)
STANDIN_NOTHING(NSLog)
STANDIN_NOTHING(NSAllocateMemoryPages)
STANDIN_NOTHING(NSDeallocateMemoryPages)
#ifndef STANDIN_INCOMPLETE
STANDIN_NOTHING(NSApplicationLoad)
#endif

extern "C" STANDIN_EXPORT void* objc_getClass(const char* name)
{
    // Every lookup is recorded, whatever the name, but only "NSString" gets an object back.
    journal().classLookups.push_back(name);
    return std::string(name) == "NSString" ? &standin::nsStringClass : nullptr;
}

extern "C" STANDIN_EXPORT void* sel_registerName(const char* name)
{
    // A linear search returns the stored pointer for a name seen before, so registering the same
    // name twice gives the same selector.
    for (auto& selector : standin::selectors())
        if (*selector == name)
            return selector.get();
    standin::selectors().push_back(std::make_unique<std::string>(name));
    return standin::selectors().back().get();
}

// Answers two messages: stringWithCharacters:length: (chars, length) and retain (no argument;
// `chars` and `length` are then not looked at).
extern "C" STANDIN_EXPORT void* objc_msgSend(void* receiver, void* selector,
                                             const char16_t* chars, unsigned long length)
{
    // The selector is read back as the string sel_registerName stored, so only selectors from this
    // library may reach here.
    const std::string& name = *static_cast<std::string*>(selector);
    if (name == "retain")
    {
        journal().retainMessages.push_back(receiver);
        return receiver;
    }
    // Any message other than the two above answers null and records nothing.
    if (name != "stringWithCharacters:length:")
        return nullptr;
    // chars[length] is read to fill unitAfter, so the sender needs one readable unit past the
    // text.
    standin::StringMessage message{receiver, chars, length, std::u16string(chars, length),
                                   chars[length], nullptr};
    // Takes the next object from the ring and advances the index modulo 256.
    standin::FakeObject* object = &standin::objects[standin::nextObject];
    standin::nextObject = (standin::nextObject + 1) % 256;
    message.result = object;
    journal().strings.push_back(message);
    return object;
}

// CoreServices.
STANDIN_NOTHING(SetComponentInstanceStorage)
STANDIN_NOTHING(GetComponentInstanceStorage)
#ifndef STANDIN_INCOMPLETE
STANDIN_NOTHING(GetComponentInfo)
#endif

// CoreFoundation.
extern "C" STANDIN_EXPORT const void* CFRetain(const void* object)
{
    // Records the object, then returns it as its result.
    journal().cfRetained.push_back(object);
    return object;
}

extern "C" STANDIN_EXPORT void CFRelease(const void* object)
{
    journal().cfReleased.push_back(object);
}

STANDIN_NOTHING(CFEqual)
STANDIN_NOTHING(CFHash)
STANDIN_NOTHING(CFCopyDescription)
STANDIN_NOTHING(CFArrayCreate)
STANDIN_NOTHING(CFArrayCreateMutable)
STANDIN_NOTHING(CFArrayAppendValue)
STANDIN_NOTHING(CFAllocatorAllocate)
STANDIN_NOTHING(CFAllocatorDeallocate)
STANDIN_NOTHING(CFBundleGetMainBundle)
STANDIN_NOTHING(CFBundleGetBundleWithIdentifier)
STANDIN_NOTHING(CFBundleCopyBundleURL)
STANDIN_NOTHING(CFBundleCopyResourcesDirectoryURL)
STANDIN_NOTHING(CFURLGetFileSystemRepresentation)
STANDIN_NOTHING(CFStringCreateWithCString)
STANDIN_NOTHING(CFStringGetLength)
STANDIN_NOTHING(CFStringGetCString)
STANDIN_NOTHING(CFStringCreateCopy)
STANDIN_NOTHING(CFStringCompare)
STANDIN_NOTHING(CFStringCreateWithFormat)
STANDIN_NOTHING(CFDataCreate)
STANDIN_NOTHING(CFDataGetLength)
STANDIN_NOTHING(CFDataGetBytePtr)
STANDIN_NOTHING(CFDictionaryCreateMutable)
STANDIN_NOTHING(CFDictionaryGetValue)
STANDIN_NOTHING(CFDictionarySetValue)
STANDIN_NOTHING(CFNumberCreate)
#ifndef STANDIN_INCOMPLETE
STANDIN_NOTHING(CFNumberGetValue)
#endif

// AudioUnit.
STANDIN_NOTHING(AudioUnitGetProperty)
#ifndef STANDIN_INCOMPLETE
STANDIN_NOTHING(AudioUnitRender)
#endif

// AudioToolbox.
#ifndef STANDIN_INCOMPLETE
extern "C" STANDIN_EXPORT int32_t AUEventListenerNotify(void* listener, void* object,
                                                        const tessix::macos::AudioUnitEvent* event)
{
    // The event is copied into the log, so the caller's event need not outlive the call; 0 is
    // returned for every event.
    journal().events.push_back({listener, object, *event});
    return 0;
}
#endif
