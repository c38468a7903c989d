/*
 * Maps the current value of an integer or on/off parameter to one selected button, and a click on
 * a button back to a value. setButtonsPositions stores the requested boxes and one press level per
 * button. updateButtonsPositionClamped, also run by reflow, derives the clamped boxes that
 * hit-testing, dirtying and drawing use. onAnimate glides each press level towards 1 for the
 * selected button and 0 for the rest, dirtying only the buttons that moved. onDrawPBR turns press
 * levels into a depth sink, and selection and hover into diffuse alpha.
 */
#include "tavrin/gui/pushradio.h"

#include <algorithm>
#include <cmath>

#include "tavrin/gui/discreteedit.h"

namespace tavrin
{

using tessix::box2i;
using tessix::L16;
using tessix::RGBA;

// Setting integer_ sends selectedButton and clicks through the min-offset path; the other
// constructor leaves it null for the on/off path.
UIPushRadio::UIPushRadio(tessix::UIContext* context, tessix::IntegerParameter* parameter,
                         tessix::BoolParameter* enable) noexcept
    : UIElement(context, UIElement::drawsPBRFlag | UIElement::animatedFlag)
    , parameter_(parameter)
    , integer_(parameter)
    , enable_(enable)
{
    parameter_->addListener(this);
    if (enable_ != nullptr)
        enable_->addListener(this);
}

UIPushRadio::UIPushRadio(tessix::UIContext* context, tessix::BoolParameter* parameter,
                         tessix::BoolParameter* enable) noexcept
    : UIElement(context, UIElement::drawsPBRFlag | UIElement::animatedFlag)
    , parameter_(parameter)
    , enable_(enable)
{
    parameter_->addListener(this);
    if (enable_ != nullptr)
        enable_->addListener(this);
}

UIPushRadio::~UIPushRadio()
{
    parameter_->removeListener(this);
    if (enable_ != nullptr)
        enable_->removeListener(this);
}

void UIPushRadio::setButtonsPositions(std::span<const box2i> positions) noexcept
{
    // requested_ and press_ are rebuilt together, and positions_ from requested_, so all three
    // keep one entry per button; every press level restarts at 0 and glides in again.
    requested_.clear();
    press_.clear();
    for (const box2i& b : positions)
    {
        requested_.pushBack(b);
        press_.pushBack(0.0f);
    }
    updateButtonsPositionClamped();
    // The old hovered index may now name a different button, so hover is cleared until the next
    // mouse move.
    hovered_ = -1;
    setDirtyWhole();
}

void UIPushRadio::updateButtonsPositionClamped() noexcept
{
    positions_.clear();
    const box2i bounds = localBounds();
    for (const box2i& b : requested_)
    {
        // A button lying wholly outside the element gets a default box instead, but keeps its
        // place in the list, so later button indices still match their values.
        box2i c = b.intersection(bounds);
        if (c.empty())
            c = box2i{};
        positions_.pushBack(c);
    }
}

box2i UIPushRadio::buttonPosition(int index) const noexcept
{
    return index >= 0 && index < buttonCount() ? positions_[size_t(index)] : box2i{};
}

int UIPushRadio::selectedButton() const noexcept
{
    if (integer_ != nullptr)
    {
        // Computed in long long so value minus min cannot overflow int: with min 2 and value 4
        // this is button 2, which with only two buttons gives -1, meaning no button is down.
        const long long i = static_cast<long long>(integer_->value()) - integer_->minValue();
        return i < buttonCount() ? static_cast<int>(i) : -1;
    }
    // An index at or past the button count gives -1, e.g. "on" (1) with a single button.
    const int i = discreteValue(parameter_);
    return i < buttonCount() ? i : -1;
}

float UIPushRadio::pressLevel(int index) const noexcept
{
    return index >= 0 && index < buttonCount() ? press_[size_t(index)] : 0.0f;
}

int UIPushRadio::buttonAt(int x, int y) const noexcept
{
    // Where boxes overlap, the lowest index wins.
    for (int i = 0; i < buttonCount(); ++i)
        if (positions_[size_t(i)].contains(x, y))
            return i;
    return -1;
}

void UIPushRadio::setDirtyButton(int index) noexcept
{
    if (index >= 0 && index < buttonCount() && !positions_[size_t(index)].empty())
        setDirty(positions_[size_t(index)]);
}

void UIPushRadio::updateMouse(int x, int y) noexcept
{
    const int now = buttonAt(x, y);
    if (now == hovered_)
        return;
    // Both the old and the new button are redrawn, so one loses its hover glow and the other gains
    // it; -1 is ignored by setDirtyButton.
    setDirtyButton(hovered_);
    setDirtyButton(now);
    hovered_ = now;
}

void UIPushRadio::reflow()
{
    updateButtonsPositionClamped();
}

tessix::Click UIPushRadio::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                        tessix::MouseState mstate)
{
    (void)button;
    (void)isDoubleClick;
    const int index = buttonAt(x, y);
    if (index < 0)
        return tessix::Click::unhandled;
    // A click on a disabled group first switches enable on, as its own edit, before the value
    // gesture below.
    if (enable_ != nullptr && !enable_->value())
        editDiscreteFromGUI(enable_, 1);
    int chosen = index;
    // Toggle: with two buttons, clicking the selected one picks the other, e.g. selected 0 and
    // click 0 gives chosen 1.
    if (buttonCount() == 2 && index == selectedButton())
        chosen = 1 - index;
    // The begin/end pair wraps exactly one set call, so the change arrives as a single gesture.
    parameter_->beginParamEdit();
    if (mstate.alt)
    {
        // The default is already inside the range.
        if (integer_ != nullptr)
            setDiscreteFromGUI(integer_, integer_->defaultValue());
        else
            setDiscreteFromGUI(parameter_, parameter_->getNormalizedDefault() >= 0.5 ? 1 : 0);
    }
    else if (integer_ != nullptr)
    {
        // min + chosen is formed in long long and capped at max: with min 0, max 2 and five
        // buttons, clicking button 4 sets 2, so surplus buttons all select the maximum.
        setDiscreteFromGUI(integer_, static_cast<int>(std::min<long long>(
                                         static_cast<long long>(integer_->minValue()) + chosen,
                                         integer_->maxValue())));
    }
    else
    {
        // Button 0 sets off; any other button sets on.
        setDiscreteFromGUI(parameter_, chosen != 0 ? 1 : 0);
    }
    parameter_->endParamEdit();
    return tessix::Click::startDrag;
}

