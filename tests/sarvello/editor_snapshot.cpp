// sarvello_editor_snapshot <file.png> [scale]: opens the effect's editor on a private Xvfb
// server, at scale 1.0 unless told otherwise (one of 0.75, 1, 1.25, 1.5, 1.75, 2), waits until
// it has drawn and stands still, and writes a screenshot of it as PNG. Used by scripts/demo.sh
// so that a user sees the product without a host. Exits 0 on success, 1 with a reason otherwise.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sarvello/main.h"
#include "tessix/client/graphics.h"
#include "tessix/core/heap.h"
// Xlib's macros clash with other headers: it comes last.
#include "support/xhost.h"
#include "support/xvfb.h"

namespace
{

int fail(const char* reason)
{
    fprintf(stderr, "sarvello_editor_snapshot: %s\n", reason);
    return 1;
}

int snapshot(const char* path, double scale)
{
    tessix::test::XvfbServer xvfb;
    std::string error;
    if (!xvfb.start({tessix::test::XvfbScreen{1400, 1400, 24}}, &error))
        return fail(error.c_str());
    tessix::test::TestHost host;
    if (!host.connect())
        return fail("cannot connect to Xvfb");
    const Window parent = host.createWindow(1400, 1400);
    host.sync();

    auto* client = tessix::mallocNew<sarvello::SarvelloClient>();
    int result = 1;
    tessix::IGraphics* editor = client->getOrCreateGraphics();
    void* window = editor != nullptr ? editor->openUI(reinterpret_cast<void*>(uintptr_t(parent)),
                                                      nullptr, client,
                                                      tessix::GraphicsBackend::x11)
                                     : nullptr;
    if (window != nullptr)
    {
        const Window child = Window(reinterpret_cast<uintptr_t>(window));
        const int w = int(std::lround(666 * scale)), h = int(std::lround(638 * scale));
        host.resize(child, w, h);
        tessix::test::Screenshot last;
        bool still = false;
        // Drawn and standing still for 200 ms, within 20 s.
        for (int attempt = 0; attempt < 100 && !still; ++attempt)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            tessix::test::Screenshot now = host.screenshot(child);
            still = now.width == w && tessix::test::litShare(now) > 0.9 && now.rgb == last.rgb;
            last = std::move(now);
        }
        if (!still)
            fail("the editor did not finish drawing");
        else if (!last.savePng(path))
            fail("cannot write the PNG file");
        else
            result = 0;
        editor->closeUI();
    }
    else
        fail("the editor did not open");
    tessix::destroyFree(client);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return fail("usage: sarvello_editor_snapshot <file.png> [scale]");
    const double scale = argc == 3 ? std::atof(argv[2]) : 1.0;
    const double allowed[] = {0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    bool known = false;
    for (double a : allowed)
        known = known || std::fabs(scale - a) < 1e-9;
    if (!known)
        return fail("the scale is one of 0.75, 1, 1.25, 1.5, 1.75, 2");
    return snapshot(argv[1], scale);
}
