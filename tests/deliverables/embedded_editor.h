#pragma once
/// What the tests of the editor inside real LV2 hosts share: finding the editor's window in the
/// server's window tree, the editor's sizes, dragging its resize grip as a hand would, and how
/// close a screenshot is to the editor's layout.

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

// Xlib's macros clash with other headers: it comes last.
#include "support/xhost.h"

namespace embedtest
{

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
inline bool findWindow(TestHost& host, Window window, int w, int h, int originX, int originY,
                       Found& out)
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
inline Window topLevelOf(TestHost& host, Window window, Window root)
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
/// window and the host's window (`topLevel`) have taken this one, and lets go only once they
/// have taken the last: on a loaded machine the editor and the host handle the moves long after
/// they were sent, and a size that is not taken shows at the step where it went wrong. False (with
/// what it saw in `why`) when a size is not taken within the time limit.
inline bool dragGrip(TestHost& host, Window editor, Window topLevel, EditorSize from, EditorSize to,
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
                  std::to_string(inner.height) + " and the host's window " +
                  std::to_string(outer.width) + "x" + std::to_string(outer.height);
    }
    host.release(1);
    return taken;
}

/// How far `shot` is from `reference` scaled to its size: the mean difference of the average
/// colour (0 .. 255 per channel) over a 16 x 16 grid of cells. A picture of the same layout at
/// another scale stays close; a stale picture of another size, or an unfinished one, does not.
inline double layoutDistance(const std::vector<uint32_t>& reference, int refWidth, int refHeight,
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

} // namespace embedtest
