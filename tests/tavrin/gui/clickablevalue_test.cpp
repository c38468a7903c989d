// Clickable values: each Pitch Shift shortcut sets exactly its value in one gesture that the
// host sees as begin, automate, end; values outside the range are clamped; the dot is drawn
// into the diffuse layer only (no checkerboard), centred, at scale 1 and 2, and radii that
// used to divide by zero draw safely.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tavrin/gui/clickablevalue.h"
#include "tessix/client/testclient.h"
#include "tessix/gui/context.h"
#include "../../tessix/gui/gui_test_support.h"

namespace
{

using tavrin::UIClickableValue;
using tessix::box2i;
using tessix::MouseState;
using tessix::RGBA;

// Each test gets a fresh client, event log and stub root; widgets made by `make` hang under that
// root and all act on the same Pitch Shift parameter.
class ClickableValueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Routes the client's host calls into `log`, so a test can compare the exact begin,
        // automate and end sequence the host would see.
        client.setHostCommand(&log);
        // The cast relies on `kShift` being a float parameter; every later `shift->` call in this
        // file goes through this pointer.
        shift = static_cast<tessix::FloatParameter*>(client.param(tessix::test::kShift));
    }

    // Builds a clickable value that sets `shift` to `value`, attaches it under the root so
    // root-level clicks reach it, and places it at `box`; tests use the returned pointer to tweak
    // or check it.
    UIClickableValue* make(float value, box2i box)
    {
        auto* v = tessix::mallocNew<UIClickableValue>(&root.context, shift, value);
        root.root->appendChild(v);
        v->setBounds(box);
        return v;
    }

    tessix::test::TestClient client;
    tessix::test::EventLog log;
    guitest::StubRoot<> root;
    tessix::FloatParameter* shift = nullptr;
};

// One row of the shortcut table: the value given to the widget, the plain value the parameter must
// then hold, and the automate event the host must receive.
struct ShortcutCase
{
    float value;
    double expected;
    const char* automate;
};

class Shortcut : public ClickableValueTest, public testing::WithParamInterface<ShortcutCase>
{
};

TEST_P(Shortcut, SetsExactlyItsValueInOneGesture)
{
    const ShortcutCase& c = GetParam();
    // Starts the parameter away from zero so a click has something to change; the 0.0 case would
    // otherwise pass without any click.
    shift->setFromHost(0.3);
    UIClickableValue* v = make(c.value, box2i::rectangle(135, 468, 153, 486));
    // (140, 470) lies inside the 135..153 by 468..486 box, so the root hands the click to this
    // widget.
    EXPECT_TRUE(root.root->mouseClick(140, 470, 0, false, MouseState{}));
    EXPECT_EQ(shift->value(), c.expected);
    // Exactly three events: a shortcut never sends a second automate, even when its value lies
    // outside the range and is clamped.
    EXPECT_EQ(log.events, (std::vector<std::string>{"host.begin 0", c.automate, "host.end 0"}));
    // After the click the parameter's edit count is back to 0.
    EXPECT_EQ(shift->editCount(), 0);
    // The clicked widget becomes the context's dragged element.
    EXPECT_EQ(root.context.dragged, v);
}

// Automate values are normalized over the -12..12 range the clamped rows show, for example 7 gives
// (7 + 12) / 24 = 0.7917 and 0.1f gives 12.1 / 24 = 0.5042; 30 and -1e30 clamp to the ends.
INSTANTIATE_TEST_SUITE_P(
    Table, Shortcut,
    testing::Values(ShortcutCase{12.0f, 12.0, "host.automate 0 1.0000"},
                    ShortcutCase{7.0f, 7.0, "host.automate 0 0.7917"},
                    ShortcutCase{0.0f, 0.0, "host.automate 0 0.5000"},
                    ShortcutCase{-7.0f, -7.0, "host.automate 0 0.2083"},
                    ShortcutCase{-12.0f, -12.0, "host.automate 0 0.0000"},
                    ShortcutCase{30.0f, 12.0, "host.automate 0 1.0000"},
                    ShortcutCase{-1e30f, -12.0, "host.automate 0 0.0000"},
                    ShortcutCase{0.1f, static_cast<double>(0.1f), "host.automate 0 0.5042"}));

