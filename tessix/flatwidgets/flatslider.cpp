/*
 * Implements the filmstrip slider, which reuses the knob's helpers for frame choice, resizing,
 * blending and parameter edits and caches frames the same way. Reflow sizes a cache as wide as the
 * element and as tall as its height times the frame count, and each draw resizes the current frame
 * into its slot once and blends it into the dirty boxes. Unlike the knob, a click anywhere starts
 * a drag, and each move recomputes the value from the parameter along the chosen axis. An
 * accumulated offset carries into the next move the part of each move that the parameter did not
 * store.
 */
#include "tessix/flatwidgets/flatslider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tessix/flatwidgets/flatknob.h"
#include "tessix/gui/context.h"

namespace tessix
{

namespace
{

constexpr float kInfinity = std::numeric_limits<float>::infinity();

} // namespace

UIFilmstripSlider::UIFilmstripSlider(UIContext* context, Parameter* parameter,
                                     ImageRef<RGBA> filmstrip, int32_t numFrames,
                                     bool horizontal) noexcept
    : UIElement(context, drawsRawFlag)
    , boundParameter_(parameter)
    , horizontal_(horizontal)
{
    if (!filmstrip.isEmpty())
    {
        filmstrip_.size(filmstrip.w, filmstrip.h);
        for (int32_t y = 0; y < filmstrip.h; ++y)
            std::copy_n(filmstrip.scanline(y), filmstrip.w, filmstrip_.scanline(y));
    }
    // Same limit as the knob: an image of 100 rows asked for 128 frames gets 100 frames of one row
    // each.
    numFrames_ = std::clamp(numFrames, 1, std::max(filmstrip_.height, 1));
    frameCached_.resize(size_t(numFrames_));
    std::fill(frameCached_.begin(), frameCached_.end(), uint8_t(0));
    if (boundParameter_ != nullptr)
        boundParameter_->addListener(this);
    // Both limits start at 0 from their initializers, which would block every drag, so they are
    // set to the no-end values here.
    clearCrosspoints();
}

UIFilmstripSlider::~UIFilmstripSlider()
{
    if (boundParameter_ == nullptr)
        return;
    if (gestureOpen_)
        boundParameter_->endParamEdit();
    boundParameter_->removeListener(this);
}

float UIFilmstripSlider::sensivity()
{
    return dragSensitivity_;
}

float UIFilmstripSlider::sensivity(float sensitivity)
{
    dragSensitivity_ = sensitivity;
    return dragSensitivity_;
}

void UIFilmstripSlider::disable()
{
    disabled_ = true;
}

void UIFilmstripSlider::clearCrosspoints()
{
    dragLimitLow_ = kInfinity;
    dragLimitHigh_ = -kInfinity;
}

double UIFilmstripSlider::normalizedValue() const noexcept
{
    return boundParameter_ != nullptr ? Parameter::clamp01(boundParameter_->getNormalized()) : 0.0;
}

void UIFilmstripSlider::setCurrentImage() noexcept
{
    currentFrame_ = filmstripFrameIndex(normalizedValue(), numFrames_);
    const int32_t h = filmstripFrameHeight(cache_.height, numFrames_);
    // The slot spans h rows from currentFrame_ * h; before reflow sizes the cache, h is 0, the
    // span is empty and drawing is skipped.
    currentTop_ = currentFrame_ * h;
    currentBottom_ = currentTop_ + h;
    cacheImage(currentFrame_);
}

void UIFilmstripSlider::cacheImage(int32_t index)
{
    if (index < 0 || index >= numFrames_ || frameCached_[size_t(index)] != 0)
        return;
    const int32_t sourceH = filmstripFrameHeight(filmstrip_.height, numFrames_);
    const int32_t cacheH = filmstripFrameHeight(cache_.height, numFrames_);
    if (sourceH <= 0 || cacheH <= 0 || cache_.width <= 0)
        return;
    const ImageRef<RGBA> src =
        filmstrip_.toRef().crop(box2i::fromSize(0, index * sourceH, filmstrip_.width, sourceH));
    const ImageRef<RGBA> dst =
        cache_.toRef().crop(box2i::fromSize(0, index * cacheH, cache_.width, cacheH));
    if (resizeOrCopySRGB(resizer_, src, dst, 3))
        frameCached_[size_t(index)] = 1;
}

void UIFilmstripSlider::reflow()
{
    const int32_t w = std::max(getPosition().width(), 0);
    const int32_t h = std::max(getPosition().height(), 0);
    // The product is computed in 64 bits so it cannot wrap before the check; when the size is too
    // large, the previous cache and flags are kept.
    const int64_t cacheH = int64_t(h) * numFrames_;
    if (cacheH > std::numeric_limits<int32_t>::max())
        return;
    if (w == cache_.width && int32_t(cacheH) == cache_.height)
        return;
    cache_.size(w, int32_t(cacheH));
    std::fill(frameCached_.begin(), frameCached_.end(), uint8_t(0));
}

void UIFilmstripSlider::onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    setCurrentImage();
    // currentFrame_ comes from filmstripFrameIndex and is always in [0, numFrames_), so the flag
    // can be read without a bounds check.
    if (frameCached_[size_t(currentFrame_)] == 0 || currentBottom_ <= currentTop_)
        return;
    const ImageRef<RGBA> frame =
        cache_.toRef().crop(box2i::rectangle(0, currentTop_, cache_.width, currentBottom_));
    for (const box2i& box : dirtyRects)
        blendRawImage(rawMap, frame, box);
}

