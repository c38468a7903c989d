// The entry point: one factory per process with one class built from the plug-in's info, the
// class identifier's bytes, placeholders, categories, and what the VST3 constructor fixes in
// the object (sub-block size, preset steps).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessix/vst3/vst3client.h"
#include "tessix/vst3/vst3entry.h"
#include "tessix/vst3/vst3factory.h"
#include "tests/tessix/vst3/vst3_instance.h"

namespace
{

using namespace vst3test;

// Tests of the VST3 entry point and its factory. createPluginClient builds each TestClient from
// gOptions, a global that the fixture resets before each test. A test may edit it before calling
// GetPluginFactory, and the factory's class info follows those edits. Repeated GetPluginFactory
// calls add references to one shared factory. The last release clears
// tessix::vst3::gPluginFactory, which TearDown checks, so every test must release all it took.
// Further tests cover the sub-category table and what the VST3 constructor derives from the
// options.
ClientOptions gOptions;

} // namespace

tessix::Client* tessix::createPluginClient() noexcept
{
    return tessix::mallocNew<TestClient>(gOptions);
}

namespace
{

struct EntryTest : testing::Test
{
    void SetUp() override { gOptions = ClientOptions{}; }
    void TearDown() override { EXPECT_EQ(tessix::vst3::gPluginFactory, nullptr); }
};

TEST_F(EntryTest, TwoCallsAnswerTheSameFactoryWithTwoReferences)
{
    IPluginFactory* first = GetPluginFactory();
    ASSERT_NE(first, nullptr);
    IPluginFactory* second = GetPluginFactory();
    EXPECT_EQ(first, second);
    // Two calls hold two references: the first release leaves 1 and the second 0.
    EXPECT_EQ(second->release(), 1u);
    EXPECT_EQ(first->release(), 0u);
    // The last release cleared the process's factory: the next call builds a new one.
    IPluginFactory* third = GetPluginFactory();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->release(), 0u);
    // The platform entry and exit functions all report success.
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(ExitDll());
    EXPECT_TRUE(bundleEntry(nullptr));
    EXPECT_TRUE(bundleExit());
}

TEST_F(EntryTest, TheOneClassDescribesTheAudioModule)
{
    IPluginFactory* factory = GetPluginFactory();
    ASSERT_EQ(factory->countClasses(), 1);
    void* face = nullptr;
    ASSERT_EQ(factory->queryInterface(kIPluginFactory3IID.bytes, &face), kResultOk);
    // The query added a reference; it is released through factory3 before the final factory
    // release reaches 0.
    auto* factory3 = static_cast<IPluginFactory3*>(face);
    PClassInfo2 info;
    ASSERT_EQ(factory3->getClassInfo2(0, &info), kResultOk);
    const uint8_t cid[16] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1,
                             'r',  'v',  'a',  'T',  '7',  '4',  'q',  'K'};
    EXPECT_EQ(memcmp(info.cid, cid, 16), 0);
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.name, "Test Plug-in");
    EXPECT_EQ(info.classFlags, 2u);
    EXPECT_STREQ(info.subCategories, "Fx|Pitch Shift");
    EXPECT_STREQ(info.vendor, "Test Vendor");
    EXPECT_STREQ(info.version, "2.7.0");
    EXPECT_STREQ(info.sdkVersion, "VST 3.6.11");
    PClassInfoW wide;
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
    // Index 4 is the '3' after "VST ", checking the wide copy of the SDK version.
    EXPECT_EQ(wide.sdkVersion[4], u'3');
    PFactoryInfo factoryInfo;
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Test Vendor");
    EXPECT_STREQ(factoryInfo.url, "https://plugins.test/vst3/");
    EXPECT_STREQ(factoryInfo.email, "help@plugins.test");
    EXPECT_EQ(factoryInfo.flags, 16);

    // Creating the class gives a working object through every interface a host asks for.
    for (const Uid* iid : {&kIComponentIID, &kIAudioProcessorIID, &kIEditControllerIID})
    {
        void* object = nullptr;
        // Each created object holds a single reference, so one release frees it.
        ASSERT_EQ(factory->createInstance(reinterpret_cast<FIDString>(cid),
                                          reinterpret_cast<FIDString>(iid->bytes), &object),
                  kResultOk);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u);
    }
    factory3->release();
    EXPECT_EQ(factory->release(), 0u);
}

TEST_F(EntryTest, EmptyAddressesGetThePlaceholders)
{
    // Empty homepage and email are replaced with the library's placeholder strings.
    gOptions.homepage = "";
    gOptions.email = "";
    IPluginFactory* factory = GetPluginFactory();
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.url, tessix::kVST3PlaceholderURL);
    EXPECT_STREQ(info.email, tessix::kVST3PlaceholderEmail);
    EXPECT_EQ(factory->release(), 0u);
}

TEST_F(EntryTest, ACategoryWithoutSubCategoryRegistersNothing)
{
    // 14 is one past the last category and has no sub-category, so the factory lists no class.
    gOptions.category = static_cast<tessix::PluginCategory>(14);
    IPluginFactory* factory = GetPluginFactory();
    EXPECT_EQ(factory->countClasses(), 0);
    EXPECT_EQ(factory->release(), 0u);
}

TEST(Categories, MapToThePublishedSubCategories)
{
    const char* expected[] = {
        "Fx|Analyzer",     "Fx|Delay",           "Fx|Distortion",    "Fx|Dynamics",     "Fx|EQ",
        "Fx|Spatial",      "Fx|Modulation",      "Fx|Pitch Shift",   "Fx|Reverb",       "Fx",
        "Instrument|Drum", "Instrument|Sampler", "Instrument|Synth", "Instrument|Synth"};
    // Indices 12 and 13 share Instrument|Synth, and -1 and 14 fall outside the table and give
    // nullptr.
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(tessix::vst3SubCategories(static_cast<tessix::PluginCategory>(i)),
                     expected[i]);
    EXPECT_EQ(tessix::vst3SubCategories(static_cast<tessix::PluginCategory>(-1)), nullptr);
    EXPECT_EQ(tessix::vst3SubCategories(static_cast<tessix::PluginCategory>(14)), nullptr);
}

TEST(Constructor, FixesTheSubBlockAndThePresetSteps)
{
    struct Case
    {
        int maxFramesInProcess;
        int numPresets;
        int subBlock;
        int steps;
    };
    // The sub-block is maxFramesInProcess capped at 512, with 0 giving 512 (0→512, 1024→512,
    // 256→256). Preset steps are numPresets − 1, or 0 when there are 0 or 1 presets.
    const Case cases[] = {{0, 3, 512, 2}, {1024, 1, 512, 0}, {256, 0, 256, 0}, {512, 30, 512, 29}};
    for (const Case& c : cases)
    {
        ClientOptions options;
        options.maxFramesInProcess = c.maxFramesInProcess;
        options.numPresets = c.numPresets;
        Instance p(options);
        EXPECT_EQ(p->subBlockFrames(), c.subBlock) << c.maxFramesInProcess;
        EXPECT_EQ(p->presetStepCount(), c.steps) << c.numPresets;
        // The DAW stays unknown until initialize gives a host name.
        EXPECT_EQ(p.client->hostCommand()->getDAW(), tessix::DAW::unknown);
    }
}

} // namespace
