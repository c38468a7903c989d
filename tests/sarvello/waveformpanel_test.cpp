// Waveform panel: samples and status cross from a producer thread while the timer thread reads
// (run under TSan); a read that finds the lock busy keeps the last good samples instead of
// drawing a flat band; the panel stops redrawing 0.1 s after silence but a status change still
// redraws it once; zoom by double click and drag (an empty panel divides by nothing); the wheel
// angles; and drawing at scale 1 and 2 stays inside the panel, with the pitch arc only above a
// confidence of 0.2.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "../tessix/gui/gui_test_support.h"
#include "sarvello/waveformpanel.h"
#include "tessix/client/params.h"
#include "tessix/core/math.h"
#include "tessix/core/thread.h"

namespace tessix
{
// White-box access to the ring's lock, as the ring's own tests have.
struct TimedFIFOProbe
{
    TimedFIFO& fifo;
    UncheckedMutex& mutex() { return fifo.mutex_; }
};
} // namespace tessix

namespace
{

using sarvello::WaveformPanel;
using tessix::box2i;
using tessix::MouseState;
using tessix::RGBA;

constexpr double kTick = 1.0 / 60.0;
constexpr RGBA kBack{0, 0, 0, 255};

struct Params
{
    tessix::LogFloatParameter reference{20, "Reference", "Hertz", 415.0, 466.0, 440.0};
    tessix::LinearFloatParameter pitchShift{15, "Pitch Shift", "st", -12.0, 12.0, 0.0};
    tessix::LinearFloatParameter correction{17, "Correction", "%", 0.0, 100.0, 100.0};
    std::vector<tessix::BoolParameter*> allow;
    tessix::BoolParameter* allowArray[12];
    Params()
    {
        for (int k = 0; k < 12; ++k)
        {
            // C major allowed.
            bool on = k == 0 || k == 2 || k == 4 || k == 5 || k == 7 || k == 9 || k == 11;
            allowArray[k] = new tessix::BoolParameter(22 + k, "Allow", "", on);
        }
    }
    ~Params()
    {
        for (auto* p : allowArray)
            delete p;
    }
};

class WaveformPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        panel = tessix::mallocNew<WaveformPanel>(&root.context, &params.reference,
                                                 &params.pitchShift, params.allowArray,
                                                 &params.correction);
        root.root->appendChild(panel);
        panel->setBounds(box2i::rectangle(175, 246, 529, 394));
    }

    size_t drainDirty()
    {
        tessix::Vec<box2i> boxes;
        root.context.dirtyListRaw.pullAllRectangles(boxes, box2i::rectangle(0, 0, 1332, 1276));
        return boxes.length();
    }

    void feedSine(float amplitude, int frames, float rate = 48000.0f)
    {
        std::vector<float> block(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            block[static_cast<size_t>(i)] =
                amplitude * std::sin(static_cast<float>(i + phase_) * 0.05f);
        phase_ += frames;
        panel->fetchProcessedData(block.data(), frames, rate);
    }

    std::vector<RGBA> render(int w, int h)
    {
        std::vector<RGBA> raw(static_cast<size_t>(w * h), kBack);
        tessix::ImageRef<RGBA> ref{w, h, static_cast<int64_t>(w * sizeof(RGBA)), raw.data()};
        box2i all = box2i::rectangle(0, 0, w, h);
        panel->renderRaw(ref, {&all, 1});
        return raw;
    }

    Params params; // outlives the tree: the panel unregisters from them when it dies
    guitest::StubRoot<> root;
    WaveformPanel* panel = nullptr;
    int phase_ = 0;
};

// Runs a callable on the core's thread (the Windows builds' thread model has no std::thread).
template <class F> void startCallable(tessix::Thread& thread, F& callable)
{
    thread.start([](void* context) { (*static_cast<F*>(context))(); }, &callable);
}

