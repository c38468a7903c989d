/*
 * Implements a drop-down chooser for an integer parameter, drawn into a buffered raw layer. The
 * element's height is split into rowCount equal rows. When closed, only the first row is live and
 * shows the current item; when open, row n stands for minValue + n. The input handlers keep open_
 * and highlighted_ in atomics and mark the element dirty. Drawing paints rows through drawRow from
 * a cached rescaled copy of the item picture. Choices are applied as one edit gesture.
 */
#include "tavrin/gui/dropdown.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tavrin/gui/discreteedit.h"
#include "tessix/graphics/draw.h"

namespace tavrin
{

using tessix::box2i;
using tessix::L8;
using tessix::RGBA;

UIDropdown::UIDropdown(tessix::UIContext* context, tessix::IntegerParameter* parameter,
                       tessix::Font* font) noexcept
    : UIBufferedElementRaw(context, UIElement::drawsRawFlag)
    , parameter_(parameter)
    , font_(font)
{
    parameter_->addListener(this);
}

UIDropdown::~UIDropdown()
{
    parameter_->removeListener(this);
}

void UIDropdown::setImage(tessix::ImageRef<RGBA> strip) noexcept
{
    const int32_t w = strip.isEmpty() ? 0 : strip.w;
    const int32_t h = strip.isEmpty() ? 0 : strip.h;
    strip_.size(w, h);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(strip_.scanline(y), strip.scanline(y), size_t(w) * sizeof(RGBA));
    // The cached scaled copy no longer matches the new source, so the next draw rebuilds it.
    scaledValid_ = false;
    setDirtyWhole();
}

long long UIDropdown::rowCount() const noexcept
{
    return integerValueCount(*parameter_);
}

int UIDropdown::rowHeight() const noexcept
{
    // Example: a 200-pixel element over values 0..7 gives 8 rows of 25 pixels; over 300 values the
    // division gives 0.
    return static_cast<int>(getPosition().height() / rowCount());
}

void UIDropdown::setOpen(bool open) noexcept
{
    // exchange returns the previous state, so opening an open list or closing a closed one
    // requests no repaint.
    if (open_.exchange(open, std::memory_order_acq_rel) != open)
        setDirtyWhole();
}

void UIDropdown::choose(int row) noexcept
{
    // row is added in 64 bits and capped at maxValue, so a row past the last item picks the last
    // value instead of overflowing.
    editDiscreteFromGUI(parameter_, static_cast<int>(std::min<long long>(
                                        static_cast<long long>(parameter_->minValue()) + row,
                                        parameter_->maxValue())));
}

tessix::Click UIDropdown::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                       tessix::MouseState mstate)
{
    (void)x;
    (void)button;
    (void)isDoubleClick;
    const int rh = rowHeight();
    if (rh <= 0)
        return tessix::Click::unhandled;
    // A negative y maps to -1 rather than truncating toward row 0.
    const long long row = y >= 0 ? y / rh : -1;
    if (!isOpen())
    {
        // When closed, only the first row is drawn, so a click below it is left to other elements.
        if (row != 0)
            return tessix::Click::unhandled;
        if (mstate.alt)
            editDiscreteFromGUI(parameter_, parameter_->defaultValue());
        else
        {
            highlighted_.store(0, std::memory_order_release);
            setOpen(true);
        }
        return tessix::Click::handled;
    }
    if (mstate.alt)
        editDiscreteFromGUI(parameter_, parameter_->defaultValue());
    else if (row >= 0 && row < rowCount())
        choose(static_cast<int>(row));
    // Any click on an open list closes it, including one outside the rows or one with Alt.
    setOpen(false);
    return tessix::Click::handled;
}

void UIDropdown::onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate)
{
    (void)x;
    (void)dx;
    (void)dy;
    (void)mstate;
    const int rh = rowHeight();
    int row = -1;
    // When closed, only row 0 counts, so moving over where the hidden rows would be clears the
    // highlight.
    if (rh > 0 && y >= 0 && y / rh < (isOpen() ? rowCount() : 1))
        row = y / rh;
    if (highlighted_.exchange(row, std::memory_order_acq_rel) != row)
        setDirtyWhole();
}

void UIDropdown::onMouseExit()
{
    // An open list keeps its highlight when the pointer leaves; a closed one clears it.
    if (!isOpen() && highlighted_.exchange(-1, std::memory_order_acq_rel) != -1)
        setDirtyWhole();
}

void UIDropdown::onFocusExit()
{
    setOpen(false);
}

