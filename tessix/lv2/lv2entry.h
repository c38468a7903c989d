#pragma once
/// The three exports of an LV2 deliverable. `lv2_descriptor` and `lv2ui_descriptor` are
/// declared by the LV2 headers included here; the descriptor table they answer from is built
/// from a temporary client (`createPluginClient`) on the first call of either and freed when
/// the library is unloaded.
///
/// - `lv2_descriptor(i)`: the plug-in descriptor of legal layout i, null when i is not below
///   the number of layouts. [any-thread]
/// - `lv2ui_descriptor(i)`: the editor's descriptor for i = 0 when the plug-in has an editor,
///   else null. [any-thread]

#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace tessix {

class Client;

/// Makes the plug-in's client (with `mallocNew`; the caller destroys it with `destroyFree`).
/// Defined once by each deliverable, so the framework never names the effect. [main-thread]
Client* createPluginClient() noexcept;

} // namespace tessix

extern "C" {

/// Writes the Turtle manifest of the plug-in built by `createPluginClient`, naming the
/// library `binaryFileName` (`binaryFileNameLength` bytes, not terminated). Copies at most
/// `bufferLength` bytes of it into `buffer` (no terminating zero) and returns the manifest's
/// full length; a null buffer only measures. A null pointer or a negative length counts as
/// length 0. [main-thread, allocates]
LV2_SYMBOL_EXPORT int32_t GenerateManifestFromClient(char* buffer, int32_t bufferLength,
                                                     const char* binaryFileName,
                                                     int32_t binaryFileNameLength);

} // extern "C"