TEST_F(WaveformPanelTest, HandOffFromAProducerThread)
{
    std::atomic<bool> done{false};
    auto produce = [&] {
        std::vector<float> block(256);
        for (int b = 0; b < 400; ++b)
        {
            for (int i = 0; i < 256; ++i)
                block[static_cast<size_t>(i)] = 0.5f * std::sin(static_cast<float>(b * 256 + i) * 0.01f);
            panel->fetchProcessedData(block.data(), 256, 48000.0f);
            panel->setPitchCorrectionStatus(200.0f + static_cast<float>(b), 0.9f, 220.0f, 0.0f);
        }
        done.store(true, std::memory_order_release);
    };
    tessix::Thread audio;
    startCallable(audio, produce);
    int reads = 0;
    while (!done.load(std::memory_order_acquire) || reads < 5)
    {
        panel->onAnimate(kTick, reads * kTick);
        ++reads;
    }
    audio.join();
    // How much of the producer's data got through depends on how the two threads were
    // scheduled (both sides only try the lock, and a busy lock drops a block or skips a read),
    // so the last block is handed over once more with the threads joined.
    std::vector<float> last(256);
    for (int i = 0; i < 256; ++i)
        last[static_cast<size_t>(i)] = 0.5f * std::sin(static_cast<float>(i) * 0.01f + 1.0f);
    panel->fetchProcessedData(last.data(), 256, 48000.0f);
    panel->onAnimate(kTick, 0.0);
    EXPECT_GT(panel->displayCount(), 0);
    float peak = 0.0f;
    for (float v : panel->displayBuffer())
        peak = std::fmax(peak, std::fabs(v));
    EXPECT_LE(peak, 0.5f);
    EXPECT_GT(peak, 0.1f);
    EXPECT_EQ(panel->inputFrequency(), 599.0f);
    EXPECT_EQ(panel->outputFrequency(), 220.0f);
    EXPECT_EQ(panel->confidence(), 0.9f);
    render(666, 638); // the draw reads the status the producer left
}

TEST_F(WaveformPanelTest, BusyLockKeepsTheLastGoodSamples)
{
    feedSine(0.8f, 4096);
    panel->onAnimate(kTick, 0.0);
    ASSERT_EQ(panel->displayCount(), WaveformPanel::kDisplayLength);
    std::vector<float> before(panel->displayBuffer().begin(), panel->displayBuffer().end());

    // Another thread (the audio thread, mid-push) holds the ring's lock during the read; the
    // lock is recursive, so this thread cannot stand in for it.
    tessix::TimedFIFOProbe probe{panel->sampleFifo()};
    std::atomic<int> stage{0};
    auto holdTheLock = [&] {
        probe.mutex().lock();
        stage.store(1, std::memory_order_release);
        while (stage.load(std::memory_order_acquire) != 2)
        {
        }
        probe.mutex().unlock();
    };
    tessix::Thread audio;
    startCallable(audio, holdTheLock);
    while (stage.load(std::memory_order_acquire) != 1)
    {
    }
    panel->onAnimate(kTick, kTick);
    stage.store(2, std::memory_order_release);
    audio.join();
    EXPECT_EQ(panel->displayCount(), WaveformPanel::kDisplayLength) << "no flat band";
    EXPECT_EQ(std::vector<float>(panel->displayBuffer().begin(), panel->displayBuffer().end()),
              before);
}

TEST_F(WaveformPanelTest, StopsRedrawingAfterSilenceButShowsStatusChanges)
{
    feedSine(0.5f, 2048);
    panel->onAnimate(kTick, 0.0);
    drainDirty();
    std::vector<float> zeros(48000 / 10 * 3, 0.0f);
    // The ring drains the sound in real time; then 0.1 s of silence stops the redraws.
    for (int i = 0; i < 60; ++i)
    {
        panel->fetchProcessedData(zeros.data(), 800, 48000.0f);
        panel->onAnimate(kTick, i * kTick);
    }
    drainDirty();
    panel->fetchProcessedData(zeros.data(), 800, 48000.0f);
    panel->onAnimate(kTick, 1.0);
    EXPECT_EQ(drainDirty(), 0u);

    panel->setPitchCorrectionStatus(300.0f, 0.8f, 310.0f, 0.0f);
    panel->onAnimate(kTick, 1.1);
    EXPECT_GT(drainDirty(), 0u) << "a status change redraws once";
    panel->onAnimate(kTick, 1.2);
    EXPECT_EQ(drainDirty(), 0u);
    panel->setPitchCorrectionStatus(300.0f, 0.8f, 310.0f, 0.0f); // unchanged: nothing
    panel->onAnimate(kTick, 1.3);
    EXPECT_EQ(drainDirty(), 0u);
}

TEST_F(WaveformPanelTest, ZoomByDoubleClickAndDrag)
{
    MouseState none{};
    panel->onMouseDrag(0, 0, 0, -148, none); // up one panel height
    EXPECT_EQ(panel->displayZoom(), 1.0f);
    panel->onMouseDrag(0, 0, 0, 37, none);
    EXPECT_FLOAT_EQ(panel->displayZoom(), 0.5f);
    panel->onMouseDrag(0, 0, 0, 1000, none);
    EXPECT_EQ(panel->displayZoom(), 0.0f);
    EXPECT_EQ(panel->onMouseClick(5, 5, 0, false, none), tessix::Click::startDrag);
    EXPECT_EQ(panel->displayZoom(), 0.0f);
    panel->onMouseClick(5, 5, 0, true, none);
    EXPECT_EQ(panel->displayZoom(), 0.5f);

    panel->setBounds(box2i::rectangle(10, 10, 10, 10)); // empty: no division by zero
    panel->onMouseDrag(0, 0, 0, 5, none);
    EXPECT_EQ(panel->displayZoom(), 0.5f);
    EXPECT_TRUE(render(64, 64) == std::vector<RGBA>(64 * 64, kBack));
}

