/*
 * Stores named presets and converts the plug-in state to and from the chunk laid out in the
 * header. A Preset owns a heap copy of its name and a vector of normalized values, and a
 * PresetBank owns its Preset pointers and moves values between them and the client's parameters.
 * Saving writes the header and each parameter's value as raw float bits. Loading reads through
 * ChunkReader, which throws at the first short read, and checks the whole chunk before it changes
 * any state.
 */
#include "tessix/client/preset.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tessix/client/client.h"
#include "tessix/client/params.h"
#include "tessix/core/binrange.h"
#include "tessix/core/exception.h"
#include "tessix/core/heap.h"

namespace tessix {

namespace {

// A null name becomes an empty one, so name_ is never null; the copy includes the terminator (n =
// length + 1).
char* duplicateName(const char* name) noexcept
{
    if (name == nullptr)
        name = "";
    size_t n = strlen(name) + 1;
    char* copy = static_cast<char*>(safeMalloc(n));
    memcpy(copy, name, n);
    return copy;
}

// Throws a pointer to an Exception made with mallocNew; whoever catches it must release it with
// destroyFree.
[[noreturn]] void fail(const char* message)
{
    throw mallocNew<Exception>(message);
}

/// Bounded little-endian reader over an untrusted byte span; every read checks the bytes
/// left on the line that takes them.
class ChunkReader
{
public:
    // A null buffer reads as empty whatever length is given, so the first take fails instead of
    // dereferencing null.
    ChunkReader(const uint8_t* bytes, size_t length) noexcept
        : bytes_(bytes)
        , left_(bytes == nullptr ? 0 : length)
    {
    }

    // Checks before advancing, so a failing take leaves the position untouched; returns the start
    // of the n bytes taken.
    const uint8_t* take(size_t n)
    {
        if (left_ < n)
            fail(PresetBank::kErrorEndOfInput);
        const uint8_t* p = bytes_;
        bytes_ += n;
        left_ -= n;
        return p;
    }

    int32_t readInt32() { return readInteger(take(4)); }

    // Reinterprets the four bytes as an IEEE float, the inverse of the bit copy in
    // getStateChunkFromCurrentState.
    float readFloat()
    {
        uint32_t bits = static_cast<uint32_t>(readInt32());
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }

