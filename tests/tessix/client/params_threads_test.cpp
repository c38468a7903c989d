// Races between the editor's threads and the audio thread; run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "tessix/core/thread.h"
#include "testclient.h"

using namespace tessix;
using namespace tessix::test;

namespace {

// Counts onParameterChanged calls with an atomic, because notifications can come from the
// host-setting thread while the test thread reads the totals; the edit and hover callbacks do
// nothing.
struct AtomicCountingListener : IParameterListener
{
    void onParameterChanged(Parameter*) override
    {
        changes.fetch_add(1, std::memory_order_relaxed);
    }
    void onBeginParameterEdit(Parameter*) override {}
    void onEndParameterEdit(Parameter*) override {}
    void onBeginParameterHover(Parameter*) override {}
    void onEndParameterHover(Parameter*) override {}
    std::atomic<int> changes{0};
};

constexpr int kListeners = 200;
constexpr int kHostSets = 20000;

// Shared by both threads: the client under test, the listeners the editor thread adds, and the
// flag that lets the host loop end.
struct ListenerRace
{
    TestClient client;
    AtomicCountingListener listeners[kListeners];
    std::atomic<bool> editorDone{false};
};

void addListeners(void* context)
{
    auto* race = static_cast<ListenerRace*>(context);
    Parameter* p = race->client.param(kShift);
    // Every add may move the list's storage while the other thread notifies.
    for (int i = 0; i < kListeners; ++i)
    {
        p->addListener(&race->listeners[i]);
        // Every third step removes the listener added just before it. For i = 2, 5, ..., 197 that
        // removes listeners 1, 4, ..., 196: 66 removals, leaving 134 of the 200.
        if (i % 3 == 2)
            p->removeListener(&race->listeners[i - 1]);
    }
    // The release store pairs with the acquire load in setFromHost, so the host loop keeps running
    // until every add and remove is done.
    race->editorDone.store(true, std::memory_order_release);
}

void setFromHost(void* context)
{
    auto* race = static_cast<ListenerRace*>(context);
    // Runs at least kHostSets times and keeps going while the editor is still adding, so
    // notifications overlap the whole add phase; values cycle from 0.00 to 0.99.
    for (int i = 0; i < kHostSets || !race->editorDone.load(std::memory_order_acquire); ++i)
        race->client.setParameterFromHost(kShift, static_cast<float>(i % 100) / 100.0f);
}

} // namespace

TEST(ParameterThreads, AddingListenersWhileTheHostSetsValues)
{
    auto* race = mallocNew<ListenerRace>();
    Thread editor, audio;
    audio.start(setFromHost, race);
    editor.start(addListeners, race);
    editor.join();
    audio.join();

    Parameter* p = race->client.param(kShift);
    // 200 - 200 / 3 = 134 listeners remain.
    EXPECT_EQ(p->numListeners(), kListeners - kListeners / 3);
    // After the race every remaining listener hears each change exactly once.
    std::vector<int> before;
    // A baseline is needed because each listener may have heard any number of changes during the
    // race.
    for (auto& l : race->listeners)
        before.push_back(l.changes.load());
    race->client.setParameterFromHost(kShift, 0.5f);
    int heard = 0;
    for (int i = 0; i < kListeners; ++i)
        heard += race->listeners[i].changes.load() - before[static_cast<size_t>(i)];
    // The counters are read right after the call returns, so this expects notification to finish
    // before setParameterFromHost returns.
    EXPECT_EQ(heard, kListeners - kListeners / 3);
    destroyFree(race);
}

namespace {

constexpr int kValueSets = 20000;

struct ValueRace
{
    TestClient client;
    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
};

void editorDrags(void* context)
{
    auto* race = static_cast<ValueRace*>(context);
    auto* shift = static_cast<FloatParameter*>(race->client.param(kShift));
    for (int i = 0; i < kValueSets; ++i)
    {
        shift->beginParamEdit();
        // (i % 25) / 24 steps across the 24-semitone range one semitone at a time: i = 13 gives
        // 13/24, which maps to -12 + 13 = 1.
        shift->setFromGUINormalized((i % 25) / 24.0);
        shift->endParamEdit();
    }
}

void hostSets(void* context)
{
    auto* race = static_cast<ValueRace*>(context);
    // (i % 7) / 6 lands on every fourth semitone: 1/6 maps to -12 + 4 = -8.
    for (int i = 0; i < kValueSets; ++i)
        race->client.param(kShift)->setFromHost((i % 7) / 6.0);
}

void audioReads(void* context)
{
    auto* race = static_cast<ValueRace*>(context);
    auto* shift = static_cast<FloatParameter*>(race->client.param(kShift));
    while (!race->stop.load(std::memory_order_acquire))
    {
        // Both writers store whole numbers of semitones: a torn read would not be one.
        double v = shift->value();
        // A negated less-than makes a NaN, for which every comparison is false, count as a bad
        // read too.
        if (!(std::fabs(v - std::round(v)) < 1e-9) || v < -12.0 || v > 12.0)
            race->badReads.fetch_add(1);
        (void)race->client.param(kShift)->editCount();
    }
}

} // namespace

