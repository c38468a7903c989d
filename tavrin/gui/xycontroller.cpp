/*
 * Implements the two-parameter pad. Pointer positions become a normalized pair through
 * pointerToValues and are written through setPair. Drawing maps the parameters' current normalized
 * values back to pixels with valuesToPoint. A click opens and closes one nested gesture on both
 * parameters; the drag that follows opens its own gesture in onBeginDrag and closes it in
 * onStopDrag, X opening first and closing last. mouseX_ and mouseY_ keep the last pointer position
 * from click, drag and move, and onDrawRaw reads them to place the hover ghost. Parameter changes
 * and mouse moves only mark the pad dirty; all painting happens in onDrawRaw, per dirty box.
 */
#include "tavrin/gui/xycontroller.h"

#include <cmath>

#include "tessix/graphics/draw.h"
#include "tessix/gui/context.h"

namespace tavrin
{

using tessix::box2i;
using tessix::RGBA;

namespace
{

// Clamps v to [lo, hi]. A NaN v fails both comparisons and comes back unchanged.
double clampRange(double v, double lo, double hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Turns a float weight into a blend alpha in 0..255 by truncation. Callers add 0.5 first so the
// result rounds to nearest.
uint32_t alphaOf(float a) noexcept
{
    return a <= 0.0f ? 0u : (a >= 255.0f ? 255u : static_cast<uint32_t>(a));
}

} // namespace

UIXYController::UIXYController(tessix::UIContext* context, tessix::FloatParameter* paramX,
                               tessix::FloatParameter* paramY,
                               tessix::BoolParameter* paramEnable) noexcept
    : UIElement(context, UIElement::drawsRawFlag)
    , paramX_(paramX)
    , paramY_(paramY)
    , paramEnable_(paramEnable)
{
    // Registers on both axes, and on the enable parameter only when one was given; the destructor
    // undoes exactly the same set.
    paramX_->addListener(this);
    paramY_->addListener(this);
    if (paramEnable_ != nullptr)
        paramEnable_->addListener(this);
}

UIXYController::~UIXYController()
{
    paramX_->removeListener(this);
    paramY_->removeListener(this);
    if (paramEnable_ != nullptr)
        paramEnable_->removeListener(this);
}

void UIXYController::pointerToValues(int x, int y, double& valueX, double& valueY) const noexcept
{
    const double m = margin;
    // Example: width 100 and margin 4 give spanX = 100 − 1 − 8 = 91. So x = 4 maps to 0, x = 95 to
    // 1 and x = 50 to 46/91 ≈ 0.505. Points outside the range clamp to 0 or 1.
    const double spanX = getPosition().width() - 1 - 2.0 * m;
    const double spanY = getPosition().height() - 1 - 2.0 * m;
    // A pad smaller than its margins has no travel range: dividing by it would give infinities.
    valueX = spanX > 0.0 ? clampRange((x - m) / spanX, 0.0, 1.0) : 0.5;
    // Y is flipped so that the top of the travel range gives 1 and the bottom gives 0.
    valueY = spanY > 0.0 ? clampRange(1.0 - (y - m) / spanY, 0.0, 1.0) : 0.5;
}

void UIXYController::valuesToPoint(double valueX, double valueY, float& px,
                                   float& py) const noexcept
{
    const double m = margin;
    const double w = getPosition().width();
    const double h = getPosition().height();
    const double spanX = w - 1 - 2.0 * m;
    const double spanY = h - 1 - 2.0 * m;
    // This is the inverse of pointerToValues, clamped so that even out-of-range values land inside
    // the travel range. With width 100 and margin 4, valueX 0.5 lands at 4 + 0.5 × 91 = 49.5.
    px = static_cast<float>(spanX > 0.0 ? clampRange(m + valueX * spanX, m, w - 1 - m)
                                        : (w - 1) * 0.5);
    py = static_cast<float>(spanY > 0.0 ? clampRange(m + (1.0 - valueY) * spanY, m, h - 1 - m)
                                        : (h - 1) * 0.5);
}

bool UIXYController::containsPoint(int x, int y, int radius) const noexcept
{
    (void)radius;
    // Both bounds are inclusive, so x == width (one pixel past the last column) still counts as
    // inside.
    return x >= 0 && x <= getPosition().width() && y >= 0 && y <= getPosition().height();
}

bool UIXYController::isEnabled() const noexcept
{
    return paramEnable_ == nullptr || paramEnable_->value();
}

void UIXYController::setPair(double valueX, double valueY) noexcept
{
    // Y is written before X, so listeners see the vertical change first. Every caller brackets
    // this with begin/end gestures on both parameters.
    paramY_->setFromGUINormalized(valueY);
    paramX_->setFromGUINormalized(valueX);
}

tessix::Click UIXYController::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                           tessix::MouseState mstate)
{
    (void)button;
    (void)isDoubleClick;
    mouseX_ = x;
    mouseY_ = y;
    // An enable parameter that is off is switched on within its own gesture, before the pair's
    // gesture opens; an enabled pad is left as it is.
    if (paramEnable_ != nullptr && !paramEnable_->value())
    {
        paramEnable_->beginParamEdit();
        paramEnable_->toggleFromGUI();
        paramEnable_->endParamEdit();
    }
    double vx = 0.0;
    double vy = 0.0;
    // With Alt, the click point is ignored and both parameters go to their normalized defaults.
    if (mstate.alt)
    {
        vx = paramX_->getNormalizedDefault();
        vy = paramY_->getNormalizedDefault();
    }
    else
    {
        pointerToValues(x, y, vx, vy);
    }
    // The gestures nest: X opens first and closes last, in the same order as onBeginDrag and
    // onStopDrag.
    paramX_->beginParamEdit();
    paramY_->beginParamEdit();
    setPair(vx, vy);
    paramY_->endParamEdit();
    paramX_->endParamEdit();
    // Asking for a drag is what makes the later onMouseDrag calls keep moving the point.
    return tessix::Click::startDrag;
}

void UIXYController::onBeginDrag()
{
    paramX_->beginParamEdit();
    paramY_->beginParamEdit();
}

void UIXYController::onMouseDrag(int x, int y, int dx, int dy, tessix::MouseState mstate)
{
    (void)dx;
    (void)dy;
    mouseX_ = x;
    mouseY_ = y;
    // While Alt is held the pair stays where it is, so a reset made by an Alt click is not
    // overwritten by the drag.
    if (mstate.alt)
        return;
    double vx = 0.0;
    double vy = 0.0;
    pointerToValues(x, y, vx, vy);
    setPair(vx, vy);
}

void UIXYController::onStopDrag()
{
    paramY_->endParamEdit();
    paramX_->endParamEdit();
}

void UIXYController::onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate)
{
    (void)dx;
    (void)dy;
    (void)mstate;
    mouseX_ = x;
    mouseY_ = y;
    // The whole pad is marked dirty so that the ghost follows the pointer.
    setDirtyWhole();
}

