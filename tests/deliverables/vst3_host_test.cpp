// A small VST3 host of ours against the built bundle: it loads the binary like a host, reads
// the factory, creates the plug-in, runs `process` on a sine and round-trips the state. Built
// natively against the Linux test bundle, and cross-built against the 64-bit Windows bundle,
// which it runs under wine, where it also attaches the editor's view to a window of its own.
// A preset switch, from the controller or from the audio path, is reported to the host's
// component handler with the new values readable from inside the report.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/vst3_module.h"
#include "tests/tessix/vst3/vst3_fakes.h"
#if defined(_WIN32)
#include "deliverables/win32_editor_host.h"
#endif

namespace
{

using namespace vst3test;

using GetFactoryFunction = IPluginFactory*(TESSIX_VST3_API*)();
using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();

const uint8_t kSarvelloCid[16] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1,
                                  'r',  'v',  'a',  'T',  '7',  '4',  'q',  'K'};

template <class Interface> Interface* query(FUnknown* object, const Uid& iid)
{
    void* face = nullptr;
    if (object->queryInterface(iid.bytes, &face) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(face);
}

class Host : public testing::Test
{
protected:
    void SetUp() override
    {
        char error[512] = "";
        module_ = vst3host::openModule(SARVELLO_VST3_BINARY, error, sizeof error);
        ASSERT_NE(module_, nullptr) << error;
        // Linux hosts refuse a module without these; Windows hosts call InitDll if present.
        auto entry = reinterpret_cast<EntryFunction>(
            vst3host::findSymbol(module_, kLinux ? "ModuleEntry" : "bundleEntry"));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry(module_));
        if (!kLinux)
        {
            auto init = reinterpret_cast<ExitFunction>(vst3host::findSymbol(module_, "InitDll"));
            ASSERT_NE(init, nullptr);
            ASSERT_TRUE(init());
        }
        auto getFactory =
            reinterpret_cast<GetFactoryFunction>(vst3host::findSymbol(module_, "GetPluginFactory"));
        ASSERT_NE(getFactory, nullptr);
        factory_ = getFactory();
        ASSERT_NE(factory_, nullptr);
    }

    void TearDown() override
    {
        if (factory_ != nullptr)
        {
            EXPECT_EQ(factory_->release(), 0u);
        }
        if (module_ == nullptr)
            return;
        auto exit = reinterpret_cast<ExitFunction>(
            vst3host::findSymbol(module_, kLinux ? "ModuleExit" : "ExitDll"));
        ASSERT_NE(exit, nullptr);
        EXPECT_TRUE(exit());
        vst3host::closeModule(module_);
    }

    /// A new instance of the effect's component; null, with a failure, when the factory refuses.
    IComponent* createComponent()
    {
        void* created = nullptr;
        EXPECT_EQ(factory_->createInstance(reinterpret_cast<FIDString>(kSarvelloCid),
                                           reinterpret_cast<FIDString>(kIComponentIID.bytes),
                                           &created),
                  kResultOk);
        return static_cast<IComponent*>(created);
    }

    /// The faces a host holds of one initialized instance of the effect.
    struct Opened
    {
        HostApplication host;
        IComponent* component = nullptr;
        IAudioProcessor* processor = nullptr;
        IEditController* controller = nullptr;
    };

    /// Creates an instance, initializes it with `opened.host` and takes its processor and
    /// controller faces; a fatal failure when any step fails.
    void open(Opened& opened)
    {
        opened.component = createComponent();
        ASSERT_NE(opened.component, nullptr);
        ASSERT_EQ(opened.component->initialize(&opened.host), kResultOk);
        opened.processor = query<IAudioProcessor>(opened.component, kIAudioProcessorIID);
        opened.controller = query<IEditController>(opened.component, kIEditControllerIID);
        ASSERT_NE(opened.processor, nullptr);
        ASSERT_NE(opened.controller, nullptr);
    }

    /// Terminates an instance of `open` and gives back every reference, the host's included.
    static void close(Opened& opened)
    {
        ASSERT_EQ(opened.component->terminate(), kResultOk);
        opened.processor->release();
        opened.controller->release();
        EXPECT_EQ(opened.component->release(), 0u);
        EXPECT_EQ(opened.host.refs, 1);
    }

    /// Sets an instance up for stereo in and out, in blocks of up to `maxFrames` at 48 kHz.
    static void setUpStereo(IAudioProcessor* processor, int32_t maxFrames)
    {
        SpeakerArrangement stereo = kSpeakerStereo;
        SpeakerArrangement stereoOut = kSpeakerStereo;
        ASSERT_EQ(processor->setBusArrangements(&stereo, 1, &stereoOut, 1), kResultOk);
        ProcessSetup setup{0, kSample32, maxFrames, 48000.0};
        ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
    }

    static constexpr bool kLinux = !kComCompatible;
    void* module_ = nullptr;
    IPluginFactory* factory_ = nullptr;
};

