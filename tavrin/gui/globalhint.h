#pragma once
/// `UIGlobalHint`: one line of text on the raw layer that names the parameter the user touched
/// last and its value ("Pitch Shift = 2.00 st"), shown for a few seconds after each change (or
/// hover, when asked), with the line of the parameter changed before it while that one is
/// still being edited. It can also show an error message in its own colour for a given time.
///
/// Threads: parameter notifications may arrive on any thread (the audio thread included): they
/// only hand the parameter over through an atomic and mark the hint dirty. The next animation
/// tick builds the text under the hint's own mutex and restarts the timer; drawing copies the
/// text under the same mutex.

#include <atomic>
#include <cstdint>
#include <span>

#include "tessix/client/params.h"
#include "tessix/core/map.h"
#include "tessix/core/sync.h"
#include "tessix/graphics/font.h"
#include "tessix/gui/element.h"

namespace tavrin
{

/// The hint line (flags: raw layer, animated). The font and every parameter given must outlive
/// it. [ui-thread unless stated]
class UIGlobalHint : public tessix::UIElement, public tessix::IParameterListener
{
public:
    static constexpr int kMaxValueText = 255; ///< characters of a value's text that are kept
    static constexpr int kMaxErrorText = 256; ///< characters of an error message that are kept
    static constexpr double kHintSeconds = 4.0;

    /// A hint drawn with `font` (may be null: nothing is drawn). [ui-thread]
    UIGlobalHint(tessix::UIContext* context, tessix::Font* font) noexcept;
    /// Removes the hint from every parameter's listeners. [ui-thread]
    ~UIGlobalHint() override;

    tessix::RGBA textColor{200, 200, 210, 200};
    tessix::RGBA errorColor{200, 100, 100, 200};
    float textSize = 15.0f;
    bool showOnChange = true; ///< a value change shows the hint
    bool showOnHover = false; ///< hovering a widget of the parameter shows the hint

    /// Listens to `parameter` (not null; a second call for the same one does nothing).
    /// [ui-thread, allocates]
    void addParameter(tessix::Parameter* parameter) noexcept;
    /// Shows up to 256 characters of `text` (null: empty) in the error colour for
    /// `milliseconds`, in place of the hint; 0 or less shows nothing. [ui-thread]
    void displayErrorMessage(const char* text, int milliseconds) noexcept;

    /// What is shown: 0 nothing, 1 the hint, 2 the error message (as of the last tick).
    int shownKind() const noexcept { return shown_.load(std::memory_order_acquire); }
    /// Copies the hint line as of the last tick (zero-terminated within `size` bytes).
    /// [any-thread]
    void copyHintText(char* buffer, int size) noexcept;

    /// Builds the line of a parameter shown since the last tick, restarts the timers asked for
    /// and redraws when what is shown changes.
    void onAnimate(double dt, double time) override;
    void onDrawRaw(tessix::ImageRef<tessix::RGBA> rawMap,
                   std::span<const tessix::box2i> dirtyRects) override;

    /// Shows the changed parameter's line, when `showOnChange`. [any-thread]
    void onParameterChanged(tessix::Parameter* sender) override;
    void onBeginParameterEdit(tessix::Parameter* sender) override;
    void onEndParameterEdit(tessix::Parameter* sender) override;
    /// Shows the hovered parameter's line, when `showOnHover`. [any-thread]
    void onBeginParameterHover(tessix::Parameter* sender) override;
    void onEndParameterHover(tessix::Parameter* sender) override;

private:
    static constexpr int kLineBytes = 3 * (kMaxValueText + 160);

    void showParameter(tessix::Parameter* sender) noexcept;
    void buildHint(tessix::Parameter* sender) noexcept;
    static int formatLine(tessix::Parameter* p, char* out, int size) noexcept;

    tessix::Font* font_;
    tessix::Map<tessix::Parameter*, int> parameters_;
    tessix::UncheckedMutex mutex_; // guards the texts and the last parameters
    tessix::Parameter* last_ = nullptr;
    tessix::Parameter* previous_ = nullptr;
    char hint_[kLineBytes] = {};
    char error_[kMaxErrorText + 1] = {};
    std::atomic<tessix::Parameter*> pending_{nullptr}; // shown since the last tick
    std::atomic<int> errorRequestMs_{0};
    std::atomic<int> shown_{0};
    double hintEnd_ = -1.0;
    double errorEnd_ = -1.0;
};

} // namespace tavrin
