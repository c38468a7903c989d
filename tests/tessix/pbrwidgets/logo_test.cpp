// Logo: decoded and resized to its box, blended over the diffuse layer by its own alpha with
// the glow as emissive amount (depth and material untouched, no checkerboard), the glow settles
// and stops marking, a click opens the vendor page through the opener.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../gui/gui_test_support.h"
#include "sarvello/gfx/assets.h"
#include "tessix/pbrwidgets/logo.h"
#include "widget_layers.h"

namespace
{

using tessix::box2i;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UILogo;

// Every URL handed to the opener, in order. SetUp clears it so each test sees only its own opens.
std::vector<std::string> g_opened;

// Opener installed on the logo. It copies exactly length bytes from url, so the text need not end
// in a NUL, and it reports success.
bool recordOpen(size_t length, const char* url) noexcept
{
    g_opened.emplace_back(url, length);
    return true;
}

class LogoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_opened.clear();
        auto png = sarvello::assets::logoPng();
        logo = tessix::mallocNew<UILogo>(&root.context, png.data(), png.size());
        root.root->appendChild(logo);
        // The box is 64 x 56 pixels at (19, 12), the same area the full-glow test scans.
        logo->setBounds(box2i::rectangle(19, 12, 83, 68));
        // The emissive amount used at full glow. With 60, an opaque pixel's alpha becomes (255 *
        // 60 + 128) >> 8 = 60.
        logo->setEmissiveHovered(60);
        logo->setPageOpener(recordOpen);
    }

    // Empties the dirty list over the whole 666 x 638 panel and returns how many boxes it held.
    // Zero means nothing was marked since the last drain.
    size_t drainDirty()
    {
        tessix::Vec<box2i> boxes;
        root.context.dirtyListPBR.pullAllRectangles(boxes, box2i::rectangle(0, 0, 666, 638));
        return boxes.length();
    }

    guitest::StubRoot<> root;
    UILogo* logo = nullptr;
};

TEST_F(LogoTest, DecodesTheEmbeddedLogo)
{
    // The decoded picture is 128 x 112, twice the 64 x 56 box, so drawing at scale 1 shrinks it to
    // fit.
    EXPECT_EQ(logo->logoImage().width, 128);
    EXPECT_EQ(logo->logoImage().height, 112);
}

TEST_F(LogoTest, GlowSettlesWithinAFewTicksAndThenStopsMarking)
{
    const double tick = 1.0 / 60.0;
    root.context.mouseOver = logo;
    // Drains first so that marks left by setup are not counted against the first tick.
    drainDirty();
    int ticks = 0;
    for (; ticks < 60; ++ticks)
    {
        logo->onAnimate(tick, ticks * tick);
        if (drainDirty() == 0)
            break;
    }
    // At 60 ticks per second, fewer than 20 ticks means the glow settles in under a third of a
    // second.
    EXPECT_LT(ticks, 20);
    EXPECT_GT(logo->glow(), 0.99f);
    // A large jump in time after settling still marks nothing.
    logo->onAnimate(tick, 1.0);
    EXPECT_EQ(drainDirty(), 0u);

    root.context.mouseOver = nullptr;
    // One tick after the pointer leaves is enough to mark the logo and pull the glow below 0.7.
    logo->onAnimate(tick, 2.0);
    EXPECT_GT(drainDirty(), 0u);
    EXPECT_LT(logo->glow(), 0.7f);
}

TEST_F(LogoTest, BlendsOverDiffuseOnlyAtBothScales)
{
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        // At scale 2 the box becomes (38, 24) to (166, 136), which is 128 x 112, the decoded size.
        auto px = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
        widgettest::Layers layers(px(666), px(638));
        box2i box = box2i::rectangle(px(19), px(12), px(83), px(68));
        logo->setBounds(box);
        layers.render(*logo, layers.whole());
        // More than a tenth of the box must change colour, so mostly transparent art still counts
        // as drawn.
        EXPECT_GT(layers.changedDiffuse(box), box.width() * box.height() / 10);
        EXPECT_EQ(layers.changedDepth(layers.whole()), 0) << "no checkerboard";
        EXPECT_EQ(layers.changedMaterial(layers.whole()), 0);
        EXPECT_EQ(widgettest::changedOutside(layers, box), 0);
        // Idle: the emissive amount is 0 wherever the logo covers the panel.
        for (int y = box.min.y; y < box.max.y; ++y)
            for (int x = box.min.x; x < box.max.x; ++x)
                ASSERT_EQ(layers.diffuse.scanline(y)[x].a, 0);
    }
}

TEST_F(LogoTest, FullGlowLightsOpaquePixels)
{
    root.context.mouseOver = logo;
    // 60 ticks is far more than the 20 the settling test allows, so the glow is full here.
    for (int i = 0; i < 60; ++i)
        logo->onAnimate(1.0 / 60.0, i / 60.0);
    widgettest::Layers layers(666, 638);
    layers.render(*logo, layers.whole());
    // An opaque logo pixel: colour replaced, alpha 255 * e / 256 with e = 60.
    int opaque = 0;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The resized logo is private; compare against the formula through the alpha.
            RGBA p = layers.diffuse.scanline(12 + y)[19 + x];
            // Counts pixels whose alpha equals the full-glow result for e = 60, which works out to
            // 60.
            if (p.a == (255u * 60u + 128u) >> 8)
                ++opaque;
        }
    EXPECT_GT(opaque, 0);
    // Clears the hover so the fixture's root is left as it was.
    root.context.mouseOver = nullptr;
}

TEST_F(LogoTest, ClickOpensTheVendorPage)
{
    logo->setTargetURL("https://example.com/vendor");
    // The click goes through the root at (30, 30), inside the box. It returns true and makes the
    // logo the dragged element.
    EXPECT_TRUE(root.root->mouseClick(30, 30, 0, false, MouseState{}));
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], "https://example.com/vendor");
    EXPECT_EQ(root.context.dragged, logo);

    logo->setTargetURL("ftp://example.com");
    // With an ftp target a direct click opens nothing, and the count stays at one.
    logo->onMouseClick(1, 1, 0, false, MouseState{});
    EXPECT_EQ(g_opened.size(), 1u);
}

TEST(LogoBadBytes, DrawNothing)
{
    guitest::StubRoot<> root;
    // Starts like a PNG but is cut short, so decoding fails. The logo must then draw nothing.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    auto* logo = tessix::mallocNew<UILogo>(&root.context, junk, sizeof junk);
    root.root->appendChild(logo);
    logo->setBounds(box2i::rectangle(10, 10, 40, 40));
    widgettest::Layers layers(666, 638);
    layers.render(*logo, layers.whole());
    EXPECT_EQ(layers.changedDiffuse(layers.whole()), 0);
    // Zero width. Rendering still changes nothing and must not fail.
    logo->setBounds(box2i::rectangle(10, 10, 10, 40)); // empty box: nothing to resize
    layers.render(*logo, layers.whole());
    EXPECT_EQ(layers.changedDiffuse(layers.whole()), 0);
}

} // namespace
