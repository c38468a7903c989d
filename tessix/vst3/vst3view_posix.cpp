// The Linux editor embeds into an X11 window given by its id.

#include "tessix/vst3/vst3view.h"

namespace tessix
{

const char* vst3PlatformViewType() noexcept
{
    return vst3::kPlatformTypeX11EmbedWindowID;
}

} // namespace tessix
