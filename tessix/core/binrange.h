#pragma once
/// Locale-independent number parsing for typed parameter values, and the little-endian
/// integer writer of the state chunk.

#include <cstdint>

#include "tessix/core/vec.h"

namespace tessix {

/// Parses a number at the start of `text` (zero-terminated): leading blanks (space, tab, LF,
/// FF, CR), an optional sign, decimal or 0x-hexadecimal digits and, when `allowFloat`, a
/// fraction and an exponent (e/E for decimal, p/P for hexadecimal). Text without digits gives
/// 0. The result is always finite: an out-of-range value saturates to the largest double, and
/// without `allowFloat` it is clamped to the 32-bit signed range. `end` (if given) receives the
/// first character not used; `error` (if given) is set to false. [any-thread]
double stb__clex_parse_number_literal(const char* text, const char** end, bool* error,
                                      bool allowFloat) noexcept;

/// Appends `value` as four bytes, least significant first.
void writeInteger(Vec<uint8_t>& bytes, int32_t value) noexcept;

/// Reads four bytes written by `writeInteger`.
int32_t readInteger(const uint8_t* bytes) noexcept;

} // namespace tessix
