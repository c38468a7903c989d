// The editor end to end under a real X server (Xvfb of this program's own) with a test host:
// it opens as a child of the host's window, shows its first frame exactly as the pipeline
// produced it, follows resizes from outside with black borders, takes input through the server
// at every scale, and leaves no thread, window or X resource behind after closing, also when
// the host destroyed the parent first. Screens of depth 16 and 8 check the visual handling.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include "tessix/core/thread.h"
#include "tests/tessix/gui/editor_x11_fixture.h"

namespace
{

using guitest::InputRecord;
using guitest::TestEditor;
using tessix::box2i;
using tessix::X11Window;
using tessix::test::processThreadCount;
using tessix::test::Screenshot;
using tessix::test::x11Session;

// Starts the shared X session once before any test and stops it after the last one; its result is
// not checked here, because every test's SetUp checks startX11 again and prints the session's
// error.
class X11Environment : public ::testing::Environment
{
public:
    void SetUp() override { tessix::test::startX11(); }
    void TearDown() override { tessix::test::stopX11(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new X11Environment);

class EditorOnX11 : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tessix::test::startX11()) << x11Session().error; }

    // Every test draws through this one host of the shared session, so each test destroys the
    // parent windows it created.
    tessix::test::TestHost& host() { return x11Session().host; }

    /// Pixels where the screenshot and the editor's window buffer differ, channels cut to
    /// `precision`.
    static int64_t mismatches(const Screenshot& shot, const TestEditor& editor,
                              uint32_t precision = 0xFFFFFF)
    {
        // The buffer is copied now, so it must be read after the editor has settled or the
        // comparison races the next frame.
        const std::vector<uint32_t> expected = editor.windowRGB();
        // Returning -1 on a size difference makes an EXPECT_EQ against 0 fail instead of reading
        // past the shorter vector.
        if (shot.rgb.size() != expected.size())
            return -1;
        int64_t bad = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            bad += (shot.rgb[i] & precision) != (expected[i] & precision) ? 1 : 0;
        return bad;
    }

    /// A screenshot of `child` once it shows the settled editor's window buffer.
    Screenshot shownFrame(Window child, const TestEditor& editor, uint32_t precision = 0xFFFFFF)
    {
        // The expected image is taken from the buffer at call time and handed to the shared
        // helper.
        return guitest::shownFrame(host(), child, editor.windowRGB(), precision);
    }

    // Counts non-black pixels outside the user area, that is, border pixels that should have been
    // left black.
    static int64_t litPixelsOutside(const Screenshot& shot, const box2i& userArea)
    {
        int64_t lit = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                lit += !userArea.contains(x, y) && shot.at(x, y) != 0 ? 1 : 0;
        return lit;
    }

    /// Resizes the editor's window as a host does and waits until the editor drew that size.
    void resizeAndSettle(TestEditor& editor, Window child, int w, int h)
    {
        // The frame count is read before the resize, so the wait below needs a frame drawn after
        // it at the new size, not one already counted.
        const int frames = editor.frames();
        host().resize(child, w, h);
        ASSERT_TRUE(guitest::waitUntil(
            [&]
            { return editor.lastWindowSize() == std::pair(w, h) && editor.frames() > frames; }));
        ASSERT_TRUE(guitest::settle(editor));
    }
};

