// A small AAX host of ours against the built deliverable: it loads the DLL with LoadLibrary and
// drives it through its eight exports only (the procedures it registers come back through the
// description), with the host side of every interface the binding calls (aax_fakehost). Built
// in the 64-bit Windows tree and run under wine, where the editor opens in a window of its own.

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/vst3_module.h"
#include "deliverables/win32_editor_host.h"
#include "support/measure.h"
#include "tests/tessix/aax/aax_fakehost.h"

namespace
{

using namespace aaxtest;

using UnknownFunction = Result(TESSIX_AAX_API*)(IACFUnknown*);
using RegisterFunction = Result(TESSIX_AAX_API*)(IACFUnknown*, IACFPluginDefinition**);
using ClassFactoryFunction = Result(TESSIX_AAX_API*)(IACFUnknown*, const Uid*, const Uid*, void**);
using VersionFunction = Result(TESSIX_AAX_API*)(uint64_t*);
using PresetCallback = void (*)(const char*, const uint8_t*, size_t, void*);
using EnumerateFunction = void(TESSIX_AAX_API*)(PresetCallback, void*);
using CreateFunction = IACFUnknown* (*)();

/// The library and its exports, loaded once for the whole program, like a host keeps it.
struct Module
{
    void* handle = nullptr;
    UnknownFunction startup = nullptr, shutdown = nullptr, canUnloadNow = nullptr;
    RegisterFunction registerPlugin = nullptr;
    ClassFactoryFunction getClassFactory = nullptr;
    VersionFunction getSDKVersion = nullptr;
    // Looked up under the name TessixEnumerateTFX and used only by the preset-export test, which
    // calls it without any start-up or registration.
    EnumerateFunction enumeratePresets = nullptr;
    /// From one registration: the create procedures and the render procedure.
    CreateFunction createParameters = nullptr, createGUI = nullptr;
    // The components' process procedure; the description test checks that every component carries
    // this same pointer.
    ProcessProc render = nullptr;

    // The library handle; it stays null until SetUpTestSuite loads the module, and
    // TearDownTestSuite closes it only when it is non-null.
    template <class F> void find(F& function, const char* name)
    {
        // ASSERT_NE inside this void helper returns only from find, so SetUpTestSuite goes on to
        // the next lookup after a missing symbol and leaves that member null.
        function = reinterpret_cast<F>(vst3host::findSymbol(handle, name));
        ASSERT_NE(function, nullptr) << name;
    }
};

// Shared by every test. The procedures taken at the first registration outlive the HostUnknown
// that produced them, and later tests reuse them.
Module gModule;

class AAXHost : public testing::Test
{
protected:
    // Runs once before the first test: loads the built binary, reporting the loader's message
    // through error on failure, then resolves each export by name.
    static void SetUpTestSuite()
    {
        char error[512] = "";
        gModule.handle = vst3host::openModule(SARVELLO_AAX_BINARY, error, sizeof error);
        ASSERT_NE(gModule.handle, nullptr) << error;
        gModule.find(gModule.startup, "ACFStartup");
        gModule.find(gModule.shutdown, "ACFShutdown");
        gModule.find(gModule.canUnloadNow, "ACFCanUnloadNow");
        gModule.find(gModule.registerPlugin, "ACFRegisterPlugin");
        gModule.find(gModule.getClassFactory, "ACFGetClassFactory");
        gModule.find(gModule.getSDKVersion, "ACFGetSDKVersion");
        gModule.find(gModule.enumeratePresets, "TessixEnumerateTFX");
        // ACFRegisterComponent is only checked to exist; no test calls it, so it is not kept.
        EXPECT_NE(vst3host::findSymbol(gModule.handle, "ACFRegisterComponent"), nullptr);
    }

    static void TearDownTestSuite()
    {
        if (gModule.handle != nullptr)
            vst3host::closeModule(gModule.handle);
        // Resetting to a default Module also clears createParameters, so a later run of the suite
        // registers again in SetUp.
        gModule = Module{};
    }

