/*
 * Paints a rotary control into the diffuse, depth and material layers and turns vertical drags
 * into normalized parameter edits. `geometry` derives the centre, half-side and body radius from
 * the element's size, and each painter shifts them into the local coordinates of each dirty box.
 * `onDrawPBR` paints the trail first, then the virtual `drawKnob` paints the body and LEDs.
 * `pressLevel_`, glided by `onAnimate`, drives the body's sink, LED orbit and LED colour. A drag
 * opens one edit gesture on the parameter (`gestureOpen_`), moves the value from `dragBaseValue_`
 * in steps, and closes the gesture in `onStopDrag` or the destructor.
 */
#include "tessix/pbrwidgets/knob.h"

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

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Emissive amount of the body while the pointer is over it.
constexpr uint8_t kHoverGlow = 30;
// Depth at the middle of a dish's sunken centre.
constexpr uint32_t kDishCentreDepth = 38400;

// The columns or rows [first, end) of the square from c - r - 1 to c + r + 1, inside
// [0, size). Far-off values are limited before they become integers.
void discSpan(float c, float r, int32_t size, int32_t& first, int32_t& end) noexcept
{
    // For c = 10, r = 3 and size 100: lo = 6 and hi = 14, so first = 6 and end = 15.
    const float lo = std::clamp(c - r - 1.0f, -1.0f, float(size) + 1.0f);
    const float hi = std::clamp(c + r + 1.0f, -1.0f, float(size) + 1.0f);
    first = std::max(int32_t(std::floor(lo)), 0);
    end = std::min(int32_t(std::ceil(hi)) + 1, size);
}

// A disc in `color`: pixels nearer than `inner` to (cx, cy) take it, pixels between `inner`
// and `outer` are blended with a coverage that falls linearly in squared distance, from 255 at
// `inner` to 0 at `outer`. Pixels are sampled at their integer coordinates. An inner radius
// outside [0, outer] is limited to it, so no radius can make the band's width zero or negative.
void fillDiscWithRim(ImageRef<RGBA>& image, float cx, float cy, float inner, float outer,
                     RGBA color) noexcept
{
    if (!(outer > 0.0f) || !std::isfinite(outer) || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    inner = std::clamp(std::isfinite(inner) ? inner : 0.0f, 0.0f, outer);
    const float inner2 = inner * inner;
    const float outer2 = outer * outer;
    // With inner 9 and outer 10, band = 100 - 81 = 19. A pixel at d^2 = 90.5 gets coverage 1 - 9.5
    // / 19 = 0.5.
    const float band = outer2 - inner2;
    int32_t x0, x1, y0, y1;
    discSpan(cx, outer, image.w, x0, x1);
    discSpan(cy, outer, image.h, y0, y1);
    for (int32_t y = y0; y < y1; ++y)
    {
        RGBA* row = image.scanline(y);
        const float dy = float(y) - cy;
        for (int32_t x = x0; x < x1; ++x)
        {
            const float dx = float(x) - cx;
            const float d2 = dx * dx + dy * dy;
            if (d2 < inner2)
                row[x] = color;
            else if (d2 < outer2) // band > 0 here: inner2 <= d2 < outer2
                row[x] = blendRGBA(color, row[x], coverageToAlpha8(1.0f - (d2 - inner2) / band));
        }
    }
}

// Sinks the depth inside radius r towards `kDishCentreDepth`, fully at the centre.
void sinkDishCentre(ImageRef<L16>& image, float cx, float cy, float r) noexcept
{
    if (!(r > 0.0f) || !std::isfinite(r))
        return;
    const float r2 = r * r;
    int32_t x0, x1, y0, y1;
    discSpan(cx, r, image.w, x0, x1);
    discSpan(cy, r, image.h, y0, y1);
    for (int32_t y = y0; y < y1; ++y)
    {
        L16* row = image.scanline(y);
        const float dy = float(y) - cy;
        for (int32_t x = x0; x < x1; ++x)
        {
            const float dx = float(x) - cx;
            const float d2 = dx * dx + dy * dy;
            if (d2 >= r2)
                continue;
            // The weight comes from 1 - d^2 / r^2: full at the centre, so depth becomes
            // `kDishCentreDepth`, and none at radius r, where the old depth stays.
            const uint64_t k = coverageToAlpha16(1.0f - d2 / r2);
            const uint64_t old = row[x].l;
            row[x].l = uint16_t((old * (65535 - k) + kDishCentreDepth * k) / 65535);
        }
    }
}

uint8_t lerpChannel(uint8_t a, uint8_t b, float t) noexcept
{
    // A clamped, truncated mix: a = 40, b = 215, t = 0.5 gives 127.
    return uint8_t(std::clamp(float(a) * (1.0f - t) + float(b) * t, 0.0f, 255.0f));
}

} // namespace

