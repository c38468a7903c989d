// The text box: focus by click and loss on exit, keys typed, erased and ignored, what it paints
// (background everywhere it is dirty, text centred), drawing at two scales with no checkerboard,
// and the length limit.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sarvello/gfx/assets.h"
#include "tessix/pbrwidgets/textbox.h"
#include "widget_test_support.h"

namespace
{

using tessix::box2i;
using tessix::Key;
using tessix::RGBA;
using tessix::UITextBox;
using widgettest::Editor;
using widgettest::Layers;

// Both colours differ from the layers' fill {10, 20, 30, 0}, so in the render test an unpainted
// pixel, a background pixel and an inked pixel can be told apart.
constexpr RGBA kBackground{20, 30, 40, 0};
constexpr RGBA kText{250, 240, 230, 90};

struct TextBoxTest : ::testing::Test
{
    // The ASSERT stops the test if the embedded font bytes do not load. The font lives in the
    // fixture, so it outlives each test's local Editor and the boxes that hold its raw pointer.
    void SetUp() override
    {
        auto bytes = sarvello::assets::textFontTtf();
        font = std::make_unique<tessix::Font>(bytes.data(), bytes.size());
        ASSERT_TRUE(font->isValid());
    }

    // Colours are set after construction, as public fields. The box is appended to the root before
    // it gets its bounds.
    UITextBox* addBox(Editor& ed, box2i box, const char* text, float size = 14.0f)
    {
        auto* t = ed.add(tessix::mallocNew<UITextBox>(&ed.context(), font.get(), size, text), box);
        t->backgroundColor = kBackground;
        t->textColor = kText;
        return t;
    }

    std::unique_ptr<tessix::Font> font;
};

// While unfocused, a key is refused both when sent directly and when routed from the root. The
// press at (30, 15) falls inside the box, which spans 10..90 by 10..30, and that press gives it
// focus.
TEST_F(TextBoxTest, TypesOnlyWhileFocused)
{
    Editor ed;
    UITextBox* t = addBox(ed, box2i::fromSize(10, 10, 80, 20), "ab");
    EXPECT_FALSE(t->onKeyDown(Key::c));
    EXPECT_FALSE(ed.root.root->keyDown(Key::c));
    EXPECT_STREQ(t->getText(), "ab");

    ASSERT_TRUE(ed.press(30, 15));
    EXPECT_TRUE(t->hasFocus());
    struct Step
    {
        Key key;
        const char* text;
    };
    // Letters, digits and space append a character. Up, escape and unsupported keys leave the text
    // as it is but are still reported as handled. Backspace removes the last character.
    const Step steps[] = {
        {Key::c, "abc"},           {Key::Z, "abcZ"},         {Key::digit7, "abcZ7"},
        {Key::space, "abcZ7 "},    {Key::up, "abcZ7 "},      {Key::escape, "abcZ7 "},
        {Key::backspace, "abcZ7"}, {Key::backspace, "abcZ"}, {Key::unsupported, "abcZ"},
    };
    for (const Step& s : steps)
    {
        // The lists are cleared before each key, so pullDirty counts only that key's effect:
        // exactly one box, even when the text did not change.
        ed.clearDirty();
        EXPECT_TRUE(t->onKeyDown(s.key));
        EXPECT_STREQ(t->getText(), s.text);
        EXPECT_EQ(ed.pullDirty().size(), 1u);
    }
    // Six backspaces on the four-character "abcZ" run two past the start.
    for (int i = 0; i < 6; ++i) // erasing past the start stays empty
        t->onKeyDown(Key::backspace);
    EXPECT_STREQ(t->getText(), "");
    ed.release();
    // The release only ends a drag. Focus is lost on onMouseExit, and after that keys are refused
    // again.
    t->onMouseExit();
    EXPECT_FALSE(t->hasFocus());
    EXPECT_FALSE(t->onKeyDown(Key::a));
}

TEST_F(TextBoxTest, KeepsAtMostItsLimit)
{
    Editor ed;
    // The text is 50 characters over the limit, so construction must cut it. Typing into a full
    // box keeps the length at the limit, and a null text reads back as "".
    const std::string longText(UITextBox::kMaxTextLength + 50, 'x');
    UITextBox* t = addBox(ed, box2i::fromSize(0, 0, 50, 20), longText.c_str());
    EXPECT_EQ(std::string(t->getText()).size(), UITextBox::kMaxTextLength);
    ed.press(5, 5);
    t->onKeyDown(Key::a);
    EXPECT_EQ(std::string(t->getText()).size(), UITextBox::kMaxTextLength);
    ed.release();
    UITextBox* empty = addBox(ed, box2i::fromSize(0, 30, 50, 20), nullptr);
    EXPECT_STREQ(empty->getText(), "");
}

class TextBoxScales : public TextBoxTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(TextBoxScales, PaintsBackgroundAndCentredTextNeverTheCheckerboard)
{
    // The scale s multiplies both the box and the font size. At s = 2 the box is 180 by 48 at (5,
    // 7), so it ends at x 185 and y 55, still inside the 200 by 70 layers.
    const int s = GetParam();
    const box2i where = box2i::fromSize(5, 7, 90 * s, 24 * s);
    Editor ed;
    UITextBox* t = addBox(ed, where, "HH", 14.0f * float(s));
    Layers l(200, 70);
    l.render(t, box2i::fromSize(0, 0, 200, 70));
    int textPixels = 0;
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 200; ++x)
        {
            // The checkerboard material would mean the default onDrawPBR ran instead of the box's
            // own drawing.
            ASSERT_NE(l.m(x, y), widgettest::kCheckerMaterial);
            if (!where.contains(x, y))
            {
                ASSERT_TRUE(l.untouched(x, y)) << x << "," << y;
                continue;
            }
            // Inside the box only the diffuse layer may change: depth and material keep the fill.
            ASSERT_EQ(l.z(x, y), widgettest::kBackDepth); // diffuse only
            ASSERT_EQ(l.m(x, y), widgettest::kBackMaterial);
            if (!(l.d(x, y) == kBackground))
            {
                ++textPixels;
                sumX += x;
                sumY += y;
            }
        }
    // The ink threshold grows with the area, which is s squared.
    ASSERT_GT(textPixels, 20 * s * s);
    // The text's ink is centred on the box (within a pixel or two of rounding and bearings).
    EXPECT_NEAR(double(sumX) / textPixels, where.min.x + where.width() / 2.0, 2.0 * s);
    // The expected centre y is 7 + 24s/2, which is 19 at s = 1 and 31 at s = 2.
    EXPECT_NEAR(double(sumY) / textPixels, where.min.y + where.height() / 2.0, 2.0 * s);
}

INSTANTIATE_TEST_SUITE_P(Scales, TextBoxScales, ::testing::Values(1, 2));

// With no font, the text "abc" leaves no ink: every pixel of the box is plain background.
TEST_F(TextBoxTest, WithoutAFontOnlyTheBackground)
{
    Editor ed;
    auto* t = ed.add(tessix::mallocNew<UITextBox>(&ed.context(), nullptr, 12.0f, "abc"),
                     box2i::fromSize(0, 0, 30, 10));
    t->backgroundColor = kBackground;
    Layers l(30, 10);
    l.render(t, box2i::fromSize(0, 0, 30, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(l.d(x, y), kBackground);
}

} // namespace
