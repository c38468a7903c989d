// The editor's scale selector, on the effect's real parameters with a recording host: scales
// written as twelve gestures in parameter order from the root (checked against every root and
// both scales); click sequences that write nothing; dirty marks only for visible changes;
// the tab that lets clicks through to the keyboard, routed through an editor-like tree; focus
// loss closing the pop-up; drawing at scale 1.0 and 2.0.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor_test_support.h"
#include "sarvello/gfx/assets.h"
#include "sarvello/keyboard.h"
#include "sarvello/scaleselection.h"
#include "tessix/graphics/font.h"

namespace
{

using editortest::gesture;
using editortest::notes;
using sarvello::Keyboard;
using sarvello::UIScaleSelectionControl;
using tessix::box2i;
using tessix::Click;
using tessix::MouseState;
using tessix::OwnedImage;
using tessix::RGBA;
using tessix::UIContext;
using tessix::UIElement;
using tessix::UILayer;
using tessix::Vec;

// Indices of the two scale buttons, passed to setSelectedScale and used by clickScale to choose a
// button.
constexpr int kMajor = UIScaleSelectionControl::kMajor;
constexpr int kMinor = UIScaleSelectionControl::kMinor;

// Counts the control's whole-element marks.
class CountingControl final : public UIScaleSelectionControl
{
public:
    using UIScaleSelectionControl::UIScaleSelectionControl;
    // Counts each whole-element dirty mark, then forwards it so the control's own redraw still
    // happens.
    void setDirtyWhole(UILayer layer = UILayer::byFlags) override
    {
        ++dirties;
        UIScaleSelectionControl::setDirtyWhole(layer);
    }
    int dirties = 0;
};

// An element that takes every click (and so the focus).
class FocusTaker final : public UIElement
{
public:
    FocusTaker(UIContext* c, uint32_t flags)
        : UIElement(c, flags)
    {
    }
    // Reporting every click as handled lets this element take the click and the focus away from
    // the control.
    Click onMouseClick(int, int, int, bool, MouseState) override { return Click::handled; }
};

tessix::Font& textFont()
{
    // A function-local static, so the font is parsed from the embedded asset once and shared by
    // every test.
    static tessix::Font font(sarvello::assets::textFontTtf().data(),
                             sarvello::assets::textFontTtf().size());
    return font;
}

class ScaleSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The control works on the fixture's allow switches. The bounds give it its design size,
        // and the count is reset so each test sees only its own marks.
        control = tessix::mallocNew<CountingControl>(&root.context, fx.allowSpan(), textFont());
        root.root->appendChild(control);
        control->setBounds(box2i::rectangle(0, 0, 262, 119));
        control->dirties = 0;
    }

    void click(const box2i& b)
    {
        // Clicks the centre of a box given in the control's own coordinates, with button 0 and no
        // modifiers.
        control->onMouseClick((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, 0, false,
                              MouseState{});
    }
    void clickNote(int note) { click(control->noteButton(note)); }
    void clickScale(int scale)
    {
        click(scale == kMajor ? control->majorButton() : control->minorButton());
    }

    // The gestures of a scale write: twelve, in parameter order from the root.
    std::vector<std::string> scaleTrace(int root, uint32_t mask)
    {
        // Each switch contributes the steps of one gesture. The tests expect 36 steps for a whole
        // scale, so each gesture records three.
        std::vector<std::string> t;
        for (int i = 0; i < 12; ++i)
        {
            // Wraps past B, so a root of 2 visits D through B and then C and C#.
            const int note = (root + i) % 12;
            // Bit note of the mask tells whether the expected gesture turns that switch on or off.
            for (const std::string& step : gesture(note, (mask >> note) & 1u))
                t.push_back(step);
        }
        return t;
    }

    // The fixture's host records every gesture step in trace, and mask reads the twelve switches
    // back as bits.
    editortest::ClientFixture fx;
    guitest::StubRoot<> root;
    CountingControl* control = nullptr;
};

