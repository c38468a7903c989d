#pragma once
/// The AAX entry points: the component-framework exports a host calls after loading the
/// library, the process-wide host-services wrapper behind them, the two create callbacks the
/// effect description registers, and the preset export. Only the AAX deliverable exports them
/// (through its .def file); the other Windows deliverables carry them unexported.

#include <cstddef>
#include <cstdint>

#include "tessix/aax/aaxapi.h"

namespace tessix
{

class Client;

/// Makes the plug-in's client (with `mallocNew`; the caller destroys it with `destroyFree`),
/// or null. Defined once by each deliverable, so the framework never names the effect.
/// [main-thread]
Client* createPluginClient() noexcept;

namespace aax
{

/// Create callback 0: a new `AAXClient` over a new client; its `IACFAAXClient` face (no
/// reference taken yet), or null when the deliverable makes no client. [main-thread]
IACFUnknown* createEffectParameters() noexcept;
/// Create callback 1: a new `AAXEffectGUI`; its effect-GUI face. [main-thread]
IACFUnknown* createEffectGUI() noexcept;
/// True while the process holds a host-services wrapper (between `ACFStartup` and
/// `ACFShutdown`). [main-thread]
bool hasHostServices() noexcept;

} // namespace aax
} // namespace tessix

/// The preset export's callback: a preset's name, its record and the record's length in
/// bytes, and the caller's pointer. Name and record are valid only during the call.
using TessixTFXCallback = void (*)(const char* name, const uint8_t* record, size_t length,
                                   void* user);

extern "C"
{

    /// Describes the plug-in into the host's collection and answers its plug-in definition
    /// (one reference). A null `out` gives `kErrorNullObject`. [main-thread]
    tessix::aax::Result TESSIX_AAX_API ACFRegisterPlugin(tessix::aax::IACFUnknown* host,
                                                         tessix::aax::IACFPluginDefinition** out);
    /// No components are registered separately: a null `out` and success. [main-thread]
    tessix::aax::Result TESSIX_AAX_API ACFRegisterComponent(tessix::aax::IACFUnknown* host,
                                                            uint32_t index, void** out);
    /// Not offered: `kErrorUnimplemented`, and a null `*out` when `out` is given.
    tessix::aax::Result TESSIX_AAX_API ACFGetClassFactory(tessix::aax::IACFUnknown* host,
                                                          const tessix::aax::Uid* clsid,
                                                          const tessix::aax::Uid* iid, void** out);
    /// The number of host-visible objects alive (0: the library may be unloaded).
    tessix::aax::Result TESSIX_AAX_API ACFCanUnloadNow(tessix::aax::IACFUnknown* host);
    /// With a host: makes the host-services wrapper unless one exists. With null: destroys
    /// it. Always 0. [main-thread]
    tessix::aax::Result TESSIX_AAX_API ACFStartup(tessix::aax::IACFUnknown* host);
    /// Destroys the host-services wrapper, if any. Always 0. [main-thread]
    tessix::aax::Result TESSIX_AAX_API ACFShutdown(tessix::aax::IACFUnknown* host);
    /// Writes 0x0000020300BF7318 (2.3.0); a null `out` gives `kErrorNullObject`.
    tessix::aax::Result TESSIX_AAX_API ACFGetSDKVersion(uint64_t* out);
    /// Calls `callback` once per factory preset, in order, with its preset record (see
    /// aaxpresets.h). A null callback does nothing. [main-thread, allocates]
    void TESSIX_AAX_API TessixEnumerateTFX(TessixTFXCallback callback, void* user);

} // extern "C"
