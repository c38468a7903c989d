// The lit background decoded from the editor's real art: its layers follow the editor's size
// (scaled at 1.0, copied at 2.0), reach the lit image, replace only the dirty boxes, and fail
// soft on bytes that do not decode. Driven without a window through the window listener.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sarvello/gfx/assets.h"
#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/gui_test_support.h"
#include "tessix/gui/legacypbr.h"
#include "tessix/pbrwidgets/pbrbackgroundgui.h"

namespace
{

using tessix::box2i;
using tessix::ImageRef;
using tessix::L16;
using tessix::OwnedImage;
using tessix::RGBA;

tessix::BackgroundImageBytes realArt()
{
    namespace a = sarvello::assets;
    return {a::basecolorJpg(), a::emissivePng(), a::materialJpg(), a::depthPng(), a::skyboxJpg()};
}

// The full-size art decoded once for the whole program, as the background decodes it.
struct DecodedArt
{
    OwnedImage<RGBA>* diffuse = nullptr;
    OwnedImage<RGBA>* material = nullptr;
    OwnedImage<L16>* depth = nullptr;

    DecodedArt()
    {
        const auto art = realArt();
        diffuse = tessix::loadOwnedImage(art.basecolor.data(), art.basecolor.size());
        tessix::IFImage glow =
            tessix::readImageFromMem(art.emissive.data(), art.emissive.size(), 1);
        for (int y = 0; y < diffuse->height; ++y)
            for (int x = 0; x < diffuse->width; ++x)
                diffuse->scanline(y)[x].a = glow.pixels[size_t(y) * size_t(glow.w) + size_t(x)];
        std::free(glow.pixels);
        material = tessix::loadOwnedImage(art.material.data(), art.material.size());
        depth = tessix::loadOwnedImageDepth(art.depth.data(), art.depth.size());
    }
    ~DecodedArt()
    {
        tessix::destroyFree(diffuse);
        tessix::destroyFree(material);
        tessix::destroyFree(depth);
    }
};

const DecodedArt& decodedArt()
{
    static DecodedArt art;
    return art;
}

template <class T> bool sameImage(const OwnedImage<T>& a, const OwnedImage<T>& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.scanline(y), b.scanline(y), size_t(a.width) * sizeof(T)) != 0)
            return false;
    return true;
}

// One frame at window size w x h, as the window would drive it. Returns the window buffer.
ImageRef<RGBA> frame(tessix::PBRBackgroundGUI& editor, int w, int h)
{
    ImageRef<RGBA> buffer = editor.getWindowListener()->onResized(w, h);
    editor.getWindowListener()->recomputeDirtyAreas();
    editor.getWindowListener()->onDraw(tessix::WindowPixelFormat::BGRA8);
    return buffer;
}

// Exposes the decoded images, which the background holds only during a resize.
struct ProbeEditor : tessix::PBRBackgroundGUI
{
    using tessix::PBRBackgroundGUI::fullDiffuse;
    using tessix::PBRBackgroundGUI::PBRBackgroundGUI;
};

// One editor for the whole suite: making one decodes the skybox and starts a pool, and the
// tests only differ in the size they draw at.
struct Background : ::testing::Test
{
    static void SetUpTestSuite()
    {
        shared = tessix::mallocNew<ProbeEditor>(guitest::editorConstraints(), realArt(), 2);
    }
    static void TearDownTestSuite()
    {
        tessix::destroyFree(shared);
        shared = nullptr;
    }
    static inline ProbeEditor* shared = nullptr;
    ProbeEditor& editor = *shared;
};

TEST_F(Background, TheArtIsTwiceTheDefaultEditorSize)
{
    const DecodedArt& art = decodedArt();
    EXPECT_EQ(art.diffuse->width, 1332);
    EXPECT_EQ(art.diffuse->height, 1276);
    EXPECT_EQ(art.material->width, 1332);
    EXPECT_EQ(art.depth->height, 1276);
}

TEST_F(Background, ScaleOneScalesTheLayersWithTheirFilters)
{
    const DecodedArt& art = decodedArt();
    frame(editor, 666, 638);
    ASSERT_EQ(editor.backgroundDiffuse().width, 666);
    ASSERT_EQ(editor.backgroundDiffuse().height, 638);
    EXPECT_FALSE(editor.holdsFullSizeImages());

    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;
    diffuse.size(666, 638);
    material.size(666, 638);
    depth.size(666, 638);
    tessix::ImageResizer resizer;
    ASSERT_TRUE(resizer.resizeRGBA8(art.diffuse->toRef(), diffuse.toRef(), 11));
    ASSERT_TRUE(resizer.resizeRGBA8(art.material->toRef(), material.toRef(), 0));
    ASSERT_TRUE(resizer.resizeL16(art.depth->toRef(), depth.toRef(), 13));
    EXPECT_TRUE(sameImage(editor.backgroundDiffuse(), diffuse));
    EXPECT_TRUE(sameImage(editor.backgroundMaterial(), material));
    EXPECT_TRUE(sameImage(editor.backgroundDepth(), depth));
}

