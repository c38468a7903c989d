/*
 * Exercises the atom readers the LV2 binding uses on host data. SequenceWalker steps through a
 * sequence body event by event. readMidiEvent turns one event into MIDI bytes with an offset
 * clamped into the block. readPosition pulls tempo, frame and speed out of a time:Position object,
 * and readMaxBlockLength scans an options array. Well-formed input comes from SequenceBuilder,
 * with URIDs from UridMap. Malformed input is laid out byte by byte in buffers sized exactly to
 * what is declared, so a read past the end shows up under the address sanitizer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include "tessix/lv2/lv2atoms.h"
#include "tessix/lv2/urid_map_fixture.h"

using namespace tessix;
using lv2test::SequenceBuilder;
using lv2test::UridMap;

namespace {

// Maps the same URIs the readers compare against, through the same UridMap that SequenceBuilder
// writes with, so the IDs on both sides match.
AtomUrids mapAll(UridMap& map)
{
    AtomUrids u;
    u.atomDouble = map.map(LV2_ATOM__Double);
    u.atomFloat = map.map(LV2_ATOM__Float);
    u.atomInt = map.map(LV2_ATOM__Int);
    u.atomLong = map.map(LV2_ATOM__Long);
    u.atomBlank = map.map(LV2_ATOM__Blank);
    u.atomObject = map.map(LV2_ATOM__Object);
    u.atomSequence = map.map(LV2_ATOM__Sequence);
    u.midiEvent = map.map(LV2_MIDI__MidiEvent);
    u.timePosition = map.map(LV2_TIME__Position);
    u.timeFrame = map.map(LV2_TIME__frame);
    u.timeBeatsPerMinute = map.map(LV2_TIME__beatsPerMinute);
    u.timeSpeed = map.map(LV2_TIME__speed);
    return u;
}

std::vector<SequenceEvent> walkAll(const LV2_Atom_Sequence* seq)
{
    std::vector<SequenceEvent> events;
    // atom.size counts the 8-byte body header (unit and pad) as well as the events, and the walker
    // is given that whole body.
    SequenceWalker walker(&seq->body, seq->atom.size);
    SequenceEvent e;
    while (walker.next(e))
        events.push_back(e);
    return events;
}

// Appends a raw event header and body bytes to a byte vector that holds a sequence body.
void appendRawEvent(std::vector<uint8_t>& body, int64_t frames, uint32_t size, uint32_t type,
                    size_t bytesPresent)
{
    // The header is 16 bytes: 8 of frames, 4 of size and 4 of type. The declared size and the
    // bytes actually present are separate arguments, so a test can claim more body than exists.
    // resize fills the present body bytes with zeros.
    size_t at = body.size();
    body.resize(at + 16 + bytesPresent);
    memcpy(&body[at], &frames, 8);
    memcpy(&body[at + 8], &size, 4);
    memcpy(&body[at + 12], &type, 4);
}

} // namespace

TEST(SequenceWalker, YieldsEveryEventWithPaddedStrides)
{
    UridMap map;
    SequenceBuilder b(map);
    b.midi(0, {0x90, 60, 100});
    b.midi(7, {0xC0, 5});
    b.midi(9, {0xF8});
    auto events = walkAll(b.sequence());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].frames, 0);
    EXPECT_EQ(events[0].size, 3u);
    EXPECT_EQ(events[0].body[1], 60);
    EXPECT_EQ(events[1].frames, 7);
    EXPECT_EQ(events[1].size, 2u);
    EXPECT_EQ(events[2].frames, 9);
    EXPECT_EQ(events[2].body[0], 0xF8);
    // Each body starts 8-aligned, 24 bytes after the previous one (16 header + 3 padded to 8).
    EXPECT_EQ(events[1].body - events[0].body, 24);
    EXPECT_EQ(events[2].body - events[1].body, 24);
}

TEST(SequenceWalker, EmptyAndNullSequencesYieldNothing)
{
    UridMap map;
    SequenceBuilder b(map);
    EXPECT_TRUE(walkAll(b.sequence()).empty());
    // A null body paired with a non-zero size must still yield nothing rather than be read.
    SequenceWalker nullWalker(nullptr, 1000);
    SequenceEvent e;
    EXPECT_FALSE(nullWalker.next(e));
}

struct TruncationCase
{
    const char* what;
    uint32_t declaredBody; // event body size written in the header
    size_t bytesPresent;   // body bytes inside the sequence
    size_t expected;       // events returned (one well-formed event precedes the probe)
};

class SequenceTruncation : public ::testing::TestWithParam<TruncationCase>
{
};

TEST_P(SequenceTruncation, StopsAtTheFirstEventThatDoesNotFit)
{
    const TruncationCase& c = GetParam();
    std::vector<uint8_t> body(8, 0); // unit, pad
    // A 3-byte event with its 8 padded bytes present, filling offsets 8 to 32 of the body.
    appendRawEvent(body, 1, 3, 42, 8);
    appendRawEvent(body, 2, c.declaredBody, 42, c.bytesPresent);
    appendRawEvent(body, 3, 1, 42, 8); // never reached after a bad event
    // The declared sequence ends right after the probe's present bytes.
    uint32_t declared = uint32_t(8 + 24 + 16 + c.bytesPresent);
    // For the first case this is 8 + 24 + 16 + 8 = 56 bytes, so the probe's body ends exactly at
    // the end and the third event lies outside.
    std::vector<uint8_t> exact(body.begin(), body.begin() + declared);
    SequenceWalker walker(exact.data(), declared);
    SequenceEvent e;
    size_t n = 0;
    while (walker.next(e))
    {
        ASSERT_GE(e.body, exact.data());
        // Every event that is returned must lie wholly inside the buffer.
        ASSERT_LE(e.body + e.size, exact.data() + exact.size());
        ++n;
    }
    EXPECT_EQ(n, c.expected) << c.what;
}

// A body of 8 with 8 bytes present fits, giving 2 events. A body of 9 runs one byte over, giving
// 1. A size of 0xFFFFFFF8 would bring a 32-bit offset sum back below the end and must still be
// refused, giving 1. A 0-byte body right at the end is a whole event, giving 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceTruncation,
    ::testing::Values(TruncationCase{"body exactly fills the sequence", 8, 8, 2},
                      TruncationCase{"body one byte past the end", 9, 8, 1},
                      TruncationCase{"size near 4 GiB cannot wrap", 0xFFFFFFF8u, 8, 1},
                      TruncationCase{"empty body at the very end", 0, 0, 2}));

TEST(SequenceWalker, HeaderCutShortIsNotRead)
{
    std::vector<uint8_t> body(8 + 10, 0); // only 10 of the 16 header bytes
    SequenceWalker walker(body.data(), uint32_t(body.size()));
    SequenceEvent e;
    EXPECT_FALSE(walker.next(e));
}

TEST(SequenceWalker, RandomBytesNeverLeadOutside)
{
    // Every buffer is allocated at exactly its declared size, so the address sanitizer would
    // catch any read past it.
    UridMap map;
    AtomUrids u = mapAll(map);
    // Fixed seed: every run sees the same 3000 buffers, so a failure can be reproduced.
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round)
    {
        // Sizes run from 0 to 199. Three bytes in four are below 40, so size fields are often
        // small enough for events to fit; the rest are full random bytes.
        size_t size = rng() % 200;
        std::vector<uint8_t> bytes(size);
        for (auto& x : bytes)
            x = uint8_t(rng() % 4 == 0 ? rng() : rng() % 40);
        // Point some types at the interesting URIDs.
        for (size_t i = 20; i + 4 <= size; i += 8)
            if (rng() % 3 == 0)
            {
                // Offset 20 is the first event's type word. Events start 8-aligned, and an
                // object's otype word sits 20 bytes after its event's start, so every offset 8
                // apart from 20 falls where a type or otype word can sit.
                uint32_t t = (rng() % 2) ? u.timePosition : u.atomObject;
                memcpy(&bytes[i], &t, 4);
            }
        // An empty buffer is passed as null with size 0.
        SequenceWalker walker(bytes.empty() ? nullptr : bytes.data(), uint32_t(size));
        SequenceEvent e;
        while (walker.next(e))
        {
            // The readers' results are ignored; only staying inside the buffer is checked.
            ASSERT_LE(e.body + e.size, bytes.data() + size);
            PositionUpdate p;
            readPosition(e.body, e.size, u, p);
            MidiBytes m;
            // A 64-frame block for the offset clamp.
            readMidiEvent(e, 64, m);
        }
    }
}

struct MidiCase
{
    const char* what;
    std::vector<uint8_t> data;
    int64_t frames;
    bool accepted;
    int32_t offset;
    uint8_t data1, data2;
};

class MidiEvents : public ::testing::TestWithParam<MidiCase>
{
};

TEST_P(MidiEvents, SizeAndOffsetRules)
{
    const MidiCase& c = GetParam();
    SequenceEvent e;
    e.frames = c.frames;
    e.size = uint32_t(c.data.size());
    e.body = c.data.data();
    MidiBytes m;
    // A block of 256 frames, so offsets are clamped to 0 .. 255.
    ASSERT_EQ(readMidiEvent(e, 256, m), c.accepted) << c.what;
    if (!c.accepted)
        return;
    EXPECT_EQ(m.offset, c.offset) << c.what;
    EXPECT_EQ(m.status, c.data[0]);
    EXPECT_EQ(m.data1, c.data1) << c.what;
    EXPECT_EQ(m.data2, c.data2) << c.what;
}

// One to three bytes are accepted, with missing data bytes read as 0; 0 and 4 bytes are refused.
// Time 1000 becomes 255, the last frame of 256. Time 2^32 + 5 also gives 255, not the 5 that
// cutting it to 32 bits would give.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidiEvents,
    ::testing::Values(MidiCase{"three bytes", {0x90, 60, 100}, 17, true, 17, 60, 100},
                      MidiCase{"two bytes: data2 is 0", {0xC0, 5}, 0, true, 0, 5, 0},
                      MidiCase{"one byte: both data 0", {0xF8}, 3, true, 3, 0, 0},
                      MidiCase{"negative time gives offset 0", {0x80, 60, 0}, -5, true, 0, 60, 0},
                      MidiCase{"time past the block is its last frame", {0x90, 1, 2}, 1000,
                               true, 255, 1, 2},
                      MidiCase{"time past 32 bits does not wrap", {0x90, 1, 2},
                               (int64_t(1) << 32) + 5, true, 255, 1, 2},
                      MidiCase{"four bytes are dropped", {0x90, 60, 100, 0}, 0, false, 0, 0, 0},
                      MidiCase{"empty is dropped", {}, 0, false, 0, 0, 0}));

TEST(PositionObject, ValuesOfEveryNumericType)
{
    UridMap map;
    AtomUrids u = mapAll(map);
    SequenceBuilder b(map);
    // After the time come tempo, frame and speed in that order, each given as a type URI and a
    // value; {} leaves that property out.
    b.position(0, {LV2_ATOM__Float, 98.5}, {LV2_ATOM__Double, 1000.9}, {LV2_ATOM__Float, 0.0});
    b.position(0, {LV2_ATOM__Int, 140}, {LV2_ATOM__Long, 1ll << 40}, {LV2_ATOM__Int, 1});
    b.position(0, {LV2_ATOM__Double, 77.25}, {LV2_ATOM__Float, -3.7}, {LV2_ATOM__Double, -1});
    auto events = walkAll(b.sequence());
    ASSERT_EQ(events.size(), 3u);
    PositionUpdate p;
    ASSERT_TRUE(readPosition(events[0].body, events[0].size, u, p));
    EXPECT_TRUE(p.hasTempo && p.hasFrame && p.hasSpeed);
    EXPECT_EQ(p.tempo, 98.5);
    // A Double frame is cut toward zero, so 1000.9 gives 1000. A speed of 0 is not playing.
    EXPECT_EQ(p.frame, 1000);
    EXPECT_FALSE(p.playing);
    ASSERT_TRUE(readPosition(events[1].body, events[1].size, u, p));
    EXPECT_EQ(p.tempo, 140.0);
    EXPECT_EQ(p.frame, 1ll << 40);
    // An Int speed of 1 counts as playing; the -1 in the next object does not.
    EXPECT_TRUE(p.playing);
    ASSERT_TRUE(readPosition(events[2].body, events[2].size, u, p));
    EXPECT_EQ(p.tempo, 77.25);
    EXPECT_EQ(p.frame, -3); // toward zero
    EXPECT_FALSE(p.playing);
}

TEST(PositionObject, MissingAndUnusableValuesLeaveFieldsUnset)
{
    UridMap map;
    AtomUrids u = mapAll(map);
    SequenceBuilder b(map);
    b.position(0, {}, {LV2_ATOM__Int, 5}, {});
    b.position(0, {LV2_ATOM__Double, std::nan("")}, {LV2_ATOM__Double, 1e300},
               {LV2_ATOM__Double, std::nan("")});
    // -1e19 is below the smallest 64-bit value (about -9.2e18), so the frame is refused as 1e300
    // is.
    b.position(0, {LV2_ATOM__Float, 0.0}, {LV2_ATOM__Double, -1e19}, {});
    auto events = walkAll(b.sequence());
    ASSERT_EQ(events.size(), 3u);
    PositionUpdate p;
    ASSERT_TRUE(readPosition(events[0].body, events[0].size, u, p));
    EXPECT_FALSE(p.hasTempo);
    EXPECT_TRUE(p.hasFrame);
    EXPECT_FALSE(p.hasSpeed);
    // p is reused. hasFrame was true after the previous read and is false after this one, so each
    // read starts from cleared flags.
    ASSERT_TRUE(readPosition(events[1].body, events[1].size, u, p));
    EXPECT_FALSE(p.hasTempo);  // NaN tempo
    EXPECT_FALSE(p.hasFrame);  // beyond the 64-bit range
    EXPECT_TRUE(p.hasSpeed);   // NaN speed: not playing
    EXPECT_FALSE(p.playing);
    ASSERT_TRUE(readPosition(events[2].body, events[2].size, u, p));
    EXPECT_FALSE(p.hasTempo);  // zero tempo
    EXPECT_FALSE(p.hasFrame);
}

TEST(PositionObject, ValueSizeMustMatchItsType)
{
    UridMap map;
    AtomUrids u = mapAll(map);
    // Object body: id, otype, then one property whose Float value claims 8 bytes.
    uint32_t words[] = {0, u.timePosition, u.timeBeatsPerMinute, 0, 8, u.atomFloat, 0, 0,
                        u.timeSpeed, 0, 2, u.atomInt, 0, 0};
    // Words 2 to 7 are the tempo property: key, context, value size 8, type Float, then 8 value
    // bytes whose first 4 hold 120.0f. Words 8 to 13 are the speed property, with a value size of
    // 2 against an Int's 4.
    float tempo = 120.0f;
    memcpy(&words[6], &tempo, 4);
    PositionUpdate p;
    ASSERT_TRUE(readPosition(reinterpret_cast<const uint8_t*>(words), sizeof words, u, p));
    // A Float value must be 4 bytes, so the tempo is refused even though 120 is in place.
    EXPECT_FALSE(p.hasTempo);
    EXPECT_FALSE(p.hasSpeed); // an Int of 2 bytes
}

TEST(PositionObject, PropertyPastTheObjectEndIsNotRead)
{
    UridMap map;
    AtomUrids u = mapAll(map);
    uint32_t words[] = {0, u.timePosition, u.timeFrame, 0, 8, u.atomLong, 7, 0};
    // Declared object size stops 4 bytes into the Long value.
    std::vector<uint8_t> exact(28);
    memcpy(exact.data(), words, 28);
    PositionUpdate p;
    // The object still counts as a position, so readPosition answers true while leaving the frame
    // unset.
    ASSERT_TRUE(readPosition(exact.data(), uint32_t(exact.size()), u, p));
    EXPECT_FALSE(p.hasFrame);
}

TEST(PositionObject, OtherObjectTypesAreNotPositions)
{
    UridMap map;
    AtomUrids u = mapAll(map);
    uint32_t words[] = {0, u.midiEvent};
    PositionUpdate p;
    EXPECT_FALSE(readPosition(reinterpret_cast<const uint8_t*>(words), 8, u, p));
    // 4 bytes cannot hold the otype word, so nothing there is a position.
    EXPECT_FALSE(readPosition(reinterpret_cast<const uint8_t*>(words), 4, u, p));
    AtomUrids unmapped; // a host without urid:map
    words[1] = 0;
    EXPECT_FALSE(readPosition(reinterpret_cast<const uint8_t*>(words), 8, unmapped, p));
}

struct OptionCase
{
    const char* what;
    std::vector<LV2_Options_Option> options; // without the terminator
    int32_t expected;
};

TEST(BlockLengthOption, OnlyPositiveIntsCount)
{
    // IDs are only compared for equality, so any distinct small numbers do.
    const uint32_t kKey = 10, kInt = 11, kFloat = 12, kOther = 13;
    static int32_t v1024 = 1024, v256 = 256, vZero = 0, vNeg = -64;
    static float f2048 = 2048.0f;
    static int64_t l4096 = 4096;
    auto opt = [](uint32_t key, uint32_t size, uint32_t type, const void* value) {
        return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, key, size, type, value};
    };
    // An option counts only if it has the asked key, size 4, the Int type, a non-null value and a
    // value above 0; otherwise 512 comes back. In the last case 1024 and 256 count but -64 does
    // not, so 256 wins.
    std::vector<OptionCase> cases = {
        {"no options", {}, 512},
        {"an Int", {opt(kKey, 4, kInt, &v1024)}, 1024},
        {"zero", {opt(kKey, 4, kInt, &vZero)}, 512},
        {"negative", {opt(kKey, 4, kInt, &vNeg)}, 512},
        {"a Float", {opt(kKey, 4, kFloat, &f2048)}, 512},
        {"an Int of 8 bytes", {opt(kKey, 8, kInt, &l4096)}, 512},
        {"a null value", {opt(kKey, 4, kInt, nullptr)}, 512},
        {"another key", {opt(kOther, 4, kInt, &v1024)}, 512},
        {"the last valid wins", {opt(kKey, 4, kInt, &v1024), opt(kKey, 4, kInt, &v256),
                                 opt(kKey, 4, kInt, &vNeg)}, 256},
    };
    for (auto& c : cases)
    {
        // Each case gets the all-zero entry with a null value that ends the array.
        c.options.push_back(LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        EXPECT_EQ(readMaxBlockLength(c.options.data(), kKey, kInt, 512), c.expected) << c.what;
    }
    EXPECT_EQ(readMaxBlockLength(nullptr, kKey, kInt, 512), 512);
    std::vector<LV2_Options_Option> one = {opt(kKey, 4, kInt, &v1024), opt(0, 0, 0, nullptr)};
    EXPECT_EQ(readMaxBlockLength(one.data(), 0, kInt, 512), 512) << "unmapped key";
}

TEST(BlockLengthOption, UnterminatedArrayIsBounded)
{
    const uint32_t kKey = 10, kInt = 11;
    static int32_t v = 333;
    // kMaxOptionEntries entries with no terminator, and only the last has the asked key. Getting
    // 333 shows the scan reaches that last entry, and the vector's exact size lets the sanitizer
    // see any read beyond it.
    std::vector<LV2_Options_Option> many(kMaxOptionEntries,
                                         LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 99, 4,
                                                            kInt, &v});
    many.back().key = kKey;
    EXPECT_EQ(readMaxBlockLength(many.data(), kKey, kInt, 512), 333);
}
