/*
 * Draws a clickable dot or square in the diffuse layer and, on a click, writes a stored plain
 * value into a float parameter as one begin, set, end gesture. The normalized value it sends comes
 * from normalizedForExactValue, which searches one ulp at a time for a normalized number that the
 * parameter maps back to exactly the stored value. Hover state is read from the context's
 * mouseOver pointer. Entering or leaving redraws the element, so the hovered colour and the
 * hover-only mode take effect.
 */
#include "tavrin/gui/clickablevalue.h"

#include <cmath>

#include "tessix/graphics/draw.h"
#include "tessix/gui/context.h"

namespace tavrin
{

using tessix::box2i;
using tessix::RGBA;

double normalizedForExactValue(const tessix::FloatParameter& parameter, double plain) noexcept
{
    double lo = parameter.minValue();
    double hi = parameter.maxValue();
    // An out-of-range value is first pinned to the nearer bound, so 20 on a -12 .. 12 range aims
    // at 12.
    double target = plain < lo ? lo : (plain > hi ? hi : plain);
    double n = tessix::Parameter::clamp01(parameter.toNormalized(target));
    // The round trip through the mapping may miss by an ulp or two (7 of -12 .. 12 would come
    // back as 6.999...); a shortcut promises the exact value, so nudge towards it.
    double best = n;
    double bestError = INFINITY;
    // At most 16 one-ulp steps from the first guess; the closest result seen is kept in case none
    // maps exactly.
    for (int step = 0; step < 16; ++step)
    {
        double mapped = parameter.fromNormalized(n);
        if (mapped == target)
            return n;
        double error = std::fabs(mapped - target);
        if (error < bestError)
        {
            best = n;
            bestError = error;
        }
        // Steps one ulp up when the mapped value falls short of the target and down when it
        // overshoots; a step that would leave 0 .. 1 ends the search.
        double next = std::nextafter(n, mapped < target ? 2.0 : -1.0);
        if (next < 0.0 || next > 1.0)
            break;
        n = next;
    }
    return best;
}

UIClickableValue::UIClickableValue(tessix::UIContext* context, tessix::FloatParameter* parameter,
                                   float value) noexcept
    : UIElement(context, UIElement::drawsPBRFlag)
    , parameter_(parameter)
    , value_(value)
{
    setZOrder(1);
}

void UIClickableValue::setRadius(float radius) noexcept
{
    radius_ = radius;
    // The radius changes what is painted, so the whole element is marked for the PBR redraw.
    setDirtyWhole(tessix::UILayer::byFlags);
}

tessix::Click UIClickableValue::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                             tessix::MouseState mstate)
{
    (void)x;
    (void)y;
    (void)button;
    (void)isDoubleClick;
    (void)mstate;
    // A NaN value leaves the parameter untouched, but the click is still answered with startDrag
    // as below.
    if (std::isnan(value_))
        return tessix::Click::startDrag;
    parameter_->beginParamEdit();
    parameter_->setFromGUINormalized(normalizedForExactValue(*parameter_, value_));
    parameter_->endParamEdit();
    return tessix::Click::startDrag;
}

void UIClickableValue::onMouseEnter()
{
    // The hovered colour and the hover-only mode both depend on this state, so the element is
    // redrawn on entry and on exit.
    setDirtyWhole(tessix::UILayer::byFlags);
}

void UIClickableValue::onMouseExit()
{
    setDirtyWhole(tessix::UILayer::byFlags);
}

bool UIClickableValue::isHovered() const noexcept
{
    tessix::UIContext* context = getContext();
    // Hovered only when the context exists and its pointer element is this one.
    return context != nullptr && context->mouseOver == this;
}

void UIClickableValue::onDrawPBR(tessix::ImageRef<RGBA> diffuseMap,
                                 tessix::ImageRef<tessix::L16> depthMap,
                                 tessix::ImageRef<RGBA> materialMap,
                                 std::span<const box2i> dirtyRects)
{
    (void)depthMap;
    (void)materialMap;
    const bool hovered = isHovered();
    // Nothing is painted while in hover-only mode and not hovered, or for a radius that is zero,
    // negative, NaN or infinite; the inverted comparison also rejects NaN.
    if ((onlyShowWhenHovered_ && !hovered) || !(radius_ > 0.0f) || !std::isfinite(radius_))
        return;
    const float alpha = std::fmin(std::fmax(alpha_, 0.0f), 1.0f);
    if (!(alpha > 0.0f))
        return;
    const RGBA color = hovered ? diffuseColorHovered_ : diffuseColor_;
    // The centre lies on pixel centres: a 9-pixel-wide element gives cx = 4, the middle pixel.
    const float cx = static_cast<float>(getPosition().width() - 1) * 0.5f;
    const float cy = static_cast<float>(getPosition().height() - 1) * 0.5f;
    for (const box2i& dirty : dirtyRects)
    {
        // Each dirty box is clipped to the image, so neither fill below writes outside it.
        box2i box = dirty.intersection(diffuseMap.bounds());
        if (box.empty())
            continue;
        if (shape_ == ClickableShape::square)
        {
            tessix::ImageRef<RGBA> view = diffuseMap.crop(box);
            // The cropped view starts at the box corner, so the square's element coordinates are
            // shifted by that corner.
            const auto ox = static_cast<float>(box.min.x);
            const auto oy = static_cast<float>(box.min.y);
            tessix::aaFillRectFloat<true>(view, cx - radius_ - ox, cy - radius_ - oy,
                                          cx + radius_ - ox, cy + radius_ - oy, color, alpha);
        }
        else
        {
            // The disc works in whole-image coordinates over the clipped box, without a crop.
            drawDisc(diffuseMap, box, color);
        }
    }
}

void UIClickableValue::drawDisc(tessix::ImageRef<RGBA> diffuse, const box2i& box,
                                RGBA color) const noexcept
{
    const float cx = static_cast<float>(getPosition().width() - 1) * 0.5f;
    const float cy = static_cast<float>(getPosition().height() - 1) * 0.5f;
    const float alpha = std::fmin(std::fmax(alpha_, 0.0f), 1.0f);
    const float R = radius_;
    // Below a radius of 1 the solid core vanishes: the ring then fades from the centre, which
    // also keeps the edge ramp's denominator R^2 - inner^2 positive.
    const float inner = std::fmax(R - 1.0f, 0.0f);
    const float inner2 = inner * inner;
    const float outer2 = R * R;
    for (int32_t y = box.min.y; y < box.max.y; ++y)
    {
        RGBA* row = diffuse.scanline(y);
        const float dy = cy - static_cast<float>(y);
        for (int32_t x = box.min.x; x < box.max.x; ++x)
        {
            const float dx = cx - static_cast<float>(x);
            const float d2 = dx * dx + dy * dy;
            uint32_t a;
            // Worked example for R = 3: inner2 = 4 and outer2 = 9, so a pixel at d2 = 6.5 gets (1
            // - 2.5 / 5) x 255 + 0.5 = 128 at full alpha, pixels below 4 get 255, and pixels at 9
            // or beyond keep their colour.
            if (d2 < inner2)
                a = static_cast<uint32_t>(alpha * 255.0f + 0.5f);
            else if (d2 < outer2)
                a = static_cast<uint32_t>(
                    (1.0f - (d2 - inner2) / (outer2 - inner2)) * 255.0f * alpha + 0.5f);
            else
                continue;
            if (a > 255)
                a = 255;
            row[x] = tessix::blendRGBA(color, row[x], a);
        }
    }
}

} // namespace tavrin
