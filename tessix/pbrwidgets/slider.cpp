/*
 * Implements the lit fader: it paints a sunk slot, a value trail and a shaped handle into its
 * buffered layers, glides a press level for animation, and turns vertical drags into normalized
 * parameter values. A drag runs in a set order: `onMouseClick` arms it, `onBeginDrag` opens the
 * host gesture only if armed, `onMouseDrag` writes values, and `onStopDrag` closes the gesture.
 * Once a drag pushes the value past an end, the pointer height is recorded as a crosspoint, and
 * further motion beyond it is ignored until the pointer comes back. Parameter listener calls only
 * mark the slider dirty.
 */
#include "tessix/pbrwidgets/slider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tessix/graphics/draw.h"
#include "tessix/gui/context.h"
#include "tessix/pbrwidgets/paramedit.h"

namespace tessix
{

namespace
{

// Cleared crosspoints use the infinities so that no pointer height is ever past them: no y is
// greater than +inf or less than -inf.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Press glide rate, per second.
constexpr double kPressRate = 30.0;
// Extra emissive of the handle while hovered.
constexpr int kHoverGlow = 50;

// Stores `value` in [x0, x1) x [y0, y1), clipped to the image.
template <class P>
void fillBox(ImageRef<P>& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, P value) noexcept
{
    // Each edge is clamped to the image, so callers can pass boxes that reach outside it, such as
    // the trail rows two pixels past the travel.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.w);
    y1 = std::min(y1, image.h);
    for (int32_t y = y0; y < y1; ++y)
        std::fill(image.scanline(y) + x0, image.scanline(y) + x1, value);
}

// Adds 0.5 and then truncates, so 12.5 gives 13 and 12.4 gives 12; truncation goes towards zero,
// so -0.7 gives 0.
int32_t roundedInt(float x) noexcept
{
    // Limited first, so that no size can overflow the conversion.
    return int32_t(std::clamp(x + 0.5f, -1.0e8f, 1.0e8f));
}

} // namespace

UISlider::UISlider(UIContext* context, Parameter* parameter) noexcept
    : UIBufferedElementPBR(context, drawsPBRFlag | animatedFlag)
    , boundParameter_(parameter)
{
    // A null parameter gets no listener; the destructor checks for null before removing one.
    if (boundParameter_ != nullptr)
        boundParameter_->addListener(this);
    // The crosspoint fields start at 0, and a low limit of 0 would block every drag event whose y
    // is above 0.
    clearCrosspoints();
    setCursorWhenDragged(MouseCursor::horizontalResize);
    setCursorWhenMouseOver(MouseCursor::move);
}

UISlider::~UISlider()
{
    if (boundParameter_ == nullptr)
        return;
    // A slider destroyed in the middle of a drag must not leave the host's values locked out.
    if (gestureOpen_)
        boundParameter_->endParamEdit();
    boundParameter_->removeListener(this);
}

float UISlider::sensivity()
{
    return dragSensitivity_;
}

float UISlider::sensivity(float sensitivity)
{
    dragSensitivity_ = sensitivity;
    return dragSensitivity_;
}

void UISlider::clearCrosspoints()
{
    dragLimitLow_ = kInfinity;
    dragLimitHigh_ = -kInfinity;
}

double UISlider::normalizedValue() const noexcept
{
    // Clamped so that drawing and dragging always work in [0, 1].
    return boundParameter_ != nullptr ? Parameter::clamp01(boundParameter_->getNormalized()) : 0.0;
}

bool UISlider::isDragged() const noexcept
{
    // A slider with no context is never treated as dragged.
    return getContext() != nullptr && getContext()->dragged == this;
}

bool UISlider::isHovered() const noexcept
{
    return getContext() != nullptr && getContext()->mouseOver == this;
}

// ---- Drawing ---------------------------------------------------------------------------

void UISlider::onDrawBufferedPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth,
                                 ImageRef<RGBA> material, ImageRef<L8> diffuseOpacity,
                                 ImageRef<L8> depthOpacity, ImageRef<L8> materialOpacity)
{
    const int32_t W = diffuse.w;
    const int32_t H = diffuse.h;
    if (W <= 0 || H <= 0)
        return;
    const float p = pressLevel_;
    const float v = float(normalizedValue());
    const bool dragged = isDragged();

    // Sizes; the handle shrinks a little while pressed.
    const float hb = float(H) * handleHeightShare;
    // Example: H = 200, share 0.25, so hb = 50; when fully pressed (p = 1) handleH = round(0.88 *
    // 50) = 44. With W = 40, trailW = 8, trailTop = round((50 - 8) / 2) = 21 and trailH = 158.
    const int32_t handleH = roundedInt((1.0f - 0.12f * p) * hb);
    const int32_t trailW = roundedInt(float(W) * slotWidthRatio);
    const int32_t trailTop = std::max(0, roundedInt(float(roundedInt(hb) - trailW) * 0.5f));
    const int32_t trailH = H - 2 * trailTop;
    const int32_t handleW = roundedInt((1.0f - 0.06f * p) * handleWidthShare * float(W));
    const int32_t trailX = roundedInt(float(W - trailW) * 0.5f);

    // The slot.
    if (trailH >= 1 && trailW > 0)
    {
        fillBox(depth, trailX, trailTop, trailX + trailW, trailTop + trailH, L16{slotDepth});
        fillBox(diffuseOpacity, trailX, trailTop, trailX + trailW, trailTop + trailH, L8{255});
        fillBox(depthOpacity, trailX, trailTop, trailX + trailW, trailTop + trailH, L8{255});
    }

    // The trail: the travel of the handle's centre, 2 pixels beyond each end, then the lit
    // part between the base value and the value.
    auto rowOf = [&](float t)
    { return roundedInt(float(handleH) * 0.5f + float(H - handleH + 4) * (1.0f - t) - 2.0f); };
    // With H = 200 and handleH = 50, rowOf(1) = 23 and rowOf(0) = 177, which is the handle centre
    // at each end (25 and 175) widened by 2 pixels.
    fillBox(diffuse, trailX, rowOf(1.0f), trailX + trailW, rowOf(0.0f), trailOffColor);
    RGBA lit = (v < trailBaseValue && usesBelowBaseColor) ? trailOnColorBelowBase : trailOnColor;
    // Brightens the emissive by half while dragging, capped at 255: 130 becomes 195.
    if (dragged)
        lit.a = uint8_t(std::min(255, (3 * int(lit.a)) / 2));
    const int32_t litA = rowOf(trailBaseValue), litB = rowOf(v);
    // min and max order the two rows, because the value may sit above or below the base.
    fillBox(diffuse, trailX, std::min(litA, litB), trailX + trailW, std::max(litA, litB), lit);

    // The handle.
    const int32_t handleX = roundedInt(float(W - handleW) * 0.5f);
    // At v = 1 the handle touches the top; at v = 0 its top is at H - handleH.
    const int32_t handleY = roundedInt(float(H - handleH) * (1.0f - v));
    const int32_t top = handleY, bottom = handleY + handleH;
    RGBA color = handleColor;
    if (isHovered() && !dragged)
        color.a = uint8_t(std::min(255, int(color.a) + kHoverGlow));
    fillBox(diffuse, handleX, top, handleX + handleW, bottom, color);

    auto slope = [&](int32_t y0, int32_t y1, uint16_t from, uint16_t to) {
        verticalSlope(depth, box2i::rectangle(handleX, y0, handleX + handleW, y1), L16{from},
                      L16{to});
    };
    // Quarter points rounded to nearest: with top 0 and bottom 50, q1 = 13, mid = 25 and q3 = 38.
    const int32_t q1 = (3 * top + bottom + 2) / 4;
    const int32_t mid = (top + bottom) / 2;
    const int32_t q3 = (top + 3 * bottom + 2) / 4;
    switch (handleShape)
    {
    case 0: // a ridged cap
        slope(top, q1, 15000, 65535);
        slope(q1, mid, 65535, 51400);
        slope(mid, q3, 51400, 65535);
        slope(q3, bottom, 65535, 15000);
        break;
    case 1: // a domed top
        slope(top, mid, 20000, 50000);
        slope(mid, bottom, 50000, 20000);
        break;
    case 2: // a grooved top
        slope(top, mid, 50000, 20000);
        slope(mid, bottom, 20000, 50000);
        break;
    case 3:
        slope(top, bottom, 50000, 50000);
        break;
    // Any other shape stops here, after the handle's diffuse colour only, so its depth, material
    // and opacities stay unpainted.
    default:
        return;
    }
    fillBox(material, handleX, top, handleX + handleW, bottom, handleMaterialColor);
    fillBox(diffuseOpacity, handleX, top, handleX + handleW, bottom, L8{255});
    fillBox(depthOpacity, handleX, top, handleX + handleW, bottom, L8{255});
    fillBox(materialOpacity, handleX, top, handleX + handleW, bottom, L8{255});
}

