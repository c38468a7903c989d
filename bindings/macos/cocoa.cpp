#include "bindings/macos/cocoa.h"

#include <iterator>

#include "bindings/macos/nsstring.h"

namespace tessix::macos {

TESSIX_COCOA_FUNCTIONS(TESSIX_MACOS_DEFINE_FUNCTION)

id defaultRunLoopMode = nullptr;
id eventTrackingRunLoopMode = nullptr;

namespace {

const char* const kLibraries[] = {
    "/usr/lib/libobjc.dylib",
    "/System/Library/Frameworks/Foundation.framework/Foundation",
    "/System/Library/Frameworks/AppKit.framework/AppKit",
};
const char* const kNames[] = {TESSIX_COCOA_FUNCTIONS(TESSIX_MACOS_FUNCTION_NAME)};
constexpr int kNumNames = static_cast<int>(std::size(kNames));

// The string made by `NSString::stringWith` is autoreleased: the global copy keeps its own
// reference, or the host's next autorelease-pool drain would free it under us.
id retained(id object) noexcept
{
    if (object == nullptr)
        return nullptr;
    SEL retain = sel_registerName("retain");
    auto send = reinterpret_cast<id (*)(id, SEL)>(objc_msgSend);
    return retain != nullptr ? send(object, retain) : nullptr;
}

} // namespace

bool CocoaLoader::loadSymbols() noexcept
{
    void* found[kNumNames];
    if (!resolveAll(kLibraries, static_cast<int>(std::size(kLibraries)), kNames, found,
                    kNumNames))
    {
        TESSIX_COCOA_FUNCTIONS(TESSIX_MACOS_CLEAR_FUNCTION)
        defaultRunLoopMode = nullptr;
        eventTrackingRunLoopMode = nullptr;
        return false;
    }
    void** address = found;
    TESSIX_COCOA_FUNCTIONS(TESSIX_MACOS_STORE_FUNCTION)
    // Names made by an earlier load stay valid (its libraries stay loaded) and are kept.
    if (defaultRunLoopMode == nullptr)
        defaultRunLoopMode = retained(NSString::stringWith(u"kCFRunLoopDefaultMode"));
    if (eventTrackingRunLoopMode == nullptr)
        eventTrackingRunLoopMode = retained(NSString::stringWith(u"NSEventTrackingRunLoopMode"));
    return true;
}

const char* const* CocoaLoader::functionNames(int& count) noexcept
{
    count = kNumNames;
    return kNames;
}

} // namespace tessix::macos