TEST_F(Background, LayersFollowTheEditorSizeAndScaleTwoCopiesTheArt)
{
    const DecodedArt& art = decodedArt();
    const struct
    {
        int w, h;
    } sizes[] = {{666, 638}, {1332, 1276}, {500, 479}};
    for (const auto& s : sizes)
    {
        frame(editor, s.w, s.h);
        EXPECT_EQ(editor.backgroundDiffuse().width, s.w);
        EXPECT_EQ(editor.backgroundDepth().height, s.h);
        EXPECT_FALSE(editor.holdsFullSizeImages());
        if (s.w == 1332)
        {
            EXPECT_TRUE(sameImage(editor.backgroundDiffuse(), *art.diffuse));
            EXPECT_TRUE(sameImage(editor.backgroundMaterial(), *art.material));
            EXPECT_TRUE(sameImage(editor.backgroundDepth(), *art.depth));
        }
    }
}

// The lit image shows the panel: no black, no checkerboard of a forgotten element.
TEST_F(Background, TheLitFrameShowsThePanel)
{
    ImageRef<RGBA> window = frame(editor, 666, 638);
    int dark = 0;
    for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < window.w; ++x)
        {
            const RGBA p = window.scanline(y)[x];
            dark += (p.r + p.g + p.b) < 6;
        }
    EXPECT_LT(dark, window.w * window.h / 20);
}

TEST_F(Background, EveryReflectionPassGetsTheSkybox)
{
    auto* compositor = dynamic_cast<tessix::PBRCompositor*>(editor.getCompositor());
    ASSERT_NE(compositor, nullptr);
    const tessix::Mipmap<RGBA>* sky = compositor->skyboxPass()->skybox();
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->levels[0]->width, 1066);
    EXPECT_EQ(sky->levels[0]->height, 600);
}

// Only the dirty boxes are replaced, and replaced wholly (the background is opaque).
TEST_F(Background, DrawsOnlyInsideTheDirtyBoxes)
{
    frame(editor, 666, 638);
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;
    diffuse.size(666, 638);
    material.size(666, 638);
    depth.size(666, 638);
    std::memset(diffuse.buffer, 7, size_t(diffuse.pitch) * 638);
    std::memset(material.buffer, 7, size_t(material.pitch) * 638);
    std::memset(depth.buffer, 7, size_t(depth.pitch) * 638);
    const box2i areas[] = {box2i::rectangle(10, 20, 110, 70), box2i::rectangle(600, 600, 700, 700)};
    editor.renderPBR(diffuse.toRef(), depth.toRef(), material.toRef(), areas);
    const RGBA untouched{7, 7, 7, 7};
    for (int y = 0; y < 638; y += 3)
        for (int x = 0; x < 666; x += 3)
        {
            const bool inside = (x >= 10 && x < 110 && y >= 20 && y < 70) || (x >= 600 && y >= 600);
            const RGBA d = diffuse.scanline(y)[x];
            if (inside)
            {
                ASSERT_EQ(d, editor.backgroundDiffuse().scanline(y)[x]) << x << "," << y;
                ASSERT_EQ(depth.scanline(y)[x], editor.backgroundDepth().scanline(y)[x]);
                ASSERT_EQ(material.scanline(y)[x], editor.backgroundMaterial().scanline(y)[x]);
            }
            else
            {
                ASSERT_EQ(d, untouched) << x << "," << y;
                ASSERT_EQ(material.scanline(y)[x], untouched);
            }
        }
}

// Bytes that do not decode paint the fallback panel; an emissive picture of the wrong size
// leaves the panel without glow. Neither crashes nor shows stale memory.
TEST(BackgroundFallback, BadBytesPaintThePlainPanel)
{
    static const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
    namespace a = sarvello::assets;
    const tessix::BackgroundImageBytes broken{junk, a::logoPng(), junk, {}, junk};
    ProbeEditor editor(guitest::editorConstraints(), broken, 1);
    frame(editor, 500, 479);
    const auto& d = editor.backgroundDiffuse();
    ASSERT_EQ(d.width, 500);
    for (int y = 0; y < d.height; y += 7)
        for (int x = 0; x < d.width; x += 7)
        {
            ASSERT_EQ(d.scanline(y)[x], tessix::PBRBackgroundGUI::kFallbackDiffuse);
            ASSERT_EQ(editor.backgroundMaterial().scanline(y)[x],
                      tessix::PBRBackgroundGUI::kFallbackMaterial);
            ASSERT_EQ(editor.backgroundDepth().scanline(y)[x].l,
                      tessix::PBRBackgroundGUI::kFallbackDepth);
        }
    auto* compositor = dynamic_cast<tessix::PBRCompositor*>(editor.getCompositor());
    ASSERT_NE(compositor, nullptr);
    EXPECT_EQ(compositor->skyboxPass()->skybox(), nullptr);

    const tessix::BackgroundImageBytes mismatched{
        a::basecolorJpg(), a::logoPng(), a::materialJpg(), a::depthPng(), {}};
    editor.loadBackgroundImages(mismatched.basecolor, mismatched.emissive, mismatched.material,
                                mismatched.depth);
    ASSERT_TRUE(editor.holdsFullSizeImages());
    ASSERT_NE(editor.fullDiffuse, nullptr);
    const auto& full = *editor.fullDiffuse;
    for (int y = 0; y < full.height; y += 5)
        for (int x = 0; x < full.width; x += 5)
            ASSERT_EQ(full.scanline(y)[x].a, 0) << x << "," << y;
    EXPECT_NE(full.scanline(600)[600].r + full.scanline(600)[600].g, 0);
    editor.freeBackgroundImages();
    EXPECT_FALSE(editor.holdsFullSizeImages());
}

} // namespace
