/*
 * Checks the state chunk that PresetBank writes and reads, and how switching presets treats values
 * the user has edited. Most tests take a chunk from one client, patch it at fixed byte offsets
 * with putInt and putFloat, load it into a second client through load(), and compare Snapshots
 * taken before and after. The offsets assume four header words of magic and versions, the preset
 * index at byte 16, the value count at byte 20, and then one 32-bit float per parameter from byte
 * 24. A rejected chunk must leave the target exactly as it was, and the StateChunkReading suite
 * runs every ChunkCase through that check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tessix/core/binrange.h"
#include "tessix/core/exception.h"
#include "testclient.h"

using namespace tessix;
using namespace tessix::test;

namespace {

// 38 parameters give a 24 + 4 × 38 = 176-byte chunk, and let the table cases patch value slot 37
// and add a slot 38.
constexpr int kChunkParams = 38;

TestClientOptions options38()
{
    TestClientOptions options;
    options.numParams = kChunkParams;
    return options;
}

std::vector<uint8_t> stateChunk(Client& client)
{
    // Copied into a std::vector so the tests can resize and patch it freely.
    Vec<uint8_t> chunk = client.presetBank().getStateChunkFromCurrentState();
    return std::vector<uint8_t>(chunk.begin(), chunk.end());
}

float floatAt(const std::vector<uint8_t>& chunk, size_t offset)
{
    // readInteger yields the stored word, and memcpy reinterprets its bits as a float without
    // breaking aliasing rules.
    uint32_t bits = static_cast<uint32_t>(readInteger(chunk.data() + offset));
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// Encodes through writeInteger so the bytes match the chunk's own integer encoding, then
// overwrites four bytes in place; offset + 4 must not pass the chunk's size.
void putInt(std::vector<uint8_t>& chunk, size_t offset, int32_t value)
{
    Vec<uint8_t> bytes;
    writeInteger(bytes, value);
    memcpy(chunk.data() + offset, bytes.ptr(), 4);
}

void putFloat(std::vector<uint8_t>& chunk, size_t offset, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    putInt(chunk, offset, static_cast<int32_t>(bits));
}

// Everything a chunk can change.
struct Snapshot
{
    int presetIndex;
    std::vector<double> values;
    // Compares the preset index and every value exactly, so any change at all, even a rounding
    // one, fails the unchanged checks.
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(Client& client)
{
    Snapshot s{client.presetBank().currentPresetIndex(), {}};
    for (int i = 0; i < client.numParams(); ++i)
        s.values.push_back(client.param(i)->getNormalized());
    return s;
}

// Loads a chunk; returns the error message, or "" on success.
std::string load(Client& client, const std::vector<uint8_t>& chunk, size_t length)
{
    // The bank throws a heap-allocated Exception pointer; this catch takes ownership, copies the
    // message and frees it, so callers only compare strings.
    try
    {
        client.presetBank().loadStateChunk(chunk.data(), length);
    }
    catch (Exception* e)
    {
        std::string message = e->message();
        destroyFree(e);
        return message;
    }
    return "";
}

std::string load(Client& client, const std::vector<uint8_t>& chunk)
{
    return load(client, chunk, chunk.size());
}

// A client whose state differs from a fresh one in every parameter and the preset index.
void makeDistinct(Client& client, int presetIndex, double shift)
{
    // The switch comes first because switching loads the preset's values, which would overwrite
    // the values set below.
    client.presetBank().switchPreset(presetIndex);
    // With shift 0.1 the values run 0.1, 0.47, 0.84, 0.21, and so on; shift 0.6 adds 0.5 to each
    // modulo 1, so a source and a target made this way never share a value.
    for (int i = 0; i < client.numParams(); ++i)
        client.param(i)->setFromHost(std::fmod(shift + 0.37 * i, 1.0));
}

} // namespace

TEST(StateChunk, FreshStateByteForByte)
{
    TestClient client(options38());
    std::vector<uint8_t> chunk = stateChunk(client);
    // 176 = 24 header bytes plus 4 × 38 floats.
    ASSERT_EQ(chunk.size(), 176u);
    const std::vector<uint8_t> header = {0x0B, 0x20, 0xBA, 0x92, 0, 0, 0, 0, 0,    0, 0, 0,
                                         0x00, 0x07, 0x02, 0x00, 0, 0, 0, 0, 0x26, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 24), header);
    for (int i = 0; i < kChunkParams; ++i)
    {
        SCOPED_TRACE(i);
        float expected = static_cast<float>(client.param(i)->getNormalized());
        // Values are stored as 32-bit floats, so the expected double is narrowed before comparing.
        EXPECT_EQ(floatAt(chunk, 24 + 4 * static_cast<size_t>(i)), expected);
    }
    // The gain default 0 dB of a 6 dB range with shape 2 is 10^(-6/40).
    EXPECT_EQ(floatAt(chunk, 24 + 4 * kLevel), static_cast<float>(0.70794578438413791));
}

TEST(StateChunk, HeaderCarriesPresetIndexAndCount)
{
    TestClient client;
    client.presetBank().switchPreset(2);
    std::vector<uint8_t> chunk = stateChunk(client);
    // With the default 8 parameters the chunk is 24 + 4 × 8 = 56 bytes.
    EXPECT_EQ(chunk.size(), 24u + 4u * kNumBaseParams);
    EXPECT_EQ(readInteger(chunk.data() + 16), 2);
    EXPECT_EQ(readInteger(chunk.data() + 20), kNumBaseParams);
}

TEST(StateChunk, RoundTripRestoresEveryValueAndThePresetIndex)
{
    TestClient source(options38());
    makeDistinct(source, 2, 0.1);
    std::vector<uint8_t> chunk = stateChunk(source);

    TestClient target(options38());
    EXPECT_EQ(load(target, chunk), "");
    EXPECT_EQ(target.presetBank().currentPresetIndex(), 2);
    for (int i = 0; i < kChunkParams; ++i)
        EXPECT_EQ(static_cast<float>(target.param(i)->getNormalized()),
                  static_cast<float>(source.param(i)->getNormalized()))
            << i;
    // Saving the loaded state again reproduces the source chunk byte for byte.
    EXPECT_EQ(stateChunk(target), chunk);

    // Writing the state of a fresh plug-in and reading it back changes nothing.
    TestClient fresh(options38());
    Snapshot before = snapshot(fresh);
    std::vector<uint8_t> freshChunk = stateChunk(fresh);
    EXPECT_EQ(load(fresh, freshChunk), "");
    EXPECT_EQ(stateChunk(fresh), freshChunk);
    for (int i = 0; i < kChunkParams; ++i)
        EXPECT_FLOAT_EQ(fresh.param(i)->getNormalized(), before.values[i]);
}

namespace {

struct ChunkCase
{
    const char* what;
    void (*edit)(std::vector<uint8_t>& chunk);
    const char* error; // "" = accepted
};

// Each case patches a valid 38-value chunk saved on preset 2. With five bytes a bad magic is
// reported before the missing rest. A major version of 1 is refused while -1 loads. Index 3 is out
// of range for three presets. A count of 39 against 38 stored floats runs out of input.
const ChunkCase kChunkCases[] = {
    {"3 bytes", [](std::vector<uint8_t>& c) { c.resize(3); }, PresetBank::kErrorEndOfInput},
    {"empty", [](std::vector<uint8_t>& c) { c.clear(); }, PresetBank::kErrorEndOfInput},
    {"5 bytes, wrong magic",
     [](std::vector<uint8_t>& c)
     {
         c.resize(5);
         c[3] = 0x93;
     },
     PresetBank::kErrorMagic},
    {"wrong magic, full length", [](std::vector<uint8_t>& c) { c[0] = 0x0C; },
     PresetBank::kErrorMagic},
    {"magic only", [](std::vector<uint8_t>& c) { c.resize(4); }, PresetBank::kErrorEndOfInput},
    {"major version 1", [](std::vector<uint8_t>& c) { putInt(c, 4, 1); },
     PresetBank::kErrorNewerVersion},
    {"major version -1", [](std::vector<uint8_t>& c) { putInt(c, 4, -1); }, ""},
    {"minor and plug-in version ignored",
     [](std::vector<uint8_t>& c)
     {
         putInt(c, 8, 77);
         putInt(c, 12, -5);
     },
     ""},
    {"header cut in the versions", [](std::vector<uint8_t>& c) { c.resize(14); },
     PresetBank::kErrorEndOfInput},
    {"preset index = number of presets", [](std::vector<uint8_t>& c) { putInt(c, 16, 3); },
     PresetBank::kErrorPresetIndex},
    {"preset index -1", [](std::vector<uint8_t>& c) { putInt(c, 16, -1); },
     PresetBank::kErrorPresetIndex},
    {"count missing", [](std::vector<uint8_t>& c) { c.resize(20); }, PresetBank::kErrorEndOfInput},
    {"count one more than the values", [](std::vector<uint8_t>& c) { putInt(c, 20, 39); },
     PresetBank::kErrorEndOfInput},
    {"count INT32_MAX", [](std::vector<uint8_t>& c) { putInt(c, 20, INT32_MAX); },
     PresetBank::kErrorEndOfInput},
    {"NaN value", [](std::vector<uint8_t>& c) { putFloat(c, 24 + 4 * 5, NAN); },
     PresetBank::kErrorValue},
    {"infinite last value", [](std::vector<uint8_t>& c) { putFloat(c, 24 + 4 * 37, INFINITY); },
     PresetBank::kErrorValue},
    {"NaN beyond the parameters",
     [](std::vector<uint8_t>& c)
     {
         // Count and data both grow to 39, so the chunk is complete, yet a NaN in a slot with no
         // parameter is still rejected.
         putInt(c, 20, 39);
         c.resize(c.size() + 4);
         putFloat(c, 24 + 4 * 38, NAN);
     },
     PresetBank::kErrorValue},
    {"trailing bytes ignored", [](std::vector<uint8_t>& c) { c.resize(c.size() + 7, 0xEE); }, ""},
};

class StateChunkReading : public ::testing::TestWithParam<ChunkCase>
{
};

} // namespace

TEST_P(StateChunkReading, RejectsWithItsMessageAndChangesNothing)
{
    const ChunkCase& c = GetParam();
    TestClient source(options38());
    makeDistinct(source, 2, 0.1);
    std::vector<uint8_t> chunk = stateChunk(source);
    c.edit(chunk);

    TestClient target(options38());
    makeDistinct(target, 1, 0.6);
    Snapshot before = snapshot(target);
    EXPECT_EQ(load(target, chunk), c.error);
    // A non-empty expected message marks a rejected case.
    if (*c.error != '\0')
    {
        // Rejection must leave both the preset index and every value as they were before the load.
        EXPECT_TRUE(snapshot(target) == before);
    }
    else
    {
        EXPECT_EQ(target.presetBank().currentPresetIndex(), 2);
        EXPECT_FLOAT_EQ(target.param(0)->getNormalized(), source.param(0)->getNormalized());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StateChunkReading, ::testing::ValuesIn(kChunkCases));

TEST(StateChunk, TruncatedAtEveryLengthFailsAndChangesNothing)
{
    TestClient source(options38());
    makeDistinct(source, 2, 0.1);
    std::vector<uint8_t> chunk = stateChunk(source);
    TestClient target(options38());
    makeDistinct(target, 1, 0.6);
    Snapshot before = snapshot(target);
    // Every prefix from 0 to 175 bytes, header included, must fail as end of input and not with
    // any other message.
    for (size_t length = 0; length < chunk.size(); ++length)
    {
        SCOPED_TRACE(length);
        // A copy of exactly `length` bytes, so ASan sees any read past the end.
        std::vector<uint8_t> cut(chunk.begin(), chunk.begin() + static_cast<long>(length));
        EXPECT_EQ(load(target, cut), PresetBank::kErrorEndOfInput);
        EXPECT_TRUE(snapshot(target) == before);
    }
    EXPECT_EQ(load(target, chunk), "");
    EXPECT_EQ(target.presetBank().currentPresetIndex(), 2);
}

TEST(StateChunk, NullBytesReadAsEndOfInput)
{
    TestClient client;
    Snapshot before = snapshot(client);
    std::vector<uint8_t> none;
    try
    {
        // A null pointer with a nonzero length reads like a chunk with no bytes.
        client.presetBank().loadStateChunk(nullptr, 100);
        FAIL();
    }
    catch (Exception* e)
    {
        EXPECT_STREQ(e->message(), PresetBank::kErrorEndOfInput);
        destroyFree(e);
    }
    EXPECT_TRUE(snapshot(client) == before);
}

TEST(StateChunk, CountDecidesWhichParametersChange)
{
    struct Case
    {
        int count;
        int changed; // parameters 0 .. changed-1 take the chunk's values
    };
    // A count of 40 supplies two floats that have no parameter, and those are skipped. Counts of 0
    // and -3 carry no values, so only the preset index changes.
    for (Case c : {Case{10, 10}, Case{38, 38}, Case{40, 38}, Case{0, 0}, Case{-3, 0}})
    {
        SCOPED_TRACE(c.count);
        TestClient source(options38());
        makeDistinct(source, 2, 0.1);
        std::vector<uint8_t> chunk = stateChunk(source);
        // Keeps only the header, then appends exactly count floats; the loop adds none for a
        // negative count.
        chunk.resize(24);
        putInt(chunk, 20, c.count);
        for (int i = 0; i < c.count; ++i)
        {
            // 0.5 fills the slots past the last parameter.
            float v =
                i < kChunkParams ? static_cast<float>(source.param(i)->getNormalized()) : 0.5f;
            chunk.resize(chunk.size() + 4);
            putFloat(chunk, chunk.size() - 4, v);
        }

        TestClient target(options38());
        makeDistinct(target, 1, 0.6);
        Snapshot before = snapshot(target);
        EXPECT_EQ(load(target, chunk), "");
        EXPECT_EQ(target.presetBank().currentPresetIndex(), 2);
        for (int i = 0; i < kChunkParams; ++i)
        {
            float expected = i < c.changed ? static_cast<float>(source.param(i)->getNormalized())
                                           : static_cast<float>(before.values[i]);
            EXPECT_EQ(static_cast<float>(target.param(i)->getNormalized()), expected) << i;
        }
    }
}

TEST(StateChunk, ValuesOutsideTheUnitRangeAreClamped)
{
    TestClient client;
    std::vector<uint8_t> chunk = stateChunk(client);
    // 1.5 and -0.5 fall outside 0 .. 1 and 3e38 lies far above it; they load as the ends of each
    // range: 12 st, 0 % and 10 steps.
    putFloat(chunk, 24 + 4 * kShift, 1.5f);
    putFloat(chunk, 24 + 4 * kCurve, -0.5f);
    putFloat(chunk, 24 + 4 * kSteps, 3e38f);
    EXPECT_EQ(load(client, chunk), "");
    EXPECT_EQ(static_cast<FloatParameter*>(client.param(kShift))->value(), 12.0);
    EXPECT_EQ(static_cast<FloatParameter*>(client.param(kCurve))->value(), 0.0);
    EXPECT_EQ(static_cast<IntegerParameter*>(client.param(kSteps))->value(), 10);
}

TEST(StateChunk, AParameterInAGestureKeepsItsValue)
{
    TestClient source;
    makeDistinct(source, 2, 0.1);
    std::vector<uint8_t> chunk = stateChunk(source);
    TestClient target;
    double held = target.param(kShift)->getNormalized();
    // The edit is never ended, so Shift stays in a gesture for the whole load.
    target.param(kShift)->beginParamEdit();
    EXPECT_EQ(load(target, chunk), "");
    EXPECT_EQ(target.param(kShift)->getNormalized(), held);
    // Curve is not in a gesture and still takes the chunk's value.
    EXPECT_FLOAT_EQ(target.param(kCurve)->getNormalized(), source.param(kCurve)->getNormalized());
}

TEST(StateChunk, CheckChunkHeaderConsumesSixteenBytesOrNothing)
{
    TestClient client;
    std::vector<uint8_t> chunk = stateChunk(client);
    const uint8_t* p = chunk.data();
    size_t length = chunk.size();
    // On success the reader moves past the magic and the three version words, 16 bytes, so the
    // preset index comes next.
    PresetBank::checkChunkHeader(p, length);
    EXPECT_EQ(p, chunk.data() + 16);
    EXPECT_EQ(length, chunk.size() - 16);

    // Damaging a magic byte must throw kErrorMagic and leave p and length where they were.
    chunk[1] = 0;
    p = chunk.data();
    length = chunk.size();
    EXPECT_THROW(
        {
            try
            {
                PresetBank::checkChunkHeader(p, length);
            }
            catch (Exception* e)
            {
                EXPECT_STREQ(e->message(), PresetBank::kErrorMagic);
                destroyFree(e);
                throw;
            }
        },
        Exception*);
    EXPECT_EQ(p, chunk.data());
    EXPECT_EQ(length, chunk.size());
}

TEST(PresetBank, SwitchingKeepsTheUserEditsOfThePresetLeft)
{
    TestClient client;
    PresetBank& bank = client.presetBank();
    ASSERT_EQ(bank.numPresets(), 3);
    // These edits are made while preset 0 is current.
    client.param(kShift)->setFromHost(0.9);
    client.param(kMode)->setFromHost(0.0);

    bank.switchPreset(2);
    EXPECT_EQ(bank.currentPresetIndex(), 2);
    // Preset 2 stores Shift 0.25 × 2 = 0.5, Enable 0 and Steps 0.1 × 2 = 0.2.
    EXPECT_FLOAT_EQ(client.param(kShift)->getNormalized(), 0.5f);
    EXPECT_EQ(client.param(kEnable)->getNormalized(), 0.0);
    EXPECT_FLOAT_EQ(client.param(kSteps)->getNormalized(), 0.2f);

    bank.switchPreset(0);
    // Returning to preset 0 brings back the edits made there, not the preset's stored defaults.
    EXPECT_FLOAT_EQ(client.param(kShift)->getNormalized(), 0.9f);
    EXPECT_EQ(client.param(kMode)->getNormalized(), 0.0);
    EXPECT_EQ(client.param(kEnable)->getNormalized(), 1.0);

    Snapshot before = snapshot(client);
    // Index 3 is one past the last preset and -1 lies below the first; neither switch may change
    // anything.
    bank.switchPreset(3);
    bank.switchPreset(-1);
    EXPECT_TRUE(snapshot(client) == before);
}

TEST(PresetBank, DefaultPresetHoldsEveryNormalizedDefault)
{
    TestClient client;
    // The caller owns the returned preset and frees it with destroyFree.
    Preset* preset = client.makeDefaultPreset();
    EXPECT_STREQ(preset->name(), "Default");
    ASSERT_EQ(preset->numValues(), kNumBaseParams);
    for (int i = 0; i < kNumBaseParams; ++i)
        EXPECT_EQ(preset->value(i), static_cast<float>(client.param(i)->getNormalizedDefault()));
    // Reading one past the last value yields NaN.
    EXPECT_TRUE(std::isnan(preset->value(kNumBaseParams)));
    preset->setValue(kNumBaseParams, 0.5f); // out of range: nothing
    EXPECT_EQ(preset->numValues(), kNumBaseParams);
    destroyFree(preset);

    EXPECT_STREQ(client.presetBank().preset(1)->name(), "Preset 1");
    // One past the last preset yields null.
    EXPECT_EQ(client.presetBank().preset(3), nullptr);
}

TEST(PresetBank, AnEmptyBankGetsTheDefaultPreset)
{
    TestClientOptions options;
    options.numPresets = 0;
    TestClient client(options);
    // With no presets built, the bank holds a single Default preset, so index 0 is valid and the
    // client's own chunk loads.
    ASSERT_EQ(client.presetBank().numPresets(), 1);
    EXPECT_STREQ(client.presetBank().preset(0)->name(), "Default");
    std::vector<uint8_t> chunk = stateChunk(client);
    EXPECT_EQ(load(client, chunk), "");
}
