// The editor's host object and frame pipeline without a window: the test drives the window
// listener itself, as a window would (a size first, then collect and draw per frame), and
// reads the window buffer. Placement and black borders, tiles, independence from the thread
// count, the edge cases of a frame (raw-only, a margin around a lit box, batches of overlapping
// elements, the dirty rectangle after a resize), input routing in a centred user area, marks
// that arrive during a frame, and how far an incremental frame lies from a full one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tessix/core/thread.h"
#include "tessix/gui/framepipeline.h"
#include "tests/tessix/gui/test_editor.h"

namespace
{

using guitest::InputRecord;
using guitest::TestEditor;
using tessix::box2i;
using tessix::MouseButton;
using tessix::MouseState;
using tessix::RGBA;
using tessix::UILayer;

/// An editor sized to a window of w x h with its first frame drawn.
std::unique_ptr<TestEditor> drawnEditor(int w, int h, int threads = 2)
{
    auto editor = std::make_unique<TestEditor>(threads);
    editor->getWindowListener()->onResized(w, h);
    editor->frame();
    return editor;
}

/// Switches every lighting pass off, for tests about which areas a frame covers, not what
/// it shows.
void disableLighting(TestEditor& editor)
{
    auto* compositor = static_cast<tessix::MultipassCompositor*>(editor.getCompositor());
    for (int i = 0; i < compositor->numPasses(); ++i)
        compositor->pass(i)->enabled = false;
}

std::vector<uint8_t> bufferBytes(const TestEditor& e, int w, int h)
{
    return std::vector<uint8_t>(e.buffer(), e.buffer() + size_t(w) * size_t(h) * 4);
}

uint32_t rgbAt(const std::vector<uint32_t>& rgb, int w, int x, int y)
{
    return rgb[size_t(y) * size_t(w) + size_t(x)];
}

struct FitCase
{
    int windowW, windowH;
    box2i userArea;
    int uiW, uiH;
};

TEST(GUIGraphics, FitsTheInterfaceIntoTheWindowWithBlackBorders)
{
    const FitCase cases[] = {
        {666, 638, box2i::fromSize(0, 0, 666, 638), 666, 638},
        {800, 700, box2i::fromSize(67, 31, 666, 638), 666, 638},
        {1000, 900, box2i::fromSize(83, 51, 833, 798), 833, 798},
        // Smaller than the smallest interface: 500 x 479, cut to the window.
        {400, 400, box2i::fromSize(0, 0, 400, 400), 500, 479},
    };
    // One editor through every size, so each case is also a resize from the one before.
    TestEditor editor(2);
    for (const FitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.windowW << "x" << c.windowH);
        editor.getWindowListener()->onResized(c.windowW, c.windowH);
        editor.frame();
        EXPECT_EQ(editor.getUserArea(), c.userArea);
        int uw = 0, uh = 0;
        editor.getUserAreaSize(&uw, &uh);
        EXPECT_EQ(uw, c.uiW);
        EXPECT_EQ(uh, c.uiH);
        EXPECT_EQ(editor.getPosition(), box2i::fromSize(0, 0, c.uiW, c.uiH));
        int gw = 0, gh = 0;
        editor.getGUISize(gw, gh);
        EXPECT_EQ(gw, c.windowW);
        EXPECT_EQ(gh, c.windowH);
        // The children follow the interface's size.
        EXPECT_EQ(editor.recorder->getPosition().min.x,
                  int(std::lround(240.0 * c.uiW / 666.0)));

        const std::vector<uint32_t> rgb = editor.windowRGB();
        int64_t litBorder = 0, blackInside = 0;
        for (int y = 0; y < c.windowH; ++y)
            for (int x = 0; x < c.windowW; ++x)
            {
                const bool inside = c.userArea.contains(x, y);
                const uint32_t v = rgbAt(rgb, c.windowW, x, y);
                if (!inside && v != 0)
                    ++litBorder;
                if (inside && v == 0)
                    ++blackInside;
            }
        EXPECT_EQ(litBorder, 0);
        EXPECT_EQ(blackInside, 0) << "the first frame of a size fills the whole user area";
        // Alpha is opaque everywhere in the window's BGRA8 order.
        const uint8_t* bytes = editor.buffer();
        EXPECT_EQ(bytes[3], 255);
        EXPECT_EQ(bytes[(size_t(c.windowW) * size_t(c.windowH) - 1) * 4 + 3], 255);
    }
}