TEST_F(ScaleSelectionTest, DMinorThenDMajor)
{
    const uint32_t dMinor = notes({2, 4, 5, 7, 9, 10, 0});
    const uint32_t dMajor = notes({2, 4, 6, 7, 9, 11, 1});
    // Local point (5, 90) lies inside the closed tab, so this click opens the pop-up.
    control->onMouseClick(5, 90, 0, false, MouseState{}); // the tab
    ASSERT_TRUE(control->isOpened());
    clickNote(2);
    EXPECT_TRUE(fx.host.trace.empty()) << "a root alone writes nothing";
    clickScale(kMinor);
    EXPECT_EQ(fx.mask(), dMinor);
    EXPECT_EQ(fx.host.trace, scaleTrace(2, dMinor));
    // The first recorded step must be the first step of the gesture on D's own switch.
    EXPECT_EQ(fx.host.trace.front(), "b24") << "the root's switch comes first";
    // Cleared so the Major write is compared on its own.
    fx.host.trace.clear();
    // Root D stays selected, so choosing the other scale rewrites all twelve switches at once.
    clickScale(kMajor);
    EXPECT_EQ(fx.mask(), dMajor);
    EXPECT_EQ(fx.host.trace, scaleTrace(2, dMajor));
    // After the writes no switch may report a nonzero edit count, so each gesture the control
    // began was also ended.
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(fx.allow(k)->editCount(), 0);
}

TEST_F(ScaleSelectionTest, EveryRootAndScaleMatchesTheEffectsScales)
{
    control->setOpened(true);
    for (int scale : {kMajor, kMinor})
        for (int rootNote = 0; rootNote < 12; ++rootNote)
        {
            bool allowed[12];
            // The effect's own scale table is the reference, so the control and the effect cannot
            // disagree on any root.
            sarvello::scaleNotes(rootNote, scale == kMinor, allowed);
            uint32_t expected = 0;
            for (int k = 0; k < 12; ++k)
                expected |= allowed[k] ? 1u << k : 0u;
            // XOR with 0xFFF inverts the twelve low bits, so every switch has to change and shows
            // up in the trace.
            fx.setMask(expected ^ 0xFFFu); // the opposite, so every switch must move
            // Closing forgets the previous choice, so each case starts with no root and no scale
            // selected.
            control->setOpened(false);
            control->setOpened(true);
            // The scale is chosen before the root here, the reverse of DMinorThenDMajor, and the
            // write must still happen.
            clickScale(scale);
            clickNote(rootNote);
            EXPECT_EQ(fx.mask(), expected) << "root " << rootNote << " scale " << scale;
            EXPECT_EQ(fx.host.trace, scaleTrace(rootNote, expected));
        }
}

struct Sequence
{
    const char* name;
    std::vector<std::pair<char, int>> clicks; // 'n' note, 's' scale
    std::vector<int> writeRoots;              // roots of the scale writes, in order
    // The switch mask expected once every click in the sequence has been made.
    uint32_t after;
};

TEST_F(ScaleSelectionTest, WritesOnlyWhenRootAndScaleAreBothChosen)
{
    // C, C# and D together form neither scale, so any write shows up in the mask.
    const uint32_t start = notes({0, 1, 2});
    const Sequence cases[] = {
        {"root only", {{'n', 5}}, {}, start},
        {"scale only", {{'s', kMinor}}, {}, start},
        {"scale, then root", {{'s', kMinor}, {'n', 4}}, {4}, notes({4, 6, 7, 9, 11, 0, 2})},
        {"root deselected, other scale writes nothing",
         {{'n', 2}, {'s', kMinor}, {'n', 2}, {'s', kMajor}},
         {2},
         notes({2, 4, 5, 7, 9, 10, 0})},
        {"root deselected, then a new root writes",
         {{'n', 2}, {'s', kMinor}, {'n', 2}, {'s', kMajor}, {'n', 5}},
         {2, 5},
         notes({5, 7, 9, 10, 0, 2, 4})},
        {"scale deselected, other root writes nothing",
         {{'n', 9}, {'s', kMinor}, {'s', kMinor}, {'n', 0}},
         {9},
         notes({9, 11, 0, 2, 4, 5, 7})},
        {"another root rewrites",
         {{'n', 0}, {'s', kMajor}, {'n', 7}},
         {0, 7},
         notes({7, 9, 11, 0, 2, 4, 6})},
    };
    for (const Sequence& c : cases)
    {
        SCOPED_TRACE(c.name);
        fx.setMask(start);
        control->setOpened(false);
        control->setOpened(true);
        for (auto [kind, value] : c.clicks)
            kind == 'n' ? clickNote(value) : clickScale(value);
        EXPECT_EQ(fx.mask(), c.after);
        // Each scale write records 36 steps, twelve switches times three steps per gesture.
        EXPECT_EQ(fx.host.trace.size(), c.writeRoots.size() * 36u);
        // Each write starts with the root's own switch.
        for (size_t i = 0; i < c.writeRoots.size() && 36 * i < fx.host.trace.size(); ++i)
        {
            EXPECT_EQ(fx.host.trace[36 * i], gesture(c.writeRoots[i], true).front());
        }
    }
}

