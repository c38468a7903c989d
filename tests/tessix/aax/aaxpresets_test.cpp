// The preset export, decoded here on its own terms: big-endian record header, little-endian
// stored-preset chunk.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessix/aax/aaxentry.h"
#include "tests/tessix/aax/aax_test_client.h"

namespace
{

using namespace aaxtest;

// One preset as the export hands it over: its name and a copy of its record's bytes.
struct Exported
{
    std::string name;
    std::vector<uint8_t> record;
};

// Matches the callback TessixEnumerateTFX expects: user is the vector<Exported>, and length bytes
// from record are copied into a new entry.
void collect(const char* name, const uint8_t* record, size_t length, void* user)
{
    static_cast<std::vector<Exported>*>(user)->push_back({name, {record, record + length}});
}

// Most significant byte first, so 00 00 00 E8 reads as 232. No bounds check is made; at + 3 must
// lie inside b.
uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
           uint32_t(b[at + 3]);
}

// Least significant byte first, the order the stored-preset chunk uses.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// With 38 parameters each record is 232 bytes: a 56-byte header, 24 bytes of chunk fields and 38
// four-byte values (56 + 24 + 152).
TEST(PresetExport, OneRecordPerPresetWithItsOwnIndexAndValues)
{
    gClientOptions = {};
    gClientOptions.numParams = 38;
    gClientOptions.numPresets = 30;
    std::vector<Exported> exported;
    TessixEnumerateTFX(collect, &exported);
    TessixEnumerateTFX(nullptr, &exported); // nothing to call: nothing happens
    ASSERT_EQ(exported.size(), 30u);
    for (size_t k = 0; k < exported.size(); ++k)
    {
        const std::vector<uint8_t>& r = exported[k].record;
        EXPECT_EQ(exported[k].name, "Preset " + std::to_string(k));
        ASSERT_EQ(r.size(), 232u);
        // The big-endian first word 0xE8 is 232, the length of the whole record.
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 4),
                  (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xE8}));
        EXPECT_EQ(be32(r, 4), 0u);
        EXPECT_EQ(std::string(r.begin() + 8, r.begin() + 24), "TavrKq47Kq11Tess");
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 24, r.begin() + 56),
                  std::vector<uint8_t>(32, 0));
        // The chunk: magic, versions, plug-in version 2.7.0, index, count, values.
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 56, r.begin() + 60),
                  (std::vector<uint8_t>{0x0B, 0x20, 0xBA, 0x92}));
        EXPECT_EQ(le32(r, 60), 0u);
        EXPECT_EQ(le32(r, 64), 0u);
        EXPECT_EQ(le32(r, 68), 0x020700u);
        EXPECT_EQ(le32(r, 72), uint32_t(k)); // its own index, not the current preset's
        ASSERT_EQ(le32(r, 76), 38u);
        for (size_t i = 0; i < 38; ++i)
        {
            // Value i sits at byte 80 + 4i as the raw bits of a float; the test client gives every
            // parameter of preset k the value 0.1 * k.
            uint32_t bits = le32(r, 80 + 4 * i);
            float value;
            memcpy(&value, &bits, sizeof value);
            ASSERT_EQ(value, 0.1f * float(k)) << k << " " << i;
        }
    }
    // The export leaves no object alive that would keep the module loaded.
    EXPECT_EQ(ACFCanUnloadNow(nullptr), 0);
}

} // namespace
