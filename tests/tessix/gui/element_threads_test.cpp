// An element's box under ThreadSanitizer: this thread moves and resizes an element back and
// forth between two far-apart boxes, as a window's resize does, while another thread marks it
// dirty, as a parameter listener on the audio or host thread does. Every dirty pixel must lie
// in one of the two boxes: a mark never takes the corner of one box with the size of the other.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "gui_test_support.h"
#include "tessix/core/heap.h"
#include "tessix/core/thread.h"
#include "tessix/gui/element.h"

namespace
{

using tessix::box2i;
using tessix::UIElement;

struct Marker
{
    UIElement* element = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> marks{0};

    static void run(void* self) { static_cast<Marker*>(self)->loop(); }

    void loop()
    {
        while (!stop.load(std::memory_order_acquire))
        {
            element->setDirtyWhole();
            element->setDirty(box2i::rectangle(1, 1, 3, 3));
            marks.fetch_add(1, std::memory_order_release);
        }
    }
};

TEST(ElementThreads, MarksFromAnotherThreadSeeWholeBoxes)
{
    guitest::StubRoot<> root;
    auto* element = tessix::mallocNew<UIElement>(&root.context, UIElement::drawsRawFlag);
    root.root->appendChild(element);
    // A mix of the small box's corner with the big box's size covers (0, 0)-(200, 200), far
    // outside both.
    const box2i boxes[2] = {box2i::rectangle(0, 0, 8, 8), box2i::rectangle(200, 200, 400, 400)};
    element->setBounds(boxes[0]);

    Marker marker;
    marker.element = element;
    tessix::Thread thread;
    thread.start(&Marker::run, &marker);
    tessix::Vec<box2i> dirty;
    const box2i whole = box2i::rectangle(0, 0, 1332, 1276);
    // Enough moves to overlap the other thread's marks many times, however it is scheduled.
    for (int i = 0; i < 4000 || marker.marks.load(std::memory_order_acquire) < 200; ++i)
    {
        element->setBounds(boxes[(i + 1) & 1]);
        if (i % 64 == 0)
            root.context.dirtyListRaw.pullAllRectangles(dirty, whole);
    }
    marker.stop.store(true, std::memory_order_release);
    thread.join();
    root.context.dirtyListRaw.pullAllRectangles(dirty, whole);

    ASSERT_FALSE(dirty.isEmpty());
    for (const box2i& r : dirty)
    {
        const bool inSmall = r.intersection(boxes[0]) == r;
        const bool inBig = r.intersection(boxes[1]) == r;
        EXPECT_TRUE(inSmall || inBig) << r.min.x << "," << r.min.y << " - " << r.max.x << ","
                                      << r.max.y;
    }
}

} // namespace
