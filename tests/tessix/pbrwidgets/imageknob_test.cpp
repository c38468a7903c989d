// The image knob: the four layers it builds from the source's frames and how it blends them
// (coverage, colour with the hover glow, material, depth), the switches of each layer, the
// rotation that follows the value, drawing at two scales with no checkerboard, sources it
// cannot use, and the knob's drag gesture it inherits.

#include <gtest/gtest.h>

#include <cmath>

#include "tessix/pbrwidgets/imageknob.h"
#include "widget_test_support.h"

namespace
{

using tessix::box2i;
using tessix::OwnedImage;
using tessix::RGBA;
using tessix::UIImageKnob;
using tessix::test::kShift;
using widgettest::Editor;
using widgettest::kBackDepth;
using widgettest::kBackDiffuse;
using widgettest::kBackMaterial;
using widgettest::Layers;

constexpr int kSide = 16;
constexpr RGBA kColour{200, 100, 50, 20};
constexpr RGBA kMaterial{10, 20, 30, 255};
constexpr uint16_t kDepth = 100 * 257; // from grey 100

// Five frames of kSide side by side. Coverage comes from `coverage(x, y)` in frame 0's red.
template <class F>
OwnedImage<RGBA> makeSource(F coverage, int width = 5 * kSide, int height = kSide)
{
    OwnedImage<RGBA> image;
    image.size(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            RGBA p{0, 0, 0, 255};
            switch (x / kSide)
            {
            case 0:
                p = RGBA{coverage(x, y), 0, 0, 255};
                break;
            case 1:
                p = kColour;
                break;
            case 2:
                p = RGBA{100, 100, 100, 255};
                break;
            case 3:
                p = kMaterial;
                break;
            default:
                p = RGBA{255, 0, 255, 255};
                break;
            }
            image.scanline(y)[x] = p;
        }
    return image;
}

UIImageKnob* addKnob(Editor& ed, box2i box, const OwnedImage<RGBA>& source, bool trail = false)
{
    auto* k = ed.add(
        tessix::mallocNew<UIImageKnob>(&ed.context(), ed.client.param(kShift), source.toRef()),
        box);
    k->showsTrail = trail;
    return k;
}

uint8_t blend(int src, int dst, int a)
{
    return uint8_t((src * a + dst * (255 - a)) / 255);
}

TEST(ImageKnob, BlendsEachLayerWithTheCoverage)
{
    struct Case
    {
        uint8_t coverage;
        bool hover;
    };
    for (const Case c : {Case{255, false}, Case{128, false}, Case{255, true}})
    {
        Editor ed;
        const auto source = makeSource([&](int, int) { return c.coverage; });
        UIImageKnob* k = addKnob(ed, box2i::fromSize(0, 0, kSide, kSide), source);
        ASSERT_TRUE(k->hasLayers());
        if (c.hover)
            k->onMouseMove(8, 8, 0, 0, {});
        Layers l(kSide, kSide);
        l.render(k, box2i::fromSize(0, 0, kSide, kSide));
        const int a = c.coverage;
        const int alpha = kColour.a + (c.hover ? UIImageKnob::kHoverGlow : 0);
        const RGBA diffuse{blend(kColour.r, kBackDiffuse.r, a), blend(kColour.g, kBackDiffuse.g, a),
                           blend(kColour.b, kBackDiffuse.b, a), blend(alpha, kBackDiffuse.a, a)};
        const RGBA material{
            blend(kMaterial.r, kBackMaterial.r, a), blend(kMaterial.g, kBackMaterial.g, a),
            blend(kMaterial.b, kBackMaterial.b, a), blend(kMaterial.a, kBackMaterial.a, a)};
        const auto depth = uint16_t((a * kDepth + (255 - a) * kBackDepth + 128) / 255);
        EXPECT_EQ(l.d(8, 8), diffuse) << a;
        EXPECT_EQ(l.m(8, 8), material) << a;
        EXPECT_EQ(l.z(8, 8), depth) << a;
    }
}

TEST(ImageKnob, EachLayerCanBeLeftAlone)
{
    const auto source = makeSource([](int, int) { return uint8_t(255); });
    for (int off = 0; off < 3; ++off)
    {
        Editor ed;
        UIImageKnob* k = addKnob(ed, box2i::fromSize(0, 0, kSide, kSide), source);
        k->drawsDiffuse = off != 0;
        k->drawsMaterial = off != 1;
        k->drawsDepth = off != 2;
        Layers l(kSide, kSide);
        l.render(k, box2i::fromSize(0, 0, kSide, kSide));
        EXPECT_EQ(l.d(8, 8) == kBackDiffuse, off == 0);
        EXPECT_EQ(l.m(8, 8) == kBackMaterial, off == 1);
        EXPECT_EQ(l.z(8, 8) == kBackDepth, off == 2);
    }
}

// Pixels of the knob's box that the knob painted.
std::vector<bool> paintedMask(double value, int side)
{
    Editor ed;
    // Coverage only on the left half of the artwork.
    const auto source =
        makeSource([](int x, int) { return uint8_t(x % kSide < kSide / 2 ? 255 : 0); });
    UIImageKnob* k = addKnob(ed, box2i::fromSize(0, 0, side, side), source);
    ed.client.param(kShift)->setNormalized(value);
    Layers l(side, side);
    l.render(k, box2i::fromSize(0, 0, side, side));
    std::vector<bool> mask;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            mask.push_back(!l.untouched(x, y));
    return mask;
}

TEST(ImageKnob, TheArtworkTurnsWithTheValue)
{
    // From value 0 to 1 the knob turns by 270 degrees: the painted half moves by a quarter turn
    // the other way, so the two halves share about a quarter of the disc.
    const auto low = paintedMask(0.0, 32);
    const auto high = paintedMask(1.0, 32);
    const auto again = paintedMask(0.0, 32);
    int nLow = 0, nHigh = 0, both = 0;
    for (size_t i = 0; i < low.size(); ++i)
    {
        nLow += low[i];
        nHigh += high[i];
        both += low[i] && high[i];
    }
    EXPECT_EQ(low, again);
    EXPECT_NEAR(nLow, 0.5 * 3.1416 * 15.5 * 15.5, 120); // about half the inscribed disc and more
    EXPECT_NEAR(nHigh, nLow, 40);
    EXPECT_LT(both, 0.75 * nLow);
    EXPECT_GT(both, 0.25 * nLow);
}

class ImageKnobScales : public ::testing::TestWithParam<int>
{
};

TEST_P(ImageKnobScales, DrawsOnlyInsideItsBoxAndNeverTheCheckerboard)
{
    const int s = GetParam();
    const box2i where = box2i::fromSize(6, 4, kSide * s, kSide * s);
    const auto source = makeSource([](int, int) { return uint8_t(255); });
    Editor ed;
    UIImageKnob* k = addKnob(ed, where, source, true);
    Layers l(60, 60);
    l.render(k, box2i::fromSize(0, 0, 60, 60));
    int painted = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
        {
            ASSERT_NE(l.m(x, y), widgettest::kCheckerMaterial);
            if (!where.contains(x, y))
            {
                ASSERT_TRUE(l.untouched(x, y)) << x << "," << y;
            }
            painted += l.z(x, y) == kDepth ? 1 : 0;
        }
    // Uniform artwork resized to any size keeps its depth over most of the box.
    EXPECT_GT(painted, where.area() / 2);
}

INSTANTIATE_TEST_SUITE_P(Scales, ImageKnobScales, ::testing::Values(1, 2));

TEST(ImageKnob, SourcesItCannotUseDrawNoBody)
{
    const auto narrow = makeSource([](int, int) { return uint8_t(255); }, 4, kSide);
    const auto flat = makeSource([](int, int) { return uint8_t(255); }, 5 * kSide, kSide - 1);
    OwnedImage<RGBA> empty;
    const OwnedImage<RGBA>* sources[] = {&narrow, &flat, &empty};
    for (const OwnedImage<RGBA>* source : sources)
    {
        Editor ed;
        UIImageKnob* k = addKnob(ed, box2i::fromSize(0, 0, kSide, kSide), *source);
        EXPECT_FALSE(k->hasLayers());
        Layers l(kSide, kSide);
        l.render(k, box2i::fromSize(0, 0, kSide, kSide));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_TRUE(l.untouched(x, y));
    }
    // A zero-sized knob has no layers either.
    Editor ed;
    const auto good = makeSource([](int, int) { return uint8_t(255); });
    EXPECT_FALSE(addKnob(ed, box2i::fromSize(0, 0, 0, 10), good)->hasLayers());
}

TEST(ImageKnob, DragsAsAKnobInOneGesture)
{
    Editor ed;
    const auto source = makeSource([](int, int) { return uint8_t(255); });
    addKnob(ed, box2i::fromSize(0, 0, 40, 40), source);
    ed.dragBy(20, 20, 20, -8);
    EXPECT_NEAR(ed.client.param(kShift)->getNormalized(), 0.5 + 8 * 0.25 / 40, 1e-5);
    EXPECT_TRUE(widgettest::isOneGesture(ed.events("host."), kShift));
}

} // namespace
