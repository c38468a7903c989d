/*
 * Reads the host's atom data through bounds-checked byte offsets. `SequenceWalker` and
 * `readPosition` walk headers and padded bodies the same way: 64-bit offsets, `readU32` for
 * unaligned 32-bit reads, and `padTo8` to step to the next item. `numericValue` turns a property
 * value into numbers only when its size matches its declared type. `readMaxBlockLength` scans the
 * options until a zero key or `kMaxOptionEntries`.
 */
#include "tessix/lv2/lv2atoms.h"

#include <cmath>
#include <cstring>

namespace tessix {

namespace {

constexpr uint64_t kSequenceBodyHeader = 8; // unit, pad
constexpr uint64_t kEventHeader = 16;       // frame time, atom size, atom type
constexpr uint64_t kObjectBodyHeader = 8;   // id, otype
constexpr uint64_t kPropertyHeader = 16;    // key, context, value size, value type

// memcpy reads the four bytes without assuming that host data is 4-byte aligned.
uint32_t readU32(const uint8_t* p) noexcept
{
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

uint64_t padTo8(uint64_t n) noexcept
{
    // Rounds up to a multiple of 8: 3 gives 10 & ~7 = 8, while 8 and 0 stay as they are.
    return (n + 7) & ~uint64_t(7);
}

/// A numeric atom value as double, when its size fits its type.
bool numericValue(uint32_t type, uint32_t size, const uint8_t* p, const AtomUrids& u,
                  double& asDouble, bool& integral, int64_t& asInteger) noexcept
{
    // URIDs that were never mapped are 0, so without this check a value of type 0 would match an
    // unmapped `atomDouble`.
    if (type == 0)
        return false;
    if (type == u.atomDouble && size == 8)
    {
        memcpy(&asDouble, p, 8);
        integral = false;
        return true;
    }
    if (type == u.atomFloat && size == 4)
    {
        float f;
        memcpy(&f, p, 4);
        asDouble = f;
        integral = false;
        return true;
    }
    if (type == u.atomInt && size == 4)
    {
        int32_t i;
        memcpy(&i, p, 4);
        asInteger = i;
        asDouble = i;
        integral = true;
        return true;
    }
    if (type == u.atomLong && size == 8)
    {
        memcpy(&asInteger, p, 8);
        asDouble = double(asInteger);
        integral = true;
        return true;
    }
    return false;
}

} // namespace

// A null body gets size 0, so the first `next` fails at once because 8 + 16 > 0.
SequenceWalker::SequenceWalker(const void* body, uint32_t bodySize) noexcept
    : body_(static_cast<const uint8_t*>(body))
    , size_(body == nullptr ? 0 : bodySize)
    , offset_(kSequenceBodyHeader)
{
}

bool SequenceWalker::next(SequenceEvent& event) noexcept
{
    // 64-bit offsets: a body size near 4 GiB cannot wrap the comparisons below.
    if (offset_ + kEventHeader > size_)
        return false;
    const uint8_t* header = body_ + offset_;
    uint32_t bodySize = readU32(header + 8);
    // The sum is 64-bit: with offset 8 and a bodySize of 0xFFFFFFFF it exceeds any 32-bit size
    // instead of wrapping around.
    if (offset_ + kEventHeader + bodySize > size_)
    {
        offset_ = size_; // the rest of the sequence cannot be trusted
        return false;
    }
    memcpy(&event.frames, header, 8);
    event.size = bodySize;
    event.type = readU32(header + 12);
    event.body = header + kEventHeader;
    // Each event starts on an 8-byte boundary: a 3-byte MIDI body advances the offset by 16 + 8 =
    // 24.
    offset_ += kEventHeader + padTo8(bodySize);
    return true;
}

bool readMidiEvent(const SequenceEvent& event, uint32_t blockFrames, MidiBytes& out) noexcept
{
    if (event.size < 1 || event.size > 3)
        return false;
    // With 64 block frames, time 100 gives offset 63 and time -5 gives 0; a block of 0 frames puts
    // every event at 0.
    int64_t last = blockFrames > 0 ? int64_t(blockFrames) - 1 : 0;
    int64_t offset = event.frames < 0 ? 0 : (event.frames > last ? last : event.frames);
    out.offset = int32_t(offset);
    out.status = event.body[0];
    out.data1 = event.size >= 2 ? event.body[1] : 0;
    out.data2 = event.size >= 3 ? event.body[2] : 0;
    return true;
}

bool readPosition(const uint8_t* body, uint32_t size, const AtomUrids& urids,
                  PositionUpdate& out) noexcept
{
    out = PositionUpdate{};
    if (body == nullptr || size < kObjectBodyHeader || urids.timePosition == 0)
        return false;
    // The object body holds the id at bytes 0..3 and the object type at bytes 4..7; only the type
    // is checked.
    if (readU32(body + 4) != urids.timePosition)
        return false;

    const uint64_t end = size;
    uint64_t offset = kObjectBodyHeader;
    while (offset + kPropertyHeader <= end)
    {
        const uint8_t* property = body + offset;
        uint32_t key = readU32(property);
        uint32_t valueSize = readU32(property + 8);
        uint32_t valueType = readU32(property + 12);
        // The first property that overruns the object ends the walk, and nothing after it is read.
        if (offset + kPropertyHeader + valueSize > end)
            break;
        const uint8_t* value = property + kPropertyHeader;
        // The offset advances before the value is checked, so a skipped property still moves the
        // walk on.
        offset += kPropertyHeader + padTo8(valueSize);

        double d = 0.0;
        int64_t i = 0;
        bool integral = false;
        if (key == 0 || !numericValue(valueType, valueSize, value, urids, d, integral, i))
            continue;
        if (key == urids.timeBeatsPerMinute)
        {
            // A tempo the processing could divide by must be finite and positive.
            if (std::isfinite(d) && d > 0.0)
            {
                out.hasTempo = true;
                out.tempo = d;
            }
        }
        else if (key == urids.timeFrame)
        {
            if (integral)
            {
                out.hasFrame = true;
                out.frame = i;
            }
            else if (std::isfinite(d) && std::fabs(d) < 9.0e18)
            {
                out.hasFrame = true;
                out.frame = int64_t(d); // truncates toward zero
            }
        }
        else if (key == urids.timeSpeed)
        {
            out.hasSpeed = true;
            // An integer speed is compared as an integer, so no rounding applies; a NaN double
            // fails `d > 0.0`.
            out.playing = integral ? i > 0 : d > 0.0; // NaN is not playing
        }
    }
    return true;
}

int32_t readMaxBlockLength(const LV2_Options_Option* options, uint32_t maxBlockLengthUrid,
                           uint32_t atomIntUrid, int32_t fallback) noexcept
{
    if (options == nullptr || maxBlockLengthUrid == 0 || atomIntUrid == 0)
        return fallback;
    int32_t result = fallback;
    for (int n = 0; n < kMaxOptionEntries && options[n].key != 0; ++n)
    {
        const LV2_Options_Option& option = options[n];
        if (option.key != maxBlockLengthUrid || option.type != atomIntUrid)
            continue;
        if (option.size != sizeof(int32_t) || option.value == nullptr)
            continue;
        int32_t value;
        memcpy(&value, option.value, sizeof value);
        // A zero or negative value keeps whatever an earlier entry or `fallback` gave.
        if (value > 0)
            result = value;
    }
    return result;
}

} // namespace tessix