    /// Registers with a fresh host and keeps the procedures the description hands over.
    static void registerProcedures(HostUnknown& host)
    {
        IACFPluginDefinition* definition = nullptr;
        ASSERT_EQ(gModule.registerPlugin(host.unknown(), &definition), 0);
        ASSERT_NE(definition, nullptr);
        // The definition is released at once; the tests rely only on what the registration
        // recorded in host.collection.
        releaseFace(definition);
        // at(0) throws when the registration recorded no effect, which fails the test instead of
        // reading an empty vector.
        const EffectRecord& effect = *host.collection->effects.at(0).second;
        // Each procedure is a pointer paired with an id. Id 0 is taken as the parameters creator
        // and any other id as the GUI creator; with several non-zero ids, the last one wins.
        for (const auto& proc : effect.procs)
            (proc.second == 0 ? gModule.createParameters : gModule.createGUI) =
                reinterpret_cast<CreateFunction>(proc.first);
        // The description test checks that all components carry the same process procedure, so the
        // first component stands for all of them.
        gModule.render = reinterpret_cast<ProcessProc>(effect.components.at(0)->processProc);
    }

    void SetUp() override
    {
        // SetUp registers only while createParameters is null, with a local host that goes away
        // after registration; later tests find the pointers already set.
        if (gModule.createParameters == nullptr)
        {
            HostUnknown host;
            registerProcedures(host);
        }
        // Checked before every test, so a failed registration shows up in each test instead of as
        // a call through a null pointer.
        ASSERT_NE(gModule.createParameters, nullptr);
        ASSERT_NE(gModule.createGUI, nullptr);
        ASSERT_NE(gModule.render, nullptr);
    }
};

/// An effect-parameters object of the DLL with one reference through its V3 face.
struct Instance
{
    // Declared before p, so it is destroyed after the destructor has released p and checked
    // host.refs.
    InstanceHost host;
    IEffectParameters* p = nullptr;

