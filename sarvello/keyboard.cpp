/*
 * Draws one octave of twelve keys as the set of allowed notes, each key bound to its own boolean
 * parameter, plus a float "snap range" parameter shown as bands while it is being edited. The
 * constructor checks the parameter types and listens to all thirteen; `reflow` caches the size and
 * scale in atomics, and `getKeyPosition` derives every key box from them for hit tests, dirty
 * regions and drawing alike. Clicks change keys only through parameter edit gestures, and
 * parameter callbacks mark the affected keys dirty. `onAnimate` eases a per-key LED level toward
 * each key's allowed state, and drawing reads those levels.
 */
#include "sarvello/keyboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tessix/client/client.h"
#include "tessix/graphics/draw.h"

namespace sarvello
{

using tessix::box2i;
using tessix::Click;
using tessix::ImageRef;
using tessix::L16;
using tessix::MouseState;
using tessix::Parameter;
using tessix::RGBA;

namespace
{

// White-key slot of each key, and the nudge that black keys get off their nominal place.
constexpr int kKeyOffset[Keyboard::kNumKeys] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// Used only for black keys: key 1 starts at -2 + 24 + 0 * 34 = 22 design units, and key 3 at 2 +
// 24 + 34 = 60.
constexpr int kPixelOffset[Keyboard::kNumKeys] = {0, -2, 0, 2, 0, 0, -2, 0, 0, 0, 2, 0};
// Black keys lie over the white ones, so they are hit first.
constexpr int kHitOrder[Keyboard::kNumKeys] = {1, 3, 6, 8, 10, 0, 2, 4, 5, 7, 9, 11};
// White keys are drawn first and black keys second, so black keys paint over the whites they
// overlap.
constexpr int kWhiteKeys[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kBlackKeys[] = {1, 3, 6, 8, 10};

// Design units, multiplied by the scale that `reflow` stores; seven white keys of 34 span 238
// units.
constexpr int kWhiteKeyWidth = 34;
constexpr int kBlackKeyWidth = 20;
constexpr int kBlackKeyStart = 24;
constexpr int kBlackKeyHeight = 74;

// Blended by LED level in `drawKey`: level 1 gives `kLedLit`, level 0 gives `kLedUnlit`.
constexpr RGBA kLedLit{125, 205, 213, 130};
constexpr RGBA kLedUnlit{255, 117, 126, 130};
constexpr RGBA kKeyMaterial{255, 255, 128, 255};
constexpr RGBA kSnapBandColor{140, 80, 40, 0};
constexpr float kSnapBandAlpha = 0.2f;
// Each frame the gap to the target shrinks by a factor of exp(-20 dt); at dt = 1/60 that factor is
// about 0.72, so roughly 28% of the gap closes per frame.
constexpr double kLedRate = 20.0;       // per second
constexpr float kLedThreshold = 0.001f; // smaller changes are neither stored nor redrawn

// Nearest integer, halves away from zero; limited so that no conversion overflows.
int32_t roundToInt(float v) noexcept
{
    // NaN fails both comparisons and becomes 0; otherwise 2.5 gives 3 and -2.5 gives -3.
    if (!(v > -1073741824.0f))
        return v != v ? 0 : -1073741824;
    if (v > 1073741824.0f)
        return 1073741824;
    return static_cast<int32_t>(std::lround(v));
}

float clamp01(float v) noexcept
{
    // NaN also maps to 0, because both comparisons are false.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

uint8_t mixChannel(uint8_t lit, uint8_t unlit, uint32_t a) noexcept
{
    // Linear blend with a from 0 to 255. For lit 125, unlit 255 and a = 128: (16000 + 32385) / 255
    // = 189.
    return static_cast<uint8_t>((uint32_t(lit) * a + uint32_t(unlit) * (255 - a)) / 255);
}

} // namespace

// Sets the key within one gesture. If the value already matches, the current normalized value is
// still sent to the host as automation, so every set is reported even when nothing changes.
void writeAllowFromGUI(tessix::BoolParameter& param, bool allowed) noexcept
{
    param.beginParamEdit();
    // While the gesture is open host values are ignored, so the value read here is the one
    // the toggle flips.
    if (param.value() != allowed)
        param.toggleFromGUI();
    else if (tessix::Client* client = param.client())
    {
        if (tessix::IHostCommand* host = client->hostCommand())
            host->paramAutomate(param.index(), static_cast<float>(param.getNormalized()));
    }
    param.endParamEdit();
}

Keyboard::Keyboard(tessix::UIContext* context, Parameter* snapRange,
                   std::span<Parameter* const, kNumKeys> allow) noexcept
    : UIElement(context, drawsPBRFlag | animatedFlag)
{
    // A wrong parameter type is a broken precondition and ends the process; it is not a
    // recoverable error.
    snapRangeParam_ = dynamic_cast<tessix::FloatParameter*>(snapRange);
    if (snapRangeParam_ == nullptr)
        std::abort();
    for (int k = 0; k < kNumKeys; ++k)
    {
        allowParams_[k] = dynamic_cast<tessix::BoolParameter*>(allow[static_cast<size_t>(k)]);
        if (allowParams_[k] == nullptr)
            std::abort();
    }
    // The destructor removes exactly these thirteen registrations, so every parameter must outlive
    // the keyboard.
    snapRangeParam_->addListener(this);
    for (tessix::BoolParameter* p : allowParams_)
        p->addListener(this);
}

Keyboard::~Keyboard()
{
    snapRangeParam_->removeListener(this);
    for (tessix::BoolParameter* p : allowParams_)
        p->removeListener(this);
}

// Must agree with `kBlackKeys` and with the nudges in `kPixelOffset`.
bool Keyboard::isBlack(int key) noexcept
{
    return key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
}

void Keyboard::toggleKey(int key) noexcept
{
    // Out-of-range keys are ignored; each valid toggle is a complete begin/toggle/end gesture of
    // its own.
    if (key < 0 || key >= kNumKeys)
        return;
    tessix::BoolParameter* p = allowParams_[key];
    p->beginParamEdit();
    p->toggleFromGUI();
    p->endParamEdit();
}

void Keyboard::setKey(int key, bool allowed) noexcept
{
    if (key < 0 || key >= kNumKeys)
        return;
    writeAllowFromGUI(*allowParams_[key], allowed);
}

// Example at scale 1: key 3 spans x 60..79 and y 0..min(74, h); key 0 spans 0..33; B spans
// 204..238. At scale 0.75, B's end is round(178.5) = 179, clamped to the width.
box2i Keyboard::getKeyPosition(int key) noexcept
{
    if (key < 0 || key >= kNumKeys)
        return box2i{};
    const float s = keyboardScale_.load(std::memory_order_relaxed);
    const int32_t w = keyboardWidth_.load(std::memory_order_relaxed);
    const int32_t h = keyboardHeight_.load(std::memory_order_relaxed);
    const bool black = isBlack(key);
    const int designX0 =
        black ? kPixelOffset[key] + kBlackKeyStart + kKeyOffset[key] * 34 : kKeyOffset[key] * 34;
    // Every key but B stops one unit short of its neighbour's start; B reaches the edge.
    const int designX1 =
        designX0 + (black ? kBlackKeyWidth : kWhiteKeyWidth) - (key == kNumKeys - 1 ? 0 : 1);
    // The ends are exclusive, so the limit is the width itself: the last column is B's. The
    // editor rounds the keyboard's corners on its own, so its height may differ from 115 s
    // by a pixel: white keys reach the last row whatever the rounding.
    const int32_t y1 = black ? std::min(roundToInt(float(kBlackKeyHeight) * s), h) : h;
    return box2i::rectangle(std::min(roundToInt(float(designX0) * s), w), 0,
                            std::min(roundToInt(float(designX1) * s), w), y1);
}

// Example at scale 1: key 0's LED spans x 10..23 and y h-8..h-5. A key too narrow for its insets
// gives an empty box, which `drawKey` skips.
box2i Keyboard::getLedPosition(int key) noexcept
{
    const box2i k = getKeyPosition(key);
    if (k.empty())
        return box2i{};
    const float s = keyboardScale_.load(std::memory_order_relaxed);
    const int32_t inset = static_cast<int32_t>((isBlack(key) ? 4.0f : 10.0f) * s + 0.5f);
    const int32_t top = k.max.y - static_cast<int32_t>(8.0f * s + 0.5f);
    return box2i::rectangle(k.min.x + inset, top, k.max.x - inset,
                            top + static_cast<int32_t>(3.0f * s + 0.5f));
}

// Negative sizes become 0. With width 0 every key box is empty, so `keyAt` finds nothing and no
// key is drawn.
void Keyboard::reflow()
{
    const box2i p = getPosition();
    const int32_t w = std::max(p.width(), 0);
    keyboardWidth_.store(w, std::memory_order_relaxed);
    keyboardHeight_.store(std::max(p.height(), 0), std::memory_order_relaxed);
    keyboardScale_.store(float(w) / float(kDesignWidth), std::memory_order_relaxed);
}

int Keyboard::keyAt(int x, int y) noexcept
{
    for (int key : kHitOrder)
        if (getKeyPosition(key).contains(x, y))
            return key;
    return -1;
}

float Keyboard::ledLevel(int key) const noexcept
{
    if (key < 0 || key >= kNumKeys)
        return 0.0f;
    return ledLevel_[static_cast<size_t>(key)].load(std::memory_order_relaxed);
}

void Keyboard::snapshotKeys(bool (&snapshot)[kNumKeys]) const noexcept
{
    for (int k = 0; k < kNumKeys; ++k)
        snapshot[k] = allowParams_[k]->value();
}

// Key k takes the old value of key k - semitones. With -1, key k gets key k+1's value (the pattern
// moves down a semitone; key 11 takes key 0's value). With +1 the pattern moves up.
void Keyboard::rotate(int semitones, const bool (&snapshot)[kNumKeys]) noexcept
{
    for (int k = 0; k < kNumKeys; ++k)
        setKey(k, snapshot[(k + kNumKeys - semitones) % kNumKeys]);
}

// The double-click flag is ignored, so every press toggles. Shift rotations work anywhere on the
// element, even off the keys.
Click Keyboard::onMouseClick(int x, int y, int button, bool, MouseState mstate)
{
    const int left = static_cast<int>(tessix::MouseButton::left);
    const int right = static_cast<int>(tessix::MouseButton::right);
    // Copied first, so that a rotation moves the pattern as it was at the click.
    bool snapshot[kNumKeys];
    snapshotKeys(snapshot);
    if (mstate.shift && button == left)
    {
        rotate(-1, snapshot);
        return Click::startDrag;
    }
    if (mstate.shift && button == right)
    {
        rotate(+1, snapshot);
        return Click::startDrag;
    }
    const int hit = keyAt(x, y);
    if (hit < 0)
        return Click::unhandled;
    if (button == right)
    {
        // A right click inverts every key except the one under the cursor.
        for (int k = 0; k < kNumKeys; ++k)
            if (k != hit)
                toggleKey(k);
    }
    else
        toggleKey(hit);
    return Click::startDrag;
}

// Only the lower corner is clamped, which keeps a box that starts above or left of the element
// inside it.
void Keyboard::dirtyKey(int key) noexcept
{
    box2i b = getKeyPosition(key);
    b.min.x = std::max(b.min.x, 0);
    b.min.y = std::max(b.min.y, 0);
    if (!b.empty())
        setDirty(b, tessix::UILayer::byFlags);
}

void Keyboard::onMouseMove(int x, int y, int, int, MouseState)
{
    const int key = keyAt(x, y);
    const int old = hoveredKey_.load(std::memory_order_relaxed);
    // Moving into a gap between keys keeps the previous hover; only `onMouseExit` clears it.
    if (key < 0 || key == old)
        return;
    if (old >= 0)
        dirtyKey(old);
    hoveredKey_.store(key, std::memory_order_relaxed);
    dirtyKey(key);
}

void Keyboard::onMouseExit()
{
    const int old = hoveredKey_.exchange(-1, std::memory_order_relaxed);
    if (old >= 0)
        dirtyKey(old);
}

void Keyboard::onParameterChanged(Parameter* sender)
{
    // Bands can span beyond their own key, so a snap change redraws everything. An allow change
    // redraws only its key, and `onAnimate` redraws while the LEDs fade.
    if (sender == snapRangeParam_)
    {
        setDirtyWhole();
        return;
    }
    for (int k = 0; k < kNumKeys; ++k)
        if (sender == allowParams_[k])
            dirtyKey(k);
}

void Keyboard::onBeginParameterEdit(Parameter* sender)
{
    if (sender != snapRangeParam_)
        return;
    // The flag gates band drawing in `onDrawPBR`, so the bands appear only during a snap-range
    // gesture.
    snapEditing_.store(true, std::memory_order_release);
    setDirtyWhole();
}

void Keyboard::onEndParameterEdit(Parameter* sender)
{
    if (sender != snapRangeParam_)
        return;
    snapEditing_.store(false, std::memory_order_release);
    setDirtyWhole();
}

void Keyboard::onBeginParameterHover(Parameter*) {}

void Keyboard::onEndParameterHover(Parameter*) {}

void Keyboard::onAnimate(double dt, double)
{
    // A zero, negative or NaN time step leaves the levels unchanged.
    if (!(dt > 0.0))
        return;
    const float e = static_cast<float>(std::exp(-kLedRate * dt));
    bool moved = false;
    for (int k = 0; k < kNumKeys; ++k)
    {
        std::atomic<float>& level = ledLevel_[static_cast<size_t>(k)];
        const float current = level.load(std::memory_order_relaxed);
        const float target = allowParams_[k]->value() ? 1.0f : 0.0f;
        const float next = clamp01(current * e + target * (1.0f - e));
        // Steps of 0.001 or less are dropped, so a level can stop short of its target: at dt =
        // 1/60 it settles within about 0.0035.
        if (std::fabs(next - current) > kLedThreshold)
        {
            level.store(next, std::memory_order_relaxed);
            moved = true;
        }
    }
    if (moved)
        setDirtyWhole();
}

void Keyboard::drawKey(int key, const box2i& dirty, ImageRef<RGBA>& diffuse, ImageRef<L16>& depth,
                       ImageRef<RGBA>& material, int hovered) noexcept
{
    // The key box is shifted into the coordinates of the cropped maps for this dirty rectangle.
    const box2i b = getKeyPosition(key).translate(-dirty.min);
    if (b.empty() || !b.intersects(diffuse.bounds()))
        return;
    const bool black = isBlack(key);
    const float level = clamp01(ledLevel(key));
    const uint8_t emissive = key == hovered ? 30 : 0;
    const uint8_t grey = black ? (key == hovered ? 70 : 40) : 255;
    tessix::fillRectFloat(diffuse, b.min.x, b.min.y, b.max.x, b.max.y,
                          RGBA{grey, grey, grey, emissive}, 1.0f);
    // An allowed key sinks by 20000 at its front edge.
    const int32_t front = (black ? 50000 : 20000) - static_cast<int32_t>(level * 20000.0f);
    tessix::verticalSlope(depth, b, L16{40000}, L16{static_cast<uint16_t>(front)});
    tessix::fillRectFloat(material, b.min.x, b.min.y, b.max.x, b.max.y, kKeyMaterial, 1.0f);

    const box2i led = getLedPosition(key).translate(-dirty.min);
    if (led.empty())
        return;
    // Rounded to 0..255; for example, level 0.5 gives 128.
    const uint32_t a = static_cast<uint32_t>(level * 255.0f + 0.5f);
    const RGBA ledColor{
        mixChannel(kLedLit.r, kLedUnlit.r, a), mixChannel(kLedLit.g, kLedUnlit.g, a),
        mixChannel(kLedLit.b, kLedUnlit.b, a), mixChannel(kLedLit.a, kLedUnlit.a, a)};
    tessix::fillRectFloat(diffuse, led.min.x, led.min.y, led.max.x, led.max.y, ledColor, 1.0f);
    tessix::aaFillRect(depth, led.min.x, led.min.y, led.max.x, led.max.y,
                       L16{static_cast<uint16_t>(front + 2000)});
}

void Keyboard::drawSnapBands(const box2i& dirty, ImageRef<RGBA>& diffuse,
                             const bool (&snapshot)[kNumKeys]) noexcept
{
    const float s = keyboardScale_.load(std::memory_order_relaxed);
    // Half the band width; a snap range of 0.5 gives a band one semitone wide, centred on the key.
    const float half = kSemitoneWidth * s * static_cast<float>(snapRangeParam_->value());
    for (int k = 0; k < kNumKeys; ++k)
    {
        if (!snapshot[k])
            continue;
        const box2i b = getKeyPosition(k).translate(-dirty.min);
        if (b.empty())
            continue;
        const float c = float(b.min.x + b.max.x) * 0.5f;
        tessix::aaFillRectFloat<true>(diffuse, c - half, float(b.min.y), c + half, float(b.max.y),
                                      kSnapBandColor, kSnapBandAlpha);
    }
}

void Keyboard::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                         ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    // The allowed set, hover and band flag are read once, so every dirty rectangle in this pass
    // draws the same state.
    bool snapshot[kNumKeys];
    snapshotKeys(snapshot);
    const int hovered = hoveredKey();
    const bool bands = snapEditing();
    for (const box2i& dirty : dirtyRects)
    {
        ImageRef<RGBA> diffuse = diffuseMap.crop(dirty);
        ImageRef<L16> depth = depthMap.crop(dirty);
        ImageRef<RGBA> material = materialMap.crop(dirty);
        for (int key : kWhiteKeys)
            drawKey(key, dirty, diffuse, depth, material, hovered);
        for (int key : kBlackKeys)
            drawKey(key, dirty, diffuse, depth, material, hovered);
        // Bands go last and only into the diffuse map, blended over both key colours.
        if (bands)
            drawSnapBands(dirty, diffuse, snapshot);
    }
}

} // namespace sarvello
