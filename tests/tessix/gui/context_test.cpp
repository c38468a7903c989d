// UI context: sizes read from the root, resize requests through client and window, snapping,
// resizability, user pointers and lookup by identifier.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_support.h"
#include "tessix/client/graphics.h"
#include "tessix/gui/context.h"
#include "tessix/window/window.h"

namespace
{

using tessix::box2i;
using tessix::PluginFormat;
using tessix::UIElement;

// Stands in for the host. Each resize request is appended to the shared log as "client WxH", and
// the answer is whatever `accept` holds. `format` is what the context sees as the plugin format.
// `log` must point to a vector before any request is made.
class FakeClient : public tessix::IClient
{
public:
    bool accept = false;
    PluginFormat format = PluginFormat::lv2;
    std::vector<std::string>* log = nullptr;
    bool requestResize(int w, int h) override
    {
        log->push_back("client " + std::to_string(w) + "x" + std::to_string(h));
        return accept;
    }
    tessix::DAW getDAW() override { return tessix::DAW{}; }
    PluginFormat getPluginFormat() override { return format; }
};

// Stands in for the native window. Each resize request is logged as "window WxH", with " +parent"
// added when the parent is to be resized too. The answer is `accept`.
class FakeWindow : public tessix::IWindow
{
public:
    bool accept = false;
    std::vector<std::string>* log = nullptr;
    void waitEventAndDispatch() override {}
    bool terminated() override { return false; }
    uint32_t getTimeMs() override { return 0; }
    void* systemHandle() override { return nullptr; }
    bool requestResize(int w, int h, bool alsoParent) override
    {
        log->push_back("window " + std::to_string(w) + "x" + std::to_string(h) +
                       (alsoParent ? " +parent" : ""));
        return accept;
    }
};

// The default size comes out as 666 x 638, while the user area is 833 x 798. The default is
// therefore not read from the user area. The logical and physical sizes both equal the window
// size, because the scales are 1.
TEST(UIContext, SizesComeFromTheRoot)
{
    guitest::StubRoot<> stub;
    stub.userWidth = 833;
    stub.userHeight = 798;
    stub.windowWidth = 1000;
    stub.windowHeight = 900;
    tessix::IUIContext& c = stub.context;
    int w = 0, h = 0;
    c.getDefaultUISizeInPixels(&w, &h);
    EXPECT_EQ(w, 666);
    EXPECT_EQ(h, 638);
    EXPECT_EQ(c.getDefaultUIWidth(), 666);
    EXPECT_EQ(c.getDefaultUIHeight(), 638);
    c.getUISizeInPixelsUser(&w, &h);
    // Packing width and height as w * 10000 + h checks both in one expectation. This holds only
    // while h stays below 10000.
    EXPECT_EQ(w * 10000 + h, 833 * 10000 + 798);
    c.getUISizeInPixelsLogical(&w, &h);
    EXPECT_EQ(w * 10000 + h, 1000 * 10000 + 900);
    c.getUISizeInPixelsPhysical(&w, &h);
    EXPECT_EQ(w * 10000 + h, 1000 * 10000 + 900);
    EXPECT_EQ(c.getUIScale(), 1.0f);
    EXPECT_EQ(c.getUserScale(), 1.0f);
    EXPECT_EQ(c.globalImageResizer(), &stub.context.globalResizer);

    w = 700;
    h = 700;
    // A request of 700 x 700 comes back as 666 x 638, the nearest size the stub root's constraints
    // allow.
    c.getUINearestValidSize(&w, &h);
    EXPECT_EQ(w * 10000 + h, 666 * 10000 + 638);
}

// One row of the table: the requested size, whether a client and a window exist and whether each
// accepts, the plugin format, the expected result, and the calls expected in the shared log, in
// order.
struct ResizeCase
{
    const char* name;
    int w, h;
    bool hasClient, clientAccepts;
    PluginFormat format;
    bool hasWindow, windowAccepts;
    bool result;
    std::vector<std::string> calls;
};

class RequestUIResize : public ::testing::TestWithParam<ResizeCase>
{
};

TEST_P(RequestUIResize, Table)
{
    // Both fakes write to one log, so the order of client and window requests is checked as well
    // as their presence.
    const ResizeCase& k = GetParam();
    guitest::StubRoot<> stub;
    std::vector<std::string> log;
    FakeClient client;
    client.log = &log;
    client.accept = k.clientAccepts;
    client.format = k.format;
    FakeWindow window;
    window.log = &log;
    window.accept = k.windowAccepts;
    stub.client = k.hasClient ? &client : nullptr;
    stub.window = k.hasWindow ? &window : nullptr;
    EXPECT_EQ(stub.context.requestUIResize(k.w, k.h), k.result);
    EXPECT_EQ(log, k.calls);
}

// Asking for the current 666 x 638 returns true and calls nobody. A VST3 host that accepts is the
// only one asked. Under LV2 the window is resized as well, even after the host accepts. When the
// host refuses, the window is tried, and its refusal gives false. With no window, an accepting LV2
// host still gives false. No expected call carries " +parent".
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestUIResize,
    ::testing::Values(
        ResizeCase{"sameSize", 666, 638, true, false, PluginFormat::vst3, true, false, true, {}},
        ResizeCase{"vst3HostResizes",
                   833,
                   798,
                   true,
                   true,
                   PluginFormat::vst3,
                   true,
                   false,
                   true,
                   {"client 833x798"}},
        ResizeCase{"lv2HostTakesNoteWindowResizes",
                   833,
                   798,
                   true,
                   true,
                   PluginFormat::lv2,
                   true,
                   true,
                   true,
                   {"client 833x798", "window 833x798"}},
        ResizeCase{"hostRefusesWindowRefuses",
                   833,
                   798,
                   true,
                   false,
                   PluginFormat::vst3,
                   true,
                   false,
                   false,
                   {"client 833x798", "window 833x798"}},
        ResizeCase{"noClient",
                   833,
                   798,
                   false,
                   false,
                   PluginFormat::vst3,
                   true,
                   true,
                   true,
                   {"window 833x798"}},
        ResizeCase{"noWindow",
                   833,
                   798,
                   true,
                   true,
                   PluginFormat::lv2,
                   false,
                   false,
                   false,
                   {"client 833x798"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The default stub is resizable. A discrete constraint with a single scale is not. The XY form
// with two X scales but one Y scale is not resizable either.
TEST(UIContext, ResizableFollowsTheRootsConstraints)
{
    const float one[] = {1.0f};
    const float two[] = {1.0f, 2.0f};
    guitest::StubRoot<> editor;
    EXPECT_TRUE(editor.context.isUIResizable());
    guitest::StubRoot<> single(UIElement::drawsPBRFlag,
                               tessix::makeSizeConstraintsDiscrete(100, 100, one, 1));
    EXPECT_FALSE(single.context.isUIResizable());
    guitest::StubRoot<> xyOneAxis(UIElement::drawsPBRFlag,
                                  tessix::makeSizeConstraintsDiscreteXY(100, 100, two, 2, one, 1));
    EXPECT_FALSE(xyOneAxis.context.isUIResizable());
}

// Indices outside 0..15 are dropped when set and read back as null. Slots start empty.
TEST(UIContext, UserPointersHoldSixteenSlotsAndIgnoreOthers)
{
    guitest::StubRoot<> stub;
    tessix::IUIContext& c = stub.context;
    int values[16];
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(c.getUserPointer(i), nullptr);
        c.setUserPointer(i, &values[i]);
    }
    c.setUserPointer(-1, &values[0]);
    c.setUserPointer(16, &values[0]);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(c.getUserPointer(i), &values[i]);
    EXPECT_EQ(c.getUserPointer(-1), nullptr);
    EXPECT_EQ(c.getUserPointer(16), nullptr);
}

// The impostor is appended first and carries "__ROOT__", yet lookup of "__ROOT__" still yields the
// root. A null identifier finds nothing.
TEST(UIContext, LookupByIdentifier)
{
    guitest::StubRoot<> stub;
    auto* a = tessix::mallocNew<UIElement>(&stub.context, 0);
    auto* impostor = tessix::mallocNew<UIElement>(&stub.context, 0);
    a->setId("knob");
    impostor->setId("__ROOT__");
    stub.root->appendChild(impostor);
    stub.root->appendChild(a);
    tessix::IUIContext& c = stub.context;
    EXPECT_EQ(c.getRootElement(), stub.root);
    EXPECT_EQ(c.getElementById(nullptr), nullptr);
    EXPECT_EQ(c.getElementById("__ROOT__"), stub.root);
    EXPECT_EQ(c.getElementById("knob"), a);
    EXPECT_EQ(c.getElementById("slider"), nullptr);
}

// The editor's root is itself an element that creates its context after its element part and
// frees it before that part is destroyed: children go first, then the context.
class OwningRoot final : public UIElement, public tessix::IUIContextRoot
{
public:
    // The element part is built with no context. The context is then made with this object as its
    // root and handed back to the element part, so the context exists only after the element does.
    OwningRoot()
        : UIElement(nullptr, UIElement::drawsPBRFlag)
        , constraints(guitest::editorConstraints())
    {
        context = tessix::mallocNew<tessix::UIContext>(this);
        setContext(context);
    }
    // Children must go while the context still exists, because destroying an element clears the
    // context's references to it. The context is detached from this element before it is freed.
    ~OwningRoot() override
    {
        destroyChildren();
        setContext(nullptr);
        tessix::destroyFree(context);
    }
    UIElement* getRootElement() override { return this; }
    const tessix::SizeConstraints& getSizeConstraints() override { return constraints; }
    // Both sizes are fixed at 666 x 638, matching the bounds the test sets.
    void getUserAreaSize(int* w, int* h) override { *w = 666, *h = 638; }
    void getWindowSize(int* w, int* h) override { *w = 666, *h = 638; }
    tessix::IClient* getClient() override { return nullptr; }
    tessix::IWindow* getWindow() override { return nullptr; }

    tessix::SizeConstraints constraints;
    tessix::UIContext* context = nullptr;
};

TEST(UIContext, ARootThatOwnsItsContextTearsDownChildrenFirst)
{
    auto* root = tessix::mallocNew<OwningRoot>();
    root->setBounds(box2i::rectangle(0, 0, 666, 638));
    auto* child = tessix::mallocNew<UIElement>(root->context, UIElement::drawsPBRFlag);
    root->appendChild(child);
    child->setBounds(box2i::rectangle(10, 10, 20, 20));
    // Pointing focus and hover at the child means teardown has to clear both references while the
    // context is still alive.
    root->context->focused = child;
    root->context->mouseOver = child;
    EXPECT_EQ(root->context->getElementById("__ROOT__"), root);
    tessix::destroyFree(root); // the sanitizer build checks that nothing reads freed memory
}

} // namespace