TEST(GUIGraphics, AFullFrameLightsEveryTileOnce)
{
    const struct
    {
        int w, h;
        size_t tiles;
    } cases[] = {{666, 638, 110}, {1332, 1276, 420}, {500, 479, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.w);
        TestEditor editor(2);
        disableLighting(editor);
        editor.getWindowListener()->onResized(c.w, c.h);
        editor.frame();
        EXPECT_EQ(editor.tiles().length(), c.tiles);
        int64_t area = 0;
        for (const box2i& t : editor.tiles())
        {
            EXPECT_LE(t.width(), 64);
            EXPECT_LE(t.height(), 64);
            area += t.area();
        }
        EXPECT_EQ(area, int64_t(c.w) * c.h);
    }
}

TEST(GUIGraphics, ThreadCountDoesNotChangeABit)
{
    // Scale 1.0 has tiles cut at the right and bottom edges, like every scale.
    for (const auto& size : {std::pair{666, 638}})
    {
        SCOPED_TRACE(size.first);
        std::vector<std::vector<uint8_t>> full, incremental;
        for (int threads : {1, 2, 8})
        {
            auto editor = drawnEditor(size.first, size.second, threads);
            EXPECT_EQ(editor->getThreadPool()->numThreads(), threads);
            full.push_back(bufferBytes(*editor, size.first, size.second));
            editor->rectA->setColour(RGBA{30, 200, 90, 0});
            editor->knob->setColour(RGBA{250, 30, 30, 120});
            editor->frame();
            incremental.push_back(bufferBytes(*editor, size.first, size.second));
        }
        EXPECT_TRUE(full[0] == full[1]);
        EXPECT_TRUE(full[0] == full[2]);
        EXPECT_TRUE(incremental[0] == incremental[1]);
        EXPECT_TRUE(incremental[0] == incremental[2]);
        EXPECT_FALSE(full[0] == incremental[0]);
    }
}

TEST(GUIGraphics, PoolHasAtMostTwoThreadsByDefault)
{
    TestEditor editor;
    EXPECT_EQ(editor.getThreadPool()->numThreads(),
              std::min(2, tessix::onlineProcessorCount()));
}

TEST(GUIGraphics, AFrameWithOnlyRawBoxesRedrawsRawElementsOverTheLitImage)
{
    auto editor = drawnEditor(800, 700);
    const int pbrA = editor->rectA->pbrDraws, rebuilds = editor->mipmapRebuilds();
    const int rawDraws = editor->raw->rawDraws;
    editor->raw->setDirtyWhole();
    editor->getWindowListener()->recomputeDirtyAreas();
    EXPECT_TRUE(editor->pbrBoxes().isEmpty());
    ASSERT_EQ(editor->displayBoxesList().length(), 1u);
    EXPECT_EQ(editor->displayBoxesList()[0], editor->raw->getPosition());
    EXPECT_EQ(editor->getWindowListener()->getDirtyRectangle(),
              editor->raw->getPosition().translate(tessix::vec2i{67, 31}));
    editor->getWindowListener()->onDraw(tessix::WindowPixelFormat::BGRA8);
    EXPECT_EQ(editor->rectA->pbrDraws, pbrA);
    EXPECT_EQ(editor->mipmapRebuilds(), rebuilds);
    EXPECT_TRUE(editor->tiles().isEmpty());
    EXPECT_EQ(editor->raw->rawDraws, rawDraws + 1);
    // The frame of the raw element is on screen, the lit image inside it unchanged.
    const std::vector<uint32_t> rgb = editor->windowRGB();
    const box2i r = editor->windowBoxOf(editor->raw);
    EXPECT_EQ(rgbAt(rgb, 800, r.min.x + 1, r.min.y + 1), 0xFAFAFAu);
    EXPECT_NE(rgbAt(rgb, 800, r.min.x + 20, r.min.y + 20), 0xFAFAFAu);
}

struct MarginCase
{
    const char* what;
    box2i marked;    ///< UI coordinates, marked on the root
    box2i lit;       ///< what gets lit again
    bool rawRedrawn; ///< the raw element lies under the grown box only
};