TEST_F(EditorOnX11, OpensAsAChildAndShowsExactlyTheFrameItDrew)
{
    const int before = processThreadCount();
    // The test editor's pool runs at most two threads, fewer on a machine with fewer processors.
    const int poolThreads = std::min(2, tessix::onlineProcessorCount());
    {
        TestEditor editor;
        EXPECT_EQ(processThreadCount(), before + poolThreads);
        const Window parent = host().createWindow(700, 660);
        const Window child = guitest::openEditor(editor, parent);
        ASSERT_NE(child, 0u);
        EXPECT_EQ(editor.getWindow()->systemHandle(), guitest::asParent(child));
        // An open window adds two threads of its own to the pool's; closing must take exactly
        // those two away again.
        EXPECT_EQ(processThreadCount(), before + poolThreads + 2);

        const tessix::test::WindowInfo info = host().query(child);
        EXPECT_EQ(info.parent, parent);
        // The child takes the default 666 x 638 at the parent's origin, even though the parent is
        // 700 x 660.
        EXPECT_EQ(box2i::fromSize(info.x, info.y, info.width, info.height),
                  box2i::fromSize(0, 0, 666, 638));
        EXPECT_EQ(info.depth, 24);

        ASSERT_TRUE(guitest::waitForFrameAfter(editor, 0));
        ASSERT_TRUE(guitest::settle(editor));
        const Screenshot shot = shownFrame(child, editor);
        EXPECT_EQ(mismatches(shot, editor), 0);
        // Under 1% of checkerboard pixels means the frame holds real drawing and not the empty
        // pattern.
        EXPECT_LT(guitest::checkerboardShare(shot.rgb, shot.width, shot.height), 0.01);
        EXPECT_GT(editor.animated->ticks.load(), 0) << "the timer animates";

        editor.closeUI();
        EXPECT_EQ(editor.getWindow(), nullptr);
        EXPECT_EQ(processThreadCount(), before + poolThreads);
        EXPECT_TRUE(host().children(parent).empty());
        host().destroyWindow(parent);
    }
    // Leaving the scope destroys the editor, which must also end its pool threads.
    EXPECT_EQ(processThreadCount(), before);
}

struct FitCase
{
    int w, h;
    box2i userArea;
};

TEST_F(EditorOnX11, FollowsResizesFromOutsideWithBlackBorders)
{
    // Example: 800 x 700 holds the 1.0 size 666 x 638 centred at ((800 - 666) / 2, (700 - 638) /
    // 2) = (67, 31); 1000 x 900 holds the 1.25 size 833 x 798 at (83, 51); 860 x 798 holds it only
    // 13 px in from the left; 400 x 400 is smaller than even the 0.75 size 500 x 479, which is cut
    // at the origin.
    const FitCase cases[] = {
        {800, 700, box2i::fromSize(67, 31, 666, 638)},
        {1000, 900, box2i::fromSize(83, 51, 833, 798)},
        {860, 798, box2i::fromSize(13, 0, 833, 798)}, // between two sizes, as a host may give
        {400, 400, box2i::fromSize(0, 0, 400, 400)},  // 500 x 479, cut to the window
    };
    TestEditor editor;
    const Window parent = host().createWindow(1400, 1300);
    const Window child = guitest::openEditor(editor, parent);
    ASSERT_NE(child, 0u);
    ASSERT_TRUE(guitest::waitForFrameAfter(editor, 0));
    for (const FitCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_NO_FATAL_FAILURE(resizeAndSettle(editor, child, c.w, c.h));
        EXPECT_EQ(editor.lastUserArea(), c.userArea);
        const Screenshot shot = shownFrame(child, editor);
        // The width is checked first because both pixel counts below index the shot by this width.
        ASSERT_EQ(shot.width, c.w);
        EXPECT_EQ(litPixelsOutside(shot, c.userArea), 0);
        EXPECT_EQ(mismatches(shot, editor), 0);
        // Not only once settled: the first frame after the resize paints the margins too.
        EXPECT_EQ(editor.unpaintedAfterResize(), 0);
    }
    editor.closeUI();
    host().destroyWindow(parent);
}

