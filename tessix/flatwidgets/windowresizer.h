#pragma once
/// `UIWindowResizer`: the corner grip that resizes the editor by dragging. Each drag step
/// snaps the dragged size to the nearest size the editor allows and, when that differs from the
/// window's size, asks for it (the host first, then the window itself); when neither takes it,
/// the grip flashes in its refusal colour and the editor keeps its size.

#include <cstdint>
#include <span>

#include "tessix/canvas/canvas.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/element.h"

namespace tessix
{

/// The grip element (flags raw and animated): three diagonal stripes towards its bottom-right
/// corner. Created with `mallocNew`, owned by the element tree. [ui-thread]
class UIWindowResizer : public UIElement
{
public:
    explicit UIWindowResizer(UIContext* context) noexcept;

    RGBA diffuseColor{255, 255, 255, 96};            ///< idle
    RGBA diffuseColorHovered{255, 255, 255, 150};    ///< under the pointer
    RGBA diffuseColorDragged{255, 255, 128, 200};    ///< being dragged
    RGBA diffuseColorCannotResize{255, 96, 96, 200}; ///< after a refused resize
    float flashDuration = 1.2f;                      ///< seconds of the refusal colour

    /// Seconds of refusal colour left (0 when not flashing).
    float flashTimeLeft() const noexcept { return flashTimeLeft_; }
    /// The colour the grip draws with now.
    RGBA currentColor() const noexcept;

    /// False when the editor's size rule allows a single size (the grip is then inert);
    /// otherwise the element's rectangle.
    bool contains(int x, int y) override;
    /// Remembers the window size and starts a drag.
    Click onMouseClick(int x, int y, int button, bool isDoubleClick, MouseState mstate) override;
    /// Adds the move to the drag and asks for the nearest allowed size when it changes; a
    /// refusal starts the flash.
    void onMouseDrag(int x, int y, int dx, int dy, MouseState mstate) override;
    /// Counts the flash down by `dt` seconds (never below 0), redrawing while it lasts.
    void onAnimate(double dt, double time) override;
    void onBeginDrag() override;
    void onStopDrag() override;
    void onMouseEnter() override;
    void onMouseExit() override;
    /// Fills the three stripes with `currentColor`, anti-aliased and blended by its alpha.
    void onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects) override;

private:
    Canvas canvas_;
    int32_t sizeBeforeDragW_ = 0;
    int32_t sizeBeforeDragH_ = 0;
    int32_t accumulatedDragX_ = 0;
    int32_t accumulatedDragY_ = 0;
    float flashTimeLeft_ = 0.0f;
};

} // namespace tessix
