// The radio button set: items stack by value with integer item heights, a click selects the
// item under it in one gesture and a click below the last one is unhandled, the glows make
// the selection exclusive, the hovered unselected row glows, and a set too short for its
// items stays inert instead of dividing by zero.

#include <gtest/gtest.h>

#include <memory>

#include "tavrin/gui/radiobutton.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/widget_test_support.h"

namespace
{

using tavrin::UIRadioButtonSet;
using tessix::box2i;
using tessix::IntegerParameter;
using tessix::MouseState;
using tessix::test::kSteps;
using widgettest::Editor;
using widgettest::isOneGesture;
using widgettest::Layers;

void settle(UIRadioButtonSet* set)
{
    for (int i = 0; i < 200; ++i)
        set->animate(1.0 / 60, 0);
}

TEST(RadioButtonSet, ItemsOfFourValuesInAHundredPixels)
{
    // Declared before the editor, so it outlives the set that listens to it.
    std::unique_ptr<IntegerParameter, void (*)(IntegerParameter*)> owned(
        tessix::mallocNew<IntegerParameter>(0, "Items", "", 0, 3, 0),
        [](IntegerParameter* q) { tessix::destroyFree(q); });
    IntegerParameter* p = owned.get();
    Editor ed;
    auto* set = ed.add(tessix::mallocNew<UIRadioButtonSet>(&ed.context(), p),
                       box2i::fromSize(10, 20, 40, 100));
    EXPECT_EQ(set->itemHeight(), 25);
    struct Case
    {
        int y;
        bool handled;
        int value;
    };
    const Case cases[] = {{60, true, 2}, {0, true, 0},    {99, true, 3},  {24, true, 0},
                          {25, true, 1}, {100, false, 1}, {130, false, 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(set->onMouseClick(5, c.y, 0, false, MouseState{}),
                  c.handled ? tessix::Click::startDrag : tessix::Click::unhandled)
            << c.y;
        EXPECT_EQ(p->value(), c.value) << c.y;
    }
}

TEST(RadioButtonSet, SelectionIsExclusiveAndOneGesture)
{
    Editor ed;
    auto* p = ed.param<IntegerParameter>(kSteps); // 0 .. 10, 3
    auto* set = ed.add(tessix::mallocNew<UIRadioButtonSet>(&ed.context(), p),
                       box2i::fromSize(0, 0, 30, 110));
    settle(set);
    for (int item : {7, 0, 10})
    {
        ed.log.events.clear();
        ASSERT_TRUE(ed.press(5, item * 10 + 5));
        ed.release();
        EXPECT_EQ(p->value(), item);
        EXPECT_TRUE(isOneGesture(ed.events("host."), kSteps));
        settle(set);
        for (int i = 0; i <= 10; ++i)
            EXPECT_NEAR(set->glow(i), i == item ? 1.0f : 0.0f, 0.01f) << item << " " << i;
    }
    // A change from the host moves the glow too.
    ed.clearDirty();
    p->setFromHost(p->toNormalized(4));
    EXPECT_FALSE(ed.pullDirty().empty());
    settle(set);
    EXPECT_NEAR(set->glow(4), 1.0f, 0.01f);
    EXPECT_NEAR(set->glow(10), 0.0f, 0.01f);
}

TEST(RadioButtonSet, TheHoveredUnselectedRowGlowsAndTheLightShowsTheSelection)
{
    Editor ed;
    auto* p = ed.param<IntegerParameter>(kSteps);
    auto* set = ed.add(tessix::mallocNew<UIRadioButtonSet>(&ed.context(), p),
                       box2i::fromSize(0, 0, 40, 220)); // items 20 px high
    settle(set);
    ed.root.root->mouseMove(30, 5 * 20 + 3, 0, 0, MouseState{}, false);
    ASSERT_EQ(ed.context().mouseOver, set);
    Layers layers(40, 220);
    layers.render(set, box2i::rectangle(0, 0, 40, 220));
    EXPECT_EQ(layers.d(35, 5 * 20 + 1).a, 30) << "hovered row";
    EXPECT_EQ(layers.d(35, 4 * 20 + 1).a, 0);
    EXPECT_EQ(layers.d(35, 3 * 20 + 1).a, 0) << "selected row";
    // Disc centre: 0.85 x half an item from the left, mid-height; the light is one pixel up.
    const int cx = 8, cy3 = 3 * 20 + 10 - 1, cy4 = 4 * 20 + 10 - 1;
    EXPECT_GT(layers.d(cx, cy3).a, 200) << "selected light";
    EXPECT_LT(layers.d(cx, cy4).a, 40) << "unselected light";
    EXPECT_EQ(layers.m(cx, cy3), (tessix::RGBA{0, 40, 40, 255}));
    EXPECT_GT(layers.z(cx, cy3 + 1), widgettest::kBackDepth) << "raised disc";
    EXPECT_EQ(layers.m(35, 61), widgettest::kBackMaterial);
}

TEST(RadioButtonSet, TooShortForItsItemsIsInert)
{
    Editor ed;
    auto* p = ed.param<IntegerParameter>(kSteps); // 11 items
    for (const box2i box : {box2i::fromSize(0, 0, 40, 10), box2i::fromSize(0, 0, 0, 0)})
    {
        auto* set = ed.add(tessix::mallocNew<UIRadioButtonSet>(&ed.context(), p), box);
        EXPECT_EQ(set->itemHeight(), 0);
        EXPECT_EQ(set->onMouseClick(1, 1, 0, false, MouseState{}), tessix::Click::unhandled);
        Layers layers(40, 10);
        const box2i all[] = {box2i::rectangle(0, 0, 40, 10)};
        set->onDrawPBR(layers.diffuse.toRef(), layers.depth.toRef(), layers.material.toRef(), all);
        EXPECT_TRUE(layers.untouched(0, 0) && layers.untouched(39, 9));
        settle(set);
    }
}

} // namespace
