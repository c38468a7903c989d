// The editor in a real LV2 host: jalv.gtk3 embeds the plug-in's X11 UI through suil inside its
// GTK window, on a private Xvfb server, against a dummy JACK server that the test starts and
// stops itself. The test finds the editor's window in the server's window tree, takes a
// screenshot of the root window and checks that the editor's pixels are there (drawn, not
// black, no checkerboard), that the resize grip takes jalv's window along, that jalv stays up,
// and that jalv closes cleanly. Every wait is bounded, and waits for what it needs rather than
// for a time.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/tool_runner.h"
#include "tests/tessix/gui/test_editor.h"
// Xlib's macros clash with other headers: it comes last.
#include "support/xhost.h"
#include "support/xvfb.h"

namespace
{

using guitest::worstCheckerboardTile;
using tessix::test::litShare;
using tessix::test::Screenshot;
using tessix::test::TestHost;
using tessix::test::waitUntil;

struct Found
{
    Window window = 0;
    int rootX = 0, rootY = 0;
};

/// The deepest viewable window of w x h under `window`, with its place on the root: the
/// editor's own window rather than the host's frames of the same size around it.
bool findWindow(TestHost& host, Window window, int w, int h, int originX, int originY, Found& out)
{
    for (Window child : host.children(window))
    {
        const tessix::test::WindowInfo info = host.query(child);
        if (!info.viewable)
            continue;
        const int x = originX + info.x, y = originY + info.y;
        if (findWindow(host, child, w, h, x, y, out))
            return true;
        if (info.width == w && info.height == h)
        {
            out = {child, x, y};
            return true;
        }
    }
    return false;
}

/// The top-level window (a child of the root) that holds `window`.
Window topLevelOf(TestHost& host, Window window, Window root)
{
    for (;;)
    {
        const tessix::test::WindowInfo info = host.query(window);
        if (!info.exists || info.parent == root || info.parent == 0)
            return window;
        window = info.parent;
    }
}

/// The editor's sizes, smallest to largest (scales 0.75 to 2.0 of 666 x 638).
struct EditorSize
{
    int width, height;
};
constexpr EditorSize kEditorSizes[] = {{500, 479}, {666, 638},   {833, 798},
                                       {999, 957}, {1166, 1117}, {1332, 1276}};

/// Drags the editor's resize grip (its bottom-right corner) from size `from` to size `to` with
/// the first button, in steps of a few pixels, as a hand would, through every size on the way.
/// Like a hand that watches the window, it goes on to the next size only once the editor's
/// window and jalv's window (`topLevel`) have taken this one, and lets go only once they have
/// taken the last: on a loaded machine the editor and jalv handle the moves long after they
/// were sent, and a size that is not taken shows at the step where it went wrong. False (with
/// what it saw in `why`) when a size is not taken within the time limit.
bool dragGrip(TestHost& host, Window editor, Window topLevel, EditorSize from, EditorSize to,
              std::string& why)
{
    Display* display = host.display();
    const Window root = DefaultRootWindow(display);
    int startX = 0, startY = 0;
    Window child = 0;
    XTranslateCoordinates(display, editor, root, from.width - 14, from.height - 14, &startX,
                          &startY, &child);
    host.moveTo(root, startX, startY);
    host.press(1);
    const bool growing = to.width > from.width;
    int x = startX, y = startY;
    bool taken = true;
    for (int k = growing ? 0 : int(std::size(kEditorSizes)) - 1;
         taken && k >= 0 && k < int(std::size(kEditorSizes)); k += growing ? 1 : -1)
    {
        const EditorSize size = kEditorSizes[k];
        if (growing ? (size.width <= from.width || size.width > to.width)
                    : (size.width >= from.width || size.width < to.width))
            continue;
        // To the grip's place at this size, 8 pixels a move. Each move has reached the server
        // when moveTo returns, and the editor takes them in order: no pace is needed.
        const int endX = startX + size.width - from.width;
        const int endY = startY + size.height - from.height;
        const int steps = std::max(std::abs(endX - x), std::abs(endY - y)) / 8 + 1;
        const int x0 = x, y0 = y;
        for (int s = 1; s <= steps; ++s)
            host.moveTo(root, x0 + (endX - x0) * s / steps, y0 + (endY - y0) * s / steps);
        x = endX;
        y = endY;
        tessix::test::WindowInfo inner, outer;
        taken = waitUntil(
            [&]
            {
                inner = host.query(editor);
                outer = host.query(topLevel);
                return inner.width == size.width && inner.height == size.height &&
                       outer.width == size.width && outer.height == size.height;
            },
            30000, 20);
        if (!taken)
            why = "at " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                  " the editor is " + std::to_string(inner.width) + "x" +
                  std::to_string(inner.height) + " and jalv's window " +
                  std::to_string(outer.width) + "x" + std::to_string(outer.height);
    }
    host.release(1);
    return taken;
}

/// How far `shot` is from `reference` scaled to its size: the mean difference of the average
/// colour (0 .. 255 per channel) over a 16 x 16 grid of cells. A picture of the same layout at
/// another scale stays close; a stale picture of another size, or an unfinished one, does not.
double layoutDistance(const std::vector<uint32_t>& reference, int refWidth, int refHeight,
                      const Screenshot& shot)
{
    constexpr int kCells = 16;
    auto cellMean = [](const std::vector<uint32_t>& rgb, int w, int h, int cx, int cy, int c)
    {
        const int x0 = cx * w / kCells, x1 = (cx + 1) * w / kCells;
        const int y0 = cy * h / kCells, y1 = (cy + 1) * h / kCells;
        double sum = 0.0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += (rgb[size_t(y) * size_t(w) + size_t(x)] >> (8 * c)) & 255;
        return sum / double(std::max(1, (x1 - x0) * (y1 - y0)));
    };
    if (shot.empty())
        return 255.0;
    double total = 0.0;
    for (int cy = 0; cy < kCells; ++cy)
        for (int cx = 0; cx < kCells; ++cx)
            for (int c = 0; c < 3; ++c)
                total += std::abs(cellMean(reference, refWidth, refHeight, cx, cy, c) -
                                  cellMean(shot.rgb, shot.width, shot.height, cx, cy, c));
    return total / (kCells * kCells * 3);
}

} // namespace

