/*
 * Shows a column of round buttons, one per value of an integer parameter, each item taking an
 * equal slice of the element's height. The constructor sizes one glow per item, capped at
 * kMaxGlowingItems, from the parameter's range at that moment. onAnimate glides these glows
 * towards the selected item. onMouseMove records the pointer's y, which hoveredItem reads back
 * only while the context reports this element under the mouse. onDrawPBR maps each dirty rectangle
 * to the item rows it touches and calls drawItem, which paints the row's emissive, the outline and
 * light discs and a raised depth disc.
 */
#include "tavrin/gui/radiobutton.h"

#include <cmath>

#include "tavrin/gui/discreteedit.h"
#include "tessix/graphics/draw.h"
#include "tessix/gui/context.h"

namespace tavrin
{

using tessix::box2i;
using tessix::L16;
using tessix::RGBA;

UIRadioButtonSet::UIRadioButtonSet(tessix::UIContext* context,
                                   tessix::IntegerParameter* parameter) noexcept
    : UIElement(context, UIElement::drawsPBRFlag | UIElement::animatedFlag)
    , parameter_(parameter)
{
    // Items past the cap get no glow entry; glow() then returns 0, so their light stays at the
    // base alpha of 20.
    const long long count = itemCount();
    for (long long i = 0; i < count && i < kMaxGlowingItems; ++i)
        glows_.pushBack(0.0f);
    parameter_->addListener(this);
}

UIRadioButtonSet::~UIRadioButtonSet()
{
    parameter_->removeListener(this);
}

long long UIRadioButtonSet::itemCount() const noexcept
{
    return integerValueCount(*parameter_);
}

int UIRadioButtonSet::itemHeight() const noexcept
{
    const long long h = getPosition().height();
    // Integer division: 100 pixels with 3 items gives 33, leaving the bottom pixel outside every
    // item; 200 items in 100 pixels gives 0.
    return static_cast<int>(h / itemCount());
}

float UIRadioButtonSet::glow(int index) const noexcept
{
    return index >= 0 && size_t(index) < glows_.length() ? glows_[size_t(index)] : 0.0f;
}

tessix::Click UIRadioButtonSet::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                             tessix::MouseState mstate)
{
    (void)x;
    (void)button;
    (void)isDoubleClick;
    (void)mstate;
    const int ih = itemHeight();
    // With ih 33, y 70 is item 2 and y 99 is 3, which is past the last item and unhandled. y < 0
    // is rejected because -10 / 33 truncates to 0 and would otherwise select item 0.
    if (ih <= 0 || y < 0 || y / ih >= itemCount())
        return tessix::Click::unhandled;
    editDiscreteFromGUI(parameter_, parameter_->minValue() + y / ih);
    return tessix::Click::startDrag;
}

void UIRadioButtonSet::onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate)
{
    (void)x;
    (void)dx;
    (void)dy;
    (void)mstate;
    // Hover is derived from mouseY_ at draw time rather than tracked per item, so any move redraws
    // the whole set.
    mouseY_ = y;
    setDirtyWhole();
}

void UIRadioButtonSet::onMouseExit()
{
    // mouseY_ is kept; hoveredItem drops the hover once the context no longer reports this element
    // under the mouse.
    setDirtyWhole();
}

void UIRadioButtonSet::onAnimate(double dt, double time)
{
    (void)time;
    // Slower than a 30-per-second glide: at dt = 1/60 s the factor is about 0.22.
    const float factor = static_cast<float>(1.0 - std::exp(-15.0 * dt));
    // A value whose index is past glows_ matches no entry, so every glow fades to 0.
    const long long selected = static_cast<long long>(parameter_->value()) - parameter_->minValue();
    bool changed = false;
    for (size_t i = 0; i < glows_.length(); ++i)
    {
        const float target = static_cast<long long>(i) == selected ? 1.0f : 0.0f;
        const float next = glows_[i] + (target - glows_[i]) * factor;
        if (std::fabs(next - glows_[i]) > 0.001f)
        {
            glows_[i] = next;
            changed = true;
        }
    }
    if (changed)
        setDirtyWhole();
}

int UIRadioButtonSet::hoveredItem() const noexcept
{
    tessix::UIContext* context = getContext();
    const int ih = itemHeight();
    if (context == nullptr || context->mouseOver != this || ih <= 0 || mouseY_ < 0)
        return -1;
    return mouseY_ / ih < itemCount() ? mouseY_ / ih : -1;
}

