#pragma once
/// `UILabel`: a line of text written into the diffuse layer of the lit image, optionally a link
/// that opens a web page. The text carries no depth or material of its own: its alpha is the
/// emissive amount, so a label glows rather than sits on the panel, and a link glows brighter
/// while hovered or pressed.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tessix/graphics/color.h"
#include "tessix/graphics/font.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// Longest link address a label or the logo keeps, in bytes (longer ones are refused).
constexpr int kMaxLinkAddressLength = 1024;

/// True when `url` is an address a link may open: "http://" or "https://" followed by at least
/// one byte, at most `kMaxLinkAddressLength` bytes, no control character. Anything else (a
/// file path, another scheme, an option-looking text) is refused, so a click never hands the
/// desktop something it would run. Null is refused. [any-thread]
bool isLinkAddress(const char* url) noexcept;

/// How a link opens a page: `openInBrowser` (tessix/core/browser.h), which starts the
/// desktop's opener without a shell; tests put a recorder in its place.
using PageOpener = bool (*)(size_t length, const char* url) noexcept;

/// Hands `url` to `opener` (null: `openInBrowser`) when `isLinkAddress` accepts it; does not
/// wait. True when the opener was started. [ui-thread]
bool openLinkAddress(const char* url, PageOpener opener = nullptr) noexcept;

/// A text label. Created with `mallocNew`, owned by the element tree. The font is not owned and
/// must outlive the label. Draws nothing without a font or text. [ui-thread]
class UILabel : public UIElement
{
public:
    /// A non-clickable label drawing `text` (copied; null is empty) with `font` (may be null
    /// until `setFont`): size 16 px, no letter spacing, colour (0, 0, 0, 0). Flags: PBR only
    /// unless others are given.
    UILabel(UIContext* context, Font* font, const char* text,
            uint32_t flags = UIElement::drawsPBRFlag) noexcept;
    ~UILabel() override;

    Font* font() const noexcept { return font_; }
    /// The text, zero-terminated; never null.
    const char* text() const noexcept { return text_; }
    float textSize() const noexcept { return textSize_; }
    float letterSpacing() const noexcept { return letterSpacing_; }
    RGBA textColor() const noexcept { return textColor_; }
    bool clickable() const noexcept { return clickable_; }
    /// The address a click opens; never null, empty when none.
    const char* targetURL() const noexcept { return targetURL_; }

    // Each setter marks the whole label dirty before it stores, so the old text is erased too.
    void setFont(Font* font) noexcept;
    /// Copies the text (null is empty). [allocates]
    void setText(const char* text) noexcept;
    /// Pixels; a value that is not finite and positive draws nothing.
    void setTextSize(float size) noexcept;
    /// Extra pixels after each character; non-finite counts as 0.
    void setLetterSpacing(float spacing) noexcept;
    void setTextColor(RGBA color) noexcept;
    /// Makes the label a link to `url` (copied) or, with null, a plain label again. An address
    /// that `isLinkAddress` refuses is stored as empty: the link then opens nothing.
    /// [allocates]
    void setTargetURL(const char* url) noexcept;

    /// Writes the text, centred on the label's centre, into the diffuse layer of each dirty
    /// box: colour of `textColor` with its alpha raised by 40 while the link is hovered, or by
    /// 80 while it is pressed (capped at 255). Depth and material are left as they are.
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;
    /// A link opens its address and starts a drag (so it stays lit while held); a plain label
    /// answers `Click::unhandled`.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    void onBeginDrag() override;
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;

    /// The alpha the text is drawn with now (see `onDrawPBR`).
    uint8_t currentTextAlpha() const noexcept;
    /// Replaces the page opener (null: `openInBrowser`).
    void setPageOpener(PageOpener opener) noexcept { opener_ = opener; }

private:
    void markIfLink() noexcept;

    bool clickable_ = false;
    char* targetURL_ = nullptr;
    Font* font_ = nullptr;
    char* text_ = nullptr;
    float textSize_ = 16.0f;
    float letterSpacing_ = 0.0f;
    RGBA textColor_{0, 0, 0, 0};
    PageOpener opener_ = nullptr;
};

} // namespace tessix
