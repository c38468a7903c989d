/*
 * Wraps the base knob with an enabled state that holds only while every registered condition
 * parameter has its required value. Conditions go into a WidgetConditions member that listens to
 * those parameters for the knob. onAnimate compares the enabled state with the last one seen and
 * redraws on a change. Drawing while disabled swaps the knob's colour fields, runs the base draw
 * and then puts the fields back, so one base routine paints both states.
 */
#include "tavrin/gui/condknob.h"

namespace tavrin
{

using tessix::RGBA;

UICondKnob::UICondKnob(tessix::UIContext* context, tessix::Parameter* parameter) noexcept
    : UIKnob(context, parameter)
{
}

UICondKnob::~UICondKnob()
{
    // The conditions registered this knob as their listener, so it must be removed before the knob
    // goes away.
    conditions_.removeListener(this);
}

void UICondKnob::addCondition(tessix::IntegerParameter* parameter, int value) noexcept
{
    conditions_.add(parameter, value, this);
    // A new condition may change the enabled state, so the knob is redrawn.
    setDirtyWhole();
}

void UICondKnob::addCondition(tessix::BoolParameter* parameter, bool value) noexcept
{
    // A bool condition is stored as the integer 0 or 1.
    conditions_.add(parameter, value ? 1 : 0, this);
    setDirtyWhole();
}

RGBA UICondKnob::greyOf(RGBA c) noexcept
{
    // Example: pure red (255, 0, 0) gives 256 / 4 = 64 in each colour channel.
    const auto g = static_cast<uint8_t>((c.r + c.g + c.b + 1) / 4);
    return RGBA{g, g, g, c.a};
}

bool UICondKnob::contains(int x, int y)
{
    // With this flag set, a disabled knob reports a miss for every point.
    if (blockClicksUnlessEnabled && !isEnabled())
        return false;
    return UIKnob::contains(x, y);
}

tessix::Click UICondKnob::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                       tessix::MouseState mstate)
{
    const tessix::Click answer = UIKnob::onMouseClick(x, y, button, isDoubleClick, mstate);
    // The conditions are set only when the base knob actually started a drag.
    if (answer == tessix::Click::startDrag && enableOnClick)
        conditions_.enableAll();
    return answer;
}

void UICondKnob::onAnimate(double dt, double time)
{
    UIKnob::onAnimate(dt, time);
    const int enabled = isEnabled() ? 1 : 0;
    // The exchange returns the previous value; the starting -1 equals neither 0 nor 1, so the
    // first call always redraws.
    if (lastEnabled_.exchange(enabled, std::memory_order_acq_rel) != enabled)
        setDirtyWhole();
}

void UICondKnob::onDrawPBR(tessix::ImageRef<RGBA> diffuseMap,
                           tessix::ImageRef<tessix::L16> depthMap,
                           tessix::ImageRef<RGBA> materialMap,
                           std::span<const tessix::box2i> dirtyRects)
{
    if (isEnabled())
    {
        UIKnob::onDrawPBR(diffuseMap, depthMap, materialMap, dirtyRects);
        return;
    }
    const RGBA saved[] = {bodyColor,    ledColorPressed, ledColorAtRest,       ledMaterialColor,
                          trailOnColor, trailOffColor,   trailOnColorBelowBase};
    if (greyWhenDisabled)
    {
        const RGBA b = bodyColor;
        // The body is darkened to nine tenths per channel, so 200 becomes 180.
        bodyColor = RGBA{static_cast<uint8_t>(b.r * 9 / 10), static_cast<uint8_t>(b.g * 9 / 10),
                         static_cast<uint8_t>(b.b * 9 / 10), b.a};
        ledColorPressed = greyOf(ledColorPressed);
        ledColorAtRest = greyOf(ledColorAtRest);
        ledMaterialColor = greyOf(ledMaterialColor);
        trailOnColor = greyOf(trailOnColor);
        trailOffColor = greyOf(trailOffColor);
        trailOnColorBelowBase = greyOf(trailOnColorBelowBase);
    }
    else
    {
        bodyColor = disabledBodyColor;
        ledColorPressed = disabledLedColor;
        ledColorAtRest = disabledLedColor;
        trailOnColor = disabledTrailOnColor;
        trailOffColor = disabledTrailOffColor;
        trailOnColorBelowBase = disabledTrailBelowBaseColor;
    }
    // The base draw reads the swapped fields; restoring them afterwards keeps the knob's own
    // colours for enabled drawing and for the next greying.
    UIKnob::onDrawPBR(diffuseMap, depthMap, materialMap, dirtyRects);
    bodyColor = saved[0];
    ledColorPressed = saved[1];
    ledColorAtRest = saved[2];
    ledMaterialColor = saved[3];
    trailOnColor = saved[4];
    trailOffColor = saved[5];
    trailOnColorBelowBase = saved[6];
}

} // namespace tavrin