TEST(GUIGraphics, ALitBoxIsLitAgainWithItsMarginCutToTheInterface)
{
    const MarginCase cases[] = {
        {"inside", box2i::rectangle(100, 300, 110, 310), box2i::rectangle(81, 281, 129, 329),
         false},
        {"corner", box2i::rectangle(0, 0, 10, 10), box2i::rectangle(0, 0, 29, 29), false},
        {"far corner", box2i::rectangle(660, 630, 666, 638), box2i::rectangle(641, 611, 666, 638),
         false},
        // The raw element starts at (400, 420): 10 pixels off, within the margin.
        {"near raw", box2i::rectangle(380, 400, 390, 410), box2i::rectangle(361, 381, 409, 429),
         true},
    };
    auto editor = drawnEditor(666, 638);
    for (const MarginCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int rawDraws = editor->raw->rawDraws;
        editor->setDirty(c.marked, UILayer::allLayers);
        editor->getWindowListener()->recomputeDirtyAreas();
        ASSERT_EQ(editor->pbrBoxes().length(), 1u);
        EXPECT_EQ(editor->pbrBoxes()[0], c.marked);
        ASSERT_EQ(editor->compositeBoxesList().length(), 1u);
        EXPECT_EQ(editor->compositeBoxesList()[0], c.lit);
        editor->getWindowListener()->onDraw(tessix::WindowPixelFormat::BGRA8);
        int64_t tileArea = 0;
        for (const box2i& t : editor->tiles())
            tileArea += t.area();
        EXPECT_EQ(tileArea, c.lit.area());
        EXPECT_EQ(editor->raw->rawDraws, rawDraws + (c.rawRedrawn ? 1 : 0));
    }
}

TEST(GUIGraphics, OverlappingElementsDrawInLaterBatchesAndDistantOnesTogether)
{
    auto editor = drawnEditor(666, 638);
    const auto& list = editor->pbrList();
    const std::span<tessix::UIElement* const> elements{list.begin(), list.length()};
    // Root (covers all) | A, B, knob, animated, recorder (apart) | C (over A, z-order 1).
    ASSERT_EQ(elements.size(), 7u);
    EXPECT_EQ(elements[0], editor.get());
    EXPECT_EQ(elements.back(), editor->rectC);
    EXPECT_EQ(tessix::nonOverlappingBatchLength(elements, 0), 1u);
    EXPECT_EQ(tessix::nonOverlappingBatchLength(elements, 1), 5u);
    EXPECT_EQ(tessix::nonOverlappingBatchLength(elements, 6), 1u);
    EXPECT_EQ(tessix::nonOverlappingBatchLength(elements, 7), 0u);
    EXPECT_GT(editor->rectC->drawOrder, editor->rectA->drawOrder);
    // C shows where it covers A.
    const std::vector<uint32_t> rgb = editor->windowRGB();
    const uint32_t overlap = rgbAt(rgb, 666, 200, 180);
    const uint32_t onlyA = rgbAt(rgb, 666, 100, 100);
    EXPECT_GT((overlap >> 8) & 255, (onlyA >> 8) & 255) << "C is yellow, A red";
}

TEST(GUIGraphics, TheDirtyRectangleCoversTheWindowAfterAResizeUntilTheNextFrame)
{
    auto editor = drawnEditor(666, 638);
    tessix::IWindowListener* listener = editor->getWindowListener();
    listener->recomputeDirtyAreas();
    EXPECT_TRUE(listener->getDirtyRectangle().empty());
    listener->onResized(800, 700);
    listener->recomputeDirtyAreas();
    EXPECT_EQ(listener->getDirtyRectangle(), box2i::rectangle(0, 0, 800, 700));
    listener->recomputeDirtyAreas(); // still, until a frame has painted the borders
    EXPECT_EQ(listener->getDirtyRectangle(), box2i::rectangle(0, 0, 800, 700));
    listener->onDraw(tessix::WindowPixelFormat::BGRA8);
    listener->recomputeDirtyAreas();
    EXPECT_TRUE(listener->getDirtyRectangle().empty());
    editor->knob->setColour(RGBA{1, 2, 3, 0});
    listener->recomputeDirtyAreas();
    const box2i knob = editor->windowBoxOf(editor->knob);
    const box2i expected = knob.grow(19);
    EXPECT_EQ(listener->getDirtyRectangle(), expected);
}