TEST_F(Host, TheFactoryDescribesOneAudioModule)
{
    EXPECT_EQ(factory_->countClasses(), 1);
    auto* factory2 = query<IPluginFactory2>(factory_, kIPluginFactory2IID);
    ASSERT_NE(factory2, nullptr);
    PClassInfo2 info;
    ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
    EXPECT_EQ(memcmp(info.cid, kSarvelloCid, 16), 0);
    EXPECT_STREQ(info.name, "Sarvello 2");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.subCategories, "Fx|Pitch Shift");
    EXPECT_STREQ(info.vendor, "Tavrin Audio");
    EXPECT_STREQ(info.version, "2.7.0");
    EXPECT_STREQ(info.sdkVersion, "VST 3.6.11");
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    PFactoryInfo factoryInfo;
    ASSERT_EQ(factory_->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Tavrin Audio");
    EXPECT_EQ(factoryInfo.flags, 16);
    factory2->release();
}

TEST_F(Host, ProcessesASineAndRoundTripsTheState)
{
    Opened opened;
    ASSERT_NO_FATAL_FAILURE(open(opened));
    IComponent* component = opened.component;
    IAudioProcessor* processor = opened.processor;
    IEditController* controller = opened.controller;
    EXPECT_EQ(controller->getParameterCount(), 40);
    ParameterInfo param;
    ASSERT_EQ(controller->getParameterInfo(0, &param), kResultOk);
    EXPECT_EQ(param.id, 998u);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr) << "the effect has an editor";
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(controller->createView("other"), nullptr);

    ASSERT_NO_FATAL_FAILURE(setUpStereo(processor, 480));
    ASSERT_EQ(component->setActive(1), kResultOk);
    ASSERT_EQ(processor->setProcessing(1), kResultOk);
    uint32_t latency = processor->getLatencySamples();
    EXPECT_GT(latency, 0u);

    const int kFrames = 480;
    const int kBlocks = 40;
    Block block(2, 2, kFrames);
    std::vector<std::vector<float>>& in = block.in;
    const std::vector<std::vector<float>>& out = block.out;
    double energyLate = 0.0;
    bool finite = true;
    for (int k = 0; k < kBlocks; ++k)
    {
        for (int i = 0; i < kFrames; ++i)
        {
            float s = 0.5f * float(std::sin(2.0 * M_PI * 220.0 * (k * kFrames + i) / 48000.0));
            in[0][size_t(i)] = s;
            in[1][size_t(i)] = s;
        }
        ASSERT_EQ(processor->process(&block.data), kResultOk);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kFrames; ++i)
            {
                float v = out[c][size_t(i)];
                finite = finite && std::isfinite(v);
                if (k * kFrames + i > int(latency) + 4800)
                    energyLate += double(v) * v;
            }
    }
    EXPECT_TRUE(finite);
    EXPECT_GT(energyLate, 1.0); // the effect passes a loud voice-range tone

    MemoryStream saved;
    ASSERT_EQ(component->getState(&saved), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(2, 0.123), kResultOk); // "Lead Gain"
    saved.position = 0;
    ASSERT_EQ(component->setState(&saved), kResultOk);
    MemoryStream again;
    ASSERT_EQ(component->getState(&again), kResultOk);
    EXPECT_EQ(again.bytes, saved.bytes);
    saved.bytes[0] = 1;
    saved.position = 0;
    EXPECT_EQ(component->setState(&saved), kResultFalse);

    ASSERT_EQ(processor->setProcessing(0), kResultOk);
    ASSERT_EQ(component->setActive(0), kResultOk);
    close(opened);
}

