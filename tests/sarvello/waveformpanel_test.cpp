// Waveform panel: samples and status cross from a producer thread while the timer thread reads
// (run under TSan); a read that finds the lock busy keeps the last good samples instead of
// drawing a flat band; the panel stops redrawing 0.1 s after silence but a status change still
// redraws it once; zoom by double click and drag (an empty panel divides by nothing); the wheel
// angles; drawing at scale 1 and 2 stays inside the panel, with the pitch arc only above a
// confidence of 0.2; and the twelve note names stay legible at each of the editor's six sizes.

#include <gtest/gtest.h>

#include <algorithm>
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

// The ink of one name, cropped to its bounding box: the pixels the bitmap text wrote (they take
// its alpha, 128, which nothing else on the panel leaves over an opaque background), without
// those of the unlit status word above the wheel: over the black background its grey gives 40
// in red, a name at least 92.
struct InkForm
{
    int w = 0, h = 0;
    std::vector<bool> ink;
    bool at(int x, int y) const { return ink[static_cast<size_t>(y * w + x)]; }
    bool operator==(const InkForm&) const = default;
};

InkForm inkAround(const std::vector<RGBA>& raw, int imageW, int cx, int cy, int halfW, int halfH)
{
    int x0 = cx + halfW, y0 = cy + halfH, x1 = cx - halfW - 1, y1 = cy - halfH - 1;
    auto isInk = [&](int x, int y)
    {
        const RGBA p = raw[static_cast<size_t>(y * imageW + x)];
        return p.a == 128 && p.r > 64;
    };
    for (int y = cy - halfH; y <= cy + halfH; ++y)
        for (int x = cx - halfW; x <= cx + halfW; ++x)
            if (isInk(x, y))
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    InkForm form;
    if (x1 < x0)
        return form;
    form.w = x1 - x0 + 1;
    form.h = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            form.ink.push_back(isInk(x, y));
    return form;
}

// The share of `b`'s pixels that `a`, stretched over `b`'s box by pixel centres, agrees with.
double agreement(const InkForm& a, const InkForm& b)
{
    int same = 0;
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x)
        {
            const bool inkOfA = a.at((2 * x + 1) * a.w / (2 * b.w), (2 * y + 1) * a.h / (2 * b.h));
            same += inkOfA == b.at(x, y);
        }
    return double(same) / double(b.w * b.h);
}

// The names as the panel draws them at one of the editor's sizes (0.75 to 2.0 of the design),
// each found around its place on the wheel: reference 440 Hz and no shift put C at the top.
std::vector<InkForm> noteNameForms(WaveformPanel* panel, const bool (&allowed)[12], float ratio)
{
    auto scaled = [ratio](int v) { return static_cast<int>(std::lround(float(v) * ratio)); };
    const box2i box = box2i::rectangle(scaled(175), scaled(246), scaled(529), scaled(394));
    panel->setBounds(box);
    const int w = scaled(666), h = scaled(638);
    std::vector<RGBA> raw(static_cast<size_t>(w * h), kBack);
    tessix::ImageRef<RGBA> ref{w, h, static_cast<int64_t>(w * sizeof(RGBA)), raw.data()};
    panel->renderRaw(ref, {&box, 1});

    const float s = panel->panelScale();
    const float cx = float(box.min.x) + float(box.width()) - 82.0f * s;
    const float cy = float(box.min.y) + float(box.height()) / 2.0f - s;
    // Neighbouring names lie at least 23 pixels apart at the smallest size.
    const float reach = std::fmax(s, 1.0f);
    std::vector<InkForm> forms;
    for (int k = 0; k < 12; ++k)
    {
        const float p = 2.0f * tessix::kPiF * float(k) / 12.0f;
        const float r = (allowed[k] ? 60.0f : 65.8f) * s;
        forms.push_back(inkAround(raw, w, static_cast<int>(std::lround(cx + r * std::sin(p))),
                                  static_cast<int>(std::lround(cy - r * std::cos(p))),
                                  static_cast<int>(std::ceil(7.0f * reach)),
                                  static_cast<int>(std::ceil(5.0f * reach))));
    }
    return forms;
}

TEST_F(WaveformPanelTest, NoteNamesReadAtEverySize)
{
    const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    bool allowed[12];
    for (int k = 0; k < 12; ++k)
        allowed[k] = params.allowArray[k]->value();
    const float ratios[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    std::vector<std::vector<InkForm>> bySize;
    for (float ratio : ratios)
    {
        bySize.push_back(noteNameForms(panel, allowed, ratio));
        const std::vector<InkForm>& forms = bySize.back();
        for (int a = 0; a < 12; ++a)
        {
            EXPECT_GT(forms[a].w, 0) << names[a] << " at " << ratio;
            for (int b = a + 1; b < 12; ++b)
                EXPECT_FALSE(forms[a] == forms[b])
                    << names[a] << " and " << names[b] << " look alike at " << ratio;
        }
    }
    // Every name at 0.75 is most like its own form at 1.0: no glyph lost a row or a column
    // that would turn "B" into "D" or "E" into "C".
    const std::vector<InkForm>& small = bySize[0];
    const std::vector<InkForm>& design = bySize[1];
    for (int a = 0; a < 12; ++a)
    {
        if (small[a].w == 0)
            continue; // reported above
        const double own = agreement(small[a], design[a]);
        for (int b = 0; b < 12; ++b)
        {
            if (b != a && design[b].w > 0)
            {
                EXPECT_GT(own, agreement(small[a], design[b]))
                    << names[a] << " at 0.75 reads as " << names[b];
            }
        }
    }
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
