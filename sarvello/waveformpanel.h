#pragma once
/// `WaveformPanel`: the editor's central display, drawn on the raw layer over the lit image. A
/// scrolling band traces the last moments of the processed voice; a wheel of the twelve notes
/// shows which notes are allowed, turns with the reference tuning and the pitch shift, and
/// while a voice is detected draws an arc from the detected input pitch to the pitch the effect
/// produces. "MIDI IN" and "CORREC." light up when a MIDI note steers the correction and when
/// correction is active.
///
/// It is the only widget the audio thread feeds. Samples cross through a `TimedFIFO`: both
/// sides only try its lock (whose lock and unlock give the hand-over its release and acquire
/// ordering), so the audio thread never waits and a busy lock only drops a block or skips a
/// read. The pitch status crosses as four atomic values and an atomic "changed" flag that the
/// audio thread raises with release ordering after storing them and the timer thread takes
/// with acquire ordering.

#include <atomic>
#include <cstdint>
#include <span>

#include "tessix/canvas/canvas.h"
#include "tessix/client/params.h"
#include "tessix/core/ringbuf.h"
#include "tessix/gui/element.h"

namespace sarvello
{

/// The panel. Created by the editor with `mallocNew` and owned by the element tree; the
/// fifteen parameters must outlive it. Flags raw and animated. [ui-thread unless marked]
class WaveformPanel : public tessix::UIElement, public tessix::IParameterListener
{
public:
    /// Samples shown: one per design pixel of the panel's 354-pixel width.
    static constexpr int kDisplayLength = 354;
    /// Ring capacity and sub-sampling of the sample hand-off.
    static constexpr int kFifoCapacity = 16384;
    static constexpr int kFifoSubSampling = 4;

    /// Listens to all fifteen parameters (none null; `allow` holds "Allow C" .. "Allow B").
    /// [allocates]
    WaveformPanel(tessix::UIContext* context, tessix::FloatParameter* reference,
                  tessix::FloatParameter* pitchShift, tessix::BoolParameter* const (&allow)[12],
                  tessix::FloatParameter* correction) noexcept;
    ~WaveformPanel() override;

    /// The wheel angle of a note number (radians, y down): C at the top, 30 degrees a
    /// semitone, clockwise on screen. [any-thread]
    static float getKeyAngle(float note) noexcept;

    /// Hands over one block of processed samples: every fourth sample enters the ring unless
    /// the reader holds its lock, in which case the block is dropped. Never allocates, locks
    /// (beyond that try-lock) or waits. [audio-thread]
    void fetchProcessedData(const float* samples, int frames, float sampleRate) noexcept;
    /// Hands over the pitch status: input and output frequency (Hz), detection confidence and
    /// the held MIDI note (0 when none). Nothing happens when all four equal the last ones.
    /// [audio-thread]
    void setPitchCorrectionStatus(float inputFrequency, float confidence, float outputFrequency,
                                  float midiNote) noexcept;

    /// Takes the panel's size and design scale (width / 354).
    void reflow() override;
    /// A double click resets the zoom to 0.5; every click starts a drag.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    /// Dragging up one panel height raises the zoom by 2 (clamped to 0 .. 1).
    void onMouseDrag(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    /// Reads the ring (keeping the previous samples when the read gets nothing), and marks
    /// the panel dirty while sound arrives (until 0.1 s after it went silent) and once after
    /// each status change. [ui-thread: timer]
    void onAnimate(double dt, double time) override;
    void onDrawRaw(tessix::ImageRef<tessix::RGBA> rawMap,
                   std::span<const tessix::box2i> dirtyRects) override;

    /// Marks the panel dirty. [any-thread]
    void onParameterChanged(tessix::Parameter* sender) override;
    void onBeginParameterEdit(tessix::Parameter* sender) override;
    void onEndParameterEdit(tessix::Parameter* sender) override;
    void onBeginParameterHover(tessix::Parameter* sender) override;
    void onEndParameterHover(tessix::Parameter* sender) override;

    // ---- Read access for the editor and tests. ----
    float displayZoom() const noexcept { return displayZoom_; }
    float panelScale() const noexcept { return panelScale_; }
    int displayCount() const noexcept { return displayCount_; }
    float silenceTime() const noexcept { return silenceTime_; }
    std::span<const float> displayBuffer() const noexcept
    {
        return {displayBuffer_, static_cast<size_t>(displayCapacity_)};
    }
    /// The last status handed over. [any-thread]
    float inputFrequency() const noexcept { return inputFrequency_.load(std::memory_order_relaxed); }
    float outputFrequency() const noexcept
    {
        return outputFrequency_.load(std::memory_order_relaxed);
    }
    float confidence() const noexcept { return confidence_.load(std::memory_order_relaxed); }
    float midiNote() const noexcept { return midiNote_.load(std::memory_order_relaxed); }
    /// The sample ring, for tests that hold its lock as the audio thread would.
    tessix::TimedFIFO& sampleFifo() noexcept { return fifo_; }

private:
    struct Frame; // per-draw values shared by the drawing steps
    void drawWaveform(tessix::Canvas& canvas, const Frame& f) noexcept;
    void drawNoteMarkers(tessix::Canvas& canvas, const Frame& f) noexcept;
    // `view` holds the pixels of a dirty box whose top-left corner is `origin` in panel pixels.
    void drawPitchArc(tessix::Canvas& canvas, tessix::ImageRef<tessix::RGBA> view,
                      tessix::vec2i origin, const Frame& f) noexcept;
    void drawTexts(tessix::ImageRef<tessix::RGBA> view, tessix::vec2i origin,
                   const Frame& f) noexcept;

    int panelWidth_ = 0;
    int panelHeight_ = 0;
    float panelScale_ = 1.0f;
    float displayZoom_ = 0.5f;
    tessix::TimedFIFO fifo_;
    float silenceTime_ = 0.0f;
    int displayCount_ = 0;
    float* displayBuffer_ = nullptr;
    int displayCapacity_ = 0;
    std::atomic<float> inputFrequency_{125.0f};
    std::atomic<float> outputFrequency_{127.0f};
    std::atomic<float> confidence_{0.0f};
    std::atomic<float> midiNote_{0.0f};
    std::atomic<bool> statusChanged_{true};
    tessix::BoolParameter* allowParams_[12] = {};
    tessix::FloatParameter* referenceParam_;
    tessix::FloatParameter* pitchShiftParam_;
    tessix::FloatParameter* correctionParam_;
    tessix::Canvas canvas_;
};

} // namespace sarvello
