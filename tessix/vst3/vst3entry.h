#pragma once
/// The VST3 entry points of a deliverable and the factory they build. `GetPluginFactory`
/// makes, once per process, the class factory with the vendor's information and exactly one
/// class, the plug-in's audio module, whose instances are `VST3Client`s around a new plug-in
/// client. The other exports only answer success. Linux builds also export `ModuleEntry` and
/// `ModuleExit`, which Linux hosts require before they look any further.

#include <cstdint>

#include "tessix/client/plugininfo.h"
#include "tessix/vst3/vst3api.h"

#if defined(_WIN32)
#define TESSIX_VST3_EXPORT
#else
#define TESSIX_VST3_EXPORT __attribute__((visibility("default")))
#endif

namespace tessix
{

class Client;

/// Makes the plug-in's client (with `mallocNew`; the caller destroys it with `destroyFree`),
/// or null. Defined once by each deliverable, so the framework never names the effect.
/// [main-thread]
Client* createPluginClient() noexcept;

/// The factory's web address when the plug-in names no homepage.
inline constexpr const char* kVST3PlaceholderURL = "https://www.example.com/";
/// The factory's e-mail address when the plug-in names no support address.
inline constexpr const char* kVST3PlaceholderEmail = "support@example.com";
/// The SDK version the class information announces.
inline constexpr const char* kVST3SdkVersion = "VST 3.6.11";

/// The factory information for `info`: vendor, homepage (or the placeholder), support address
/// (or the placeholder), Unicode flag. [any-thread]
vst3::PFactoryInfo makeVST3FactoryInfo(const PluginInfo& info) noexcept;

/// The class identifier: 92 BA 20 0B E0 0C 45 B1, the vendor id's four characters last first,
/// then the plug-in id's four characters last first. The same bytes on every platform.
/// [any-thread]
void makeVST3ClassId(const PluginInfo& info, vst3::TUID cid) noexcept;

/// The sub-category text of a category; null for a value outside 0 to 13. [any-thread]
const char* vst3SubCategories(PluginCategory category) noexcept;

/// The audio module's class information for `info`; false (and nothing registered by the
/// entry point) when its category is outside 0 to 13. [any-thread]
bool makeVST3ClassInfo(const PluginInfo& info, vst3::PClassInfo2& out) noexcept;

/// The class's creation function: a new client wrapped in a new `VST3Client`, answered as its
/// `IAudioProcessor` face with one reference; null when the deliverable makes no client.
/// [main-thread, allocates]
vst3::FUnknown* createVST3Client(void* context) noexcept;

/// The body of `GetPluginFactory`: the process's factory with one more reference, built on
/// the first call from a temporary client. [main-thread, allocates]
vst3::IPluginFactory* myVST3EntryPoint() noexcept;

} // namespace tessix

extern "C"
{

    /// The factory, with one reference for the caller. [main-thread]
    TESSIX_VST3_EXPORT tessix::vst3::IPluginFactory* GetPluginFactory();
    /// Windows module entry and exit: nothing to do, true. [main-thread]
    TESSIX_VST3_EXPORT bool InitDll();
    TESSIX_VST3_EXPORT bool ExitDll();
    /// macOS bundle entry and exit, kept on every platform: nothing to do, true. [main-thread]
    TESSIX_VST3_EXPORT bool bundleEntry(void* bundle);
    TESSIX_VST3_EXPORT bool bundleExit();

} // extern "C"
