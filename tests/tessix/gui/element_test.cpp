// Element tree: click, drag, hover, wheel and key routing by z-order as a table of event
// sequences on one tree; dirty marking on move, resize, layer choice and visibility; draw
// lists; cropped drawing; lookup by identifier; the key-to-character table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_support.h"
#include "tessix/gui/element.h"
#include "tessix/window/window.h"

namespace
{

using tessix::box2i;
using tessix::Click;
using tessix::ImageRef;
using tessix::Key;
using tessix::L16;
using tessix::MouseState;
using tessix::OwnedImage;
using tessix::RGBA;
using tessix::UIContext;
using tessix::UIElement;
using tessix::UILayer;
using tessix::Vec;

// Shared by every Recorder, so one string holds the handler calls of a whole tree in the order
// they happened. Tree's constructor clears it.
std::string gLog;

// Entries are separated by single spaces, with none before the first, so expected logs can be
// written as plain sentences.
void note(const std::string& s)
{
    if (!gLog.empty())
        gLog += ' ';
    gLog += s;
}

std::string xy(int x, int y)
{
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Logs every handler call as "<name>:<event>"; the answers are configurable.
class Recorder : public UIElement
{
public:
    Recorder(UIContext* c, uint32_t flags)
        : UIElement(c, flags)
    {
    }

    std::string name = "R";
    Click click = Click::unhandled;
    bool wheel = false;
    bool key = false;
    // In the tree, P sets this to 50: a click at (160, 10) misses P and goes to Pl, while (160,
    // 60) reaches P.
    int topHalfMissing = 0; // contains() declines the top this many rows
    int reflows = 0;

    Click onMouseClick(int x, int y, int, bool, MouseState) override
    {
        note(name + ":click" + xy(x, y));
        return click;
    }
    bool onMouseWheel(int x, int y, int, int, MouseState) override
    {
        note(name + ":wheel" + xy(x, y));
        return wheel;
    }
    void onMouseMove(int x, int y, int, int, MouseState) override
    {
        note(name + ":move" + xy(x, y));
    }
    void onMouseDrag(int x, int y, int, int, MouseState) override
    {
        note(name + ":drag" + xy(x, y));
    }
    void onBeginDrag() override { note(name + ":beginDrag"); }
    void onStopDrag() override { note(name + ":stopDrag"); }
    void onMouseEnter() override { note(name + ":enter"); }
    void onMouseExit() override { note(name + ":exit"); }
    void onFocusEnter() override { note(name + ":focusEnter"); }
    void onFocusExit() override { note(name + ":focusExit"); }
    bool onKeyDown(Key) override
    {
        note(name + ":key");
        return key;
    }
    // Refusing rows here hides the element from routing without changing its bounds. The other
    // checks are left to the base class.
    bool contains(int x, int y) override
    {
        return y >= topHalfMissing && UIElement::contains(x, y);
    }
    // Counts reflow calls. The dirty-marking test shows one per actual change of bounds.
    void reflow() override { ++reflows; }
};

// The routing tree, UI coordinates (root 300 x 300):
//   A  (0,0)-(100,100)      z0 handled          B  (50,50)-(150,150) z0 handled, wheel true
//   P  (150,0)-(250,100)    z5 handled, declines its top 50 rows
//      Pl (150,0)-(250,100) z0 handled          Ph (200,50)-(250,100) z9 handled
//   U  (0,150)-(100,250)    z0 unhandled        Uc (0,150)-(100,250) z-1 handled, wheel true
//   S  (0,150)-(100,250)    z0 handled
//   I  (150,150)-(250,250)  invisible           Ic same box, z1 handled
//   J  (150,150)-(250,250)  z0 handled, key true
//   D1 (250,150)-(300,200)  startDrag           D2 (250,200)-(300,250) startDrag
struct Tree
{
    guitest::StubRoot<Recorder> stub;
    std::vector<Recorder*> all;

    // Every element draws PBR, takes its name as its identifier and is appended to `parent`. `all`
    // keeps creation order, so all[0] is the root and all[1] is A.
    Recorder* add(UIElement* parent, const char* name, box2i b, int z, Click c)
    {
        auto* e = tessix::mallocNew<Recorder>(&stub.context, UIElement::drawsPBRFlag);
        e->name = name;
        e->click = c;
        e->setBounds(b);
        e->setZOrder(z);
        e->setId(name);
        parent->appendChild(e);
        all.push_back(e);
        return e;
    }

    Tree()
    {
        Recorder* r = stub.root;
        r->setBounds(box2i::rectangle(0, 0, 300, 300));
        all.push_back(r);
        add(r, "A", box2i::rectangle(0, 0, 100, 100), 0, Click::handled);
        add(r, "B", box2i::rectangle(50, 50, 150, 150), 0, Click::handled)->wheel = true;
        Recorder* p = add(r, "P", box2i::rectangle(150, 0, 250, 100), 5, Click::handled);
        p->topHalfMissing = 50;
        add(p, "Pl", box2i::rectangle(150, 0, 250, 100), 0, Click::handled);
        add(p, "Ph", box2i::rectangle(200, 50, 250, 100), 9, Click::handled);
        Recorder* u = add(r, "U", box2i::rectangle(0, 150, 100, 250), 0, Click::unhandled);
        add(u, "Uc", box2i::rectangle(0, 150, 100, 250), -1, Click::handled)->wheel = true;
        add(r, "S", box2i::rectangle(0, 150, 100, 250), 0, Click::handled);
        Recorder* i = add(r, "I", box2i::rectangle(150, 150, 250, 250), 0, Click::handled);
        add(i, "Ic", box2i::rectangle(150, 150, 250, 250), 1, Click::handled);
        i->setVisible(false);
        add(r, "J", box2i::rectangle(150, 150, 250, 250), 0, Click::handled)->key = true;
        add(r, "D1", box2i::rectangle(250, 150, 300, 200), 0, Click::startDrag);
        add(r, "D2", box2i::rectangle(250, 200, 300, 250), 0, Click::startDrag);
        gLog.clear();
    }

    // Null prints as "-", matching how the table writes "no element".
    static std::string nameOf(UIElement* e) { return e ? static_cast<Recorder*>(e)->name : "-"; }
};

struct Event
{
    // Moves are sent with a delta of (1, 1), wheels with (0, 1), and key events always press `a`.
    char kind; // 'c' click, 'm' move, 'w' wheel, 'k' key down
    int x = 0, y = 0;
};

// `log` must match gLog exactly. The last three fields name the context's focused, dragged and
// hovered elements once all events have run.
struct RoutingCase
{
    const char* name;
    std::vector<Event> events;
    const char* log;
    const char* focused; // "-" for none
    const char* dragged;
    const char* hovered;
};

class Routing : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P(Routing, Table)
{
    // Each case runs on a freshly built tree, so focus, drag and hover start empty.
    const RoutingCase& c = GetParam();
    Tree t;
    UIElement* root = t.stub.root;
    for (const Event& e : c.events)
    {
        switch (e.kind)
        {
        case 'c':
            root->mouseClick(e.x, e.y, 0, false, MouseState{});
            break;
        case 'm':
            root->mouseMove(e.x, e.y, 1, 1, MouseState{}, false);
            break;
        case 'w':
            root->mouseWheel(e.x, e.y, 0, 1, MouseState{});
            break;
        default:
            root->keyDown(Key::a);
        }
    }
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(Tree::nameOf(t.stub.context.focused), c.focused);
    EXPECT_EQ(Tree::nameOf(t.stub.context.dragged), c.dragged);
    EXPECT_EQ(Tree::nameOf(t.stub.context.mouseOver), c.hovered);
}

// Clicks arrive in element-local coordinates: Ph at (200, 50) sees (210, 60) as (10, 10). Where A
// and B overlap at equal z, A, appended first, wins. U answers unhandled, so its own child Uc is
// never asked, but its sibling S is. When nothing handles a click, only the root hears it and
// focus stays empty. A drag keeps receiving movement outside its bounds: moving to (60, 60)
// reaches D1 as (-190, -90). Keys go in pre-order, invisible elements included, and stop after J,
// the first true answer, so D1 and D2 never see the key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    ::testing::Values(
        RoutingCase{"equalZFirstAppendedWins",
                    {{'c', 60, 60}},
                    "A:click(60,60) A:focusEnter",
                    "A",
                    "-",
                    "-"},
        RoutingCase{"lowerChildAfterParentDeclines",
                    {{'c', 160, 10}},
                    "Pl:click(10,10) Pl:focusEnter",
                    "Pl",
                    "-",
                    "-"},
        RoutingCase{"parentHidesLowerChild",
                    {{'c', 160, 60}},
                    "P:click(10,60) P:focusEnter",
                    "P",
                    "-",
                    "-"},
        RoutingCase{"higherChildBeforeParent",
                    {{'c', 210, 60}},
                    "Ph:click(10,10) Ph:focusEnter",
                    "Ph",
                    "-",
                    "-"},
        RoutingCase{"unhandledHidesOwnChildrenNotSiblings",
                    {{'c', 10, 160}},
                    "U:click(10,10) S:click(10,10) S:focusEnter",
                    "S",
                    "-",
                    "-"},
        RoutingCase{"invisibleSubtreeSkipped",
                    {{'c', 160, 160}},
                    "J:click(10,10) J:focusEnter",
                    "J",
                    "-",
                    "-"},
        RoutingCase{"nothingTakesTheClick", {{'c', 120, 20}}, "R:click(120,20)", "-", "-", "-"},
        RoutingCase{"focusMoves",
                    {{'c', 60, 60}, {'c', 210, 60}},
                    "A:click(60,60) A:focusEnter Ph:click(10,10) A:focusExit Ph:focusEnter",
                    "Ph",
                    "-",
                    "-"},
        RoutingCase{"dragWhileDragging",
                    {{'c', 260, 160}, {'c', 260, 210}},
                    "D1:click(10,10) D1:enter D1:beginDrag D1:focusEnter "
                    "D2:click(10,10) D1:stopDrag D1:exit D2:enter D2:beginDrag D1:focusExit "
                    "D2:focusEnter",
                    "D2",
                    "D2",
                    "D2"},
        RoutingCase{"dragCapturesMovement",
                    {{'c', 260, 160}, {'m', 60, 60}, {'m', 400, -30}},
                    "D1:click(10,10) D1:enter D1:beginDrag D1:focusEnter D1:drag(-190,-90) "
                    "D1:drag(150,-180)",
                    "D1",
                    "D1",
                    "D1"},
        RoutingCase{"hoverByZOrder",
                    {{'m', 60, 60}, {'m', 120, 120}, {'m', 210, 60}, {'m', 160, 160}},
                    "A:enter A:move(60,60) A:exit B:enter B:move(70,70) B:exit Ph:enter "
                    "Ph:move(10,10) Ph:exit J:enter J:move(10,10)",
                    "-",
                    "-",
                    "J"},
        RoutingCase{"hoverFallsToRoot", {{'m', 120, 20}}, "R:enter R:move(120,20)", "-", "-", "R"},
        RoutingCase{"wheelFallsThroughFalseAnswers",
                    {{'w', 60, 60}, {'w', 10, 160}},
                    "A:wheel(60,60) B:wheel(10,10) U:wheel(10,10) Uc:wheel(10,10)",
                    "-",
                    "-",
                    "-"},
        RoutingCase{"keysInChildOrderIgnoringVisibility",
                    {{'k'}},
                    "R:key A:key B:key P:key Pl:key Ph:key U:key Uc:key S:key I:key Ic:key J:key",
                    "-",
                    "-",
                    "-"}),
    [](const auto& info) { return std::string(info.param.name); });

