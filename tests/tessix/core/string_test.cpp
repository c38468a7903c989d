/*
 * Checks that String appends a single character and a counted prefix, stays terminated, compares
 * by content and clears to an empty C string.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tessix/core/string.h"

using namespace tessix;

TEST(String, AppendsCharactersAndSlicesAndTerminates)
{
    String s("ab");
    s.append('c');
    s.append("defgh", 2);
    EXPECT_EQ(s.length(), 5u);
    EXPECT_STREQ(s.cstr(), "abcde");
    EXPECT_TRUE(s.equals("abcde"));
    s.clear();
    EXPECT_STREQ(s.cstr(), "");
}
