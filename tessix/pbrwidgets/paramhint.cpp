/*
 * A buffered PBR popup that shows a parameter's value and unit while it is edited, fading in and
 * out. The listener callbacks may arrive on another thread, so they only set the atomics
 * isEditing_ and parameterChanged_. onAnimate consumes these on the next tick, refreshes
 * textBuffer_ through paramString, and steps visibility_ toward 1 until displayTime_ has passed
 * since the last edit, then toward 0. onDrawBufferedPBR draws visibility_ in two halves: the first
 * raises the panel from the bottom, the second grows and recolours the inner box.
 */
#include "tessix/pbrwidgets/paramhint.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tessix/graphics/draw.h"

namespace tessix
{

namespace
{

uint8_t mixChannel(uint8_t from, uint8_t to, float t) noexcept
{
    // Linear mix rounded to nearest and clamped to 0–255, so a t outside 0–1 cannot wrap.
    float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t;
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 255.0f)));
}

RGBA mixColor(RGBA from, RGBA to, float t) noexcept
{
    return RGBA{mixChannel(from.r, to.r, t), mixChannel(from.g, to.g, t),
                mixChannel(from.b, to.b, t), mixChannel(from.a, to.a, t)};
}

template <class P> void fillAll(ImageRef<P> image, P value) noexcept
{
    for (int32_t y = 0; y < image.h; ++y)
    {
        P* row = image.scanline(y);
        for (int32_t x = 0; x < image.w; ++x)
            row[x] = value;
    }
}

} // namespace

UIParamHint::UIParamHint(UIContext* context, Parameter* parameter, Font* font) noexcept
    : UIBufferedElementPBR(context, UIElement::drawsPBRFlag | UIElement::animatedFlag)
    , parameter_(parameter)
    , timeSinceEdit_(std::numeric_limits<double>::infinity())
    , font_(font)
{
    // The hint listens for its whole lifetime; the destructor unregisters it.
    parameter_->addListener(this);
}

UIParamHint::~UIParamHint()
{
    parameter_->removeListener(this);
}

void UIParamHint::setBoxDepths(uint16_t from, uint16_t to) noexcept
{
    boxDepthFrom_ = from;
    boxDepthTo_ = to;
    setDirtyWhole(UILayer::byFlags);
}

void UIParamHint::setTextSize(float size) noexcept
{
    textSize_ = size;
    setDirtyWhole(UILayer::byFlags);
}

const char* UIParamHint::paramString() noexcept
{
    // Value text in the first half, so the unit always finds room after it.
    parameter_->toDisplayN(textBuffer_, kTextBufferLength / 2);
    // The value is capped at half the buffer minus one byte, so the space and unit always have the
    // other half.
    size_t used = strnlen(textBuffer_, kTextBufferLength / 2 - 1);
    textBuffer_[used] = 0;
    const char* unit = parameter_->label();
    if (unit != nullptr && unit[0] != 0)
    {
        size_t room = kTextBufferLength - 1 - used;
        textBuffer_[used] = ' ';
        // room − 1 keeps a byte for the space, so the unit and its terminator fit in what is left.
        size_t unitLength = strnlen(unit, room - 1);
        memcpy(textBuffer_ + used + 1, unit, unitLength);
        textBuffer_[used + 1 + unitLength] = 0;
    }
    return textBuffer_;
}

void UIParamHint::onAnimate(double dt, double time)
{
    (void)time;
    const double step = std::isfinite(dt) && dt > 0.0 ? dt : 0.0;
    const bool editing = isEditing_.load(std::memory_order_acquire);
    bool changed = true;
    // Takes and clears the flag in one atomic step, so a change posted during this tick stays set
    // for the next one.
    changed = parameterChanged_.compare_exchange_strong(changed, false, std::memory_order_acq_rel);

    bool redraw = false;
    if (editing)
    {
        // timeSinceEdit_ starts at infinity, so the hint stays hidden until the first edit; it is
        // held at 0 for the whole gesture.
        timeSinceEdit_ = 0.0;
        if (changed)
        {
            paramString();
            redraw = true;
        }
    }
    const float target = timeSinceEdit_ < displayTime_ ? 1.0f : 0.0f;
    // The fade times are constants, but a zero one must jump rather than divide by zero.
    auto rate = [step](double duration) {
        return duration > 0.0 ? static_cast<float>(step / duration) : 1.0f;
    };
    // visibility_ moves by dt divided by the fade time and stops at the target; e.g. a fade time
    // of 0.2 s and a dt of 0.05 s step it by 0.25.
    if (visibility_ < target)
    {
        visibility_ = std::fmin(target, visibility_ + rate(fadeInTime_));
        redraw = true;
    }
    else if (visibility_ > target)
    {
        visibility_ = std::fmax(target, visibility_ - rate(fadeOutTime_));
        redraw = true;
    }
    if (redraw)
        setDirtyWhole(UILayer::byFlags);
    // Added after the target was chosen, so the display time counts from the end of the gesture.
    timeSinceEdit_ += step;
}

