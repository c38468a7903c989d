// Buffered elements: content drawn once and blended through its masks into the dirty boxes
// only; redrawn on a size change or a mark (not on a move); exact blend values; a mark that
// lands during the content drawing is kept for the next frame; an element hanging over the
// layer's top-left edge blends the right buffer pixels.

#include <gtest/gtest.h>

#include "gui_test_support.h"
#include "tessix/gui/bufferedelement.h"

namespace
{

using tessix::box2i;
using tessix::ImageRef;
using tessix::L16;
using tessix::L8;
using tessix::OwnedImage;
using tessix::RGBA;
using tessix::UIBufferedElementPBR;
using tessix::UIBufferedElementRaw;
using tessix::UIContext;
using tessix::UIElement;
using tessix::UILayer;

// Content: diffuse red = 10 * x + y (so a pixel tells where it came from), depth and
// material fixed; masks configurable. Counts its content draws.
class Panel : public UIBufferedElementPBR
{
public:
    // Flags are passed straight to the PBR buffered base; the fixture passes drawsPBRFlag.
    Panel(UIContext* c, uint32_t flags)
        : UIBufferedElementPBR(c, flags)
    {
    }

    // Counts content draws; the tests use it to tell a redraw from a plain blend.
    int draws = 0;
    // The same value goes into all three opacity buffers; 255 means the content fully replaces the
    // layer.
    uint8_t mask = 255;
    uint16_t depthValue = 40000;
    // One-shot: when set, the next content draw marks the element dirty from inside the drawing.
    bool markWhileDrawing = false;

    // Checks only pixel (0, 0) of the incoming fill, then writes every pixel of the buffers.
    void onDrawBufferedPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                           ImageRef<L8> diffuseOp, ImageRef<L8> depthOp,
                           ImageRef<L8> materialOp) override
    {
        ++draws;
        // The buffers arrive filled as documented.
        EXPECT_EQ(diffuse.scanline(0)[0], (RGBA{128, 128, 128, 0}));
        EXPECT_EQ(depth.scanline(0)[0].l, 15000);
        EXPECT_EQ(material.scanline(0)[0], (RGBA{128, 255, 128, 255}));
        EXPECT_EQ(diffuseOp.scanline(0)[0].l, 0);
        for (int y = 0; y < diffuse.h; ++y)
            for (int x = 0; x < diffuse.w; ++x)
            {
                // For the fixture's 8 x 8 element x and y stay below 8, so red is at most 10 * 7 +
                // 7 = 77 and fits a byte.
                diffuse.scanline(y)[x] = RGBA{uint8_t(10 * x + y), 200, 0, 255};
                depth.scanline(y)[x] = L16{depthValue};
                material.scanline(y)[x] = RGBA{1, 2, 3, 4};
                diffuseOp.scanline(y)[x] = L8{mask};
                depthOp.scanline(y)[x] = L8{mask};
                materialOp.scanline(y)[x] = L8{mask};
            }
        // Another thread marking the element right now.
        if (markWhileDrawing)
        {
            // Cleared first so the mark happens only once, in the first draw.
            markWhileDrawing = false;
            setDirtyWhole();
        }
    }
};

// Three 32 x 32 layers filled with values the element never writes, so untouched pixels are easy
// to spot.
struct Layers
{
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;

    explicit Layers(int w = 32, int h = 32)
    {
        diffuse.size(w, h);
        material.size(w, h);
        depth.size(w, h);
        fill(RGBA{100, 100, 100, 100}, 1000, RGBA{50, 50, 50, 50});
    }
    void fill(RGBA d, uint16_t z, RGBA m)
    {
        for (int y = 0; y < diffuse.height; ++y)
            for (int x = 0; x < diffuse.width; ++x)
            {
                diffuse.scanline(y)[x] = d;
                depth.scanline(y)[x] = L16{z};
                material.scanline(y)[x] = m;
            }
    }
    // The dirty boxes are passed as a span over the initializer list, which lives until the call
    // returns.
    void render(UIElement* e, std::initializer_list<box2i> boxes)
    {
        e->renderPBR(diffuse.toRef(), depth.toRef(), material.toRef(),
                     std::span<const box2i>(boxes.begin(), boxes.size()));
    }
};

// One Panel under a stub root, placed at (4, 4)-(12, 12), an 8 x 8 element.
struct Fixture
{
    guitest::StubRoot<> stub;
    Panel* panel;
    Fixture()
    {
        panel = tessix::mallocNew<Panel>(&stub.context, UIElement::drawsPBRFlag);
        stub.root->appendChild(panel);
        panel->setBounds(box2i::rectangle(4, 4, 12, 12));
    }
};

