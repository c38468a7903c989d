// The resize grip: which drags ask for which size, who is asked (host, then window), what a
// refusal does, and what the grip paints. Driven without a window, through a stub editor root
// whose client and window record every request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessix/client/graphics.h"
#include "tessix/core/heap.h"
#include "tessix/flatwidgets/windowresizer.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/gui_test_support.h"

namespace
{

using tessix::box2i;
using tessix::RGBA;

// A host that records the sizes it is asked for and answers `accept`.
struct RecordingClient final : tessix::IClient
{
    bool accept = false;
    tessix::PluginFormat format = tessix::PluginFormat::lv2;
    std::vector<std::string>* log = nullptr;

    bool requestResize(int w, int h) override
    {
        log->push_back("host " + std::to_string(w) + "x" + std::to_string(h));
        return accept;
    }
    tessix::DAW getDAW() override { return tessix::DAW{}; }
    tessix::PluginFormat getPluginFormat() override { return format; }
};

// A window that records requests; when it accepts, it takes the size (as a real window's
// resize event would tell the editor).
struct RecordingWindow final : tessix::IWindow
{
    bool accept = false;
    std::vector<std::string>* log = nullptr;
    int* windowWidth = nullptr;
    int* windowHeight = nullptr;

    void waitEventAndDispatch() override {}
    bool terminated() override { return false; }
    uint32_t getTimeMs() override { return 0; }
    void* systemHandle() override { return nullptr; }
    bool requestResize(int w, int h, bool alsoParent) override
    {
        log->push_back("window " + std::to_string(w) + "x" + std::to_string(h) +
                       (alsoParent ? " +parent" : ""));
        if (accept)
        {
            *windowWidth = w;
            *windowHeight = h;
        }
        return accept;
    }
};

// The editor's grip: the 28 x 28 corner of a 666 x 638 editor.
constexpr box2i kGripBox = box2i::rectangle(638, 610, 666, 638);
constexpr int kPressX = 652;
constexpr int kPressY = 624;

struct Grip : ::testing::Test
{
    guitest::StubRoot<> root{tessix::UIElement::drawsPBRFlag};
    RecordingClient client;
    RecordingWindow window;
    std::vector<std::string> log;
    tessix::UIWindowResizer* grip = nullptr;

    Grip()
    {
        client.log = &log;
        window.log = &log;
        window.windowWidth = &root.windowWidth;
        window.windowHeight = &root.windowHeight;
        root.client = &client;
        root.window = &window;
        grip = tessix::mallocNew<tessix::UIWindowResizer>(&root.context);
        root.root->appendChild(grip);
        grip->setBounds(kGripBox);
    }

    // Press at the grip's centre, move by (dx, dy) in `steps` equal events, release.
    void drag(int dx, int dy, int steps = 1)
    {
        ASSERT_TRUE(root.root->mouseClick(kPressX, kPressY, 0, false, {}));
        ASSERT_EQ(root.context.dragged, grip);
        for (int i = 0; i < steps; ++i)
            grip->onMouseDrag(0, 0, dx / steps, dy / steps, {});
        grip->onStopDrag();
        root.context.dragged = nullptr;
    }
};

struct DragCase
{
    int dx, dy;
    const char* request; // the size asked for, or "" for none
};

// Editor 666 x 638 with ratios 0.75 .. 2.0 in steps of 0.25: the mean of both axes' scales
// picks the nearest ratio, so a diagonal drag must pass 81.5 px before 1.25 (or 0.75) wins.
const DragCase kDragCases[] = {
    {10, 10, ""},
    {40, 40, ""},
    {81, 81, ""},
    {82, 82, "833x798"},
    {100, 100, "833x798"},
    {160, 0, ""},
    {200, 0, "833x798"},
    {-40, -40, ""},
    {-81, -81, ""},
    {-82, -82, "500x479"},
    {1000, 1000, "1332x1276"},
    {-1000, -1000, "500x479"},
};

TEST_F(Grip, DragTableAsksForTheNearestAllowedSizeOnlyWhenItChanges)
{
    client.accept = false;
    window.accept = false;
    for (const DragCase& c : kDragCases)
    {
        log.clear();
        drag(c.dx, c.dy);
        std::vector<std::string> want;
        if (*c.request)
            want = {std::string("host ") + c.request, std::string("window ") + c.request};
        EXPECT_EQ(log, want) << c.dx << "," << c.dy;
        EXPECT_EQ(root.windowWidth, 666);
        EXPECT_EQ(root.windowHeight, 638);
    }
}

TEST_F(Grip, MovesAccumulateOverOneDrag)
{
    drag(100, 100, 4); // 25, 50, 75 ask nothing; 100 asks for 1.25
    EXPECT_EQ(log, (std::vector<std::string>{"host 833x798", "window 833x798"}));
}

TEST_F(Grip, AVst3HostThatAcceptsIsTheOnlyOneAsked)
{
    client.accept = true;
    client.format = tessix::PluginFormat::vst3;
    drag(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"host 833x798"}));
    EXPECT_EQ(grip->flashTimeLeft(), 0.0f);
}

