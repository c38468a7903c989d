#pragma once
/// Elements whose drawing is expensive (text, rendered shapes) draw their content once into
/// buffers of their own, each with a coverage mask, and on every frame only blend those
/// buffers into the editor's layers inside the dirty boxes. The content is drawn again only
/// after the element marks itself dirty or when its size changes; a move keeps it.
///
/// Blending, per channel, with the mask value m (0 to 255; 0 leaves the layer untouched):
/// 8-bit layers become (buffer * m + layer * (255 - m) + 127) / 255; the depth layer, with
/// M = m * 257, becomes (buffer * M + layer * (65535 - M) + 32768) >> 16, computed unsigned.

#include <atomic>
#include <span>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// A PBR element drawn through its own diffuse, depth and material buffers and their masks.
/// Subclasses implement `onDrawBufferedPBR`. Marking the element dirty (for any layer, even one
/// it does not draw) asks for its content to be drawn again; the request is taken before the
/// content is drawn, so a mark that arrives from another thread during the drawing is kept for
/// the next frame.
class UIBufferedElementPBR : public UIElement
{
public:
    /// Six empty buffers; nothing to redraw yet. [ui-thread]
    UIBufferedElementPBR(UIContext* context, uint32_t flags) noexcept;

    /// As `UIElement::setDirtyWhole`, and the content is drawn again. [any-thread]
    void setDirtyWhole(UILayer layer = UILayer::byFlags) override;
    /// As `UIElement::setDirty`, and the content is drawn again. [any-thread]
    void setDirty(box2i rect, UILayer layer = UILayer::byFlags) override;
    /// Sizes the buffers to the element (a new size draws the content again), draws the
    /// content when asked to, then blends the buffers over the dirty boxes.
    /// [ui-thread or pool worker]
    void onDrawPBR(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                   std::span<const box2i> dirtyRects) override;

    /// Draws the content into views of the whole element (origin at its top-left corner).
    /// The buffers arrive filled with: masks 0, diffuse (128, 128, 128, 0), depth 15000,
    /// material (128, 255, 128, 255). [ui-thread or pool worker]
    virtual void onDrawBufferedPBR(ImageRef<RGBA> diffuse, ImageRef<L16> depth,
                                   ImageRef<RGBA> material, ImageRef<L8> diffuseOpacity,
                                   ImageRef<L8> depthOpacity, ImageRef<L8> materialOpacity) = 0;

    /// True while a content redraw is pending. [any-thread]
    bool mustBeRedrawn() const noexcept { return mustBeRedrawn_.load(std::memory_order_acquire); }

protected:
    OwnedImage<RGBA> diffuseBuffer;
    OwnedImage<L16> depthBuffer;
    OwnedImage<RGBA> materialBuffer;
    OwnedImage<L8> diffuseOpacity;
    OwnedImage<L8> depthOpacity;
    OwnedImage<L8> materialOpacity;

private:
    void redrawContent() noexcept;

    std::atomic<bool> mustBeRedrawn_{false};
};

/// A raw-layer element drawn through its own buffer and mask. Subclasses implement
/// `onDrawBufferedRaw`; redraw requests work as for `UIBufferedElementPBR`.
class UIBufferedElementRaw : public UIElement
{
public:
    /// Two empty buffers; nothing to redraw yet. [ui-thread]
    UIBufferedElementRaw(UIContext* context, uint32_t flags) noexcept;

    /// As `UIElement::setDirtyWhole`, and the content is drawn again. [any-thread]
    void setDirtyWhole(UILayer layer = UILayer::byFlags) override;
    /// As `UIElement::setDirty`, and the content is drawn again. [any-thread]
    void setDirty(box2i rect, UILayer layer = UILayer::byFlags) override;
    /// As `UIBufferedElementPBR::onDrawPBR`, for the raw layer. [ui-thread or pool worker]
    void onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects) override;

    /// Draws the content into views of the whole element. The buffers arrive filled with:
    /// mask 0, colour (0, 0, 0, 255). [ui-thread or pool worker]
    virtual void onDrawBufferedRaw(ImageRef<RGBA> raw, ImageRef<L8> opacity) = 0;

    /// True while a content redraw is pending. [any-thread]
    bool mustBeRedrawn() const noexcept { return mustBeRedrawn_.load(std::memory_order_acquire); }

protected:
    OwnedImage<RGBA> rawBuffer;
    OwnedImage<L8> opacity;

private:
    std::atomic<bool> mustBeRedrawn_{false};
};

} // namespace tessix
