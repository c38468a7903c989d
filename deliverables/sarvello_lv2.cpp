// The LV2 deliverable's one piece of its own: the factory through which the generic LV2
// binding creates the effect.

#include "sarvello/main.h"
#include "tessix/core/heap.h"
#include "tessix/lv2/lv2entry.h"

tessix::Client* tessix::createPluginClient() noexcept
{
    return tessix::mallocNew<sarvello::SarvelloClient>();
}
