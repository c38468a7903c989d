#pragma once
/// `UICondKnob`: a knob that is only live while up to two other parameters hold given values.
/// Disabled, it is greyed (body darkened, trail and LED colours turned grey) or drawn with
/// alternate colours; it can block clicks while disabled, or switch the conditions on when a
/// drag starts on it.
///
/// Threads: as the base knob; condition parameters notify from any thread and only mark the
/// knob dirty. The enabled state is evaluated on the editor's threads.

#include <atomic>
#include <span>

#include "tavrin/gui/condswitch.h"
#include "tessix/client/params.h"
#include "tessix/pbrwidgets/knob.h"

namespace tavrin
{

/// A conditional knob. The parameters must outlive it. [ui-thread]
class UICondKnob : public tessix::UIKnob
{
public:
    /// A knob of `parameter` without conditions (always enabled). [ui-thread, allocates]
    UICondKnob(tessix::UIContext* context, tessix::Parameter* parameter) noexcept;
    /// Removes it from the condition parameters' listeners (the base removes its own).
    ~UICondKnob() override;

    bool greyWhenDisabled = true; ///< grey the knob's own colours; else the ones below
    tessix::RGBA disabledLedColor{128, 128, 128, 0};
    tessix::RGBA disabledTrailOnColor{128, 128, 128, 0};
    tessix::RGBA disabledTrailOffColor{128, 128, 128, 0};
    tessix::RGBA disabledTrailBelowBaseColor{128, 128, 128, 0};
    tessix::RGBA disabledBodyColor{128, 128, 128, 0};
    bool blockClicksUnlessEnabled = false; ///< a disabled knob does not contain the pointer
    bool enableOnClick = false;            ///< a drag start also sets the conditions

    /// Enabled only while `parameter` has `value`. At most two conditions: a third stops the
    /// process. [ui-thread, allocates]
    void addCondition(tessix::IntegerParameter* parameter, int value) noexcept;
    /// Enabled only while `parameter` is `value`.
    void addCondition(tessix::BoolParameter* parameter, bool value) noexcept;
    /// True while every condition holds. [any-thread]
    bool isEnabled() const noexcept { return conditions_.holdAll(); }

    /// The grey of a colour: (R + G + B + 1) / 4 in each colour channel, alpha kept.
    static tessix::RGBA greyOf(tessix::RGBA c) noexcept;

    bool contains(int x, int y) override;
    /// The base knob's click; when it starts a drag and `enableOnClick` is set, the conditions
    /// are set to their values.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    /// The base glide, and a redraw when the enabled state changed (always on the first).
    void onAnimate(double dt, double time) override;
    /// The base knob; disabled, greyed (body darkened to 0.9, LED, LED material and trail
    /// colours turned grey) or in the alternate colours, which are restored afterwards.
    void onDrawPBR(tessix::ImageRef<tessix::RGBA> diffuseMap,
                   tessix::ImageRef<tessix::L16> depthMap,
                   tessix::ImageRef<tessix::RGBA> materialMap,
                   std::span<const tessix::box2i> dirtyRects) override;

private:
    WidgetConditions conditions_;
    std::atomic<int> lastEnabled_{-1}; // -1 unknown, 0 disabled, 1 enabled
};

} // namespace tavrin