TEST_F(ScaleSelectionTest, MarksDirtyOnlyForVisibleChanges)
{
    struct Step
    {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        void (*action)(CountingControl*);
        int dirties;
    };
    // Each step lists how many whole-element marks it should cause. Repeated or out-of-range
    // changes (note 12, note -7, scale 2) cause none, and hovering marks only when the hovered
    // item changes.
    const Step steps[] = {
        {"close while closed", [](CountingControl* c) { c->setOpened(false); }, 0},
        {"enter while closed (tab lights)", [](CountingControl* c) { c->onMouseEnter(); }, 1},
        {"open", [](CountingControl* c) { c->setOpened(true); }, 1},
        {"open again", [](CountingControl* c) { c->setOpened(true); }, 0},
        {"enter while opened", [](CountingControl* c) { c->onMouseEnter(); }, 0},
        {"select D", [](CountingControl* c) { c->setSelectedNote(2); }, 1},
        {"deselect D", [](CountingControl* c) { c->setSelectedNote(2); }, 1},
        {"deselect nothing", [](CountingControl* c) { c->setSelectedNote(-1); }, 0},
        {"note out of range", [](CountingControl* c) { c->setSelectedNote(12); }, 0},
        {"negative note", [](CountingControl* c) { c->setSelectedNote(-7); }, 0},
        {"select Minor", [](CountingControl* c) { c->setSelectedScale(kMinor); }, 1},
        {"deselect Minor", [](CountingControl* c) { c->setSelectedScale(kMinor); }, 1},
        {"scale out of range", [](CountingControl* c) { c->setSelectedScale(2); }, 0},
        {"hover E", [](CountingControl* c) { c->onMouseMove(96, 93, 0, 0, {}); }, 1},
        {"hover E again", [](CountingControl* c) { c->onMouseMove(97, 93, 1, 0, {}); }, 0},
        {"hover nothing", [](CountingControl* c) { c->onMouseMove(250, 5, 0, 0, {}); }, 1},
        {"hover nothing again", [](CountingControl* c) { c->onMouseMove(251, 5, 0, 0, {}); }, 0},
        {"exit without hover", [](CountingControl* c) { c->onMouseExit(); }, 0},
        {"hover Major", [](CountingControl* c) { c->onMouseMove(40, 20, 0, 0, {}); }, 1},
        {"exit with hover", [](CountingControl* c) { c->onMouseExit(); }, 1},
        {"select G and Major",
         [](CountingControl* c)
         {
             // Two separate marks, one per selection, and together they write G major, which is
             // checked after the loop.
             c->setSelectedNote(7);
             c->setSelectedScale(kMajor);
         },
         2},
        {"focus leaves", [](CountingControl* c) { c->onFocusExit(); }, 1},
        {"focus leaves again", [](CountingControl* c) { c->onFocusExit(); }, 0},
        {"move while closed", [](CountingControl* c) { c->onMouseMove(96, 93, 0, 0, {}); }, 0},
    };
    for (const Step& s : steps)
    {
        // Reset before every step so each count belongs to that action alone.
        control->dirties = 0;
        s.action(control);
        EXPECT_EQ(control->dirties, s.dirties) << s.name;
    }
    // Closing forgot the choice but kept what was written.
    EXPECT_FALSE(control->isOpened());
    // Losing the focus cleared the root, the scale and the hover, but left the G major switches as
    // written.
    EXPECT_EQ(control->selectedNote(), -1);
    EXPECT_EQ(control->selectedScale(), -1);
    EXPECT_EQ(control->hoveredNote(), -1);
    EXPECT_EQ(fx.mask(), notes({7, 9, 11, 0, 2, 4, 6}));
}

