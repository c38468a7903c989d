/*
 * Defines the three Component Manager pointers and fills them from the CoreServices framework.
 * `loadSymbols` resolves all names in one `resolveAll` call. It then stores the addresses in list
 * order, or clears every pointer when any name is missing.
 */
#include "bindings/macos/coreservices.h"

#include <iterator>

namespace tessix::macos {

TESSIX_CORESERVICES_FUNCTIONS(TESSIX_MACOS_DEFINE_FUNCTION)

namespace {

const char* const kLibraries[] = {
    "/System/Library/Frameworks/CoreServices.framework/CoreServices",
};
const char* const kNames[] = {TESSIX_CORESERVICES_FUNCTIONS(TESSIX_MACOS_FUNCTION_NAME)};
constexpr int kNumNames = static_cast<int>(std::size(kNames));

} // namespace

bool CoreServicesLoader::loadSymbols() noexcept
{
    // Sized by `kNumNames`, which comes from the same list macro as the stores, so there is
    // exactly one slot for each pointer.
    void* found[kNumNames];
    if (!resolveAll(kLibraries, static_cast<int>(std::size(kLibraries)), kNames, found,
                    kNumNames))
    {
        TESSIX_CORESERVICES_FUNCTIONS(TESSIX_MACOS_CLEAR_FUNCTION)
        return false;
    }
    void** address = found;
    TESSIX_CORESERVICES_FUNCTIONS(TESSIX_MACOS_STORE_FUNCTION)
    return true;
}

const char* const* CoreServicesLoader::functionNames(int& count) noexcept
{
    count = kNumNames;
    return kNames;
}

} // namespace tessix::macos
