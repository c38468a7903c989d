#pragma once
/// Host application identification from the host's product name.

#include <cstdint>

namespace tessix {

/// Host applications that `identifyDAW` recognises. The numbers are fixed (bindings and the
/// editor compare them); 6, 10, 11 and 19 are never produced.
enum class DAW : int32_t
{
    unknown = 0,
    reaper = 1,
    proTools = 2,
    cubase = 3,
    nuendo = 4,
    cakewalk = 5,
    flStudio = 7,
    samplitude = 8,
    live = 9,
    melodyne = 12,
    vstManLib = 13,
    auLab = 14,
    forte = 15,
    chainer = 16,
    audition = 17,
    orion = 18,
    sawStudio = 20,
    logic = 21,
    garageBand = 22,
    digitalPerformer = 23,
    standalone = 24,
    audioMulch = 25,
    studioOne = 26,
    vstHost = 27,
    vst3PluginTestHost = 28,
    ardour = 29,
};

/// The host application whose name contains the first match of a fixed list of substrings,
/// tested in a fixed order; `DAW::unknown` when none matches or `lowerCaseName` is null. The caller
/// lower-cases the name first; matching is byte-exact. [any-thread]
DAW identifyDAW(const char* lowerCaseName) noexcept;

} // namespace tessix
