#pragma once
/// `UIClickableValue`: a small dot or square that sets a parameter to a stored value when
/// clicked (the editor's pitch-shift shortcuts around the Pitch Shift knob).

#include <cstdint>
#include <span>

#include "tessix/client/params.h"
#include "tessix/graphics/color.h"
#include "tessix/gui/element.h"

namespace tavrin
{

/// What a clickable value draws.
enum class ClickableShape : int32_t
{
    disc = 0,
    square = 1,
};

/// A shortcut to one value of a `FloatParameter` (flags PBR only, z-order 1). The parameter
/// must outlive it. [ui-thread]
class UIClickableValue : public tessix::UIElement
{
public:
    /// A disc of radius 3 that sets `parameter` (not null) to `value` (plain units).
    UIClickableValue(tessix::UIContext* context, tessix::FloatParameter* parameter,
                     float value) noexcept;

    void setDiffuseColor(tessix::RGBA color) noexcept { diffuseColor_ = color; }
    void setDiffuseColorHovered(tessix::RGBA color) noexcept { diffuseColorHovered_ = color; }
    /// Radius in pixels (the editor scales 2.7 with its size); 0 or less draws nothing.
    void setRadius(float radius) noexcept;
    float radius() const noexcept { return radius_; }
    /// Opacity 0 .. 1.
    void setAlpha(float alpha) noexcept { alpha_ = alpha; }
    void setOnlyShowWhenHovered(bool only) noexcept { onlyShowWhenHovered_ = only; }
    void setShape(ClickableShape shape) noexcept { shape_ = shape; }
    float value() const noexcept { return value_; }

    /// One complete gesture: begin, the parameter set to the stored value (clamped to its
    /// range, landing on that exact plain value where the mapping allows), the host and the
    /// listeners told, end. Any button; answers `Click::startDrag`. A stored value that is not
    /// a number changes nothing.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    /// Paints the dot or square into the diffuse layer, centred in the element.
    void onDrawPBR(tessix::ImageRef<tessix::RGBA> diffuseMap, tessix::ImageRef<tessix::L16> depthMap,
                   tessix::ImageRef<tessix::RGBA> materialMap,
                   std::span<const tessix::box2i> dirtyRects) override;

private:
    bool isHovered() const noexcept;
    void drawDisc(tessix::ImageRef<tessix::RGBA> diffuse, const tessix::box2i& box,
                  tessix::RGBA color) const noexcept;

    tessix::RGBA diffuseColor_{80, 80, 80, 0};
    tessix::RGBA diffuseColorHovered_{80, 255, 80, 100};
    float radius_ = 3.0f;
    float alpha_ = 1.0f;
    bool onlyShowWhenHovered_ = false;
    ClickableShape shape_ = ClickableShape::disc;
    tessix::FloatParameter* parameter_;
    float value_;
};

/// The normalized value of `parameter` whose plain value is exactly `plain` (clamped to the
/// range) when some double maps there, else the nearest the mapping gives. [any-thread]
double normalizedForExactValue(const tessix::FloatParameter& parameter, double plain) noexcept;

} // namespace tavrin
