#pragma once
/// Run-time loader of AudioToolbox: telling the host's listeners about parameter events.

#include "bindings/macos/macostypes.h"
#include "tessix/core/sharedlib.h"

namespace tessix::macos {

/// Kind of an `AudioUnitEvent`.
using AudioUnitEventType = UInt32;
/// A parameter's value changed.
inline constexpr AudioUnitEventType kAudioUnitEventParameterValueChange = 0;
/// The user began changing a parameter.
inline constexpr AudioUnitEventType kAudioUnitEventBeginParameterChangeGesture = 1;
/// The user finished changing a parameter.
inline constexpr AudioUnitEventType kAudioUnitEventEndParameterChangeGesture = 2;
/// The global scope of an Audio Unit.
inline constexpr AudioUnitScope kAudioUnitScopeGlobal = 0;

/// Which parameter of which unit an event is about.
struct AudioUnitParameter
{
    AudioUnit audioUnit;
    AudioUnitParameterID parameterID;
    AudioUnitScope scope;
    AudioUnitElement element;
};

/// Which property of which unit an event is about.
struct AudioUnitProperty
{
    AudioUnit audioUnit;
    AudioUnitPropertyID propertyID;
    AudioUnitScope scope;
    AudioUnitElement element;
};

/// A parameter or property event, laid out as the system expects it.
struct AudioUnitEvent
{
    AudioUnitEventType eventType;
    union
    {
        AudioUnitParameter parameter;
        AudioUnitProperty property;
    } argument;
};

struct AUListenerOpaque;
using AUEventListenerRef = AUListenerOpaque*;

using AUEventListenerNotifyFn = OSStatus (*)(AUEventListenerRef sendingListener,
                                             void* sendingObject, const AudioUnitEvent* event);

/// The functions `AudioToolboxLoader` resolves, in order.
#define TESSIX_AUDIOTOOLBOX_FUNCTIONS(X) X(AUEventListenerNotify)

/// Global pointers to the AudioToolbox functions; null until an `AudioToolboxLoader` loads.
TESSIX_AUDIOTOOLBOX_FUNCTIONS(TESSIX_MACOS_DECLARE_FUNCTION)

/// Loads the AudioToolbox framework and resolves `TESSIX_AUDIOTOOLBOX_FUNCTIONS` (see
/// `SharedLibLoader` for the all-or-nothing rule).
class AudioToolboxLoader final : public SharedLibLoader
{
public:
    bool loadSymbols() noexcept override;
    /// The names resolved, in order; `count` receives their number. [any-thread]
    static const char* const* functionNames(int& count) noexcept;
};

} // namespace tessix::macos
