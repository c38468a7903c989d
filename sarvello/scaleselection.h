#pragma once
/// `UIScaleSelectionControl`: sets the twelve "Allow" switches to a major or natural minor
/// scale on a chosen root in two clicks. Closed, it is a small icon tab left of the keyboard;
/// a click opens a dark pop-up over the keyboard with twelve note buttons laid out like a
/// keyboard and the buttons "Major" and "Minor". As soon as both a root and a scale are chosen
/// the twelve switches are written, one gesture each, in parameter order from the root; the
/// choice can change freely until the pop-up closes, which happens when the control loses the
/// keyboard focus (the switches keep what was written).
///
/// Geometry is designed for 262 x 119 pixels and scales with the element's height. It draws
/// on the raw layer with its own canvas and the editor's text font. Editor threads only: it is
/// not a parameter listener, it only writes the switches.

#include <cstdint>
#include <span>

#include "tessix/canvas/canvas.h"
#include "tessix/client/params.h"
#include "tessix/graphics/font.h"
#include "tessix/gui/element.h"

namespace sarvello
{

/// The editor's scale selector. Created with `mallocNew` and owned by the element tree.
class UIScaleSelectionControl : public tessix::UIElement
{
public:
    static constexpr int kNumNotes = 12;
    static constexpr int kDesignWidth = 262;
    static constexpr int kDesignHeight = 119;
    static constexpr int kMajor = 0;
    static constexpr int kMinor = 1;

    /// Steps from the root that each scale allows (1 = allowed).
    static constexpr uint8_t kMajorScale[kNumNotes] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
    static constexpr uint8_t kMinorScale[kNumNotes] = {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};

    /// A control of `context` for the twelve "Allow" switches (`BoolParameter`s) in note
    /// order, drawing its labels with `font`; the switches and the font must outlive it and
    /// are not owned. A missing switch or a parameter of another kind stops the process (a
    /// wiring fault of the editor, never host input). Raw layer only. [ui-thread]
    UIScaleSelectionControl(tessix::UIContext* context,
                            std::span<tessix::Parameter* const, kNumNotes> allow,
                            tessix::Font& font) noexcept;
    ~UIScaleSelectionControl() override;

    /// Opens or closes the pop-up; closing forgets the root, the scale and the hover. Marks
    /// the control dirty once when something changed, never otherwise. [ui-thread]
    void setOpened(bool opened) noexcept;
    /// Chooses root n (0 = C .. 11 = B); choosing the chosen root again deselects it, and -1
    /// deselects. Marks the control dirty once when the choice changed; with a scale chosen
    /// too, writes the twelve switches. Other values are ignored. [ui-thread]
    void setSelectedNote(int note) noexcept;
    /// The same for the scale (`kMajor` or `kMinor`). [ui-thread]
    void setSelectedScale(int scale) noexcept;

    bool isOpened() const noexcept { return opened_; }
    int selectedNote() const noexcept { return selectedNote_; }
    int selectedScale() const noexcept { return selectedScale_; }
    int hoveredNote() const noexcept { return hoveredNote_; }
    int hoveredScale() const noexcept { return hoveredScale_; }
    /// Note button k's box in element coordinates (empty for k outside 0..11). [ui-thread]
    tessix::box2i noteButton(int note) const noexcept;
    tessix::box2i majorButton() const noexcept { return majorButton_; }
    tessix::box2i minorButton() const noexcept { return minorButton_; }
    /// The tab that opens the pop-up: (0, 77)-(20, 101) in design units. [ui-thread]
    tessix::box2i tabBox() const noexcept;

    // UIElement. [ui-thread]
    void reflow() override;
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    void onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    void onFocusExit() override;
    /// Closed, only the tab belongs to the control, so clicks on the rest reach the keyboard
    /// below; opened, the whole element does.
    bool contains(int x, int y) override;
    void onDrawRaw(tessix::ImageRef<tessix::RGBA> rawMap,
                   std::span<const tessix::box2i> dirtyRects) override;

    static constexpr tessix::RGBA kIconColor{60, 60, 60, 255};
    static constexpr tessix::RGBA kIconHoverColor{92, 197, 197, 255};
    static constexpr tessix::RGBA kButtonHoverColor{145, 70, 87, 255};
    static constexpr tessix::RGBA kTextColor{235, 241, 240, 255};
    static constexpr tessix::RGBA kButtonSelectedColor{0, 83, 83, 255};
    static constexpr tessix::RGBA kPopupColor{18, 28, 31, 255};
    static constexpr tessix::RGBA kButtonColor{29, 45, 50, 255};

private:
    void loadScale() noexcept;
    void drawIcon(tessix::RGBA color) noexcept;
    void drawButton(tessix::ImageRef<tessix::RGBA>& view, const tessix::box2i& dirty,
                    const tessix::box2i& button, const char* label, tessix::RGBA fill) noexcept;
    int noteAt(int x, int y) const noexcept;
    int scaleAt(int x, int y) const noexcept;

    bool opened_ = false;
    int hoveredNote_ = -1;
    int selectedNote_ = -1;
    int selectedScale_ = -1;
    int hoveredScale_ = -1;
    tessix::Canvas canvas_;
    tessix::Font* font_;
    tessix::box2i noteButtons_[kNumNotes] = {};
    tessix::box2i majorButton_{};
    tessix::box2i minorButton_{};
    tessix::BoolParameter* allowParams_[kNumNotes] = {};
    float scaleFactor_ = 1.0f;
    int controlWidth_ = kDesignWidth;
    int controlHeight_ = kDesignHeight;
};

} // namespace sarvello