TEST_F(ScaleSelectionTest, ClosedOnlyTheTabIsTheControlsAtEverySize)
{
    for (float s : {0.75f, 1.0f, 2.0f})
    {
        SCOPED_TRACE(s);
        // The editor's design rectangle for the control, scaled by s like the other editor
        // elements.
        const box2i box = editortest::scaledBox(183, 519, 445, 638, s);
        control->setBounds(box);
        const box2i tab = editortest::scaledBox(0, 77, 20, 101, s);
        control->setOpened(false);
        // The scan runs one pixel beyond every edge, so hit-testing outside the bounds is checked
        // too.
        for (int y = -1; y <= box.height(); ++y)
            for (int x = -1; x <= box.width(); ++x)
            {
                ASSERT_EQ(control->contains(x, y), tab.contains(x, y)) << x << "," << y;
            }
        control->setOpened(true);
        // Opened, the whole bounds count as the control's: both corners are inside, and one pixel
        // past the right or left edge is outside.
        EXPECT_TRUE(control->contains(0, 0));
        EXPECT_TRUE(control->contains(box.width() - 1, box.height() - 1));
        EXPECT_FALSE(control->contains(box.width(), 0));
        EXPECT_FALSE(control->contains(-1, 5));
    }
    control->setBounds(box2i::rectangle(0, 0, 262, 119));
    // At design size C sits on the lower row and C# on the upper row; A# and B follow the same
    // pattern at the right end.
    EXPECT_EQ(control->noteButton(0), box2i::rectangle(14, 78, 43, 108));
    EXPECT_EQ(control->noteButton(1), box2i::rectangle(31, 44, 60, 74));
    EXPECT_EQ(control->noteButton(10), box2i::rectangle(201, 44, 230, 74));
    EXPECT_EQ(control->noteButton(11), box2i::rectangle(218, 78, 248, 108));
    // The two scale buttons sit side by side along the top edge, above the note rows.
    EXPECT_EQ(control->majorButton(), box2i::rectangle(14, 8, 74, 34));
    EXPECT_EQ(control->minorButton(), box2i::rectangle(79, 8, 139, 34));
}

// The editor's arrangement: the keyboard, then the control above it (z-order 1), and another
// element that takes clicks.
class EditorTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The keyboard works on the same allow switches as the control, so writes from either show
        // up in the same host trace.
        keyboard = tessix::mallocNew<Keyboard>(
            &root.context, fx.client->param(sarvello::kParamSnapRange), fx.allowSpan());
        root.root->appendChild(keyboard);
        keyboard->setBounds(box2i::rectangle(207, 519, 445, 634));
        control = tessix::mallocNew<CountingControl>(&root.context, fx.allowSpan(), textFont());
        root.root->appendChild(control);
        // Z-order 1 puts the control above the keyboard where their bounds overlap, so it is
        // hit-tested first.
        control->setZOrder(1);
        control->setBounds(box2i::rectangle(183, 519, 445, 638));
        other = tessix::mallocNew<FocusTaker>(&root.context, 0u);
        root.root->appendChild(other);
        // Placed at the top left, away from both the keyboard and the control.
        other->setBounds(box2i::rectangle(0, 0, 100, 100));
    }
    bool clickAt(int x, int y, int button = 0)
    {
        // Returns whether any element in the tree handled the click.
        return root.root->mouseClick(x, y, button, false, MouseState{});
    }

    editortest::ClientFixture fx;
    guitest::StubRoot<> root;
    Keyboard* keyboard = nullptr;
    CountingControl* control = nullptr;
    FocusTaker* other = nullptr;
};

