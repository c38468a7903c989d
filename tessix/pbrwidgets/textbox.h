#pragma once
/// `UITextBox`: a one-line text field of the lit image. It paints its background colour and its
/// text, centred, into the diffuse layer (no depth, no material). A click gives it the focus;
/// while focused, typed characters are appended and Backspace erases the last one; the focus
/// is lost when the pointer leaves it.

#include <cstdint>
#include <span>

#include "tessix/core/vec.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/font.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// A text box. Created with `mallocNew`, owned by the element tree; the font is not owned and
/// must outlive the box. Flags: `drawsPBRFlag`. [ui-thread]
class UITextBox : public UIElement
{
public:
    /// Longest text kept, in bytes; further characters are ignored.
    static constexpr size_t kMaxTextLength = 1024;

    /// A box drawing with `font` (null draws the background only) at `textSize` pixels, with
    /// `initialText` (copied; null is empty; cut to `kMaxTextLength`).
    UITextBox(UIContext* context, Font* font, float textSize, const char* initialText) noexcept;

    RGBA textColor{255, 255, 255, 0};    ///< text; its alpha is the emissive amount
    RGBA backgroundColor{32, 32, 32, 0}; ///< fills the whole box

    /// The text, zero-terminated; never null.
    const char* getText() const noexcept;
    bool hasFocus() const noexcept { return hasFocus_; }

    /// Fills each dirty box with the background colour, then writes the text centred on the
    /// element's centre (letter spacing 0.5 px).
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;
    /// Takes the focus; starts a drag (which does nothing).
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    /// Loses the focus.
    void onMouseExit() override;
    /// Without the focus: not used. Otherwise appends the key's character (`getCharFromKey`;
    /// the code 9 of Backspace erases the last byte, a key without a character changes
    /// nothing) and redraws; used.
    bool onKeyDown(Key key) override;

private:
    void appendCodePoint(uint32_t codePoint) noexcept;

    Font* font_ = nullptr;
    float textSize_ = 16.0f;
    bool hasFocus_ = false;
    Vec<char> text_; // always zero-terminated
};

} // namespace tessix
