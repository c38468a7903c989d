#pragma once
/// `UILogo`: the maker's logo painted into the diffuse layer, glowing while hovered or pressed;
/// a click opens the maker's web page.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tessix/graphics/image.h"
#include "tessix/gui/element.h"
#include "tessix/pbrwidgets/label.h"

namespace tessix
{

/// The logo element (flags PBR and animated). Created with `mallocNew`, owned by the element
/// tree. [ui-thread]
class UILogo : public UIElement
{
public:
    /// Decodes the logo from encoded image bytes (PNG, QOI or JPEG; the caller's bytes are
    /// not kept). Bytes that fail to decode give a logo that draws nothing. [allocates]
    UILogo(UIContext* context, const void* imageData, size_t imageLength) noexcept;
    ~UILogo() override;

    /// The page a click opens (copied). An address that `isLinkAddress` refuses, or null,
    /// leaves no page: clicks then open nothing. [allocates]
    void setTargetURL(const char* url) noexcept;
    /// The page a click opens; never null, empty when none.
    const char* targetURL() const noexcept { return targetURL_; }
    /// Emissive amount at full glow (the editor uses 60).
    void setEmissiveHovered(uint8_t amount) noexcept { emissiveHovered_ = amount; }
    /// Replaces the page opener (null: `openInBrowser`).
    void setPageOpener(PageOpener opener) noexcept { opener_ = opener; }
    /// 0 (idle) to 1 (hovered or pressed), gliding with a time constant of 1/30 s.
    float glow() const noexcept { return glow_; }
    /// The decoded logo (0 x 0 when the bytes failed to decode).
    const OwnedImage<RGBA>& logoImage() const noexcept { return *logoImage_; }

    /// Resizes the logo to the element's size through the context's shared resizer.
    void reflow() override;
    void onAnimate(double dt, double time) override;
    /// Blends the logo over the diffuse layer by its own alpha, then sets the emissive amount
    /// from the glow. Depth and material are left as they are.
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;
    /// Opens the page and starts a drag, so the logo glows while the button is held.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;

private:
    char* targetURL_ = nullptr;
    float animationTimeConstant_ = 30.0f;
    uint8_t emissiveBase_ = 0;
    uint8_t emissiveHovered_ = 40;
    uint8_t emissiveIdle_ = 0;
    float glow_ = 0.0f;
    OwnedImage<RGBA>* logoImage_ = nullptr;
    OwnedImage<RGBA> resizedLogo_;
    PageOpener opener_ = nullptr;
};

} // namespace tessix