// Empties the list and returns what it held, so each check sees only the marks made since the
// previous pull.
std::vector<box2i> pull(tessix::DirtyRectList& list)
{
    Vec<box2i> out;
    list.pullAllRectangles(out, box2i{});
    return std::vector<box2i>(out.begin(), out.end());
}

// The first setBounds already reflows once. A move marks the old box and the new one separately.
// Growing from (30,30)-(40,40) to (30,30)-(50,45) marks only the new box, which covers both.
// Setting the same box marks nothing and does not reflow.
TEST(DirtyMarking, MoveMarksOldAndNewResizeMarksTheUnionSameBoxNothing)
{
    guitest::StubRoot<Recorder> stub;
    auto* e = tessix::mallocNew<Recorder>(&stub.context, UIElement::drawsPBRFlag);
    stub.root->appendChild(e);
    const box2i a = box2i::rectangle(10, 10, 20, 20);
    e->setBounds(a);
    pull(stub.context.dirtyListPBR);
    EXPECT_EQ(e->reflows, 1);

    const box2i moved = box2i::rectangle(30, 30, 40, 40);
    e->setBounds(moved);
    EXPECT_EQ(pull(stub.context.dirtyListPBR), (std::vector<box2i>{a, moved}));
    EXPECT_EQ(e->reflows, 2);

    const box2i grown = box2i::rectangle(30, 30, 50, 45);
    e->setBounds(grown);
    EXPECT_EQ(pull(stub.context.dirtyListPBR), std::vector<box2i>{grown});
    EXPECT_EQ(e->reflows, 3);

    e->setBounds(grown);
    EXPECT_TRUE(pull(stub.context.dirtyListPBR).empty());
    EXPECT_TRUE(pull(stub.context.dirtyListRaw).empty());
    EXPECT_EQ(e->reflows, 3);
}