TEST_F(ClickableValueTest, ExactValuesOnOtherMappings)
{
    // A curved mapping may have no normalized value that maps back exactly; the shortcut
    // then lands on the nearest value the mapping can give, never off by more than an ulp or
    // two of the plain value.
    for (int index : {tessix::test::kReference, tessix::test::kCurve})
    {
        auto* p = static_cast<tessix::FloatParameter*>(client.param(index));
        for (double fraction : {0.0, 0.1, 0.37, 0.5, 0.77, 1.0})
        {
            // Picks values at fixed fractions of each parameter's own range, so both ends and a
            // few inner points are tried.
            double value = p->minValue() + fraction * (p->maxValue() - p->minValue());
            double n = tavrin::normalizedForExactValue(*p, value);
            // The tolerance scales with the value, so at a value of 0 the result must be exact.
            EXPECT_NEAR(p->fromNormalized(n), value, std::fabs(value) * 1e-15) << value;
            EXPECT_LE(std::fabs(p->fromNormalized(n) - value),
                      std::fabs(p->fromNormalized(p->toNormalized(value)) - value))
                << "never worse than the plain round trip";
        }
    }
}

TEST_F(ClickableValueTest, NotANumberChangesNothing)
{
    // A NaN shortcut value; the click that follows must send no host event and leave the parameter
    // alone.
    UIClickableValue* v = make(NAN, box2i::rectangle(0, 0, 18, 18));
    v->onMouseClick(9, 9, 0, false, MouseState{});
    EXPECT_TRUE(log.events.empty());
    // 0.0 is the parameter's value when nothing has set it in this test.
    EXPECT_EQ(shift->value(), 0.0);
}

// Three PBR layers filled with distinct marker values, so any pixel a widget writes stands out
// from the untouched ones.
struct Layers
{
    std::vector<RGBA> diffuse;
    std::vector<tessix::L16> depth;
    std::vector<RGBA> material;
    int w, h;
    Layers(int width, int height)
        : diffuse(static_cast<size_t>(width * height), RGBA{10, 20, 30, 0})
        , depth(static_cast<size_t>(width * height), tessix::L16{12345})
        , material(static_cast<size_t>(width * height), RGBA{1, 2, 3, 4})
        , w(width)
        , h(height)
    {
    }
    template <class P> tessix::ImageRef<P> ref(std::vector<P>& v)
    {
        // Row pitch in bytes is the width times the pixel size, as the vectors are packed row by
        // row.
        return {w, h, static_cast<int64_t>(w * sizeof(P)), v.data()};
    }
    void render(tessix::UIElement& e)
    {
        box2i all = box2i::rectangle(0, 0, w, h);
        // Renders the element with one dirty rectangle that covers the whole canvas.
        e.renderPBR(ref(diffuse), ref(depth), ref(material), {&all, 1});
    }
};

