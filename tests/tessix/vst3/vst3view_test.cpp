// The editor view and the host command: platform type, attach and remove, sizes and the size
// constraint per host, frames and resize requests, and parameter gestures to the handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessix/vst3/vst3view.h"
#include "tests/tessix/vst3/vst3_instance.h"

namespace
{

using namespace vst3test;

// Turns on both editor flags; the first test shows that `hasGUI` alone still yields no view, so
// the tests below need both.
ClientOptions withEditor()
{
    ClientOptions options;
    options.hasGUI = true;
    options.makesEditor = true;
    return options;
}

/// A view from `createView`, released at the end.
struct View
{
    IPlugView* view;
    explicit View(Instance& p)
        : view(p->createView("editor"))
    {
    }
    // Expects release to return 0, so the wrapper must hold the last reference when it goes; a
    // view that was never made is skipped.
    ~View()
    {
        if (view != nullptr)
        {
            EXPECT_EQ(view->release(), 0u);
        }
    }
    IPlugView* operator->() { return view; }
};

TEST(View, IsMadeOnlyForTheEditorOfAClientThatHasOne)
{
    Instance none;
    EXPECT_EQ(none->createView("editor"), nullptr);
    ClientOptions flagOnly;
    flagOnly.hasGUI = true; // claims an editor but cannot make one yet
    Instance noEditor(flagOnly);
    EXPECT_EQ(noEditor->createView("editor"), nullptr);
    Instance p(withEditor());
    EXPECT_EQ(p->createView(nullptr), nullptr);
    EXPECT_EQ(p->createView("other"), nullptr);
    View view(p);
    ASSERT_NE(view.view, nullptr);
    void* out = nullptr;
    // A successful query hands back the same pointer and adds a reference, which is why the
    // release below returns 1 and leaves one for the destructor.
    ASSERT_EQ(view->queryInterface(kIPlugViewIID.bytes, &out), kResultOk);
    EXPECT_EQ(out, view.view);
    EXPECT_EQ(view->release(), 1u);
    // A failed query also writes null into `out`, so stale pointers are not left behind.
    EXPECT_EQ(view->queryInterface(kIComponentIID.bytes, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
}

TEST(View, SupportsOnlyThePlatformsWindowType)
{
    Instance p(withEditor());
    View view(p);
    const char* own = tessix::vst3PlatformViewType();
    EXPECT_EQ(view->isPlatformTypeSupported(own), kResultOk);
    // The platform's own type is skipped by the strcmp; "hwnd" then checks the comparison is
    // case-sensitive when the platform's type is "HWND".
    for (const char* other : {"HWND", "X11EmbedWindowID", "NSView", "", "hwnd"})
    {
        if (strcmp(other, own) != 0)
        {
            EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << other;
        }
    }
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
    // A foreign type is refused with kResultFalse, while the right type with a null parent is
    // kInvalidArgument.
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(0x1234), "NSView"), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, own), kInvalidArgument);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x1234), own), kResultOk);
    // The editor log records the backend number given to open: 1 when kComCompatible, otherwise 4.
    int backend = kComCompatible ? 1 : 4;
    EXPECT_EQ(p.client->editorLog,
              std::vector<std::string>{"open " + std::to_string(backend) + " parent"});
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(p.client->editorLog.back(), "close");
}

TEST(View, ReportsAndNegotiatesTheSize)
{
    Instance p(withEditor());
    View view(p);
    // Preset to 5s so the check proves getSize writes all four fields.
    ViewRect rect{5, 5, 5, 5};
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 600);
    EXPECT_EQ(rect.bottom, 400);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->canResize(), kResultOk);
    // Width and height come from the differences: 810 - 10 = 800 and 520 - 20 = 500, as the log
    // shows.
    ViewRect newSize{10, 20, 810, 520};
    EXPECT_EQ(view->onSize(&newSize), kResultOk);
    EXPECT_EQ(p.client->editorLog.back(), "resize 800x500");
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onFocus(1), kResultOk);
}