TEST(DirtyMarking, LayerAndFlagsChooseTheList)
{
    struct Case
    {
        uint32_t flags;
        UILayer layer;
        bool pbr, raw;
    };
    const uint32_t kRaw = UIElement::drawsRawFlag;
    const uint32_t kPbr = UIElement::drawsPBRFlag;
    // With byFlags, the PBR flag wins when both flags are set, and no flags means no mark. rawOnly
    // always goes to the raw list. allLayers goes to the PBR list only, whatever the flags.
    const Case cases[] = {
        {kPbr, UILayer::byFlags, true, false},        {kRaw, UILayer::byFlags, false, true},
        {kPbr | kRaw, UILayer::byFlags, true, false}, {0, UILayer::byFlags, false, false},
        {kPbr, UILayer::rawOnly, false, true},        {0, UILayer::rawOnly, false, true},
        {kRaw, UILayer::allLayers, true, false},      {0, UILayer::allLayers, true, false},
    };
    for (const Case& c : cases)
    {
        guitest::StubRoot<Recorder> stub;
        auto* e = tessix::mallocNew<Recorder>(&stub.context, c.flags);
        stub.root->appendChild(e);
        e->setBounds(box2i::rectangle(100, 100, 110, 110));
        pull(stub.context.dirtyListPBR);
        pull(stub.context.dirtyListRaw);

        e->setDirty(box2i::rectangle(-5, 2, 3, 4), c.layer); // element coordinates, unclipped
        // The box (-5,2)-(3,4) is shifted by the element's origin (100, 100) to
        // (95,102)-(103,104). It is not clipped to the element's bounds.
        const std::vector<box2i> expected{box2i::rectangle(95, 102, 103, 104)};
        EXPECT_EQ(pull(stub.context.dirtyListPBR), c.pbr ? expected : std::vector<box2i>{})
            << c.flags << " " << int(c.layer);
        EXPECT_EQ(pull(stub.context.dirtyListRaw), c.raw ? expected : std::vector<box2i>{})
            << c.flags << " " << int(c.layer);
    }
}

