#pragma once
/// Run-time loader of the Objective-C runtime, Foundation and AppKit: what it takes to define
/// classes and send messages without an Objective-C compiler.

#include "bindings/macos/macostypes.h"
#include "tessix/core/sharedlib.h"

namespace tessix::macos {

// Message senders are declared variadic, as the runtime exports them; a caller casts one to
// the exact signature of the message before calling it.
using objc_registerClassPairFn = void (*)(Class cls);
using class_addIvarFn = BOOL (*)(Class cls, const char* name, size_t size, uint8_t alignment,
                                 const char* types);
using class_addMethodFn = BOOL (*)(Class cls, SEL name, IMP imp, const char* types);
using objc_allocateClassPairFn = Class (*)(Class superclass, const char* name,
                                           size_t extraBytes);
using objc_disposeClassPairFn = void (*)(Class cls);
using objc_getClassFn = Class (*)(const char* name);
using objc_lookUpClassFn = Class (*)(const char* name);
using objc_msgSendFn = id (*)(id self, SEL op, ...);
using objc_msgSendSuperFn = id (*)(objc_super* super, SEL op, ...);
using objc_msgSend_stretFn = void (*)(id self, SEL op, ...);
using object_getClassNameFn = const char* (*)(id object);
using object_getInstanceVariableFn = Ivar (*)(id object, const char* name, void** outValue);
using object_setInstanceVariableFn = Ivar (*)(id object, const char* name, void* value);
using sel_registerNameFn = SEL (*)(const char* name);
using class_getInstanceMethodFn = Method (*)(Class cls, SEL name);
using method_setImplementationFn = IMP (*)(Method method, IMP imp);
using class_addProtocolFn = BOOL (*)(Class cls, Protocol* protocol);
using objc_getProtocolFn = Protocol* (*)(const char* name);
using objc_allocateProtocolFn = Protocol* (*)(const char* name);
using objc_registerProtocolFn = void (*)(Protocol* protocol);
using class_conformsToProtocolFn = BOOL (*)(Class cls, Protocol* protocol);
using protocol_addMethodDescriptionFn = void (*)(Protocol* protocol, SEL name, const char* types,
                                                 BOOL isRequiredMethod, BOOL isInstanceMethod);
using NSLogFn = void (*)(id format, ...);
using NSAllocateMemoryPagesFn = void* (*)(NSUInteger bytes);
using NSDeallocateMemoryPagesFn = void (*)(void* pointer, NSUInteger bytes);
using NSApplicationLoadFn = BOOL (*)();

/// The functions `CocoaLoader` resolves, in order.
#define TESSIX_COCOA_FUNCTIONS(X)                                                                \
    X(objc_registerClassPair)                                                                  \
    X(class_addIvar)                                                                           \
    X(class_addMethod)                                                                         \
    X(objc_allocateClassPair)                                                                  \
    X(objc_disposeClassPair)                                                                   \
    X(objc_getClass)                                                                           \
    X(objc_lookUpClass)                                                                        \
    X(objc_msgSend)                                                                            \
    X(objc_msgSendSuper)                                                                       \
    X(objc_msgSend_stret)                                                                      \
    X(object_getClassName)                                                                     \
    X(object_getInstanceVariable)                                                              \
    X(object_setInstanceVariable)                                                              \
    X(sel_registerName)                                                                        \
    X(class_getInstanceMethod)                                                                 \
    X(method_setImplementation)                                                                \
    X(class_addProtocol)                                                                       \
    X(objc_getProtocol)                                                                        \
    X(objc_allocateProtocol)                                                                   \
    X(objc_registerProtocol)                                                                   \
    X(class_conformsToProtocol)                                                                \
    X(protocol_addMethodDescription)                                                           \
    X(NSLog)                                                                                   \
    X(NSAllocateMemoryPages)                                                                   \
    X(NSDeallocateMemoryPages)                                                                 \
    X(NSApplicationLoad)

/// Global pointers to the runtime, Foundation and AppKit functions; null until a `CocoaLoader`
/// loads.
TESSIX_COCOA_FUNCTIONS(TESSIX_MACOS_DECLARE_FUNCTION)

/// The run-loop mode names "kCFRunLoopDefaultMode" and "NSEventTrackingRunLoopMode" as
/// NSStrings (retained), made by `CocoaLoader`; null until it loads.
extern id defaultRunLoopMode;
extern id eventTrackingRunLoopMode;

/// Loads the Objective-C runtime, Foundation and AppKit, resolves `TESSIX_COCOA_FUNCTIONS`
/// across the three (see `SharedLibLoader` for the all-or-nothing rule), then makes the two
/// run-loop mode names.
class CocoaLoader final : public SharedLibLoader
{
public:
    bool loadSymbols() noexcept override;
    /// The names resolved, in order; `count` receives their number. [any-thread]
    static const char* const* functionNames(int& count) noexcept;
};

} // namespace tessix::macos
