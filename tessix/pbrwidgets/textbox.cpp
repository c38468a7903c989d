/*
 * Keeps the text in a byte vector whose last element is always the terminator, edits it from key
 * presses while the box has the focus, and paints it centred into the diffuse layer. A click gives
 * the focus and leaving takes it away; each change marks the whole box dirty so onDrawPBR repaints
 * it.
 */
#include "tessix/pbrwidgets/textbox.h"

#include <cstring>
#include <string_view>

namespace tessix
{

UITextBox::UITextBox(UIContext* context, Font* font, float textSize,
                     const char* initialText) noexcept
    : UIElement(context, drawsPBRFlag)
    , font_(font)
    , textSize_(textSize)
{
    // Pushed first so a null initial text still leaves a valid empty string.
    text_.pushBack('\0');
    if (initialText == nullptr)
        return;
    const size_t n = strnlen(initialText, kMaxTextLength);
    text_.resize(n + 1);
    std::memcpy(text_.ptr(), initialText, n);
    text_[n] = '\0';
}

const char* UITextBox::getText() const noexcept
{
    return text_.ptr();
}

void UITextBox::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16>, ImageRef<RGBA>,
                          std::span<const box2i> dirtyRects)
{
    const float cx = float(getPosition().width()) * 0.5f;
    const float cy = float(getPosition().height()) * 0.5f;
    // Length minus one leaves the terminator out of the drawn text.
    const std::string_view text(text_.ptr(), text_.length() - 1);
    for (const box2i& box : dirtyRects)
    {
        ImageRef<RGBA> view = diffuseMap.crop(box);
        for (int32_t y = 0; y < view.h; ++y)
        {
            RGBA* row = view.scanline(y);
            for (int32_t x = 0; x < view.w; ++x)
                row[x] = backgroundColor;
        }
        // The centre is shifted into the cropped view's coordinates: centre 50 in a box starting
        // at x = 40 draws at 10.
        if (font_ != nullptr && !text.empty())
            fillText(view, *font_, text, textSize_, 0.5f, textColor, cx - float(box.min.x),
                     cy - float(box.min.y), HorizontalAlignment::center, VerticalAlignment::center);
    }
}

Click UITextBox::onMouseClick(int, int, int, bool, MouseState)
{
    hasFocus_ = true;
    setDirtyWhole();
    return Click::startDrag;
}

void UITextBox::onMouseExit()
{
    hasFocus_ = false;
    setDirtyWhole();
}

void UITextBox::appendCodePoint(uint32_t codePoint) noexcept
{
    // getCharFromKey gives ASCII only (space, digits, letters, 127), one byte each.
    if (codePoint > 127 || text_.length() - 1 >= kMaxTextLength)
        return;
    // The new byte overwrites the terminator, and a new one is pushed after it.
    text_.back() = char(codePoint);
    text_.pushBack('\0');
}

bool UITextBox::onKeyDown(Key key)
{
    if (!hasFocus_)
        return false;
    const uint32_t c = getCharFromKey(key);
    if (c == 9)
    {
        // Popping drops the terminator, and the last character then becomes the new one; an empty
        // text keeps its lone terminator.
        if (text_.length() > 1)
        {
            text_.popBack();
            text_.back() = '\0';
        }
    }
    else if (c != 0)
        appendCodePoint(c);
    setDirtyWhole();
    return true;
}

} // namespace tessix
