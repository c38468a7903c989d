/*
 * Checks which byte ranges isOpenableBrowserAddress accepts. A named table of cases accepts shell
 * punctuation, quotes, blanks, UTF-8 and single characters up to kMaxBrowserAddressLength. It
 * refuses empty text, a leading dash, tab, newline, DEL, a zero byte and anything one byte longer
 * than the limit. A bounds test shows that only the given length is examined.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessix/core/browser.h"

using namespace tessix;

namespace {

struct AddressCase
{
    const char* name;
    std::string address;
    bool openable;
};

std::string repeated(char c, size_t n)
{
    return std::string(n, c);
}

// The zero-byte row builds its string with an explicit length of 11; a plain literal would end the
// string at the zero and drop the "b".
const AddressCase kAddressCases[] = {
    {"plain", "https://example.com/", true},
    {"shell metacharacters", "https://example.com/?a=1&b=$(rm -rf x);`id`|cat>f", true},
    {"quotes and blanks", "https://example.com/it's \"quoted\" here", true},
    {"utf8", "https://example.com/caf\xc3\xa9", true},
    {"single character", "x", true},
    {"longest", repeated('a', kMaxBrowserAddressLength), true},
    {"too long", repeated('a', kMaxBrowserAddressLength + 1), false},
    {"empty", "", false},
    {"option", "--help", false},
    {"single dash", "-", false},
    {"newline", "https://example.com/\nsecond", false},
    {"tab", "https://example.com/\tx", false},
    {"delete", "https://example.com/\x7f", false},
    {"zero byte", std::string("https://a\0b", 11), false},
};

class BrowserAddress : public testing::TestWithParam<AddressCase>
{
};

} // namespace

TEST_P(BrowserAddress, IsOpenableOnlyWhenSafeToHandOver)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(isOpenableBrowserAddress(c.address.data(), c.address.size()), c.openable);
}

// Parameter names may hold only letters, digits and underscores, so every other character of a
// case name becomes '_', for example "too long" becomes "too_long".
INSTANTIATE_TEST_SUITE_P(Cases, BrowserAddress, testing::ValuesIn(kAddressCases),
                         [](const testing::TestParamInfo<AddressCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(BrowserAddressBounds, ReadsOnlyTheGivenBytes)
{
    // The bytes after the given length would be refused; they must not be looked at.
    const char text[] = "https://example.com/\n-";
    size_t length = strlen("https://example.com/");
    // The length stops just before the newline, so the refused bytes after it are never counted.
    EXPECT_TRUE(isOpenableBrowserAddress(text, length));
    // One more byte takes in the newline, which refuses the address.
    EXPECT_FALSE(isOpenableBrowserAddress(text, length + 1));
    // A null pointer is refused even though the length is non-zero.
    EXPECT_FALSE(isOpenableBrowserAddress(nullptr, 5));
}
