// libFuzzer target: the LV2 atom readers on arbitrary bytes. The same input is read three
// ways, as a host could hand it over:
//  - an atom:Sequence port buffer (atom header, then the body the walker reads): every event
//    the walker yields lies inside the body, MIDI events get an offset inside the block, and
//    time:Position objects give only usable values;
//  - a bare object body for the position reader;
//  - an options array of 20-byte records (lv2urids.h), ended by a zero key, for the
//    block-length reader, whose answer must follow its documented rule.
// Each view is an exact-size copy, so that ASan sees any read past what the host declared.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fuzzsupport.h"
#include "lv2urids.h"
#include "tessix/lv2/lv2atoms.h"

namespace
{

using namespace tessix;

uint32_t readU32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

void checkPosition(const uint8_t* body, uint32_t size, const AtomUrids& urids)
{
    PositionUpdate position;
    const bool isPosition = readPosition(body, size, urids, position);
    TESSIX_FUZZ_CHECK(!isPosition || (size >= 8 && readU32(body + 4) == urids.timePosition));
    if (!isPosition)
        TESSIX_FUZZ_CHECK(!position.hasTempo && !position.hasFrame && !position.hasSpeed);
    if (position.hasTempo)
        TESSIX_FUZZ_CHECK(std::isfinite(position.tempo) && position.tempo > 0.0);
}

void walkSequence(const uint8_t* data, size_t size, const AtomUrids& urids)
{
    if (size < sizeof(LV2_Atom))
        return;
    // The host promises that the declared size fits its buffer: clamp to the bytes there.
    const uint32_t declared = readU32(data);
    const uint32_t bodySize = uint32_t(std::min<size_t>(declared, size - sizeof(LV2_Atom)));
    std::unique_ptr<uint8_t[]> body(new uint8_t[bodySize]);
    memcpy(body.get(), data + sizeof(LV2_Atom), bodySize);

    SequenceWalker walker(body.get(), bodySize);
    SequenceEvent event;
    const uint8_t* previousEnd = body.get() + 8;
    size_t events = 0;
    while (walker.next(event))
    {
        ++events;
        TESSIX_FUZZ_CHECK(events <= bodySize / 16);
        // Each event lies inside the body, after the previous one.
        TESSIX_FUZZ_CHECK(event.body >= previousEnd + 16);
        TESSIX_FUZZ_CHECK(event.body + event.size <= body.get() + bodySize);
        previousEnd = event.body + event.size;

        for (uint32_t blockFrames : {0u, 1u, 4096u})
        {
            MidiBytes midi;
            const bool isMidi = readMidiEvent(event, blockFrames, midi);
            TESSIX_FUZZ_CHECK(isMidi == (event.size >= 1 && event.size <= 3));
            if (!isMidi)
                continue;
            TESSIX_FUZZ_CHECK(midi.offset >= 0);
            TESSIX_FUZZ_CHECK(midi.offset <= int32_t(blockFrames > 0 ? blockFrames - 1 : 0));
            TESSIX_FUZZ_CHECK(midi.status == event.body[0]);
        }
        if (event.type == urids.atomObject || event.type == urids.atomBlank)
            checkPosition(event.body, event.size, urids);
    }
    // Once the walk has ended it stays ended.
    TESSIX_FUZZ_CHECK(!walker.next(event));
}

void readOptions(const uint8_t* data, size_t size, const AtomUrids& urids)
{
    const uint32_t maxBlockLength = fuzz::fixedUrid(LV2_BUF_SIZE__maxBlockLength);
    const size_t records = size / fuzz::kOptionRecordBytes;
    std::vector<LV2_Options_Option> options(records + 1);
    // One exact 4-byte block per value, so that a read of more than 4 bytes is caught.
    std::vector<std::unique_ptr<uint8_t[]>> values;
    int32_t expected = -7;
    bool terminated = false;
    for (size_t n = 0; n < records; ++n)
    {
        const uint8_t* r = data + n * fuzz::kOptionRecordBytes;
        LV2_Options_Option& o = options[n];
        o.context = LV2_OPTIONS_INSTANCE;
        o.subject = 0;
        o.key = readU32(r + 4) % 32; // small keys, so that the block length key comes up
        o.size = readU32(r + 8);
        o.type = readU32(r + 12) % 32;
        if ((readU32(r) & 1) == 0)
        {
            values.emplace_back(new uint8_t[4]);
            memcpy(values.back().get(), r + 16, 4);
            o.value = values.back().get();
        }
        // The documented rule: the last 4-byte atom:Int above 0 for the key, before the first
        // zero key and within the first kMaxOptionEntries entries.
        terminated = terminated || o.key == 0 || n >= size_t(kMaxOptionEntries);
        if (!terminated && o.key == maxBlockLength && o.type == urids.atomInt && o.size == 4 &&
            o.value != nullptr && int32_t(readU32(r + 16)) > 0)
            expected = int32_t(readU32(r + 16));
    }
    options[records] = LV2_Options_Option{}; // the terminator
    TESSIX_FUZZ_CHECK(readMaxBlockLength(options.data(), maxBlockLength, urids.atomInt, -7) ==
                      expected);
    // Missing URIDs or array: the fallback, whatever the entries say.
    TESSIX_FUZZ_CHECK(readMaxBlockLength(options.data(), 0, urids.atomInt, -7) == -7);
    TESSIX_FUZZ_CHECK(readMaxBlockLength(options.data(), maxBlockLength, 0, -7) == -7);
    TESSIX_FUZZ_CHECK(readMaxBlockLength(nullptr, maxBlockLength, urids.atomInt, -7) == -7);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20))
        return 0;
    const AtomUrids urids = fuzz::atomUrids();
    walkSequence(data, size, urids);

    std::unique_ptr<uint8_t[]> object(new uint8_t[size]);
    memcpy(object.get(), data, size);
    checkPosition(object.get(), uint32_t(size), urids);

    readOptions(data, size, urids);
    return 0;
}
