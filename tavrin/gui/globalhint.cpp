/*
 * Shows one centred line naming the last parameter touched, or a timed error message, on the raw
 * layer. Listener callbacks only store the parameter in pending_ and mark the element dirty.
 * onAnimate takes that parameter, formats the text under mutex_, sets the expiry times and stores
 * in shown_ whether nothing, the hint or the error is visible. onDrawRaw copies the chosen text
 * under the lock and draws it into each dirty rectangle.
 */
#include "tavrin/gui/globalhint.h"

#include <cstdio>
#include <cstring>

namespace tavrin
{

using tessix::box2i;
using tessix::RGBA;

UIGlobalHint::UIGlobalHint(tessix::UIContext* context, tessix::Font* font) noexcept
    : UIElement(context, UIElement::drawsRawFlag | UIElement::animatedFlag)
    , font_(font)
{
    mutex_.lazyThreadSafeInitialization();
}

UIGlobalHint::~UIGlobalHint()
{
    for (auto& pair : parameters_)
        pair.key->removeListener(this);
}

void UIGlobalHint::addParameter(tessix::Parameter* parameter) noexcept
{
    if (parameter == nullptr || parameters_.contains(parameter))
        return;
    parameters_.opIndexAssign(static_cast<int>(parameters_.length()), parameter);
    parameter->addListener(this);
}

int UIGlobalHint::formatLine(tessix::Parameter* p, char* out, int size) noexcept
{
    char value[kMaxValueText + 1];
    p->toDisplayN(value, sizeof value);
    const int n = std::snprintf(out, size_t(size), "%s = %s%s", p->name(), value, p->label());
    // snprintf returns the untruncated length. Clamping it to size - 1, or to 0 on error, gives
    // the characters actually written, so callers can append after them.
    return n < 0 ? 0 : (n >= size ? size - 1 : n);
}

void UIGlobalHint::showParameter(tessix::Parameter* sender) noexcept
{
    pending_.store(sender, std::memory_order_release);
    setDirtyWhole();
}

void UIGlobalHint::buildHint(tessix::Parameter* sender) noexcept
{
    tessix::MutexLock lock(mutex_);
    // Touching the same parameter again keeps previous_, so the second part of the line survives
    // repeated changes to one control.
    if (sender != last_)
    {
        previous_ = last_;
        last_ = sender;
    }
    int used = formatLine(last_, hint_, kLineBytes);
    // The earlier parameter is appended only while its editCount is above zero and the separator
    // plus the terminator fit.
    if (previous_ != nullptr && previous_->editCount() > 0 && used + 4 < kLineBytes)
    {
        // Copying four bytes writes the three spaces and a terminator, so the text stays
        // terminated even if the second formatLine writes nothing.
        std::memcpy(hint_ + used, "   ", 4);
        used += 3;
        formatLine(previous_, hint_ + used, kLineBytes - used);
    }
}

void UIGlobalHint::copyHintText(char* buffer, int size) noexcept
{
    if (buffer == nullptr || size < 1)
        return;
    tessix::MutexLock lock(mutex_);
    std::snprintf(buffer, size_t(size), "%s", hint_);
}

void UIGlobalHint::displayErrorMessage(const char* text, int milliseconds) noexcept
{
    if (milliseconds <= 0)
        return;
    {
        tessix::MutexLock lock(mutex_);
        std::snprintf(error_, sizeof error_, "%s", text != nullptr ? text : "");
    }
    errorRequestMs_.exchange(milliseconds, std::memory_order_acq_rel);
}

void UIGlobalHint::onAnimate(double dt, double time)
{
    (void)dt;
    // Exchanging with null consumes the request, so each stored parameter is formatted once, and
    // later stores before the next tick replace it.
    if (tessix::Parameter* shown = pending_.exchange(nullptr, std::memory_order_acq_rel))
    {
        buildHint(shown);
        hintEnd_ = time + kHintSeconds;
        setDirtyWhole();
    }
    const int errorMs = errorRequestMs_.exchange(0, std::memory_order_acq_rel);
    if (errorMs > 0)
        errorEnd_ = time + errorMs / 1000.0;
    // Example: an error requested for 1500 ms at time 10 shows until 11.5 even while a hint is
    // still due. After that the hint shows if hintEnd_ is later; otherwise nothing shows.
    const int kind = time < errorEnd_ ? 2 : (time < hintEnd_ ? 1 : 0);
    // A new error forces a repaint even when an error was already showing, because its text may
    // differ.
    if (shown_.exchange(kind, std::memory_order_acq_rel) != kind || errorMs > 0)
        setDirtyWhole();
}

void UIGlobalHint::onDrawRaw(tessix::ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    const int kind = shown_.load(std::memory_order_acquire);
    if (kind == 0 || font_ == nullptr || rawMap.isEmpty())
        return;
    char text[kLineBytes];
    {
        tessix::MutexLock lock(mutex_);
        std::snprintf(text, sizeof text, "%s", kind == 2 ? error_ : hint_);
    }
    const float cx = static_cast<float>(rawMap.w) * 0.5f;
    const float cy = static_cast<float>(rawMap.h) * 0.5f;
    for (const box2i& dirty : dirtyRects)
    {
        const box2i box = dirty.intersection(rawMap.bounds());
        if (box.empty())
            continue;
        tessix::fillText(rawMap.crop(box), *font_, text, textSize, 0.0f,
                         kind == 2 ? errorColor : textColor, cx - static_cast<float>(box.min.x),
                         cy - static_cast<float>(box.min.y), tessix::HorizontalAlignment::center,
                         tessix::VerticalAlignment::center);
    }
}

void UIGlobalHint::onParameterChanged(tessix::Parameter* sender)
{
    if (showOnChange)
        showParameter(sender);
}

void UIGlobalHint::onBeginParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIGlobalHint::onEndParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIGlobalHint::onBeginParameterHover(tessix::Parameter* sender)
{
    if (showOnHover)
        showParameter(sender);
}

void UIGlobalHint::onEndParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

} // namespace tavrin