TEST(BufferedPBR, DrawsOnceBlendsIntoDirtyBoxesOnly)
{
    Fixture f;
    Layers layers;
    layers.render(f.panel, {box2i::rectangle(0, 0, 8, 8)});
    EXPECT_EQ(f.panel->draws, 1);
    // Inside the element and the box: the content (element-local (2, 3) is layer (6, 7)).
    EXPECT_EQ(layers.diffuse.scanline(7)[6], (RGBA{23, 200, 0, 255}));
    EXPECT_EQ(layers.depth.scanline(7)[6].l, 40000 - 1) << "65535-scale blend of 40000 at 255";
    EXPECT_EQ(layers.material.scanline(7)[6], (RGBA{1, 2, 3, 4}));
    // Inside the element, outside the box; outside the element.
    EXPECT_EQ(layers.diffuse.scanline(9)[9], (RGBA{100, 100, 100, 100}));
    EXPECT_EQ(layers.depth.scanline(2)[2].l, 1000);

    // Another frame uncovering it: blended again, not drawn again.
    layers.fill(RGBA{0, 0, 0, 0}, 0, RGBA{0, 0, 0, 0});
    layers.render(f.panel, {box2i::rectangle(8, 8, 12, 12)});
    EXPECT_EQ(f.panel->draws, 1);
    // Layer (11, 11) is element-local (7, 7): red 10 * 7 + 7 = 77.
    EXPECT_EQ(layers.diffuse.scanline(11)[11], (RGBA{77, 200, 0, 255}));
    // (6, 7) lies outside the new dirty box, so it keeps the zero fill.
    EXPECT_EQ(layers.diffuse.scanline(7)[6], (RGBA{0, 0, 0, 0}));
}

TEST(BufferedPBR, RedrawnOnMarkAndSizeChangeNotOnMove)
{
    Fixture f;
    Layers layers;
    const box2i all = box2i::rectangle(0, 0, 32, 32);
    layers.render(f.panel, {all});
    ASSERT_EQ(f.panel->draws, 1);

    // The element moves by (6, 6) at the same 8 x 8 size, so layer (12, 13) is local (2, 3) and
    // shows red 23 without a redraw.
    f.panel->setBounds(box2i::rectangle(10, 10, 18, 18)); // same size
    EXPECT_FALSE(f.panel->mustBeRedrawn());
    layers.render(f.panel, {all});
    EXPECT_EQ(f.panel->draws, 1);
    EXPECT_EQ(layers.diffuse.scanline(13)[12], (RGBA{23, 200, 0, 255}));

    // Width grows from 8 to 10, which forces a content draw.
    f.panel->setBounds(box2i::rectangle(10, 10, 20, 18)); // new size
    layers.render(f.panel, {all});
    EXPECT_EQ(f.panel->draws, 2);

    f.panel->setDirty(box2i::rectangle(0, 0, 1, 1), UILayer::rawOnly); // a layer it does not draw
    EXPECT_TRUE(f.panel->mustBeRedrawn());
    layers.render(f.panel, {all});
    EXPECT_EQ(f.panel->draws, 3);
    EXPECT_FALSE(f.panel->mustBeRedrawn());
}

TEST(BufferedPBR, AMarkDuringTheContentDrawingIsKeptForTheNextFrame)
{
    Fixture f;
    Layers layers;
    f.panel->markWhileDrawing = true;
    layers.render(f.panel, {box2i::rectangle(0, 0, 32, 32)});
    EXPECT_EQ(f.panel->draws, 1);
    // The mark set during drawing survives the render that drew.
    EXPECT_TRUE(f.panel->mustBeRedrawn());
    layers.render(f.panel, {box2i::rectangle(0, 0, 32, 32)});
    EXPECT_EQ(f.panel->draws, 2);
    EXPECT_FALSE(f.panel->mustBeRedrawn());
}

struct BlendCase
{
    uint8_t mask;
    uint8_t content, layer, result; // diffuse green channel
    uint16_t depthContent, depthLayer, depthResult;
};

TEST(BufferedPBR, BlendValues)
{
    // The diffuse results match (content * mask + layer * (255 - mask) + 127) / 255: mask 128
    // gives 38427 / 255 = 150, mask 1 gives 25727 / 255 = 100.
    const BlendCase cases[] = {
        {255, 200, 100, 200, 32768, 7, 32768}, // full mask replaces; depth up to 32768 exact
        {255, 200, 100, 200, 32769, 7, 32768}, // one less above 32768
        {255, 200, 100, 200, 65535, 0, 65534}, // the largest products still fit (unsigned)
        {128, 200, 100, 150, 65535, 65535, 65534}, {1, 200, 100, 100, 65535, 0, 257},
        {0, 200, 100, 100, 65535, 0, 0}, // mask 0 leaves the layer
    };
    for (const BlendCase& c : cases)
    {
        Fixture f;
        f.panel->mask = c.mask;
        f.panel->depthValue = c.depthContent;
        Layers layers;
        layers.fill(RGBA{0, c.layer, 0, 0}, c.depthLayer, RGBA{0, 0, 0, 0});
        layers.render(f.panel, {box2i::rectangle(0, 0, 32, 32)});
        // Guards the table: Panel always writes green 200.
        ASSERT_EQ(c.content, 200) << "the panel's content green";
        // Pixel (5, 5) is inside the element at (4, 4)-(12, 12).
        EXPECT_EQ(layers.diffuse.scanline(5)[5].g, c.result) << int(c.mask);
        EXPECT_EQ(layers.depth.scanline(5)[5].l, c.depthResult) << int(c.mask);
    }
}