TEST_F(Grip, OtherHostsOnlyTakeNoteAndTheWindowResizesItself)
{
    client.accept = true;
    client.format = tessix::PluginFormat::lv2;
    window.accept = true;
    ASSERT_TRUE(root.root->mouseClick(kPressX, kPressY, 0, false, {}));
    grip->onMouseDrag(0, 0, 100, 100, {});
    EXPECT_EQ(log, (std::vector<std::string>{"host 833x798", "window 833x798"}));
    EXPECT_EQ(root.windowWidth, 833);
    EXPECT_EQ(root.windowHeight, 798);
    // Further moves that snap to the size the window now has ask for nothing more.
    log.clear();
    grip->onMouseDrag(0, 0, 5, 5, {});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(grip->flashTimeLeft(), 0.0f);
}

TEST_F(Grip, ARefusalFlashesForItsDurationOfTicksAndKeepsTheSize)
{
    drag(100, 100);
    EXPECT_FLOAT_EQ(grip->flashTimeLeft(), 1.2f);
    EXPECT_EQ(grip->currentColor(), grip->diffuseColorCannotResize);
    EXPECT_EQ(root.windowWidth, 666);
    for (int tick = 0; tick < 71; ++tick)
        root.root->animate(1.0 / 60.0, tick / 60.0);
    EXPECT_GT(grip->flashTimeLeft(), 0.0f);
    auto rawMarks = [&]
    {
        tessix::Vec<box2i> boxes;
        root.context.dirtyListRaw.pullAllRectangles(boxes, box2i{});
        return boxes.length();
    };
    EXPECT_GT(rawMarks(), 0u); // each tick redraws the grip
    for (int tick = 0; tick < 2; ++tick)
        root.root->animate(1.0 / 60.0, tick / 60.0);
    EXPECT_EQ(grip->flashTimeLeft(), 0.0f);
    // The pointer is still over the grip after the release.
    EXPECT_EQ(grip->currentColor(), grip->diffuseColorHovered);
    // Once over, ticks leave the grip alone.
    rawMarks();
    root.root->animate(1.0 / 60.0, 1.0);
    EXPECT_EQ(rawMarks(), 0u);
}

TEST_F(Grip, WithoutAClientOrWindowTheGripFlashes)
{
    root.client = nullptr;
    root.window = nullptr;
    drag(100, 100);
    EXPECT_GT(grip->flashTimeLeft(), 0.0f);
}

TEST_F(Grip, CannotBeTakenWhenOnlyOneSizeIsAllowed)
{
    const float one[] = {1.0f};
    guitest::StubRoot<> single{tessix::UIElement::drawsPBRFlag,
                               tessix::makeSizeConstraintsDiscrete(666, 638, one, 1)};
    auto* fixed = tessix::mallocNew<tessix::UIWindowResizer>(&single.context);
    single.root->appendChild(fixed);
    fixed->setBounds(kGripBox);
    EXPECT_FALSE(fixed->contains(14, 14));
    EXPECT_FALSE(single.root->mouseClick(kPressX, kPressY, 0, false, {}));
    EXPECT_EQ(single.context.dragged, nullptr);
}

TEST_F(Grip, ColourFollowsHoverDragAndRefusal)
{
    EXPECT_EQ(grip->currentColor(), grip->diffuseColor);
    root.context.mouseOver = grip;
    EXPECT_EQ(grip->currentColor(), grip->diffuseColorHovered);
    root.context.dragged = grip;
    EXPECT_EQ(grip->currentColor(), grip->diffuseColorDragged);
    root.context.dragged = nullptr;
    root.context.mouseOver = nullptr;
}

// Three stripes towards the bottom-right corner: the top-left half stays clear, the gaps
// between the stripes too; stripe pixels are blended by the colour's alpha.
TEST_F(Grip, PaintsThreeStripesBlendedByAlpha)
{
    tessix::OwnedImage<RGBA> raw;
    raw.size(28, 28);
    auto clearRaw = [&]
    {
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x)
                raw.scanline(y)[x] = RGBA{0, 0, 0, 255};
    };
    clearRaw();
    const box2i local[] = {box2i::rectangle(0, 0, 28, 28)};
    grip->onDrawRaw(raw.toRef(), local);
    struct Probe
    {
        int x, y;
        bool painted;
    } const probes[] = {
        {3, 3, false},  {10, 10, false}, {15, 15, true}, {18, 18, false},
        {20, 20, true}, {23, 23, false}, {26, 26, true}, {27, 3, true},
    };
    for (const Probe& p : probes)
    {
        const RGBA px = raw.scanline(p.y)[p.x];
        if (p.painted)
            EXPECT_NEAR(px.r, 96, 2) << p.x << "," << p.y;
        else
            EXPECT_EQ(px.r, 0) << p.x << "," << p.y;
    }
    // A refusal paints the stripes in the refusal colour; a dirty box limits the painting.
    drag(100, 100);
    clearRaw();
    const box2i part[] = {box2i::rectangle(14, 14, 28, 28)};
    grip->onDrawRaw(raw.toRef(), part);
    EXPECT_NEAR(raw.scanline(26)[26].r, 200, 2);
    EXPECT_NEAR(raw.scanline(26)[26].g, 75, 2);
    EXPECT_EQ(raw.scanline(0)[27].r, 0);
}

} // namespace
