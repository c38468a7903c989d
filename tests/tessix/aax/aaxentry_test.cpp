// The exports and the effect description, against our own host.

#include <gtest/gtest.h>

#include "tessix/aax/aaxdescribe.h"
#include "tessix/aax/aaxentry.h"
#include "tessix/aax/aaxunknown.h"
#include "tests/tessix/aax/aax_test_client.h"

namespace
{

using namespace aaxtest;

// TearDown shuts down any host services a test left behind, then expects that no object is still
// alive.
class Entry : public testing::Test
{
protected:
    void SetUp() override { gClientOptions = {}; }
    void TearDown() override
    {
        ACFShutdown(nullptr);
        EXPECT_EQ(ACFCanUnloadNow(nullptr), 0);
    }
};

TEST_F(Entry, StartupKeepsTheFirstHostServicesAndNullOrShutdownEndsThem)
{
    // A shutdown before any startup succeeds and does nothing.
    EXPECT_EQ(ACFShutdown(nullptr), 0); // without a start-up: nothing to do
    HostUnknown host;
    ASSERT_EQ(ACFStartup(host.unknown()), 0);
    ASSERT_NE(host.hostServices, nullptr);
    // The first host's services are taken through two versions, so they hold 2 references.
    EXPECT_EQ(host.hostServices->refs, 2); // versions 1 and 2
    HostUnknown other;
    // A second startup with another host is ignored: nothing is created from it and the first
    // host's services stay.
    ASSERT_EQ(ACFStartup(other.unknown()), 0);
    EXPECT_EQ(other.hostServices, nullptr);
    EXPECT_EQ(host.created[kCompID_HostServices.data1], 1);
    EXPECT_TRUE(tessix::aax::hasHostServices());

    // A null startup drops the services and leaves no references on the host or its factory.
    ASSERT_EQ(ACFStartup(nullptr), 0);
    EXPECT_FALSE(tessix::aax::hasHostServices());
    EXPECT_EQ(host.outstandingRefs(), 0);
    EXPECT_EQ(host.refs, 0); // the factory was let go right after use

    // Starting again with the same host creates the services a second time.
    ASSERT_EQ(ACFStartup(host.unknown()), 0);
    EXPECT_EQ(host.created[kCompID_HostServices.data1], 2);
    EXPECT_EQ(ACFShutdown(host.unknown()), 0);
    EXPECT_EQ(host.outstandingRefs(), 0);
}

TEST_F(Entry, FixedAnswers)
{
    uint64_t version = 0;
    // The version is written through the out pointer, and a null pointer is refused.
    EXPECT_EQ(ACFGetSDKVersion(&version), 0);
    EXPECT_EQ(version, 0x0000020300BF7318ull);
    EXPECT_EQ(ACFGetSDKVersion(nullptr), kErrorNullObject);
    // No class factory is offered; the out pointer is cleared even when it was preset. Registering
    // a component succeeds and yields null.
    EXPECT_EQ(ACFGetClassFactory(nullptr, nullptr, nullptr, nullptr), -20009);
    void* out = &version;
    EXPECT_EQ(ACFGetClassFactory(nullptr, &kIID_IACFUnknown, &kIID_IACFUnknown, &out), -20009);
    EXPECT_EQ(out, nullptr);
    out = &version;
    EXPECT_EQ(ACFRegisterComponent(nullptr, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(Entry, CanUnloadOnlyWhenNoObjectLives)
{
    // 0 with no object alive, 1 while the GUI face is held, and 0 again once releasing it brings
    // its count to 0.
    EXPECT_EQ(ACFCanUnloadNow(nullptr), 0);
    IACFUnknown* gui = tessix::aax::createEffectGUI();
    void* face = queryFace(gui, kIID_EffectGUIV1);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(ACFCanUnloadNow(nullptr), 1);
    EXPECT_EQ(releaseFace(face), 0u);
    EXPECT_EQ(ACFCanUnloadNow(nullptr), 0);
}

/// A four-character code as the host receives it, first character most significant.
int32_t code(const char* text)
{
    // Packs the four bytes with the first character in the top 8 bits.
    return int32_t(uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
                   uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3])));
}

// The calls each component description makes, in order. With MIDI input, field 3 becomes a MIDI
// node named InputMIDI instead of a private block. Field 7 is one pointer wide, the block that
// resetFieldData fills with the instance.
std::vector<std::string> expectedFields(bool midiIn)
{
    return {"private 5 4", midiIn ? "midi 3 0 InputMIDI ffff" : "private 3 4",
            "private 4 4", "midi 6 3 Transport ffff",
            "in 0",        "out 1",
            "length 2",    "private 7 " + std::to_string(sizeof(void*)),
            "private 8 4"};
}

TEST_F(Entry, DescribesOneComponentPerLayout)
{
    HostUnknown host;
    IACFPluginDefinition* definition = nullptr;
    ASSERT_EQ(ACFRegisterPlugin(host.unknown(), &definition), 0);
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(host.collection, nullptr);
    // The definition returned is the collection the host made.
    EXPECT_EQ(static_cast<void*>(definition), static_cast<void*>(host.collection->face));

    const CollectionRecord& c = *host.collection;
    ASSERT_EQ(c.effects.size(), 1u);
    EXPECT_EQ(c.manufacturer, "Test Vendor");
    EXPECT_EQ(c.packageNames, std::vector<std::string>{"Test Plug-in"});
    EXPECT_EQ(c.packageVersion, 2u);
    const EffectRecord& e = *c.effects[0].second;
    EXPECT_EQ(e.names, std::vector<std::string>{"Test Plug-in"});
    EXPECT_EQ(e.categories, std::vector<uint32_t>{0x4});
    // Without an editor the effect lists only create procedure 0, which makes the effect
    // parameters.
    ASSERT_EQ(e.procs.size(), 1u); // no editor: only the effect parameters
    EXPECT_EQ(e.procs[0].second, 0);
    EXPECT_EQ(e.procs[0].first, reinterpret_cast<void*>(&tessix::aax::createEffectParameters));

    struct Layout
    {
        const char* id;
        uint32_t in, out;
    };
    // Each supported input and output layout gets its own component, in this order.
    const Layout layouts[] = {{"Kq11", kStemMono, kStemMono},
                              {"Kq21", kStemStereo, kStemMono},
                              {"Kq12", kStemMono, kStemStereo},
                              {"Kq22", kStemStereo, kStemStereo}};
    ASSERT_EQ(e.components.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const ComponentRecord& component = *e.components[i];
        EXPECT_EQ(component.calls, expectedFields(true)) << i;
        ASSERT_NE(component.processProc, nullptr);
        ASSERT_NE(component.properties, nullptr);
        char audioSuite[5] = {};
        memcpy(audioSuite, layouts[i].id, 4);
        // The AudioSuite identifier is the layout's identifier with its second character replaced
        // by 'r', so "Kq11" becomes "Kr11".
        audioSuite[1] = 'r';
        using P = std::pair<int32_t, int64_t>;
        // Each component's properties, in order; only the two stem formats and the two layout
        // identifiers differ between components.
        std::vector<P> expected = {{56, 1074},
                                   {51, int32_t(layouts[i].in)},
                                   {52, int32_t(layouts[i].out)},
                                   {60, 1},
                                   {11, code("Tavr")},
                                   {12, code("Kq47")},
                                   {13, code(layouts[i].id)},
                                   {14, code(audioSuite)},
                                   {118, 1}};
        EXPECT_EQ(component.properties->properties, expected) << layouts[i].id;
    }
    EXPECT_EQ(releaseFace(definition), 0u);
    EXPECT_EQ(host.outstandingRefs(), 0);
    EXPECT_EQ(host.refs, 0);
}

TEST_F(Entry, AnEditorAddsCreateProcedureOne)
{
    // With an editor, create procedure 1 makes the GUI. Without MIDI input, field 3 is a private
    // block again.
    gClientOptions.hasGUI = true;
    gClientOptions.receivesMIDI = false;
    HostUnknown host;
    IACFPluginDefinition* definition = nullptr;
    ASSERT_EQ(ACFRegisterPlugin(host.unknown(), &definition), 0);
    const EffectRecord& e = *host.collection->effects.at(0).second;
    ASSERT_EQ(e.procs.size(), 2u);
    EXPECT_EQ(e.procs[1].second, 1);
    EXPECT_EQ(e.procs[1].first, reinterpret_cast<void*>(&tessix::aax::createEffectGUI));
    EXPECT_EQ(e.components.at(0)->calls, expectedFields(false));
    releaseFace(definition);
}

TEST_F(Entry, HostFailuresAreReportedAndNothingIsUsedThatTheHostDidNotGive)
{
    struct Case
    {
        uint32_t refused;
        bool effectAdded;
    };
    // Each case refuses one host component. Registration must then fail, clear the preset out
    // pointer, add no effect to a collection that was made, and leave no host reference.
    const Case cases[] = {{kCompID_EffectDescriptor.data1, false},
                          {kCompID_ComponentDescriptor.data1, false},
                          {kCompID_PropertyMap.data1, false},
                          {kCompID_Collection.data1, false}};
    for (const Case& c : cases)
    {
        HostUnknown host;
        host.refuseComponent = c.refused;
        IACFPluginDefinition* definition = reinterpret_cast<IACFPluginDefinition*>(&host);
        Result result = ACFRegisterPlugin(host.unknown(), &definition);
        EXPECT_NE(result, 0) << std::hex << c.refused;
        EXPECT_EQ(definition, nullptr);
        if (host.collection != nullptr)
        {
            EXPECT_EQ(host.collection->effects.empty(), !c.effectAdded);
        }
        EXPECT_EQ(host.outstandingRefs(), 0);
    }
    // A null host is refused whether or not an out pointer is given, and a given pointer is left
    // null.
    EXPECT_EQ(ACFRegisterPlugin(nullptr, nullptr), kErrorNullObject);
    IACFPluginDefinition* definition = nullptr;
    EXPECT_EQ(ACFRegisterPlugin(nullptr, &definition), kErrorNullObject);
    EXPECT_EQ(definition, nullptr);
}

/// A client whose name the test chooses.
class NamedClient : public tessix::Client
{
public:
    // Set for each case before registration; the client reads it when it builds its plug-in info.
    static inline const char* name = "";
    NamedClient() noexcept { initialize(); }
    tessix::PluginInfo buildPluginInfo() noexcept override
    {
        tessix::PluginInfo info;
        info.pluginName = name;
        info.category = tessix::PluginCategory::effectDelay;
        return info;
    }
    tessix::Vec<tessix::LegalIO> buildLegalIO() noexcept override
    {
        tessix::Vec<tessix::LegalIO> io;
        io.pushBack({1, 1});
        return io;
    }
    void processAudio(const float**, float**, int, tessix::TimeInfo) noexcept override {}
};

TEST_F(Entry, LongNamesAlsoGoInTheirShortForms)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> effectNames;
        std::vector<std::string> packageNames;
    };
    // An effect name longer than 31 characters is also given cut to 31, and a package name longer
    // than 16 characters is also given cut to 16. So 17 characters add one short package name,
    // while 32 characters add short forms of both.
    const Case cases[] = {
        {"Sixteen chars ok", {"Sixteen chars ok"}, {"Sixteen chars ok"}},
        {"Seventeen chars!!", {"Seventeen chars!!"}, {"Seventeen chars!!", "Seventeen chars!"}},
        {"A name of exactly 31 characters",
         {"A name of exactly 31 characters"},
         {"A name of exactly 31 characters", "A name of exactl"}},
        {"A name of exactly 32 characters!",
         {"A name of exactly 32 characters!", "A name of exactly 32 characters"},
         {"A name of exactly 32 characters!", "A name of exactl"}},
    };
    // Every client made from here on is a NamedClient, until the override is reset after the loop.
    gMakeClient = [] { return static_cast<tessix::Client*>(tessix::mallocNew<NamedClient>()); };
    for (const Case& c : cases)
    {
        NamedClient::name = c.name;
        HostUnknown host;
        IACFPluginDefinition* definition = nullptr;
        ASSERT_EQ(ACFRegisterPlugin(host.unknown(), &definition), 0);
        EXPECT_EQ(host.collection->effects.at(0).second->names, c.effectNames);
        // The delay category maps to bit 0x10.
        EXPECT_EQ(host.collection->effects.at(0).second->categories, std::vector<uint32_t>{0x10});
        EXPECT_EQ(host.collection->packageNames, c.packageNames);
        releaseFace(definition);
    }
    gMakeClient = nullptr;
}

TEST(Describe, StemsCategoriesAndIdentifiers)
{
    using namespace tessix::aax;
    // Channel counts 1 to 8 map to their stem formats; 0, 9 and negative counts have none.
    const uint32_t stems[] = {kStemNone,  0x00000001, 0x00010002, 0x00020003, 0x00040004,
                              0x00050005, 0x00060006, 0x00080007, 0x000C0008, kStemNone};
    for (int channels = 0; channels < 10; ++channels)
        EXPECT_EQ(stemFormat(channels), stems[channels]) << channels;
    EXPECT_EQ(stemFormat(-1), kStemNone);
    // The fourteen categories map to these bits, and the first value past them maps to 0.
    const uint32_t bits[] = {0x2000, 0x10, 0x40,   0x2,   0x1,   0x200, 0x20,
                             0x4,    0x8,  0x2000, 0x800, 0x800, 0x800, 0x800};
    for (int c = 0; c < 14; ++c)
        EXPECT_EQ(categoryBits(tessix::PluginCategory(c)), bits[c]) << c;
    EXPECT_EQ(categoryBits(tessix::PluginCategory(14)), 0u);
}

} // namespace
