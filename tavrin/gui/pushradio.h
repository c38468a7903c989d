#pragma once
/// `UIPushRadio`: a set of push buttons drawn into the lit background, of which exactly one is
/// down: the button of the current value of a whole-number or on/off parameter. The selected
/// button sinks (its depth lowered) and glows; the hovered one glows a little. With two
/// buttons, clicking the selected one selects the other, so the pair works as a toggle.
///
/// Threads: input, animation and drawing on the editor's threads (drawing may run on a pool
/// worker); the parameter listener calls may come from any thread and only mark it dirty.

#include <span>

#include "tessix/client/params.h"
#include "tessix/core/vec.h"
#include "tessix/gui/element.h"

namespace tavrin
{

/// Push buttons for an `IntegerParameter` (button i = min + i) or a `BoolParameter` (button 0
/// = off, any other = on). Flags: PBR layers, animated. The parameters must outlive it.
/// Binding to another kind of parameter does not compile. [ui-thread]
class UIPushRadio : public tessix::UIElement, public tessix::IParameterListener
{
public:
    static constexpr uint8_t kHoverEmissive = 20;    ///< hovered, unselected button
    static constexpr uint8_t kSelectedEmissive = 60; ///< selected button, while enabled
    static constexpr float kPressDepth = 40000.0f;   ///< how far a fully pressed button sinks
    static constexpr float kPressRate = 30.0f;       ///< press glide, per second

    /// Buttons for `parameter` (not null); `enable` (may be null) is switched on by a click
    /// and, while off, keeps the selected button from glowing. Registered as listener of
    /// both. No buttons until `setButtonsPositions`. [ui-thread, allocates]
    UIPushRadio(tessix::UIContext* context, tessix::IntegerParameter* parameter,
                tessix::BoolParameter* enable = nullptr) noexcept;
    UIPushRadio(tessix::UIContext* context, tessix::BoolParameter* parameter,
                tessix::BoolParameter* enable = nullptr) noexcept;
    /// Removes it from its parameters' listeners. [ui-thread]
    ~UIPushRadio() override;

    /// Sets the buttons' boxes (element coordinates); they are kept clamped to the element.
    /// [ui-thread, allocates]
    void setButtonsPositions(std::span<const tessix::box2i> positions) noexcept;
    /// Clamps the stored boxes to the element's current size. Called by `reflow`.
    void updateButtonsPositionClamped() noexcept;
    /// Number of buttons.
    int buttonCount() const noexcept { return static_cast<int>(positions_.length()); }
    /// The clamped box of button `index`.
    tessix::box2i buttonPosition(int index) const noexcept;
    /// The index of the button of the current value (-1 when it has none). [any-thread]
    int selectedButton() const noexcept;
    /// The button under the pointer, or -1.
    int hoveredButton() const noexcept { return hovered_; }
    /// The press animation of button `index` (0 up .. 1 down); 0 outside the list.
    float pressLevel(int index) const noexcept;
    /// Tracks the hovered button under element point (x, y), redrawing the old and new one.
    void updateMouse(int x, int y) noexcept;
    /// Marks button `index`'s box dirty; nothing for -1 or an index outside the list.
    void setDirtyButton(int index) noexcept;

    void reflow() override;
    /// A click on a button selects it (Alt: the default; the selected one of exactly two
    /// selects the other), in one gesture, after switching `enable` on; answers
    /// `Click::startDrag`. A click outside every button is unhandled.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    void onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    void onMouseExit() override;
    void onAnimate(double dt, double time) override;
    /// Sinks each button by its press level and sets the glow (diffuse alpha) of the selected
    /// and the hovered button; depth stops at 0.
    void onDrawPBR(tessix::ImageRef<tessix::RGBA> diffuseMap,
                   tessix::ImageRef<tessix::L16> depthMap,
                   tessix::ImageRef<tessix::RGBA> materialMap,
                   std::span<const tessix::box2i> dirtyRects) override;

    /// Marks it dirty. [any-thread]
    void onParameterChanged(tessix::Parameter* sender) override;
    void onBeginParameterEdit(tessix::Parameter* sender) override;
    void onEndParameterEdit(tessix::Parameter* sender) override;
    void onBeginParameterHover(tessix::Parameter* sender) override;
    void onEndParameterHover(tessix::Parameter* sender) override;

private:
    int buttonAt(int x, int y) const noexcept;

    tessix::Parameter* parameter_;
    tessix::IntegerParameter* integer_ = nullptr;
    tessix::BoolParameter* enable_;
    tessix::Vec<tessix::box2i> requested_;
    tessix::Vec<tessix::box2i> positions_;
    tessix::Vec<float> press_;
    int hovered_ = -1;
};

} // namespace tavrin
