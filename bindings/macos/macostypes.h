#pragma once
/// The few macOS types that the run-time loaders' function pointers mention, declared here so
/// that the loaders compile on every platform without the system's headers. Object types are
/// opaque pointers; records whose fields the code fills (callback records, events, rectangles)
/// follow the system's layout for 64-bit macOS.

#include <cstdint>

namespace tessix::macos {

// Objective-C runtime.
struct ObjcObject;
struct ObjcClass;
struct ObjcSelector;
struct ObjcIvar;
struct ObjcMethod;
struct Protocol;
using id = ObjcObject*;
using Class = ObjcClass*;
using SEL = ObjcSelector*;
using Ivar = ObjcIvar*;
using Method = ObjcMethod*;
/// A method implementation; cast to its real signature before calling.
using IMP = void (*)();
#if defined(__aarch64__)
using BOOL = bool;
#else
using BOOL = signed char;
#endif
using NSUInteger = unsigned long;
/// One UTF-16 code unit.
using unichar = char16_t;

/// The receiver and class that `objc_msgSendSuper` starts its look-up from.
struct objc_super
{
    id receiver;
    Class superClass;
};

// CoreFoundation.
using Boolean = unsigned char;
using UInt8 = uint8_t;
using CFIndex = long;
using CFHashCode = unsigned long;
using CFOptionFlags = unsigned long;
using CFStringEncoding = uint32_t;
using CFNumberType = CFIndex;
using CFComparisonResult = CFIndex;
using CFStringCompareFlags = CFOptionFlags;
using CFTypeRef = const void*;
struct CFAllocatorOpaque;
struct CFArrayOpaque;
struct CFBundleOpaque;
struct CFDataOpaque;
struct CFDictionaryOpaque;
struct CFNumberOpaque;
struct CFStringOpaque;
struct CFURLOpaque;
using CFAllocatorRef = const CFAllocatorOpaque*;
using CFArrayRef = const CFArrayOpaque*;
using CFMutableArrayRef = CFArrayOpaque*;
using CFBundleRef = CFBundleOpaque*;
using CFDataRef = const CFDataOpaque*;
using CFDictionaryRef = const CFDictionaryOpaque*;
using CFMutableDictionaryRef = CFDictionaryOpaque*;
using CFNumberRef = const CFNumberOpaque*;
using CFStringRef = const CFStringOpaque*;
using CFURLRef = const CFURLOpaque*;

// CoreGraphics.
using CGFloat = double;
struct CGPoint
{
    CGFloat x;
    CGFloat y;
};
struct CGSize
{
    CGFloat width;
    CGFloat height;
};
struct CGRect
{
    CGPoint origin;
    CGSize size;
};
using CGBitmapInfo = uint32_t;
using CGColorRenderingIntent = int32_t;
struct CGContextOpaque;
struct CGImageOpaque;
struct CGColorSpaceOpaque;
struct CGDataProviderOpaque;
using CGContextRef = CGContextOpaque*;
using CGImageRef = CGImageOpaque*;
using CGColorSpaceRef = CGColorSpaceOpaque*;
using CGDataProviderRef = CGDataProviderOpaque*;

// Component Manager and Audio Units.
using OSErr = int16_t;
using OSStatus = int32_t;
using UInt32 = uint32_t;
using Handle = char**;
struct ComponentRecord;
struct ComponentInstanceRecord;
struct ComponentDescription;
using Component = ComponentRecord*;
using ComponentInstance = ComponentInstanceRecord*;
/// An Audio Unit instance is a component instance.
using AudioUnit = ComponentInstance;
using AudioUnitPropertyID = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitRenderActionFlags = UInt32;
struct AudioTimeStamp;
struct AudioBufferList;

} // namespace tessix::macos

// Helpers for the loaders' function lists. A loader's header names its functions once, in a
// list macro taking another macro (e.g. `TESSIX_COREGRAPHICS_FUNCTIONS(X)` expands X(name) for
// each), next to a pointer type `<name>Fn` per function; these turn that one list into the
// declarations, definitions, name table, stores and clears, so they can never disagree.

/// `extern <name>Fn <name>;`
#define TESSIX_MACOS_DECLARE_FUNCTION(name) extern name##Fn name;
/// `<name>Fn <name> = nullptr;`
#define TESSIX_MACOS_DEFINE_FUNCTION(name) name##Fn name = nullptr;
/// `"<name>",`
#define TESSIX_MACOS_FUNCTION_NAME(name) #name,
/// Stores the next address of the local array cursor `address` into the pointer.
#define TESSIX_MACOS_STORE_FUNCTION(name) name = reinterpret_cast<name##Fn>(*address++);
/// `<name> = nullptr;`
#define TESSIX_MACOS_CLEAR_FUNCTION(name) name = nullptr;
