#pragma once
/// `UIRadioButtonSet`: one lit round button per value of a whole-number parameter, stacked top
/// to bottom (minimum at the top). Clicking an item selects its value; the selected item's
/// light glows up through a short glide while the others fade.
///
/// Threads: input, animation and drawing on the editor's threads (drawing may run on a pool
/// worker); the parameter listener calls may come from any thread and only mark the set dirty.

#include <cstdint>
#include <span>

#include "tessix/client/params.h"
#include "tessix/core/vec.h"
#include "tessix/gui/element.h"

namespace tavrin
{

/// A column of radio buttons for an `IntegerParameter` (flags: PBR layers, animated). The
/// parameter must outlive it. [ui-thread]
class UIRadioButtonSet : public tessix::UIElement, public tessix::IParameterListener
{
public:
    /// Longest list that gets a glow per item; further items are drawn unlit.
    static constexpr int kMaxGlowingItems = 1024;

    /// A set for `parameter` (not null), registered as its listener. [ui-thread, allocates]
    UIRadioButtonSet(tessix::UIContext* context, tessix::IntegerParameter* parameter) noexcept;
    /// Removes the set from the parameter's listeners. [ui-thread]
    ~UIRadioButtonSet() override;

    tessix::RGBA lightColor{200, 230, 255, 0};   ///< inner disc; its emissive follows the glow
    tessix::RGBA outlineColor{120, 135, 148, 0}; ///< outer disc
    float radius = 5.0f;                         ///< outer disc radius, pixels

    /// Items: max - min + 1. [any-thread]
    long long itemCount() const noexcept;
    /// Height of one item: element height / item count (integer division); 0 when the items
    /// do not fit, which leaves the set inert.
    int itemHeight() const noexcept;
    /// The glow of item `index` (0 .. 1); 0 outside the list.
    float glow(int index) const noexcept;

    /// Selects the item under the pointer (one gesture) and answers `Click::startDrag`; a click
    /// below the last item is unhandled.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    void onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    void onMouseExit() override;
    /// Glides the glows: the selected item's towards 1, the others towards 0.
    void onAnimate(double dt, double time) override;
    void onDrawPBR(tessix::ImageRef<tessix::RGBA> diffuseMap,
                   tessix::ImageRef<tessix::L16> depthMap,
                   tessix::ImageRef<tessix::RGBA> materialMap,
                   std::span<const tessix::box2i> dirtyRects) override;

    /// Marks the set dirty. [any-thread]
    void onParameterChanged(tessix::Parameter* sender) override;
    void onBeginParameterEdit(tessix::Parameter* sender) override;
    void onEndParameterEdit(tessix::Parameter* sender) override;
    void onBeginParameterHover(tessix::Parameter* sender) override;
    void onEndParameterHover(tessix::Parameter* sender) override;

private:
    int hoveredItem() const noexcept;
    void drawItem(tessix::ImageRef<tessix::RGBA> diffuse, tessix::ImageRef<tessix::L16> depth,
                  tessix::ImageRef<tessix::RGBA> material, const tessix::box2i& box, int index,
                  bool hoverLit) const noexcept;

    tessix::IntegerParameter* parameter_;
    tessix::Vec<float> glows_;
    int mouseY_ = -1;
};

} // namespace tavrin
