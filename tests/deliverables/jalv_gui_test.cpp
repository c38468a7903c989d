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
#include "deliverables/embedded_editor.h"
#include "support/xvfb.h"

namespace
{

using embedtest::EditorSize;
using embedtest::Found;
using embedtest::kEditorSizes;
using guitest::worstCheckerboardTile;
using tessix::test::litShare;
using tessix::test::Screenshot;
using tessix::test::TestHost;
using tessix::test::waitUntil;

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
    lv2tools::Process jackd(
        {"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"},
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
    ASSERT_TRUE(lv2tools::jackServerReady(server, jackEnv))
        << "jackd did not come up: " << jackd.err();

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
    if (!waitUntil([&] { return embedtest::findWindow(host, root, 666, 638, 0, 0, editor); }, 60000,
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
    const Window topLevel = embedtest::topLevelOf(host, editor.window, root);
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
        ASSERT_TRUE(embedtest::dragGrip(host, editor.window, topLevel, from, g.size, why)) << why;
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
                       embedtest::layoutDistance(crop, 666, 638, shot) < 8.0;
            },
            30000, 20);
        EXPECT_TRUE(
            shot.savePng(std::string(EDITOR_SCREENSHOT_DIR) + "/jalv-gtk3-" + g.name + ".png"));
        EXPECT_TRUE(drawn)
            << shot.width << "x" << shot.height << ", lit " << litShare(shot) << ", checkerboard "
            << (shot.empty() ? 1.0 : worstCheckerboardTile(shot.rgb, shot.width, shot.height))
            << ", layout distance " << embedtest::layoutDistance(crop, 666, 638, shot);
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
