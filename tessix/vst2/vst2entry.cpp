/*
 * Checks the host callback, makes the deliverable's client, and wraps it in one heap-allocated
 * VST2Client whose effect record goes back to the host.
 */
#include "tessix/vst2/vst2entry.h"

#include "tessix/client/client.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"
#include "tessix/vst2/vst2client.h"

namespace tessix
{

vst2::AEffect* myVST2EntryPoint(vst2::AudioMasterCallback hostCallback) noexcept
{
    if (hostCallback == nullptr)
        return nullptr;
    FloatingPointGuard guard;
    Client* client = createPluginClient();
    // A null client returns before any allocation, so a VST2Client is never built around null.
    if (client == nullptr)
        return nullptr;
    return mallocNew<VST2Client>(hostCallback, client)->effect();
}

} // namespace tessix

extern "C"
{

    tessix::vst2::AEffect* TESSIX_VST2_CALLBACK
    VSTPluginMain(tessix::vst2::AudioMasterCallback hostCallback)
    {
        return tessix::myVST2EntryPoint(hostCallback);
    }

} // extern "C"
