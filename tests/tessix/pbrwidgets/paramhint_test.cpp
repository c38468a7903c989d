// Parameter hint: follows the value only during an editor gesture (host automation never shows
// it), fades in over 0.15 s, stays 0.85 s after the gesture and fades out over 0.3 s; at
// visibility 0.25 only the lower half is revealed with a box at 80 %, at 1 the box is full size
// with dark text; the value text carries the unit.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../gui/gui_test_support.h"
#include "sarvello/gfx/assets.h"
#include "tessix/client/params.h"
#include "tessix/pbrwidgets/paramhint.h"
#include "widget_layers.h"

namespace
{

using tessix::box2i;
using tessix::UIParamHint;

constexpr double kTick = 1.0 / 60.0;

class ParamHintTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto bytes = sarvello::assets::textFontTtf();
        font = std::make_unique<tessix::Font>(bytes.data(), bytes.size());
        hint = tessix::mallocNew<UIParamHint>(&root.context, &param, font.get());
        root.root->appendChild(hint);
        hint->setBounds(box);
        hint->setBoxDepths(20000, 30000);
    }

    void animate(double seconds, double dt = kTick)
    {
        for (double t = 0; t < seconds - 1e-9; t += dt)
            hint->onAnimate(dt, t);
    }

    size_t drainDirty()
    {
        tessix::Vec<box2i> boxes;
        root.context.dirtyListPBR.pullAllRectangles(boxes, box2i::rectangle(0, 0, 666, 638));
        return boxes.length();
    }

    // Declared before the root: the hints in the tree unregister from them when it dies.
    tessix::LinearFloatParameter param{15, "Pitch Shift", "st", -12.0, 12.0, 0.0};
    tessix::LinearFloatParameter wide{0, "Wide", "units-units-units", -1e200, 1e200, 1e200};
    guitest::StubRoot<> root;
    std::unique_ptr<tessix::Font> font;
    UIParamHint* hint = nullptr;
    box2i box = box2i::rectangle(73, 536, 111, 558);
};

TEST_F(ParamHintTest, RegistersAndUnregistersAsListener)
{
    EXPECT_EQ(param.numListeners(), 1);
    tessix::destroyFree(root.root);
    root.root = tessix::mallocNew<tessix::UIElement>(&root.context, 0u);
    EXPECT_EQ(param.numListeners(), 0);
}

TEST_F(ParamHintTest, HostAutomationWithoutGestureStaysHidden)
{
    drainDirty();
    for (int i = 0; i < 60; ++i)
    {
        param.setFromHost(i / 60.0);
        hint->onAnimate(kTick, i * kTick);
    }
    EXPECT_EQ(hint->visibility(), 0.0f);
    EXPECT_EQ(drainDirty(), 0u);
}

TEST_F(ParamHintTest, GestureShowsTheValueThenFades)
{
    param.beginParamEdit();
    param.setFromGUINormalized(19.0 / 24.0);
    animate(0.15 + kTick);
    EXPECT_EQ(hint->visibility(), 1.0f);
    EXPECT_STREQ(hint->displayText(), "7.00 st");

    param.setFromGUINormalized(0.0);
    animate(kTick);
    EXPECT_STREQ(hint->displayText(), "-12.00 st") << "follows the value while editing";
    param.endParamEdit();

    animate(0.8);
    EXPECT_EQ(hint->visibility(), 1.0f) << "stays 0.85 s after the gesture";
    animate(0.05 + 0.3 + 2 * kTick);
    EXPECT_EQ(hint->visibility(), 0.0f);
    param.setFromHost(0.5);
    animate(0.5);
    EXPECT_STREQ(hint->displayText(), "-12.00 st") << "ignores changes outside a gesture";
}

TEST_F(ParamHintTest, ZeroOrBrokenTicksChangeNothing)
{
    param.beginParamEdit();
    hint->onAnimate(0.0, 0.0);
    hint->onAnimate(NAN, 0.0);
    hint->onAnimate(-1.0, 0.0);
    EXPECT_EQ(hint->visibility(), 0.0f);
    param.endParamEdit();
}

TEST_F(ParamHintTest, QuarterVisibilityRevealsTheLowerHalf)
{
    param.beginParamEdit();
    hint->onAnimate(0.0375, 0.0); // 0.25 of the 0.15 s fade-in
    EXPECT_NEAR(hint->visibility(), 0.25f, 1e-6f);
    widgettest::Layers layers(666, 638);
    layers.render(*hint, layers.whole());
    EXPECT_EQ(widgettest::changedOutside(layers, box), 0);
    // Half opacity everywhere; the lower band is at depth 0, the box (80 %, risen from the
    // bottom) at the "from" depth; the upper half is not revealed.
    auto depthAt = [&](int x, int y) { return layers.depth.scanline(box.min.y + y)[box.min.x + x].l; };
    EXPECT_LT(depthAt(0, 21), 12345 / 2 + 100);            // band, outside the box
    EXPECT_GT(depthAt(19, 14), depthAt(0, 21) + 5000);      // box
    EXPECT_GT(depthAt(19, 2), 12345);                        // not revealed: buffer default
    EXPECT_LT(depthAt(19, 2), 15000);
    param.endParamEdit();
}

TEST_F(ParamHintTest, FullVisibilityShowsTheFullBoxWithDarkText)
{
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        auto px = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
        box2i scaled = box2i::rectangle(px(73), px(536), px(111), px(558));
        hint->setBounds(scaled);
        hint->setTextSize(9.5f * scale);
        param.beginParamEdit();
        param.setFromGUINormalized(1.0);
        animate(0.3);
        ASSERT_EQ(hint->visibility(), 1.0f);
        widgettest::Layers layers(px(666), px(638));
        layers.render(*hint, layers.whole());
        EXPECT_EQ(widgettest::changedOutside(layers, scaled), 0);
        // The whole box at the risen depth, corners included (no checkerboard anywhere).
        EXPECT_EQ(layers.depth.scanline(scaled.min.y)[scaled.min.x].l, 30000);
        EXPECT_EQ(layers.depth.scanline(scaled.max.y - 1)[scaled.max.x - 1].l, 30000);
        EXPECT_EQ(layers.material.scanline(scaled.min.y)[scaled.min.x], (tessix::RGBA{0, 255, 192, 255}));
        int dark = 0;
        int lit = 0;
        for (int y = scaled.min.y; y < scaled.max.y; ++y)
            for (int x = scaled.min.x; x < scaled.max.x; ++x)
            {
                tessix::RGBA p = layers.diffuse.scanline(y)[x];
                dark += p.r < 120;
                lit += p == (tessix::RGBA{245, 245, 245, 30});
            }
        EXPECT_GT(dark, 15 * scale * scale) << "the value text";
        EXPECT_GT(lit, scaled.width() * scaled.height() / 2);
        param.endParamEdit();
    }
}

TEST_F(ParamHintTest, LongTextsAreCut)
{
    auto* other = tessix::mallocNew<UIParamHint>(&root.context, &wide, font.get());
    root.root->appendChild(other);
    const char* text = other->paramString();
    EXPECT_LT(strlen(text), 256u);
    EXPECT_NE(strstr(text, " units"), nullptr);
}

} // namespace
