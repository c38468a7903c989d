/*
 * Link checking and the text label. isLinkAddress decides which addresses may leave the program,
 * and openLinkAddress hands accepted ones to a page opener. UILabel keeps its own heap copies of
 * the text and the target address, and every setter marks the label dirty before it stores. The
 * text is drawn into the diffuse layer with an alpha from currentTextAlpha, which reads the
 * context's hover and drag state. The enter, exit and drag callbacks only request a redraw, so
 * that alpha change shows up.
 */
#include "tessix/pbrwidgets/label.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tessix/core/browser.h"
#include "tessix/core/heap.h"
#include "tessix/gui/context.h"

namespace tessix
{

namespace
{

/// A malloc'ed copy of `text` (null as empty).
char* copyString(const char* text) noexcept
{
    // Null becomes the empty string, so text_ and targetURL_ always point at a terminated string
    // that drawing and the getters can read.
    if (text == nullptr)
        text = "";
    size_t length = strlen(text);
    auto* copy = static_cast<char*>(safeMalloc(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

bool startsWith(const char* text, const char* prefix) noexcept
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

} // namespace

bool isLinkAddress(const char* url) noexcept
{
    if (url == nullptr)
        return false;
    // The length is counted only up to one more than the limit, so an overlong address is found
    // without scanning further; e.g. a 1025-byte address gives 1025 and is refused.
    size_t length = strnlen(url, kMaxLinkAddressLength + 1);
    if (length > static_cast<size_t>(kMaxLinkAddressLength))
        return false;
    size_t schemeLength;
    if (startsWith(url, "https://"))
        schemeLength = 8;
    else if (startsWith(url, "http://"))
        schemeLength = 7;
    else
        return false;
    return length > schemeLength && isOpenableBrowserAddress(url, length);
}

bool openLinkAddress(const char* url, PageOpener opener) noexcept
{
    if (!isLinkAddress(url))
        return false;
    // Null here means the default opener; the address length is passed along with the pointer.
    if (opener == nullptr)
        opener = openInBrowser;
    return opener(strlen(url), url);
}

UILabel::UILabel(UIContext* context, Font* font, const char* text, uint32_t flags) noexcept
    : UIElement(context, flags)
    , targetURL_(copyString(nullptr))
    , font_(font)
    , text_(copyString(text))
{
}

UILabel::~UILabel()
{
    free(text_);
    free(targetURL_);
}

void UILabel::setFont(Font* font) noexcept
{
    setDirtyWhole(UILayer::byFlags);
    font_ = font;
}

void UILabel::setText(const char* text) noexcept
{
    setDirtyWhole(UILayer::byFlags);
    // Copying before freeing keeps setText(text()) working, since the argument may point into the
    // old buffer.
    char* copy = copyString(text);
    free(text_);
    text_ = copy;
}

void UILabel::setTextSize(float size) noexcept
{
    setDirtyWhole(UILayer::byFlags);
    textSize_ = size;
}

void UILabel::setLetterSpacing(float spacing) noexcept
{
    setDirtyWhole(UILayer::byFlags);
    letterSpacing_ = std::isfinite(spacing) ? spacing : 0.0f;
}

void UILabel::setTextColor(RGBA color) noexcept
{
    setDirtyWhole(UILayer::byFlags);
    textColor_ = color;
}

void UILabel::setTargetURL(const char* url) noexcept
{
    setDirtyWhole(UILayer::byFlags);
    // clickable_ follows whether a URL was given at all, while a refused address is stored as
    // empty, so such a label is still a link but opens nothing.
    clickable_ = url != nullptr;
    char* copy = copyString(isLinkAddress(url) ? url : nullptr);
    free(targetURL_);
    targetURL_ = copy;
}

uint8_t UILabel::currentTextAlpha() const noexcept
{
    int alpha = textColor_.a;
    UIContext* context = getContext();
    // mouseOver is tested first, so a label both hovered and dragged gets +40. E.g. alpha 200
    // gives 240 when hovered, and 255 (280 capped) when only dragged.
    if (clickable_ && context != nullptr)
    {
        if (context->mouseOver == this)
            alpha += 40;
        else if (context->dragged == this)
            alpha += 80;
    }
    return static_cast<uint8_t>(alpha < 255 ? alpha : 255);
}

void UILabel::onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap,
                        ImageRef<RGBA> materialMap, std::span<const box2i> dirtyRects)
{
    (void)depthMap;
    (void)materialMap;
    // !(textSize_ > 0) also catches NaN.
    if (font_ == nullptr || text_[0] == 0 || !(textSize_ > 0.0f) || !std::isfinite(textSize_))
        return;
    RGBA color = textColor_;
    color.a = currentTextAlpha();
    const float centerX = static_cast<float>(getPosition().width()) * 0.5f;
    const float centerY = static_cast<float>(getPosition().height()) * 0.5f;
    for (const box2i& dirty : dirtyRects)
    {
        box2i box = dirty.intersection(diffuseMap.bounds());
        if (box.empty())
            continue;
        ImageRef<RGBA> view = diffuseMap.crop(box);
        // The text is centred on the label's centre, moved into the cropped view's coordinates:
        // for a 100 px wide label and a dirty box starting at x 40, centerX is 50 − 40 = 10.
        fillText(view, *font_, text_, textSize_, letterSpacing_, color,
                 centerX - static_cast<float>(box.min.x), centerY - static_cast<float>(box.min.y),
                 HorizontalAlignment::center, VerticalAlignment::center);
    }
}

Click UILabel::onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate)
{
    (void)x;
    (void)y;
    (void)button;
    (void)isDoubleClick;
    (void)mstate;
    if (!clickable_)
        return Click::unhandled;
    // The result of opening is ignored; the drag starts anyway, so the link stays lit while held.
    openLinkAddress(targetURL_, opener_);
    return Click::startDrag;
}

void UILabel::markIfLink() noexcept
{
    if (clickable_)
        setDirtyWhole(UILayer::byFlags);
}

void UILabel::onBeginDrag()
{
    markIfLink();
}

void UILabel::onStopDrag()
{
    markIfLink();
}

void UILabel::onMouseEnter()
{
    markIfLink();
}

void UILabel::onMouseExit()
{
    markIfLink();
}

} // namespace tessix
