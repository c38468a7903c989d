// The AAX deliverable's one piece of its own: the factory through which the generic AAX binding
// creates the effect.

#include "sarvello/main.h"
#include "tessix/aax/aaxentry.h"
#include "tessix/core/heap.h"

tessix::Client* tessix::createPluginClient() noexcept
{
    return tessix::mallocNew<sarvello::SarvelloClient>();
}
