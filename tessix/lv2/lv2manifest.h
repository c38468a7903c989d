#pragma once
/// The Turtle manifest through which an LV2 host learns about the plug-in: one plug-in block
/// per legal layout (subjects equal to the descriptor URIs), their ports in the numbering of
/// `LV2PortLayout`, the factory presets and the editor. Built from a client, never at run time
/// of the audio.

#include <cstddef>

#include "tessix/client/client.h"
#include "tessix/core/string.h"

namespace tessix {

/// The "lv2:port" list of one plug-in block for `layout`: a control input per parameter, the
/// audio ports, the latency port (when there are outputs), the event input and, when
/// `sendsMIDI`, the event output. `out` is emptied first. [main-thread, allocates]
void buildParamPortConfiguration(Client& client, const LegalIO& layout, bool receivesMIDI,
                                 bool sendsMIDI, String& out) noexcept;

/// The whole manifest of `client`, naming the library `binaryFileName` (`length` bytes).
/// `out` is emptied first. [main-thread, allocates]
void buildManifest(Client& client, const char* binaryFileName, size_t length,
                   String& out) noexcept;

} // namespace tessix
