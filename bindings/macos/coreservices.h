#pragma once
/// Run-time loader of CoreServices: the Component Manager calls an Audio Unit component makes
/// about its own instance.

#include "bindings/macos/macostypes.h"
#include "tessix/core/sharedlib.h"

namespace tessix::macos {

using SetComponentInstanceStorageFn = void (*)(ComponentInstance instance, Handle storage);
using GetComponentInstanceStorageFn = Handle (*)(ComponentInstance instance);
using GetComponentInfoFn = OSErr (*)(Component component, ComponentDescription* description,
                                     Handle name, Handle info, Handle icon);

/// The functions `CoreServicesLoader` resolves, in order.
#define TESSIX_CORESERVICES_FUNCTIONS(X)                                                         \
    X(SetComponentInstanceStorage)                                                             \
    X(GetComponentInstanceStorage)                                                             \
    X(GetComponentInfo)

/// Global pointers to the CoreServices functions; null until a `CoreServicesLoader` loads.
TESSIX_CORESERVICES_FUNCTIONS(TESSIX_MACOS_DECLARE_FUNCTION)

/// Loads the CoreServices framework and resolves `TESSIX_CORESERVICES_FUNCTIONS` (see
/// `SharedLibLoader` for the all-or-nothing rule).
class CoreServicesLoader final : public SharedLibLoader
{
public:
    bool loadSymbols() noexcept override;
    /// The names resolved, in order; `count` receives their number. [any-thread]
    static const char* const* functionNames(int& count) noexcept;
};

} // namespace tessix::macos