UIKnob::UIKnob(UIContext* context, Parameter* parameter) noexcept
    : UIElement(context, drawsPBRFlag | animatedFlag)
    , boundParameter_(parameter)
{
    // With no parameter there is no listener, the value reads as 0 and drags do nothing.
    if (boundParameter_ != nullptr)
        boundParameter_->addListener(this);
    // The limits start at 0 and 0, which would reject every drag row except y = 0. Setting them to
    // +/- infinity removes that.
    clearCrosspoints();
    setCursorWhenDragged(MouseCursor::hidden);
    setCursorWhenMouseOver(MouseCursor::move);
}

UIKnob::~UIKnob()
{
    if (boundParameter_ == nullptr)
        return;
    // A knob destroyed in the middle of a drag must not leave the host's values locked out.
    if (gestureOpen_)
        boundParameter_->endParamEdit();
    boundParameter_->removeListener(this);
}

float UIKnob::sensivity()
{
    return dragSensitivity_;
}

float UIKnob::sensivity(float sensitivity)
{
    dragSensitivity_ = sensitivity;
    return dragSensitivity_;
}

double UIKnob::normalizedValue() const noexcept
{
    // Clamping keeps `getValueAngle` between the minimum and maximum angles.
    return boundParameter_ != nullptr ? Parameter::clamp01(boundParameter_->getNormalized()) : 0.0;
}

bool UIKnob::isDragged() const noexcept
{
    return getContext() != nullptr && getContext()->dragged == this;
}

float UIKnob::getMinAngle() const
{
    // With the default `angleAtZero` of -0.75 pi this is 0.75 pi.
    return 1.5f * kPi + angleAtZero;
}

float UIKnob::getMaxAngle() const
{
    return 1.5f * kPi + angleAtOne;
}

float UIKnob::getBaseAngle() const
{
    return 1.5f * kPi + angleAtBase;
}

float UIKnob::getValueAngle()
{
    const double v = normalizedValue();
    // A linear mix: with the default angles, v = 0.25 gives 0.75 pi * 0.75 + 2.25 pi * 0.25 =
    // 1.125 pi.
    return float(double(getMinAngle()) * (1.0 - v) + double(getMaxAngle()) * v);
}

void UIKnob::clearCrosspoints()
{
    dragLimitLow_ = kInfinity;
    dragLimitHigh_ = -kInfinity;
}

UIKnob::Geometry UIKnob::geometry() const noexcept
{
    // Negative sizes count as 0. For a 100 x 60 element: side 60, ox 20, oy 0, centre (49.5,
    // 29.5), half 30 and radius 22.5.
    const int32_t w = std::max(getPosition().width(), 0);
    const int32_t h = std::max(getPosition().height(), 0);
    const int32_t side = std::min(w, h);
    const int32_t ox = (w - side) / 2;
    const int32_t oy = (h - side) / 2;
    Geometry g;
    g.cx = float(ox) + float(side - 1) * 0.5f;
    g.cy = float(oy) + float(side - 1) * 0.5f;
    g.half = float(side) * 0.5f;
    g.radius = bodyRadiusRatio * g.half;
    return g;
}

