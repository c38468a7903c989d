#pragma once
/// `UIXYController`: a pad that edits two decimal parameters at once. The point shows the pair
/// (left = 0 .. right = 1 horizontally, bottom = 0 .. top = 1 vertically) inside a travel range
/// kept `margin` pixels from the edges; a click moves it there and a drag follows the pointer,
/// both parameters inside one pair of gestures. Alt sends both to their defaults. It paints
/// the raw layer only: a soft glow, the anti-aliased point, a ghost of where a click would put
/// it while hovered, and a faint wash.
///
/// Threads: input and drawing on the editor's threads (drawing may run on a pool worker); the
/// parameter listener calls may come from any thread and only mark the pad dirty.

#include <span>

#include "tessix/client/params.h"
#include "tessix/gui/element.h"

namespace tavrin
{

/// A two-parameter pad (flags: raw layer). The parameters must outlive it. [ui-thread]
class UIXYController : public tessix::UIElement, public tessix::IParameterListener
{
public:
    /// A pad for `paramX` and `paramY` (not null) and the optional `paramEnable` (null: always
    /// enabled), registered as the listener of each. [ui-thread, allocates]
    UIXYController(tessix::UIContext* context, tessix::FloatParameter* paramX,
                   tessix::FloatParameter* paramY,
                   tessix::BoolParameter* paramEnable = nullptr) noexcept;
    /// Removes the pad from its parameters' listeners. [ui-thread]
    ~UIXYController() override;

    float margin = 4.0f;                       ///< pixels between the edge and the travel range
    tessix::RGBA pointColor{220, 220, 255, 0}; ///< point, glow and ghost colour
    float pointRadius = 3.0f;                  ///< radius of the point, pixels
    float pointOpacity = 0.75f;                ///< the glow uses a fifth of it

    /// The normalized pair that the element point (x, y) stands for, each in [0, 1]. An
    /// element too small to leave a travel range between its margins maps every point to 0.5.
    void pointerToValues(int x, int y, double& valueX, double& valueY) const noexcept;
    /// Where the pair (valueX, valueY) is drawn, in element coordinates, inside the travel
    /// range (its middle when the range is empty).
    void valuesToPoint(double valueX, double valueY, float& px, float& py) const noexcept;
    /// True when 0 <= x <= width and 0 <= y <= height; `radius` takes no part.
    bool containsPoint(int x, int y, int radius) const noexcept;
    /// True without an enable parameter or while it is on. [any-thread]
    bool isEnabled() const noexcept;

    /// Switches the enable parameter on (its own gesture) when it is off, then sets the pair
    /// from the click point, or to both defaults with Alt, inside one gesture on each
    /// parameter; answers `Click::startDrag`.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    /// Opens a gesture on both parameters for the drag.
    void onBeginDrag() override;
    /// Follows the pointer (vertical first), unless Alt is held.
    void onMouseDrag(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    /// Closes the drag's gestures.
    void onStopDrag() override;
    void onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onDrawRaw(tessix::ImageRef<tessix::RGBA> rawMap,
                   std::span<const tessix::box2i> dirtyRects) override;

    /// Marks the pad dirty. [any-thread]
    void onParameterChanged(tessix::Parameter* sender) override;
    void onBeginParameterEdit(tessix::Parameter* sender) override;
    void onEndParameterEdit(tessix::Parameter* sender) override;
    void onBeginParameterHover(tessix::Parameter* sender) override;
    void onEndParameterHover(tessix::Parameter* sender) override;

private:
    void setPair(double valueX, double valueY) noexcept;
    void drawDot(tessix::ImageRef<tessix::RGBA> view, const tessix::box2i& box, float cx, float cy,
                 float opacity, bool glow) const noexcept;

    tessix::FloatParameter* paramX_;
    tessix::FloatParameter* paramY_;
    tessix::BoolParameter* paramEnable_;
    int mouseX_ = 0;
    int mouseY_ = 0;
};

} // namespace tavrin