TEST_F(EditorTreeTest, ClicksReachTheKeyboardUntilThePopUpOpens)
{
    // Closed, (215, 610) is the keyboard's C: "Allow C" (port 22) goes to 0.
    ASSERT_TRUE(clickAt(215, 610));
    // The keyboard's click turns C off with a single gesture.
    EXPECT_EQ(fx.host.trace, gesture(0, false));
    EXPECT_FALSE(control->isOpened());
    // Design point (30, 90) of the control, closed: the keyboard's C again.
    fx.host.trace.clear();
    // Point (30, 90) lies in the control's bounds but outside the closed tab, so the click falls
    // through to the keyboard and turns C back on.
    ASSERT_TRUE(clickAt(183 + 30, 519 + 90));
    EXPECT_EQ(fx.host.trace, gesture(0, true));
    // The tab opens the pop-up, which takes the focus and every click over the keyboard.
    fx.host.trace.clear();
    // Local point (7, 86) is inside the tab, so the control opens and takes the focus.
    ASSERT_TRUE(clickAt(190, 605));
    EXPECT_TRUE(control->isOpened());
    EXPECT_EQ(root.context.focused, control);
    ASSERT_TRUE(clickAt(215, 610)); // now the C button
    EXPECT_EQ(control->selectedNote(), 0);
    EXPECT_TRUE(fx.host.trace.empty());
    // Local point (109, 21) is on the Minor button; with C already chosen, this writes C minor.
    ASSERT_TRUE(clickAt(183 + 109, 519 + 21)); // "Minor"
    EXPECT_EQ(fx.mask(), notes({0, 2, 3, 5, 7, 8, 10}));
    // Another element takes the focus: the pop-up closes, the switches stay.
    ASSERT_TRUE(clickAt(50, 50));
    EXPECT_FALSE(control->isOpened());
    EXPECT_EQ(control->selectedNote(), -1);
    EXPECT_EQ(fx.mask(), notes({0, 2, 3, 5, 7, 8, 10}));
    // Closed again, the keyboard is reachable: a right click on E inverts the others.
    fx.host.trace.clear();
    // Right button 1 at the keyboard's E. C minor turns into {1, 6, 9, 11}: the eleven other
    // switches are inverted and E stays off.
    ASSERT_TRUE(clickAt(207 + 80, 519 + 100, 1));
    EXPECT_EQ(fx.mask(), notes({1, 6, 9, 11}));
    // Eleven switches change, each with three recorded steps, giving 33.
    EXPECT_EQ(fx.host.trace.size(), 33u);
}

// The canvas blends its solid fills, which may leave a channel one step off the colour.
::testing::AssertionResult nearColor(RGBA actual, RGBA expected)
{
    // Walks the four channels starting from r and allows a difference of one step in each.
    for (int c = 0; c < 4; ++c)
        if (std::abs(int((&actual.r)[c]) - int((&expected.r)[c])) > 1)
            return ::testing::AssertionFailure()
                   << "(" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ","
                   << int(actual.a) << ")";
    return ::testing::AssertionSuccess();
}

