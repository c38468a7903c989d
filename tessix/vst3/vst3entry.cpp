/*
 * Builds the VST3 factory that hosts reach through GetPluginFactory and fills its records from the
 * plug-in's PluginInfo. The first call makes a temporary client only to read that info, builds the
 * factory record and one class record, and registers createVST3Client for that class before
 * destroying the client. Later calls hand out the same factory from gPluginFactory with one more
 * reference, and each instance a host creates gets its own new client.
 */
#include "tessix/vst3/vst3entry.h"

#include <cstdio>
#include <cstring>

#include "tessix/client/client.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"
#include "tessix/vst3/vst3client.h"
#include "tessix/vst3/vst3factory.h"

namespace tessix
{

using namespace vst3;

namespace
{

const char* nonEmpty(const char* text, const char* fallback) noexcept
{
    // Null and empty texts both pick the fallback, so the factory record never carries an empty
    // homepage or address.
    return text != nullptr && text[0] != '\0' ? text : fallback;
}

} // namespace

PFactoryInfo makeVST3FactoryInfo(const PluginInfo& info) noexcept
{
    PFactoryInfo factory;
    copyBounded(factory.vendor, sizeof factory.vendor, info.vendorName);
    copyBounded(factory.url, sizeof factory.url,
                nonEmpty(info.pluginHomepage, kVST3PlaceholderURL));
    copyBounded(factory.email, sizeof factory.email,
                nonEmpty(info.vendorSupportEmail, kVST3PlaceholderEmail));
    factory.flags = kFactoryFlagUnicode;
    return factory;
}

void makeVST3ClassId(const PluginInfo& info, TUID cid) noexcept
{
    static constexpr uint8_t kPrefix[8] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1};
    // Bytes 0 to 7 are a fixed prefix; bytes 8 to 15 come from the two four-character ids, each
    // reversed: a vendor id c0 c1 c2 c3 fills bytes 8 to 11 with c3 c2 c1 c0.
    memcpy(cid, kPrefix, sizeof kPrefix);
    for (int i = 0; i < 4; ++i)
    {
        cid[8 + i] = static_cast<uint8_t>(info.vendorUniqueID[3 - i]);
        cid[12 + i] = static_cast<uint8_t>(info.pluginUniqueID[3 - i]);
    }
}

const char* vst3SubCategories(PluginCategory category) noexcept
{
    static constexpr const char* kSubCategories[kNumPluginCategories] = {
        "Fx|Analyzer",     "Fx|Delay",           "Fx|Distortion",    "Fx|Dynamics",      "Fx|EQ",
        "Fx|Spatial",      "Fx|Modulation",      "Fx|Pitch Shift",   "Fx|Reverb",        "Fx",
        "Instrument|Drum", "Instrument|Sampler", "Instrument|Synth", "Instrument|Synth",
    };
    int32_t index = static_cast<int32_t>(category);
    // The enum's value indexes the table directly; only 0 to 13 are covered, and anything else
    // answers null so the caller can refuse the class.
    return index >= 0 && index < kNumPluginCategories ? kSubCategories[index] : nullptr;
}

bool makeVST3ClassInfo(const PluginInfo& info, PClassInfo2& out) noexcept
{
    // Zeroed first, so a refused category leaves an all-zero record, and every field not set below
    // stays empty.
    memset(&out, 0, sizeof out);
    const char* subCategories = vst3SubCategories(info.category);
    if (subCategories == nullptr)
        return false;
    makeVST3ClassId(info, out.cid);
    out.cardinality = kManyInstances;
    copyBounded(out.category, sizeof out.category, kAudioModuleClass);
    copyBounded(out.name, sizeof out.name, info.pluginName);
    out.classFlags = kClassFlagSimpleModeSupported;
    copyBounded(out.subCategories, sizeof out.subCategories, subCategories);
    copyBounded(out.vendor, sizeof out.vendor, info.vendorName);
    char version[64];
    // Version 1.2.3 becomes the text "1.2.3"; each part is cast to int to match the %d format.
    snprintf(version, sizeof version, "%d.%d.%d", static_cast<int>(info.publicVersion.major),
             static_cast<int>(info.publicVersion.minor),
             static_cast<int>(info.publicVersion.patch));
    copyBounded(out.version, sizeof out.version, version);
    copyBounded(out.sdkVersion, sizeof out.sdkVersion, kVST3SdkVersion);
    return true;
}

FUnknown* createVST3Client(void*) noexcept
{
    FloatingPointGuard guard;
    Client* client = createPluginClient();
    if (client == nullptr)
        return nullptr;
    return static_cast<IAudioProcessor*>(mallocNew<VST3Client>(client));
}

IPluginFactory* myVST3EntryPoint() noexcept
{
    FloatingPointGuard guard;
    if (gPluginFactory != nullptr)
    {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    Client* client = createPluginClient();
    if (client == nullptr)
        return nullptr;
    CPluginFactory* factory = mallocNew<CPluginFactory>(makeVST3FactoryInfo(client->info()));
    // The global holds no reference of its own: the factory's initial count belongs to this
    // caller, and the destructor clears the global when the count reaches zero.
    gPluginFactory = factory;
    PClassInfo2 classInfo;
    // A category without a published sub-category registers nothing: the host finds no class.
    if (makeVST3ClassInfo(client->info(), classInfo))
        factory->registerClass(&classInfo, createVST3Client, nullptr);
    destroyFree(client);
    return gPluginFactory;
}

} // namespace tessix

extern "C"
{

    tessix::vst3::IPluginFactory* GetPluginFactory()
    {
        return tessix::myVST3EntryPoint();
    }

    bool InitDll()
    {
        return true;
    }

    bool ExitDll()
    {
        return true;
    }

    bool bundleEntry(void*)
    {
        return true;
    }

    bool bundleExit()
    {
        return true;
    }

} // extern "C"