bool UIDropdown::onKeyDown(tessix::Key key)
{
    using tessix::Key;
    if (rowHeight() <= 0)
        return false;
    const int current = parameter_->value() - parameter_->minValue();
    if (!isOpen())
    {
        if (key != Key::enter && key != Key::space && key != Key::down)
            return false;
        highlighted_.store(current, std::memory_order_release);
        setOpen(true);
        return true;
    }
    const int last = static_cast<int>(rowCount() - 1);
    int row = highlightedRow() < 0 ? current : highlightedRow();
    switch (key)
    {
    case Key::up:
        // Up and Down stop at the first and last rows instead of wrapping.
        row = row > 0 ? row - 1 : 0;
        break;
    case Key::down:
        row = row < last ? row + 1 : last;
        break;
    case Key::enter:
    case Key::space:
        choose(row);
        setOpen(false);
        return true;
    case Key::escape:
        setOpen(false);
        return true;
    default:
        return false;
    }
    highlighted_.store(row, std::memory_order_release);
    setDirtyWhole();
    return true;
}

bool UIDropdown::updateScaledStrip(int width, int height) noexcept
{
    // The cached copy is reused while its size matches; the strip is resampled only after setImage
    // or a size change.
    if (scaledValid_ && scaledStrip_.width == width && scaledStrip_.height == height)
        return true;
    scaledValid_ = false;
    if (strip_.width <= 0 || strip_.height <= 0 || width <= 0 || height <= 0)
        return false;
    scaledStrip_.size(width, height);
    // If the resizer fails, scaledValid_ stays false and the rows are drawn without the picture.
    scaledValid_ = resizer_.resizeRGBA8(strip_.toRef(), scaledStrip_.toRef());
    return scaledValid_;
}

void UIDropdown::onDrawBufferedRaw(tessix::ImageRef<RGBA> raw, tessix::ImageRef<L8> opacity)
{
    const int rh = rowHeight();
    if (rh <= 0)
        return;
    const int count = static_cast<int>(rowCount()); // fits: at most the element's height
    // The strip is scaled to the full height of the open list, so each item's slice is exactly rh
    // pixels tall.
    updateScaledStrip(raw.w, count * rh);
    const int current = parameter_->value() - parameter_->minValue();
    if (isOpen())
        for (int row = 0; row < count; ++row)
            drawRow(raw, opacity, row, row, current);
    else
        drawRow(raw, opacity, 0, current, current);
}

void UIDropdown::drawRow(tessix::ImageRef<RGBA> raw, tessix::ImageRef<L8> opacity, int row,
                         int item, int current) noexcept
{
    const int rh = rowHeight();
    const box2i box =
        box2i::rectangle(0, row * rh, raw.w, (row + 1) * rh).intersection(raw.bounds());
    if (box.empty())
        return;
    // The hover colour takes precedence over the current-item colour, which takes precedence over
    // the plain row colour.
    const RGBA background = row == highlightedRow() ? rowColorHovered
                            : item == current       ? rowColorCurrent
                                                    : rowColor;
    // The picture slice is used only when the scaled strip is tall enough to hold all rh rows of
    // this item.
    const bool picture = scaledValid_ && (item + 1) * rh <= scaledStrip_.height;
    for (int32_t y = box.min.y; y < box.max.y; ++y)
    {
        RGBA* d = raw.scanline(y);
        L8* m = opacity.scanline(y);
        const RGBA* src = picture ? scaledStrip_.scanline(item * rh + (y - box.min.y)) : nullptr;
        for (int32_t x = box.min.x; x < box.max.x; ++x)
        {
            d[x] = background;
            if (src != nullptr)
                d[x] = tessix::blendRGBA(src[x], d[x], src[x].a);
            m[x] = L8{255};
        }
    }
    if (!showLabels || font_ == nullptr)
        return;
    char label[128];
    const int value = parameter_->minValue() + item;
    // Enumerated parameters show their value names; other parameters show their own text for the
    // value's normalized form.
    if (auto* e = dynamic_cast<tessix::EnumParameter*>(parameter_))
        std::snprintf(label, sizeof label, "%s", e->valueName(value));
    else
        parameter_->stringFromNormalizedValue(parameter_->toNormalized(value), label, sizeof label);
    tessix::fillText(raw.crop(box), *font_, label, textSize, 0.0f, textColor,
                     static_cast<float>(box.width()) * 0.5f, static_cast<float>(rh) * 0.5f,
                     tessix::HorizontalAlignment::center, tessix::VerticalAlignment::center);
}

void UIDropdown::onParameterChanged(tessix::Parameter* sender)
{
    (void)sender;
    // Any change of value can move the current row, so the whole element is redrawn.
    setDirtyWhole();
}

void UIDropdown::onBeginParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIDropdown::onEndParameterEdit(tessix::Parameter* sender)
{
    (void)sender;
}

void UIDropdown::onBeginParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

void UIDropdown::onEndParameterHover(tessix::Parameter* sender)
{
    (void)sender;
}

} // namespace tavrin
