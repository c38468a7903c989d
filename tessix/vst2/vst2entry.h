#pragma once
/// The VST2 entry point of a deliverable: `VSTPluginMain` (Windows builds also export it as
/// `main`, through the deliverable's module-definition file) makes one plug-in client and one
/// `VST2Client` around it per call, and hands the host its effect record.

#include "tessix/vst2/vst2api.h"

#if defined(_WIN32)
#define TESSIX_VST2_EXPORT
#else
#define TESSIX_VST2_EXPORT __attribute__((visibility("default")))
#endif

namespace tessix
{

class Client;

/// Makes the plug-in's client (with `mallocNew`; the caller destroys it with `destroyFree`),
/// or null. Defined once by each deliverable, so the framework never names the effect.
/// [main-thread]
Client* createPluginClient() noexcept;

/// The body of `VSTPluginMain`: null for a null host callback or when the deliverable makes no
/// client; otherwise a new effect, owned by the host until effClose. [main-thread, allocates]
vst2::AEffect* myVST2EntryPoint(vst2::AudioMasterCallback hostCallback) noexcept;

} // namespace tessix

extern "C"
{

    /// The VST 2.4 entry point. [main-thread]
    TESSIX_VST2_EXPORT tessix::vst2::AEffect* TESSIX_VST2_CALLBACK
    VSTPluginMain(tessix::vst2::AudioMasterCallback hostCallback);

} // extern "C"
