/*
 * Builds an on/off switch whose live state depends on up to two other parameters. WidgetConditions
 * keeps fixed arrays of condition parameters and expected values, and registers the switch as a
 * listener of each. UICondSwitch asks it whether all conditions hold when testing hits, drawing
 * and animating. onAnimate compares the result with the last one seen to request a repaint when it
 * flips. Disabled drawing reuses the base drawing with substitute colours for one call.
 */
#include "tavrin/gui/condswitch.h"

#include <cstdio>
#include <cstdlib>

#include "tavrin/gui/discreteedit.h"

namespace tavrin
{

void WidgetConditions::add(tessix::Parameter* parameter, int value,
                           tessix::IParameterListener* listener) noexcept
{
    if (count_ >= kMaxConditions)
    {
        std::fputs("a widget takes two conditions at most\n", stderr);
        std::abort();
    }
    parameters_[count_] = parameter;
    values_[count_] = value;
    ++count_;
    parameter->addListener(listener);
}

void WidgetConditions::removeListener(tessix::IParameterListener* listener) noexcept
{
    for (int i = 0; i < count_; ++i)
        parameters_[i]->removeListener(listener);
}

bool WidgetConditions::holdAll() const noexcept
{
    // Example: conditions (Mode, 2) and (Hard, 1) hold only when Mode reads 2 and Hard reads 1;
    // with count_ at 0 the loop is skipped and the answer is true.
    for (int i = 0; i < count_; ++i)
        if (discreteValue(parameters_[i]) != values_[i])
            return false;
    return true;
}

void WidgetConditions::enableAll() noexcept
{
    // Only parameters that differ are edited, so a condition that already holds produces no
    // gesture.
    for (int i = 0; i < count_; ++i)
        if (discreteValue(parameters_[i]) != values_[i])
            editDiscreteFromGUI(parameters_[i], values_[i]);
}

bool WidgetConditions::involves(const tessix::Parameter* parameter) const noexcept
{
    for (int i = 0; i < count_; ++i)
        if (parameters_[i] == parameter)
            return true;
    return false;
}

UICondSwitch::UICondSwitch(tessix::UIContext* context, tessix::BoolParameter* parameter) noexcept
    : UIOnOffSwitch(context, parameter)
{
}

UICondSwitch::~UICondSwitch()
{
    conditions_.removeListener(this);
}

void UICondSwitch::addCondition(tessix::IntegerParameter* parameter, int value) noexcept
{
    conditions_.add(parameter, value, this);
    setDirtyWhole();
}

void UICondSwitch::addCondition(tessix::BoolParameter* parameter, bool value) noexcept
{
    conditions_.add(parameter, value ? 1 : 0, this);
    setDirtyWhole();
}

bool UICondSwitch::contains(int x, int y)
{
    // Refusing the hit test while disabled keeps the switch from taking the click at all.
    if (blockClicksUnlessEnabled && !isEnabled())
        return false;
    return UIOnOffSwitch::contains(x, y);
}

tessix::Click UICondSwitch::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                         tessix::MouseState mstate)
{
    UIOnOffSwitch::onMouseClick(x, y, button, isDoubleClick, mstate);
    if (enableOnClick)
        conditions_.enableAll();
    return tessix::Click::startDrag;
}

void UICondSwitch::onAnimate(double dt, double time)
{
    UIOnOffSwitch::onAnimate(dt, time);
    // lastEnabled_ starts at -1, so the first tick always differs from 0 or 1 and forces one
    // redraw; after that only a flip between 0 and 1 does.
    const int enabled = isEnabled() ? 1 : 0;
    if (lastEnabled_.exchange(enabled, std::memory_order_acq_rel) != enabled)
        setDirtyWhole();
}

void UICondSwitch::onDrawPBR(tessix::ImageRef<tessix::RGBA> diffuseMap,
                             tessix::ImageRef<tessix::L16> depthMap,
                             tessix::ImageRef<tessix::RGBA> materialMap,
                             std::span<const tessix::box2i> dirtyRects)
{
    if (isEnabled())
    {
        UIOnOffSwitch::onDrawPBR(diffuseMap, depthMap, materialMap, dirtyRects);
        return;
    }
    // The public colours are saved before the substitution and restored after the base draw, so an
    // enabled draw later sees the values the user set.
    const tessix::RGBA off = offColor;
    const tessix::RGBA on = onColor;
    offColor = disabledOnColor;
    onColor = disabledOffColor;
    UIOnOffSwitch::onDrawPBR(diffuseMap, depthMap, materialMap, dirtyRects);
    offColor = off;
    onColor = on;
}

} // namespace tavrin