TEST(DirtyMarking, HidingMarksEachElementWhoseStatusChanges)
{
    guitest::StubRoot<Recorder> stub;
    auto make = [&](box2i b)
    {
        auto* e = tessix::mallocNew<Recorder>(&stub.context, UIElement::drawsPBRFlag);
        e->setBounds(b);
        return e;
    };
    const box2i bv = box2i::rectangle(0, 0, 10, 10);
    const box2i b1 = box2i::rectangle(20, 0, 30, 10);
    const box2i b2 = box2i::rectangle(40, 0, 50, 10);
    Recorder* v = make(bv);
    Recorder* c1 = make(b1);
    Recorder* c2 = make(b2);
    stub.root->appendChild(v);
    v->appendChild(c1);
    v->appendChild(c2);
    c2->setVisible(false);
    pull(stub.context.dirtyListPBR);

    v->setVisible(false);
    // Hiding v marks v and c1. c2 is not marked, because it was already hidden and its status did
    // not change.
    EXPECT_EQ(pull(stub.context.dirtyListPBR), (std::vector<box2i>{bv, b1}));
    EXPECT_FALSE(c1->getVisibilityStatus());
    v->setVisible(false);
    EXPECT_TRUE(pull(stub.context.dirtyListPBR).empty()) << "no change, no mark";
    v->setVisible(true);
    EXPECT_EQ(pull(stub.context.dirtyListPBR), (std::vector<box2i>{bv, b1}));
    EXPECT_FALSE(c2->getVisibilityStatus()) << "its own flag still hides it";

    // A child appended under a hidden parent starts hidden.
    v->setVisible(false);
    Recorder* late = make(b2);
    v->appendChild(late);
    EXPECT_FALSE(late->getVisibilityStatus());
}

