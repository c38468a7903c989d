// The Audio Unit host command: the editor's parameter gestures reach AudioToolbox's event
// notifier (here the stand-in) as begin (1), value change (0) and end (2) events for the right
// unit and parameter; the fixed answers; and the teardown of the owned client (an address
// sanitizer build checks that nothing leaks).

#include <gtest/gtest.h>

#include <vector>

#include "bindings/macos/audiotoolbox.h"
#include "standin_library.h"
#include "tessix/au/client.h"
#include "tessix/client/params.h"
#include "tessix/client/testclient.h"
#include "tessix/core/heap.h"

namespace {

using namespace tessix;
using tessix::macos::AudioUnit;

// Turns a plain number into an AudioUnit handle so events can be compared against a known unit;
// 0x1000 and 0x2000 differ so a test can tell the first unit from the second.
AudioUnit fakeUnit(uintptr_t address)
{
    return reinterpret_cast<AudioUnit>(address);
}

class AUClientTest : public ::testing::Test
{
protected:
    // Loading from the complete library sets the global AUEventListenerNotify pointer the client
    // sends through; the journal is cleared afterwards so each test sees only the events it causes
    // itself.
    void SetUp() override
    {
        loader_.setLibraryPath(TESSIX_STANDIN_FULL);
        ASSERT_TRUE(loader_.loadSymbols()) << loader_.failure();
        standin::journal().clear();
    }

    // Collects the event type of each recorded notification in arrival order so a whole sequence
    // can be compared at once, e.g. {1, 0, 0, 2} for begin, two changes, end.
    static std::vector<uint32_t> eventTypes()
    {
        std::vector<uint32_t> types;
        for (const standin::ParameterEvent& e : standin::journal().events)
            types.push_back(e.event.eventType);
        return types;
    }