TEST(ParameterThreads, EditorHostAndAudioThreadShareAValue)
{
    auto* race = mallocNew<ValueRace>();
    Thread editor, host, audio;
    audio.start(audioReads, race);
    editor.start(editorDrags, race);
    host.start(hostSets, race);
    editor.join();
    host.join();
    // Stop is raised only after both writers have joined, so the reader samples the value during
    // all writing.
    race->stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(race->badReads.load(), 0);
    EXPECT_EQ(race->client.param(kShift)->editCount(), 0);
    destroyFree(race);
}

namespace {

// Its only behaviour is the destructor check: destroying it while the shared inUse flag is still
// set records a violation.
struct BorrowedGraphics : IGraphics
{
    explicit BorrowedGraphics(std::atomic<bool>* inUse, std::atomic<int>* violations)
        : inUse(inUse)
        , violations(violations)
    {
    }
    ~BorrowedGraphics() override
    {
        if (inUse->load(std::memory_order_acquire))
            violations->fetch_add(1);
    }
    void* openUI(void*, void*, IClient*, GraphicsBackend) override { return nullptr; }
    void closeUI() override {}
    void getGUISize(int&, int&) override {}
    bool isResizeable() override { return false; }
    void getMaxSmallerValidSize(int&, int&) override {}
    void getNearestValidSize(int&, int&) override {}
    bool nativeWindowResize(int, int) override { return false; }
    std::atomic<bool>* inUse;
    std::atomic<int>* violations;
};

class EditorClient : public TestClient
{
public:
    EditorClient(std::atomic<bool>* inUse, std::atomic<int>* violations)
        : inUse_(inUse)
        , violations_(violations)
    {
    }
    IGraphics* createGraphics() noexcept override
    {
        return mallocNew<BorrowedGraphics>(inUse_, violations_);
    }

private:
    std::atomic<bool>* inUse_;
    std::atomic<int>* violations_;
};

// borrowed tells the destroyer the editor has been taken, destroying tells the audio thread
// destruction is starting, and inUse spans the time the audio thread holds the editor.
struct HandOff
{
    std::atomic<bool> inUse{false};
    std::atomic<int> violations{0};
    std::atomic<bool> borrowed{false};
    std::atomic<bool> destroying{false};
    EditorClient* client = nullptr;
};

void audioBorrows(void* context)
{
    auto* h = static_cast<HandOff*>(context);
    bool taken = h->client->tryBorrowGraphics();
    EXPECT_TRUE(taken);
    h->inUse.store(taken, std::memory_order_release);
    h->borrowed.store(true, std::memory_order_release);
    // Keep the editor until the destroyer is on its way, then a little longer.
    while (!h->destroying.load(std::memory_order_acquire))
    {
    }
    // Spins a fixed count after destroying is seen, so destroyFree is already under way while the
    // editor is still borrowed.
    std::atomic<int> spin{0};
    while (spin.fetch_add(1, std::memory_order_relaxed) < 100000)
    {
    }
    // Cleared before releaseGraphics, so a destructor that waits for the release sees false, while
    // one that runs early sees true.
    h->inUse.store(false, std::memory_order_release);
    if (taken)
        h->client->releaseGraphics();
}

void destroyClient(void* context)
{
    auto* h = static_cast<HandOff*>(context);
    while (!h->borrowed.load(std::memory_order_acquire))
    {
    }
    h->destroying.store(true, std::memory_order_release);
    destroyFree(h->client);
}

} // namespace

TEST(ClientThreads, DestructionWaitsForTheAudioThreadToHandTheEditorBack)
{
    HandOff h;
    h.client = mallocNew<EditorClient>(&h.inUse, &h.violations);
    // The graphics must exist before the threads start, or tryBorrowGraphics has nothing to
    // borrow.
    ASSERT_NE(h.client->getOrCreateGraphics(), nullptr);
    Thread audio, destroyer;
    audio.start(audioBorrows, &h);
    destroyer.start(destroyClient, &h);
    audio.join();
    destroyer.join();
    EXPECT_EQ(h.violations.load(), 0);
}