    explicit Instance(bool initialize = true)
    {
        IACFUnknown* created = gModule.createParameters();
        p = static_cast<IEffectParameters*>(queryFace(created, kIID_EffectParametersV3));
        if (initialize && p != nullptr)
        {
            EXPECT_EQ(p->table->initialize(p, host.unknown()), kSuccess);
        }
    }
    // The V3 face must hold the last reference, so releaseFace returns 0, and every reference
    // given out through the host's unknown must have come back.
    ~Instance()
    {
        p->table->uninitialize(p);
        EXPECT_EQ(releaseFace(p), 0u);
        EXPECT_EQ(host.refs, 0);
    }
    // Calls one of the table's name getters with a fresh HostString and returns the text it wrote;
    // a non-success result fails the expectation, but the text is still returned.
    std::string text(Result (*TESSIX_AAX_API call)(IEffectParameters*, ParamID, IString*),
                     const char* id)
    {
        HostString s;
        EXPECT_EQ(call(p, id, s.get()), kSuccess) << id;
        return s.text;
    }
};

// Expects the module to accept a shutdown with no start-up before it, to keep the first start-up's
// host services against a second start-up, and to drop them on a start-up with a null host.
TEST_F(AAXHost, StartupRegistrationAndShutdownInOrder)
{
    // Another test may have run first: start from a shut-down module.
    EXPECT_EQ(gModule.shutdown(nullptr), 0);
    EXPECT_EQ(gModule.shutdown(nullptr), 0); // without a start-up
    HostUnknown host;
    ASSERT_EQ(gModule.startup(host.unknown()), 0);
    ASSERT_NE(host.hostServices, nullptr);
    HostUnknown second;
    ASSERT_EQ(gModule.startup(second.unknown()), 0);
    EXPECT_EQ(second.hostServices, nullptr); // the first wrapper stays
    EXPECT_GT(host.hostServices->refs, 0);
    ASSERT_EQ(gModule.startup(nullptr), 0);
    // The start-up with a null host released the services wrapper taken by the first start-up, so
    // its reference count is back at zero.
    EXPECT_EQ(host.hostServices->refs, 0); // destroyed

    // A full session of start-up, registration and shutdown; afterwards the host must have got
    // back every reference it handed out.
    HostUnknown session;
    ASSERT_EQ(gModule.startup(session.unknown()), 0);
    registerProcedures(session);
    EXPECT_EQ(gModule.shutdown(session.unknown()), 0);
    EXPECT_EQ(session.outstandingRefs(), 0);
    EXPECT_EQ(session.refs, 0);

    uint64_t version = 0;
    EXPECT_EQ(gModule.getSDKVersion(&version), 0);
    EXPECT_EQ(version, 0x0000020300BF7318ull);
    // The test expects a null output pointer to be refused with -20009.
    EXPECT_EQ(gModule.getClassFactory(nullptr, &kIID_IACFUnknown, &kIID_IACFUnknown, nullptr),
              -20009);
}

// Checks the recorded description against fixed values: one effect, two procedures, and four
// components, one for each pairing of mono or stereo input with mono or stereo output.
TEST_F(AAXHost, TheDescriptionNamesEveryLayoutAndProperty)
{
    HostUnknown host;
    registerProcedures(host);
    const CollectionRecord& c = *host.collection;
    ASSERT_EQ(c.effects.size(), 1u);
    EXPECT_EQ(c.effects[0].first, "com.tavrin-audio.sarvello2.aax");
    EXPECT_EQ(c.manufacturer, "Tavrin Audio");
    EXPECT_EQ(c.packageNames, std::vector<std::string>{"Sarvello 2"});
    EXPECT_EQ(c.packageVersion, 2u);
    const EffectRecord& e = *c.effects[0].second;
    EXPECT_EQ(e.names, std::vector<std::string>{"Sarvello 2"});
    EXPECT_EQ(e.categories, std::vector<uint32_t>{0x4});
    ASSERT_EQ(e.procs.size(), 2u); // the effect has an editor: procedures 0 and 1
    EXPECT_EQ(e.procs[0].second, 0);
    EXPECT_EQ(e.procs[1].second, 1);

    // Every component must record these field calls in exactly this order, because the vector
    // comparison is order-sensitive.
    const std::vector<std::string> fields = {"private 5 4", "midi 3 0 InputMIDI ffff",
                                             "private 4 4", "midi 6 3 Transport ffff",
                                             "in 0",        "out 1",
                                             "length 2",    "private 7 8",
                                             "private 8 4"};
    struct Layout
    {
        uint32_t native, audioSuite, in, out;
    };
    // Row i is compared with component i, so the components must be described in this order: mono
    // to mono, stereo to mono, mono to stereo, stereo to stereo.
    const Layout layouts[] = {{fourCC("Kq11"), fourCC("Kr11"), kStemMono, kStemMono},
                              {fourCC("Kq21"), fourCC("Kr21"), kStemStereo, kStemMono},
                              {fourCC("Kq12"), fourCC("Kr12"), kStemMono, kStemStereo},
                              {fourCC("Kq22"), fourCC("Kr22"), kStemStereo, kStemStereo}};
    ASSERT_EQ(e.components.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const ComponentRecord& component = *e.components[i];
        EXPECT_EQ(component.calls, fields) << i;
        EXPECT_EQ(component.processProc, reinterpret_cast<void*>(gModule.render));
        ASSERT_NE(component.properties, nullptr);
        using P = std::pair<int32_t, int64_t>;
        // Property ids and values are compared in order. Property 56 carries 1074, the same value
        // the instance later reports as its latency.
        const std::vector<P> expected = {{56, 1074},
                                         {51, int32_t(layouts[i].in)},
                                         {52, int32_t(layouts[i].out)},
                                         {60, 1},
                                         {11, int32_t(fourCC("Tavr"))},
                                         {12, int32_t(fourCC("Kq47"))},
                                         {13, int32_t(layouts[i].native)},
                                         {14, int32_t(layouts[i].audioSuite)},
                                         {118, 1}};
        EXPECT_EQ(component.properties->properties, expected) << i;
    }
}

// Compares each parameter the DLL reports with a reference client built in the test process, then
// checks saving, comparing and restoring the chunk.
TEST_F(AAXHost, TheEffectParametersFollowTheParameterTable)
{
    const sarvellotest::Expected& expected = sarvellotest::Expected::get();
    // The reference outlives the instance's scope. canUnloadNow is read as 1 while the instance
    // lives and as 0 once both the instance and the reference are gone.
    auto* reference = tessix::mallocNew<sarvello::SarvelloClient>();
    {
        Instance instance;
        IEffectParameters* p = instance.p;
        ASSERT_NE(p, nullptr);
        for (const Uid* iid :
             {&kIID_EffectParametersV1, &kIID_EffectParametersV2, &kIID_IACFAAXClient})
        {
            void* face = queryFace(p, *iid);
            EXPECT_NE(face, nullptr);
            releaseFace(face);
        }
        Result refused = 0;
        // A parameters object must refuse the GUI face and store the error through the third
        // argument.
        EXPECT_EQ(queryFace(p, kIID_EffectGUIV1, &refused), nullptr);
        EXPECT_EQ(uint32_t(refused), 0x80000004u);
        EXPECT_EQ(gModule.canUnloadNow(nullptr), 1);

        int32_t count = 0;
        ASSERT_EQ(p->table->getNumberOfParameters(p, &count), 0);
        // 39 is the master bypass plus the 38 numbered parameters with ids "0" to "37".
        ASSERT_EQ(count, 39);
        EXPECT_EQ(instance.text(p->table->getParameterName, "MasterBypassID"), "Master Bypass");
        for (int i = 0; i < 38; ++i)
        {
            std::string id = std::to_string(i);
            tessix::Parameter* param = reference->param(i);
            EXPECT_EQ(instance.text(p->table->getParameterName, id.c_str()),
                      expected.paramNames[size_t(i)]);
            HostString shortened;
            // Asked for 4 characters, the name must be the first 4 characters of the full name;
            // the result code is not checked.
            p->table->getParameterNameOfLength(p, id.c_str(), shortened.get(), 4);
            EXPECT_EQ(shortened.text, expected.paramNames[size_t(i)].substr(0, 4));
            // Both the reference and the DLL instance are fresh, so comparing their 32-character
            // display texts compares texts of the same value.
            char display[32];
            param->toDisplayN(display, sizeof display);
            HostString value;
            p->table->getParameterValueString(p, id.c_str(), value.get(), 32);
            EXPECT_EQ(value.text, display) << i;
            Boolean automatable = 2;
            p->table->getParameterIsAutomatable(p, id.c_str(), &automatable);
            EXPECT_EQ(automatable != 0, param->isAutomatable()) << i;
            double normalized = -1.0;
            p->table->getParameterDefaultNormalizedValue(p, id.c_str(), &normalized);
            EXPECT_FLOAT_EQ(float(normalized), float(expected.paramDefaults[size_t(i)])) << i;
        }
        HostString last;
        // Indices run from 0 to 38, and index 38 maps to id "37"; index 39 is one past the end and
        // is refused.
        EXPECT_EQ(p->table->getParameterIDFromIndex(p, 38, last.get()), 0);
        EXPECT_EQ(last.text, "37");
        EXPECT_EQ(p->table->getParameterIDFromIndex(p, 39, last.get()), -20010);
        // Every parameter registered with the automation delegate, the latency reported.
        EXPECT_EQ(instance.host.automation.size(), 38u);
        EXPECT_EQ(instance.host.latencies, std::vector<int32_t>{1074});

        // The chunk round-trips; a bad one changes nothing.
        uint32_t size = 0;
        ASSERT_EQ(p->table->getChunkSize(p, fourCC("Tess"), &size), 0);
        // 24 bytes plus 4 bytes per numbered parameter gives 24 + 4 × 38 = 176, the chunk size the
        // preset test later copies out of each record.
        EXPECT_EQ(size, 24u + 4u * 38u);
        // The buffer holds the chunk header followed by size bytes of data, since getChunk writes
        // a whole PlugInChunk.
        std::vector<uint8_t> saved(sizeof(PlugInChunkHeader) + size);
        auto* chunk = reinterpret_cast<PlugInChunk*>(saved.data());
        ASSERT_EQ(p->table->getChunk(p, fourCC("Tess"), chunk), 0);
        // Changing parameter 0 after the save makes the live state differ from the saved chunk, so
        // compareActiveChunk must report unequal.
        ASSERT_EQ(p->table->setParameterNormalizedValue(p, "0", 0.123), 0);
        Boolean equal = 1;
        EXPECT_EQ(p->table->compareActiveChunk(p, chunk, &equal), 0);
        EXPECT_EQ(equal, 0);
        std::vector<uint8_t> bad = saved;
        // A size of 23 is one byte short of the 24 bytes that come before any parameter value, so
        // setChunk must refuse it and leave parameter 0 at 0.123.
        reinterpret_cast<PlugInChunk*>(bad.data())->size = 23;
        EXPECT_EQ(p->table->setChunk(p, fourCC("Tess"), reinterpret_cast<PlugInChunk*>(bad.data())),
                  -20007);
        double value = 0.0;
        p->table->getParameterNormalizedValue(p, "0", &value);
        EXPECT_NEAR(value, 0.123, 1e-6);
        // Restoring the saved chunk brings parameter 0 back to its saved value, so the comparison
        // now reports equal.
        ASSERT_EQ(p->table->setChunk(p, fourCC("Tess"), chunk), 0);
        EXPECT_EQ(p->table->compareActiveChunk(p, chunk, &equal), 0);
        EXPECT_EQ(equal, 1);
    }
    tessix::destroyFree(reference);
    EXPECT_EQ(gModule.canUnloadNow(nullptr), 0);
}

/// Renders `input` (all inputs alike) in host blocks of varying length, one of them longer
/// than the binding's output buffers; returns output channel 0 (and checks the others match).
std::vector<float> renderThrough(Instance& instance, const std::vector<float>& input, int inputs,
                                 int outputs, int silenceFrom = -1)
{
    // The block lengths repeat in this order. For 24000 frames, four cycles of
    // 480+3000+1024+17+700 = 5221 frames reach 20884, then come a block of 480 and a final block
    // of 2636.
    static const int kBlocks[] = {480, 3000, 1024, 17, 700};
    std::vector<float> result(input.size(), 0.0f);
    std::vector<std::vector<float>> in(static_cast<size_t>(inputs));
    std::vector<std::vector<float>> out(static_cast<size_t>(outputs));
    RenderContext context;
    // The instance fills the context's private block once, before the first block, and every later
    // render call reuses it.
    instance.p->table->resetFieldData(instance.p, kFieldInstance, &context.privateBlock, 8);
    size_t at = 0;
    for (size_t k = 0; at < input.size(); ++k)
    {
        size_t frames = std::min(size_t(kBlocks[k % 5]), input.size() - at);
        // Parameter 8 is set to 0 from the first block starting at or after silenceFrom; the block
        // that straddles silenceFrom renders unchanged. With 12000, the first such block starts at
        // 13922. A value of -1 disables this.
        if (silenceFrom >= 0 && at >= size_t(silenceFrom))
            instance.p->table->setParameterNormalizedValue(instance.p, "8", 0.0); // Output Level
        context.inputs.clear();
        context.outputs.clear();
        for (auto& channel : in)
        {
            channel.assign(input.begin() + long(at), input.begin() + long(at + frames));
            context.inputs.push_back(channel.data());
        }
        for (auto& channel : out)
        {
            // Outputs are pre-filled with 7.0, so a channel the render leaves unwritten shows up
            // as a mismatch between channels or in the returned signal.
            channel.assign(frames, 7.0f);
            context.outputs.push_back(channel.data());
        }
        context.frames = int32_t(frames);
        // Gives the host side the position of the block's first frame, counted from 0 at the start
        // of input.
        instance.host.samplePosition = int64_t(at);
        // The render procedure takes a range of context pointers; here the range holds one entry.
        void* list[1] = {const_cast<void**>(context.build())};
        gModule.render(list, list + 1);
        for (size_t i = 0; i < frames; ++i)
        {
            result[at + i] = out[0][i];
            // Every input carries the same signal, so every output channel must equal channel 0
            // sample for sample.
            for (size_t c = 1; c < out.size(); ++c)
                EXPECT_EQ(out[c][i], out[0][i]);
        }
        at += frames;
    }
    return result;
}

// A 220 Hz sine of amplitude 0.5 starts at frame 4800 of 24000 (0.1 s at 48 kHz) and goes through
// every layout; the output must be the input delayed by 1074 frames.
TEST_F(AAXHost, RendersASineInEveryLayoutAlignedToTheLatency)
{
    const double rate = 48000.0;
    const int onset = 4800;
    std::vector<float> input(24000, 0.0f);
    for (size_t i = size_t(onset); i < input.size(); ++i)
        input[i] = 0.5f * float(std::sin(2.0 * M_PI * 220.0 * double(i - onset) / rate));
    for (const auto& layout : sarvellotest::kLayouts)
    {
        Instance instance;
        instance.host.inputStem = int32_t(layout.inputs == 1 ? kStemMono : kStemStereo);
        instance.host.outputStem = int32_t(layout.outputs == 1 ? kStemMono : kStemStereo);
        std::vector<float> output = renderThrough(instance, input, layout.inputs, layout.outputs);
        for (float v : output)
            ASSERT_TRUE(std::isfinite(v)) << layout.name;
        // Searches lags up to twice the expected 1074 and accepts anything from 1072 to 1076.
        size_t lag = tessix::test::bestLag(input.data(), input.size(), output.data(), output.size(),
                                           2 * 1074);
        EXPECT_NEAR(double(lag), 1074.0, 2.0) << layout.name;
        // The RMS covers 9600 frames starting 4800 frames after the delayed onset, that is frames
        // 10674 to 20273, all within the 24000.
        EXPECT_GT(tessix::test::rms(output.data() + onset + 1074 + 4800, 9600), 0.05)
            << layout.name;
        // Two latency reports, one more than the parameter test sees after initialization alone.
        EXPECT_EQ(instance.host.latencies, (std::vector<int32_t>{1074, 1074})) << layout.name;
    }

    // A parameter change from the host reaches the signal: the output level at its minimum.
    Instance instance;
    // Stereo in and out, with the output level dropped from the block at 13922 on. Frames 8000 to
    // 11999 lie before the drop and frames 20000 to 23999 well after it, so the later RMS must
    // fall below a quarter of the earlier one.
    std::vector<float> output = renderThrough(instance, input, 2, 2, 12000);
    double before = tessix::test::rms(output.data() + 8000, 4000);
    EXPECT_GT(before, 0.05);
    EXPECT_LT(tessix::test::rms(output.data() + 20000, 4000), before / 4);
}

// Registered during static initialization, so the desktop environment is set up before any test
// runs; gtest owns the environment, and the variable only keeps the returned pointer.
const auto* const gDesktop =
    testing::AddGlobalTestEnvironment(new tessix::test::DesktopEnvironment);

// Takes the GUI object through its states: uninitialized, initialized without a container, given a
// stale container, given a live one, and released while open.
TEST_F(AAXHost, TheEditorObjectOpensInTheContainersWindowAndCloses)
{
    using editorhost::kEditorSize;
    Instance instance;
    InstanceHost guiHost;
    guiHost.effectParameters = instance.p;
    editorhost::HostWindow window;
    ASSERT_NE(window.handle, nullptr);
    {
        IACFUnknown* created = gModule.createGUI();
        auto* gui = static_cast<IEffectGUI*>(queryFace(created, kIID_EffectGUIV1));
        ASSERT_NE(gui, nullptr);
        Point size{-1.0f, -1.0f};
        // Initializing with a null host is refused, and the later initialize with a real host must
        // still succeed.
        EXPECT_EQ(gui->table->initialize(gui, nullptr), -20011);
        // Before any open, asking the size and closing (an empty container) do nothing.
        EXPECT_EQ(gui->table->getViewSize(gui, &size), 0);
        EXPECT_EQ(size.vert, -1.0f);
        EXPECT_EQ(size.horz, -1.0f);
        EXPECT_EQ(gui->table->setViewContainer(gui, nullptr), 0);
        ASSERT_EQ(gui->table->initialize(gui, guiHost.unknown()), 0);
        EXPECT_EQ(gui->table->getViewSize(gui, &size), 0);
        EXPECT_EQ(size.vert, -1.0f);
        EXPECT_EQ(gui->table->setViewContainer(gui, nullptr), 0);
        EXPECT_TRUE(editorhost::childWindows(window.handle).empty());

        // A container whose handle is no window any more: nothing opens, and the host is told.
        HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                    nullptr, nullptr);
        DestroyWindow(gone);
        {
            ViewContainerHost stale(gone);
            EXPECT_EQ(gui->table->setViewContainer(gui, stale.unknown()), -20004);
            EXPECT_EQ(gui->table->setViewContainer(gui, nullptr), 0);
            // A refused container must not keep any reference to itself.
            EXPECT_EQ(stale.refs, 0);
        }

        ViewContainerHost view(window.handle);
        EXPECT_EQ(gui->table->setViewContainer(gui, view.unknown()), 0);
        // 2 while the parameters object and the open editor exist; the test expects 1 at its end,
        // after the GUI object has been released.
        EXPECT_EQ(gModule.canUnloadNow(nullptr), 2);
        const std::vector<HWND> children = editorhost::childWindows(window.handle);
        ASSERT_EQ(children.size(), 1u);
        const HWND editor = children[0];
        EXPECT_EQ(GetParent(editor), window.handle);
        EXPECT_NE(GetWindowLongPtrW(editor, GWL_STYLE) & WS_CHILD, 0);
        EXPECT_TRUE(IsWindowVisible(editor));
        EXPECT_EQ(editorhost::placeInParent(editor), std::pair(0, 0));
        EXPECT_EQ(editorhost::clientSize(editor), kEditorSize);
        EXPECT_TRUE(editorhost::waitForPaint(editor)) << "the editor drew its first frame";
        // getViewSize now reports width as horz and height as vert; before any open, it left both
        // -1 values untouched.
        ASSERT_EQ(gui->table->getViewSize(gui, &size), 0);
        EXPECT_EQ(size.horz, float(kEditorSize.first));
        EXPECT_EQ(size.vert, float(kEditorSize.second));

        // Taking the container away closes the window and lets the container go.
        EXPECT_EQ(gui->table->setViewContainer(gui, nullptr), 0);
        EXPECT_FALSE(IsWindow(editor));
        EXPECT_TRUE(editorhost::childWindows(window.handle).empty());
        EXPECT_EQ(view.refs, 0);

        // Opened again, then let go of with the window open: nothing stays behind.
        EXPECT_EQ(gui->table->setViewContainer(gui, view.unknown()), 0);
        ASSERT_EQ(editorhost::childWindows(window.handle).size(), 1u);
        // Calling uninitialize with the editor still open must close the editor and release the
        // container, just as setting a null container does.
        EXPECT_EQ(gui->table->uninitialize(gui), 0);
        EXPECT_TRUE(editorhost::childWindows(window.handle).empty());
        EXPECT_EQ(releaseFace(gui), 0u);
        EXPECT_EQ(view.refs, 0);
        tessix::test::pump(30);
    }
    // guiHost must have got back every reference the GUI object took.
    EXPECT_EQ(guiHost.refs, 0);
    EXPECT_EQ(gModule.canUnloadNow(nullptr), 1);
}