TEST(WaveformPanelAngles, CAtTheTopThirtyDegreesASemitone)
{
    EXPECT_FLOAT_EQ(WaveformPanel::getKeyAngle(0.0f), -tessix::kPiF / 2.0f);
    EXPECT_FLOAT_EQ(WaveformPanel::getKeyAngle(1.0f) - WaveformPanel::getKeyAngle(0.0f),
                    tessix::kPiF / 6.0f);
    EXPECT_NEAR(WaveformPanel::getKeyAngle(12.0f) - WaveformPanel::getKeyAngle(0.0f),
                2.0f * tessix::kPiF, 1e-5f);
}

int changedPixels(const std::vector<RGBA>& raw, int w, box2i inside, int* outside)
{
    int in = 0;
    *outside = 0;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] == kBack)
            continue;
        int x = static_cast<int>(i) % w;
        int y = static_cast<int>(i) / w;
        if (inside.contains(x, y))
            ++in;
        else
            ++*outside;
    }
    return in;
}

TEST_F(WaveformPanelTest, DrawsInsideThePanelAtBothScales)
{
    feedSine(0.6f, 8192);
    panel->setPitchCorrectionStatus(440.0f, 0.9f, 415.3f, 0.0f);
    panel->onAnimate(kTick, 0.0);
    int counts[2];
    for (int k = 0; k < 2; ++k)
    {
        const int scale = k + 1;
        box2i box = box2i::rectangle(175 * scale, 246 * scale, 529 * scale, 394 * scale);
        panel->setBounds(box);
        EXPECT_FLOAT_EQ(panel->panelScale(), static_cast<float>(scale));
        std::vector<RGBA> raw = render(666 * scale, 638 * scale);
        int outside = 0;
        counts[k] = changedPixels(raw, 666 * scale, box, &outside);
        EXPECT_EQ(outside, 0);
        EXPECT_GT(counts[k], 3000 * scale * scale);
        // "CORREC." lit: correction on and confidence above 0.2. Its first cell, at the
        // panel's right, row 7 s: some pixel carries the lit colour blended at 128.
        const int c = static_cast<int>(5 * scale + 0.5);
        const int x0 = box.min.x + static_cast<int>(354 * scale + 0.5 - 7 * scale - 7 * c);
        const int y0 = box.min.y + static_cast<int>(7 * scale + 0.5);
        int lit = 0;
        for (int y = y0; y < y0 + c; ++y)
            for (int x = x0; x < x0 + 7 * c; ++x)
                lit += raw[static_cast<size_t>(y * 666 * scale + x)] ==
                       RGBA{static_cast<uint8_t>((180 * 128 + 128) >> 8),
                            static_cast<uint8_t>((225 * 128 + 128) >> 8),
                            static_cast<uint8_t>((221 * 128 + 128) >> 8), 128};
        EXPECT_GT(lit, 10 * scale * scale);
    }
    EXPECT_GT(counts[1], 3 * counts[0]);
    EXPECT_LT(counts[1], 5 * counts[0]);
}

TEST_F(WaveformPanelTest, PitchArcOnlyAboveConfidenceTwoTenths)
{
    feedSine(0.0f, 4096);
    panel->onAnimate(kTick, 0.0);
    panel->setPitchCorrectionStatus(440.0f, 0.1f, 415.3f, 0.0f);
    std::vector<RGBA> low = render(666, 638);
    panel->setPitchCorrectionStatus(440.0f, 0.2f, 415.3f, 0.0f);
    std::vector<RGBA> threshold = render(666, 638);
    panel->setPitchCorrectionStatus(440.0f, 0.9f, 415.3f, 0.0f);
    std::vector<RGBA> high = render(666, 638);
    EXPECT_TRUE(low == threshold) << "exactly 0.2 draws no arc and keeps CORREC. grey";
    EXPECT_FALSE(high == threshold);
}

TEST_F(WaveformPanelTest, WildSamplesStayOnThePanel)
{
    std::vector<float> wild(4096);
    for (size_t i = 0; i < wild.size(); ++i)
        wild[i] = i % 3 == 0 ? NAN : (i % 3 == 1 ? 1e30f : -INFINITY);
    panel->fetchProcessedData(wild.data(), static_cast<int>(wild.size()), 48000.0f);
    panel->setPitchCorrectionStatus(-5.0f, 0.9f, NAN, 60.0f);
    panel->onAnimate(kTick, 0.0);
    std::vector<RGBA> raw = render(666, 638);
    int outside = 0;
    changedPixels(raw, 666, box2i::rectangle(175, 246, 529, 394), &outside);
    EXPECT_EQ(outside, 0);
}

} // namespace
