/*
 * Checks the number-literal parser and the little-endian integer writer and reader. A table feeds
 * the parser a text and a flag that allows fractions, then compares the value returned and the
 * count of characters consumed. Further tests check that huge and tiny literals stay finite and
 * that integer parsing clamps to the 32-bit range. The last test writes three integers into one
 * byte vector and reads two of them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tessix/core/binrange.h"

using namespace tessix;

namespace {

struct ParseCase
{
    const char* text;
    bool allowFloat;
    double expected;
    size_t consumed;
};

// Some rows: "3000000000" with fractions off yields 2147483647, the int32 maximum, yet still
// consumes all 10 characters. "- 5" stops after the sign, consuming 1 and yielding 0. "2.5" with
// fractions off reads only the "2".
const ParseCase kParseCases[] = {
    {" -12.5e1", true, -125.0, 8},
    {"0x1F", true, 31.0, 4},
    {"0x1F", false, 31.0, 4},
    {"3000000000", false, 2147483647.0, 10},
    {"-3000000000", false, -2147483648.0, 11},
    {"abc", true, 0.0, 0},
    {"- 5", true, 0.0, 1},
    {"\t\n\f\r 7", false, 7.0, 6},
    {"\v7", false, 0.0, 0}, // vertical tab is not a skipped blank
    {"+2.5 dB", true, 2.5, 4},
    {"2.5", false, 2.0, 1},
    {"0x1.8p1", true, 3.0, 7},
    {"1e-2", true, 0.01, 4},
};

class ParseNumber : public ::testing::TestWithParam<ParseCase>
{
};

} // namespace

TEST_P(ParseNumber, ValueAndEnd)
{
    const ParseCase& c = GetParam();
    const char* end = nullptr;
    // error starts true, so the check below passes only if the parser writes false into it.
    bool error = true;
    double v = stb__clex_parse_number_literal(c.text, &end, &error, c.allowFloat);
    EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
    EXPECT_EQ(size_t(end - c.text), c.consumed) << c.text;
    EXPECT_FALSE(error);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseNumber, ::testing::ValuesIn(kParseCases));

TEST(ParseNumberLimits, NeverInfiniteOrNaN)
{
    for (const char* text : {"1e999999999999", "-1e400", "0e999999", "0x1p99999", "1e-99999"})
    {
        // Null end and error pointers are passed here, so the parser must accept both as optional.
        double v = stb__clex_parse_number_literal(text, nullptr, nullptr, true);
        EXPECT_TRUE(std::isfinite(v)) << text;
    }
    std::string manyDigits(400, '9');
    EXPECT_TRUE(std::isfinite(stb__clex_parse_number_literal(manyDigits.c_str(), nullptr, nullptr, true)));
    // 400 nines parsed as an integer clamp to the int32 maximum instead of overflowing.
    EXPECT_EQ(stb__clex_parse_number_literal(manyDigits.c_str(), nullptr, nullptr, false), 2147483647.0);
}

TEST(WriteInteger, LittleEndianBytes)
{
    Vec<uint8_t> bytes;
    writeInteger(bytes, 1);
    writeInteger(bytes, -1);
    writeInteger(bytes, 0x0B20BA92);
    // -1 becomes four 0xFF bytes, and 0x0B20BA92 is stored lowest byte first: 92 BA 20 0B.
    const uint8_t expected[] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x92, 0xBA, 0x20, 0x0B};
    ASSERT_EQ(bytes.length(), sizeof expected);
    EXPECT_EQ(memcmp(bytes.ptr(), expected, sizeof expected), 0);
    EXPECT_EQ(readInteger(bytes.ptr() + 4), -1);
    EXPECT_EQ(readInteger(bytes.ptr() + 8), 0x0B20BA92);
}
