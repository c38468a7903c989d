// Labels: which addresses a link may open (never a shell, never another scheme), a plain label
// ignores the mouse, a link opens its page and glows brighter while hovered or pressed, and the
// text lands in the diffuse layer only (emissive glow, no checkerboard) at scale 1 and 2.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../gui/gui_test_support.h"
#include "sarvello/gfx/assets.h"
#include "tessix/pbrwidgets/label.h"
#include "widget_layers.h"

namespace
{

using tessix::box2i;
using tessix::Click;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UILabel;

// Collects every address handed to the page opener; SetUp clears it before each LabelTest.
std::vector<std::string> g_opened;

// Builds the string from the given length instead of reading up to a terminator, and returns true
// to report that the page opened.
bool recordOpen(size_t length, const char* url) noexcept
{
    g_opened.emplace_back(url, length);
    return true;
}

// Pairs an address with whether isLinkAddress is expected to accept it.
struct LinkCase
{
    const char* url;
    bool accepted;
};

class LinkAddress : public testing::TestWithParam<LinkCase>
{
};

TEST_P(LinkAddress, OnlyWebPagesOpen)
{
    EXPECT_EQ(tessix::isLinkAddress(GetParam().url), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkAddress,
    testing::Values(LinkCase{"https://example.com/sarvello", true},
                    LinkCase{"http://example.com", true}, LinkCase{"https://", false},
                    LinkCase{"", false}, LinkCase{"file:///etc/passwd", false},
                    LinkCase{"/usr/bin/xterm", false}, LinkCase{"--help", false},
                    LinkCase{"javascript:alert(1)", false},
                    LinkCase{"https://a.example/x\nrm -rf ~", false},
                    LinkCase{"https://a.example/$(touch /tmp/x); `id` | cat", true},
                    LinkCase{"HTTPS://example.com", false}));

// A null pointer is refused. The prefix plus kMaxLinkAddressLength characters exceeds the maximum
// length, so that address is refused too.
TEST(LinkAddress, NullAndOverlongAreRefused)
{
    EXPECT_FALSE(tessix::isLinkAddress(nullptr));
    std::string longUrl = "https://example.com/" + std::string(tessix::kMaxLinkAddressLength, 'a');
    EXPECT_FALSE(tessix::isLinkAddress(longUrl.c_str()));
}

class LabelTest : public testing::Test
{
protected:
    // Every LabelTest starts from a label with the embedded text font, attached to the stub root
    // at fixed bounds, with text alpha 5 and recordOpen as its page opener. The font is checked
    // before use because a label with an invalid font would make every later expectation
    // meaningless.
    void SetUp() override
    {
        g_opened.clear();
        auto bytes = sarvello::assets::textFontTtf();
        font = std::make_unique<tessix::Font>(bytes.data(), bytes.size());
        ASSERT_TRUE(font->isValid());
        label = tessix::mallocNew<UILabel>(&root.context, font.get(), "VARENDEL");
        root.root->appendChild(label);
        label->setBounds(box2i::rectangle(528, 46, 647, 58));
        label->setTextSize(12.0f);
        label->setTextColor(RGBA{160, 155, 150, 5});
        label->setPageOpener(recordOpen);
    }

    guitest::StubRoot<> root;
    std::unique_ptr<tessix::Font> font;
    UILabel* label = nullptr;
};

// Without a target address, the click is unhandled both directly and through the root. The dirty
// list is drained first so that the check after enter and exit sees only what hovering marked,
// which must be nothing. The alpha stays at its base of 5.
TEST_F(LabelTest, PlainLabelIgnoresTheMouse)
{
    EXPECT_EQ(label->onMouseClick(3, 3, 0, false, MouseState{}), Click::unhandled);
    EXPECT_FALSE(root.root->mouseClick(530, 50, 0, false, MouseState{}));
    tessix::Vec<box2i> drained;
    root.context.dirtyListPBR.pullAllRectangles(drained, box2i{});
    label->onMouseEnter();
    label->onMouseExit();
    EXPECT_EQ(root.context.dirtyListPBR.length(), 0u) << "hovering a plain label marks nothing";
    EXPECT_EQ(label->currentTextAlpha(), 5);
    EXPECT_TRUE(g_opened.empty());
}

// Alpha is the base 5 plus 40 when hovered, whether or not the link is also pressed, or plus 80
// when only pressed. With a base of 250, hovering caps it at 255.
TEST_F(LabelTest, LinkOpensItsPageAndGlowsWhileHoveredOrPressed)
{
    label->setTargetURL("https://example.com/varendel");
    EXPECT_TRUE(root.root->mouseClick(530, 50, 0, false, MouseState{}));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], "https://example.com/varendel");

