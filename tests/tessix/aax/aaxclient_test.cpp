// The effect-parameters object: its faces, parameter identifiers and texts, the chunk, the change
// poll and the host command, against our own host.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tessix/aax/aaxclient.h"
#include "tessix/aax/aaxentry.h"
#include "tests/tessix/aax/aax_test_client.h"

namespace
{

using namespace aaxtest;

// Each test starts from default client options, and afterwards ACFCanUnloadNow must answer 0,
// which shows that every object the test made was released.
class Params : public testing::Test
{
protected:
    void SetUp() override { gClientOptions = {}; }
    void TearDown() override { EXPECT_EQ(ACFCanUnloadNow(nullptr), 0); }

    /// A text slot of the face, with the face's own calling convention (stdcall on 32-bit
    /// Windows, where a plain function pointer would not convert).
    using TextSlot = decltype(IEffectParametersTable::getParameterName);

    // Passes a fresh HostString to a name slot, checks the result code with the identifier
    // attached to any failure, and returns the text even on failure so tests can check that it
    // stayed empty.
    static std::string text(TextSlot call, IEffectParameters* p, const char* id,
                            Result expected = kSuccess)
    {
        HostString s;
        EXPECT_EQ(call(p, id, s.get()), expected) << id;
        return s.text;
    }
};

TEST_F(Params, AnswersTheThreeVersionsAndItsOwnFaceButNotTheEditor)
{
    Instance instance(false);
    ASSERT_NE(instance.params, nullptr);
    ASSERT_NE(instance.aaxClient, nullptr);
    for (const Uid* iid : {&kIID_EffectParametersV1, &kIID_EffectParametersV2,
                           &kIID_EffectParametersV3, &kIID_IACFUnknown})
    {
        void* face = queryFace(instance.params, *iid);
        EXPECT_NE(face, nullptr);
        // Each face is released at once, so the object's reference count returns to the one the
        // Instance holds.
        releaseFace(face);
    }
    for (const Uid* iid : {&kIID_EffectGUIV1, &kIID_EffectParametersV4})
    {
        Result result = 0;
        void* out = &result;
        // Calls queryInterface directly rather than through queryFace so that the raw result and
        // the out pointer can both be checked; out is first set to a non-null value to show that a
        // refusal clears it.
        auto* unknown = reinterpret_cast<IACFUnknown*>(instance.params);
        result = unknown->table->queryInterface(unknown, iid, &out);
        EXPECT_EQ(uint32_t(result), 0x80000004u);
        EXPECT_EQ(out, nullptr);
    }
    // While the Instance lives the module reports 1; the fixture's TearDown expects 0 once it is
    // gone.
    EXPECT_EQ(ACFCanUnloadNow(nullptr), 1);
}

TEST_F(Params, IdentifiersParseOnlyPlainIndices)
{
    using tessix::aax::parseParameterID;
    struct Case
    {
        const char* id;
        int expected;
    };
    // With four parameters and the bypass allowed, the bypass name gives -1 and the plain decimals
    // 0 to 3 give themselves. Everything else gives -2: an index out of range, a sign, trailing
    // characters, empty text, overflow, the wrong case or null.
    const Case cases[] = {{"MasterBypassID", -1},
                          {"0", 0},
                          {"3", 3},
                          {"4", -2},
                          {"-1", -2},
                          {"1x", -2},
                          {"", -2},
                          {"99999999999999999999", -2},
                          {"masterbypassid", -2},
                          {nullptr, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(parseParameterID(c.id, 4, true), c.expected) << (c.id ? c.id : "null");
    EXPECT_EQ(parseParameterID("MasterBypassID", 4, false), -2);

    // On the face the indices shift by one: the bypass is index 0 and "0" is index 1. So index 4
    // is "3", index 5 is out of range, and the count is 5, the four client parameters plus the
    // bypass.
    Instance instance;
    IEffectParameters* p = instance.params;
    int32_t index = -5;
    EXPECT_EQ(p->table->getParameterIndex(p, "MasterBypassID", &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(p->table->getParameterIndex(p, "0", &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(p->table->getParameterIndex(p, "1x", &index), -20001);
    HostString id;
    EXPECT_EQ(p->table->getParameterIDFromIndex(p, 0, id.get()), 0);
    EXPECT_EQ(id.text, "MasterBypassID");
    EXPECT_EQ(p->table->getParameterIDFromIndex(p, 4, id.get()), 0);
    EXPECT_EQ(id.text, "3");
    EXPECT_EQ(p->table->getParameterIDFromIndex(p, 5, id.get()), -20010);
    EXPECT_EQ(p->table->getParameterIDFromIndex(p, -1, id.get()), -20010);
    EXPECT_EQ(p->table->getParameterIDFromIndex(p, 1, nullptr), kErrorNullObject);
    int32_t count = 0;
    EXPECT_EQ(p->table->getNumberOfParameters(p, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(p->table->getNumberOfParameters(p, nullptr), kErrorNullObject);
}

TEST_F(Params, NamesTypesStepsAndAutomation)
{
    Instance instance;
    IEffectParameters* p = instance.params;
    HostString s;
    ASSERT_EQ(p->table->getMasterBypassParameter(p, s.get()), 0);
    EXPECT_EQ(s.text, "MasterBypassID");
    EXPECT_EQ(text(p->table->getParameterName, p, "MasterBypassID"), "Master Bypass");
    EXPECT_EQ(text(p->table->getParameterName, p, "2"), "Param 2");
    // An unknown identifier returns an error and leaves the text empty.
    EXPECT_EQ(text(p->table->getParameterName, p, "7", kErrorInvalidParameterID), "");
    struct Short
    {
        const char* id;
        int32_t length;
        const char* expected;
    };
    // Truncation cases: 3 cuts "Param 2" to "Par", a length longer than the name returns it whole,
    // 0 and negative lengths give empty text, and 6 cuts the bypass name to "Master".
    for (const Short& c : {Short{"2", 3, "Par"}, Short{"2", 40, "Param 2"}, Short{"2", 0, ""},
                           Short{"2", -4, ""}, Short{"MasterBypassID", 6, "Master"}})
    {
        HostString shortened;
        EXPECT_EQ(p->table->getParameterNameOfLength(p, c.id, shortened.get(), c.length), 0);
        EXPECT_EQ(shortened.text, c.expected) << c.length;
    }
    // The bypass is type 0 with 2 steps and a client parameter is type 1 with 2048 steps; the
    // bypass cannot be automated, and getParameter is refused with its out pointer cleared.
    int32_t value = -1;
    EXPECT_EQ(p->table->getParameterType(p, "MasterBypassID", &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(p->table->getParameterType(p, "1", &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(p->table->getParameterNumberOfSteps(p, "MasterBypassID", &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(p->table->getParameterNumberOfSteps(p, "1", &value), 0);
    EXPECT_EQ(value, 2048);
    Boolean automatable = 0;
    EXPECT_EQ(p->table->getParameterIsAutomatable(p, "1", &automatable), 0);
    EXPECT_EQ(automatable, 1);
    EXPECT_EQ(p->table->getParameterIsAutomatable(p, "MasterBypassID", &automatable), -20001);
    void* object = &value;
    EXPECT_EQ(p->table->getParameter(p, "1", &object), -20001);
    EXPECT_EQ(object, nullptr);
    // Initialize registered the four client parameters (not the bypass) and reported latency.
    EXPECT_EQ(instance.host.automation,
              (std::vector<std::string>{"register 0", "register 1", "register 2", "register 3"}));
    EXPECT_EQ(instance.host.latencies, std::vector<int32_t>{0});
}

TEST_F(Params, ValuesTextsAndTheBypass)
{
    Instance instance;
    IEffectParameters* p = instance.params;
    // The bypass is a switch: setting 0.5 reads back as 1.0.
    ASSERT_EQ(p->table->setParameterNormalizedValue(p, "MasterBypassID", 0.5), 0);
    double value = 0.0;
    EXPECT_EQ(p->table->getParameterNormalizedValue(p, "MasterBypassID", &value), 0);
    EXPECT_EQ(value, 1.0);
    HostString s;
    EXPECT_EQ(p->table->getParameterValueString(p, "MasterBypassID", s.get(), 8), 0);
    EXPECT_EQ(s.text, "on");
    // 0.49 shows "off" and 0.5 shows "on", so "on" starts at 0.5 inclusive.
    EXPECT_EQ(p->table->getParameterStringFromValue(p, "MasterBypassID", 0.49, s.get(), 8), 0);
    EXPECT_EQ(s.text, "off");
    EXPECT_EQ(p->table->getParameterStringFromValue(p, "MasterBypassID", 0.5, s.get(), 8), 0);
    EXPECT_EQ(s.text, "on");
    // A relative move of -0.6 from 1.0 gives 0.4, which is below 0.5, so the bypass reads back as
    // 0.0.
    EXPECT_EQ(p->table->setParameterNormalizedRelative(p, "MasterBypassID", -0.6), 0);
    EXPECT_EQ(p->table->getParameterNormalizedValue(p, "MasterBypassID", &value), 0);
    EXPECT_EQ(value, 0.0);
    HostString on;
    on.text = "on";
    EXPECT_EQ(p->table->getParameterValueFromString(p, "MasterBypassID", &value, on.get()), 0);
    EXPECT_EQ(value, 1.0);
    // Text is matched case-sensitively: "On" is not "on" and parses as off (0.0), still with
    // success.
    on.text = "On";
    EXPECT_EQ(p->table->getParameterValueFromString(p, "MasterBypassID", &value, on.get()), 0);
    EXPECT_EQ(value, 0.0);

    EXPECT_EQ(p->table->updateParameterNormalizedValue(p, "1", 0.25, 1), 0);
    EXPECT_DOUBLE_EQ(instance.client().param(1)->getNormalized(), 0.25);
    // 0.25 + 0.9 = 1.15, which is clamped to 1.0.
    EXPECT_EQ(p->table->setParameterNormalizedRelative(p, "1", 0.9), 0);
    EXPECT_DOUBLE_EQ(instance.client().param(1)->getNormalized(), 1.0);
    // The host sees exactly the client's own display text when the buffer is large enough; with a
    // 3-byte buffer the text is cut to at most two characters.
    EXPECT_EQ(p->table->getParameterValueString(p, "1", s.get(), 32), 0);
    char expected[32];
    instance.client().param(1)->toDisplayN(expected, 32);
    EXPECT_EQ(s.text, expected);
    EXPECT_EQ(p->table->getParameterValueString(p, "1", s.get(), 3), 0);
    EXPECT_LE(s.text.size(), 2u);

    HostString typed;
    typed.text = "0.5";
    EXPECT_EQ(p->table->getParameterValueFromString(p, "1", &value, typed.get()), 0);
    EXPECT_NEAR(value, 0.5, 1e-6);
    EXPECT_EQ(p->table->getParameterValueFromString(p, "1", &value, nullptr), kErrorNullObject);
    // Setting a default value is not supported.
    EXPECT_EQ(p->table->setParameterDefaultNormalizedValue(p, "1", 0.1), -20009);
}

TEST_F(Params, TheChunkRoundTripsAndABadChunkChangesNothing)
{
    Instance instance;
    IEffectParameters* p = instance.params;
    // There is exactly one chunk, "Tess". Index 1 fails and zeroes the identifier, and any other
    // identifier is refused.
    int32_t chunks = 0;
    uint32_t id = 0;
    EXPECT_EQ(p->table->getNumberOfChunks(p, &chunks), 0);
    EXPECT_EQ(chunks, 1);
    EXPECT_EQ(p->table->getChunkIDFromIndex(p, 0, &id), 0);
    EXPECT_EQ(id, fourCC("Tess"));
    EXPECT_EQ(p->table->getChunkIDFromIndex(p, 1, &id), -20006);
    EXPECT_EQ(id, 0u);
    uint32_t size = 0;
    EXPECT_EQ(p->table->getChunkSize(p, fourCC("Tesx"), &size), -20007);
    ASSERT_EQ(p->table->getChunkSize(p, fourCC("Tess"), &size), 0);
    // 24 + 4 * 4 = 40 bytes for the four client parameters.
    EXPECT_EQ(size, 24u + 4 * 4);

    p->table->setParameterNormalizedValue(p, "2", 0.75);
    // The buffer is the header plus the data, filled with 0xEE so that the size field checked
    // below is one getChunk wrote and not a leftover zero.
    std::vector<uint8_t> record(sizeof(PlugInChunkHeader) + size, 0xEE);
    auto* chunk = reinterpret_cast<PlugInChunk*>(record.data());
    ASSERT_EQ(p->table->getChunk(p, fourCC("Tess"), chunk), 0);
    EXPECT_EQ(chunk->size, int32_t(size));
    EXPECT_EQ(p->table->getChunk(p, fourCC("Tesx"), chunk), -20007);
    Boolean equal = 0;
    // The chunk equals the state just after it was taken, differs once parameter 2 moves to 0.1,
    // and equals it again after setChunk restores 0.75.
    EXPECT_EQ(p->table->compareActiveChunk(p, chunk, &equal), 0);
    EXPECT_EQ(equal, 1);

    p->table->setParameterNormalizedValue(p, "2", 0.1);
    EXPECT_EQ(p->table->compareActiveChunk(p, chunk, &equal), 0);
    EXPECT_EQ(equal, 0);
    ASSERT_EQ(p->table->setChunk(p, fourCC("Tess"), chunk), 0);
    EXPECT_FLOAT_EQ(float(instance.client().param(2)->getNormalized()), 0.75f);
    EXPECT_EQ(p->table->compareActiveChunk(p, chunk, &equal), 0);
    EXPECT_EQ(equal, 1);

    // A damaged magic number, a size beyond the data and a wrong identifier change nothing.
    p->table->setParameterNormalizedValue(p, "2", 0.3);
    // Each damaged copy comes from the good record. Each is refused with -20007, as is the good
    // chunk under a wrong identifier, so parameter 2 stays at 0.3.
    std::vector<uint8_t> bad = record;
    auto* badChunk = reinterpret_cast<PlugInChunk*>(bad.data());
    badChunk->data[0] ^= 0xFF;
    EXPECT_EQ(p->table->setChunk(p, fourCC("Tess"), badChunk), -20007);
    EXPECT_EQ(p->table->setChunk(p, fourCC("Tesx"), chunk), -20007);
    bad = record;
    badChunk = reinterpret_cast<PlugInChunk*>(bad.data());
    badChunk->size = 20;
    EXPECT_EQ(p->table->setChunk(p, fourCC("Tess"), badChunk), -20007);
    badChunk->size = -1;
    EXPECT_EQ(p->table->setChunk(p, fourCC("Tess"), badChunk), -20007);
    EXPECT_EQ(p->table->setChunk(p, fourCC("Tess"), nullptr), kErrorNullObject);
    EXPECT_FLOAT_EQ(float(instance.client().param(2)->getNormalized()), 0.3f);
}

// A change from the host and a change from the client each raise the count by one, so after =
// before + 2.
TEST_F(Params, EveryChangeRaisesTheChangeCount)
{
    Instance instance;
    IEffectParameters* p = instance.params;
    int32_t before = 0;
    int32_t after = 0;
    ASSERT_EQ(p->table->getNumberOfChanges(p, &before), 0);
    p->table->setParameterNormalizedValue(p, "0", 0.5);
    instance.client().param(3)->setFromHost(0.5);
    ASSERT_EQ(p->table->getNumberOfChanges(p, &after), 0);
    EXPECT_EQ(after, before + 2);
}

TEST_F(Params, EditorGesturesBecomeAutomationRequests)
{
    Instance instance;
    // The registrations made by initialize are cleared so that only the gesture's requests remain.
    instance.host.automation.clear();
    tessix::IHostCommand* command = instance.client().hostCommand();
    ASSERT_NE(command, nullptr);
    command->beginParamEdit(2);
    command->paramAutomate(2, 0.25f);
    command->endParamEdit(2);
    // Begin, automate and end become touch, set (printed with three decimals) and release, in that
    // order.
    EXPECT_EQ(instance.host.automation,
              (std::vector<std::string>{"touch 2", "set 2 0.250", "release 2"}));
    EXPECT_FALSE(command->requestResize(300, 200)); // no editor, no view container
    EXPECT_EQ(command->getDAW(), tessix::DAW::proTools);
    EXPECT_EQ(command->getPluginFormat(), tessix::PluginFormat::aax);
}

// The host offers no automation and fails the sample-rate query. Initialize still succeeds and
// reports no latency, and an edit gesture simply goes nowhere.
TEST_F(Params, AHostWithoutAutomationOrRateStillInitializes)
{
    Instance instance(false);
    instance.host.offerAutomation = false;
    instance.host.failSampleRate = true;
    IEffectParameters* p = instance.params;
    EXPECT_EQ(p->table->initialize(p, instance.host.unknown()), 0);
    EXPECT_TRUE(instance.host.latencies.empty());
    instance.client().hostCommand()->beginParamEdit(1); // nowhere to go, no crash
    EXPECT_EQ(p->table->uninitialize(p), 0);
    // Uninitialize can be repeated; initialize with a null host also succeeds.
    EXPECT_EQ(p->table->uninitialize(p), 0); // twice, or before initialize: nothing held
    EXPECT_EQ(p->table->initialize(p, nullptr), 0);
}

TEST_F(Params, ResetFieldDataWritesTheInstanceOnlyIntoABlockThatHoldsIt)
{
    Instance instance;
    IEffectParameters* p = instance.params;
    uint64_t block = 0;
    // A null block, or one smaller than a pointer, is refused and left unwritten.
    EXPECT_EQ(p->table->resetFieldData(p, kFieldInstance, nullptr, 8), kErrorNullObject);
    EXPECT_EQ(p->table->resetFieldData(p, kFieldInstance, &block, sizeof(void*) - 1),
              kErrorNullObject);
    EXPECT_EQ(block, 0u);
    // A block large enough for a pointer receives a non-zero value.
    EXPECT_EQ(p->table->resetFieldData(p, kFieldInstance, &block, sizeof block), 0);
    EXPECT_NE(block, 0u);
    uint32_t other = 7;
    // Fields other than the instance field are left untouched, though the call succeeds.
    EXPECT_EQ(p->table->resetFieldData(p, kFieldMeters, &other, sizeof other), 0);
    EXPECT_EQ(other, 7u);
    uint32_t written = 5;
    // Custom data reports 0 bytes written; curve data and hybrid rendering are not supported.
    EXPECT_EQ(p->table->getCustomData(p, 0, 0, nullptr, &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(p->table->getCurveData(p, 0, nullptr, 0, nullptr), -20009);
    EXPECT_EQ(p->table->renderAudioHybrid(p, nullptr), -20009);
}

} // namespace
