// The Windows editor embeds into a window given by its handle.

#include "tessix/vst3/vst3view.h"

namespace tessix
{

const char* vst3PlatformViewType() noexcept
{
    return vst3::kPlatformTypeHWND;
}

} // namespace tessix