void UIPushRadio::onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate)
{
    (void)dx;
    (void)dy;
    (void)mstate;
    updateMouse(x, y);
}

void UIPushRadio::onMouseExit()
{
    setDirtyButton(hovered_);
    hovered_ = -1;
}

void UIPushRadio::onAnimate(double dt, double time)
{
    (void)time;
    // Frame-rate independent glide: at dt = 1/60 s, 1 - exp(-0.5) ≈ 0.39, so each tick closes
    // about 39% of the remaining gap.
    const float factor = static_cast<float>(1.0 - std::exp(-kPressRate * dt));
    const int selected = selectedButton();
    for (int i = 0; i < buttonCount(); ++i)
    {
        float& level = press_[size_t(i)];
        const float target = i == selected ? 1.0f : 0.0f;
        const float next = level + (target - level) * factor;
        // Steps of 0.001 or less are dropped, so the glide settles and stops dirtying the button.
        if (std::fabs(next - level) > 0.001f)
        {
            level = next;
            setDirtyButton(i);
        }
    }
}

void UIPushRadio::onDrawPBR(tessix::ImageRef<RGBA> diffuseMap, tessix::ImageRef<L16> depthMap,
                            tessix::ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    (void)materialMap;
    const int selected = selectedButton();
    const bool enabled = enable_ == nullptr || enable_->value();
    for (const box2i& dirty : dirtyRects)
    {
        const box2i area = dirty.intersection(diffuseMap.bounds());
        for (int i = 0; i < buttonCount(); ++i)
        {
            const box2i box = positions_[size_t(i)].intersection(area);
            if (box.empty())
                continue;
            // A fully pressed button sinks by 40000 and a half-pressed one by 20000 (truncated to
            // an integer).
            const auto sink = static_cast<uint32_t>(kPressDepth * press_[size_t(i)]);
            int emissive = -1;
            // Selected and enabled glows at 60, hovered and unselected at 20; -1 leaves diffuse
            // alpha untouched, so a disabled group's selected button never glows, even when
            // hovered.
            if (i == selected && enabled)
                emissive = kSelectedEmissive;
            else if (i != selected && i == hovered_)
                emissive = kHoverEmissive;
            for (int32_t y = box.min.y; y < box.max.y; ++y)
            {
                RGBA* d = diffuseMap.scanline(y);
                L16* z = depthMap.scanline(y);
                for (int32_t x = box.min.x; x < box.max.x; ++x)
                {
                    // Stops at 0 rather than wrapping the unsigned depth.
                    z[x].l = static_cast<uint16_t>(z[x].l > sink ? z[x].l - sink : 0);
                    if (emissive >= 0)
                        d[x].a = static_cast<uint8_t>(emissive);
                }
            }
        }
    }
}

void UIPushRadio::onParameterChanged(tessix::Parameter* sender)
{
    (void)sender;
    // Also reached for the enable parameter; the redraw picks up the new glow at once, while
    // onAnimate glides the press level.
    setDirtyWhole();
}

void UIPushRadio::onBeginParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIPushRadio::onEndParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIPushRadio::onBeginParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

void UIPushRadio::onEndParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

} // namespace tavrin