TEST(DrawLists, VisibleElementsInPreOrderBothListsForBothFlags)
{
    // The root draws raw, which is why it leads the raw list.
    guitest::StubRoot<Recorder> stub(UIElement::drawsRawFlag);
    const uint32_t kRaw = UIElement::drawsRawFlag;
    const uint32_t kPbr = UIElement::drawsPBRFlag;
    auto add = [&](UIElement* parent, const char* name, uint32_t flags)
    {
        auto* e = tessix::mallocNew<Recorder>(&stub.context, flags);
        e->name = name;
        parent->appendChild(e);
        return e;
    };
    stub.root->name = "root";
    Recorder* a = add(stub.root, "a", kPbr);
    add(a, "a1", kPbr | kRaw);
    Recorder* hidden = add(stub.root, "h", kPbr);
    add(hidden, "h1", kPbr);
    hidden->setVisible(false);
    add(stub.root, "b", kRaw);
    add(stub.root, "n", 0);

    Vec<UIElement*> raw;
    Vec<UIElement*> pbr;
    stub.root->getDrawLists(raw, pbr);
    auto names = [](const Vec<UIElement*>& list)
    {
        std::string s;
        for (UIElement* e : list)
            s += static_cast<Recorder*>(e)->name + " ";
        return s;
    };
    // The hidden subtree h, h1 is absent, and n, which has neither flag, appears in neither list.
    // a1 has both flags and appears in both lists.
    EXPECT_EQ(names(raw), "root a1 b ");
    EXPECT_EQ(names(pbr), "a a1 ");
}

// Records what the cropped drawing hands over.
class CropProbe : public UIElement
{
public:
    using UIElement::UIElement;
    // Counts calls and keeps the last view and the boxes of the last call, so the test can also
    // see that a call was skipped.
    int calls = 0;
    ImageRef<RGBA> view;
    std::vector<box2i> boxes;
    void onDrawRaw(ImageRef<RGBA> raw, std::span<const box2i> dirty) override
    {
        ++calls;
        view = raw;
        boxes.assign(dirty.begin(), dirty.end());
    }
};