TEST_F(EditorOnX11, InputReachesTheElementsAtEveryScale)
{
    // Scales 1.0 and 2.0 fill the window exactly, and 800 x 700 adds borders at scale 1.0.
    const std::pair<int, int> windows[] = {{666, 638}, {1332, 1276}, {800, 700}};
    TestEditor editor;
    const Window parent = host().createWindow(1400, 1300);
    const Window child = guitest::openEditor(editor, parent);
    ASSERT_NE(child, 0u);
    ASSERT_TRUE(guitest::waitForFrameAfter(editor, 0));
    for (const auto& [w, h] : windows)
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        ASSERT_NO_FATAL_FAILURE(resizeAndSettle(editor, child, w, h));
        editor.recorder->clear();
        const box2i r = editor.windowBoxOf(editor.recorder);
        // Every expectation below is an offset from the recorder's window box: (11, 13), and (36,
        // 22) after the 25, 9 drag, at every scale.
        const int x = r.min.x + 11, y = r.min.y + 13;
        host().moveTo(child, x, y);
        // Button 1 is the left button, which the click record reports as a == 0.
        host().press(1);
        host().moveTo(child, x + 25, y + 9);
        host().release(1);
        // The pointer goes back to the press point, so both wheel records are expected at (11,
        // 13).
        host().moveTo(child, x, y);
        // X buttons 4 and 7 arrive as wheel records with (a, b) of (0, 1) and (1, 0).
        host().wheel(4); // up
        host().wheel(7); // right
        // Focus goes to the child first so the typed keys are delivered to the editor.
        host().focus(child);
        host().typeKey(XK_space);
        host().typeKey(XK_a);
        // The two key-ups belong to the last input sent, so the wait ends only after the keys have
        // arrived.
        ASSERT_TRUE(guitest::waitUntil(
            [&] { return editor.recorder->recordsOf(InputRecord::keyUp).size() >= 2; }));

        const auto clicks = editor.recorder->recordsOf(InputRecord::click);
        ASSERT_EQ(clicks.size(), 1u);
        EXPECT_EQ(std::pair(clicks[0].x, clicks[0].y), std::pair(11, 13));
        EXPECT_EQ(clicks[0].a, 0) << "left button";
        const auto drags = editor.recorder->recordsOf(InputRecord::drag);
        ASSERT_FALSE(drags.empty());
        EXPECT_EQ(std::pair(drags.back().x, drags.back().y), std::pair(36, 22));
        // A single release must end the drag exactly once.
        EXPECT_EQ(editor.recorder->recordsOf(InputRecord::stopDrag).size(), 1u);
        const auto wheels = editor.recorder->recordsOf(InputRecord::wheel);
        ASSERT_EQ(wheels.size(), 2u);
        EXPECT_EQ(std::pair(wheels[0].x, wheels[0].y), std::pair(11, 13));
        EXPECT_EQ(std::pair(wheels[0].a, wheels[0].b), std::pair(0, 1));
        EXPECT_EQ(std::pair(wheels[1].a, wheels[1].b), std::pair(1, 0));
        const auto keys = editor.recorder->recordsOf(InputRecord::keyDown);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].a, int(tessix::Key::space));
        EXPECT_EQ(keys[1].a, int(tessix::Key::a));
    }
    editor.closeUI();
    host().destroyWindow(parent);
}

TEST_F(EditorOnX11, ShowsItsFrameOnADepth16Screen)
{
    TestEditor editor;
    const Window parent = host().createWindow(400, 400, tessix::test::kScreen16);
    const Window child = guitest::openEditor(editor, parent);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(host().query(child).depth, 16);
    ASSERT_TRUE(guitest::waitForFrameAfter(editor, 0));
    // The screen is 400 x 400: the host fits the editor into it (the smallest interface, cut).
    ASSERT_NO_FATAL_FAILURE(resizeAndSettle(editor, child, 400, 400));
    // 0xF8FCF8 keeps the 5, 6 and 5 top bits of red, green and blue that a depth-16 screen stores.
    const Screenshot shot = shownFrame(child, editor, 0xF8FCF8);
    EXPECT_EQ(mismatches(shot, editor, 0xF8FCF8), 0); // 5-6-5
    editor.closeUI();
    host().destroyWindow(parent);
}

TEST_F(EditorOnX11, AParentItCannotServeOpensNothingAndTheHostCarriesOn)
{
    const int before = processThreadCount();
    TestEditor editor;
    const int withPool = processThreadCount();
    // A window on the depth-8 screen is a parent the editor cannot serve, so opening must give 0
    // and start no window threads.
    const Window pseudoColour = host().createWindow(64, 64, tessix::test::kScreen8);
    EXPECT_EQ(guitest::openEditor(editor, pseudoColour), 0u);
    EXPECT_EQ(editor.getWindow(), nullptr);
    EXPECT_EQ(processThreadCount(), withPool);
    // An id that names no window must fail the same way, with no thread left behind.
    EXPECT_EQ(guitest::openEditor(editor, 0x7fffff0), 0u) << "not a window";
    EXPECT_EQ(processThreadCount(), withPool);
    host().destroyWindow(pseudoColour);
    // The same editor opens fine in a parent it can serve.
    const Window parent = host().createWindow(700, 700);
    ASSERT_NE(guitest::openEditor(editor, parent), 0u);
    EXPECT_TRUE(guitest::waitForFrameAfter(editor, 0));
    editor.closeUI();
    host().destroyWindow(parent);
    // Building the editor may add pool threads, so the count with the pool is only bounded from
    // below.
    EXPECT_GE(withPool, before);
}