    const uint8_t* position() const noexcept { return bytes_; }
    size_t left() const noexcept { return left_; }

private:
    const uint8_t* bytes_;
    size_t left_;
};

// Consumes exactly kHeaderSize (16) bytes: the magic, the major version, then eight unchecked
// bytes; any positive major version is refused.
void readHeader(ChunkReader& reader)
{
    if (memcmp(reader.take(4), PresetBank::kMagic, 4) != 0)
        fail(PresetBank::kErrorMagic);
    if (reader.readInt32() > 0)
        fail(PresetBank::kErrorNewerVersion);
    reader.take(8); // minor version and plug-in version: informative only
}

} // namespace

//
// Preset
//

Preset::Preset(const char* name, Vec<float>&& values) noexcept
    : name_(duplicateName(name))
    , values_(static_cast<Vec<float>&&>(values))
{
}

Preset::Preset(const char* name, const float* values, int numValues) noexcept
    : name_(duplicateName(name))
{
    for (int i = 0; i < numValues && values != nullptr; ++i)
        values_.pushBack(values[i]);
}

Preset::~Preset()
{
    free(name_);
}

// Copies before freeing so that setName(name()) still reads valid memory.
void Preset::setName(const char* name) noexcept
{
    char* copy = duplicateName(name);
    free(name_);
    name_ = copy;
}

float Preset::value(int i) const noexcept
{
    if (i < 0 || i >= numValues())
        return NAN;
    return values_[static_cast<size_t>(i)];
}

void Preset::setValue(int i, float normalized) noexcept
{
    if (i >= 0 && i < numValues())
        values_[static_cast<size_t>(i)] = normalized;
}

//
// PresetBank
//

PresetBank::PresetBank(Client* client, Vec<Preset*>&& presets) noexcept
    : presets_(static_cast<Vec<Preset*>&&>(presets))
    , client_(client)
{
    // Every chunk names a current preset, so a bank without one could never load a chunk.
    if (presets_.isEmpty() && client_ != nullptr)
        presets_.pushBack(client_->makeDefaultPreset());
}

PresetBank::~PresetBank()
{
    for (Preset* preset : presets_)
        destroyFree(preset);
}

Preset* PresetBank::preset(int index) noexcept
{
    return isValidPresetIndex(index) ? presets_[static_cast<size_t>(index)] : nullptr;
}

void PresetBank::switchPreset(int index) noexcept
{
    if (!isValidPresetIndex(index) || client_ == nullptr)
        return;
    int numParams = client_->numParams();
    // Stores only the values the leaving preset already has; it never grows.
    if (Preset* leaving = preset(current_))
        for (int i = 0; i < numParams && i < leaving->numValues(); ++i)
            leaving->setValue(i, static_cast<float>(client_->param(i)->getNormalized()));

    Preset* target = presets_[static_cast<size_t>(index)];
    for (int i = 0; i < numParams; ++i)
    {
        Parameter* param = client_->param(i);
        // Example: a preset with 30 values in a client of 38 parameters leaves parameters 30 to 37
        // at their defaults.
        double value = i < target->numValues() ? target->value(i) : param->getNormalizedDefault();
        param->setFromHost(value);
    }
    current_ = index;
}

Vec<uint8_t> PresetBank::getStateChunkFromCurrentState() noexcept
{
    int numParams = client_ != nullptr ? client_->numParams() : 0;
    Vec<uint8_t> chunk;
    // 24 bytes before the values plus four per parameter: 38 parameters reserve 176 bytes.
    chunk.reserve(kValuesOffset + 4 * static_cast<size_t>(numParams));
    for (uint8_t b : kMagic)
        chunk.pushBack(b);
    writeInteger(chunk, 0); // format major version
    writeInteger(chunk, 0); // format minor version
    writeInteger(chunk, client_ != nullptr ? client_->info().publicVersion.toWord() : 0);
    // The current index is written before the count, the order the reader expects.
    writeInteger(chunk, current_);
    writeInteger(chunk, numParams);
    for (int i = 0; i < numParams; ++i)
    {
        float value = static_cast<float>(client_->param(i)->getNormalized());
        uint32_t bits;
        memcpy(&bits, &value, sizeof bits);
        writeInteger(chunk, static_cast<int32_t>(bits));
    }
    return chunk;
}

// Works on a local reader, so when readHeader throws, the caller's bytes and length are still
// unchanged.
void PresetBank::checkChunkHeader(const uint8_t*& bytes, size_t& length)
{
    ChunkReader reader(bytes, length);
    readHeader(reader);
    bytes = reader.position();
    length = reader.left();
}

void PresetBank::loadStateChunk(const uint8_t* bytes, size_t length)
{
    // First pass: check everything, apply nothing.
    ChunkReader reader(bytes, length);
    readHeader(reader);
    int32_t presetIndex = reader.readInt32();
    if (!isValidPresetIndex(presetIndex))
        fail(kErrorPresetIndex);
    int32_t count = reader.readInt32();
    // Remembered so the second pass can read again the values already checked.
    const uint8_t* values = reader.position();
    if (count > 0)
    {
        // Compare with what is left before multiplying: a huge count must not overflow.
        if (reader.left() / 4 < static_cast<size_t>(count))
            fail(kErrorEndOfInput);
        // Each value is read and rejected if it is NaN or infinite; a failure here still leaves
        // current_ and the parameters unchanged.
        for (int32_t i = 0; i < count; ++i)
            if (!std::isfinite(reader.readFloat()))
                fail(kErrorValue);
    }

    // Second pass: the chunk is sound.
    current_ = presetIndex;
    // Without a client, only the preset index changes.
    int numParams = client_ != nullptr ? client_->numParams() : 0;
    // The first pass verified these bytes, so this reader cannot run out; a count of 0 or below
    // gives an empty reader.
    ChunkReader valueReader(values, 4 * static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count && i < numParams; ++i)
    {
        // Finite values outside [0, 1] are clamped here rather than rejected.
        double value = Parameter::clamp01(valueReader.readFloat());
        client_->param(i)->setFromHost(value);
    }
}

} // namespace tessix
