// The editor's VST3 view in our host on Linux: the test bundle's `createView` answers a view
// that attaches to an X11 parent window (X11EmbedWindowID) of a private Xvfb server, draws,
// takes a new size through checkSizeConstraint/onSize, and closes without leaving a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "deliverables/vst3_module.h"
#include "tests/tessix/vst3/vst3_fakes.h"
// Xlib's macros clash with the VST3 declarations: it comes last.
#include "support/xhost.h"
#include "support/xvfb.h"

namespace
{

using namespace vst3test;
using tessix::test::litShare;
using tessix::test::Screenshot;
using tessix::test::waitUntil;

using GetFactoryFunction = IPluginFactory*(TESSIX_VST3_API*)();
using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();

const uint8_t kSarvelloCid[16] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1,
                                  'r',  'v',  'a',  'T',  '7',  '4',  'q',  'K'};

// Asks `object` for the interface `iid` and returns null on refusal; a face it hands back is a
// reference the caller releases, as with `controller` at the end.
template <class Interface> Interface* query(FUnknown* object, const Uid& iid)
{
    void* face = nullptr;
    if (object->queryInterface(iid.bytes, &face) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(face);
}

bool sameRect(const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Vst3ViewX11, AttachesResizesAndCloses)
{
    // The Xvfb server must be running before `x.connect()`; its 1400x1400 screen holds the parent
    // window created below.
    tessix::test::XvfbServer xvfb;
    std::string error;
    ASSERT_TRUE(xvfb.start({tessix::test::XvfbScreen{1400, 1400, 24}}, &error)) << error;
    tessix::test::TestHost x;
    ASSERT_TRUE(x.connect());

    // Loading follows a Linux host: ModuleEntry with the module handle comes before
    // GetPluginFactory, and ModuleExit comes only after every plug-in reference is gone.
    char moduleError[512] = "";
    void* module = vst3host::openModule(SARVELLO_VST3_BINARY, moduleError, sizeof moduleError);
    ASSERT_NE(module, nullptr) << moduleError;
    auto entry = reinterpret_cast<EntryFunction>(vst3host::findSymbol(module, "ModuleEntry"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry(module));
    auto getFactory =
        reinterpret_cast<GetFactoryFunction>(vst3host::findSymbol(module, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);

    void* created = nullptr;
    ASSERT_EQ(factory->createInstance(reinterpret_cast<FIDString>(kSarvelloCid),
                                      reinterpret_cast<FIDString>(kIComponentIID.bytes), &created),
              kResultOk);
    auto* component = static_cast<IComponent*>(created);
    HostApplication host;
    ASSERT_EQ(component->initialize(&host), kResultOk);
    auto* controller = query<IEditController>(component, kIEditControllerIID);
    ASSERT_NE(controller, nullptr);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    // This build's view offers X11 embedding only, so HWND is refused.
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    PlugFrame frame;
    EXPECT_EQ(view->setFrame(&frame), kResultOk);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_TRUE(sameRect(size, ViewRect{0, 0, 666, 638}));

    // The parent fills the screen, so the editor fits at 666x638 and again at 833x798; sync lets
    // the server know the window before its id is handed over.
    const Window parent = x.createWindow(1400, 1400);
    x.sync();
    void* handle = reinterpret_cast<void*>(uintptr_t(parent));
    // Offered the wrong platform type, the view must create nothing, which the empty child list
    // then confirms.
    EXPECT_EQ(view->attached(handle, kPlatformTypeHWND), kResultFalse);
    EXPECT_TRUE(x.children(parent).empty());
    ASSERT_EQ(view->attached(handle, kPlatformTypeX11EmbedWindowID), kResultOk);
    const std::vector<Window> children = x.children(parent);
    ASSERT_EQ(children.size(), 1u);
    const Window editor = children[0];
    EXPECT_EQ(x.query(editor).width, 666);
    EXPECT_EQ(x.query(editor).height, 638);
    // Drawing happens apart from this thread, so this polls screenshots for up to 10 s until
    // litShare passes 0.9.
    EXPECT_TRUE(waitUntil([&] { return litShare(x.screenshot(editor)) > 0.9; }, 10000))
        << "the editor drew its first frame";

    // A size near scale 1.25 becomes exactly that scale, and the window takes it.
    ViewRect wanted{0, 0, 833 + 7, 798 + 3};
    // 833x798 is 666x638 times 1.25 (832.5 x 797.5) rounded to whole pixels; checkSizeConstraint
    // rewrites `wanted` in place.
    ASSERT_EQ(view->checkSizeConstraint(&wanted), kResultOk);
    EXPECT_TRUE(sameRect(wanted, ViewRect{0, 0, 833, 798}));
    ASSERT_EQ(view->onSize(&wanted), kResultOk);
    // The X server takes the new size asynchronously, so the width is polled for up to 5 s before
    // the height is read once.
    EXPECT_TRUE(waitUntil([&] { return x.query(editor).width == 833; }, 5000));
    EXPECT_EQ(x.query(editor).height, 798);
    // The editor learns its new size from the window's event thread.
    EXPECT_TRUE(waitUntil(
        [&] { return view->getSize(&size) == kResultOk && sameRect(size, wanted); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return litShare(x.screenshot(editor)) > 0.9; }, 10000));

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(waitUntil([&] { return x.children(parent).empty(); }, 2000));
    // The frame is cleared before the view's last release; frame.refs back at 1 shows the view
    // returned every reference it took.
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(frame.refs, 1);

    // Teardown runs in reverse order: terminate, drop the controller face, then the component and
    // the factory, each last release giving 0, and only then ModuleExit and closing the library.
    ASSERT_EQ(component->terminate(), kResultOk);
    controller->release();
    EXPECT_EQ(component->release(), 0u);
    EXPECT_EQ(factory->release(), 0u);
    auto exit = reinterpret_cast<ExitFunction>(vst3host::findSymbol(module, "ModuleExit"));
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit());
    vst3host::closeModule(module);
}

} // namespace
