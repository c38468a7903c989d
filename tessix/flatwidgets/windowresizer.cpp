/*
 * A corner grip that resizes the editor. A click records the window's logical size and clears a
 * running drag offset. Each drag step adds the pointer's move to that offset, snaps the start size
 * plus the offset through the context, and requests the result only when it differs from the
 * current size. A refused request starts a countdown in `flashTimeLeft_`, which `onAnimate` runs
 * down while the refusal colour shows. Hover, drag and flash changes each mark the element dirty
 * on the flag layers, so `onDrawRaw` repaints the stripes in the colour `currentColor` picks.
 */
#include "tessix/flatwidgets/windowresizer.h"

#include <algorithm>

#include "tessix/gui/context.h"

namespace tessix
{

UIWindowResizer::UIWindowResizer(UIContext* context) noexcept
    : UIElement(context, drawsRawFlag | animatedFlag)
{
}

RGBA UIWindowResizer::currentColor() const noexcept
{
    // The checks run in priority order: a running flash wins over dragging, and dragging wins over
    // hovering.
    if (flashTimeLeft_ > 0.0f)
        return diffuseColorCannotResize;
    const UIContext* context = getContext();
    if (context != nullptr && context->dragged == this)
        return diffuseColorDragged;
    if (context != nullptr && context->mouseOver == this)
        return diffuseColorHovered;
    return diffuseColor;
}

bool UIWindowResizer::contains(int x, int y)
{
    UIContext* context = getContext();
    // Returning false makes hit tests miss the grip whenever the context reports the UI as not
    // resizable, so no drag can start on it.
    if (context == nullptr || !context->isUIResizable())
        return false;
    return UIElement::contains(x, y);
}

Click UIWindowResizer::onMouseClick(int, int, int, bool, MouseState)
{
    setDirtyWhole(UILayer::byFlags);
    int w = 0;
    int h = 0;
    if (UIContext* context = getContext())
        context->getUISizeInPixelsLogical(&w, &h);
    // Drags add to this fixed start size, not to the last snapped size, so snapping never eats
    // movement. For example, start width 400 and moves of +10, +10 and +17 ask for the size
    // nearest 437, whatever the first two steps snapped to.
    sizeBeforeDragW_ = w;
    sizeBeforeDragH_ = h;
    accumulatedDragX_ = 0;
    accumulatedDragY_ = 0;
    return Click::startDrag;
}

void UIWindowResizer::onMouseDrag(int, int, int dx, int dy, MouseState)
{
    UIContext* context = getContext();
    if (context == nullptr)
        return;
    // Saturate: a window system that reports absurd moves must not overflow the sum.
    auto addClamped = [](int32_t a, int b)
    { return int32_t(std::clamp<int64_t>(int64_t(a) + b, -(int64_t(1) << 24), int64_t(1) << 24)); };
    // Each running sum stays within ±16777216, so adding it to an int size stays far from
    // overflow.
    accumulatedDragX_ = addClamped(accumulatedDragX_, dx);
    accumulatedDragY_ = addClamped(accumulatedDragY_, dy);
    int w = sizeBeforeDragW_ + accumulatedDragX_;
    int h = sizeBeforeDragH_ + accumulatedDragY_;
    context->getUINearestValidSize(&w, &h);

    int currentW = 0;
    int currentH = 0;
    context->getUISizeInPixelsLogical(&currentW, &currentH);
    // Skipping an unchanged size avoids repeating a request on every small move that snaps back to
    // the same size.
    if (w == currentW && h == currentH)
        return;
    // The context asks the host first (a VST3 host that accepts resizes the window itself),
    // then the window.
    if (!context->requestUIResize(w, h))
    {
        flashTimeLeft_ = flashDuration;
        setDirtyWhole(UILayer::byFlags);
    }
}

void UIWindowResizer::onAnimate(double dt, double)
{
    if (!(flashTimeLeft_ > 0.0f))
        return;
    // A bad time step (negative, not a number) counts as no time: the countdown stays finite.
    const float step = dt > 0.0 ? float(dt) : 0.0f;
    flashTimeLeft_ = std::max(0.0f, flashTimeLeft_ - step);
    // The element is also dirtied on the step that reaches 0, so the last frame repaints in the
    // non-flash colour.
    setDirtyWhole(UILayer::byFlags);
}

void UIWindowResizer::onBeginDrag()
{
    setDirtyWhole(UILayer::byFlags);
}

void UIWindowResizer::onStopDrag()
{
    setDirtyWhole(UILayer::byFlags);
}

void UIWindowResizer::onMouseEnter()
{
    setDirtyWhole(UILayer::byFlags);
}

void UIWindowResizer::onMouseExit()
{
    setDirtyWhole(UILayer::byFlags);
}

void UIWindowResizer::onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    const float w = float(getPosition().width());
    const float h = float(getPosition().height());
    const RGBA color = currentColor();
    for (const box2i& box : dirtyRects)
    {
        // Each dirty box gets its own canvas on a crop of the raw map. Translating by the box's
        // corner lets the paths below, written in element coordinates from (0,0) to (w,h), land in
        // the right place in the crop.
        canvas_.initialize(rawMap.crop(box));
        canvas_.translate(-float(box.min.x), -float(box.min.y));
        canvas_.fillStyle(color);
        canvas_.beginPath();
        // Three stripes parallel to the diagonal, the last one a corner triangle.
        canvas_.moveTo(0, h);
        canvas_.lineTo(w, 0);
        canvas_.lineTo(w, h / 5);
        canvas_.lineTo(w / 5, h);
        canvas_.closePath();
        canvas_.moveTo(2 * w / 5, h);
        canvas_.lineTo(w, 2 * h / 5);
        canvas_.lineTo(w, 3 * h / 5);
        canvas_.lineTo(3 * w / 5, h);
        canvas_.closePath();
        canvas_.moveTo(4 * w / 5, h);
        canvas_.lineTo(w, 4 * h / 5);
        canvas_.lineTo(w, h);
        canvas_.closePath();
        // A single fill covers all three subpaths.
        canvas_.fill();
    }
}

} // namespace tessix