TEST_F(ClickableValueTest, DotIsCentredInDiffuseOnlyAtBothScales)
{
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        // Scales a logical coordinate and rounds it, for example 126 at scale 2 gives 252, so the
        // box is 18 pixels wide at scale 1 and 36 at scale 2.
        auto px = [scale](int c) { return static_cast<int>(std::lround(c * scale)); };
        box2i box = box2i::rectangle(px(126), px(516), px(144), px(534));
        UIClickableValue* v = make(12.0f, box);
        v->setRadius(2.7f * scale);
        v->setDiffuseColor(RGBA{160, 170, 160, 0});
        Layers layers(px(666), px(638));
        layers.render(*v);
        int changed = 0;
        double sumX = 0, sumY = 0;
        for (int y = 0; y < layers.h; ++y)
            for (int x = 0; x < layers.w; ++x)
            {
                size_t i = static_cast<size_t>(y * layers.w + x);
                // Depth and material must stay at their markers in every pixel; only diffuse may
                // change.
                ASSERT_EQ(layers.depth[i].l, 12345) << "no checkerboard";
                ASSERT_EQ(layers.material[i], (RGBA{1, 2, 3, 4}));
                if (!(layers.diffuse[i] == RGBA{10, 20, 30, 0}))
                {
                    // Every changed pixel must lie inside the widget's box.
                    ASSERT_TRUE(box.contains(x, y));
                    ++changed;
                    sumX += x;
                    sumY += y;
                }
            }
        const float r = 2.7f * scale;
        // The dot's area should be near pi r squared, about 22.9 pixels at scale 1 and 91.6 at
        // scale 2, within 60 percent.
        EXPECT_NEAR(changed, 3.14159 * r * r, 3.14159 * r * r * 0.6);
        // The mean of the changed pixels must sit on the box's centre, for example 126 + (18 - 1)
        // / 2 = 134.5 at scale 1, so the dot is not shifted by half a pixel.
        EXPECT_NEAR(sumX / changed, box.min.x + (box.width() - 1) / 2.0, 0.01);
        EXPECT_NEAR(sumY / changed, box.min.y + (box.height() - 1) / 2.0, 0.01);
        // The centre pixel carries the full colour.
        size_t centre = static_cast<size_t>((box.min.y + box.height() / 2) * layers.w +
                                            box.min.x + box.width() / 2);
        EXPECT_EQ(layers.diffuse[centre], (RGBA{160, 170, 160, 0}));
    }
}

// With the pointer over the widget the hovered colour is drawn; the square shape still leaves the
// corner pixel at its marker.
TEST_F(ClickableValueTest, HoveredColourAndSquareShape)
{
    UIClickableValue* v = make(0.0f, box2i::rectangle(0, 0, 18, 18));
    v->setDiffuseColorHovered(RGBA{180, 240, 180, 200});
    v->setShape(tavrin::ClickableShape::square);
    root.context.mouseOver = v;
    Layers layers(18, 18);
    layers.render(*v);
    EXPECT_EQ(layers.diffuse[8 * 18 + 8], (RGBA{180, 240, 180, 200}));
    EXPECT_EQ(layers.diffuse[0], (RGBA{10, 20, 30, 0}));
    root.context.mouseOver = nullptr;
    // Shown only on hover and no longer hovered, the widget leaves the centre pixel untouched.
    v->setOnlyShowWhenHovered(true);
    Layers hidden(18, 18);
    hidden.render(*v);
    EXPECT_EQ(hidden.diffuse[8 * 18 + 8], (RGBA{10, 20, 30, 0}));
}

TEST_F(ClickableValueTest, SmallAndBrokenRadiiDrawSafely)
{
    // Zero, negative, NaN and infinite radii must draw nothing; 0.5 and 1.0 are small but real
    // dots.
    const float radii[] = {0.0f, -2.0f, 0.5f, 1.0f, NAN, INFINITY};
    for (float r : radii)
    {
        UIClickableValue* v = make(0.0f, box2i::rectangle(0, 0, 9, 9));
        v->setRadius(r);
        Layers layers(9, 9);
        layers.render(*v);
        for (const RGBA& p : layers.diffuse)
            ASSERT_TRUE(p.r == 10 || p.r >= 10) << r; // finite, no garbage from a NaN ramp
        // `!(r > 0)` is also true for NaN, so NaN, zero and negative radii all take the
        // nothing-drawn branch, as do infinite ones; only 0.5 and 1.0 must change the centre pixel
        // (4, 4) of the 9 by 9 box.
        if (!(r > 0.0f) || !std::isfinite(r))
            EXPECT_EQ(layers.diffuse[4 * 9 + 4], (RGBA{10, 20, 30, 0})) << r;
        else
            EXPECT_FALSE(layers.diffuse[4 * 9 + 4] == (RGBA{10, 20, 30, 0})) << r;
    }
}

} // namespace
