// The private widgets inside a test editor under a real X server (an Xvfb of this program's
// own), with input sent through the server as a user's: the XY pad's drag edits both
// parameters in one pair of gestures and Alt-click resets them, the radio set's clicks select
// exclusively, and the drop-down opens, chooses and closes by mouse and keyboard. The frame
// shows no element that forgot to draw.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sarvello/gfx/assets.h"
#include "tavrin/gui/dropdown.h"
#include "tavrin/gui/radiobutton.h"
#include "tavrin/gui/xycontroller.h"
#include "tessix/client/testclient.h"
#include "tests/tessix/gui/editor_x11_fixture.h"

namespace
{

using guitest::TestEditor;
using tessix::box2i;
using tessix::FloatParameter;
using tessix::IntegerParameter;
using tessix::test::kMode;
using tessix::test::kOctave;
using tessix::test::kReference;
using tessix::test::kShift;
using tessix::test::x11Session;

class X11Environment : public ::testing::Environment
{
public:
    void SetUp() override { tessix::test::startX11(); }
    void TearDown() override { tessix::test::stopX11(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new X11Environment);

// Design boxes at 666 x 638, clear of the test editor's own elements.
constexpr box2i kPad = box2i::fromSize(20, 500, 109, 109);  // travel range 100 px
constexpr box2i kRadio = box2i::fromSize(150, 500, 30, 90); // 3 items of 30 px
constexpr box2i kDrop = box2i::fromSize(420, 520, 120, 90); // 3 rows of 30 px

class PrivateWidgetsOnX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tessix::test::startX11()) << x11Session().error;
        client.setHostCommand(&log);
        auto bytes = sarvello::assets::textFontTtf();
        font = std::make_unique<tessix::Font>(bytes.data(), bytes.size());
        tessix::UIContext* c = editor->getUIContext();
        pad = add(tessix::mallocNew<tavrin::UIXYController>(c, param<FloatParameter>(kShift),
                                                            param<FloatParameter>(kReference)),
                  kPad);
        radio =
            add(tessix::mallocNew<tavrin::UIRadioButtonSet>(c, param<IntegerParameter>(kOctave)),
                kRadio);
        drop = add(
            tessix::mallocNew<tavrin::UIDropdown>(c, param<IntegerParameter>(kMode), font.get()),
            kDrop);
        parent = host().createWindow(700, 660);
        child = guitest::openEditor(*editor, parent);
        ASSERT_NE(child, 0u);
        ASSERT_TRUE(guitest::waitForFrameAfter(*editor, 0));
    }

    void TearDown() override
    {
        editor->closeUI();
        host().destroyWindow(parent);
    }

    template <class T> T* param(int index) { return dynamic_cast<T*>(client.param(index)); }

    template <class W> W* add(W* widget, box2i box)
    {
        editor->appendChild(widget);
        widget->setBounds(box);
        widget->setZOrder(5);
        return widget;
    }

    tessix::test::TestHost& host() { return x11Session().host; }

    // Clicks (button 1) at a point of `box` in design units; the window is at design size.
    void clickAt(box2i box, int x, int y)
    {
        host().moveTo(child, box.min.x + x, box.min.y + y);
        host().click(1);
        host().sync();
    }

    // Host events about parameter `index`, read once the window is closed.
    std::vector<std::string> hostEventsOf(int index)
    {
        std::vector<std::string> out;
        for (const std::string& e : log.events)
            if (e.rfind("host.", 0) == 0 && std::atoi(e.c_str() + e.find(' ') + 1) == index)
                out.push_back(e);
        return out;
    }

    // Order matters: the client and the font outlive the editor's widgets.
    tessix::test::TestClient client;
    tessix::test::EventLog log;
    std::unique_ptr<tessix::Font> font;
    std::unique_ptr<TestEditor> editor = std::make_unique<TestEditor>();
    tavrin::UIXYController* pad = nullptr;
    tavrin::UIRadioButtonSet* radio = nullptr;
    tavrin::UIDropdown* drop = nullptr;
    Window parent = 0;
    Window child = 0;
};

