#pragma once
// What the widget tests share: a stub editor root with a UI context, a test client with real
// parameters whose host command is an event log, three PBR layers, and the input sequence the
// window's listener produces (click through the tree, drag events, release).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessix/client/testclient.h"
#include "tessix/core/heap.h"
#include "tessix/gui/gui_test_support.h"

namespace widgettest
{

using tessix::box2i;
using tessix::ImageRef;
using tessix::L16;
using tessix::MouseState;
using tessix::OwnedImage;
using tessix::RGBA;

// What the default `onDrawPBR` paints: an element that forgot to draw shows it.
inline constexpr RGBA kCheckerMaterial{128, 25, 128, 255};
// What the layers hold before a widget draws.
inline constexpr RGBA kBackDiffuse{10, 20, 30, 0};
inline constexpr uint16_t kBackDepth = 1234;
inline constexpr RGBA kBackMaterial{1, 2, 3, 4};

struct Layers
{
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;

    explicit Layers(int w, int h)
    {
        diffuse.size(w, h);
        material.size(w, h);
        depth.size(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                diffuse.toRef().scanline(y)[x] = kBackDiffuse;
                depth.toRef().scanline(y)[x] = L16{kBackDepth};
                material.toRef().scanline(y)[x] = kBackMaterial;
            }
    }

    RGBA& d(int x, int y) { return diffuse.toRef().scanline(y)[x]; }
    uint16_t& z(int x, int y) { return depth.toRef().scanline(y)[x].l; }
    RGBA& m(int x, int y) { return material.toRef().scanline(y)[x]; }

    bool untouched(int x, int y)
    {
        return d(x, y) == kBackDiffuse && z(x, y) == kBackDepth && m(x, y) == kBackMaterial;
    }

    // Draws `e` into the layers over `area` (UI coordinates), as a frame does.
    void render(tessix::UIElement* e, box2i area)
    {
        const box2i areas[] = {area};
        e->renderPBR(diffuse.toRef(), depth.toRef(), material.toRef(), areas);
    }
};

// A stub editor with a test client (parameters of every kind, host command = event log).
struct Editor
{
    tessix::test::TestClient client;
    tessix::test::EventLog log;
    guitest::StubRoot<> root;

    Editor()
    {
        client.setHostCommand(&log);
        root.client = &client;
    }

    tessix::UIContext& context() { return root.context; }

    template <class T> T* param(int index) { return dynamic_cast<T*>(client.param(index)); }

    // Adds a widget to the root at `box` (UI coordinates) and returns it.
    template <class W> W* add(W* widget, box2i box)
    {
        root.root->appendChild(widget);
        widget->setBounds(box);
        return widget;
    }

    // A button press at UI point (x, y), routed through the tree as the window does.
    bool press(int x, int y, int button = 0, bool isDouble = false, MouseState state = {})
    {
        return root.root->mouseClick(x, y, button, isDouble, state);
    }

    // One drag event of the dragged element: the pointer moved by dy to element row y.
    void dragTo(int y, int dy, MouseState state = {})
    {
        ASSERT_NE(context().dragged, nullptr);
        context().dragged->onMouseDrag(0, y, 0, dy, state);
    }

    // The button went up: the drag ends as the window's listener ends it.
    void release()
    {
        if (tessix::UIElement* e = context().dragged)
        {
            e->onStopDrag();
            context().dragged = nullptr;
        }
    }

    // Drags the element under the press point by `pixels` (negative = up), one pixel per
    // event, from element row `y0`, then releases.
    void dragBy(int x, int y, int y0, int pixels, MouseState state = {})
    {
        ASSERT_TRUE(press(x, y));
        int row = y0;
        const int step = pixels < 0 ? -1 : 1;
        for (int i = 0; i != pixels; i += step)
        {
            row += step;
            dragTo(row, step, state);
        }
        release();
    }

    // Empties both dirty lists.
    void clearDirty()
    {
        tessix::Vec<box2i> boxes;
        context().dirtyListPBR.pullAllRectangles(boxes, box2i{});
        context().dirtyListRaw.pullAllRectangles(boxes, box2i{});
    }

    // The boxes on the PBR dirty list (emptied).
    std::vector<box2i> pullDirty()
    {
        tessix::Vec<box2i> boxes;
        context().dirtyListPBR.pullAllRectangles(boxes, box2i{});
        return std::vector<box2i>(boxes.begin(), boxes.end());
    }

    // Events of the log whose text starts with `prefix`.
    std::vector<std::string> events(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& e : log.events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }
};

// True when the host saw exactly one gesture: one begin first, one end last, and only
// automation between them (for parameter `index`).
inline ::testing::AssertionResult isOneGesture(const std::vector<std::string>& hostEvents,
                                               int index)
{
    const std::string begin = "host.begin " + std::to_string(index);
    const std::string end = "host.end " + std::to_string(index);
    const std::string automate = "host.automate " + std::to_string(index) + " ";
    if (hostEvents.size() < 2 || hostEvents.front() != begin || hostEvents.back() != end)
        return ::testing::AssertionFailure() << "not wrapped in one begin/end";
    for (size_t i = 1; i + 1 < hostEvents.size(); ++i)
        if (hostEvents[i].rfind(automate, 0) != 0)
            return ::testing::AssertionFailure() << "unexpected " << hostEvents[i];
    return ::testing::AssertionSuccess();
}

} // namespace widgettest