TEST(GUIGraphics, AMarkMadeWhileAFrameIsDrawnIsDrawnInTheNextFrame)
{
    auto editor = drawnEditor(666, 638);
    static TestEditor* target = nullptr;
    target = editor.get();
    editor->rectA->onDrawHook = [](guitest::RectElement*)
    { target->knob->setColour(RGBA{255, 0, 0, 0}); };
    const int knobDraws = editor->knob->pbrDraws;
    editor->rectA->setColour(RGBA{10, 10, 10, 0});
    editor->frame(); // A draws and, meanwhile, the knob changes
    EXPECT_EQ(editor->knob->pbrDraws, knobDraws);
    const std::vector<uint32_t> before = editor->windowRGB();
    editor->frame();
    EXPECT_EQ(editor->knob->pbrDraws, knobDraws + 1);
    const std::vector<uint32_t> after = editor->windowRGB();
    const box2i k = editor->knob->getPosition();
    const int cx = (k.min.x + k.max.x) / 2, cy = (k.min.y + k.max.y) / 2;
    EXPECT_NE(rgbAt(before, 666, cx, cy), rgbAt(after, 666, cx, cy));
    EXPECT_GT((rgbAt(after, 666, cx, cy) >> 16) & 255, 4 * (rgbAt(after, 666, cx, cy) & 255));
}

TEST(GUIGraphics, IncrementalFramesStayCloseToAFullFrame)
{
    // The lit margin (19 pixels) is smaller than what the upper mipmap levels reach, so an
    // incremental frame may differ from a full frame of the same state near its edges. This
    // measures by how much; it does not require equality.
    auto editor = drawnEditor(666, 638);
    editor->rectC->setColour(RGBA{255, 255, 255, 255}); // strongly emissive: glow spreads far
    editor->knob->setColour(RGBA{20, 240, 20, 0});
    editor->frame();
    const std::vector<uint32_t> incremental = editor->windowRGB();
    editor->setDirtyWhole(UILayer::allLayers);
    editor->frame();
    const std::vector<uint32_t> full = editor->windowRGB();
    int worst = 0;
    int64_t differing = 0;
    for (size_t i = 0; i < full.size(); ++i)
    {
        int d = 0;
        for (int shift : {0, 8, 16})
            d = std::max(d, std::abs(int((full[i] >> shift) & 255) -
                                     int((incremental[i] >> shift) & 255)));
        worst = std::max(worst, d);
        differing += d > 0 ? 1 : 0;
    }
    std::printf("incremental vs full frame: largest difference %d per channel, %lld pixels "
                "differ\n",
                worst, static_cast<long long>(differing));
    RecordProperty("largestDifference", worst);
    RecordProperty("differingPixels", int(differing));
}

TEST(GUIGraphics, NoCheckerboardShowsAndTheDetectorWouldSeeOne)
{
    auto editor = drawnEditor(666, 638);
    EXPECT_LT(guitest::checkerboardShare(editor->windowRGB(), 666, 638), 0.01);
    TestEditor forgetful(2);
    forgetful.checkerboardRoot = true;
    forgetful.getWindowListener()->onResized(666, 638);
    forgetful.frame();
    EXPECT_GT(guitest::checkerboardShare(forgetful.windowRGB(), 666, 638), 0.25);
}

