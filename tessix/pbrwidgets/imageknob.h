#pragma once
/// `UIImageKnob`: a lit knob drawn from artwork instead of shapes. One source image holds five
/// square frames side by side: coverage (red channel), colour, depth (brightness), material,
/// and a fifth one that is not used. The knob's body is the artwork rotated about the element
/// centre with the value; input, the trail and the press glide are those of `UIKnob`.
///
/// Threads: as `UIKnob` (tessix/pbrwidgets/knob.h).

#include <cstdint>
#include <span>

#include "tessix/graphics/image.h"
#include "tessix/graphics/mipmap.h"
#include "tessix/graphics/resizer.h"
#include "tessix/pbrwidgets/knob.h"

namespace tessix
{

/// A knob drawn from an image. Create with `mallocNew` and hand to a parent with
/// `appendChild`; the parameter must outlive it.
class UIImageKnob : public UIKnob
{
public:
    /// Emissive amount added to the colour layer's alpha while the pointer is over the body.
    static constexpr uint8_t kHoverGlow = 30;

    /// A knob of `parameter` (as `UIKnob`) drawn from `source` (copied): frames of side
    /// `source.w / 5` side by side from the left. A source narrower than 5 pixels, or whose
    /// frames do not fit its height, draws no body. [ui-thread, allocates]
    UIImageKnob(UIContext* context, Parameter* parameter, ImageRef<RGBA> source) noexcept;

    bool drawsDiffuse = true;  ///< blend the colour layer into the diffuse layer
    bool drawsMaterial = true; ///< blend the material layer into the material layer
    bool drawsDepth = true;    ///< blend the depth layer into the depth layer

    /// Rebuilds the four element-sized layers from the source's frames.
    void reflow() override;
    /// For each pixel of each dirty box: the layers' point that the pixel shows once rotated
    /// by the value angle plus pi / 2 about the element centre; where its coverage is
    /// positive, colour, material and depth are blended in with that coverage.
    void drawKnob(ImageRef<RGBA> diffuseMap, ImageRef<L16> depthMap, ImageRef<RGBA> materialMap,
                  std::span<const box2i> dirtyRects) override;

    /// True when the layers match the element's size and can be drawn.
    bool hasLayers() const noexcept { return layersReady_; }

private:
    bool buildLayers(int32_t w, int32_t h) noexcept;
    void drawBox(ImageRef<RGBA> diffuse, ImageRef<L16> depth, ImageRef<RGBA> material,
                 const box2i& box) noexcept;

    OwnedImage<RGBA> source_;
    int32_t frameSize_ = 0;
    Mipmap<L16> coverage_;
    Mipmap<L16> depth_;
    Mipmap<RGBA> color_;
    Mipmap<RGBA> material_;
    ImageResizer resizer_;
    bool layersReady_ = false;
};

} // namespace tessix