void UIXYController::onMouseEnter()
{
    // Hover is announced on the X parameter only; onMouseExit ends it on the same one.
    paramX_->beginParamHover();
}

void UIXYController::onMouseExit()
{
    paramX_->endParamHover();
    setDirtyWhole();
}

void UIXYController::drawDot(tessix::ImageRef<RGBA> view, const box2i& box, float cx, float cy,
                             float opacity, bool glow) const noexcept
{
    const float r = pointRadius;
    // A radius that is zero, negative, NaN or infinite draws nothing.
    if (!(r > 0.0f) || !std::isfinite(r))
        return;
    // Worked numbers for radius 3: r2 = 9, the rim ends at (r + 1)² = 16, and the glow reaches 5r,
    // squared 225. A pixel with d2 = 12 lies in the rim and gets (1 − 3/7) × 255 × 0.75 + 0.5 ≈
    // 109.8, so alpha 109. At the centre, the glow adds alpha 38.
    const float glowR2 = 25.0f * r * r;
    const float r2 = r * r;
    const float rimR2 = (r + 1.0f) * (r + 1.0f);
    for (int32_t y = box.min.y; y < box.max.y; ++y)
    {
        RGBA* row = view.scanline(y);
        const float dy = static_cast<float>(y) - cy;
        for (int32_t x = box.min.x; x < box.max.x; ++x)
        {
            const float dx = static_cast<float>(x) - cx;
            const float d2 = dx * dx + dy * dy;
            // The glow is blended first and the disc or rim on top of it, so a pixel inside the
            // point receives both blends.
            if (glow && d2 < glowR2)
                row[x] = tessix::blendRGBA(
                    pointColor, row[x],
                    alphaOf((1.0f - d2 / glowR2) * 255.0f * 0.2f * opacity + 0.5f));
            if (d2 < r2)
                row[x] = tessix::blendRGBA(pointColor, row[x], alphaOf(opacity * 255.0f + 0.5f));
            else if (d2 < rimR2)
                row[x] = tessix::blendRGBA(
                    pointColor, row[x],
                    alphaOf((1.0f - (d2 - r2) / (rimR2 - r2)) * 255.0f * opacity + 0.5f));
        }
    }
}

