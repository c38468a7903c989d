/*
 * Defines the `AUEventListenerNotify` pointer and fills it from the AudioToolbox framework.
 * `loadSymbols` resolves every listed name with one `resolveAll` call. It then either stores all
 * addresses in list order or clears every pointer, so callers see either the full set or nulls.
 */
#include "bindings/macos/audiotoolbox.h"

#include <iterator>

namespace tessix::macos {

TESSIX_AUDIOTOOLBOX_FUNCTIONS(TESSIX_MACOS_DEFINE_FUNCTION)

namespace {

const char* const kLibraries[] = {
    "/System/Library/Frameworks/AudioToolbox.framework/AudioToolbox",
};
const char* const kNames[] = {TESSIX_AUDIOTOOLBOX_FUNCTIONS(TESSIX_MACOS_FUNCTION_NAME)};
constexpr int kNumNames = static_cast<int>(std::size(kNames));

} // namespace

bool AudioToolboxLoader::loadSymbols() noexcept
{
    void* found[kNumNames];
    if (!resolveAll(kLibraries, static_cast<int>(std::size(kLibraries)), kNames, found,
                    kNumNames))
    {
        TESSIX_AUDIOTOOLBOX_FUNCTIONS(TESSIX_MACOS_CLEAR_FUNCTION)
        return false;
    }
    void** address = found;
    // Each store reads `*address` and advances it, so the pointers receive addresses in the same
    // order as `kNames`.
    TESSIX_AUDIOTOOLBOX_FUNCTIONS(TESSIX_MACOS_STORE_FUNCTION)
    return true;
}

const char* const* AudioToolboxLoader::functionNames(int& count) noexcept
{
    count = kNumNames;
    return kNames;
}

} // namespace tessix::macos
