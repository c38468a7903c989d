#pragma once
/// The plug-in's identity and its accepted channel layouts: plain records that the concrete
/// plug-in builds once and every binding reads.

#include <cstdint>

namespace tessix {

/// The plug-in format of the running binding.
enum class PluginFormat : int32_t
{
    vst2 = 0,
    vst3 = 1,
    aax = 2,
    au = 3,
    lv2 = 4,
};

/// What kind of effect or instrument the plug-in is; each binding maps it to its format's own
/// categories. Values 0 to 9 are effects, 10 to 13 instruments.
enum class PluginCategory : int32_t
{
    effectAnalysis = 0,
    effectDelay = 1,
    effectDistortion = 2,
    effectDynamics = 3,
    effectEQ = 4,
    effectImaging = 5,
    effectModulation = 6,
    effectPitch = 7,
    effectReverb = 8,
    effectOther = 9,
    instrumentDrums = 10,
    instrumentSampler = 11,
    instrumentSynthesizer = 12,
    instrumentOther = 13,
};

/// Number of `PluginCategory` values; a value outside [0, kNumPluginCategories) is invalid.
inline constexpr int32_t kNumPluginCategories = 14;

/// The public version of the plug-in: major.minor.patch.
struct PluginVersion
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;

    /// major x 65536 + minor x 256 + patch, as the state chunk stores it. Computed with
    /// wrapping arithmetic, so odd numbers give an odd word but never undefined behaviour.
    /// [any-thread]
    int32_t toWord() const noexcept
    {
        uint32_t word = static_cast<uint32_t>(major) * 65536u +
                        static_cast<uint32_t>(minor) * 256u + static_cast<uint32_t>(patch);
        return static_cast<int32_t>(word);
    }
};

/// The plug-in's built-in identity. Texts are zero-terminated constant strings that live as
/// long as the program (string literals); four-character identifiers are exactly four bytes,
/// not terminated.
struct PluginInfo
{
    const char* vendorName = "";
    char vendorUniqueID[4] = {'\0', '\0', '\0', '\0'};
    const char* vendorSupportEmail = "";
    const char* pluginName = "";
    const char* pluginHomepage = "";
    char pluginUniqueID[4] = {'\0', '\0', '\0', '\0'};
    PluginVersion publicVersion;
    bool hasGUI = false;
    bool isSynth = false;
    bool receivesMIDI = false;
    bool sendsMIDI = false;
    PluginCategory category = PluginCategory::effectOther;
    const char* vstBundleID = "";
    const char* auBundleID = "";
    const char* aaxBundleID = "";
};

/// A four-character code as hosts take it in a 32-bit integer: the first character in the
/// most significant byte. [any-thread]
inline int32_t fourCCValue(const char (&code)[4]) noexcept
{
    uint32_t value = 0;
    for (char c : code)
        value = (value << 8) | static_cast<uint8_t>(c);
    return static_cast<int32_t>(value);
}

/// One accepted channel layout.
struct LegalIO
{
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
};

} // namespace tessix