void UIRadioButtonSet::onDrawPBR(tessix::ImageRef<RGBA> diffuseMap, tessix::ImageRef<L16> depthMap,
                                 tessix::ImageRef<RGBA> materialMap,
                                 std::span<const box2i> dirtyRects)
{
    const int ih = itemHeight();
    if (ih <= 0)
        return;
    const long long selected = static_cast<long long>(parameter_->value()) - parameter_->minValue();
    const int hovered = hoveredItem();
    const int count = static_cast<int>(itemCount()); // fits: at most the element's height
    for (const box2i& dirty : dirtyRects)
    {
        const box2i box = dirty.intersection(diffuseMap.bounds());
        if (box.empty())
            continue;
        // Dirty y 40..70 with ih 33 covers items 40/33 = 1 through 69/33 = 2.
        const int first = box.min.y / ih;
        const int last = (box.max.y - 1) / ih;
        // Only an unselected item gets the hover light.
        for (int i = first; i <= last && i < count; ++i)
            drawItem(diffuseMap, depthMap, materialMap, box, i, i == hovered && i != selected);
    }
}

void UIRadioButtonSet::drawItem(tessix::ImageRef<RGBA> diffuse, tessix::ImageRef<L16> depth,
                                tessix::ImageRef<RGBA> material, const box2i& box, int index,
                                bool hoverLit) const noexcept
{
    const int ih = itemHeight();
    // The row spans the map's full width and is clipped to the dirty box, so nothing outside the
    // dirty area is touched.
    const box2i row =
        box2i::rectangle(0, index * ih, diffuse.w, (index + 1) * ih).intersection(box);
    if (row.empty())
        return;
    // Every draw rewrites the whole row's emissive, clearing any hover light left from before.
    const uint8_t emissive = hoverLit ? 30 : 0;
    for (int32_t y = row.min.y; y < row.max.y; ++y)
    {
        RGBA* d = diffuse.scanline(y);
        for (int32_t x = row.min.x; x < row.max.x; ++x)
            d[x].a = emissive;
    }
    // Centre: x is 0.85 of half the item height, y the middle of the row; with ih 20 that is (8.5,
    // index × 20 + 10).
    const float half = static_cast<float>(ih) * 0.5f;
    const float cx = 0.85f * half;
    const float cy = static_cast<float>(index * ih) + half;
    const float r = radius;
    // A zero, negative, NaN or infinite radius draws no disc, though the row's emissive has
    // already been written.
    if (!(r > 0.0f) || !std::isfinite(r))
        return;
    const float inner = 0.7f * r;
    RGBA light = lightColor;
    // Glow 0 gives alpha 20, glow 1 gives 245 and glow 0.5 gives 132 (132.5 truncated).
    light.a = static_cast<uint8_t>(20.0f + 225.0f * std::fmin(std::fmax(glow(index), 0.0f), 1.0f));
    auto coverage = [](float d2, float rad)
    {
        // Solid inside, a one-pixel anti-aliased rim outside.
        const float r2 = rad * rad;
        const float rim2 = (rad + 1.0f) * (rad + 1.0f);
        // With rad 5: d2 below 25 gives 1; d2 30 gives 1 - 5/11 ≈ 0.55; from 36 (6 squared) on it
        // gives 0. The rim falls off linearly in squared distance.
        return d2 < r2 ? 1.0f : (d2 < rim2 ? 1.0f - (d2 - r2) / (rim2 - r2) : 0.0f);
    };
    for (int32_t y = row.min.y; y < row.max.y; ++y)
    {
        RGBA* d = diffuse.scanline(y);
        RGBA* m = material.scanline(y);
        const float dy = static_cast<float>(y) - cy;
        const float dyInner = dy + 1.0f; // the light sits one pixel higher
        for (int32_t x = row.min.x; x < row.max.x; ++x)
        {
            const float dx = static_cast<float>(x) - cx;
            const float outer = coverage(dx * dx + dy * dy, r);
            if (outer <= 0.0f)
                continue;
            const uint32_t a = tessix::coverageToAlpha8(outer);
            d[x] = tessix::blendRGBA(outlineColor, d[x], a);
            // The material under the outer disc is blended towards a fixed value by the same
            // coverage.
            m[x] = tessix::blendRGBA(RGBA{0, 40, 40, 255}, m[x], a);
            // The light disc is 0.7 of the radius and only lands on pixels the outer disc already
            // covers.
            const float lit = coverage(dx * dx + dyInner * dyInner, inner);
            if (lit > 0.0f)
                d[x] = tessix::blendRGBA(light, d[x], tessix::coverageToAlpha8(lit));
        }
    }
    // Cropping to the row keeps the depth disc out of neighbouring items and the clean area; its
    // centre is shifted into the crop's coordinates, and its radius r + 1 spans the outline's rim.
    tessix::ImageRef<L16> rowDepth = depth.crop(row);
    tessix::aaSoftDisc(rowDepth, cx - static_cast<float>(row.min.x),
                       cy - static_cast<float>(row.min.y), 0.0f, r + 1.0f, L16{65535}, 0.3f);
}

void UIRadioButtonSet::onParameterChanged(tessix::Parameter* sender)
{
    (void)sender;
    setDirtyWhole();
}

void UIRadioButtonSet::onBeginParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIRadioButtonSet::onEndParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIRadioButtonSet::onBeginParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

void UIRadioButtonSet::onEndParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

} // namespace tavrin