TEST(GUIGraphics, InputIsMovedIntoTheCentredUserArea)
{
    auto editor = drawnEditor(800, 700);
    tessix::IWindowListener* listener = editor->getWindowListener();
    const box2i r = editor->windowBoxOf(editor->recorder);
    const MouseState none{};
    EXPECT_TRUE(listener->onMouseClick(r.min.x + 5, r.min.y + 7, MouseButton::left, false, none));
    EXPECT_EQ(editor->getUIContext()->dragged, editor->recorder);
    listener->onMouseMove(r.min.x + 300, r.min.y + 9, 295, 2, none);
    // A wheel step during the drag goes to the dragged element, in its own coordinates, even
    // far outside it.
    EXPECT_TRUE(listener->onMouseWheel(r.min.x + 300, r.min.y + 9, 0, -1, none));
    EXPECT_TRUE(listener->onMouseRelease(r.min.x + 300, r.min.y + 9, MouseButton::left, none));
    EXPECT_EQ(editor->getUIContext()->dragged, nullptr);
    EXPECT_TRUE(listener->onKeyDown(tessix::Key::space)); // the recorder holds the focus

    const auto records = editor->recorder->records();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].kind, InputRecord::click);
    EXPECT_EQ(records[0].x, 5);
    EXPECT_EQ(records[0].y, 7);
    EXPECT_EQ(records[1].kind, InputRecord::drag);
    EXPECT_EQ(records[1].x, 300);
    EXPECT_EQ(records[1].a, 295);
    EXPECT_EQ(records[2].kind, InputRecord::wheel);
    EXPECT_EQ(records[2].x, 300);
    EXPECT_EQ(records[2].b, -1);
    EXPECT_EQ(records[3].kind, InputRecord::stopDrag);
    EXPECT_EQ(records[4].kind, InputRecord::keyDown);

    // A release without a drag changes nothing and still answers true; a click on the black
    // border hits nothing and takes the focus away.
    EXPECT_TRUE(listener->onMouseRelease(10, 10, MouseButton::left, none));
    EXPECT_EQ(editor->recorder->records().size(), 5u);
    EXPECT_EQ(editor->getUIContext()->focused, editor->recorder);
    EXPECT_FALSE(listener->onMouseClick(10, 10, MouseButton::left, false, none));
    EXPECT_EQ(editor->getUIContext()->focused, nullptr);
}

TEST(GUIGraphics, BackendsThisBuildCannotServeOpenNoWindow)
{
    TestEditor editor(1);
    // The native backend of the other platform, the unassigned values and Cocoa.
#if defined(_WIN32)
    const int foreign = 4;
#else
    const int foreign = 1;
#endif
    for (int backend : {foreign, 2, 3, 5, -1, 1000})
    {
        SCOPED_TRACE(backend);
        EXPECT_EQ(editor.openUI(nullptr, nullptr, nullptr, tessix::GraphicsBackend(backend)),
                  nullptr);
        EXPECT_EQ(editor.getWindow(), nullptr);
        EXPECT_EQ(editor.getClient(), nullptr);
    }
    EXPECT_FALSE(editor.nativeWindowResize(800, 700));
    EXPECT_TRUE(editor.nativeWindowResize(666, 638)); // already that size
    editor.closeUI(); // nothing open: nothing happens
}

TEST(GUIGraphics, SizeQuestionsFollowTheSizeRule)
{
    TestEditor editor(1);
    EXPECT_TRUE(editor.isResizeable());
    int w = 1000, h = 900;
    editor.getMaxSmallerValidSize(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(833, 798));
    w = 1300, h = 1250;
    editor.getNearestValidSize(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(1332, 1276));
}

TEST(FramePipeline, ReordersIntoEachWindowFormat)
{
    const struct
    {
        tessix::WindowPixelFormat format;
        RGBA expected;
        RGBA black;
    } cases[] = {
        {tessix::WindowPixelFormat::BGRA8, RGBA{30, 20, 10, 255}, RGBA{0, 0, 0, 255}},
        {tessix::WindowPixelFormat::ARGB8, RGBA{255, 10, 20, 30}, RGBA{255, 0, 0, 0}},
        {tessix::WindowPixelFormat::RGBA8, RGBA{10, 20, 30, 255}, RGBA{0, 0, 0, 255}},
    };
    for (const auto& c : cases)
    {
        RGBA pixels[3 * 2];
        for (RGBA& p : pixels)
            p = RGBA{10, 20, 30, 40};
        tessix::ImageRef<RGBA> image{3, 2, 3 * 4, pixels};
        tessix::reorderComponents(image, box2i::rectangle(1, 0, 3, 1), c.format);
        EXPECT_EQ(std::memcmp(&pixels[1], &c.expected, 4), 0);
        EXPECT_EQ(std::memcmp(&pixels[2], &c.expected, 4), 0);
        EXPECT_EQ(pixels[0].a, 40); // outside the box
        EXPECT_EQ(pixels[3].a, 40);
        tessix::fillOpaqueBlack(image, c.format);
        EXPECT_EQ(std::memcmp(&pixels[5], &c.black, 4), 0);
    }
}

} // namespace
