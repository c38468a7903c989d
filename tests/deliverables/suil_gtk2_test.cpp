// The editor embedded the way a GTK2 workstation embeds it: our GTK2 host (suil_gtk2_host)
// puts the plug-in's X11 UI into a GtkSocket through suil's X11-in-GTK2 wrapper, in a window
// that the user cannot resize and that follows its content, on a private Xvfb server. The
// editor must open at its default size, the grip must take it to 0.75 and to 1.5 and it must
// stay there, drawn, with the host's window following, and GTK must warn about nothing. Every
// wait is bounded, and waits for what it needs rather than for a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/tool_runner.h"
#include "tests/tessix/gui/test_editor.h"
// Xlib's macros clash with other headers: they come last.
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

/// The last size the host reports its editor widget was given ("editor WxH" lines), or "".
std::string lastAllocation(const std::string& out)
{
    const size_t at = out.rfind("editor ");
    if (at == std::string::npos)
        return "";
    const size_t end = out.find('\n', at);
    return out.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

/// Mean of the red, green and blue levels (0 .. 255) of a screenshot: the editor's face is dark
/// (about 45), while a window the editor has not drawn yet shows the toolkit's light grey
/// (about 200), which is not black either.
double meanLevel(const Screenshot& shot)
{
    double sum = 0.0;
    for (uint32_t p : shot.rgb)
        sum += double((p >> 16) & 255) + double((p >> 8) & 255) + double(p & 255);
    return shot.empty() ? 255.0 : sum / (3.0 * double(shot.rgb.size()));
}

std::string sizeText(EditorSize size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

TEST(SuilGtk2, OpensAtItsDefaultSizeAndTheGripResizesItForGood)
{
    tessix::test::XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start({tessix::test::XvfbScreen{1400, 1400, 24}}, &error)) << error;
    TestHost host;
    ASSERT_TRUE(host.connect());

    std::vector<std::string> env = lv2tools::pluginEnvironment();
    env.push_back("DISPLAY=" + xvfb.displayName());
    env.push_back("NO_AT_BRIDGE=1"); // no accessibility bus on a test machine
    lv2tools::Process gtk2({SUIL_GTK2_HOST, sarvellotest::Expected::get().uri("mono")}, env);
    ASSERT_TRUE(gtk2.started());

    // The editor at its default size, 1.0, and the host's window at the same size. A host that
    // took the editor's smallest size as its size request would show 500 x 479 here. The
    // editor's window has no children; the socket around it takes the size first, while the
    // editor's window inside it is still the wrapper's small placeholder.
    const EditorSize standard = kEditorSizes[1];
    Found editor;
    const Window root = DefaultRootWindow(host.display());
    if (!waitUntil(
            [&]
            {
                return embedtest::findWindow(host, root, standard.width, standard.height, 0, 0,
                                             editor) &&
                       host.children(editor.window).empty();
            },
            60000, 20))
    {
        const bool up = gtk2.alive();
        gtk2.stop(SIGTERM, 5000);
        FAIL() << "no editor window of " << sizeText(standard) << "; the host "
               << (up ? "ran" : "had ended") << "\n"
               << gtk2.out() << gtk2.err();
    }
    const Window topLevel = embedtest::topLevelOf(host, editor.window, root);
    tessix::test::WindowInfo top;
    EXPECT_TRUE(waitUntil(
        [&]
        {
            top = host.query(topLevel);
            return top.width == standard.width && top.height == standard.height;
        },
        30000, 20))
        << "the host's window is " << top.width << "x" << top.height;
    // The reference for the other sizes: the editor's finished picture, which two screenshots
    // in a row agree on (a frame still on its way to the server shows partly what was there).
    Screenshot first, before;
    EXPECT_TRUE(waitUntil(
        [&]
        {
            before = std::move(first);
            first = host.screenshot(editor.window);
            return first.width == standard.width && first.height == standard.height &&
                   litShare(first) > 0.9 && meanLevel(first) < 100.0 &&
                   worstCheckerboardTile(first.rgb, first.width, first.height) < 0.25 &&
                   before.width == first.width && before.height == first.height &&
                   embedtest::layoutDistance(before.rgb, before.width, before.height, first) < 2.0;
        },
        30000, 20));
    EXPECT_TRUE(first.savePng(std::string(EDITOR_SCREENSHOT_DIR) + "/suil-gtk2.png"));
    ASSERT_EQ(first.width, standard.width);

    // Smaller, then larger than it opened. After each drag the editor keeps the size it was
    // given: its window, the host's window and the size GTK last allocated to the socket all
    // agree once the editor has drawn itself at that size.
    struct GripCase
    {
        const char* name;
        EditorSize size;
    };
    const GripCase grips[] = {{"0.75", kEditorSizes[0]}, {"1.5", kEditorSizes[3]}};
    EditorSize from = standard;
    for (const GripCase& g : grips)
    {
        SCOPED_TRACE(g.name);
        std::string why;
        ASSERT_TRUE(embedtest::dragGrip(host, editor.window, topLevel, from, g.size, why))
            << why << "\n"
            << gtk2.err();
        Screenshot shot;
        const bool drawn = waitUntil(
            [&]
            {
                shot = host.screenshot(editor.window);
                return shot.width == g.size.width && shot.height == g.size.height &&
                       litShare(shot) > 0.9 &&
                       worstCheckerboardTile(shot.rgb, shot.width, shot.height) < 0.25 &&
                       embedtest::layoutDistance(first.rgb, first.width, first.height, shot) <
                           8.0 &&
                       lastAllocation(gtk2.out()) == sizeText(g.size);
            },
            30000, 20);
        EXPECT_TRUE(
            shot.savePng(std::string(EDITOR_SCREENSHOT_DIR) + "/suil-gtk2-" + g.name + ".png"));
        EXPECT_TRUE(drawn) << shot.width << "x" << shot.height << ", lit " << litShare(shot)
                           << ", checkerboard "
                           << (shot.empty()
                                   ? 1.0
                                   : worstCheckerboardTile(shot.rgb, shot.width, shot.height))
                           << ", layout distance "
                           << embedtest::layoutDistance(first.rgb, first.width, first.height, shot)
                           << ", last allocation " << lastAllocation(gtk2.out());
        const tessix::test::WindowInfo inner = host.query(editor.window);
        top = host.query(topLevel);
        EXPECT_EQ(sizeText({inner.width, inner.height}), sizeText(g.size)) << "the editor";
        EXPECT_EQ(sizeText({top.width, top.height}), sizeText(g.size)) << "the host's window";
        from = g.size;
    }

    EXPECT_TRUE(gtk2.alive()) << gtk2.out() << gtk2.err();
    EXPECT_EQ(gtk2.stop(SIGTERM, 15000), 0) << gtk2.err();
    // GTK says so on standard error when a size request or allocation goes wrong.
    const std::string err = gtk2.err();
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
}
