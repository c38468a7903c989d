#pragma once
/// The preset export: one preset record per stored preset of the plug-in, laid out like the
/// host's plug-in chunk record but with big-endian integers:
///
///   offset  0: total length (56 + chunk length)   offset 4: 0
///   offset  8: vendor code    offset 12: plug-in code    offset 16: native identifier of
///   the first legal layout    offset 20: 'Tess'    offset 24: 32 zero bytes
///   offset 56: the stored preset's chunk (the state chunk layout, little-endian as always)
///
/// The chunk of a stored preset carries that preset's own values and index, whatever the
/// current parameters and preset are.

#include <cstdint>

#include "tessix/core/vec.h"

namespace tessix
{
class Client;
class PresetBank;
} // namespace tessix

namespace tessix::aax
{

/// Appends `value` most significant byte first. [any-thread, allocates]
void writeBigEndian(Vec<uint8_t>& bytes, uint32_t value) noexcept;

/// The state chunk of stored preset `index` of `client` (its values, its index); empty for an
/// index that names no preset. [main-thread, allocates]
Vec<uint8_t> makePresetChunk(Client& client, int index) noexcept;

/// Replaces `record` by the preset record of stored preset `index`. [main-thread, allocates]
void makePresetRecord(Client& client, int index, Vec<uint8_t>& record) noexcept;

} // namespace tessix::aax
