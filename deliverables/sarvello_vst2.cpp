// The VST2 libraries' one piece of their own: the factory through which the generic VST2
// binding creates the effect.

#include "sarvello/main.h"
#include "tessix/core/heap.h"
#include "tessix/vst2/vst2entry.h"

tessix::Client* tessix::createPluginClient() noexcept
{
    return tessix::mallocNew<sarvello::SarvelloClient>();
}