TEST(CroppedDrawing, ViewsAreCutToTheLayerAndBoxesAreLocal)
{
    guitest::StubRoot<> stub;
    auto* e = tessix::mallocNew<CropProbe>(&stub.context, UIElement::drawsRawFlag);
    stub.root->appendChild(e);
    // The element (-5,4)-(10,30) cut to the 20 x 20 layer is (0,4)-(10,20). The view therefore
    // starts at scanline 4 and is 10 wide and 16 high.
    e->setBounds(box2i::rectangle(-5, 4, 10, 30));
    OwnedImage<RGBA> layer;
    layer.size(20, 20);

    const box2i areas[] = {box2i::rectangle(0, 0, 3, 3), box2i::rectangle(2, 5, 8, 7),
                           box2i::rectangle(8, 15, 40, 40)};
    e->renderRaw(layer.toRef(), areas);
    ASSERT_EQ(e->calls, 1);
    EXPECT_EQ(e->view.pixels, layer.scanline(4));
    EXPECT_EQ(e->view.w, 10);
    EXPECT_EQ(e->view.h, 16);
    // The boxes are relative to the cut view's origin (0, 4), not the element's origin (-5, 4).
    // (2,5)-(8,7) becomes (2,1)-(8,3). (8,15)-(40,40) is clipped to (8,15)-(10,20), which becomes
    // (8,11)-(10,16). (0,0)-(3,3) misses the view and is dropped.
    EXPECT_EQ(e->boxes,
              (std::vector<box2i>{box2i::rectangle(2, 1, 8, 3), box2i::rectangle(8, 11, 10, 16)}));

    const box2i elsewhere[] = {box2i::rectangle(12, 0, 20, 20)};
    e->renderRaw(layer.toRef(), elsewhere);
    EXPECT_EQ(e->calls, 1) << "no box on the element: no call";
    e->setBounds(box2i::rectangle(25, 0, 30, 5));
    const box2i everything[] = {box2i::rectangle(-100, -100, 100, 100)};
    e->renderRaw(layer.toRef(), everything);
    EXPECT_EQ(e->calls, 1) << "element outside the layer: no call";
}

TEST(CroppedDrawing, DefaultPBRDrawingIsAVisibleCheckerboardInsideTheBoxesOnly)
{
    guitest::StubRoot<> stub;
    auto* e = tessix::mallocNew<UIElement>(&stub.context, UIElement::drawsPBRFlag);
    stub.root->appendChild(e);
    e->setBounds(box2i::rectangle(4, 4, 36, 36));
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;
    diffuse.size(40, 40);
    material.size(40, 40);
    depth.size(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            diffuse.scanline(y)[x] = RGBA{1, 2, 3, 4};
            material.scanline(y)[x] = RGBA{5, 6, 7, 8};
            depth.scanline(y)[x] = L16{9};
        }
    const box2i areas[] = {box2i::rectangle(0, 0, 20, 20)};
    e->renderPBR(diffuse.toRef(), depth.toRef(), material.toRef(), areas);
    // Element-local (x, y) is layer (x + 4, y + 4); the darker squares where bit 3 of x ^ y.
    EXPECT_EQ(diffuse.scanline(4)[4], (RGBA{150, 150, 150, 0}));
    EXPECT_EQ(diffuse.scanline(4)[12], (RGBA{100, 100, 100, 0}));
    EXPECT_EQ(diffuse.scanline(12)[12], (RGBA{150, 150, 150, 0}));
    // Layer pixel (19, 19) lies inside both the element and the dirty box, so depth and material
    // are overwritten there too.
    EXPECT_EQ(depth.scanline(19)[19].l, 15000);
    EXPECT_EQ(material.scanline(19)[19], (RGBA{128, 25, 128, 255}));
    // Row 20 is just past the box (0,0)-(20,20), whose maximum is exclusive.
    EXPECT_EQ(diffuse.scanline(20)[10], (RGBA{1, 2, 3, 4})) << "outside the dirty box";
    EXPECT_EQ(depth.scanline(2)[2].l, 9) << "outside the element";
}

