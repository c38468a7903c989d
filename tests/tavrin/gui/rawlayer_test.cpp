// The raw layer: clicks pass through it, a picture of the element's size is copied row for
// row and blended with its own alpha, another size is resampled and made again after a
// resize, and an empty picture or element draws nothing.

#include <gtest/gtest.h>

#include "tavrin/gui/rawlayer.h"
#include "tessix/pbrwidgets/widget_test_support.h"

namespace
{

using tavrin::UIRawLayer;
using tessix::box2i;
using tessix::OwnedImage;
using tessix::RGBA;
using widgettest::Editor;

// Every destination pixel starts as this colour, so any pixel still equal to it after a render is
// one the layer left alone.
constexpr RGBA kUnder{10, 20, 30, 40};

// A destination of the given size with every pixel set to kUnder; at() reads one pixel by column
// and row.
struct Raw
{
    OwnedImage<RGBA> image;
    explicit Raw(int w, int h)
    {
        image.size(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.scanline(y)[x] = kUnder;
    }
    RGBA at(int x, int y) { return image.scanline(y)[x]; }
};

// Fills a w×h picture from colour(x, y); colour is a plain function pointer, so only captureless
// lambdas convert to it.
OwnedImage<RGBA> picture(int w, int h, RGBA (*colour)(int, int))
{
    OwnedImage<RGBA> p;
    p.size(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.scanline(y)[x] = colour(x, y);
    return p;
}

TEST(RawLayer, ClicksPassThrough)
{
    Editor ed;
    auto* layer =
        ed.add(tessix::mallocNew<UIRawLayer>(&ed.context()), box2i::fromSize(0, 0, 50, 50));
    // The layer refuses hit tests even inside its bounds, so the press finds no target and focuses
    // nothing.
    EXPECT_FALSE(layer->contains(10, 10));
    EXPECT_FALSE(ed.press(10, 10));
    EXPECT_EQ(ed.context().focused, nullptr);
}

TEST(RawLayer, SameSizeIsCopiedAndBlendedWithItsOwnAlpha)
{
    Editor ed;
    // The bounds start at (4, 6) and span 8×5, the picture's own size, covering x 4 to 11 and y 6
    // to 10.
    auto* layer = ed.add(tessix::mallocNew<UIRawLayer>(&ed.context()), box2i::fromSize(4, 6, 8, 5));
    auto pic =
        picture(8, 5,
                [](int x, int y) {
                    // Columns 0 to 3 are opaque and 4 to 7 fully transparent, so blending by the
                    // picture's alpha copies the left half exactly and keeps kUnder under the
                    // right half.
                    return RGBA{uint8_t(x * 30), uint8_t(y * 50), 200, uint8_t(x < 4 ? 255 : 0)};
                });
    layer->setImage(pic.toRef());
    Raw raw(20, 20);
    const box2i all[] = {box2i::rectangle(0, 0, 20, 20)};
    layer->renderRaw(raw.image.toRef(), all);
    EXPECT_TRUE(layer->hasScaledCopy());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            const bool inside = x >= 4 && x < 12 && y >= 6 && y < 11;
            // Destination column x shows picture column x - 4: (6, 7) must equal picture pixel (2,
            // 1), while (9, 7) lands on transparent picture column 5 and keeps kUnder.
            if (inside && x - 4 < 4)
                EXPECT_EQ(raw.at(x, y), pic.scanline(y - 6)[x - 4]) << x << "," << y;
            else
                EXPECT_EQ(raw.at(x, y), kUnder) << x << "," << y;
        }
}

TEST(RawLayer, OtherSizesAreResampledAndRemadeAfterAResize)
{
    Editor ed;
    auto* layer =
        ed.add(tessix::mallocNew<UIRawLayer>(&ed.context()), box2i::fromSize(0, 0, 12, 9));
    const RGBA flat{90, 160, 30, 255};
    // Static, because the captureless lambda below cannot capture flat.
    static RGBA sFlat;
    sFlat = flat;
    auto pic = picture(3, 2, [](int, int) { return sFlat; });
    layer->setImage(pic.toRef());
    // The first box equals the bounds the layer was added with, 12×9; the second, 17×4 at (2, 1),
    // needs the resampled copy made again.
    for (const box2i box : {box2i::fromSize(0, 0, 12, 9), box2i::fromSize(2, 1, 17, 4)})
    {
        layer->setBounds(box);
        Raw raw(20, 20);
        const box2i all[] = {box2i::rectangle(0, 0, 20, 20)};
        layer->renderRaw(raw.image.toRef(), all);
        EXPECT_EQ(raw.at(box.min.x, box.min.y), flat);
        EXPECT_EQ(raw.at(box.max.x - 1, box.max.y - 1), flat);
        // box.max is exclusive, so (12, 9) and (19, 5) lie just past the drawn area.
        EXPECT_EQ(raw.at(box.max.x, box.max.y), kUnder);
    }
}

TEST(RawLayer, EmptyPictureOrElementDrawsNothing)
{
    Editor ed;
    auto* layer =
        ed.add(tessix::mallocNew<UIRawLayer>(&ed.context()), box2i::fromSize(0, 0, 10, 10));
    Raw raw(12, 12);
    const box2i all[] = {box2i::rectangle(0, 0, 12, 12)};
    // With no picture set, rendering must leave every pixel at kUnder.
    layer->renderRaw(raw.image.toRef(), all); // no picture yet
    auto pic = picture(4, 4, [](int, int) { return RGBA{1, 2, 3, 255}; });
    layer->setImage(pic.toRef());
    layer->setBounds(box2i::fromSize(3, 3, 0, 0));
    layer->renderRaw(raw.image.toRef(), all);
    layer->onDrawRaw(raw.image.toRef(), all); // called directly at size 0
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(raw.at(x, y), kUnder);
}

} // namespace