// ---- Drawing ---------------------------------------------------------------------------

void UIKnob::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                       ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    // The trail goes first so the body and LEDs paint over it.
    if (showsTrail)
        drawTrail(diffuseMap, depthMap, materialMap, dirtyRects);
    drawKnob(diffuseMap, depthMap, materialMap, dirtyRects);
}

void UIKnob::drawTrail(ImageRef<RGBA> diffuseMap, ImageRef<L16>, ImageRef<RGBA>,
                       std::span<const box2i> dirtyRects)
{
    const Geometry g = geometry();
    const float a = getMinAngle(), b = getBaseAngle(), v = getValueAngle(), z = getMaxAngle();
    RGBA lit = (v < b && usesBelowBaseColor) ? trailOnColorBelowBase : trailOnColor;
    if (isDragged())
        lit.a = uint8_t(std::min(255, 2 * int(lit.a)));
    const RGBA unlit = trailOffColor;
    const float r0 = trailInnerRatio * g.half;
    const float r1 = trailOuterRatio * g.half;
    for (const box2i& box : dirtyRects)
    {
        ImageRef<RGBA> view = diffuseMap.crop(box);
        // The trail centre in box-local coordinates. The shift is measured in body radii.
        const float tx = g.cx + trailShiftX * g.radius - float(box.min.x);
        const float ty = g.cy + trailShiftY * g.radius - float(box.min.y);
        // Three sectors cover the whole range from min to max, and only the part between base and
        // value is lit. With the defaults, base equals min, so this branch always runs.
        if (v >= b)
        {
            aaFillSector(view, tx, ty, r0, r1, a, b, unlit);
            aaFillSector(view, tx, ty, r0, r1, b, v, lit);
            aaFillSector(view, tx, ty, r0, r1, v, z, unlit);
        }
        else
        {
            // Below the base, the lit arc runs from the value up to the base.
            aaFillSector(view, tx, ty, r0, r1, a, v, unlit);
            aaFillSector(view, tx, ty, r0, r1, v, b, lit);
            aaFillSector(view, tx, ty, r0, r1, b, z, unlit);
        }
    }
}

void UIKnob::drawKnob(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                      std::span<const box2i> dirtyRects)
{
    const Geometry g = geometry();
    for (const box2i& box : dirtyRects)
    {
        // Each painter gets views cropped to the box plus the box itself, so it can shift the
        // geometry.
        drawBody(diffuseMap.crop(box), depthMap.crop(box), materialMap.crop(box), box, g);
        drawLeds(diffuseMap.crop(box), depthMap.crop(box), materialMap.crop(box), box, g);
    }
}

void UIKnob::drawBody(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                      const box2i& box, const Geometry& g)
{
    const float cx = g.cx - float(box.min.x);
    const float cy = g.cy - float(box.min.y);
    const float r = std::max(g.radius, 0.0f);
    const float p = pressLevel_;
    // Body height falls from 65535 at rest to 45000 fully pressed. At p = 0.5 it is 55268.
    const L16 pressed{uint16_t((1.0f - p) * 65535.0f + p * 45000.0f + 0.5f)};
    switch (bodyShape)
    {
    case KnobShape::dish:
    {
        // The dish raises its rim to full height, then sinks its inner 3/5 towards
        // `kDishCentreDepth`. It ignores `pressed`.
        const float centre = std::max(0.0f, 3.0f * r / 5.0f);
        aaSoftDisc(depth, cx, cy, centre, r, L16{65535}, 1.0f, 1.0f);
        sinkDishCentre(depth, cx, cy, centre);
        break;
    }
    case KnobShape::dome:
    case KnobShape::button:
        aaSoftDisc(depth, cx, cy, 0.0f, r, pressed, 1.0f, 1.0f);
        break;
    case KnobShape::ball:
        // The flat top is 2 pixels wide; a tiny knob keeps it inside its body.
        aaSoftDisc(depth, cx, cy, std::min(2.0f, r), r, pressed, 1.0f, 1.2f);
        break;
    default:
        break;
    }

    RGBA body = bodyColor;
    // The diffuse alpha is emissive, so the body glows only while hovered and not dragged.
    body.a = (hoverOnBody_ && !isDragged()) ? kHoverGlow : 0;
    // The diffuse rim is 1 pixel wide and the material rim 5 pixels.
    fillDiscWithRim(diffuse, cx, cy, r - 1.0f, r, body);
    fillDiscWithRim(material, cx, cy, r - 5.0f, r, bodyMaterialColor);
}

