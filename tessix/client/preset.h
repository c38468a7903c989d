#pragma once
/// Presets and the state chunk.
///
/// The state chunk is how a host stores the plug-in inside a project. Every field is 32-bit
/// little-endian:
///   magic 0B 20 BA 92 | format major version (0) | format minor version (0) |
///   plug-in version word | current preset index | N | N normalized values (IEEE floats)
/// so 38 parameters give 24 + 4 x 38 = 176 bytes.
///
/// Reading is all or nothing: the whole chunk is checked (length, magic, version, preset
/// index, value count against the bytes present, every value finite) before any of it is
/// applied; a rejected chunk changes nothing. Values are clamped to [0, 1].

#include <cstddef>
#include <cstdint>

#include "tessix/core/vec.h"

namespace tessix {

class Client;

/// A named set of normalized parameter values, one per parameter in parameter order.
class Preset
{
public:
    /// Copies `name` and takes `values`. [main-thread, allocates]
    Preset(const char* name, Vec<float>&& values) noexcept;
    /// Copies `name` and `numValues` values. [main-thread, allocates]
    Preset(const char* name, const float* values, int numValues) noexcept;
    ~Preset();
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;

    const char* name() const noexcept { return name_; }
    /// Replaces the name with a copy of `name`. [main-thread, allocates]
    void setName(const char* name) noexcept;

    int numValues() const noexcept { return static_cast<int>(values_.length()); }
    const float* values() const noexcept { return values_.ptr(); }
    /// Value `i`, or NaN when the preset has none.
    float value(int i) const noexcept;
    /// Sets value `i` when the preset has one; otherwise nothing. [main-thread]
    void setValue(int i, float normalized) noexcept;

private:
    char* name_ = nullptr;
    Vec<float> values_;
};

/// The client's presets, the index of the current one, and the state chunk's writer and
/// reader. Used on the host's main or UI thread; values go through the parameters' own
/// locks, so the audio thread may keep processing.
class PresetBank
{
public:
    /// Magic bytes at the start of every chunk.
    static constexpr uint8_t kMagic[4] = {0x0B, 0x20, 0xBA, 0x92};
    /// Size of the header that `checkChunkHeader` consumes.
    static constexpr size_t kHeaderSize = 16;
    /// Size of everything before the values.
    static constexpr size_t kValuesOffset = 24;

    /// The reader's error texts.
    static constexpr const char* kErrorEndOfInput = "Expected a byte, but found end of input";
    static constexpr const char* kErrorMagic = "Can not load, magic number didn't match";
    static constexpr const char* kErrorNewerVersion =
        "Can not load chunk done with a newer, incompatible tessix library";
    static constexpr const char* kErrorPresetIndex = "Invalid preset index in state chunk";
    static constexpr const char* kErrorValue = "Invalid parameter value in state chunk";

    /// Takes the presets over; current preset 0. An empty list gets the client's default
    /// preset, so a bank always has at least one preset. [main-thread, allocates]
    PresetBank(Client* client, Vec<Preset*>&& presets) noexcept;
    ~PresetBank();
    PresetBank(const PresetBank&) = delete;
    PresetBank& operator=(const PresetBank&) = delete;

    int numPresets() const noexcept { return static_cast<int>(presets_.length()); }
    /// Preset `index`, or null when there is none. [any-thread]
    Preset* preset(int index) noexcept;
    int currentPresetIndex() const noexcept { return current_; }
    bool isValidPresetIndex(int index) const noexcept { return index >= 0 && index < numPresets(); }

    /// Makes preset `index` current: the preset being left keeps the parameters' current
    /// values (the user's edits), then every parameter gets the new preset's value (or its
    /// default when the preset has none) through `Parameter::setFromHost`. An invalid index
    /// is ignored. [main-thread]
    void switchPreset(int index) noexcept;

    /// The chunk of the current state (values read from the parameters now). The caller owns
    /// the returned bytes. [main-thread, allocates]
    Vec<uint8_t> getStateChunkFromCurrentState() noexcept;

    /// Checks and applies a chunk. On rejection throws an `Exception` (created with
    /// `mallocNew`; the catcher frees it with `destroyFree`) whose message is one of the
    /// kError texts, and changes nothing. N <= 0 changes only the preset index; values beyond
    /// the parameter count are checked and skipped; bytes after the values are ignored.
    /// [main-thread]
    void loadStateChunk(const uint8_t* bytes, size_t length);

    /// Checks the first 16 bytes (magic and major version) and advances `bytes` and `length`
    /// past them; throws like `loadStateChunk`, leaving both unchanged. [any-thread]
    static void checkChunkHeader(const uint8_t*& bytes, size_t& length);

private:
    Vec<Preset*> presets_;
    Client* client_;
    int32_t current_ = 0;
};

} // namespace tessix
