#pragma once
/// `UIDropdown`: a list of the values of a whole-number parameter on the raw layer. Closed, it
/// shows the current item in its first row; a click there opens it, showing every item; the
/// next click closes it, choosing the row it landed on. Each row shows a background, the
/// item's part of an item picture and the item's label. The keyboard works it too: Enter,
/// Space or Down opens it, Up and Down move the highlight, Enter or Space choose, Escape
/// closes.
///
/// Threads: input and drawing on the editor's threads (the content may be drawn on a pool
/// worker); the parameter listener calls may come from any thread and only mark it dirty.

#include <atomic>
#include <span>

#include "tessix/client/params.h"
#include "tessix/graphics/font.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/bufferedelement.h"

namespace tavrin
{

/// A drop-down list for an `IntegerParameter` (flags: raw layer). The parameter and the font
/// must outlive it. [ui-thread]
class UIDropdown : public tessix::UIBufferedElementRaw, public tessix::IParameterListener
{
public:
    /// A closed list for `parameter` (not null), labels drawn with `font` (may be null: no
    /// labels), registered as the parameter's listener. [ui-thread, allocates]
    UIDropdown(tessix::UIContext* context, tessix::IntegerParameter* parameter,
               tessix::Font* font) noexcept;
    /// Removes it from the parameter's listeners. [ui-thread]
    ~UIDropdown() override;

    tessix::RGBA rowColor{13, 10, 7, 240};
    tessix::RGBA rowColorHovered{145, 127, 104, 240};
    tessix::RGBA rowColorCurrent{100, 87, 68, 240};
    bool showLabels = true;
    float textSize = 13.0f;
    tessix::RGBA textColor{210, 210, 210, 230};

    /// Copies the item picture: a strip of every item from top to bottom, stretched over the
    /// rows (an empty image clears it). [ui-thread, allocates]
    void setImage(tessix::ImageRef<tessix::RGBA> strip) noexcept;

    /// Number of rows (max - min + 1).
    long long rowCount() const noexcept;
    /// Row height: element height / rows (integer division); 0 when the rows do not fit,
    /// which leaves the list inert.
    int rowHeight() const noexcept;
    bool isOpen() const noexcept { return open_.load(std::memory_order_acquire); }
    /// The highlighted row (pointer or keyboard), -1 for none.
    int highlightedRow() const noexcept { return highlighted_.load(std::memory_order_acquire); }

    /// Closed: a click on the first row opens the list (Alt: sets the default instead); other
    /// rows are unhandled. Open: Alt sets the default, a click on a row chooses it; every
    /// click closes the list.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    void onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    void onMouseExit() override;
    /// Losing the focus closes the list.
    void onFocusExit() override;
    bool onKeyDown(tessix::Key key) override;
    void onDrawBufferedRaw(tessix::ImageRef<tessix::RGBA> raw,
                           tessix::ImageRef<tessix::L8> opacity) override;

    /// Marks it dirty. [any-thread]
    void onParameterChanged(tessix::Parameter* sender) override;
    void onBeginParameterEdit(tessix::Parameter* sender) override;
    void onEndParameterEdit(tessix::Parameter* sender) override;
    void onBeginParameterHover(tessix::Parameter* sender) override;
    void onEndParameterHover(tessix::Parameter* sender) override;

private:
    void setOpen(bool open) noexcept;
    void choose(int row) noexcept;
    void drawRow(tessix::ImageRef<tessix::RGBA> raw, tessix::ImageRef<tessix::L8> opacity, int row,
                 int item, int current) noexcept;
    bool updateScaledStrip(int width, int height) noexcept;

    tessix::IntegerParameter* parameter_;
    tessix::Font* font_;
    std::atomic<bool> open_{false};
    std::atomic<int> highlighted_{-1};
    tessix::OwnedImage<tessix::RGBA> strip_;
    tessix::OwnedImage<tessix::RGBA> scaledStrip_;
    bool scaledValid_ = false;
    tessix::ImageResizer resizer_; // its own: content is drawn on pool workers
};

} // namespace tavrin