TEST(BufferedPBR, AnElementOverTheTopLeftEdgeBlendsItsOwnPixels)
{
    Fixture f;
    // An 8 x 8 element sticking 3 pixels left of and 2 above the layer.
    f.panel->setBounds(box2i::rectangle(-3, -2, 5, 6));
    Layers layers;
    layers.render(f.panel, {box2i::rectangle(0, 0, 32, 32)});
    // Layer (0, 0) is element-local (3, 2).
    EXPECT_EQ(layers.diffuse.scanline(0)[0].r, 10 * 3 + 2);
    // Layer (4, 3) is local (7, 5): red 75.
    EXPECT_EQ(layers.diffuse.scanline(3)[4].r, 10 * 7 + 5);
    // Layer (5, 4) is just right of the element's edge at x = 5, so the fill remains.
    EXPECT_EQ(layers.diffuse.scanline(4)[5], (RGBA{100, 100, 100, 100}));
}

class Caption : public UIBufferedElementRaw
{
public:
    Caption(UIContext* c, uint32_t flags)
        : UIBufferedElementRaw(c, flags)
    {
    }
    int draws = 0;
    // With the 10-wide caption, columns 0 to 4 are opaque white, 5 to 8 blue at opacity 128, and
    // column 9 keeps opacity 0.
    void onDrawBufferedRaw(ImageRef<RGBA> raw, ImageRef<L8> opacity) override
    {
        ++draws;
        EXPECT_EQ(raw.scanline(0)[0], (RGBA{0, 0, 0, 255}));
        EXPECT_EQ(opacity.scanline(0)[0].l, 0);
        // Left half opaque white, right half half-covered blue, last column untouched.
        for (int y = 0; y < raw.h; ++y)
            for (int x = 0; x < raw.w - 1; ++x)
            {
                const bool left = x < raw.w / 2;
                raw.scanline(y)[x] = left ? RGBA{255, 255, 255, 255} : RGBA{0, 0, 255, 255};
                opacity.scanline(y)[x] = L8{uint8_t(left ? 255 : 128)};
            }
    }
};

TEST(BufferedRaw, DrawsOnceBlendsThroughTheMaskRedrawsOnMarkOrSize)
{
    guitest::StubRoot<> stub;
    auto* caption = tessix::mallocNew<Caption>(&stub.context, UIElement::drawsRawFlag);
    stub.root->appendChild(caption);
    // A 10 x 4 caption at (2, 2) on a 16 x 8 raw layer.
    caption->setBounds(box2i::rectangle(2, 2, 12, 6));
    OwnedImage<RGBA> raw;
    raw.size(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            raw.scanline(y)[x] = RGBA{100, 100, 100, 255};
    const box2i all[] = {box2i::rectangle(0, 0, 16, 8)};
    const box2i part[] = {box2i::rectangle(0, 0, 4, 8)};

    // Only the box (0,0)-(4,8) is dirty: layer (3, 3) is local (1, 1), opaque white.
    caption->renderRaw(raw.toRef(), part);
    EXPECT_EQ(caption->draws, 1);
    EXPECT_EQ(raw.scanline(3)[3], (RGBA{255, 255, 255, 255}));
    // Layer x = 8 is local column 6, outside the dirty box.
    EXPECT_EQ(raw.scanline(3)[8], (RGBA{100, 100, 100, 255})) << "outside the dirty box";

    caption->renderRaw(raw.toRef(), all);
    EXPECT_EQ(caption->draws, 1);
    // (0 * 128 + 100 * 127 + 127) / 255 = 50, (255 * 128 + 100 * 127 + 127) / 255 = 178.
    EXPECT_EQ(raw.scanline(3)[8], (RGBA{50, 50, 178, 255}));
    // Layer x = 11 is local column 9, left at opacity 0.
    EXPECT_EQ(raw.scanline(3)[11], (RGBA{100, 100, 100, 255})) << "mask 0";

    // Same 10 x 4 size moved one pixel right.
    caption->setBounds(box2i::rectangle(3, 2, 13, 6));
    caption->renderRaw(raw.toRef(), all);
    EXPECT_EQ(caption->draws, 1) << "a move keeps the content";
    caption->setDirtyWhole();
    caption->renderRaw(raw.toRef(), all);
    EXPECT_EQ(caption->draws, 2);
    // Width shrinks to 6, so the content is drawn again.
    caption->setBounds(box2i::rectangle(3, 2, 9, 6));
    caption->renderRaw(raw.toRef(), all);
    EXPECT_EQ(caption->draws, 3);
}

} // namespace
