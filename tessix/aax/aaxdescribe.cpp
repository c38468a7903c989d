/*
 * Describes the plug-in to the host. describeEffect creates a temporary client to read its info
 * and legal layouts. It then registers the names, the category, one component per layout, and the
 * procedures that create the parameter and GUI objects. makeComponentSetup turns the info and one
 * layout into stem formats and four-character identifiers, and describeComponent turns that setup
 * into context fields, a property map and the native render procedure. Each host call's result is
 * OR-ed into a single value returned to the caller.
 */
#include "tessix/aax/aaxdescribe.h"

#include <cstdlib>
#include <cstring>

#include "tessix/aax/aaxclient.h"
#include "tessix/aax/aaxentry.h"
#include "tessix/aax/aaxwrappers.h"
#include "tessix/core/heap.h"

namespace tessix::aax
{

namespace
{

/// Adds `text` and, when it is longer than `limit`, also its first `limit` characters (hosts
/// want one variant that short).
template <class Add> Result addWithShortForm(const char* text, size_t limit, Add add)
{
    // The full text is always added. The shortened copy is added only when the text exceeds
    // `limit`, and it is capped at 63 characters by the local buffer. With limit 31, a
    // 40-character name adds the full name and then its first 31 characters.
    Result result = add(text);
    if (strlen(text) > limit)
    {
        char shortened[64];
        size_t keep = limit < sizeof shortened - 1 ? limit : sizeof shortened - 1;
        memcpy(shortened, text, keep);
        shortened[keep] = '\0';
        result |= add(shortened);
    }
    return result;
}

// An absent node still occupies its field number with a 4-byte private data block. Present or
// absent, the field is declared.
Result addNodeOrPrivate(AAX_VComponentDescriptor& component, int32_t field, const NodeSetup& node,
                        int32_t nodeType) noexcept
{
    if (node.present)
        return component.addMIDINode(field, nodeType, node.name, node.channelMask);
    return component.addPrivateData(field, 4, 0);
}

} // namespace

// The table is indexed by channel count. For example, 2 gives kStemStereo and 6 gives kStem5_1. A
// count of 0, or anything outside 1..8, gives kStemNone.
uint32_t stemFormat(int channels) noexcept
{
    static constexpr uint32_t kStems[9] = {kStemNone, kStemMono, kStemStereo, kStemLCR,   kStemQuad,
                                           kStem5_0,  kStem5_1,  kStem6_1,    kStem7_1DTS};
    return channels >= 1 && channels <= 8 ? kStems[channels] : kStemNone;
}

// The table is indexed by the category's enum value, and several values share bits: index 9 maps
// to kCategoryEffect, and 10 through 13 map to kCategorySWGenerators. Any value outside the table
// gives 0, which describeEffect treats as fatal.
uint32_t categoryBits(PluginCategory category) noexcept
{
    static constexpr uint32_t kBits[kNumPluginCategories] = {
        kCategoryEffect,       kCategoryDelay,        kCategoryHarmonic,     kCategoryDynamics,
        kCategoryEQ,           kCategorySoundField,   kCategoryModulation,   kCategoryPitchShift,
        kCategoryReverb,       kCategoryEffect,       kCategorySWGenerators, kCategorySWGenerators,
        kCategorySWGenerators, kCategorySWGenerators,
    };
    auto index = static_cast<int32_t>(category);
    return index >= 0 && index < kNumPluginCategories ? kBits[index] : 0;
}

// The code is the first two characters of the plug-in's unique ID followed by one character each
// for the input and output counts. For example, 2 in and 2 out give '2' and '2' as the last two
// characters.
uint32_t nativePlugInID(const PluginInfo& info, int inputs, int outputs) noexcept
{
    char code[4] = {info.pluginUniqueID[0], info.pluginUniqueID[1], static_cast<char>('0' + inputs),
                    static_cast<char>('0' + outputs)};
    return static_cast<uint32_t>(fourCCValue(code));
}

ComponentSetup makeComponentSetup(const PluginInfo& info, LegalIO io) noexcept
{
    // Fields not set here, such as the global MIDI and transport nodes, meters, latency, canBypass
    // and usesClientGUI, keep ComponentSetup's defaults.
    ComponentSetup setup;
    setup.inputMIDI.present = info.receivesMIDI;
    setup.outputMIDI.present = info.sendsMIDI;
    setup.inputStem = stemFormat(io.numInputs);
    setup.outputStem = stemFormat(io.numOutputs);
    setup.manufacturerID = static_cast<uint32_t>(fourCCValue(info.vendorUniqueID));
    setup.productID = static_cast<uint32_t>(fourCCValue(info.pluginUniqueID));
    setup.plugInIDNative = nativePlugInID(info, io.numInputs, io.numOutputs);
    // The offline variant: the same code with its second character raised by one.
    setup.plugInIDAudioSuite = setup.plugInIDNative + 0x00010000u;
    return setup;
}

Result describeComponent(const ComponentSetup& setup, AAX_VEffectDescriptor& effect) noexcept
{
    // Each layout gets its own component descriptor and property map. The map is attached when the
    // render procedure is added.
    AAX_VComponentDescriptor* component = effect.newComponentDescriptor();
    Result result =
        addNodeOrPrivate(*component, kFieldGlobalMIDI, setup.globalMIDI, kMIDINodeGlobal);
    result |= addNodeOrPrivate(*component, kFieldMIDIIn, setup.inputMIDI, kMIDINodeLocalInput);
    result |= addNodeOrPrivate(*component, kFieldMIDIOut, setup.outputMIDI, kMIDINodeLocalOutput);
    result |= addNodeOrPrivate(*component, kFieldTransport, setup.transport, kMIDINodeTransport);
    result |= component->addAudioIn(kFieldAudioIn);
    result |= component->addAudioOut(kFieldAudioOut);
    result |= component->addAudioBufferLength(kFieldBufferLength);
    result |= component->addPrivateData(kFieldInstance, sizeof(void*), 0);
    // With no meters, a 4-byte private block stands in, so kFieldMeters is declared in either
    // case.
    if (setup.numMeters > 0)
        result |= component->addMeters(kFieldMeters, setup.meterIDs,
                                       static_cast<uint32_t>(setup.numMeters));
    else
        result |= component->addPrivateData(kFieldMeters, 4, 0);

    AAX_VPropertyMap* properties = component->newPropertyMap();
    if (setup.usesClientGUI)
        result |= properties->addProperty(kPropertyUsesClientGUI, 1);
    result |= properties->addProperty(kPropertyLatencyContribution, setup.latency);
    result |=
        properties->addProperty(kPropertyInputStemFormat, static_cast<int32_t>(setup.inputStem));
    result |=
        properties->addProperty(kPropertyOutputStemFormat, static_cast<int32_t>(setup.outputStem));
    result |= properties->addProperty(kPropertyCanBypass, setup.canBypass);
    result |= properties->addProperty(kPropertyManufacturerID,
                                      static_cast<int32_t>(setup.manufacturerID));
    result |= properties->addProperty(kPropertyProductID, static_cast<int32_t>(setup.productID));
    result |= properties->addProperty(kPropertyPlugInIDNative,
                                      static_cast<int32_t>(setup.plugInIDNative));
    // A setup whose AudioSuite code equals "none" gets neither an offline ID nor the
    // reverse-disable property.
    if (setup.plugInIDAudioSuite != fourCC("none"))
    {
        result |= properties->addProperty(kPropertyPlugInIDAudioSuite,
                                          static_cast<int32_t>(setup.plugInIDAudioSuite));
        result |= properties->addProperty(kPropertyDisableAudioSuiteReverse, 1);
    }
    result |= component->addProcessProcNative(&AAXClient::renderCallback, properties);
    result |= effect.addComponent(component);
    return result;
}

Result describeEffect(AAX_VCollection& collection) noexcept
{
    // The client exists only to supply info and layouts. On every path after it is created, it is
    // destroyed before describeEffect returns.
    Client* client = createPluginClient();
    if (client == nullptr)
        return kErrorNullObject;
    const PluginInfo& info = client->info();
    Result result = kSuccess;
    AAX_VEffectDescriptor* effect = collection.newDescriptor();
    if (effect == nullptr)
        result = kErrorNullObject;
    else
    {
        // Effect names are limited to 31 characters and package names to 16. A 20-character name
        // therefore yields one effect name and two package names.
        result |= addWithShortForm(info.pluginName, 31,
                                   [effect](const char* name) { return effect->addName(name); });
        result |= addWithShortForm(info.pluginName, 16,
                                   [&collection](const char* name)
                                   { return collection.addPackageName(name); });
        uint32_t category = categoryBits(info.category);
        if (category == 0)
            abort(); // a plug-in built with a category that does not exist
        result |= effect->addCategory(category);
        for (int i = 0; i < client->numLegalIOs(); ++i)
            result |= describeComponent(makeComponentSetup(info, client->legalIOs()[i]), *effect);
        result |= effect->addProcPtr(reinterpret_cast<void*>(&createEffectParameters),
                                     kProcEffectParameters);
        if (info.hasGUI)
            result |= effect->addProcPtr(reinterpret_cast<void*>(&createEffectGUI), kProcEffectGUI);
        // The effect joins the collection only when every earlier call succeeded. The manufacturer
        // name and the package version, which carries only the major version number, are set
        // either way.
        if (result == kSuccess)
            result |= collection.addEffect(effect, info.aaxBundleID);
        result |= collection.setManufacturerName(info.vendorName);
        result |= collection.setPackageVersion(static_cast<uint32_t>(info.publicVersion.major));
    }
    destroyFree(client);
    return result;
}

} // namespace tessix::aax