TEST(Tree, LookupByIdentifierAndForgettingDestroyedElements)
{
    Tree t;
    UIElement* root = t.stub.root;
    EXPECT_EQ(Tree::nameOf(root->getElementById("Ic")), "Ic");
    EXPECT_EQ(root->getElementById("nope"), nullptr);
    EXPECT_EQ(root->getElementById(nullptr), nullptr);
    // Pre-order: a later element with the same identifier is not found.
    t.all[1]->setId("B");
    // all[1] is A. Renaming it "B" makes the lookup return A, because A comes before B in
    // pre-order.
    EXPECT_EQ(Tree::nameOf(root->getElementById("B")), "A");
    // A long identifier is cut, not overflowed.
    const std::string longId(100, 'x');
    t.all[1]->setId(longId.c_str());
    // Only the first 63 characters are kept.
    EXPECT_EQ(std::string(t.all[1]->getId()), longId.substr(0, 63));

    // Destroying an element that is focused, dragged and hovered clears those references.
    auto* lone = tessix::mallocNew<Recorder>(&t.stub.context, 0);
    t.stub.context.focused = lone;
    t.stub.context.dragged = lone;
    t.stub.context.mouseOver = lone;
    tessix::destroyFree(lone);
    EXPECT_EQ(t.stub.context.focused, nullptr);
    EXPECT_EQ(t.stub.context.dragged, nullptr);
    EXPECT_EQ(t.stub.context.mouseOver, nullptr);
}

// Counts onAnimate calls. Only elements created with animatedFlag are expected to receive any.
class Animated : public UIElement
{
public:
    using UIElement::UIElement;
    int ticks = 0;
    void onAnimate(double, double) override { ++ticks; }
};

TEST(Tree, AnimateReachesAnimatedElementsVisibleOrNot)
{
    guitest::StubRoot<> stub(0);
    auto* hidden = tessix::mallocNew<Animated>(&stub.context, UIElement::animatedFlag);
    auto* plain = tessix::mallocNew<Animated>(&stub.context, UIElement::drawsPBRFlag);
    auto* deep = tessix::mallocNew<Animated>(&stub.context, UIElement::animatedFlag);
    stub.root->appendChild(hidden);
    stub.root->appendChild(plain);
    plain->appendChild(deep);
    hidden->setVisible(false);
    stub.root->animate(0.015, 1.0);
    EXPECT_EQ(hidden->ticks, 1);
    EXPECT_EQ(plain->ticks, 0);
    EXPECT_EQ(deep->ticks, 1);
}

TEST(Keys, CharacterTable)
{
    struct Case
    {
        Key key;
        uint32_t ch;
    };
    // Letters, digits and space map to their ASCII codes. Enter, escape, arrows, unsupported keys
    // and out-of-range values give 0.
    const Case cases[] = {{Key::space, 32},      {Key::digit0, '0'},  {Key::digit9, '9'},
                          {Key::a, 'a'},         {Key::z, 'z'},       {Key::A, 'A'},
                          {Key::Z, 'Z'},         {Key::backspace, 9}, {Key::del, 127},
                          {Key::enter, 0},       {Key::escape, 0},    {Key::up, 0},
                          {Key::unsupported, 0}, {Key(500), 0},       {Key(-1), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tessix::getCharFromKey(c.key), c.ch) << int(c.key);
    // These pin the numeric values of two enumerators, so reordering the enumeration fails here.
    EXPECT_EQ(int(Key::del), 70);
    EXPECT_EQ(int(Key::Z), 66);
}

} // namespace
