#pragma once
/// `UIRawLayer`: a picture laid over the finished, lit image (the raw layer), for overlays
/// such as glass or labels baked into an image. It never takes input: every click passes
/// through to what lies under it.

#include <span>

#include "tessix/graphics/image.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/element.h"

namespace tavrin
{

/// An image blended over the raw layer with its own alpha, stretched to the element.
/// [ui-thread; drawing may run on a pool worker]
class UIRawLayer : public tessix::UIElement
{
public:
    /// An empty layer (flags: raw layer). [ui-thread]
    explicit UIRawLayer(tessix::UIContext* context) noexcept;

    /// Copies `image` as the source (an empty image clears it) and redraws.
    /// [ui-thread, allocates]
    void setImage(tessix::ImageRef<tessix::RGBA> image) noexcept;

    /// Always false: the layer is never hit.
    bool contains(int x, int y) override;
    /// Blends the copy at the element's size (made again when the size changed: a row copy
    /// when the sizes match, else resampled) over each dirty box.
    void onDrawRaw(tessix::ImageRef<tessix::RGBA> rawMap,
                   std::span<const tessix::box2i> dirtyRects) override;

    /// True when a copy at the element's current size is ready (after a draw).
    bool hasScaledCopy() const noexcept
    {
        return scaledValid_ && scaled_.width == getPosition().width() &&
               scaled_.height == getPosition().height();
    }

private:
    bool updateScaledCopy() noexcept;

    tessix::OwnedImage<tessix::RGBA> source_;
    tessix::OwnedImage<tessix::RGBA> scaled_;
    bool scaledValid_ = false;
    // Its own resizer: elements draw on pool workers at the same time.
    tessix::ImageResizer resizer_;
};

} // namespace tavrin