// ---- Animation and input -------------------------------------------------------------

void UISlider::onAnimate(double dt, double)
{
    // The negated test also rejects NaN, because every comparison with NaN is false.
    if (!(dt >= 0.0) || !std::isfinite(dt))
        return;
    const double target = isDragged() ? 1.0 : 0.0;
    // An exponential glide: at dt = 1/60, e is about 0.607, so a press rises from 0 to about 0.39
    // in one frame. Steps of 0.001 or less stop marking the slider dirty, which ends the redraws.
    const double e = std::exp(-kPressRate * dt);
    const double next = double(pressLevel_) * e + target * (1.0 - e);
    if (std::fabs(next - double(pressLevel_)) > 0.001)
    {
        pressLevel_ = float(next);
        setDirtyWhole();
    }
}

Click UISlider::onMouseClick(int, int, int, bool isDoubleClick, MouseState mstate)
{
    if (isDoubleClick || mstate.alt)
        resetParameterFromGUI(boundParameter_);
    // The reset still arms and starts a drag; arming is what lets `onBeginDrag` open a gesture.
    dragArmed_ = true;
    return Click::startDrag;
}

void UISlider::onBeginDrag()
{
    // Three conditions: the drag was armed by this class's click, there is a parameter, and no
    // gesture is open yet.
    if (dragArmed_ && boundParameter_ != nullptr && !gestureOpen_)
    {
        boundParameter_->beginParamEdit();
        gestureOpen_ = true;
    }
    dragArmed_ = false;
    dragSlack_ = 0.0f;
    // The limits of an earlier drag would make part of this one dead.
    clearCrosspoints();
    setDirtyWhole();
}

