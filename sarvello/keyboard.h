#pragma once
/// `Keyboard`: the lit one-octave piano keyboard of the editor that shows and edits the twelve
/// "Allow" switches. An allowed note is a key that sits lower and whose LED strip glows. A
/// click toggles a key, a right click inverts every other key, and Shift with the left or
/// right button moves the whole pattern down or up a semitone. While the user drags the
/// "Snap Range" knob, a tinted band shows the snap range around every allowed note.
///
/// Geometry is designed for 238 x 115 pixels and scales with the element's width. Keys are
/// numbered 0 (C) to 11 (B); boxes are in element coordinates, max exclusive.
///
/// Threads: input, animation and drawing run on the editor's threads. Parameter listener calls
/// may come from any thread (a host or a preset): they only mark boxes dirty or set a flag,
/// and every value shared with them is atomic.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "tessix/client/params.h"
#include "tessix/gui/element.h"

namespace sarvello
{

/// Sets an "Allow" switch from the editor as one gesture: `beginParamEdit`, the host's
/// `paramAutomate` with the new value, `endParamEdit`. The host hears the value even when it
/// did not change (a rotation or a scale always writes all twelve); the listeners'
/// `onParameterChanged` comes only with a change, through `BoolParameter::toggleFromGUI`,
/// since the parameter offers no other editor setter. [ui-thread]
void writeAllowFromGUI(tessix::BoolParameter& param, bool allowed) noexcept;

/// The editor's keyboard. Created with `mallocNew` and owned by the element tree.
class Keyboard : public tessix::UIElement, public tessix::IParameterListener
{
public:
    static constexpr int kNumKeys = 12;
    static constexpr int kDesignWidth = 238;
    static constexpr int kDesignHeight = 115;

    /// A keyboard of `context` for "Snap Range" (a `FloatParameter`) and the twelve "Allow"
    /// switches (`BoolParameter`s) in key order, which must outlive it. Registers itself as a
    /// listener of all thirteen. A missing parameter or one of another kind stops the process
    /// (a wiring fault of the editor, never host input). [ui-thread, allocates]
    Keyboard(tessix::UIContext* context, tessix::Parameter* snapRange,
             std::span<tessix::Parameter* const, kNumKeys> allow) noexcept;
    /// Removes itself from the thirteen parameters' listeners. [ui-thread]
    ~Keyboard() override;

    /// Flips key k's switch as one gesture; k outside 0..11 does nothing. [ui-thread]
    virtual void toggleKey(int key) noexcept;
    /// Writes key k's switch as one gesture (see `writeAllowFromGUI`); k outside 0..11 does
    /// nothing. [ui-thread]
    virtual void setKey(int key, bool allowed) noexcept;
    /// Key k's box in element coordinates: x from round(design x0 * s) to round(design x1 * s),
    /// y from 0 to the element's height (white keys) or round(74 s) (black keys), with
    /// s = width / 238 and every end limited to the element, so that the last column is B's
    /// and the last row the white keys'. Empty for k outside 0..11. [any-thread]
    virtual tessix::box2i getKeyPosition(int key) noexcept;
    /// The LED strip near the front edge of key k. [any-thread]
    virtual tessix::box2i getLedPosition(int key) noexcept;

    // IParameterListener: marks only (key box, or the whole keyboard for "Snap Range").
    // [any-thread]
    void onParameterChanged(tessix::Parameter* sender) override;
    void onBeginParameterEdit(tessix::Parameter* sender) override;
    void onEndParameterEdit(tessix::Parameter* sender) override;
    void onBeginParameterHover(tessix::Parameter* sender) override;
    void onEndParameterHover(tessix::Parameter* sender) override;

    // UIElement. [ui-thread]
    void reflow() override;
    /// Shift + left rotates the pattern down a semitone, Shift + right up; otherwise the first
    /// key hit (black keys first) is toggled (left or other buttons) or every other key is
    /// (right button). `Click::startDrag` when something was done, else `Click::unhandled`.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    /// Lights the key under the pointer; over no key the last hovered key stays lit.
    void onMouseMove(int x, int y, int dx, int dy, tessix::MouseState mstate) override;
    void onMouseExit() override;
    void onDrawPBR(tessix::ImageRef<tessix::RGBA> diffuseMap,
                   tessix::ImageRef<tessix::L16> depthMap,
                   tessix::ImageRef<tessix::RGBA> materialMap,
                   std::span<const tessix::box2i> dirtyRects) override;
    /// Glides every LED towards its switch (rate 20 per second); redraws when one moved by
    /// more than 0.001. A negative or non-finite `dt` moves nothing.
    void onAnimate(double dt, double time) override;

    /// The key under element point (x, y), black keys first; -1 for none. [ui-thread]
    int keyAt(int x, int y) noexcept;
    /// The key under the pointer, or -1. [any-thread]
    int hoveredKey() const noexcept { return hoveredKey_.load(std::memory_order_relaxed); }
    /// LED brightness of key k (0..1); 0 for k outside 0..11. [any-thread]
    float ledLevel(int key) const noexcept;
    /// True while a gesture on "Snap Range" is open. [any-thread]
    bool snapEditing() const noexcept { return snapEditing_.load(std::memory_order_acquire); }
    /// One semitone in design units.
    static constexpr float kSemitoneWidth = float(kDesignWidth) / 12.0f;

private:
    static bool isBlack(int key) noexcept;
    void rotate(int semitones, const bool (&snapshot)[kNumKeys]) noexcept;
    void dirtyKey(int key) noexcept;
    void snapshotKeys(bool (&snapshot)[kNumKeys]) const noexcept;
    void drawKey(int key, const tessix::box2i& dirty, tessix::ImageRef<tessix::RGBA>& diffuse,
                 tessix::ImageRef<tessix::L16>& depth, tessix::ImageRef<tessix::RGBA>& material,
                 int hovered) noexcept;
    void drawSnapBands(const tessix::box2i& dirty, tessix::ImageRef<tessix::RGBA>& diffuse,
                       const bool (&snapshot)[kNumKeys]) noexcept;

    // Written by `reflow`, read by listener calls from any thread.
    std::atomic<int32_t> keyboardWidth_{kDesignWidth};
    std::atomic<int32_t> keyboardHeight_{kDesignHeight};
    std::atomic<float> keyboardScale_{1.0f};
    std::array<std::atomic<float>, kNumKeys> ledLevel_{};
    std::atomic<int32_t> hoveredKey_{-1};
    tessix::BoolParameter* allowParams_[kNumKeys] = {};
    tessix::FloatParameter* snapRangeParam_ = nullptr;
    std::atomic<bool> snapEditing_{false};
};

} // namespace sarvello
