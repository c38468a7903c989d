#pragma once
/// The AAX effect description: what `ACFRegisterPlugin` writes into the host's collection. One
/// effect with its names and category, one component per legal layout (context fields,
/// properties, render procedure), the create callbacks, the effect identifier, the
/// manufacturer name and the package version, all read from a temporary client.

#include <cstdint>

#include "tessix/aax/aaxapi.h"
#include "tessix/client/plugininfo.h"

namespace tessix::aax
{

class AAX_VCollection;
class AAX_VEffectDescriptor;

/// Optional context nodes of a component.
struct NodeSetup
{
    bool present = false;
    const char* name = "";
    uint32_t channelMask = 0xFFFF;
};

/// What one component declares.
struct ComponentSetup
{
    NodeSetup globalMIDI{false, "GlobalMIDI", 0xFFFF};
    NodeSetup inputMIDI{false, "InputMIDI", 0xFFFF};
    NodeSetup outputMIDI{false, "OutputMIDI", 0xFFFF};
    NodeSetup transport{true, "Transport", 0xFFFF};
    int32_t numMeters = 0;
    const uint32_t* meterIDs = nullptr;
    bool usesClientGUI = false;
    uint32_t inputStem = kStemNone;
    uint32_t outputStem = kStemNone;
    uint32_t manufacturerID = 0;
    uint32_t productID = 0;
    uint32_t plugInIDNative = 0;
    /// The offline variant's identifier; 'none' leaves it out.
    uint32_t plugInIDAudioSuite = 0;
    int32_t latency = 1074;
    int32_t canBypass = 1;
};

/// The stem format of `channels` channels; `kStemNone` for counts without one. [any-thread]
uint32_t stemFormat(int channels) noexcept;
/// The category bits of `category`; 0 for a value outside the list. [any-thread]
uint32_t categoryBits(PluginCategory category) noexcept;
/// The native identifier of a layout: the plug-in code's first two characters, then "0" +
/// inputs and "0" + outputs ("Kq" with 1 in and 2 out gives 'Kq12'). [any-thread]
uint32_t nativePlugInID(const PluginInfo& info, int inputs, int outputs) noexcept;
/// The setup record of one layout, from the template. [any-thread]
ComponentSetup makeComponentSetup(const PluginInfo& info, LegalIO io) noexcept;

/// Describes the temporary client's effect into `collection`; the OR of the host's results
/// (0 = everything accepted), `kErrorNullObject` when the host makes no effect descriptor.
/// Stops the process on a category outside the list. [main-thread, allocates]
Result describeEffect(AAX_VCollection& collection) noexcept;
/// Adds one component for `setup` to `effect`; the OR of the host's results. [main-thread]
Result describeComponent(const ComponentSetup& setup, AAX_VEffectDescriptor& effect) noexcept;

} // namespace tessix::aax