void UISlider::onMouseDrag(int, int y, int, int dy, MouseState mstate)
{
    const int32_t height = getPosition().height();
    if (!gestureOpen_ || height <= 0)
        return;
    // The slack carried from earlier events is added back, so sub-step motion accumulates on
    // discrete parameters.
    const float start = float(normalizedValue()) + dragSlack_;
    const float fine = (mstate.ctrl || mstate.shift) ? 0.1f : 1.0f;
    // Example: height 200, dy = 20, sensitivity 1 gives start - 0.1; with Control or Shift it
    // gives start - 0.01.
    float v = mstate.alt ? float(boundParameter_->getNormalizedDefault())
                         : start - (float(dy) / float(height)) * fine * dragSensitivity_;
    if (!std::isfinite(v))
        return;
    const float fy = float(y);
    // If the value hit 0 at y = 150, events at y = 160 are ignored until the pointer returns to
    // 150 or above.
    if (fy > dragLimitLow_ || fy < dragLimitHigh_)
        return;
    if (start > 0.0f && v <= 0.0f)
        dragLimitLow_ = fy;
    if (start < 1.0f && v >= 1.0f)
        dragLimitHigh_ = fy;
    v = std::clamp(v, 0.0f, 1.0f);
    // Back inside the range, the limit of that end is dropped.
    if (v > 0.0f)
        dragLimitLow_ = kInfinity;
    if (v < 1.0f)
        dragLimitHigh_ = -kInfinity;
    if (v == start)
        return;
    // The slack is what was asked minus what the parameter reports now: asking 0.1 and reading
    // back 0 keeps 0.1 for the next event.
    setParameterFromGUI(boundParameter_, v);
    // A stepped value keeps what the drag has not turned into a step yet.
    if (boundParameter_->isDiscrete())
        dragSlack_ = v - float(normalizedValue());
}

void UISlider::onStopDrag()
{
    if (gestureOpen_)
    {
        // Closes the gesture opened in `onBeginDrag`; a drag that never opened one closes nothing.
        boundParameter_->endParamEdit();
        gestureOpen_ = false;
    }
    dragArmed_ = false;
    dragSlack_ = 0.0f;
    clearCrosspoints();
    setDirtyWhole();
}

void UISlider::onMouseEnter()
{
    // Forwards hover to the parameter, so its other listeners can react.
    if (boundParameter_ != nullptr)
        boundParameter_->beginParamHover();
    setDirtyWhole();
}

void UISlider::onMouseExit()
{
    if (boundParameter_ != nullptr)
        boundParameter_->endParamHover();
    setDirtyWhole();
}

// Only sets the dirty flag; the next draw reads the value again.
void UISlider::onParameterChanged(Parameter*)
{
    setDirtyWhole();
}

// The slider does not react to gesture or hover notices, including its own.
void UISlider::onBeginParameterEdit(Parameter*) {}

void UISlider::onEndParameterEdit(Parameter*) {}

void UISlider::onBeginParameterHover(Parameter*) {}

void UISlider::onEndParameterHover(Parameter*) {}

} // namespace tessix