TEST(View, TheSizeConstraintDependsOnTheHost)
{
    struct Case
    {
        const char16_t* host;
        ViewRect proposed;
        ViewRect expected;
    };
    // For "Test Host" a 253 x 171 proposal becomes 300 x 200 with left and top kept; REAPER gets
    // the current 600 x 400 back; near INT32_MAX the width of 5 stays and only the height grows to
    // 100.
    const Case cases[] = {
        {u"Test Host", {10, 10, 263, 181}, {10, 10, 310, 210}}, // nearest valid: 300 x 200
        {u"Test Host", {0, 0, -50, 20}, {0, 0, 100, 100}},      // negative width
        {u"REAPER", {10, 10, 263, 181}, {10, 10, 610, 410}},    // the current size
        {u"Test Host", {INT32_MAX - 5, 0, INT32_MAX, 10}, {INT32_MAX - 5, 0, INT32_MAX, 100}},
    };
    for (const Case& c : cases)
    {
        Instance p(withEditor());
        // The name is set before initialize so that the client sees this host when it checks the
        // constraint.
        p.host.name = c.host;
        ASSERT_EQ(p->initialize(&p.host), kResultOk);
        View view(p);
        ViewRect rect = c.proposed;
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultOk);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
        EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
        p->terminate();
    }
}

TEST(HostCommand, ResizeNeedsAFrameUntilTheViewIsRemoved)
{
    Instance p(withEditor());
    tessix::IHostCommand* command = p.client->hostCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getPluginFormat(), tessix::PluginFormat::vst3);
    // Without a frame there is nobody to ask, so the request fails.
    EXPECT_FALSE(command->requestResize(300, 200));
    PlugFrame frame;
    {
        View view(p);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        EXPECT_TRUE(command->requestResize(300, 200));
        ASSERT_EQ(frame.requests.size(), 1u);
        EXPECT_EQ(frame.requests[0].right, 300);
        EXPECT_EQ(frame.requests[0].bottom, 200);
        // The frame's answer is passed straight back: kResultFalse makes the request fail.
        frame.answer = kResultFalse;
        EXPECT_FALSE(command->requestResize(300, 200));
        frame.answer = kResultOk;
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(1), tessix::vst3PlatformViewType()),
                  kResultOk);
        // Removing the view drops its frame; a new setFrame makes resizing work again.
        ASSERT_EQ(view->removed(), kResultOk);
        EXPECT_FALSE(command->requestResize(300, 200));
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        EXPECT_TRUE(command->requestResize(300, 200));
    }
    // The released view took its frame with it.
    EXPECT_FALSE(command->requestResize(300, 200));
}

TEST(HostCommand, GesturesReachTheHandlerWhenThereIsOne)
{
    Instance p;
    tessix::IHostCommand* command = p.client->hostCommand();
    // Before a handler is set, gestures are dropped; only the second set is recorded, with the
    // value at four decimals.
    command->beginParamEdit(2);
    command->paramAutomate(2, 0.5f);
    command->endParamEdit(2);
    ComponentHandler handler;
    ASSERT_EQ(p->setComponentHandler(&handler), kResultOk);
    command->beginParamEdit(2);
    command->paramAutomate(2, 0.5f);
    command->endParamEdit(2);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 2", "perform 2 0.5000", "end 2"}));
    // The handler is cleared before the local handler goes out of scope.
    p->setComponentHandler(nullptr);
}

TEST(View, KeepsItsObjectAliveUntilReleased)
{
    // Built directly rather than through Instance, so the test alone holds the references:
    // releasing the client leaves 1 because the view keeps it alive, and the view still answers
    // until its own release reaches 0.
    auto* client = tessix::mallocNew<TestClient>(withEditor());
    auto* vst = tessix::mallocNew<tessix::VST3Client>(client);
    IPlugView* view = vst->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(vst->release(), 1u); // the view's reference remains
    ViewRect rect{};
    EXPECT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

} // namespace