void UIKnob::drawLeds(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                      const box2i& box, const Geometry& g)
{
    const int32_t n = ledCount;
    if (n <= 0)
        return;
    const float p = pressLevel_;
    const float cx = g.cx - float(box.min.x);
    const float cy = g.cy - float(box.min.y);
    // The orbit shrinks from 0.8 R at rest to 0.7 R when fully pressed.
    const float orbit = ((1.0f - p) * ledOrbitAtRest + p * ledOrbitPressed) * g.radius;
    const double valueAngle = getValueAngle();
    RGBA color;
    for (int c = 0; c < 4; ++c)
        color[c] = lerpChannel(ledColorAtRest[c], ledColorPressed[c], p);
    for (int32_t i = 0; i < n; ++i)
    {
        // `valueAngle` is a drawing angle, and + pi / 2 turns it into the sin / -cos convention
        // below, so LED 0 sits in the value's direction. The others are spaced evenly around the
        // orbit.
        const double t = valueAngle + 0.5 * kPi + 2.0 * kPi * double(i) / double(n);
        const float x = cx + float(std::sin(t)) * orbit;
        const float y = cy - float(std::cos(t)) * orbit;
        // q runs from 1 at LED 0 down to -1 halfway round. With n = 4: LED 0 has the at-value
        // size, LED 1 has `ledSizeFactor`, and LED 2 has 2 * `ledSizeFactor` -
        // `ledSizeFactorAtValue`, floored at 0.
        const float q = 2.0f * std::fabs(2.0f * float(i) / float(n) - 1.0f) - 1.0f;
        const float ri =
            std::max(0.0f, (1.0f - q) * ledSizeFactor + q * ledSizeFactorAtValue) * g.radius;
        // LEDs with zero or NaN radius are skipped.
        if (!(ri > 0.0f))
            continue;
        aaSoftDisc(depth, x, y, 0.0f, ri, L16{ledHeight}, 1.0f, 1.0f);
        fillDiscWithRim(diffuse, x, y, 0.0f, ri, color);
        fillDiscWithRim(material, x, y, 0.714f * ri, ri, ledMaterialColor);
    }
}

// ---- Animation and input -------------------------------------------------------------

void UIKnob::onAnimate(double dt, double)
{
    // Negative, NaN or infinite steps are ignored.
    if (!(dt >= 0.0) || !std::isfinite(dt))
        return;
    const double target = isDragged() ? 1.0 : 0.0;
    const double e = std::exp(-double(pressRate) * dt);
    // An exponential glide. With `pressRate` 40 and dt = 1/60, e is about 0.513, so a press goes
    // from 0 to about 0.487 in one frame. Steps of 0.001 or less are dropped, which lets redraws
    // stop once the glide settles.
    const double next = double(pressLevel_) * e + target * (1.0 - e);
    if (std::isfinite(next) && std::fabs(next - double(pressLevel_)) > 0.001)
    {
        pressLevel_ = float(next);
        setDirtyWhole();
    }
}

