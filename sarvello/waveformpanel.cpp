/*
 * Scope panel that shows recent audio as a glowing band, a wheel of twelve note markers, a pitch
 * arc and two status words. An audio-side caller feeds samples through fetchProcessedData into
 * fifo_ and posts pitch status through setPitchCorrectionStatus into four atomics, then raises
 * statusChanged_. On the UI side, onAnimate pulls samples from fifo_ into displayBuffer_ and
 * decides whether a redraw is due. onDrawRaw then snapshots parameters and status into one Frame
 * and paints each dirty rectangle with drawWaveform, drawNoteMarkers, drawPitchArc and drawTexts,
 * in that order, so later layers sit on top. As a listener of all fifteen parameters it also
 * redraws on every parameter change.
 */
#include "sarvello/waveformpanel.h"

#include <cmath>
#include <cstdlib>

#include "tavrin/gui/dosfont.h"
#include "tessix/core/math.h"
#include "tessix/graphics/draw.h"

namespace sarvello
{

using tessix::box2i;
using tessix::RGBA;

namespace
{

// Design units per panel width: reflow derives panelScale_ as width / 354, so a 708-pixel-wide
// panel draws at scale 2.
constexpr float kDesignWidth = 354.0f;
// Pitch confidence must exceed this before the arc is drawn or "CORREC." is lit.
constexpr float kConfidenceThreshold = 0.2f;
// A read counts as sound only if some sample's magnitude is above this level.
constexpr float kSilenceLevel = 1e-10f;
// Seconds of continued redraws after the last read with sound. Past this, onAnimate stops
// repainting the band until sound returns.
constexpr float kRedrawAfterSilence = 0.1f;

const char* const kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

/// The note number of a frequency (69 = A 440 Hz); false for a frequency that has none.
bool noteNumberOf(float hz, float& note) noexcept
{
    // Rejects zero, negative, NaN and infinite input; the note number itself must also come out
    // finite.
    if (!(hz > 0.0f) || !std::isfinite(hz))
        return false;
    // Example: 880 Hz gives 12 * 1 + 69 = 81, and 220 Hz gives 57.
    note = 12.0f * std::log2(hz / 440.0f) + 69.0f;
    return std::isfinite(note);
}

/// A filled ring sector around (cx, cy) from angle a0 to a1 (the direction `anticlockwise`
/// says) between radii r0 < r1.
void ringSector(tessix::Canvas& canvas, float cx, float cy, float r0, float r1, float a0, float a1,
                bool anticlockwise) noexcept
{
    canvas.beginPath();
    // The path begins at the outer arc's first point. It runs along the outer radius, comes back
    // along the inner radius in the opposite direction, and closes into a band.
    canvas.moveTo(cx + r1 * std::cos(a0), cy + r1 * std::sin(a0));
    canvas.arc(cx, cy, r1, a0, a1, anticlockwise);
    canvas.arc(cx, cy, r0, a1, a0, !anticlockwise);
    canvas.closePath();
    canvas.fill();
}

uint32_t roundedLevel(float amount) noexcept
{
    // Maps 0..1 to 0..255 with rounding: 0.4 gives 102 and 0.05 gives 13. Values at or below zero,
    // and NaN, give 0; anything from 255 up gives 255.
    float v = amount * 255.0f + 0.5f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

} // namespace

/// Values of one draw, in panel pixels.
struct WaveformPanel::Frame
{
    float W, H, s;      // panel size and design scale
    float cx, cy;       // wheel centre
    float phi0;         // wheel rotation
    bool allowed[12];   // note allowed
    int heldClass;      // held MIDI note class, -1 when none
    // Status values loaded once per draw, so every dirty rectangle of one draw shows the same
    // pitch.
    float input, output, confidence, midiNote;
};

WaveformPanel::WaveformPanel(tessix::UIContext* context, tessix::FloatParameter* reference,
                             tessix::FloatParameter* pitchShift,
                             tessix::BoolParameter* const (&allow)[12],
                             tessix::FloatParameter* correction) noexcept
    : UIElement(context, UIElement::drawsRawFlag | UIElement::animatedFlag)
    , referenceParam_(reference)
    , pitchShiftParam_(pitchShift)
    , correctionParam_(correction)
{
    fifo_.initialize(kFifoCapacity, kFifoSubSampling);
    // If the allocation fails the capacity stays 0, so onAnimate's reads can return no samples and
    // the band is drawn flat at mid-height.
    displayBuffer_ = static_cast<float*>(calloc(kDisplayLength, sizeof(float)));
    displayCapacity_ = displayBuffer_ != nullptr ? kDisplayLength : 0;
    for (int k = 0; k < 12; ++k)
    {
        allowParams_[k] = allow[k];
        // Every registration made here is undone in the destructor, before the parameters'
        // listener lists could outlive this panel.
        allowParams_[k]->addListener(this);
    }
    referenceParam_->addListener(this);
    pitchShiftParam_->addListener(this);
    correctionParam_->addListener(this);
}

WaveformPanel::~WaveformPanel()
{
    for (tessix::BoolParameter* p : allowParams_)
        p->removeListener(this);
    referenceParam_->removeListener(this);
    pitchShiftParam_->removeListener(this);
    correctionParam_->removeListener(this);
    // free accepts the null left by a failed calloc.
    free(displayBuffer_);
}

float WaveformPanel::getKeyAngle(float note) noexcept
{
    // Note 0 (C) points straight up on screen (y grows downward), and each semitone turns a
    // further 30 degrees clockwise. Note 69 (A, nine semitones above a C) lands at 270 degrees,
    // pointing left.
    return -tessix::kPiF / 2.0f + note * tessix::kPiF / 6.0f;
}

void WaveformPanel::fetchProcessedData(const float* samples, int frames, float sampleRate) noexcept
{
    fifo_.push(samples, frames, sampleRate);
}

void WaveformPanel::setPitchCorrectionStatus(float inputFrequency, float confidence,
                                             float outputFrequency, float midiNote) noexcept
{
    // Only this thread writes the four values, so comparing with relaxed loads is exact.
    if (inputFrequency == inputFrequency_.load(std::memory_order_relaxed) &&
        confidence == confidence_.load(std::memory_order_relaxed) &&
        outputFrequency == outputFrequency_.load(std::memory_order_relaxed) &&
        midiNote == midiNote_.load(std::memory_order_relaxed))
        return;
    // The four values are stored relaxed and published by the release store on statusChanged_. A
    // reader whose acquire sees the flag also sees these values.
    inputFrequency_.store(inputFrequency, std::memory_order_relaxed);
    confidence_.store(confidence, std::memory_order_relaxed);
    outputFrequency_.store(outputFrequency, std::memory_order_relaxed);
    midiNote_.store(midiNote, std::memory_order_relaxed);
    statusChanged_.store(true, std::memory_order_release);
}

void WaveformPanel::reflow()
{
    panelWidth_ = getPosition().width();
    panelHeight_ = getPosition().height();
    // Only the width sets the scale; the height is used as-is for vertical placement.
    panelScale_ = static_cast<float>(panelWidth_) / kDesignWidth;
}

tessix::Click WaveformPanel::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                          tessix::MouseState mstate)
{
    (void)x;
    (void)y;
    (void)button;
    (void)mstate;
    if (isDoubleClick)
    {
        // A double click resets the zoom to 0.5, which gives drawWaveform a gain of exactly 1.
        displayZoom_ = 0.5f;
        setDirtyWhole(tessix::UILayer::byFlags);
    }
    // Every click starts a drag, so onMouseDrag receives the vertical movement.
    return tessix::Click::startDrag;
}

void WaveformPanel::onMouseDrag(int x, int y, int dx, int dy, tessix::MouseState mstate)
{
    (void)x;
    (void)y;
    (void)dx;
    (void)mstate;
    const int height = getPosition().height();
    if (height <= 0)
        return; // an empty panel has no scale to drag along
    // Dragging up (negative dy) zooms in. A drag across half the height sweeps the full 0..1
    // range: with a height of 200, dy = -10 raises the zoom by 0.1.
    float zoom = displayZoom_ - 2.0f * static_cast<float>(dy) / static_cast<float>(height);
    displayZoom_ = std::fmin(std::fmax(zoom, 0.0f), 1.0f);
    setDirtyWhole(tessix::UILayer::byFlags);
}

void WaveformPanel::onAnimate(double dt, double time)
{
    (void)time;
    // A read that gets nothing (the audio thread holds the lock, or nothing arrived yet) keeps
    // the samples of the last good read: the band never collapses to a flat line for a frame.
    int fresh = fifo_.readOldestDataAndDropSome(displayBuffer_, displayCapacity_, dt,
                                                kDisplayLength);
    // A read with no samples leaves displayCount_ and silenceTime_ unchanged.
    if (fresh > 0)
    {
        displayCount_ = fresh;
        for (int i = 0; i < fresh; ++i)
        {
            if (std::fabs(displayBuffer_[i]) > kSilenceLevel)
            {
                silenceTime_ = 0.0f;
                break;
            }
        }
    }
    // The timer grows only while redraws continue. At 60 Hz, silence stops the repainting after
    // about six frames.
    if (silenceTime_ < kRedrawAfterSilence)
    {
        setDirtyWhole(tessix::UILayer::byFlags);
        // A NaN, infinite or negative dt adds nothing, so the timer never moves backwards.
        const double step = std::isfinite(dt) && dt > 0.0 ? dt : 0.0;
        silenceTime_ += static_cast<float>(step);
    }
    bool expected = true;
    // The flag is cleared as it is read, so a burst of status changes between two frames causes a
    // single redraw.
    if (statusChanged_.compare_exchange_strong(expected, false, std::memory_order_acquire,
                                               std::memory_order_relaxed))
        setDirtyWhole(tessix::UILayer::byFlags);
}

void WaveformPanel::onDrawRaw(tessix::ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    Frame f{};
    f.W = static_cast<float>(panelWidth_);
    f.H = static_cast<float>(panelHeight_);
    f.s = panelScale_;
    // A zero or NaN scale, or an empty height, draws nothing; this also guards later divisions by
    // the panel size.
    if (!(f.s > 0.0f) || panelHeight_ <= 0)
        return;
    f.cx = f.W - 82.0f * f.s;
    f.cy = f.H / 2.0f - f.s;
    const auto reference = static_cast<float>(referenceParam_->value());
    const auto shift = static_cast<float>(pitchShiftParam_->value());
    // The wheel turns 30 degrees per semitone of reference offset from 440 Hz plus the pitch
    // shift. With 440 Hz and a shift of 1, phi0 is pi/6 and every marker moves one slot clockwise.
    f.phi0 = tessix::normalizePhase(
        (tessix::kPiF / 6.0f) * (12.0f * std::log2(reference / 440.0f) + shift));
    for (int k = 0; k < 12; ++k)
        f.allowed[k] = allowParams_[k]->value();
    f.input = inputFrequency_.load(std::memory_order_relaxed);
    f.output = outputFrequency_.load(std::memory_order_relaxed);
    f.confidence = confidence_.load(std::memory_order_relaxed);
    f.midiNote = midiNote_.load(std::memory_order_relaxed);
    f.heldClass = -1;
    // A midiNote of 0 means no held note.
    if (f.midiNote != 0.0f && std::isfinite(f.midiNote))
    {
        // Rounding to nearest, then a double modulo, keeps the class in 0..11 even for a negative
        // remainder. For example, 61.6 gives 62, which is class 2 (D).
        int note = static_cast<int>(f.midiNote + 0.5f);
        f.heldClass = ((note % 12) + 12) % 12;
    }

    for (const box2i& dirty : dirtyRects)
    {
        // Dirty rectangles are clipped to the raw map, so the crop and the pixel loops never reach
        // outside it.
        const box2i box = dirty.intersection(rawMap.bounds());
        if (box.empty())
            continue;
        tessix::ImageRef<RGBA> view = rawMap.crop(box);
        canvas_.initialize(view);
        canvas_.translate(-static_cast<float>(box.min.x), -static_cast<float>(box.min.y));
        drawWaveform(canvas_, f);
        drawNoteMarkers(canvas_, f);
        // The pixel effects and the bitmap text write the box's own pixels, offset back.
        drawPitchArc(canvas_, view, box.min, f);
        drawTexts(view, box.min, f);
    }
}

void WaveformPanel::drawWaveform(tessix::Canvas& canvas, const Frame& f) noexcept
{
    const float zoom = displayZoom_;
    // The gain runs from 1/5 at zoom 0 through 1 at zoom 0.5 to 5 at zoom 1.
    const float gain = std::pow(5.0f, 2.0f * (zoom - 0.5f));
    // The band's half-thickness grows with the zoom: at zoom 0.5 and scale 1 it is 0.9 pixels, for
    // a band 1.8 pixels thick.
    const float t = (zoom + 1.3f) * f.s * 0.5f;
    auto yAt = [&](int i) {
        float v = i < displayCount_ ? displayBuffer_[i] * gain : 0.0f;
        // A sample beyond full scale (or not a number) stays on the panel's edge: the band
        // never leaves the panel.
        v = std::isfinite(v) ? std::fmin(std::fmax(v, -1.0f), 1.0f) : 0.0f;
        // A sample of -1 sits at the top, 0 at mid-height and 1 at the bottom; 0.5 lands at 0.75
        // of the height. Indexes beyond displayCount_ sit on the middle line.
        return (v * 0.5f + 0.5f) * f.H;
    };
    // Sample i is placed at design x = i, scaled to the panel's width.
    auto xAt = [&](int i) { return f.W * static_cast<float>(i) / kDesignWidth; };
    canvas.beginPath();
    // The top edge runs left to right at y - t, and the return loop closes the shape along y + t,
    // right to left.
    canvas.moveTo(xAt(0), yAt(0) - t);
    for (int i = 1; i < kDisplayLength; ++i)
        canvas.lineTo(xAt(i), yAt(i) - t);
    for (int i = kDisplayLength - 1; i >= 0; --i)
        canvas.lineTo(xAt(i), yAt(i) + t);
    canvas.closePath();
    tessix::CanvasGradient* gradient =
        canvas.createEllipticalGradient(f.W / 2.0f, f.H / 2.0f, -0.15f * f.W, f.H / 2.0f, 0.65f * f.H);
    gradient->addColorStop(0.0f, RGBA{200, 255, 250, 230});
    gradient->addColorStop(1.0f, RGBA{200, 255, 250, 0});
    canvas.fillStyle(gradient);
    canvas.fill();
}

void WaveformPanel::drawNoteMarkers(tessix::Canvas& canvas, const Frame& f) noexcept
{
    for (int k = 0; k < 12; ++k)
    {
        // Same angle convention as getKeyAngle, rotated by phi0.
        const float a = -tessix::kPiF / 2.0f + f.phi0 + static_cast<float>(k) * tessix::kPiF / 6.0f;
        // A held note is lit even when its switch is off.
        const bool lit = f.allowed[k] || k == f.heldClass;
        // Lit markers are wider (0.385 against 0.35 radians) and sit about 4.8 design units nearer
        // the centre than unlit ones.
        const float w = lit ? 0.385f : 0.35f;
        const float r0 = (lit ? 48.5f : 53.3f) * f.s;
        const float r1 = (lit ? 50.7f : 55.5f) * f.s;
        canvas.fillStyle(lit ? RGBA{172, 208, 206, 230} : RGBA{240, 144, 154, 230});
        ringSector(canvas, f.cx, f.cy, r0, r1, a - w / 2.0f, a + w / 2.0f, false);
    }
}

void WaveformPanel::drawPitchArc(tessix::Canvas& canvas, tessix::ImageRef<RGBA> view,
                                 tessix::vec2i origin, const Frame& f) noexcept
{
    float nIn, nOut;
    // No arc, ring or dot is drawn at or below the confidence threshold, or when either frequency
    // has no note number.
    if (!(f.confidence > kConfidenceThreshold) || !noteNumberOf(f.input, nIn) ||
        !noteNumberOf(f.output, nOut))
        return;
    const float a = tessix::normalizePhase(getKeyAngle(nIn));
    // The end angle is a plus the wrapped difference of the two note angles, so it lands on the
    // output's direction however far apart the note numbers are. Input 69 and output 70 give a
    // 30-degree clockwise arc.
    const float b = a + tessix::normalizePhase(getKeyAngle(nOut) - getKeyAngle(nIn));
    const bool held = f.midiNote != 0.0f;
    const RGBA color = held ? RGBA{119, 255, 151, 200} : RGBA{200, 255, 250, 255};
    // Equal angles draw no arc, but the glow, ring and dot below still mark the pitch.
    if (a != b)
    {
        canvas.fillStyle(color);
        // The sweep runs anticlockwise when the end lies before the start.
        ringSector(canvas, f.cx, f.cy, 38.5f * f.s, 40.5f * f.s, a, b, b < a);
    }

    // Glow, ring and dot at the arc's end, blended straight onto the pixels. The glow grows
    // with the editor like the ring and the dot.
    const float px = f.cx + 39.5f * f.s * std::cos(b) - static_cast<float>(origin.x);
    const float py = f.cy + 39.5f * f.s * std::sin(b) - static_cast<float>(origin.y);
    const float glowRadius = 20.0f * f.s;
    const float glow2 = glowRadius * glowRadius;
    const float r = 7.0f * f.s;
    // At scale 1 the ring spans 6 to 8 pixels from the end point, and the dot has a solid core of
    // radius 1 fading out at 3.
    const float ringIn2 = std::fmax(r - 1.0f, 0.0f) * std::fmax(r - 1.0f, 0.0f);
    const float ring2 = r * r;
    const float ringOut2 = (r + 1.0f) * (r + 1.0f);
    const float q = 3.0f * f.s;
    const float dotIn = std::fmax(q - 2.0f, 0.0f);
    const float dotIn2 = dotIn * dotIn;
    const float dot2 = q * q;
    const float reach = std::fmax(glowRadius, r + 1.0f) + 1.0f;
    // The scan box is clamped to the view, so only pixels of this dirty rectangle are touched.
    const auto x0 = static_cast<int32_t>(std::fmax(std::floor(px - reach), 0.0f));
    const auto y0 = static_cast<int32_t>(std::fmax(std::floor(py - reach), 0.0f));
    const auto x1 = static_cast<int32_t>(std::fmin(std::ceil(px + reach), static_cast<float>(view.w)));
    const auto y1 = static_cast<int32_t>(std::fmin(std::ceil(py + reach), static_cast<float>(view.h)));
    for (int32_t y = y0; y < y1; ++y)
    {
        RGBA* row = view.scanline(y);
        for (int32_t x = x0; x < x1; ++x)
        {
            const float dx = static_cast<float>(x) - px;
            const float dy = static_cast<float>(y) - py;
            const float d2 = dx * dx + dy * dy;
            RGBA& p = row[x];
            if (d2 < glow2)
                p = tessix::blendRGBA(color, p, roundedLevel((1.0f - d2 / glow2) * 0.05f));
            if (d2 >= ringIn2 && d2 < ringOut2)
            {
                // u is 0 on the ring's middle radius and 1 at both of its edges, so the ring peaks
                // there at level 102. The 1e-6 floors keep the divisions finite when a band is
                // zero wide.
                float u = d2 < ring2 ? 1.0f - (d2 - ringIn2) / std::fmax(ring2 - ringIn2, 1e-6f)
                                     : (d2 - ring2) / std::fmax(ringOut2 - ring2, 1e-6f);
                p = tessix::blendRGBA(color, p, roundedLevel((1.0f - u) * 0.4f));
            }
            // The effects stack: a pixel near the end point can be blended by the glow, the ring
            // and the dot in turn.
            if (d2 < dotIn2)
                p = tessix::blendRGBA(color, p, roundedLevel(0.4f));
            else if (d2 < dot2)
                p = tessix::blendRGBA(
                    color, p,
                    roundedLevel((1.0f - (d2 - dotIn2) / std::fmax(dot2 - dotIn2, 1e-6f)) * 0.4f));
        }
    }
}

void WaveformPanel::drawTexts(tessix::ImageRef<RGBA> view, tessix::vec2i origin,
                              const Frame& f) noexcept
{
    const int32_t ox = origin.x;
    const int32_t oy = origin.y;
    // The drawn cell width: the font never shrinks below its own 5 pixels, so the centring
    // and the status words' right alignment use the same width as the drawing.
    int32_t cellWidth = 0, cellHeight = 0;
    // The cell size depends on the panel scale, and the placements below use the same width that
    // drawing uses.
    tavrin::dosTextCellPixels(tavrin::DOSFontType::verySmall, f.s, &cellWidth, &cellHeight);
    const auto c = static_cast<float>(cellWidth);
    for (int k = 0; k < 12; ++k)
    {
        const float p = f.phi0 + 2.0f * tessix::kPiF * static_cast<float>(k) / 12.0f;
        // Allowed names sit nearer the centre, as their lit markers do.
        const float R = (f.allowed[k] ? 60.0f : 65.8f) * f.s;
        const std::string_view name = kNoteNames[k];
        const auto n = static_cast<float>(name.size());
        // The angle is measured from the top, clockwise, so this matches marker k's direction. The
        // name is centred using n * (c + 1) as its width, and the + 0.5 before truncation rounds
        // the positive coordinates.
        const auto x = static_cast<int32_t>(f.cx + R * std::sin(p) + 0.5f - n * (c + 1.0f) / 2.0f);
        const auto y = static_cast<int32_t>(f.cy - R * std::cos(p) + 0.5f - c / 2.0f);
        const RGBA color = f.allowed[k] ? RGBA{183, 201, 206, 128} : RGBA{210, 162, 167, 128};
        tavrin::drawDOSText(view, tavrin::DOSFontType::verySmall, name, color, x - ox, y - oy, 1,
                            f.s);
    }
    // Both status words have seven characters, so both end about 7 * scale pixels from the right
    // edge.
    const auto statusX = static_cast<int32_t>(f.W + 0.5f - 7.0f * f.s - 7.0f * c);
    // "MIDI IN" sits one cell height plus a margin above the bottom, and "CORREC." sits the same
    // margin below the top.
    const auto midiY = static_cast<int32_t>(f.H + 0.5f - 7.0f * f.s - c);
    const RGBA midiColor = f.midiNote != 0.0f ? RGBA{119, 255, 151, 128} : RGBA{80, 80, 80, 0};
    tavrin::drawDOSText(view, tavrin::DOSFontType::verySmall, "MIDI IN", midiColor, statusX - ox,
                        midiY - oy, 0, f.s);
    const bool correcting =
        correctionParam_->value() != 0.0 && f.confidence > kConfidenceThreshold;
    const RGBA correctColor = correcting ? RGBA{180, 225, 221, 128} : RGBA{80, 80, 80, 128};
    const auto correctY = static_cast<int32_t>(7.0f * f.s + 0.5f);
    tavrin::drawDOSText(view, tavrin::DOSFontType::verySmall, "CORREC.", correctColor,
                        statusX - ox, correctY - oy, 0, f.s);
}

void WaveformPanel::onParameterChanged(tessix::Parameter* sender)
{
    (void)sender;
    // Any of the fifteen parameters can move a marker, a name, the wheel's rotation or the status
    // word, so the whole panel is redrawn.
    setDirtyWhole(tessix::UILayer::byFlags);
}

void WaveformPanel::onBeginParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void WaveformPanel::onEndParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void WaveformPanel::onBeginParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

void WaveformPanel::onEndParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

} // namespace sarvello
