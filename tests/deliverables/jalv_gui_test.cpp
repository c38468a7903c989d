// The editor in a real LV2 host: jalv.gtk3 embeds the plug-in's X11 UI through suil inside its
// GTK window, on a private Xvfb server, against a dummy JACK server that the test starts and
// stops itself. The test finds the editor's window in the server's window tree, takes a
// screenshot of the root window and checks that the editor's pixels are there (drawn, not
// black, no checkerboard), that jalv stays up, and that jalv closes cleanly. Every wait is
// bounded.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/tool_runner.h"
#include "tests/tessix/gui/test_editor.h"
// Xlib's macros clash with other headers: it comes last.
#include "support/xhost.h"
#include "support/xvfb.h"

namespace
{

using tessix::test::Screenshot;
using tessix::test::TestHost;
using tessix::test::waitUntil;

/// True while the process runs (it is not reaped here).
bool running(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

struct Found
{
    Window window = 0;
    int rootX = 0, rootY = 0;
};

/// The first viewable window of w x h under `window` (depth first), with its place on the root.
bool findWindow(TestHost& host, Window window, int w, int h, int originX, int originY, Found& out)
{
    for (Window child : host.children(window))
    {
        const tessix::test::WindowInfo info = host.query(child);
        const int x = originX + info.x, y = originY + info.y;
        if (info.viewable && info.width == w && info.height == h)
        {
            out = {child, x, y};
            return true;
        }
        if (findWindow(host, child, w, h, x, y, out))
            return true;
    }
    return false;
}

/// The largest share of checkerboard-like pixels in any 64 x 64 tile.
double worstCheckerboardTile(const std::vector<uint32_t>& rgb, int w, int h)
{
    double worst = 0.0;
    std::vector<uint32_t> tile(64 * 64);
    for (int ty = 0; ty + 64 <= h; ty += 64)
        for (int tx = 0; tx + 64 <= w; tx += 64)
        {
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    tile[size_t(y * 64 + x)] = rgb[size_t(ty + y) * size_t(w) + size_t(tx + x)];
            worst = std::max(worst, guitest::checkerboardShare(tile, 64, 64));
        }
    return worst;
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
    const std::vector<std::string> jackEnv = {"JACK_NO_AUDIO_RESERVATION=1"};
    lv2tools::Process jackd({"jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000",
                             "-p", "256"},
                            jackEnv);
    ASSERT_TRUE(jackd.started());
    const bool ready = waitUntil(
        [&]
        {
            const lv2tools::Result lsp = lv2tools::run({"jack_lsp", "-s", server}, jackEnv, "", 5000);
            return lsp.exitCode == 0 && lsp.out.find("system:playback_1") != std::string::npos;
        },
        15000);
    ASSERT_TRUE(ready) << "jackd did not come up: " << jackd.err();

    std::vector<std::string> env = lv2tools::pluginEnvironment();
    env.push_back("JACK_DEFAULT_SERVER=" + server);
    env.push_back("JACK_NO_START_SERVER=1");
    env.push_back("DISPLAY=" + xvfb.displayName());
    env.push_back("NO_AT_BRIDGE=1"); // no accessibility bus on a test machine
    lv2tools::Process jalv({"jalv.gtk3", "-n", "sarvello-gui", sarvellotest::Expected::get().uri("mono")},
                           env);
    ASSERT_TRUE(jalv.started());

    // The editor's window: its default size, somewhere inside jalv's window.
    Found editor;
    const Window root = DefaultRootWindow(host.display());
    if (!waitUntil([&] { return findWindow(host, root, 666, 638, 0, 0, editor); }, 30000))
    {
        const bool up = running(jalv.pid());
        jalv.stop(SIGTERM, 5000);
        FAIL() << "no editor window; jalv " << (up ? "ran" : "had ended") << "\n"
               << jalv.out() << jalv.err();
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
    auto editorPixels = [&]
    {
        size_t lit = 0;
        const std::vector<uint32_t> crop = editorArea(nullptr);
        for (uint32_t v : crop)
            lit += ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255) > 24;
        return double(lit) / double(crop.size());
    };
    EXPECT_TRUE(waitUntil([&] { return editorPixels() > 0.9; }, 10000))
        << "editor at " << editor.rootX << "," << editor.rootY;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Screenshot whole;
    const std::vector<uint32_t> crop = editorArea(&whole);
    EXPECT_TRUE(whole.savePng(std::string(EDITOR_SCREENSHOT_DIR) + "/jalv-gtk3.png"));
    EXPECT_LT(worstCheckerboardTile(crop, 666, 638), 0.25);
    EXPECT_GT(editorPixels(), 0.9);

    // The host stays up with the editor open, then closes cleanly.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(running(jalv.pid()));
    EXPECT_EQ(jalv.stop(SIGTERM, 15000), 0) << jalv.err();
    EXPECT_NE(jackd.stop(SIGTERM, 10000), -1);
}
