/*
 * Implements the filmstrip knob and the helpers that the other filmstrip and image widgets share.
 * The constructor copies the filmstrip and sizes one cache flag per frame. Reflow sizes a cache
 * that is as wide as the element and as tall as its height times the frame count, and clears those
 * flags. Each raw draw picks the frame from the parameter's value, resizes that frame into its
 * slot of the cache on first use, and alpha-blends the slot into every dirty box. Mouse input
 * opens one host gesture per drag in onBeginDrag, moves the value in onMouseDrag and closes the
 * gesture in onStopDrag or the destructor.
 */
#include "tessix/flatwidgets/flatknob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tessix/gui/context.h"

namespace tessix
{

namespace
{

// Crosspoint value meaning that no end has been reached: every row compares below +infinity and
// above -infinity, so neither limit blocks a drag.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Copies `src` into `dst` row by row; both have the same size.
void copyRows(ImageRef<RGBA> src, ImageRef<RGBA> dst) noexcept
{
    // Copies dst.w pixels per row, so src must be at least as large as dst; the callers here only
    // pass images of the same size.
    for (int32_t y = 0; y < dst.h; ++y)
        std::memcpy(dst.scanline(y), src.scanline(y), size_t(dst.w) * sizeof(RGBA));
}

} // namespace

int32_t filmstripFrameIndex(double normalized, int32_t numFrames) noexcept
{
    // With zero or one frame there is nothing to choose, and this also keeps numFrames - 1 from
    // going negative below.
    if (numFrames <= 1)
        return 0;
    // clamp01 maps NaN to 0, so the rounding below always sees a finite value in range.
    const double v = Parameter::clamp01(normalized);
    // Example: 64 frames and 0.5 give 63 * 0.5 = 31.5, which lround rounds away from zero to frame
    // 32; 0 gives frame 0 and 1 gives frame 63.
    const auto index = int32_t(std::lround(double(numFrames - 1) * v));
    return std::clamp(index, 0, numFrames - 1);
}

int32_t filmstripFrameHeight(int32_t imageHeight, int32_t numFrames) noexcept
{
    if (numFrames <= 0 || imageHeight <= 0)
        return 0;
    // Integer division drops the remainder: 1000 rows and 64 frames give 15 rows per frame, and
    // the last 40 rows are never shown.
    return imageHeight / numFrames;
}

bool resizeOrCopySRGB(ImageResizer& resizer, ImageRef<RGBA> src, ImageRef<RGBA> dst,
                      int32_t alphaIndex) noexcept
{
    // Failing here leaves dst untouched, so callers keep the frame unmarked and retry it later.
    if (src.isEmpty() || dst.isEmpty())
        return false;
    // When the sizes match, a plain row copy skips the resizer and keeps the pixels exact.
    if (src.w == dst.w && src.h == dst.h)
    {
        copyRows(src, dst);
        return true;
    }
    return resizer.resizeSRGBA8(src, dst, alphaIndex);
}

void blendRawImage(ImageRef<RGBA> dst, ImageRef<RGBA> src, box2i box) noexcept
{
    // Clips the box to non-negative coordinates and to the smaller of the two images, so a box
    // that is oversized or partly outside never reaches beyond either image; an empty result
    // leaves both loops unrun.
    const int32_t x0 = std::max(box.min.x, 0);
    const int32_t y0 = std::max(box.min.y, 0);
    const int32_t x1 = std::min({box.max.x, dst.w, src.w});
    const int32_t y1 = std::min({box.max.y, dst.h, src.h});
    for (int32_t y = y0; y < y1; ++y)
    {
        RGBA* d = dst.scanline(y);
        const RGBA* s = src.scanline(y);
        for (int32_t x = x0; x < x1; ++x)
        {
            // Example: a source channel of 200 with alpha 128 over a destination of 100 gives
            // (200*128 + 100*127) / 255 = 38300 / 255 = 150; the largest possible sum, 255*255,
            // fits easily in 32 bits.
            const uint32_t a = s[x].a;
            for (int c = 0; c < 4; ++c)
                d[x][c] = uint8_t((uint32_t(s[x][c]) * a + uint32_t(d[x][c]) * (255 - a)) / 255);
        }
    }
}

void setFlatParameterFromGUI(Parameter* parameter, double normalized) noexcept
{
    // Rejecting non-finite values here means neither parameter kind ever receives NaN or infinity
    // from the editor.
    if (parameter == nullptr || !std::isfinite(normalized))
        return;
    // Only these two kinds are set; any other kind falls through both casts, so a knob bound to
    // one still draws but never edits.
    if (auto* f = dynamic_cast<FloatParameter*>(parameter))
        f->setFromGUINormalized(normalized);
    else if (auto* i = dynamic_cast<IntegerParameter*>(parameter))
        i->setFromGUINormalized(normalized);
}

void resetFlatParameterFromGUI(Parameter* parameter) noexcept
{
    if (parameter == nullptr)
        return;
    // Wrapping the set in begin and end makes the reset a complete gesture of its own.
    parameter->beginParamEdit();
    setFlatParameterFromGUI(parameter, parameter->getNormalizedDefault());
    parameter->endParamEdit();
}

// ---- UIFilmstripKnob ------------------------------------------------------------------------

UIFilmstripKnob::UIFilmstripKnob(UIContext* context, Parameter* parameter, ImageRef<RGBA> filmstrip,
                                 int32_t numFrames) noexcept
    : UIElement(context, drawsRawFlag)
    , boundParameter_(parameter)
{
    if (!filmstrip.isEmpty())
    {
        filmstrip_.size(filmstrip.w, filmstrip.h);
        copyRows(filmstrip, filmstrip_.toRef());
    }
    // Every frame must own at least one row: more frames than rows would make frames of
    // height 0 that the resizer cannot read.
    numFrames_ = std::clamp(numFrames, 1, std::max(filmstrip_.height, 1));
    // One flag per frame, all cleared: no frame counts as cached until cacheImage succeeds for it.
    frameCached_.resize(size_t(numFrames_));
    std::fill(frameCached_.begin(), frameCached_.end(), uint8_t(0));
    // Registers for value changes so onParameterChanged can repaint; the destructor removes the
    // same listener.
    if (boundParameter_ != nullptr)
        boundParameter_->addListener(this);
    // Both limits start at 0 from their initializers, which would block every row below the top,
    // so they are set to the no-end values before any drag.
    clearCrosspoints();
    setCursorWhenDragged(MouseCursor::hidden);
    setCursorWhenMouseOver(MouseCursor::move);
}

UIFilmstripKnob::~UIFilmstripKnob()
{
    if (boundParameter_ == nullptr)
        return;
    // A knob destroyed in the middle of a drag must not leave the host's values locked out.
    if (gestureOpen_)
        boundParameter_->endParamEdit();
    boundParameter_->removeListener(this);
}

float UIFilmstripKnob::sensivity()
{
    return dragSensitivity_;
}

float UIFilmstripKnob::sensivity(float sensitivity)
{
    dragSensitivity_ = sensitivity;
    return dragSensitivity_;
}

void UIFilmstripKnob::disable()
{
    disabled_ = true;
}

// The argument order is x1, x2, y1, y2, not point by point, and onMouseClick passes its values in
// that order.
float UIFilmstripKnob::distance(float x1, float x2, float y1, float y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

double UIFilmstripKnob::normalizedValue() const noexcept
{
    // An unbound knob shows the lowest value, and clamp01 keeps the frame choice and the drag base
    // inside [0, 1].
    return boundParameter_ != nullptr ? Parameter::clamp01(boundParameter_->getNormalized()) : 0.0;
}

bool UIFilmstripKnob::isFrameCached(int32_t index) const noexcept
{
    // The bounds are checked first, so an out-of-range index reads false instead of indexing past
    // frameCached_.
    return index >= 0 && index < numFrames_ && frameCached_[size_t(index)] != 0;
}

void UIFilmstripKnob::setCurrentImage()
{
    // The frame follows the parameter at draw time, so any change that marked the knob dirty shows
    // on the next draw.
    currentFrame_ = filmstripFrameIndex(normalizedValue(), numFrames_);
    // Example: a 300-pixel-tall element with 64 frames has a 19200-row cache, so h = 300 and frame
    // 32 spans rows 9600 to 9900; a cache not yet sized gives h = 0 and an empty span, which
    // onDrawRaw skips.
    const int32_t h = filmstripFrameHeight(cache_.height, numFrames_);
    currentX_ = 0;
    currentWidth_ = cache_.width;
    currentTop_ = currentFrame_ * h;
    currentBottom_ = currentTop_ + h;
    cacheImage(currentFrame_);
}

void UIFilmstripKnob::cacheImage(int32_t index)
{
    // An already cached frame returns early, so each frame is resized only once until reflow
    // clears the flags.
    if (index < 0 || index >= numFrames_ || frameCached_[size_t(index)] != 0)
        return;
    const int32_t sourceH = filmstripFrameHeight(filmstrip_.height, numFrames_);
    const int32_t cacheH = filmstripFrameHeight(cache_.height, numFrames_);
    // With nothing to read or nowhere to write, the frame stays unmarked and is tried again on a
    // later draw.
    if (sourceH <= 0 || cacheH <= 0 || cache_.width <= 0)
        return;
    // Frame index occupies rows index*sourceH up to (index+1)*sourceH of the filmstrip, and the
    // rows of the same index in the cache.
    const ImageRef<RGBA> src =
        filmstrip_.toRef().crop(box2i::fromSize(0, index * sourceH, filmstrip_.width, sourceH));
    const ImageRef<RGBA> dst =
        cache_.toRef().crop(box2i::fromSize(0, index * cacheH, cache_.width, cacheH));
    // The flag is set only when the copy or resize succeeded, so after a failure the next draw
    // tries again.
    if (resizeOrCopySRGB(resizer_, src, dst, -1))
        frameCached_[size_t(index)] = 1;
}

void UIFilmstripKnob::reflow()
{
    const int32_t w = std::max(getPosition().width(), 0);
    const int32_t h = std::max(getPosition().height(), 0);
    // The element's height times the frame count may not fit; such a size shows nothing.
    const int64_t cacheH = int64_t(h) * numFrames_;
    if (cacheH > std::numeric_limits<int32_t>::max())
        return;
    // An unchanged size keeps every resized frame; any change invalidates them all, because every
    // slot's height and width depend on the element's size.
    if (w == cache_.width && int32_t(cacheH) == cache_.height)
        return;
    cache_.size(w, int32_t(cacheH));
    std::fill(frameCached_.begin(), frameCached_.end(), uint8_t(0));
}

void UIFilmstripKnob::onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    setCurrentImage();
    // Nothing is painted until the current frame has been cached and is non-empty.
    if (!isFrameCached(currentFrame_) || currentBottom_ <= currentTop_)
        return;
    const ImageRef<RGBA> frame = cache_.toRef().crop(
        box2i::rectangle(currentX_, currentTop_, currentX_ + currentWidth_, currentBottom_));
    // Each dirty box is blended separately, and blendRawImage clips it to both the raw map and the
    // frame.
    for (const box2i& box : dirtyRects)
        blendRawImage(rawMap, frame, box);
}

Click UIFilmstripKnob::onMouseClick(int x, int y, int, bool isDoubleClick, MouseState mstate)
{
    const float w = float(getPosition().width());
    const float h = float(getPosition().height());
    // Clicks count only inside the disc inscribed in the element: a 40x60 element has centre (20,
    // 30) and radius 20, so a click at (20, 5), 25 away, is unhandled and starts no drag.
    const float radius = std::min(w, h) * 0.5f;
    if (!(distance(float(x), w * 0.5f, float(y), h * 0.5f) < radius))
        return Click::unhandled;
    if (isDoubleClick || mstate.alt)
        resetFlatParameterFromGUI(boundParameter_);
    // Drags are relative: each move subtracts from this base, and onMouseDrag advances the base
    // after every change it sends.
    dragBaseValue_ = float(normalizedValue());
    return Click::startDrag;
}

void UIFilmstripKnob::onMouseDrag(int, int y, int, int dy, MouseState mstate)
{
    const int32_t height = getPosition().height();
    // Zero height would make the division below meaningless, so the move is dropped along with the
    // disabled and unbound cases.
    if (disabled_ || boundParameter_ == nullptr || height <= 0)
        return;
    const float start = dragBaseValue_;
    const float fine = (mstate.ctrl || mstate.shift) ? 0.1f : 1.0f;
    float v = mstate.alt ? float(boundParameter_->getNormalizedDefault())
                         : start - (float(dy) / float(height)) * fine * dragSensitivity_;
    if (!std::isfinite(v))
        return;
    const float fy = float(y);
    // Past an end the value waits until the pointer is back where the end was reached.
    if (fy > dragLimitLow_ || fy < dragLimitHigh_)
        return;
    // Records the row where the value first crossed an end from inside. Example: base 0.02 and a
    // move that gives -0.03 at y = 150 set dragLimitLow_ to 150, and the check above then ignores
    // rows below 150.
    if (start > 0.0f && v <= 0.0f)
        dragLimitLow_ = fy;
    if (start < 1.0f && v >= 1.0f)
        dragLimitHigh_ = fy;
    v = std::clamp(v, 0.0f, 1.0f);
    // Once the value is back inside the range, the matching limit is dropped again.
    if (v > 0.0f)
        dragLimitLow_ = kInfinity;
    if (v < 1.0f)
        dragLimitHigh_ = -kInfinity;
    // Only real changes reach the parameter, and the base follows what was sent.
    if (v != start)
    {
        setFlatParameterFromGUI(boundParameter_, v);
        dragBaseValue_ = v;
    }
}

void UIFilmstripKnob::onMouseMove(int, int, int, int, MouseState) {}

void UIFilmstripKnob::onBeginDrag()
{
    // gestureOpen_ allows one begin per drag and lets onStopDrag or the destructor close exactly
    // that gesture.
    if (boundParameter_ != nullptr && !gestureOpen_)
    {
        boundParameter_->beginParamEdit();
        gestureOpen_ = true;
    }
    setDirtyWhole();
}

void UIFilmstripKnob::onStopDrag()
{
    if (boundParameter_ != nullptr && gestureOpen_)
    {
        boundParameter_->endParamEdit();
        gestureOpen_ = false;
    }
    // Limits belong to one drag; left set, they would block the next drag at rows beyond them.
    clearCrosspoints();
    setDirtyWhole();
}

void UIFilmstripKnob::onMouseEnter()
{
    if (boundParameter_ != nullptr)
        boundParameter_->beginParamHover();
}

void UIFilmstripKnob::onMouseExit()
{
    if (boundParameter_ != nullptr)
        boundParameter_->endParamHover();
}

void UIFilmstripKnob::clearCrosspoints()
{
    dragLimitLow_ = kInfinity;
    dragLimitHigh_ = -kInfinity;
}

void UIFilmstripKnob::onParameterChanged(Parameter*)
{
    // Only marks the knob dirty; the new frame is chosen from the parameter at the next draw.
    setDirtyWhole();
}

void UIFilmstripKnob::onBeginParameterEdit(Parameter*) {}

void UIFilmstripKnob::onEndParameterEdit(Parameter*) {}

void UIFilmstripKnob::onBeginParameterHover(Parameter*) {}

void UIFilmstripKnob::onEndParameterHover(Parameter*) {}

} // namespace tessix
