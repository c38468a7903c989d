// The VST3 object outside the audio path: its faces and reference count, buses and
// arrangements, the parameter list with texts and conversions, presets, units, the state
// stream, and host identification.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tests/tessix/vst3/vst3_instance.h"

namespace
{

using namespace vst3test;
using tessix::VST3Client;

// Tests of the VST3 object outside audio processing, each building a fresh Instance, sometimes
// from ClientOptions, and driving it through its faces via `p->` and `p.vst`. The first test
// queries every supported face and checks that all of them share one reference count. The object
// takes its buses and arrangements from the client's layouts and lists bypass and preset ahead of
// the client's own parameters. It saves and restores bypass, preset and values through the
// component face's state stream. Parameterized suites check that preset changes reach the host
// once and only from main-thread calls, and that damaged state streams are refused without effect.
TEST(VST3Object, EachFaceAnswersWithTheSameCount)
{
    Instance p;
    struct Case
    {
        const Uid* iid;
        void* face;
    };
    // Each interface id must hand back the object cast to that face; FUnknown and IPluginBase give
    // the same pointers as IAudioProcessor and IComponent.
    const Case cases[] = {
        {&kFUnknownIID, static_cast<IAudioProcessor*>(p.vst)},
        {&kIAudioProcessorIID, static_cast<IAudioProcessor*>(p.vst)},
        {&kIComponentIID, static_cast<IComponent*>(p.vst)},
        {&kIPluginBaseIID, static_cast<IComponent*>(p.vst)},
        {&kIEditControllerIID, static_cast<IEditController*>(p.vst)},
        {&kIEditController2IID, static_cast<IEditController2*>(p.vst)},
        {&kIUnitInfoIID, static_cast<IUnitInfo*>(p.vst)},
    };
    for (const Case& c : cases)
    {
        void* out = nullptr;
        ASSERT_EQ(p->queryInterface(c.iid->bytes, &out), kResultOk);
        EXPECT_EQ(out, c.face);
        // Every face reaches the one count: an addRef through it shows as 3 everywhere.
        EXPECT_EQ(static_cast<FUnknown*>(out)->addRef(), 3u);
        // Releasing through another face drops the same count. queryInterface took it to 2, addRef
        // to 3, this release to 2 and the next to 1, so each round ends where it began.
        EXPECT_EQ(static_cast<IUnitInfo*>(p.vst)->release(), 2u);
        EXPECT_EQ(static_cast<FUnknown*>(out)->release(), 1u);
    }
    // out starts non-null so the test can see that a refused query writes nullptr instead of
    // leaving the pointer as it was.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(p->queryInterface(kIPlugViewIID.bytes, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->queryInterface(kIConnectionPointIID.bytes, &out), kNoInterface);
}

TEST(VST3Object, TheTwoStateFacesAreDistinct)
{
    Instance p;
    MemoryStream stream;
    // Both names are the same object cast two ways, and only the component face carries state.
    IComponent* component = p.vst;
    IEditController* controller = p.vst;
    EXPECT_EQ(controller->getState(&stream), kNotImplemented);
    EXPECT_EQ(controller->setState(&stream), kNotImplemented);
    EXPECT_EQ(controller->setComponentState(&stream), kNotImplemented);
    EXPECT_EQ(component->getState(&stream), kResultOk);
    // Two header bytes, 24 more, then one 4-byte value for each of the four client parameters (six
    // listed minus bypass and preset): 2 + 24 + 16 = 42 bytes.
    EXPECT_EQ(stream.bytes.size(), 2u + 24u + 4u * 4u);
}

TEST(Buses, ComeFromTheLayoutsAndTheMIDIFlags)
{
    ClientOptions options;
    // sendsMIDI adds the event output bus; without it that count is 0, as the next test shows.
    options.sendsMIDI = true;
    Instance p(options);
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    EXPECT_EQ(p->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(p->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(p->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(p->getBusCount(kEvent, kOutput), 1);
    // A media type or direction outside the known ones counts no buses instead of failing.
    EXPECT_EQ(p->getBusCount(2, kInput), 0);
    EXPECT_EQ(p->getBusCount(kAudio, 2), 0);

    BusInfo info;
    ASSERT_EQ(p->getBusInfo(kAudio, kInput, 0, &info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(narrow(info.name), "Audio Input");
    EXPECT_EQ(info.flags, 1u);
    ASSERT_EQ(p->getBusInfo(kEvent, kOutput, 0, &info), kResultOk);
    EXPECT_EQ(narrow(info.name), "MIDI Output");
    EXPECT_EQ(info.mediaType, kEvent);
    EXPECT_EQ(info.direction, kOutput);
    // An index outside the bus list gives kResultFalse, while an unknown media type or a null info
    // gives kInvalidArgument.
    EXPECT_EQ(p->getBusInfo(kAudio, kInput, 1, &info), kResultFalse);
    EXPECT_EQ(p->getBusInfo(kAudio, kInput, -1, &info), kResultFalse);
    EXPECT_EQ(p->getBusInfo(3, kInput, 0, &info), kInvalidArgument);
    EXPECT_EQ(p->getBusInfo(kAudio, kInput, 0, nullptr), kInvalidArgument);
    // Activating bus 0 is accepted, a missing bus index is refused with kResultFalse, and a bad
    // direction with kInvalidArgument.
    EXPECT_EQ(p->activateBus(kAudio, kOutput, 0, 0), kResultOk);
    EXPECT_EQ(p->activateBus(kAudio, kOutput, 1, 1), kResultFalse);
    EXPECT_EQ(p->activateBus(kAudio, 5, 0, 1), kInvalidArgument);

    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(p->getBusArrangement(kInput, 0, &arrangement), kResultOk);
    // A mask with two bits set, matching the channelCount of 2 read above.
    EXPECT_EQ(arrangement, 3u);
    // Unlike getBusInfo, an out-of-range index here gives kInvalidArgument.
    EXPECT_EQ(p->getBusArrangement(kInput, 1, &arrangement), kInvalidArgument);
    EXPECT_EQ(p->getBusArrangement(kOutput, 0, nullptr), kInvalidArgument);
}

TEST(Buses, ArrangementsMustMatchALegalLayout)
{
    Instance p;
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    // Default options send no MIDI, so there is no event output bus.
    EXPECT_EQ(p->getBusCount(kEvent, kOutput), 0);
    struct Case
    {
        int32_t numIns;
        SpeakerArrangement in;
        int32_t numOuts;
        SpeakerArrangement out;
        tresult result;
    };
    // Negative counts give kInvalidArgument; well-formed requests that match no layout of the
    // client give kResultFalse.
    const Case cases[] = {
        {1, kSpeakerMono, 1, kSpeakerStereo, kResultOk},      // (1, 2)
        {1, 0x1, 1, 0x3, kResultOk},                          // a one-channel mask counts as mono
        {1, kSpeakerStereo, 1, 0x7, kResultFalse},            // three outputs
        {2, kSpeakerStereo, 1, kSpeakerStereo, kResultFalse}, // more buses than we have
        {-1, kSpeakerStereo, 1, kSpeakerStereo, kInvalidArgument},
        {1, kSpeakerStereo, -1, kSpeakerStereo, kInvalidArgument},
        {0, 0, 1, kSpeakerStereo, kResultFalse}, // no input is no legal layout here
    };
    for (const Case& c : cases)
    {
        SpeakerArrangement in = c.in;
        SpeakerArrangement out = c.out;
        EXPECT_EQ(p->setBusArrangements(&in, c.numIns, &out, c.numOuts), c.result)
            << c.numIns << " " << c.in << " " << c.out;
    }
    // Null arrays with nonzero counts are invalid arguments.
    EXPECT_EQ(p->setBusArrangements(nullptr, 1, nullptr, 1), kInvalidArgument);

    SpeakerArrangement in = kSpeakerMono;
    SpeakerArrangement out = kSpeakerStereo;
    // Once mono in and stereo out is accepted, the input bus reports it both as its arrangement
    // and as a channel count of 1.
    ASSERT_EQ(p->setBusArrangements(&in, 1, &out, 1), kResultOk);
    SpeakerArrangement got = 0;
    ASSERT_EQ(p->getBusArrangement(kInput, 0, &got), kResultOk);
    EXPECT_EQ(got, kSpeakerMono);
    BusInfo info;
    ASSERT_EQ(p->getBusInfo(kAudio, kInput, 0, &info), kResultOk);
    EXPECT_EQ(info.channelCount, 1);
    // Only 32-bit samples are processed.
    EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultFalse);
}

TEST(Parameters, BypassAndPresetComeFirst)
{
    Instance p;
    // Bypass and preset plus the four client parameters.
    EXPECT_EQ(p->getParameterCount(), 6);
    ParameterInfo info;
    // Index 0 is bypass (id 998) and index 1 is preset (id 999); client parameters follow from
    // index 2, so index 3 is client id 1.
    ASSERT_EQ(p->getParameterInfo(0, &info), kResultOk);
    EXPECT_EQ(info.id, 998u);
    EXPECT_EQ(narrow(info.title), "Bypass");
    EXPECT_EQ(narrow(info.shortTitle), "Byp");
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.flags, 0x10009);
    ASSERT_EQ(p->getParameterInfo(1, &info), kResultOk);
    EXPECT_EQ(info.id, 999u);
    EXPECT_EQ(narrow(info.title), "Preset");
    EXPECT_EQ(info.stepCount, 2);
    EXPECT_EQ(info.flags, 0x8000);
    ASSERT_EQ(p->getParameterInfo(3, &info), kResultOk);
    EXPECT_EQ(info.id, 1u);
    EXPECT_EQ(narrow(info.title), "Param 1");
    EXPECT_EQ(narrow(info.units), "dB");
    EXPECT_EQ(info.flags, kCanAutomate);
    EXPECT_EQ(info.unitId, 0);
    // The 128-unit title buffer keeps its last unit as a terminator.
    EXPECT_EQ(info.title[127], 0);
    // Index 6 is one past the list.
    EXPECT_EQ(p->getParameterInfo(6, &info), kResultFalse);
    EXPECT_EQ(p->getParameterInfo(-1, &info), kResultFalse);
    EXPECT_EQ(p->getParameterInfo(0, nullptr), kInvalidArgument);
}

TEST(Parameters, TextsAndConversions)
{
    ClientOptions options;
    // With 30 presets the preset parameter has 29 steps, so normalized 1.0 is preset 29.
    options.numPresets = 30;
    Instance p(options);
    String128 text;
    struct Case
    {
        ParamID id;
        double value;
        const char* expected;
    };
    // Bypass reads Yes from 0.5 up. The preset is scaled by 29 and clamped, so NaN and 0 give
    // Preset 0 and 7.0 gives Preset 29. Parameter 2 prints two decimals, with -3.0 clamped to 0.
    const Case cases[] = {
        {998, 0.49, "No"},      {998, 0.5, "Yes"},      {999, 1.0, "Preset 29"},
        {999, 0.0, "Preset 0"}, {999, NAN, "Preset 0"}, {999, 7.0, "Preset 29"},
        {2, 0.25, "0.25"},      {2, -3.0, "0.00"},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(p->getParamStringByValue(c.id, c.value, text), kResultOk) << c.id;
        EXPECT_EQ(narrow(text), c.expected) << c.id << " " << c.value;
    }
    // Id 4 lies past the client ids 0..3, and 0xFFFFFFFF matches nothing.
    EXPECT_EQ(p->getParamStringByValue(4, 0.5, text), kResultFalse);
    EXPECT_EQ(p->getParamStringByValue(0xFFFFFFFF, 0.5, text), kResultFalse);

    EXPECT_EQ(p->normalizedParamToPlain(999, 1.0), 29.0);
    // 0.5 × 29 = 14.5, which comes out as preset 15.
    EXPECT_EQ(p->normalizedParamToPlain(999, 0.5), 15.0);
    EXPECT_EQ(p->plainParamToNormalized(999, 29.0), 1.0);
    // Bypass converts only to plain 0 or 1.
    EXPECT_EQ(p->normalizedParamToPlain(998, 0.7), 1.0);
    EXPECT_EQ(p->normalizedParamToPlain(998, 0.3), 0.0);
    // Client parameters are already plain in 0..1, and the unknown id 77 converts to 0 both ways.
    EXPECT_EQ(p->normalizedParamToPlain(1, 0.3), 0.3);
    EXPECT_EQ(p->normalizedParamToPlain(77, 0.3), 0.0);
    EXPECT_EQ(p->plainParamToNormalized(77, 0.3), 0.0);

    ParamValue value = -1.0;
    char16 typed[] = u"0.75";
    ASSERT_EQ(p->getParamValueByString(2, typed, &value), kResultOk);
    EXPECT_DOUBLE_EQ(value, 0.75);
    // Only client parameters parse typed text; bypass, preset, the unknown id 4 and a null text
    // are refused.
    EXPECT_EQ(p->getParamValueByString(998, typed, &value), kResultFalse);
    EXPECT_EQ(p->getParamValueByString(999, typed, &value), kResultFalse);
    EXPECT_EQ(p->getParamValueByString(4, typed, &value), kResultFalse);
    EXPECT_EQ(p->getParamValueByString(2, nullptr, &value), kResultFalse);
    // A text without terminator is read up to 128 units only, which is too long to parse.
    char16 unterminated[300];
    for (char16& unit : unterminated)
        unit = u'9';
    EXPECT_EQ(p->getParamValueByString(2, unterminated, &value), kResultFalse);
    // The refused parse leaves the earlier 0.75 in place.
    EXPECT_DOUBLE_EQ(value, 0.75);
}

TEST(Parameters, SetAndGetNormalizedCheckIdsAndValues)
{
    Instance p;
    EXPECT_EQ(p->setParamNormalized(1, 0.25), kResultOk);
    EXPECT_DOUBLE_EQ(p->getParamNormalized(1), 0.25);
    EXPECT_EQ(p->setParamNormalized(1, 3.0), kResultOk); // clamped
    EXPECT_DOUBLE_EQ(p->getParamNormalized(1), 1.0);
    // NaN is refused, and the stored 1.0 survives.
    EXPECT_EQ(p->setParamNormalized(1, NAN), kResultFalse);
    EXPECT_DOUBLE_EQ(p->getParamNormalized(1), 1.0);
    // Unknown ids are refused and read back as 0.
    EXPECT_EQ(p->setParamNormalized(4, 0.5), kResultFalse);
    EXPECT_EQ(p->setParamNormalized(0x7FFFFFFF, 0.5), kResultFalse);
    EXPECT_EQ(p->getParamNormalized(4), 0.0);

    // Bypass turns on from 0.5 and is stored as exactly 1.0.
    EXPECT_EQ(p->setParamNormalized(998, 0.5), kResultOk);
    EXPECT_TRUE(p->isBypassed());
    EXPECT_EQ(p->getParamNormalized(998), 1.0);
    EXPECT_EQ(p->setParamNormalized(998, 0.49), kResultOk);
    EXPECT_FALSE(p->isBypassed());
}

TEST(Presets, SwitchingBackRestoresTheEditsOfThePresetLeft)
{
    Instance p;
    ASSERT_EQ(p->setParamNormalized(999, 0.5), kResultOk); // preset 1 of 0..2
    EXPECT_EQ(p->currentPreset(), 1);
    EXPECT_DOUBLE_EQ(p->getParamNormalized(999), 0.5);
    // Preset 1 gives parameter 0 the value 0.1; in this test client each preset n sets its values
    // to 0.1 × n.
    EXPECT_NEAR(p->getParamNormalized(0), 0.1, 1e-6);
    ASSERT_EQ(p->setParamNormalized(0, 0.9), kResultOk); // an edit of preset 1
    // Leaving preset 1 keeps its edit of 0.9 with it, and preset 2 loads its own 0.2.
    ASSERT_EQ(p->setParamNormalized(999, 1.0), kResultOk);
    EXPECT_NEAR(p->getParamNormalized(0), 0.2, 1e-6);
    // 0.4 × 2 = 0.8 selects preset 1 again, which brings back the edited 0.9 instead of its
    // factory 0.1.
    ASSERT_EQ(p->setParamNormalized(999, 0.4), kResultOk);
    EXPECT_NEAR(p->getParamNormalized(0), 0.9, 1e-6);
}

TEST(Presets, AClientWithoutPresetsHasStepCountZero)
{
    ClientOptions options;
    options.numPresets = 0; // the bank then holds its one default preset
    Instance p(options);
    // A single preset means no steps, so the preset parameter reads 0 and converts to 0. A set to
    // 1.0 is accepted but leaves preset 0.
    EXPECT_EQ(p->presetStepCount(), 0);
    EXPECT_EQ(p->getParamNormalized(999), 0.0);
    EXPECT_EQ(p->plainParamToNormalized(999, 5.0), 0.0);
    EXPECT_EQ(p->setParamNormalized(999, 1.0), kResultOk);
    EXPECT_EQ(p->currentPreset(), 0);
}

// The kind of preset change a report case makes; each runs with the handler already installed.
enum class Change
{
    selectPreset2,      // setParamNormalized(999) on the main thread
    selectPreset0Again, // the preset already current
    loadStateOfPreset1, // setState
    queuePreset2,       // a preset queue in process (the audio thread)
};

// What the host does after the change. For a queued change this is the main-thread call that
// delivers the report held back from process.
enum class FollowUp
{
    none,
    readValue,     // getParamNormalized
    mirrorPreset2, // the host repeats the audio thread's change on the controller
    setValue,      // setParamNormalized of a client parameter (2, to 0.75)
    setBypass,     // setParamNormalized of the bypass (on)
};

// One row of the report suite: handler calls counted right after the change and after the
// follow-up, and the preset whose values the handler must see.
struct ReportCase
{
    const char* what;
    Change change;
    FollowUp followUp;
    size_t reportsDuringChange;
    size_t reportsAfterFollowUp;
    int preset; // the preset the host sees when told
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.what;
}

class PresetReport : public testing::TestWithParam<ReportCase>
{
};

// A preset change is reported as restartComponent(kParamValuesChanged), only from the host's
// main-thread calls, once per change, and the host reading the values from inside the report
// sees the new preset's, and the value it has just set when the report comes from setting one.
TEST_P(PresetReport, TellsTheHostOnceFromItsMainThreadCalls)
{
    const ReportCase& c = GetParam();
    Instance p;
    p.start();
    MemoryStream preset1;
    // The state of preset 1 is saved before the handler is installed, then preset 0 is selected
    // again. These switches are therefore not counted, and setState has a real change to make.
    if (c.change == Change::loadStateOfPreset1)
    {
        ASSERT_EQ(p->setParamNormalized(999, 0.5), kResultOk);
        ASSERT_EQ(static_cast<IComponent*>(p.vst)->getState(&preset1), kResultOk);
        ASSERT_EQ(p->setParamNormalized(999, 0.0), kResultOk);
        // Rewinds so setState reads the saved bytes from the start.
        preset1.position = 0;
    }
    ComponentHandler handler;
    std::vector<std::vector<double>> seen;
    // Each report reads preset, parameters 0, 3 and 2, and bypass from inside the callback,
    // recording what the host sees while being told.
    handler.onRestart = [&](int32_t)
    {
        std::vector<double> values;
        for (ParamID id : {ParamID(999), ParamID(0), ParamID(3), ParamID(2), ParamID(998)})
            values.push_back(p->getParamNormalized(id));
        seen.push_back(values);
    };
    ASSERT_EQ(p->setComponentHandler(&handler), kResultOk);

    switch (c.change)
    {
    case Change::selectPreset2:
        ASSERT_EQ(p->setParamNormalized(999, 1.0), kResultOk);
        break;
    case Change::selectPreset0Again:
        ASSERT_EQ(p->setParamNormalized(999, 0.0), kResultOk);
        break;
    case Change::loadStateOfPreset1:
        ASSERT_EQ(static_cast<IComponent*>(p.vst)->setState(&preset1), kResultOk);
        break;
    case Change::queuePreset2:
    {
        Block block(1, 1, 64);
        // One queue for the preset id holding the single point (0, 1.0), that is preset 2, handed
        // in through process.
        block.changes.queues.emplace_back(999, std::vector<std::pair<int32_t, double>>{{0, 1.0}});
        ASSERT_EQ(p->process(&block.data), kResultOk);
        break;
    }
    }
    // A change made through process has reported nothing yet; main-thread changes have reported by
    // now.
    EXPECT_EQ(handler.calls.size(), c.reportsDuringChange);

    switch (c.followUp)
    {
    case FollowUp::none:
        break;
    case FollowUp::readValue:
        // Preset n sets client values to 0.1 × n, so preset 2 reads 0.2.
        EXPECT_NEAR(p->getParamNormalized(1), 0.1 * c.preset, 1e-6);
        break;
    case FollowUp::mirrorPreset2:
        // The host repeating the preset already chosen in process must still lead to only one
        // report.
        ASSERT_EQ(p->setParamNormalized(999, 1.0), kResultOk);
        break;
    case FollowUp::setValue:
        ASSERT_EQ(p->setParamNormalized(2, 0.75), kResultOk);
        break;
    case FollowUp::setBypass:
        ASSERT_EQ(p->setParamNormalized(998, 1.0), kResultOk);
        break;
    }
    // Further calls report nothing new.
    p->getParamNormalized(0);
    ASSERT_EQ(p->setParamNormalized(998, 0.0), kResultOk);
    // Each restart is logged as the text "restart 4", so the whole log must equal that many
    // copies.
    std::vector<std::string> expected(c.reportsAfterFollowUp, "restart 4");
    EXPECT_EQ(handler.calls, expected);
    for (const std::vector<double>& values : seen)
    {
        // With three presets the normalized preset is n / 2: preset 2 reads 1.0 and preset 1 reads
        // 0.5.
        EXPECT_DOUBLE_EQ(values[0], c.preset / 2.0);
        EXPECT_NEAR(values[1], 0.1 * c.preset, 1e-6);
        EXPECT_NEAR(values[2], 0.1 * c.preset, 1e-6);
        // Parameter 2 shows the value just set when the report comes from setting it; bypass shows
        // 1.0 only when the report comes from turning it on.
        EXPECT_NEAR(values[3], c.followUp == FollowUp::setValue ? 0.75 : 0.1 * c.preset, 1e-6);
        EXPECT_EQ(values[4], c.followUp == FollowUp::setBypass ? 1.0 : 0.0);
    }
    // The handler is declared after p and so is destroyed first; detaching drops the object's
    // reference before that.
    ASSERT_EQ(p->setComponentHandler(nullptr), kResultOk);
}

// same_preset_again expects no report at all, while each process row expects none during process
// and exactly one after its follow-up.
INSTANTIATE_TEST_SUITE_P(
    VST3, PresetReport,
    testing::Values(
        ReportCase{"main_thread_switch", Change::selectPreset2, FollowUp::none, 1, 1, 2},
        ReportCase{"same_preset_again", Change::selectPreset0Again, FollowUp::none, 0, 0, 0},
        ReportCase{"state_loaded", Change::loadStateOfPreset1, FollowUp::none, 1, 1, 1},
        ReportCase{"audio_thread_then_a_read", Change::queuePreset2, FollowUp::readValue, 0, 1, 2},
        ReportCase{"audio_thread_then_the_mirror", Change::queuePreset2, FollowUp::mirrorPreset2, 0,
                   1, 2},
        ReportCase{"audio_thread_then_an_edit", Change::queuePreset2, FollowUp::setValue, 0, 1, 2},
        ReportCase{"audio_thread_then_bypass", Change::queuePreset2, FollowUp::setBypass, 0, 1, 2}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.what); });

TEST(Units, OneRootUnitWithTheFactoryPresets)
{
    Instance p;
    // A single root unit owns the preset list, whose id 999 equals the preset parameter's id.
    EXPECT_EQ(p->getUnitCount(), 1);
    UnitInfo unit;
    ASSERT_EQ(p->getUnitInfo(0, &unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(narrow(unit.name), "Root Unit");
    EXPECT_EQ(p->getUnitInfo(1, &unit), kResultFalse);
    ProgramListInfo list;
    ASSERT_EQ(p->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(list.id, 999);
    // Default options give three presets, named Preset 0 to Preset 2.
    EXPECT_EQ(list.programCount, 3);
    EXPECT_EQ(narrow(list.name), "Factory Presets");
    String128 name;
    ASSERT_EQ(p->getProgramName(999, 2, name), kResultOk);
    EXPECT_EQ(narrow(name), "Preset 2");
    // Indices outside 0..2 and any list id other than 999 are refused.
    EXPECT_EQ(p->getProgramName(999, 3, name), kResultFalse);
    EXPECT_EQ(p->getProgramName(999, -1, name), kResultFalse);
    EXPECT_EQ(p->getProgramName(998, 0, name), kResultFalse);
    EXPECT_EQ(p->selectUnit(0), kResultOk);
    EXPECT_EQ(p->selectUnit(1), kResultFalse);
    UnitID id = -5;
    // The audio input bus maps to the root unit 0.
    EXPECT_EQ(p->getUnitByBus(kAudio, kInput, 0, 0, &id), kResultOk);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(p->getProgramInfo(999, 0, "x", name), kNotImplemented);
    EXPECT_EQ(p->hasProgramPitchNames(999, 0), kResultFalse);
    // Only linear knob mode is accepted.
    EXPECT_EQ(p->setKnobMode(kLinearMode), kResultOk);
    EXPECT_EQ(p->setKnobMode(kCircularMode), kResultFalse);
}

TEST(State, RoundTripsBypassPresetAndValues)
{
    // The stream outlives the instance that writes it, so the restore depends only on the bytes.
    MemoryStream stream;
    {
        Instance p;
        ASSERT_EQ(p->setParamNormalized(999, 1.0), kResultOk);
        ASSERT_EQ(p->setParamNormalized(1, 0.625), kResultOk);
        ASSERT_EQ(p->setParamNormalized(998, 1.0), kResultOk);
        IComponent* component = p.vst;
        ASSERT_EQ(component->getState(&stream), kResultOk);
    }
    ASSERT_GE(stream.bytes.size(), 2u);
    EXPECT_EQ(stream.bytes[0], 0);
    EXPECT_EQ(stream.bytes[1], 1);
    // Byte 2 is the one the foreign-magic case flips.
    EXPECT_EQ(stream.bytes[2], 0x0B);

    Instance fresh;
    stream.position = 0;
    IComponent* component = fresh.vst;
    ASSERT_EQ(component->setState(&stream), kResultOk);
    EXPECT_TRUE(fresh->isBypassed());
    // Preset 2 comes back with its 0.2 for parameter 0, while parameter 1 keeps the edited 0.625
    // from the saved values.
    EXPECT_EQ(fresh->currentPreset(), 2);
    EXPECT_DOUBLE_EQ(fresh->getParamNormalized(1), 0.625);
    EXPECT_NEAR(fresh->getParamNormalized(0), 0.2, 1e-6);
}

/// A stream made from a valid state by `edit`; setState must refuse it and change nothing.
struct BadStateCase
{
    const char* what;
    void (*edit)(MemoryStream&);
};

class BadState : public testing::TestWithParam<BadStateCase>
{
};

TEST_P(BadState, IsRefusedAndChangesNothing)
{
    MemoryStream stream;
    {
        Instance source;
        // The source differs from the target in bypass and parameter 1, so any partial restore
        // would show.
        ASSERT_EQ(source->setParamNormalized(998, 1.0), kResultOk);
        ASSERT_EQ(source->setParamNormalized(1, 0.75), kResultOk);
        ASSERT_EQ(static_cast<IComponent*>(source.vst)->getState(&stream), kResultOk);
    }
    GetParam().edit(stream);
    stream.position = 0;

    Instance p;
    // The target's own edit must survive the refused load.
    ASSERT_EQ(p->setParamNormalized(1, 0.125), kResultOk);
    EXPECT_EQ(static_cast<IComponent*>(p.vst)->setState(&stream), kResultFalse);
    EXPECT_FALSE(p->isBypassed());
    EXPECT_DOUBLE_EQ(p->getParamNormalized(1), 0.125);
    EXPECT_EQ(p->currentPreset(), 0);
}

// The edits cover a wrong first byte, streams too short for header or chunk, a changed byte 2, a
// NaN first value, a stream that cannot seek, and one padded to 2 << 20 = 2,097,152 bytes.
INSTANTIATE_TEST_SUITE_P(
    VST3, BadState,
    testing::Values(BadStateCase{"first byte 1", [](MemoryStream& s) { s.bytes[0] = 1; }},
                    BadStateCase{"empty", [](MemoryStream& s) { s.bytes.clear(); }},
                    BadStateCase{"one byte", [](MemoryStream& s) { s.bytes.resize(1); }},
                    BadStateCase{"header only", [](MemoryStream& s) { s.bytes.resize(2); }},
                    BadStateCase{"chunk cut short",
                                 [](MemoryStream& s) { s.bytes.erase(s.bytes.end() - 3, s.bytes.end()); }},
                    BadStateCase{"foreign magic", [](MemoryStream& s) { s.bytes[2] ^= 0xFF; }},
                    BadStateCase{"NaN value",
                                 [](MemoryStream& s)
                                 {
                                     // A NaN bit pattern, placed at offset 2 + 24 = 26 where the
                                     // first client value starts.
                                     uint32_t nan = 0x7FC00000u;
                                     memcpy(s.bytes.data() + 2 + 24, &nan, 4);
                                 }},
                    BadStateCase{"seek fails", [](MemoryStream& s) { s.failSeek = true; }},
                    BadStateCase{"oversized",
                                 [](MemoryStream& s) { s.bytes.resize(size_t(2) << 20, 0); }}),
    [](const testing::TestParamInfo<BadStateCase>& info)
    {
        // gtest names allow only letters, digits and underscores, so "first byte 1" becomes
        // first_byte_1.
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(State, AFailedWriteIsReported)
{
    // For each write limit, getState must report the failed write with kResultFalse.
    for (int64_t limit : {0, 1, 2, 10})
    {
        Instance p;
        MemoryStream stream;
        stream.failWritesAfter = limit;
        EXPECT_EQ(static_cast<IComponent*>(p.vst)->getState(&stream), kResultFalse) << limit;
    }
    Instance p;
    // Null streams are invalid arguments in both directions.
    EXPECT_EQ(static_cast<IComponent*>(p.vst)->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(static_cast<IComponent*>(p.vst)->setState(nullptr), kInvalidArgument);
}

TEST(HostName, IdentifiesTheHostAndItsIdMapping)
{
    struct Case
    {
        const char16_t* name;
        tessix::DAW daw;
        bool remap;
        bool automatable;
    };
    const Case cases[] = {
        {u"Ableton Live 11", tessix::DAW::live, false, true},
        {u"VSTHost", tessix::DAW::vstHost, true, false},
        {u"VST3PluginTestHost", tessix::DAW::vst3PluginTestHost, false, false},
        {u"REAPER", tessix::DAW::reaper, false, false},
        {u"Nothing known", tessix::DAW::unknown, false, false},
    };
    for (const Case& c : cases)
    {
        ClientOptions options;
        // Client parameters ask not to be automatable; of these hosts only Live still gets
        // kCanAutomate on index 2.
        options.automatable = false;
        Instance p(options);
        // The name is read during initialize, so it must be set first.
        p.host.name = c.name;
        ASSERT_EQ(p->initialize(&p.host), kResultOk);
        EXPECT_EQ(p->daw(), c.daw);
        // Only VSTHost remaps ids.
        EXPECT_EQ(p->remapsIds(), c.remap);
        ParameterInfo info;
        ASSERT_EQ(p->getParameterInfo(2, &info), kResultOk);
        EXPECT_EQ(info.flags == kCanAutomate, c.automatable);
        EXPECT_EQ(p.host.refs, 2); // the host application is kept ...
        EXPECT_EQ(p->terminate(), kResultOk);
        EXPECT_EQ(p.host.refs, 1); // ... until terminate
    }
}

TEST(HostName, IsCutLowerCasedAndKeptWhenUnreadable)
{
    Instance p;
    // The non-ASCII é becomes '?' and the rest is lower-cased, and REAPER is still recognized in
    // the result.
    p.host.name = u"Caf\u00E9 REAPER";
    ASSERT_EQ(p->initialize(&p.host), kResultOk);
    EXPECT_STREQ(p->hostName(), "caf? reaper");
    EXPECT_EQ(p->daw(), tessix::DAW::reaper);

    HostApplication silent;
    silent.nameResult = kResultFalse;
    // A host whose name query fails, or no host at all, leaves the earlier identification in
    // place.
    ASSERT_EQ(p->initialize(&silent), kResultOk);
    EXPECT_EQ(p->daw(), tessix::DAW::reaper);
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    EXPECT_EQ(p->daw(), tessix::DAW::reaper);

    HostApplication flood;
    flood.fillAll128 = true;
    ASSERT_EQ(p->initialize(&flood), kResultOk);
    // A name filling all 128 units is cut to 127 characters, leaving room for the terminator.
    EXPECT_EQ(strlen(p->hostName()), 127u);
    // flood is destroyed before p, so terminate drops the object's reference to it first.
    p->terminate();
}

TEST(Handler, IsReferencedWhileStored)
{
    Instance p;
    ComponentHandler a;
    ComponentHandler b;
    EXPECT_EQ(p->setComponentHandler(&a), kResultOk);
    // Refs start at 1 here. Storing the handler adds one, and storing the same handler again adds
    // none.
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(p->setComponentHandler(&a), kResultOk);
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(p->setComponentHandler(&b), kResultOk);
    // Replacing the handler releases the old one, and clearing it releases the current one.
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);
    EXPECT_EQ(p->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(b.refs, 1);
}

} // namespace