void UIXYController::onDrawRaw(tessix::ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    tessix::UIContext* context = getContext();
    // Without a context, the pad counts as neither hovered nor dragged.
    const bool hovered = context != nullptr && context->mouseOver == this;
    const bool dragged = context != nullptr && context->dragged == this;
    const bool enabled = isEnabled();
    // The clamp to [0, 1] also turns a NaN opacity into 0, because fmax returns its other argument
    // for NaN.
    const float opacity = std::fmin(std::fmax(pointOpacity, 0.0f), 1.0f);
    float px = 0.0f;
    float py = 0.0f;
    valuesToPoint(paramX_->getNormalized(), paramY_->getNormalized(), px, py);
    // The ghost shows only while hovered and not dragging. Its position goes through
    // pointerToValues and back, so it is clamped to the travel range just like the point.
    const bool ghost = hovered && !dragged && containsPoint(mouseX_, mouseY_, 30);
    float gx = 0.0f;
    float gy = 0.0f;
    if (ghost)
    {
        double vx = 0.0;
        double vy = 0.0;
        pointerToValues(mouseX_, mouseY_, vx, vy);
        valuesToPoint(vx, vy, gx, gy);
    }
    for (const box2i& dirty : dirtyRects)
    {
        // drawDot indexes rows and columns of the box directly, so each box is first cut to the
        // raw map's bounds.
        const box2i box = dirty.intersection(rawMap.bounds());
        if (box.empty())
            continue;
        drawDot(rawMap, box, px, py, opacity, enabled);
        if (ghost)
            drawDot(rawMap, box, gx, gy, opacity * 0.5f, enabled);
        // The wash covers each dirty box when enabled, and also when disabled but hovered. The
        // last argument is 0.005 in the first case and 0.02 in the second.
        if (enabled || hovered)
        {
            tessix::ImageRef<RGBA> view = rawMap.crop(box);
            tessix::aaFillRectFloat<true>(view, 0.0f, 0.0f, static_cast<float>(box.width()),
                                          static_cast<float>(box.height()),
                                          RGBA{255, 255, 255, 255}, enabled ? 0.005f : 0.02f);
        }
    }
}

void UIXYController::onParameterChanged(tessix::Parameter* sender)
{
    (void)sender;
    // Listener calls may arrive on any thread; they only mark the pad dirty and leave painting to
    // onDrawRaw.
    setDirtyWhole();
}

// Gesture and hover notices from the parameters need no reaction; the empty bodies only satisfy
// the listener interface.
void UIXYController::onBeginParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIXYController::onEndParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIXYController::onBeginParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

void UIXYController::onEndParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

} // namespace tavrin