// Draws the control alone into a raw layer of the editor's size at scale s.
struct RawLayer
{
    explicit RawLayer(float s)
    {
        // The editor's 666 by 638 design size, scaled by s and truncated to whole pixels.
        w = static_cast<int>(666 * s);
        h = static_cast<int>(638 * s);
        image.size(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.scanline(y)[x] = kBackground;
    }
    RGBA at(int x, int y) const { return image.scanline(y)[x]; }
    static constexpr RGBA kBackground{1, 2, 3, 4};
    OwnedImage<RGBA> image;
    int w = 0, h = 0;
};

TEST_F(ScaleSelectionTest, ClosedDrawsOnlyTheTabIconInItsHoverColour)
{
    for (float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE(s);
        const box2i box = editortest::scaledBox(183, 519, 445, 638, s);
        control->setBounds(box);
        const box2i areas[] = {box};
        // tabBox is in the control's coordinates, so it is shifted into layer coordinates by the
        // control's origin.
        const box2i tab = control->tabBox().translate(box.min);
        for (bool hovered : {false, true})
        {
            // The context's mouseOver is what the control checks to pick between the normal and
            // the hover icon colour.
            root.context.mouseOver = hovered ? control : nullptr;
            RawLayer layer(s);
            control->renderRaw(layer.image.toRef(), areas);
            int icon = 0, exact = 0;
            const RGBA color = hovered ? UIScaleSelectionControl::kIconHoverColor
                                       : UIScaleSelectionControl::kIconColor;
            for (int y = 0; y < layer.h; ++y)
                for (int x = 0; x < layer.w; ++x)
                {
                    if (layer.at(x, y) == RawLayer::kBackground)
                        continue;
                    ASSERT_TRUE(tab.contains(x, y))
                        << "icon pixel outside the tab " << x << "," << y;
                    ++icon;
                    exact += nearColor(layer.at(x, y), color) ? 1 : 0;
                }
            // Scaled by s squared because the area grows with the scale: at 2.0 the icon needs
            // more than 400 pixels, yet it must cover less than three quarters of the tab.
            EXPECT_GT(icon, 100 * s * s);
            EXPECT_LT(icon, tab.area() * 3 / 4);
            // Blended edges differ from the fill colour, so only a share of the pixels is required
            // to match it.
            EXPECT_GT(exact, 15 * s * s) << "the icon's colour follows the hover";
        }
        root.context.mouseOver = nullptr;
    }
}

TEST_F(ScaleSelectionTest, OpenedDrawsThePopUpButtonsAndLabels)
{
    ASSERT_TRUE(textFont().isValid());
    for (float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE(s);
        const box2i box = editortest::scaledBox(183, 519, 445, 638, s);
        control->setBounds(box);
        control->setOpened(true);
        control->setSelectedNote(2);
        control->setSelectedScale(kMinor);
        const box2i e = control->noteButton(4);
        // Moving to the top middle of the E button makes it hovered without touching the buttons
        // nearby.
        control->onMouseMove((e.min.x + e.max.x) / 2, e.min.y + 2, 0, 0, MouseState{});
        ASSERT_EQ(control->hoveredNote(), 4);
        RawLayer layer(s);
        const box2i areas[] = {box};
        control->renderRaw(layer.image.toRef(), areas);
        // The pop-up covers the whole element and nothing else.
        for (int y = 0; y < layer.h; ++y)
            for (int x = 0; x < layer.w; ++x)
            {
                // A pixel is drawn exactly where it lies inside the control's bounds.
                ASSERT_EQ(layer.at(x, y) == RawLayer::kBackground, !box.contains(x, y))
                    << x << "," << y;
            }
        auto corner = [&](const box2i& b)
        { return layer.at(box.min.x + b.min.x + 1, box.min.y + b.min.y + 1); };
        using C = UIScaleSelectionControl;
        EXPECT_TRUE(nearColor(layer.at(box.min.x + 1, box.min.y + 1), C::kPopupColor));
        EXPECT_TRUE(nearColor(corner(control->noteButton(2)), C::kButtonSelectedColor));
        EXPECT_TRUE(nearColor(corner(control->minorButton()), C::kButtonSelectedColor));
        EXPECT_TRUE(nearColor(corner(control->noteButton(4)), C::kButtonHoverColor));
        EXPECT_TRUE(nearColor(corner(control->noteButton(0)), C::kButtonColor));
        EXPECT_TRUE(nearColor(corner(control->majorButton()), C::kButtonColor));
        // Every label is drawn: light pixels inside each button.
        for (int k = 0; k < 14; ++k)
        {
            // Indices 0 to 11 are the notes, 12 is Major and 13 is Minor.
            const box2i b = (k < 12    ? control->noteButton(k)
                             : k == 12 ? control->majorButton()
                                       : control->minorButton())
                                .translate(box.min);
            int light = 0;
            for (int y = b.min.y; y < b.max.y; ++y)
                for (int x = b.min.x; x < b.max.x; ++x)
                    light += layer.at(x, y).g > 200;
            EXPECT_GT(light, 6 * s * s) << "button " << k;
        }
        // Closed again so the next scale starts from the closed state.
        control->setOpened(false);
    }
}

TEST_F(ScaleSelectionTest, DegenerateSizesNeitherCrashNorDrawOutside)
{
    // An empty box, a one-pixel box and two thin boxes, far below the design size.
    for (box2i box : {box2i::rectangle(5, 5, 5, 5), box2i::rectangle(5, 5, 6, 6),
                      box2i::rectangle(5, 5, 30, 7), box2i::rectangle(5, 5, 7, 40)})
    {
        control->setBounds(box);
        for (bool opened : {false, true})
        {
            control->setOpened(opened);
            // Every point, including one past each edge, is hovered, and the ones the control
            // contains are also clicked.
            for (int y = -1; y <= box.height(); ++y)
                for (int x = -1; x <= box.width(); ++x)
                {
                    control->onMouseMove(x, y, 0, 0, MouseState{});
                    if (control->contains(x, y))
                        control->onMouseClick(x, y, 0, false, MouseState{});
                }
            OwnedImage<RGBA> layer;
            // A 48 by 48 layer is larger than every test box, so drawing outside the bounds would
            // change a background pixel.
            layer.size(48, 48);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x)
                    layer.scanline(y)[x] = RawLayer::kBackground;
            const box2i areas[] = {box2i::rectangle(0, 0, 48, 48)};
            control->renderRaw(layer.toRef(), areas);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x)
                {
                    if (!box.contains(x, y))
                    {
                        ASSERT_EQ(layer.scanline(y)[x], RawLayer::kBackground) << x << "," << y;
                    }
                }
        }
    }
}

} // namespace
