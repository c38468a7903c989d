/*
 * Implements the exported component-framework entry points and the two create callbacks the effect
 * description registers. Registration wraps the host unknown in a temporary collection, lets
 * `describeEffect` fill it, and only on success asks it for the plug-in definition to return; the
 * wrapper is destroyed either way. Startup and shutdown manage the single host-services wrapper
 * held in `gHostServices`, which `hasHostServices` reports on. All entries except
 * `ACFRegisterComponent` and `ACFGetClassFactory` run under a `FloatingPointGuard`.
 */
#include "tessix/aax/aaxentry.h"

#include "tessix/aax/aaxclient.h"
#include "tessix/aax/aaxdescribe.h"
#include "tessix/aax/aaxgui.h"
#include "tessix/aax/aaxwrappers.h"
#include "tessix/client/client.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"

namespace tessix::aax
{

namespace
{

/// The process's one host-services wrapper (the host's `AAX_CHostServices`), or null.
AAX_VHostServices* gHostServices = nullptr;

} // namespace

IACFUnknown* createEffectParameters() noexcept
{
    FloatingPointGuard guard;
    Client* client = createPluginClient();
    // A deliverable that makes no client yields null here, before any `AAXClient` is allocated.
    if (client == nullptr)
        return nullptr;
    auto* object = mallocNew<AAXClient>(client);
    return reinterpret_cast<IACFUnknown*>(object->clientFace());
}

IACFUnknown* createEffectGUI() noexcept
{
    FloatingPointGuard guard;
    auto* object = mallocNew<AAXEffectGUI>();
    return reinterpret_cast<IACFUnknown*>(object->face());
}

bool hasHostServices() noexcept
{
    return gHostServices != nullptr;
}

namespace
{

Result registerPlugin(IACFUnknown* host, IACFPluginDefinition** out) noexcept
{
    if (out == nullptr)
        return kErrorNullObject;
    *out = nullptr;
    auto* collection = mallocNew<AAX_VCollection>(host);
    // Any nonzero OR of host results skips the definition query, and the error is returned as is.
    Result result = describeEffect(*collection);
    if (result == kSuccess)
    {
        void* definition = nullptr;
        // A failed query leaves `definition` null, so `*out` is null together with the failing
        // result.
        result = collection->queryHostObject(kIID_IACFPluginDefinition, &definition);
        *out = static_cast<IACFPluginDefinition*>(definition);
    }
    // Destroyed on success and failure alike; the definition returned does not depend on the
    // wrapper staying alive.
    destroyFree(collection);
    return result;
}

} // namespace

} // namespace tessix::aax

using namespace tessix;
using namespace tessix::aax;

extern "C"
{

    Result TESSIX_AAX_API ACFRegisterPlugin(IACFUnknown* host, IACFPluginDefinition** out)
    {
        FloatingPointGuard guard;
        return registerPlugin(host, out);
    }

    Result TESSIX_AAX_API ACFRegisterComponent(IACFUnknown*, uint32_t, void** out)
    {
        if (out != nullptr)
            *out = nullptr;
        return kSuccess;
    }

    Result TESSIX_AAX_API ACFGetClassFactory(IACFUnknown*, const Uid*, const Uid*, void** out)
    {
        if (out != nullptr)
            *out = nullptr;
        return kErrorUnimplemented;
    }

    Result TESSIX_AAX_API ACFCanUnloadNow(IACFUnknown*)
    {
        FloatingPointGuard guard;
        // The live-object count is the result itself, so any nonzero value tells the host the
        // library is still in use.
        return CACFUnknown::liveObjects();
    }

    Result TESSIX_AAX_API ACFStartup(IACFUnknown* host)
    {
        FloatingPointGuard guard;
        // A repeated startup with a host keeps the existing wrapper rather than making a second
        // one.
        if (host != nullptr && gHostServices == nullptr)
            gHostServices = mallocNew<AAX_VHostServices>(host);
        else if (host == nullptr && gHostServices != nullptr)
        {
            destroyFree(gHostServices);
            // Reset so `hasHostServices` turns false and a later startup can make a fresh wrapper.
            gHostServices = nullptr;
        }
        return kSuccess;
    }

    Result TESSIX_AAX_API ACFShutdown(IACFUnknown*)
    {
        FloatingPointGuard guard;
        destroyFree(gHostServices);
        gHostServices = nullptr;
        return kSuccess;
    }

    Result TESSIX_AAX_API ACFGetSDKVersion(uint64_t* out)
    {
        FloatingPointGuard guard;
        if (out == nullptr)
            return kErrorNullObject;
        *out = kSDKVersion;
        return kSuccess;
    }

} // extern "C"