TEST(JalvGtk, EmbedsTheEditorThroughSuil)
{
    // GTK does not get as far as its first window with the address sanitizer's runtime
    // preloaded (it hangs, whatever the plug-in); the sanitizer tree checks the editor in the
    // LV2 UI harness instead.
    if (lv2tools::asanRuntime()[0] != '\0')
        GTEST_SKIP() << "jalv.gtk3 does not start under a preloaded sanitizer runtime";
    tessix::test::XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start({tessix::test::XvfbScreen{1400, 1400, 24}}, &error)) << error;
    TestHost host;
    ASSERT_TRUE(host.connect());

    const std::string server = "sarvello-gui-" + std::to_string(getpid());
    // JACK names a client's socket after the client alone, whatever its server: a fixed name
    // would meet the same client of another test run on this machine.
    const std::string client = "sarvello-jalv-gui-" + std::to_string(getpid());
    const std::vector<std::string> jackEnv = {"JACK_NO_AUDIO_RESERVATION=1",
                                              "JACK_NO_START_SERVER=1"};
    lv2tools::Process jackd({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000",
                             "-p", "256"},
                            jackEnv);
    ASSERT_TRUE(jackd.started());
    // However the test ends, the server is asked to end, not killed: a killed server keeps its
    // place in JACK's table of servers, which has room for a few only, and once that is full no
    // server of this user starts any more.
    struct EndServer
    {
        lv2tools::Process& server;
        ~EndServer() { server.stop(SIGTERM, 30000); }
    } endServer{jackd};
    ASSERT_TRUE(lv2tools::jackServerReady(server, jackEnv)) << "jackd did not come up: "
                                                             << jackd.err();

    std::vector<std::string> env = lv2tools::pluginEnvironment();
    env.push_back("JACK_DEFAULT_SERVER=" + server);
    env.push_back("JACK_NO_START_SERVER=1");
    env.push_back("DISPLAY=" + xvfb.displayName());
    env.push_back("NO_AT_BRIDGE=1"); // no accessibility bus on a test machine
    lv2tools::Process jalv({"jalv.gtk3", "-n", client, sarvellotest::Expected::get().uri("mono")},
                           env);
    ASSERT_TRUE(jalv.started());

    // The editor's window: its default size, somewhere inside jalv's window.
    Found editor;
    const Window root = DefaultRootWindow(host.display());
    if (!waitUntil([&] { return findWindow(host, root, 666, 638, 0, 0, editor); }, 60000,
                           20))
    {
        const bool up = jalv.alive();
        jalv.stop(SIGTERM, 5000);
        FAIL() << "no editor window; jalv " << (up ? "ran" : "had ended") << "\n"
               << jalv.out() << jalv.err() << jackd.err();
    }
    // The editor's area of a root-window screenshot (the root is always viewable).
    auto editorArea = [&](Screenshot* whole)
    {
        Screenshot s = host.screenshot(root);
        std::vector<uint32_t> crop(size_t(666) * 638, 0u);
        for (int y = 0; y < 638; ++y)
            for (int x = 0; x < 666; ++x)
            {
                const int rx = editor.rootX + x, ry = editor.rootY + y;
                if (rx >= 0 && ry >= 0 && rx < s.width && ry < s.height)
                    crop[size_t(y) * 666 + size_t(x)] = s.at(rx, ry);
            }
        if (whole != nullptr)
            *whole = std::move(s);
        return crop;
    };
    auto editorPixels = [&] { return tessix::test::litShare(editorArea(nullptr)); };
    EXPECT_TRUE(waitUntil([&] { return editorPixels() > 0.9; }, 30000, 20))
        << "editor at " << editor.rootX << "," << editor.rootY;
    // Layers arrive frame by frame: wait for the finished picture, not a fixed time.
    EXPECT_TRUE(waitUntil(
        [&] { return worstCheckerboardTile(editorArea(nullptr), 666, 638) < 0.25; }, 30000, 20));

    Screenshot whole;
    const std::vector<uint32_t> crop = editorArea(&whole);
    EXPECT_TRUE(whole.savePng(std::string(EDITOR_SCREENSHOT_DIR) + "/jalv-gtk3.png"));
    EXPECT_LT(worstCheckerboardTile(crop, 666, 638), 0.25);
    EXPECT_GT(editorPixels(), 0.9);

    // The grip takes the editor to its largest size and then to its smallest, and jalv's
    // window follows both ways. The editor's size is read once jalv's window has taken the
    // new size (GTK has laid the socket out again by then, which is when a host that could not
    // follow would put the old size back), and the editor fills it, drawn.
    const Window topLevel = topLevelOf(host, editor.window, root);
    struct GripCase
    {
        const char* name;
        EditorSize size;
    };
    const GripCase grips[] = {{"2.0", kEditorSizes[5]}, {"0.75", kEditorSizes[0]}};
    EditorSize from = kEditorSizes[1];
    for (const GripCase& g : grips)
    {
        SCOPED_TRACE(g.name);
        std::string why;
        ASSERT_TRUE(dragGrip(host, editor.window, topLevel, from, g.size, why)) << why;
        tessix::test::WindowInfo top;
        const bool followed = waitUntil(
            [&]
            {
                top = host.query(topLevel);
                return top.width == g.size.width && top.height == g.size.height;
            },
            30000, 20);
        ASSERT_TRUE(followed) << "jalv's window is " << top.width << "x" << top.height;
        const tessix::test::WindowInfo info = host.query(editor.window);
        EXPECT_EQ(info.width, g.size.width);
        EXPECT_EQ(info.height, g.size.height);
        Screenshot shot;
        const bool drawn = waitUntil(
            [&]
            {
                shot = host.screenshot(editor.window);
                return shot.width == g.size.width && shot.height == g.size.height &&
                       litShare(shot) > 0.9 &&
                       worstCheckerboardTile(shot.rgb, shot.width, shot.height) < 0.25 &&
                       layoutDistance(crop, 666, 638, shot) < 8.0;
            },
            30000, 20);
        EXPECT_TRUE(shot.savePng(std::string(EDITOR_SCREENSHOT_DIR) + "/jalv-gtk3-" + g.name +
                                 ".png"));
        EXPECT_TRUE(drawn) << shot.width << "x" << shot.height << ", lit " << litShare(shot)
                           << ", checkerboard "
                           << (shot.empty() ? 1.0
                                            : worstCheckerboardTile(shot.rgb, shot.width,
                                                                    shot.height))
                           << ", layout distance " << layoutDistance(crop, 666, 638, shot);
        from = g.size;
    }

    // The host stays up with the editor open, then closes cleanly. jalv passes the plug-in's
    // latency on to the server from its audio thread, on the channel its main thread ends the
    // client on: were the two to meet, they would take each other's replies and jalv would
    // hang. On a busy machine the plug-in's first run can come that late, so jalv is stopped
    // only once its ports carry the latency.
    const bool latencyThrough = waitUntil(
        [&] { return !jalv.alive() || lv2tools::portsCarryLatency(server, client, jackEnv); },
        60000, 50);
    EXPECT_TRUE(latencyThrough) << "jalv did not run the plug-in\n"
                                << jalv.out() << jalv.err() << jackd.err();
    EXPECT_TRUE(jalv.alive()) << jalv.out() << jalv.err();
    EXPECT_EQ(jalv.stop(SIGTERM, 15000), 0) << jalv.out() << jalv.err() << jackd.err();
    EXPECT_NE(jackd.stop(SIGTERM, 30000), -1);
}