TEST_F(Host, APresetSwitchIsReportedWithTheNewValues)
{
    const sarvellotest::Expected& expected = sarvellotest::Expected::get();
    Opened opened;
    ASSERT_NO_FATAL_FAILURE(open(opened));
    IAudioProcessor* processor = opened.processor;
    IEditController* controller = opened.controller;
    const size_t numParams = expected.paramNames.size();
    ASSERT_EQ(size_t(controller->getParameterCount()), numParams + 2);
    const double steps = double(expected.presetNames.size() - 1);
    ASSERT_GT(steps, double(sarvellotest::kPresetCMajor));

    // As a host does: on kParamValuesChanged (4) it reads every value again at once.
    ComponentHandler handler;
    std::vector<std::vector<double>> reported;
    handler.onRestart = [&](int32_t flags)
    {
        if (flags != 4)
            return;
        std::vector<double> values;
        for (size_t i = 0; i < numParams; ++i)
            values.push_back(controller->getParamNormalized(ParamID(i)));
        reported.push_back(values);
    };
    ASSERT_EQ(controller->setComponentHandler(&handler), kResultOk);
    ASSERT_NO_FATAL_FAILURE(setUpStereo(processor, 256));
    ASSERT_EQ(processor->setProcessing(1), kResultOk);
    handler.calls.clear();

    auto expectValues = [&](const std::vector<double>& values, int preset)
    {
        const std::vector<float>& wanted = expected.presetValues[size_t(preset)];
        ASSERT_EQ(values.size(), numParams);
        for (size_t i = 0; i < numParams && i < wanted.size(); ++i)
            EXPECT_NEAR(values[i], wanted[i], 1e-6) << "preset " << preset << " param " << i;
    };

    // From the controller (the host's main thread): told before the call returns.
    ASSERT_EQ(controller->setParamNormalized(999, sarvellotest::kPresetCMajor / steps), kResultOk);
    ASSERT_EQ(handler.calls, std::vector<std::string>{"restart 4"});
    ASSERT_EQ(reported.size(), 1u);
    expectValues(reported[0], sarvellotest::kPresetCMajor);

    // From the audio path: never told from there, but at the host's next controller call.
    Block silence(2, 2, 256);
    silence.changes.queues.emplace_back(999, std::vector<std::pair<int32_t, double>>{{0, 0.0}});
    ASSERT_EQ(processor->process(&silence.data), kResultOk);
    EXPECT_EQ(handler.calls.size(), 1u);
    std::vector<double> now;
    for (size_t i = 0; i < numParams; ++i)
        now.push_back(controller->getParamNormalized(ParamID(i)));
    ASSERT_EQ(handler.calls, (std::vector<std::string>{"restart 4", "restart 4"}));
    ASSERT_EQ(reported.size(), 2u);
    expectValues(reported[1], 0);
    expectValues(now, 0);

    ASSERT_EQ(controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(handler.refs, 1);
    ASSERT_EQ(processor->setProcessing(0), kResultOk);
    close(opened);
}

#if defined(_WIN32)
const auto* const gDesktop =
    testing::AddGlobalTestEnvironment(new tessix::test::DesktopEnvironment);

bool operator==(const ViewRect& a, const ViewRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Host, TheViewOpensInAHostWindowResizesAndCloses)
{
    using editorhost::kEditorSize;
    using editorhost::kLargerSize;
    Opened opened;
    ASSERT_NO_FATAL_FAILURE(open(opened));
    IEditController* controller = opened.controller;
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultOk);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
    PlugFrame frame;
    EXPECT_EQ(view->setFrame(&frame), kResultOk);
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_TRUE(size == (ViewRect{0, 0, kEditorSize.first, kEditorSize.second}));

    // A handle that is no window any more: nothing opens, and the host is told so.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                                nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(view->attached(gone, kPlatformTypeHWND), kResultFalse);

    editorhost::HostWindow window;
    ASSERT_NE(window.handle, nullptr);
    EXPECT_EQ(view->attached(window.handle, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_TRUE(editorhost::childWindows(window.handle).empty());
    ASSERT_EQ(view->attached(window.handle, kPlatformTypeHWND), kResultOk);
    const std::vector<HWND> children = editorhost::childWindows(window.handle);
    ASSERT_EQ(children.size(), 1u);
    const HWND editor = children[0];
    EXPECT_EQ(GetParent(editor), window.handle);
    EXPECT_NE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_CHILD, 0);
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(editorhost::placeInParent(editor), std::pair(0, 0));
    EXPECT_EQ(editorhost::clientSize(editor), kEditorSize);
    EXPECT_TRUE(editorhost::waitForPaint(editor)) << "the editor drew its first frame";

    // The host offers a size near the next scale: the view rewrites it to that scale, and the
    // window takes it.
    ViewRect wanted{0, 0, kLargerSize.first + 7, kLargerSize.second + 3};
    ASSERT_EQ(view->checkSizeConstraint(&wanted), kResultOk);
    EXPECT_TRUE(wanted == (ViewRect{0, 0, kLargerSize.first, kLargerSize.second}));
    ASSERT_EQ(view->onSize(&wanted), kResultOk);
    EXPECT_EQ(editorhost::clientSize(editor), kLargerSize);
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_TRUE(size == wanted);
    EXPECT_TRUE(editorhost::waitForPaint(editor));

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_TRUE(editorhost::childWindows(window.handle).empty());
    tessix::test::pump(30); // nothing of the closed editor runs any more
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(frame.refs, 1);
    close(opened);
}
#endif

} // namespace
