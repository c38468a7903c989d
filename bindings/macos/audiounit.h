#pragma once
/// Run-time loader of the AudioUnit framework: reading a property of an Audio Unit and
/// pulling audio through one.

#include "bindings/macos/macostypes.h"
#include "tessix/core/sharedlib.h"

namespace tessix::macos {

using AudioUnitGetPropertyFn = OSStatus (*)(AudioUnit unit, AudioUnitPropertyID property,
                                            AudioUnitScope scope, AudioUnitElement element,
                                            void* outData, UInt32* ioDataSize);
using AudioUnitRenderFn = OSStatus (*)(AudioUnit unit, AudioUnitRenderActionFlags* ioFlags,
                                       const AudioTimeStamp* timeStamp, UInt32 outputBus,
                                       UInt32 frames, AudioBufferList* ioData);

/// The functions `AudioUnitLoader` resolves, in order.
#define TESSIX_AUDIOUNIT_FUNCTIONS(X)                                                            \
    X(AudioUnitGetProperty)                                                                    \
    X(AudioUnitRender)

/// Global pointers to the AudioUnit functions; null until an `AudioUnitLoader` loads.
TESSIX_AUDIOUNIT_FUNCTIONS(TESSIX_MACOS_DECLARE_FUNCTION)

/// Loads the AudioUnit framework and resolves `TESSIX_AUDIOUNIT_FUNCTIONS` (see
/// `SharedLibLoader` for the all-or-nothing rule).
class AudioUnitLoader final : public SharedLibLoader
{
public:
    bool loadSymbols() noexcept override;
    /// The names resolved, in order; `count` receives their number. [any-thread]
    static const char* const* functionNames(int& count) noexcept;
};

} // namespace tessix::macos