TEST_F(PrivateWidgetsOnX11, PadDragIsOnePairOfGesturesAndAltClickResets)
{
    auto* x = param<FloatParameter>(kShift);
    auto* y = param<FloatParameter>(kReference);
    host().moveTo(child, kPad.min.x + 4, kPad.min.y + 104); // bottom-left of the range
    host().press(1);
    host().moveTo(child, kPad.min.x + 54, kPad.min.y + 54);
    host().moveTo(child, kPad.min.x + 104, kPad.min.y + 4); // top-right
    host().release(1);
    host().sync();
    ASSERT_TRUE(
        guitest::waitUntil([&] { return x->getNormalized() == 1.0 && y->getNormalized() == 1.0; }));

    host().keyDown(XK_Alt_L);
    clickAt(kPad, 30, 80);
    host().keyUp(XK_Alt_L);
    ASSERT_TRUE(guitest::waitUntil([&] { return x->value() == 0.0; }));
    EXPECT_NEAR(y->value(), 440.0, 1e-9);
    ASSERT_TRUE(guitest::settle(*editor));
    const std::vector<uint32_t> rgb = editor->windowRGB();
    EXPECT_LT(guitest::checkerboardShare(rgb, 666, 638), 0.01);
    editor->closeUI();

    // Per parameter: the press's gesture, the drag's gesture, the Alt click's two gestures
    // (its click and its empty drag); the drag's one carries every move.
    for (int index : {kShift, kReference})
    {
        const std::vector<std::string> events = hostEventsOf(index);
        int begins = 0, ends = 0, depth = 0, maxDepth = 0;
        for (const std::string& e : events)
        {
            if (e.rfind("host.begin", 0) == 0)
            {
                ++begins;
                maxDepth = std::max(maxDepth, ++depth);
            }
            else if (e.rfind("host.end", 0) == 0)
            {
                ++ends;
                --depth;
            }
            else
            {
                EXPECT_EQ(depth, 1) << index << ": automation outside a gesture";
            }
        }
        EXPECT_EQ(begins, 4) << index;
        EXPECT_EQ(ends, 4) << index;
        EXPECT_EQ(maxDepth, 1) << index << ": gestures never nest";
    }
}

TEST_F(PrivateWidgetsOnX11, RadioClicksSelectExclusively)
{
    auto* octave = param<IntegerParameter>(kOctave); // -1 .. 1, 0
    clickAt(kRadio, 10, 75);
    ASSERT_TRUE(guitest::waitUntil([&] { return octave->value() == 1; }));
    // Once no frame comes any more, the glides have stopped and the glows can be read.
    ASSERT_TRUE(guitest::settle(*editor));
    EXPECT_GT(radio->glow(2), 0.99f);
    EXPECT_LT(radio->glow(1), 0.01f);
    clickAt(kRadio, 10, 5);
    ASSERT_TRUE(guitest::waitUntil([&] { return octave->value() == -1; }));
    ASSERT_TRUE(guitest::settle(*editor));
    EXPECT_GT(radio->glow(0), 0.99f);
    EXPECT_LT(radio->glow(1), 0.01f);
    EXPECT_LT(radio->glow(2), 0.01f);
    editor->closeUI();
    EXPECT_EQ(hostEventsOf(kOctave),
              (std::vector<std::string>{"host.begin 3", "host.automate 3 1.0000", "host.end 3",
                                        "host.begin 3", "host.automate 3 0.0000", "host.end 3"}));
}

TEST_F(PrivateWidgetsOnX11, DropdownByMouseAndKeyboard)
{
    auto* mode = param<IntegerParameter>(kMode); // 0 .. 2, 1
    clickAt(kDrop, 60, 75);                      // closed: the third row is not there
    clickAt(kDrop, 60, 10);
    ASSERT_TRUE(guitest::waitUntil([&] { return drop->isOpen(); }));
    EXPECT_EQ(mode->value(), 1);
    clickAt(kDrop, 60, 75);
    ASSERT_TRUE(guitest::waitUntil([&] { return !drop->isOpen() && mode->value() == 2; }));

    // The list kept the focus: the keyboard opens it, moves up twice and chooses.
    host().focus(child);
    host().typeKey(XK_Return);
    ASSERT_TRUE(guitest::waitUntil([&] { return drop->isOpen(); }));
    host().typeKey(XK_Up);
    host().typeKey(XK_Up);
    host().typeKey(XK_Return);
    ASSERT_TRUE(guitest::waitUntil([&] { return !drop->isOpen() && mode->value() == 0; }));
    host().typeKey(XK_Down);
    ASSERT_TRUE(guitest::waitUntil([&] { return drop->isOpen(); }));
    host().typeKey(XK_Escape);
    ASSERT_TRUE(guitest::waitUntil([&] { return !drop->isOpen(); }));
    EXPECT_EQ(mode->value(), 0);
    ASSERT_TRUE(guitest::settle(*editor));
    EXPECT_LT(guitest::checkerboardShare(editor->windowRGB(), 666, 638), 0.01);
}

} // namespace