    // The click made the link both dragged and hovered: hovered wins (+40).
    EXPECT_EQ(root.context.dragged, label);
    EXPECT_EQ(label->currentTextAlpha(), 45);
    root.context.mouseOver = nullptr;
    EXPECT_EQ(label->currentTextAlpha(), 85);
    root.context.dragged = nullptr;
    EXPECT_EQ(label->currentTextAlpha(), 5);

    label->setTextColor(RGBA{1, 2, 3, 250});
    root.context.mouseOver = label;
    EXPECT_EQ(label->currentTextAlpha(), 255) << "capped";
    root.context.mouseOver = nullptr;
}

TEST_F(LabelTest, RefusedAddressOpensNothing)
{
    // A refused address leaves the stored address empty, yet the label still counts as clickable
    // and a click starts a drag, but nothing is opened.
    label->setTargetURL("file:///etc/passwd");
    EXPECT_TRUE(label->clickable());
    EXPECT_STREQ(label->targetURL(), "");
    EXPECT_EQ(label->onMouseClick(1, 1, 0, false, MouseState{}), Click::startDrag);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(LabelTest, TextGoesToTheDiffuseLayerOnlyAtBothScales)
{
    // px rounds each coordinate at the current scale, so the canvas, box, text size and spacing
    // all scale together. Over 40 * scale² diffuse pixels must change inside the box, with no
    // depth, material or outside-the-box changes, and every changed pixel must keep alpha 5.
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        auto px = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
        widgettest::Layers layers(px(666), px(638));
        box2i box = box2i::rectangle(px(528), px(46), px(647), px(58));
        label->setBounds(box);
        label->setTextSize(12.0f * scale);
        label->setLetterSpacing(0.8f * scale);
        layers.render(*label, layers.whole());
        EXPECT_GT(layers.changedDiffuse(box), 40 * scale * scale);
        EXPECT_EQ(layers.changedDepth(layers.whole()), 0) << "no checkerboard";
        EXPECT_EQ(layers.changedMaterial(layers.whole()), 0);
        EXPECT_EQ(widgettest::changedOutside(layers, box), 0);
        // Every touched pixel carries the text colour's emissive alpha.
        for (int y = box.min.y; y < box.max.y; ++y)
            for (int x = box.min.x; x < box.max.x; ++x)
            {
                RGBA p = layers.diffuse.scanline(y)[x];
                if (!(p == widgettest::kDiffuseFill))
                {
                    ASSERT_EQ(p.a, 5);
                }
            }
    }
}

TEST_F(LabelTest, DrawsOnlyInsideTheDirtyBox)
{
    // The dirty box covers only the left part of the label, and nothing outside it may change.
    widgettest::Layers layers(666, 638);
    box2i left = box2i::rectangle(528, 46, 590, 58);
    layers.render(*label, left);
    EXPECT_GT(layers.changedDiffuse(left), 0);
    EXPECT_EQ(widgettest::changedOutside(layers, left), 0);
}

TEST_F(LabelTest, NothingToDrawIsHarmless)
{
    // A zero or NaN size, null text and a null font each draw nothing in turn, so the diffuse
    // layer must end unchanged.
    widgettest::Layers layers(666, 638);
    label->setTextSize(0.0f);
    layers.render(*label, layers.whole());
    label->setTextSize(NAN);
    layers.render(*label, layers.whole());
    label->setTextSize(12.0f);
    label->setText(nullptr);
    layers.render(*label, layers.whole());
    label->setText("X");
    label->setFont(nullptr);
    layers.render(*label, layers.whole());
    EXPECT_EQ(layers.changedDiffuse(layers.whole()), 0);
}

} // namespace