struct Exported
{
    std::string name;
    std::vector<uint8_t> record;
};

void collect(const char* name, const uint8_t* record, size_t length, void* user)
{
    // Copies the name and the length bytes of each record into the vector passed as user.
    static_cast<std::vector<Exported>*>(user)->push_back({name, {record, record + length}});
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    // Reads four bytes big-endian at offset at; used for the record's size and for the word after
    // it.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
           uint32_t(b[at + 3]);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // Reads four bytes little-endian, the order used from offset 56 on, where the record's chunk
    // data starts.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Each record is 232 bytes: a 56-byte head (a size, a zero word, four four-character codes and 32
// zero bytes) followed by the 176-byte chunk.
TEST_F(AAXHost, ThePresetExportWritesThirtyRecords)
{
    const sarvellotest::Expected& expected = sarvellotest::Expected::get();
    std::vector<Exported> exported;
    gModule.enumeratePresets(collect, &exported);
    ASSERT_EQ(exported.size(), 30u);
    Instance instance;
    for (size_t k = 0; k < exported.size(); ++k)
    {
        const std::vector<uint8_t>& r = exported[k].record;
        EXPECT_EQ(exported[k].name, expected.presetNames[k]);
        ASSERT_EQ(r.size(), 232u) << k;
        EXPECT_EQ(be32(r, 0), 232u);
        // The last byte of the big-endian size 232 is 0xE8, which confirms the byte order.
        EXPECT_EQ(r[3], 0xE8);
        EXPECT_EQ(be32(r, 4), 0u);
        EXPECT_EQ(std::string(r.begin() + 8, r.begin() + 24), "TavrKq47Kq11Tess");
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 24, r.begin() + 56),
                  std::vector<uint8_t>(32, 0));
        EXPECT_EQ(le32(r, 56), 0x92BA200Bu); // bytes 0B 20 BA 92
        EXPECT_EQ(le32(r, 68), 0x020700u);
        // Word 72 holds the preset's index and word 76 the number of values; then 38 floats run
        // from byte 80 to 232.
        EXPECT_EQ(le32(r, 72), uint32_t(k));
        ASSERT_EQ(le32(r, 76), 38u);
        std::vector<float> values(38);
        memcpy(values.data(), r.data() + 80, 38 * sizeof(float));
        EXPECT_EQ(values, expected.presetValues[k]) << k;

        // The record's chunk is a state chunk the plug-in itself accepts.
        std::vector<uint8_t> host(sizeof(PlugInChunkHeader) + 176);
        auto* chunk = reinterpret_cast<PlugInChunk*>(host.data());
        chunk->size = 176;
        // The record's last 176 bytes are copied to offset 56, the same offset they have in the
        // record, so the chunk data follows the header only when the header is 56 bytes long.
        memcpy(host.data() + 56, r.data() + 56, 176);
        ASSERT_EQ(instance.p->table->setChunk(instance.p, fourCC("Tess"), chunk), 0) << k;
        double value = -1.0;
        instance.p->table->getParameterNormalizedValue(instance.p, "5", &value);
        // After setChunk, parameter 5 equals the record's value at index 5, which shows the chunk
        // was applied.
        EXPECT_NEAR(value, double(values[5]), 1e-6) << k;
    }
}

} // namespace