    macos::AudioToolboxLoader loader_;
};

TEST_F(AUClientTest, EditorGestureReachesTheEventNotifier)
{
    auto* client = mallocNew<test::TestClient>();
    // The constructor makes this AUClient the client's host command, as the next check shows;
    // 0x1000 is the unit the events are expected to name.
    AUClient au(client, fakeUnit(0x1000), fakeUnit(0x2000), DAW::logic);
    EXPECT_EQ(client->hostCommand(), &au);

    auto* shift = static_cast<FloatParameter*>(client->param(test::kShift));
    auto* curve = static_cast<FloatParameter*>(client->param(test::kCurve));
    // Begin, two GUI changes and end on kShift, then begin and end with no change on kCurve: six
    // events, of types 1, 0, 0, 2, 1, 2.
    shift->beginParamEdit();
    shift->setFromGUINormalized(0.75);
    shift->setFromGUINormalized(0.25);
    shift->endParamEdit();
    curve->beginParamEdit();
    curve->endParamEdit();

    EXPECT_EQ(eventTypes(), (std::vector<uint32_t>{1, 0, 0, 2, 1, 2}));
    const std::vector<int> expectedIDs = {test::kShift, test::kShift, test::kShift,
                                          test::kShift, test::kCurve, test::kCurve};
    ASSERT_EQ(standin::journal().events.size(), expectedIDs.size());
    for (size_t i = 0; i < expectedIDs.size(); ++i)
    {
        const standin::ParameterEvent& e = standin::journal().events[i];
        // Every event is checked field by field: null listener and object, unit 0x1000 rather than
        // 0x2000, the parameter's own index as its ID, and scope and element 0.
        EXPECT_EQ(e.listener, nullptr);
        EXPECT_EQ(e.object, nullptr);
        EXPECT_EQ(e.event.argument.parameter.audioUnit, fakeUnit(0x1000));
        EXPECT_EQ(e.event.argument.parameter.parameterID, uint32_t(expectedIDs[i]));
        EXPECT_EQ(e.event.argument.parameter.scope, 0u);
        EXPECT_EQ(e.event.argument.parameter.element, 0u);
    }
    // The last GUI value, 0.25, is what the parameter holds once the gesture ends.
    EXPECT_NEAR(shift->getNormalized(), 0.25, 1e-9);
}

TEST_F(AUClientTest, AlternativeInstanceStandsInForAMissingComponent)
{
    // The first unit is null, so the events are expected to name the second unit, 0x2000, instead.
    AUClient au(mallocNew<test::TestClient>(), nullptr, fakeUnit(0x2000), DAW::unknown);
    // Index 2 is driven directly through the host command, without going through a parameter
    // object.
    au.beginParamEdit(2);
    au.paramAutomate(2, 0.5f);
    au.endParamEdit(2);
    EXPECT_EQ(eventTypes(), (std::vector<uint32_t>{1, 0, 2}));
    for (const standin::ParameterEvent& e : standin::journal().events)
    {
        EXPECT_EQ(e.event.argument.parameter.audioUnit, fakeUnit(0x2000));
        EXPECT_EQ(e.event.argument.parameter.parameterID, 2u);
    }
}

TEST_F(AUClientTest, IndicesThatNameNoParameterAreDropped)
{
    auto* client = mallocNew<test::TestClient>();
    AUClient au(client, fakeUnit(0x1000), nullptr, DAW::unknown);
    // The highest valid index, used after the loop to show that a valid index still gets through.
    const int last = client->numParams() - 1;
    // -1 lies below the range, numParams() is one past its end and 1 << 30 is far beyond it; none
    // of the nine calls may record an event.
    for (int index : {-1, client->numParams(), 1 << 30})
    {
        au.beginParamEdit(index);
        au.paramAutomate(index, 0.5f);
        au.endParamEdit(index);
    }
    EXPECT_TRUE(standin::journal().events.empty());
    // An end with no matching begin is still sent for a valid index.
    au.endParamEdit(last);
    ASSERT_EQ(standin::journal().events.size(), 1u);
    EXPECT_EQ(standin::journal().events[0].event.argument.parameter.parameterID, uint32_t(last));
}

TEST_F(AUClientTest, NothingIsSentWhileAudioToolboxIsNotLoaded)
{
    // Loading the incomplete library fails and clears the global notifier pointer that the
    // fixture's load had set, so the client must check for null and send nothing.
    macos::AudioToolboxLoader incomplete;
    incomplete.setLibraryPath(TESSIX_STANDIN_INCOMPLETE);
    ASSERT_FALSE(incomplete.loadSymbols());
    ASSERT_EQ(macos::AUEventListenerNotify, nullptr);

    AUClient au(mallocNew<test::TestClient>(), fakeUnit(0x1000), nullptr, DAW::unknown);
    au.beginParamEdit(0);
    au.paramAutomate(0, 0.5f);
    au.endParamEdit(0);
    EXPECT_TRUE(standin::journal().events.empty());
}

TEST_F(AUClientTest, FixedAnswers)
{
    AUClient au(mallocNew<test::TestClient>(), fakeUnit(0x1000), nullptr, DAW::garageBand);
    EXPECT_EQ(au.getPluginFormat(), PluginFormat::au);
    // Comparing with 3 also fixes the enumerator's numeric value, so reordering PluginFormat would
    // fail this check.
    EXPECT_EQ(static_cast<int>(au.getPluginFormat()), 3);
    EXPECT_EQ(au.getDAW(), DAW::garageBand);
    EXPECT_EQ(au.client()->getDAW(), DAW::garageBand); // through the client's host command
    // Both sizes, 0 by 0 included, are answered true, and neither sends a notification.
    EXPECT_TRUE(au.requestResize(800, 600));
    EXPECT_TRUE(au.requestResize(0, 0));
    EXPECT_TRUE(standin::journal().events.empty());
}

TEST_F(AUClientTest, OwnsAMessageQueueForTheAudioThread)
{
    AUClient au(mallocNew<test::TestClient>(), fakeUnit(0x1000), nullptr, DAW::unknown);
    // This message's type is never set, and it comes out as reset below, so reset must be the
    // default type.
    AudioThreadMessage reset;
    reset.maxFrames = 512;
    reset.sampleRate = 48000.0f;
    reset.numInputs = 2;
    reset.numOutputs = 2;
    AudioThreadMessage note;
    note.type = AudioThreadMessage::midi;
    note.midiMessage = {7, 0x90, 60, 100};
    // Both pushes succeed, and pop returns them first in, first out: the reset comes out before
    // the note.
    EXPECT_TRUE(au.messages().tryPush(reset));
    EXPECT_TRUE(au.messages().tryPush(note));
    AudioThreadMessage out;
    ASSERT_TRUE(au.messages().pop(out));
    EXPECT_EQ(out.type, AudioThreadMessage::reset);
    EXPECT_EQ(out.maxFrames, 512);
    // The note stays queued: the destructor tears the queue down with it.
    EXPECT_EQ(au.messages().capacity(), AUClient::kMessageQueueCapacity);
}

} // namespace
