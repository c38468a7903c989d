# Writes a C++ source that holds a file's bytes and one accessor returning them.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed.cmake
# The accessor is sarvello::assets::<name>() -> std::span<const uint8_t>.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
if(length EQUAL 0)
    message(FATAL_ERROR "${INPUT} is empty or missing")
endif()
# Sixteen bytes a line ("0xab," each): break the hex digits into lines first.
string(REPEAT "[0-9a-f]" 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${name} by sarvello/gfx/embed.cmake; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

namespace sarvello::assets {

namespace {
alignas(16) const uint8_t kBytes[${length}] = {
${bytes}
};
} // namespace

std::span<const uint8_t> ${FUNCTION}() noexcept
{
    return {kBytes, sizeof kBytes};
}

} // namespace sarvello::assets
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
