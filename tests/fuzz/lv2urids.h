#pragma once
// The URIDs that the atom fuzz target and its seed writer agree on: a fixed number for each URI
// the readers compare against, and numbers from 100 up for every other URI a forge maps.

#include <cstdint>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include "tessix/lv2/lv2atoms.h"

namespace fuzz
{

struct FixedUrid
{
    const char* uri;
    uint32_t id;
};

inline constexpr FixedUrid kFixedUrids[] = {
    {LV2_ATOM__Double, 1},
    {LV2_ATOM__Float, 2},
    {LV2_ATOM__Int, 3},
    {LV2_ATOM__Long, 4},
    {LV2_ATOM__Blank, 5},
    {LV2_ATOM__Object, 6},
    {LV2_ATOM__Sequence, 7},
    {LV2_MIDI__MidiEvent, 8},
    {LV2_TIME__Position, 9},
    {LV2_TIME__frame, 10},
    {LV2_TIME__beatsPerMinute, 11},
    {LV2_TIME__speed, 12},
    {LV2_BUF_SIZE__maxBlockLength, 13},
};

/// The fixed URID of a URI, or 0 when it has none.
inline uint32_t fixedUrid(const char* uri)
{
    for (const FixedUrid& f : kFixedUrids)
        if (strcmp(f.uri, uri) == 0)
            return f.id;
    return 0;
}

/// The readers' URIDs under the fixed numbering.
inline tessix::AtomUrids atomUrids()
{
    tessix::AtomUrids u;
    u.atomDouble = fixedUrid(LV2_ATOM__Double);
    u.atomFloat = fixedUrid(LV2_ATOM__Float);
    u.atomInt = fixedUrid(LV2_ATOM__Int);
    u.atomLong = fixedUrid(LV2_ATOM__Long);
    u.atomBlank = fixedUrid(LV2_ATOM__Blank);
    u.atomObject = fixedUrid(LV2_ATOM__Object);
    u.atomSequence = fixedUrid(LV2_ATOM__Sequence);
    u.midiEvent = fixedUrid(LV2_MIDI__MidiEvent);
    u.timePosition = fixedUrid(LV2_TIME__Position);
    u.timeFrame = fixedUrid(LV2_TIME__frame);
    u.timeBeatsPerMinute = fixedUrid(LV2_TIME__beatsPerMinute);
    u.timeSpeed = fixedUrid(LV2_TIME__speed);
    return u;
}

/// Size of one options record in the fuzz input: flags, key, size, type (32 bits each, host
/// byte order) and 4 value bytes. Flag bit 0 set: the value pointer is null.
inline constexpr size_t kOptionRecordBytes = 20;

} // namespace fuzz
