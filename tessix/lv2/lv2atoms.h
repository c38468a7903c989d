#pragma once
/// Bounded readers for the host's atom data: the events of an atom:Sequence, the MIDI bytes of
/// an event, the fields of a time:Position object and the block-length option. Every reader
/// works over a byte span whose size the host declared and proves each header and body inside
/// it before touching it; what does not fit, or has the wrong size for its type, is skipped.

#include <cstddef>
#include <cstdint>

#include <lv2/options/options.h>

namespace tessix {

/// The mapped URIDs that the readers compare against; 0 = not mapped (never matches a real
/// type, because hosts never hand out URID 0).
struct AtomUrids
{
    uint32_t atomDouble = 0;
    uint32_t atomFloat = 0;
    uint32_t atomInt = 0;
    uint32_t atomLong = 0;
    uint32_t atomBlank = 0;
    uint32_t atomObject = 0;
    uint32_t atomSequence = 0;
    uint32_t midiEvent = 0;
    uint32_t timePosition = 0;
    uint32_t timeFrame = 0;
    uint32_t timeBeatsPerMinute = 0;
    uint32_t timeSpeed = 0;
};

/// One event of a sequence whose 16-byte header and `size` body bytes lie inside the sequence.
struct SequenceEvent
{
    int64_t frames = 0;          ///< the event's time stamp in frames
    uint32_t type = 0;           ///< URID of the body atom's type
    uint32_t size = 0;           ///< body size in bytes
    const uint8_t* body = nullptr;
};

/// Walks the events of an atom:Sequence body in order. `body` points at the sequence body (the
/// 8-byte unit/pad header, then the events) and `bodySize` is the atom's declared size. Stops
/// at the first event whose header or body would reach past the end. [audio-thread]
class SequenceWalker
{
public:
    SequenceWalker(const void* body, uint32_t bodySize) noexcept;

    /// Fills `event` with the next whole event; false when there is none.
    bool next(SequenceEvent& event) noexcept;

private:
    const uint8_t* body_;
    uint64_t size_;
    uint64_t offset_;
};

/// A MIDI message read from an event, with its offset in the block.
struct MidiBytes
{
    int32_t offset = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

/// Reads a midi:MidiEvent body of 1 to 3 bytes (missing data bytes are 0). The offset is the
/// event time clamped to [0, blockFrames - 1], so that every event is due inside the block it
/// came with. False for other sizes. [audio-thread]
bool readMidiEvent(const SequenceEvent& event, uint32_t blockFrames, MidiBytes& out) noexcept;

/// What a time:Position object says; each field only when present with a usable value.
struct PositionUpdate
{
    bool hasTempo = false;
    double tempo = 0.0;          ///< beats per minute, finite and > 0
    bool hasFrame = false;
    int64_t frame = 0;           ///< transport position in frames
    bool hasSpeed = false;
    bool playing = false;        ///< speed > 0
};

/// Reads the object body of an atom:Object or atom:Blank event (`body`, `size` bytes). Returns
/// false unless the object type is time:Position. Only properties whose 16-byte header and value
/// lie inside the object are read; a value counts only when its size matches its numeric type
/// (Int and Float 4 bytes, Long and Double 8). The last usable value of each key wins.
/// [audio-thread]
bool readPosition(const uint8_t* body, uint32_t size, const AtomUrids& urids,
                  PositionUpdate& out) noexcept;

/// The host's bufsz:maxBlockLength from an options array ended by a zero key: only an atom:Int
/// of 4 bytes greater than 0 counts (the last such entry wins); otherwise `fallback`. At most
/// `kMaxOptionEntries` entries are looked at. [main-thread]
int32_t readMaxBlockLength(const LV2_Options_Option* options, uint32_t maxBlockLengthUrid,
                           uint32_t atomIntUrid, int32_t fallback) noexcept;

/// Bound on the walk of a host options array, against a missing terminator.
inline constexpr int kMaxOptionEntries = 1024;

} // namespace tessix
