#pragma once
/// The effect's editor: the lit background with every control of the 38 parameters laid out
/// on it, the live waveform of the processed voice, the keyboard of allowed notes and its scale
/// menu, the resize grip and the final colour grade. Designed for 666 x 638 and shown in six
/// sizes from 0.75x to 2x; every widget scales its own design units, the editor only moves
/// their boxes (`reflow`).
///
/// Threads. Construction, layout and destruction run on the thread that owns the editor (the
/// host's UI thread); input, animation and drawing on the window's threads; the audio thread
/// reaches only `fetchProcessedData`, while the client lends it the editor.

#include <atomic>
#include <cstdint>

#include "tessix/client/params.h"
#include "tessix/graphics/font.h"
#include "tessix/math/box.h"
#include "tessix/pbrwidgets/knob.h"
#include "tessix/pbrwidgets/pbrbackgroundgui.h"
#include "tessix/pbrwidgets/slider.h"

namespace tessix
{
class UIOnOffSwitch;
class UILogo;
class UIParamHint;
class UILabel;
class UIWindowResizer;
class UIColorCorrection;
} // namespace tessix

namespace tavrin
{
class UIClickableValue;
}

namespace sarvello
{

class SarvelloClient;
class WaveformPanel;
class Keyboard;
class UIScaleSelectionControl;

/// Decides which presses are double clicks. The window calls any press within 500 ms of the
/// previous one a double click, whatever was pressed; a double click resets a knob or a slider
/// to its default, so a quick click on one control and then another must not reset the second.
/// Here a press counts as a double click only when the window says so and the previous press
/// that reached a control of the editor was on the same control, with the same button, less
/// than 500 ms earlier. [ui-thread: the window's event thread]
class DoubleClickFilter
{
public:
    static constexpr int64_t kIntervalUs = 500000;
    /// Records the press and answers whether it is a double click. `nowUs` is a monotonic
    /// time in microseconds.
    bool confirm(const void* element, int button, bool windowSaysDouble, int64_t nowUs) noexcept;
    /// The same with the steady clock's time.
    bool confirm(const void* element, int button, bool windowSaysDouble) noexcept;

private:
    const void* lastElement_ = nullptr;
    int lastButton_ = -1;
    int64_t lastTimeUs_ = 0;
};

/// A knob whose double clicks pass through the editor's `DoubleClickFilter`; otherwise a
/// plain `UIKnob`.
class EditorKnob final : public tessix::UIKnob
{
public:
    EditorKnob(tessix::UIContext* context, tessix::Parameter* parameter,
               DoubleClickFilter* filter) noexcept;
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;

private:
    DoubleClickFilter* filter_;
};

/// A slider whose double clicks pass through the editor's `DoubleClickFilter`.
class EditorSlider : public tessix::UISlider
{
public:
    EditorSlider(tessix::UIContext* context, tessix::Parameter* parameter,
                 DoubleClickFilter* filter) noexcept;
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;

protected:
    DoubleClickFilter* filter_;
};

/// The slider of one sub-voice amount: a right click flips the voice's inversion (only while
/// "Ring Mode" is off), and a coloured window on the handle shows the inversion.
class PTMSlider final : public EditorSlider
{
public:
    /// Binds the slider to `amount` and listens to `invert` and `ringMode` as well, so that a
    /// change of any of the three redraws it (all three must outlive the slider). [ui-thread]
    PTMSlider(tessix::UIContext* context, tessix::Parameter* amount, tessix::BoolParameter* invert,
              tessix::BoolParameter* ringMode, DoubleClickFilter* filter) noexcept;
    /// Stops listening to the two toggles. [ui-thread]
    ~PTMSlider() override;

    /// Right button with ring mode off and not a double click: one gesture that flips the
    /// inversion, and no drag (a right drag only flips). Other right clicks: unhandled. Other
    /// buttons: the slider's click, and a drag.
    tessix::Click onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate) override;
    /// The slider, then (ring mode off) the inset window on the handle: `trailOnColor`, or
    /// `trailOnColorBelowBase` while inverted. The window follows the handle's pressed size.
    void onDrawBufferedPBR(tessix::ImageRef<tessix::RGBA> diffuse,
                           tessix::ImageRef<tessix::L16> depth,
                           tessix::ImageRef<tessix::RGBA> material,
                           tessix::ImageRef<tessix::L8> diffuseOpacity,
                           tessix::ImageRef<tessix::L8> depthOpacity,
                           tessix::ImageRef<tessix::L8> materialOpacity) override;

    /// The inset window's rectangle in element coordinates for a w x h slider at normalized
    /// value v and press level p; empty when it has no rows or columns. [any-thread]
    static tessix::box2i insetWindow(int w, int h, float v, float p, float heightShare,
                                     float widthShare) noexcept;

private:
    tessix::BoolParameter* invertParam_;
    tessix::BoolParameter* ringModeParam_;
};

/// The five colours most widgets take (a = emissive amount in the diffuse layer).
struct EditorPalette
{
    tessix::RGBA trailUnlit{84, 81, 88, 0};
    tessix::RGBA trailLit{182, 255, 246, 110};
    tessix::RGBA trailLitBelowBase{255, 166, 186, 170};
    tessix::RGBA bodyDiffuse{255, 255, 238, 0};
    tessix::RGBA bodyMaterial{0, 255, 128, 255};
};