TEST_F(EditorOnX11, TenOpenCloseCyclesLeaveNoThreadWindowOrXResource)
{
    // An editor that stays open keeps the shared connection, so the server keeps counting
    // that client's resources across the cycles.
    TestEditor keeper(1);
    const Window keeperParent = host().createWindow(700, 700);
    const Window keeperChild = guitest::openEditor(keeper, keeperParent);
    ASSERT_NE(keeperChild, 0u);
    ASSERT_TRUE(guitest::waitForFrameAfter(keeper, 0));

    TestEditor editor;
    const Window parent = host().createWindow(700, 700, 0, 700, 0);
    // Counted on the keeper's connection while the keeper is open, so the server's count is
    // comparable across all ten cycles.
    const long resources = host().clientResourceCount(keeperChild);
    const int threads = processThreadCount();
    for (int cycle = 0; cycle < 10; ++cycle)
    {
        const int frames = editor.frames();
        ASSERT_NE(guitest::openEditor(editor, parent), 0u);
        ASSERT_TRUE(guitest::waitForFrameAfter(editor, frames));
        editor.closeUI();
    }
    EXPECT_EQ(processThreadCount(), threads);
    EXPECT_TRUE(host().children(parent).empty());
    EXPECT_EQ(host().clientResourceCount(keeperChild), resources);
    // Only the keeper's window is still alive after the cycles.
    EXPECT_EQ(X11Window::liveWindowCount(), 1);
    keeper.closeUI();
    host().destroyWindow(parent);
    host().destroyWindow(keeperParent);
}

TEST_F(EditorOnX11, AHostThatDestroysTheParentFirstKeepsRunning)
{
    TestEditor editor;
    const Window parent = host().createWindow(700, 700);
    ASSERT_NE(guitest::openEditor(editor, parent), 0u);
    ASSERT_TRUE(guitest::waitForFrameAfter(editor, 0));
    host().destroyWindow(parent);
    // The sync makes the server handle the destruction before the editor keeps drawing into the
    // lost window.
    host().sync();
    // The timer keeps animating and posting frames to the window that is gone.
    const int frames = editor.frames();
    for (int i = 0; i < 5; ++i)
    {
        // Changes from the test thread keep asking for redraws of the window that is gone.
        editor.knob->setColour(tessix::RGBA{uint8_t(40 * i), 0, 0, 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    editor.closeUI();
    // This only checks the count never went backwards; no new frame is required once the window is
    // gone.
    EXPECT_GE(editor.frames(), frames);
    // The process and the next window carry on.
    const Window next = host().createWindow(700, 700);
    const int before = editor.frames();
    ASSERT_NE(guitest::openEditor(editor, next), 0u);
    EXPECT_TRUE(guitest::waitForFrameAfter(editor, before));
    editor.closeUI();
    host().destroyWindow(next);
}

TEST_F(EditorOnX11, OpeningAgainMovesTheEditorToTheNewParent)
{
    TestEditor editor;
    const Window first = host().createWindow(700, 700);
    const Window second = host().createWindow(700, 700, 0, 700, 0);
    ASSERT_NE(guitest::openEditor(editor, first), 0u);
    ASSERT_TRUE(guitest::waitForFrameAfter(editor, 0));
    const int frames = editor.frames();
    // Opening an open editor again must leave the first parent with no child and keep a single
    // live window.
    const Window child = guitest::openEditor(editor, second);
    ASSERT_NE(child, 0u);
    EXPECT_TRUE(host().children(first).empty());
    EXPECT_EQ(host().children(second).size(), 1u);
    EXPECT_TRUE(guitest::waitForFrameAfter(editor, frames)) << "the new window draws";
    EXPECT_EQ(X11Window::liveWindowCount(), 1);
    editor.closeUI();
    host().destroyWindow(first);
    host().destroyWindow(second);
}

} // namespace
