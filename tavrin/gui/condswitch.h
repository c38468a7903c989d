#pragma once
/// `UICondSwitch`: an on/off switch that is only live while up to two other parameters hold
/// given values (for example "only while Mode is Hard"). Disabled, it is drawn in grey; it can
/// block clicks while disabled, or switch the conditions on when clicked.
///
/// `WidgetConditions` is the condition list that the conditional switch and knob share.
///
/// Threads: as the base switch; condition parameters notify from any thread and only mark the
/// widget dirty. The enabled state is evaluated on the editor's threads.

#include <atomic>
#include <span>

#include "tessix/client/params.h"
#include "tessix/pbrwidgets/onoffswitch.h"

namespace tavrin
{

/// Up to two (parameter, value) conditions of a widget. Not copyable. [ui-thread]
class WidgetConditions
{
public:
    static constexpr int kMaxConditions = 2;

    WidgetConditions() noexcept = default;
    WidgetConditions(const WidgetConditions&) = delete;
    WidgetConditions& operator=(const WidgetConditions&) = delete;

    /// Adds a condition and registers `listener` with `parameter` (not null). A third
    /// condition is a programming error: it stops the process.
    void add(tessix::Parameter* parameter, int value,
             tessix::IParameterListener* listener) noexcept;
    /// Unregisters `listener` from every condition parameter.
    void removeListener(tessix::IParameterListener* listener) noexcept;
    /// True when every condition parameter holds its value (true without conditions).
    /// [any-thread]
    bool holdAll() const noexcept;
    /// Sets every condition parameter that does not hold its value to it, one gesture each.
    void enableAll() noexcept;
    /// True when `parameter` is one of the condition parameters.
    bool involves(const tessix::Parameter* parameter) const noexcept;
    int count() const noexcept { return count_; }

private:
    tessix::Parameter* parameters_[kMaxConditions] = {};
    int values_[kMaxConditions] = {};
    int count_ = 0;
};

/// A conditional on/off switch. The parameters must outlive it. [ui-thread]
class UICondSwitch : public tessix::UIOnOffSwitch
{
public:
    /// A switch of `parameter` without conditions (always enabled). [ui-thread, allocates]
    UICondSwitch(tessix::UIContext* context, tessix::BoolParameter* parameter) noexcept;
    /// Removes it from the condition parameters' listeners (the base removes its own).
    ~UICondSwitch() override;

    tessix::RGBA disabledOffColor{128, 128, 128, 0};
    tessix::RGBA disabledOnColor{128, 128, 128, 0};
    bool blockClicksUnlessEnabled = false; ///< a disabled switch does not contain the pointer
    bool enableOnClick = false;            ///< a click also sets every condition to its value

    /// Enabled only while `parameter` has `value`. At most two conditions: a third stops the
    /// process. [ui-thread, allocates]
    void addCondition(tessix::IntegerParameter* parameter, int value) noexcept;
    /// Enabled only while `parameter` is `value`.
    void addCondition(tessix::BoolParameter* parameter, bool value) noexcept;
    /// True while every condition holds. [any-thread]
    bool isEnabled() const noexcept { return conditions_.holdAll(); }

    bool contains(int x, int y) override;
    /// The base switch's click, then the conditions enabled when `enableOnClick`; answers
    /// `Click::startDrag`.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    /// The base glide, and a redraw when the enabled state changed (always on the first).
    void onAnimate(double dt, double time) override;
    /// Disabled: drawn as the base switch with the two disabled colours, swapped.
    void onDrawPBR(tessix::ImageRef<tessix::RGBA> diffuseMap,
                   tessix::ImageRef<tessix::L16> depthMap,
                   tessix::ImageRef<tessix::RGBA> materialMap,
                   std::span<const tessix::box2i> dirtyRects) override;

private:
    WidgetConditions conditions_;
    std::atomic<int> lastEnabled_{-1}; // -1 unknown, 0 disabled, 1 enabled
};

} // namespace tavrin