Click UIKnob::onMouseClick(int x, int y, int, bool isDoubleClick, MouseState mstate)
{
    const Geometry g = geometry();
    const float dx = float(x) - g.cx;
    const float dy = float(y) - g.cy;
    // The corners of the square are not part of the knob.
    if (!(std::sqrt(dx * dx + dy * dy) < g.half))
        return Click::unhandled;
    // A reset happens before `dragBaseValue_` is read, so the drag continues from the default.
    if (isDoubleClick || mstate.alt)
        resetParameterFromGUI(boundParameter_);
    dragBaseValue_ = float(normalizedValue());
    return Click::startDrag;
}

void UIKnob::onMouseMove(int x, int y, int, int, MouseState)
{
    const Geometry g = geometry();
    const float dx = float(x) - g.cx;
    const float dy = float(y) - g.cy;
    const bool over = std::sqrt(dx * dx + dy * dy) < g.half;
    // Only the glow depends on it: a move that does not change it redraws nothing.
    if (over != hoverOnBody_)
    {
        hoverOnBody_ = over;
        setDirtyWhole();
    }
}

void UIKnob::onBeginDrag()
{
    // The flag keeps a gesture from being opened twice, and lets `onStopDrag` and the destructor
    // close it only once.
    if (boundParameter_ != nullptr && !gestureOpen_)
    {
        boundParameter_->beginParamEdit();
        gestureOpen_ = true;
    }
    setDirtyWhole();
}

void UIKnob::onMouseDrag(int, int y, int, int dy, MouseState mstate)
{
    const int32_t height = getPosition().height();
    if (boundParameter_ == nullptr || height <= 0)
        return;
    const float start = dragBaseValue_;
    const float fine = (mstate.ctrl || mstate.shift) ? 0.1f : 1.0f;
    float v = mstate.alt ? float(boundParameter_->getNormalizedDefault())
                         : start - (float(dy) / float(height)) * fine * dragSensitivity_;
    if (!std::isfinite(v))
        return;
    const float fy = float(y);
    // After the value reaches 0 at row fy, rows below it are ignored until the pointer returns;
    // the same holds for 1 above its row. Any value strictly inside the range clears both limits
    // again.
    if (fy > dragLimitLow_ || fy < dragLimitHigh_)
        return;
    if (start > 0.0f && v <= 0.0f)
        dragLimitLow_ = fy;
    if (start < 1.0f && v >= 1.0f)
        dragLimitHigh_ = fy;
    v = std::clamp(v, 0.0f, 1.0f);
    if (v > 0.0f)
        dragLimitLow_ = kInfinity;
    if (v < 1.0f)
        dragLimitHigh_ = -kInfinity;
    // An unchanged value sends nothing to the parameter.
    if (v != start)
    {
        setParameterFromGUI(boundParameter_, v);
        dragBaseValue_ = v;
    }
}

void UIKnob::onStopDrag()
{
    if (boundParameter_ != nullptr && gestureOpen_)
    {
        boundParameter_->endParamEdit();
        gestureOpen_ = false;
    }
    // Clearing the limits keeps the next drag from starting blocked.
    clearCrosspoints();
    setDirtyWhole();
}

void UIKnob::onMouseEnter()
{
    if (boundParameter_ != nullptr)
        boundParameter_->beginParamHover();
}

void UIKnob::onMouseExit()
{
    if (boundParameter_ != nullptr)
        boundParameter_->endParamHover();
    // Leaving always drops the hover glow, even without a move event.
    hoverOnBody_ = false;
    setDirtyWhole();
}

void UIKnob::onParameterChanged(Parameter*)
{
    // Only marks the knob dirty, because it may run on any thread.
    setDirtyWhole();
}

void UIKnob::onBeginParameterEdit(Parameter*) {}

void UIKnob::onEndParameterEdit(Parameter*) {}

void UIKnob::onBeginParameterHover(Parameter*) {}

void UIKnob::onEndParameterHover(Parameter*) {}

} // namespace tessix
