// The VST3 deliverables' one piece of their own: the factory through which the generic VST3
// binding creates the effect.

#include "sarvello/main.h"
#include "tessix/core/heap.h"
#include "tessix/vst3/vst3entry.h"

tessix::Client* tessix::createPluginClient() noexcept
{
    return tessix::mallocNew<sarvello::SarvelloClient>();
}