Click UIFilmstripSlider::onMouseClick(int, int, int, bool isDoubleClick, MouseState mstate)
{
    // There is no hit test here: any click starts a drag, after an optional reset that runs inside
    // a gesture of its own.
    if (isDoubleClick || mstate.alt)
        resetFlatParameterFromGUI(boundParameter_);
    return Click::startDrag;
}

void UIFilmstripSlider::onMouseDrag(int x, int y, int dx, int dy, MouseState mstate)
{
    // Only a FloatParameter is dragged; an IntegerParameter bound here can still be reset by a
    // click but not moved.
    auto* parameter = dynamic_cast<FloatParameter*>(boundParameter_);
    const int32_t length = horizontal_ ? getPosition().width() : getPosition().height();
    if (disabled_ || parameter == nullptr || length <= 0)
        return;
    // Along the axis, smaller positions mean larger values: rows grow downwards, and the
    // horizontal axis is mirrored so that moving right raises the value.
    const float position = horizontal_ ? -float(x) : float(y);
    const float movement = horizontal_ ? -float(dx) : float(dy);
    const float fine = (mstate.ctrl || mstate.shift) ? 0.1f : 1.0f;
    // The start is read from the parameter on every move, so a value changed elsewhere during the
    // drag is picked up.
    const float start = float(normalizedValue());
    float v = mstate.alt
                  ? float(parameter->getNormalizedDefault())
                  : accumulatedOffset_ + start - movement / float(length) * fine * dragSensitivity_;
    if (!std::isfinite(v))
        return;
    // Crosspoints work as in the knob but on the mirrored position, so both limits compare the
    // same way on either axis.
    if (position > dragLimitLow_ || position < dragLimitHigh_)
        return;
    if (start > 0.0f && v <= 0.0f)
        dragLimitLow_ = position;
    if (start < 1.0f && v >= 1.0f)
        dragLimitHigh_ = position;
    v = std::clamp(v, 0.0f, 1.0f);
    if (v > 0.0f)
        dragLimitLow_ = kInfinity;
    if (v < 1.0f)
        dragLimitHigh_ = -kInfinity;
    if (v != start)
        parameter->setFromGUINormalized(v);
    // What the parameter did not take (its own rounding) is kept for the next move, so that
    // slow drags of many small steps still add up.
    accumulatedOffset_ = mstate.alt ? 0.0f : v - float(normalizedValue());
}

void UIFilmstripSlider::onMouseMove(int, int, int, int, MouseState) {}

void UIFilmstripSlider::onBeginDrag()
{
    // Same gesture bookkeeping as the knob: one begin per drag, closed by onStopDrag or the
    // destructor.
    if (boundParameter_ != nullptr && !gestureOpen_)
    {
        boundParameter_->beginParamEdit();
        gestureOpen_ = true;
    }
    setDirtyWhole();
}

void UIFilmstripSlider::onStopDrag()
{
    if (boundParameter_ != nullptr && gestureOpen_)
    {
        boundParameter_->endParamEdit();
        gestureOpen_ = false;
    }
    // The offset belongs to one drag; kept, it would shift the start of the next drag.
    accumulatedOffset_ = 0.0f;
    clearCrosspoints();
    setDirtyWhole();
}

void UIFilmstripSlider::onMouseEnter()
{
    if (boundParameter_ != nullptr)
        boundParameter_->beginParamHover();
}

void UIFilmstripSlider::onMouseExit()
{
    if (boundParameter_ != nullptr)
        boundParameter_->endParamHover();
}

void UIFilmstripSlider::onParameterChanged(Parameter*)
{
    // Only marks the slider dirty; the frame is chosen from the parameter at the next draw.
    setDirtyWhole();
}

void UIFilmstripSlider::onBeginParameterEdit(Parameter*) {}

void UIFilmstripSlider::onEndParameterEdit(Parameter*) {}

void UIFilmstripSlider::onBeginParameterHover(Parameter*) {}

void UIFilmstripSlider::onEndParameterHover(Parameter*) {}

} // namespace tessix