/// The editor. Created once by `SarvelloClient::createGraphics` and destroyed with the client;
/// windows come and go through `openUI`/`closeUI`.
class SarvelloGUI final : public tessix::PBRBackgroundGUI
{
public:
    static constexpr int kDefaultWidth = 666;
    static constexpr int kDefaultHeight = 638;
    static constexpr int kNumKnobs = 13;
    static constexpr int kNumHints = 18;
    static constexpr int kNumShortcuts = 5;
    static constexpr int kGripSize = 28;

    /// Builds every widget, bound to the parameters of `client` (not owned; it outlives the
    /// editor). `poolThreads` as for `GUIGraphics` (0 in the product). [ui-thread, allocates]
    explicit SarvelloGUI(SarvelloClient* client, int poolThreads = 0) noexcept;
    /// Closes the window before the widgets go. [ui-thread]
    ~SarvelloGUI() override;

    /// Places every widget for the current editor width (scale = width / 666). [ui-thread]
    void reflow() override;

    /// The processed voice (`frames` samples of `samples` at `sampleRate`) and the pitch status
    /// of one chunk, for the waveform panel. Takes no lock and never blocks. [audio-thread]
    virtual void fetchProcessedData(const float* samples, int frames, float sampleRate,
                                    float inputFrequency, float confidence,
                                    float outputFrequency, float midiNote) noexcept;

    // ---- Read access for tests. [ui-thread] ----
    WaveformPanel* waveformPanel() const noexcept { return waveformPanel_; }
    Keyboard* keyboard() const noexcept { return keyboard_; }
    UIScaleSelectionControl* scaleSelection() const noexcept { return scaleSelection_; }
    tessix::UISlider* leadGainSlider() const noexcept { return leadGainSlider_; }
    tessix::UISlider* outputLevelSlider() const noexcept { return outputLevelSlider_; }
    tessix::UISlider* modOctaveSlider() const noexcept { return modOctaveSlider_; }
    PTMSlider* subVoiceSlider(int i) const noexcept { return subVoiceSliders_[i]; }
    /// The knob of parameter `index`, or null.
    tessix::UIKnob* knobFor(int index) const noexcept;
    tessix::UIOnOffSwitch* ringModeSwitch() const noexcept { return ringModeSwitch_; }
    tessix::UILogo* logo() const noexcept { return logo_; }
    tavrin::UIClickableValue* shortcut(int i) const noexcept { return pitchShiftShortcuts_[i]; }
    tessix::UIParamHint* hint(int i) const noexcept { return hints_[i]; }
    tessix::UILabel* titleLabel() const noexcept { return titleLabel_; }
    tessix::UIWindowResizer* windowResizer() const noexcept { return windowResizer_; }
    tessix::UIColorCorrection* colorCorrection() const noexcept { return colorCorrection_; }
    const EditorPalette& palette() const noexcept { return palette_; }

    /// Design boxes at 666 x 638 (x1, y1 exclusive), for the layout and its tests.
    struct Placement
    {
        int index; ///< parameter index, or -1 for widgets without one
        tessix::box2i box;
    };
    static const Placement kKnobBoxes[kNumKnobs];
    static const Placement kHintBoxes[kNumHints];
    static const tessix::box2i kShortcutBoxes[kNumShortcuts];
    static const tessix::box2i kSubVoiceBoxes[4];
    /// round(c * scale) for every coordinate, halves away from zero.
    static tessix::box2i scaledBox(const tessix::box2i& design, float scale) noexcept;

private:
    EditorKnob* makeKnob(int index) noexcept;
    void applyStandardKnobStyle(tessix::UIKnob* knob) noexcept;
    void applyPitchShiftStyle(tessix::UIKnob* knob) noexcept;
    void applyDryWetStyle(tessix::UIKnob* knob) noexcept;
    void applySliderStyle(tessix::UISlider* slider, bool styleB) noexcept;
    void createWidgets() noexcept;
    void createKnobs() noexcept;
    void addHint(int slot, int index, uint16_t depth) noexcept;
    template <class T> T* append(T* element) noexcept
    {
        appendChild(element);
        return element;
    }

    SarvelloClient* client_;
    WaveformPanel* waveformPanel_ = nullptr;
    Keyboard* keyboard_ = nullptr;
    tessix::UISlider* leadGainSlider_ = nullptr;
    tessix::UISlider* outputLevelSlider_ = nullptr;
    PTMSlider* subVoiceSliders_[4] = {};
    tessix::UISlider* modOctaveSlider_ = nullptr;
    tessix::UIKnob* knobs_[kNumKnobs] = {}; // in the order of kKnobBoxes
    tessix::UIOnOffSwitch* ringModeSwitch_ = nullptr;
    tessix::UILogo* logo_ = nullptr;
    UIScaleSelectionControl* scaleSelection_ = nullptr;
    tavrin::UIClickableValue* pitchShiftShortcuts_[kNumShortcuts] = {};
    tessix::UIParamHint* hints_[kNumHints] = {};
    tessix::UILabel* titleLabel_ = nullptr;
    tessix::UIWindowResizer* windowResizer_ = nullptr;
    tessix::UIColorCorrection* colorCorrection_ = nullptr;
    tessix::Font* titleFont_ = nullptr;
    tessix::Font* textFont_ = nullptr;
    EditorPalette palette_;
    DoubleClickFilter doubleClicks_;
};

} // namespace sarvello
