/*
 * Builds the preset export. `makePresetChunk` serializes one stored preset into the state-chunk
 * layout: the magic, two zero format versions, the public version word, the index, the value
 * count, and the raw bits of each value. `makePresetRecord` wraps that chunk in the big-endian
 * header. `TessixEnumerateTFX` makes a temporary client, fills one reused record per preset, hands
 * it to the callback and then destroys the client.
 */
#include "tessix/aax/aaxpresets.h"

#include <cstring>

#include "tessix/aax/aaxapi.h"
#include "tessix/aax/aaxdescribe.h"
#include "tessix/aax/aaxentry.h"
#include "tessix/client/client.h"
#include "tessix/client/preset.h"
#include "tessix/core/binrange.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"

namespace tessix::aax
{

void writeBigEndian(Vec<uint8_t>& bytes, uint32_t value) noexcept
{
    // The shifts go 24, 16, 8, 0, so 0x01020304 appends the bytes 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.pushBack(static_cast<uint8_t>(value >> shift));
}

Vec<uint8_t> makePresetChunk(Client& client, int index) noexcept
{
    Vec<uint8_t> chunk;
    Preset* preset = client.presetBank().preset(index);
    if (preset == nullptr)
        return chunk;
    for (uint8_t b : PresetBank::kMagic)
        chunk.pushBack(b);
    writeInteger(chunk, 0); // format major version
    writeInteger(chunk, 0); // format minor version
    writeInteger(chunk, client.info().publicVersion.toWord());
    writeInteger(chunk, index);
    writeInteger(chunk, preset->numValues());
    for (int i = 0; i < preset->numValues(); ++i)
    {
        float value = preset->values()[i];
        uint32_t bits;
        // The float's bit pattern is copied rather than converted, so 1.0f is stored as
        // 0x3F800000.
        memcpy(&bits, &value, sizeof bits);
        writeInteger(chunk, static_cast<int32_t>(bits));
    }
    return chunk;
}

void makePresetRecord(Client& client, int index, Vec<uint8_t>& record) noexcept
{
    const PluginInfo& info = client.info();
    // A client without legal layouts falls back to a value-initialized `LegalIO` for the native
    // identifier.
    LegalIO first = client.numLegalIOs() > 0 ? client.legalIOs()[0] : LegalIO{};
    // An index that names no preset gives an empty chunk, leaving a 56-byte, header-only record.
    Vec<uint8_t> chunk = makePresetChunk(client, index);
    record.clear();
    // A placeholder for the length; the loop at the end overwrites these four bytes.
    writeBigEndian(record, 0); // the length, written last
    writeBigEndian(record, 0);
    writeBigEndian(record, static_cast<uint32_t>(fourCCValue(info.vendorUniqueID)));
    writeBigEndian(record, static_cast<uint32_t>(fourCCValue(info.pluginUniqueID)));
    writeBigEndian(record, nativePlugInID(info, first.numInputs, first.numOutputs));
    writeBigEndian(record, kChunkIDTess);
    for (int i = 0; i < 32; ++i)
        record.pushBack(0);
    for (uint8_t b : chunk)
        record.pushBack(b);
    // For example, a 20-byte chunk gives a total of 76, written as 00 00 00 4C.
    auto total = static_cast<uint32_t>(record.length());
    for (int i = 0; i < 4; ++i)
        record[size_t(i)] = static_cast<uint8_t>(total >> (24 - 8 * i));
}

} // namespace tessix::aax

extern "C" void TESSIX_AAX_API TessixEnumerateTFX(TessixTFXCallback callback, void* user)
{
    using namespace tessix;
    FloatingPointGuard guard;
    if (callback == nullptr)
        return;
    Client* client = createPluginClient();
    if (client == nullptr)
        return;
    Vec<uint8_t> record;
    // One buffer serves every preset, because `makePresetRecord` clears it before writing.
    for (int i = 0; i < client->presetBank().numPresets(); ++i)
    {
        aax::makePresetRecord(*client, i, record);
        const char* name = client->presetBank().preset(i)->name();
        // A null name is passed on as an empty string, so the callback never receives null.
        callback(name != nullptr ? name : "", record.ptr(), record.length(), user);
    }
    // Destroyed only after the last callback, since the names passed to the callback point into
    // this client.
    destroyFree(client);
}
