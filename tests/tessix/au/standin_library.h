#pragma once
// The stand-in for the macOS frameworks that the loader tests open: a shared library exporting
// every function name the six loaders resolve. The few functions the code under test calls
// (the message sender, class and selector look-up, CFRetain/CFRelease, the parameter-event
// notifier) record what they receive in a log the tests read; the rest do nothing.
//
// Built twice: complete, and with STANDIN_INCOMPLETE, which leaves out the last function of
// every loader's list (`kOmittedFunctions`).

#include <string>
#include <vector>

#include "bindings/macos/audiotoolbox.h"

#define STANDIN_EXPORT __attribute__((visibility("default")))

namespace standin {

// The function each loader misses in the incomplete stand-in, in the loaders' order:
// CoreGraphics, Cocoa, CoreServices, CoreFoundation, AudioUnit, AudioToolbox.
inline const char* const kOmittedFunctions[] = {
    "CGDataProviderRelease", "NSApplicationLoad", "GetComponentInfo",
    "CFNumberGetValue",      "AudioUnitRender",   "AUEventListenerNotify",
};

// One stringWithCharacters:length: message as the stand-in sender received it.
struct StringMessage
{
    const void* receiver;
    const char16_t* chars;
    unsigned long length;
    std::u16string text; // the `length` units
    char16_t unitAfter;  // the unit just past them (read, so ASan checks it is there)
    const void* result;  // the object the sender answered
};

struct ParameterEvent
{
    const void* listener;
    const void* object;
    tessix::macos::AudioUnitEvent event;
};

struct Log
{
    std::vector<std::string> classLookups;
    std::vector<StringMessage> strings;
    std::vector<const void*> retainMessages; // receivers of "retain"
    std::vector<const void*> cfRetained;
    std::vector<const void*> cfReleased;
    std::vector<ParameterEvent> events;

    void clear() { *this = Log(); }
};

// The log of the library that the test program links (the complete stand-in).
STANDIN_EXPORT Log& journal();
// What the stand-in's objc_getClass answers for "NSString".
STANDIN_EXPORT const void* stringClass();

} // namespace standin
