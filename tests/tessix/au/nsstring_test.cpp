// The NSString routine through the stand-in message sender: which texts are handed over as
// they are and which are copied first (an end on a 4-byte boundary, or no zero after the
// text), that what reaches the sender is always zero-terminated, and that nothing past the
// caller's storage is read. The buffers are allocated to the exact size, so an address
// sanitizer build stops on any read past them, and on a temporary copy that is not freed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bindings/macos/cocoa.h"
#include "bindings/macos/nsstring.h"
#include "standin_library.h"

namespace {

using namespace tessix::macos;

class NSStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loader_.setLibraryPath(TESSIX_STANDIN_FULL);
        ASSERT_TRUE(loader_.loadSymbols()) << loader_.failure();
        standin::journal().clear();
    }

    CocoaLoader loader_;
};

struct CopyCase
{
    size_t offset;       // code units between the 16-byte aligned block start and the text
    size_t length;       // code units of text
    size_t readable;     // code units of storage from the text's start (>= length)
    char16_t unitAfter;  // stored just past the text when readable > length
    bool expectCopy;
};

// The text's end lies at byte 2 x (offset + length) of a block that malloc aligns to at least
// 8 bytes, so it is on a 4-byte boundary exactly when offset + length is even.
const CopyCase kCopyCases[] = {
    {0, 3, 4, 0, false},    // end at byte 6, zero after it: handed over as it is
    {1, 2, 3, 0, false},    // the same, the text starting off the word
    {1, 4, 6, 0, false},    // more storage than the terminator
    {0, 2, 3, 0, true},     // end at byte 4: on the boundary
    {1, 3, 4, 0, true},     // end at byte 8: on the boundary
    {0, 3, 4, u'x', true},  // followed by a character, not a zero
    {0, 3, 3, 0, true},     // nothing readable after the text
    {1, 2, 2, 0, true},     // nothing readable after the text, end off the boundary
    {0, 1, 1, 0, true},     // one unit, nothing after it
};

TEST_F(NSStringTest, CopiesExactlyWhenTheEndIsOnABoundaryOrNotTerminated)
{
    const std::u16string text = u"Sarvello";
    for (const CopyCase& c : kCopyCases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " length " << c.length
                                        << " readable " << c.readable);
        auto* block = static_cast<char16_t*>(malloc((c.offset + c.readable) * sizeof(char16_t)));
        char16_t* chars = block + c.offset;
        memcpy(chars, text.data(), c.length * sizeof(char16_t));
        if (c.readable > c.length)
        {
            chars[c.length] = c.unitAfter;
            for (size_t i = c.length + 1; i < c.readable; ++i)
                chars[i] = u'#';
        }
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(chars + c.length) % 4 == 0,
                  (c.offset + c.length) % 2 == 0);

        standin::journal().clear();
        id result = NSString::stringWith(chars, c.length, c.readable);

        ASSERT_EQ(standin::journal().strings.size(), 1u);
        const standin::StringMessage& message = standin::journal().strings[0];
        EXPECT_EQ(message.receiver, standin::stringClass());
        EXPECT_EQ(message.length, c.length);
        EXPECT_EQ(message.text, text.substr(0, c.length));
        EXPECT_EQ(message.unitAfter, u'\0');
        EXPECT_EQ(message.chars != chars, c.expectCopy);
        EXPECT_EQ(static_cast<const void*>(result), message.result);
        free(block);
    }
}

TEST_F(NSStringTest, EmptyTextUsesTheStaticEmptyString)
{
    char16_t* block = static_cast<char16_t*>(malloc(sizeof(char16_t)));
    block[0] = u'x';
    const char16_t* inputs[] = {nullptr, block};
    const char16_t* handedOver = nullptr;
    for (const char16_t* chars : inputs)
    {
        standin::journal().clear();
        EXPECT_NE(NSString::stringWith(chars, 0), nullptr);
        ASSERT_EQ(standin::journal().strings.size(), 1u);
        const standin::StringMessage& message = standin::journal().strings[0];
        EXPECT_EQ(message.length, 0u);
        EXPECT_EQ(message.unitAfter, u'\0');
        EXPECT_NE(message.chars, nullptr);
        EXPECT_NE(message.chars, block);
        if (handedOver != nullptr)
        {
            EXPECT_EQ(message.chars, handedOver); // the same static string each time
        }
        handedOver = message.chars;
    }
    free(block);
}

TEST_F(NSStringTest, ZeroTerminatedTextIsMeasured)
{
    // Four units: "abc" and its terminator, the end at byte 6.
    auto* block = static_cast<char16_t*>(malloc(4 * sizeof(char16_t)));
    memcpy(block, u"abc", 4 * sizeof(char16_t));
    NSString::stringWith(block);
    ASSERT_EQ(standin::journal().strings.size(), 1u);
    EXPECT_EQ(standin::journal().strings[0].text, u"abc");
    EXPECT_EQ(standin::journal().strings[0].chars, block);
    free(block);

    EXPECT_EQ(NSString::stringWith(static_cast<const char16_t*>(nullptr)), nullptr);
    EXPECT_EQ(standin::journal().strings.size(), 1u);
}

TEST_F(NSStringTest, BadArgumentsAndAMissingRuntimeSendNothing)
{
    char16_t text[4] = {u'a', u'b', u'c', 0};
    EXPECT_EQ(NSString::stringWith(nullptr, 3, 3), nullptr);
    EXPECT_EQ(NSString::stringWith(text, 3, 2), nullptr); // less storage than text
    EXPECT_TRUE(standin::journal().strings.empty());

    CocoaLoader incomplete;
    incomplete.setLibraryPath(TESSIX_STANDIN_INCOMPLETE);
    ASSERT_FALSE(incomplete.loadSymbols());
    EXPECT_EQ(NSString::stringWith(text, 3, 4), nullptr);
    EXPECT_EQ(NSString::stringWith(text, 0), nullptr);
    EXPECT_TRUE(standin::journal().strings.empty());
    EXPECT_TRUE(standin::journal().classLookups.empty());
}

} // namespace
