/*
 * Tests identifyDAW, which maps a host name to a DAW value by searching for known names anywhere
 * in it, in a fixed order and case-sensitively. Empty, unmatched and null names give unknown (0),
 * and each table row runs as its own parameterised test.
 */
#include <gtest/gtest.h>

#include "tessix/client/daw.h"

using namespace tessix;

namespace {

struct DAWCase
{
    const char* name;
    int expected;
};

// Rows such as "reaper live edition" → 1 and "fruity loops studio live" → 7 show that reaper and
// fruity are tried before live.
const DAWCase kDAWCases[] = {
    {"reaper", 1},
    {"cubase", 3},
    {"nuendo", 4},
    {"cakewalk", 5},
    {"samplitude", 8},
    {"fruity", 7},
    {"live", 9},
    {"melodyne", 12},
    {"vstmanlib", 13},
    {"aulab", 14},
    {"garageband", 22},
    {"forte", 15},
    {"chainer", 16},
    {"audition", 17},
    {"orion", 18},
    {"sawstudio", 20},
    {"logic", 21},
    {"digital", 23},
    {"audiomulch", 25},
    {"presonus", 26},
    {"vst3plugintesthost", 28},
    {"vsthost", 27},
    {"protools", 2},
    {"ardour", 29},
    {"standalone", 24},
    // Substrings anywhere; the first in the fixed order wins.
    {"ableton live 11 suite", 9},
    {"reaper live edition", 1},
    {"steinberg vst3plugintesthost", 28},
    {"my vsthost64", 27},
    {"fruity loops studio live", 7},
    {"presonus studio one", 26},
    {"", 0},
    {"bitwig studio", 0},
    {"Reaper", 0}, // the caller lower-cases
    {"reape", 0},
};

class IdentifyDAW : public ::testing::TestWithParam<DAWCase>
{
};

} // namespace

TEST_P(IdentifyDAW, MatchesTheTable)
{
    // Compared as int so the table can give expected values as plain numbers.
    EXPECT_EQ(static_cast<int>(identifyDAW(GetParam().name)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IdentifyDAW, ::testing::ValuesIn(kDAWCases));

TEST(IdentifyDAWNull, IsUnknown)
{
    EXPECT_EQ(identifyDAW(nullptr), DAW::unknown);
}

TEST(IdentifyDAWNames, BindingsTestTheseValues)
{
    // Pins the numbers behind these enumerators so the integer table above stays in step with the
    // enum.
    EXPECT_EQ(static_cast<int>(DAW::unknown), 0);
    EXPECT_EQ(static_cast<int>(DAW::reaper), 1);
    EXPECT_EQ(static_cast<int>(DAW::proTools), 2);
    EXPECT_EQ(static_cast<int>(DAW::live), 9);
    EXPECT_EQ(static_cast<int>(DAW::vstHost), 27);
}