void UIParamHint::onDrawBufferedPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth,
                                    ImageRef<RGBA> material, ImageRef<L8> diffuseOpacity,
                                    ImageRef<L8> depthOpacity, ImageRef<L8> materialOpacity)
{
    const auto W = static_cast<float>(diffuse.w);
    const auto H = static_cast<float>(diffuse.h);
    // e runs from 0 to 2 over visibility. f, the first half, drives the panel's rise and opacity;
    // e2, the second half, drives the box growth and colour mix. At visibility 0.75, e is 1.5, f
    // is 1, g is 0 and e2 is 0.5.
    const float e = 2.0f * visibility_;
    const float f = std::fmin(e, 1.0f);
    const float g = H - f * H;
    const float e2 = std::fmax(e - 1.0f, 0.0f);

    // Above g, the part not yet raised, only the hidden material is written.
    aaFillRectFloat<true>(material, 0.0f, 0.0f, W, g, hiddenMaterial_, hiddenMaterialAlpha_);
    const auto opacity = L8{static_cast<uint8_t>(f * 255.0f + 0.5f)};
    fillAll(diffuseOpacity, opacity);
    fillAll(depthOpacity, opacity);
    fillAll(materialOpacity, opacity);
    // At visibility 0, g equals H, so only the hidden material and zero opacity are written.
    if (diffuse.w == 0 || g == H)
        return;

    aaFillRectFloat<true>(depth, 0.0f, g, W, H, L16{0}, 1.0f);
    aaFillRectFloat<true>(diffuse, 0.0f, g, W, H, backgroundDiffuse_, 1.0f);

    // The box grows from 80 % to 100 % of the element; at e2 0.5, r is 0.9.
    const float r = 0.8f + 0.2f * e2;
    const float bw = r * W;
    const float bh = r * H;
    const float x0 = (W - bw) * 0.5f;
    const float x1 = x0 + bw;
    // The box top is kept at or below g, so it never shows above the rising panel.
    const float y0 = std::fmax((H - bh) * 0.5f, g);
    const float y1 = (H + bh) * 0.5f;
    const box2i box = box2i::rectangle(static_cast<int32_t>(std::lround(x0)),
                                       static_cast<int32_t>(std::lround(y0)),
                                       static_cast<int32_t>(std::lround(x1)),
                                       static_cast<int32_t>(std::lround(y1)))
                          .intersection(diffuse.bounds());
    if (box.empty())
        return;

    // Depth, box colour and text colour all mix by e2 and reach their "to" values at full
    // visibility.
    const float depthValue = static_cast<float>(boxDepthFrom_) +
                             (static_cast<float>(boxDepthTo_) - static_cast<float>(boxDepthFrom_)) * e2;
    aaFillRectFloat<true>(depth, x0, y0, x1, y1, L16{static_cast<uint16_t>(std::lround(depthValue))},
                          1.0f);
    aaFillRectFloat<true>(material, x0, y0, x1, y1, boxMaterial_, 1.0f);
    aaFillRectFloat<true>(diffuse, x0, y0, x1, y1, mixColor(boxDiffuseFrom_, boxDiffuseTo_, e2),
                          1.0f);

    const float size = r * textSize_;
    if (font_ == nullptr || textBuffer_[0] == 0 || !(size > 0.0f) || !std::isfinite(size))
        return;
    ImageRef<RGBA> textView = diffuse.crop(box);
    const float centerX = (x0 + x1) * 0.5f - static_cast<float>(box.min.x);
    const float centerY = (y0 + y1) * 0.5f - static_cast<float>(box.min.y);
    // Adding half the x-height to the centre puts the baseline where lowercase letters sit centred
    // in the box.
    fillText(textView, *font_, textBuffer_, size, 0.0f, mixColor(textColorFrom_, textColorTo_, e2),
             centerX, centerY + font_->getHeightOfx(size) * 0.5f, HorizontalAlignment::center,
             VerticalAlignment::baseline);
}

void UIParamHint::onParameterChanged(Parameter* sender)
{
    (void)sender;
    // Only a flag is set; the text itself is rebuilt in onAnimate.
    parameterChanged_.exchange(true, std::memory_order_acq_rel);
}

void UIParamHint::onBeginParameterEdit(Parameter* sender)
{
    (void)sender;
    isEditing_.exchange(true, std::memory_order_acq_rel);
    // Also flags a change, so the first tick of a gesture refreshes the text before the value
    // moves.
    parameterChanged_.exchange(true, std::memory_order_acq_rel);
}

void UIParamHint::onEndParameterEdit(Parameter* sender)
{
    (void)sender;
    isEditing_.exchange(false, std::memory_order_acq_rel);
}

void UIParamHint::onBeginParameterHover(Parameter* sender)
{
    (void)sender;
}

void UIParamHint::onEndParameterHover(Parameter* sender)
{
    (void)sender;
}

} // namespace tessix
