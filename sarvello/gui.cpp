/*
 * The editor window: a PBR-background GUI built from the embedded images and fonts, holding
 * parameter-bound knobs, sliders, a switch, keyboard, scale selection, waveform panel, hints, logo
 * and title. Every widget has a rectangle at the design size; reflow scales these by the window's
 * width and moves only the widgets whose box changed. Knobs and sliders pass the window's
 * double-click flag through one shared DoubleClickFilter, which accepts a double click only on the
 * same element and button within its interval. Order matters: the fonts exist before
 * createWidgets, and createWidgets runs before reflow and colour correction. The destructor closes
 * the UI and destroys the children before the fonts they draw with.
 */
#include "sarvello/gui.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "sarvello/gfx/assets.h"
#include "sarvello/keyboard.h"
#include "sarvello/main.h"
#include "sarvello/scaleselection.h"
#include "sarvello/waveformpanel.h"
#include "tavrin/gui/clickablevalue.h"
#include "tavrin/gui/lighting.h"
#include "tessix/core/heap.h"
#include "tessix/flatwidgets/windowresizer.h"
#include "tessix/gui/legacypbr.h"
#include "tessix/pbrwidgets/colorcorrection.h"
#include "tessix/pbrwidgets/label.h"
#include "tessix/pbrwidgets/logo.h"
#include "tessix/pbrwidgets/onoffswitch.h"
#include "tessix/pbrwidgets/paramhint.h"

namespace sarvello
{

using tessix::box2i;
using tessix::Click;
using tessix::MouseCursor;
using tessix::RGBA;
using tessix::UIElement;

namespace
{

// Knob angles below are in radians: multiples of this.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint32_t kPBRAnimated = UIElement::drawsPBRFlag | UIElement::animatedFlag;

// The slider's own rounding of its handle sizes (positive values, halves up), so that the
// inset window lands exactly on the handle.
int32_t sliderRound(float x) noexcept
{
    // Truncation after adding 0.5 rounds positive values to nearest, e.g. 12.5 gives 13 and 12.49
    // gives 12. The clamp keeps the float inside int32 range before the conversion.
    return int32_t(std::clamp(x + 0.5f, -1.0e8f, 1.0e8f));
}

// Offers the editor at six discrete scales of the design size, from three quarters to twice.
tessix::SizeConstraints editorConstraints() noexcept
{
    // Static storage keeps the ratio array alive beyond this call.
    static const float ratios[] = {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    return tessix::makeSizeConstraintsDiscrete(SarvelloGUI::kDefaultWidth,
                                               SarvelloGUI::kDefaultHeight, ratios, 6);
}

// Only the five background layers go here; the logo and the fonts are loaded by the widgets and
// the constructor.
tessix::BackgroundImageBytes editorImages() noexcept
{
    tessix::BackgroundImageBytes images;
    images.basecolor = assets::basecolorJpg();
    images.emissive = assets::emissivePng();
    images.material = assets::materialJpg();
    images.depth = assets::depthPng();
    images.skybox = assets::skyboxJpg();
    return images;
}

// Unchecked downcast: the index must name a float parameter of the client.
tessix::FloatParameter* floatParam(SarvelloClient* client, int index) noexcept
{
    return static_cast<tessix::FloatParameter*>(client->param(index));
}

// Unchecked downcast: the index must name a bool parameter.
tessix::BoolParameter* boolParam(SarvelloClient* client, int index) noexcept
{
    return static_cast<tessix::BoolParameter*>(client->param(index));
}

} // namespace

// ---- DoubleClickFilter ----

bool DoubleClickFilter::confirm(const void* element, int button, bool windowSaysDouble,
                                int64_t nowUs) noexcept
{
    // A click repeats the last one only on the same element and button, no later than kIntervalUs
    // after it. The nowUs >= lastTimeUs_ test rejects a time before the last click, whose negative
    // difference would otherwise pass the interval test.
    const bool same = element == lastElement_ && button == lastButton_
                      && nowUs - lastTimeUs_ <= kIntervalUs && nowUs >= lastTimeUs_;
    // Every click is recorded, confirmed or not, so the next click is always compared with this
    // one.
    lastElement_ = element;
    lastButton_ = button;
    lastTimeUs_ = nowUs;
    // Both must agree: a double click the window reports across two widgets, or two buttons,
    // becomes a single click.
    return windowSaysDouble && same;
}

bool DoubleClickFilter::confirm(const void* element, int button, bool windowSaysDouble) noexcept
{
    // The monotonic clock keeps the interval test unaffected by changes to the wall clock.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return confirm(element, button, windowSaysDouble,
                   std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// ---- EditorKnob, EditorSlider ----

EditorKnob::EditorKnob(tessix::UIContext* context, tessix::Parameter* parameter,
                       DoubleClickFilter* filter) noexcept
    : UIKnob(context, parameter)
    , filter_(filter)
{
}

Click EditorKnob::onMouseClick(int x, int y, int button, bool isDoubleClick,
                               tessix::MouseState mstate)
{
    // The base knob sees a double click only when the shared filter confirms it.
    return UIKnob::onMouseClick(x, y, button, filter_->confirm(this, button, isDoubleClick),
                                mstate);
}

EditorSlider::EditorSlider(tessix::UIContext* context, tessix::Parameter* parameter,
                           DoubleClickFilter* filter) noexcept
    : UISlider(context, parameter)
    , filter_(filter)
{
}

Click EditorSlider::onMouseClick(int x, int y, int button, bool isDoubleClick,
                                 tessix::MouseState mstate)
{
    return UISlider::onMouseClick(x, y, button, filter_->confirm(this, button, isDoubleClick),
                                  mstate);
}

// ---- PTMSlider ----

PTMSlider::PTMSlider(tessix::UIContext* context, tessix::Parameter* amount,
                     tessix::BoolParameter* invert, tessix::BoolParameter* ringMode,
                     DoubleClickFilter* filter) noexcept
    : EditorSlider(context, amount, filter)
    , invertParam_(invert)
    , ringModeParam_(ringMode)
{
    // The destructor removes both listeners, so both parameters must outlive the slider.
    invertParam_->addListener(this);
    ringModeParam_->addListener(this);
}

PTMSlider::~PTMSlider()
{
    invertParam_->removeListener(this);
    ringModeParam_->removeListener(this);
}

Click PTMSlider::onMouseClick(int x, int y, int button, bool isDoubleClick,
                              tessix::MouseState mstate)
{
    // Confirmed before the button test, so right clicks update the filter's last click too.
    const bool doubleClick = filter_->confirm(this, button, isDoubleClick);
    if (button == int(tessix::MouseButton::right))
    {
        // In ring mode the right button does nothing here, and a confirmed right double click is
        // left to the base class instead of toggling again.
        if (ringModeParam_->value() || doubleClick)
            return Click::unhandled;
        // Begin and end bracket the toggle as one edit of the invert parameter.
        invertParam_->beginParamEdit();
        invertParam_->toggleFromGUI();
        invertParam_->endParamEdit();
        // Handled, not dragged: a right drag must not move the amount as well.
        return Click::handled;
    }
    // The base slider's result is ignored: any other button always starts a drag.
    UISlider::onMouseClick(x, y, button, doubleClick, mstate);
    return Click::startDrag;
}

// The fill rectangle inside the handle, in units u of h / 80. For w = 25, h = 80, v = 0, p = 0,
// height share 0.25 and width share 0.6: u = 1, handle 20 high at top 60, 15 wide with margin 5,
// giving x 8 to 17 and y 64 to 67. With v = 1 the handle top is 0 and y runs 4 to 7.
box2i PTMSlider::insetWindow(int w, int h, float v, float p, float heightShare,
                             float widthShare) noexcept
{
    // A widget with no area has no window.
    if (w <= 0 || h <= 0)
        return box2i{};
    const float u = float(h) / 80.0f;
    // The handle's box exactly as the slider draws it, pressed or not.
    const int32_t handleH = sliderRound((1.0f - 0.12f * p) * float(h) * heightShare);
    const int32_t handleTop = sliderRound(float(h - handleH) * (1.0f - v));
    const int32_t handleW = sliderRound((1.0f - 0.06f * p) * widthShare * float(w));
    const int32_t margin = sliderRound(float(w - handleW) * 0.5f);
    const int32_t y0 = int32_t(u * 4.0f) + handleTop;
    const int32_t y1 = handleTop + handleH - int32_t(u * 13.0f);
    const int32_t x0 = margin + int32_t(u * 3.0f);
    const int32_t x1 = margin + handleW - int32_t(u * 3.0f);
    // Handles too small for the insets give an empty window, and nothing is filled.
    if (y1 <= y0 || x1 <= x0)
        return box2i{};
    return box2i::rectangle(x0, y0, x1, y1);
}

void PTMSlider::onDrawBufferedPBR(tessix::ImageRef<RGBA> diffuse,
                                  tessix::ImageRef<tessix::L16> depth,
                                  tessix::ImageRef<RGBA> material,
                                  tessix::ImageRef<tessix::L8> diffuseOpacity,
                                  tessix::ImageRef<tessix::L8> depthOpacity,
                                  tessix::ImageRef<tessix::L8> materialOpacity)
{
    // Both parameters are read before the base slider draws, so the fill matches one state of
    // them.
    const bool ringMode = ringModeParam_->value();
    const bool inverted = invertParam_->value();
    UISlider::onDrawBufferedPBR(diffuse, depth, material, diffuseOpacity, depthOpacity,
                                materialOpacity);
    if (ringMode)
        return;
    // Clamped because the handle-top formula needs v within 0 to 1.
    const float v = float(std::clamp(normalizedValue(), 0.0, 1.0));
    box2i window = insetWindow(diffuse.w, diffuse.h, v, pressLevel(), handleHeightShare,
                               handleWidthShare);
    // Keeps the scanline fills inside the image buffers.
    window = window.intersection(box2i::rectangle(0, 0, diffuse.w, diffuse.h));
    if (window.empty())
        return;
    // An inverted voice fills with the below-base trail colour, the normal one with the lit
    // colour.
    const RGBA color = inverted ? trailOnColorBelowBase : trailOnColor;
    for (int32_t y = window.min.y; y < window.max.y; ++y)
    {
        std::fill(diffuse.scanline(y) + window.min.x, diffuse.scanline(y) + window.max.x, color);
        // Full opacity so the fill replaces the handle's own diffuse colour inside the window.
        std::fill(diffuseOpacity.scanline(y) + window.min.x,
                  diffuseOpacity.scanline(y) + window.max.x, tessix::L8{255});
    }
}

// ---- SarvelloGUI: layout tables ----

const SarvelloGUI::Placement SarvelloGUI::kKnobBoxes[kNumKnobs] = {
    {kParamMonoReduction, box2i::rectangle(58, 125, 98, 165)},
    {kParamQuantize, box2i::rectangle(82, 239, 128, 285)},
    {kParamBitdepth, box2i::rectangle(82, 317, 128, 363)},
    {kParamPitchShift, box2i::rectangle(44, 447, 139, 542)},
    {kParamPreserveFormants, box2i::rectangle(114, 555, 160, 601)},
    {kParamInertia, box2i::rectangle(473, 554, 513, 594)},
    {kParamPitchSmoothing, box2i::rectangle(296, 451, 336, 491)},
    {kParamSnapRange, box2i::rectangle(368, 451, 408, 491)},
    {kParamReference, box2i::rectangle(440, 451, 480, 491)},
    {kParamCorrection, box2i::rectangle(224, 451, 264, 491)},
    {kParamLowCutFrequency, box2i::rectangle(581, 251, 621, 291)},
    {kParamDryMix, box2i::rectangle(597, 369, 637, 409)},
    {kParamDryWet, box2i::rectangle(571, 543, 629, 601)},
};

// Each entry pairs a parameter index with its hint's design-size box; addHint takes the index and
// reflow the box.
const SarvelloGUI::Placement SarvelloGUI::kHintBoxes[kNumHints] = {
    {kParamQuantize, box2i::rectangle(37, 250, 75, 272)},
    {kParamBitdepth, box2i::rectangle(37, 330, 75, 352)},
    {kParamPitchShift, box2i::rectangle(73, 536, 111, 558)},
    {kParamPreserveFormants, box2i::rectangle(118, 602, 156, 624)},
    {kParamInertia, box2i::rectangle(474, 594, 512, 616)},
    {kParamPitchSmoothing, box2i::rectangle(298, 489, 336, 511)},
    {kParamSnapRange, box2i::rectangle(370, 489, 408, 511)},
    {kParamReference, box2i::rectangle(441, 489, 479, 511)},
    {kParamCorrection, box2i::rectangle(226, 489, 264, 511)},
    {kParamSub2OctaveAmount, box2i::rectangle(259, 204, 297, 226)},
    {kParamSub2FifthAmount, box2i::rectangle(312, 204, 350, 226)},
    {kParamSub1OctaveAmount, box2i::rectangle(365, 204, 403, 226)},
    {kParamSub1FifthAmount, box2i::rectangle(418, 204, 456, 226)},
    {kParamLeadGain, box2i::rectangle(581, 93, 619, 115)},
    {kParamLowCutFrequency, box2i::rectangle(582, 291, 620, 309)},
    {kParamDryMix, box2i::rectangle(548, 400, 586, 422)},
    {kParamOutputLevel, box2i::rectangle(542, 479, 580, 501)},
    {kParamDryWet, box2i::rectangle(581, 601, 619, 623)},
};

// In the order of kShortcutSemitones: +12, +7, 0, -7 and -12 semitones.
const box2i SarvelloGUI::kShortcutBoxes[kNumShortcuts] = {
    box2i::rectangle(126, 516, 144, 534), box2i::rectangle(135, 468, 153, 486),
    box2i::rectangle(82, 429, 100, 447),  box2i::rectangle(28, 468, 46, 486),
    box2i::rectangle(37, 516, 55, 534),
};

// Slot i holds the slider of parameter kParamSub2OctaveAmount + i.
const box2i SarvelloGUI::kSubVoiceBoxes[4] = {
    box2i::rectangle(264, 118, 289, 198),
    box2i::rectangle(317, 118, 342, 198),
    box2i::rectangle(370, 118, 395, 198),
    box2i::rectangle(423, 118, 448, 198),
};

namespace
{
// The hint depths, in the order of kHintBoxes.
constexpr uint16_t kHintDepths[SarvelloGUI::kNumHints] = {
    20000, 20000, 10000, 10000, 30000, 30000, 30000, 30000, 30000,
    30000, 30000, 30000, 30000, 30000, 30000, 10000, 10000, 10000,
};
// Each value is what the shortcut with the same index sets the Pitch Shift parameter to.
constexpr float kShortcutSemitones[SarvelloGUI::kNumShortcuts] = {12.0f, 7.0f, 0.0f, -7.0f,
                                                                  -12.0f};
// Design-size rectangles for widgets without a table; reflow scales them all by one factor.
const box2i kLeadGainBox = box2i::rectangle(588, 114, 613, 224);
const box2i kModOctaveBox = box2i::rectangle(499, 118, 524, 198);
const box2i kRingModeBox = box2i::rectangle(209, 147, 231, 177);
const box2i kWaveformBox = box2i::rectangle(175, 246, 529, 394);
const box2i kLogoBox = box2i::rectangle(19, 12, 83, 68);
const box2i kOutputLevelBox = box2i::rectangle(588, 429, 613, 539);
const box2i kKeyboardBox = box2i::rectangle(207, 519, 445, 634);
// This box encloses the keyboard's, and the two widgets differ in z-order.
const box2i kScaleSelectionBox = box2i::rectangle(183, 519, 445, 638);
const box2i kTitleBox = box2i::rectangle(528, 46, 647, 58);
} // namespace

// Rounds each corner on its own. At scale 1.5, (58, 125, 98, 165) becomes (87, 188, 147, 248),
// since 187.5 and 247.5 round away from zero.
box2i SarvelloGUI::scaledBox(const box2i& design, float scale) noexcept
{
    auto s = [scale](int32_t c) { return int32_t(std::lround(float(c) * scale)); };
    return box2i::rectangle(s(design.min.x), s(design.min.y), s(design.max.x), s(design.max.y));
}

// ---- SarvelloGUI: construction ----

SarvelloGUI::SarvelloGUI(SarvelloClient* client, int poolThreads) noexcept
    : PBRBackgroundGUI(editorConstraints(), editorImages(), poolThreads)
    , client_(client)
{
    // The lighting setup works on the background's compositor seen as a PBR compositor.
    auto* pbr = dynamic_cast<tessix::PBRCompositor*>(getCompositor());
    tavrin::tavrinLightingInitializeCompositor(pbr, 1.0f);
    setUpdateMargin(19);

    const auto text = assets::textFontTtf();
    const auto title = assets::titleFontTtf();
    // Created before createWidgets: the scale selection dereferences textFont_, and the hints and
    // the title keep the font pointers.
    textFont_ = tessix::mallocNew<tessix::Font>(text.data(), text.size());
    titleFont_ = tessix::mallocNew<tessix::Font>(title.data(), title.size());

    createWidgets();

    static const float grade[3][4] = {
        {-0.07f, 1.0f, 1.15f, 0.03f},
        {0.01f, 0.93f, 1.16f, 0.08f},
        {0.0f, 1.0f, 1.1f, -0.01f},
    };
    // Needs colorCorrection_, which createWidgets creates last.
    colorCorrection_->setLiftGammaGainContrastRGB(grade);
    // Places every widget at the initial size; reflow returns early while the window has no area.
    reflow();
}

SarvelloGUI::~SarvelloGUI()
{
    // The window's threads draw through the widgets and the fonts: stop them first, and let
    // the widgets (which hold the fonts) go before the fonts.
    closeUI();
    destroyChildren();
    // Fonts made with mallocNew are released with destroyFree.
    tessix::destroyFree(textFont_);
    tessix::destroyFree(titleFont_);
}

EditorKnob* SarvelloGUI::makeKnob(int index) noexcept
{
    // Every knob shares the GUI's double-click filter with the sliders.
    auto* knob = tessix::mallocNew<EditorKnob>(getUIContext(), floatParam(client_, index),
                                               &doubleClicks_);
    knob->sensivity(0.25f);
    return knob;
}

// Base look of the round knobs; createKnobs then sets each knob's angles, shape and sensitivity
// again from its own table entry.
void SarvelloGUI::applyStandardKnobStyle(tessix::UIKnob* knob) noexcept
{
    knob->trailOnColor = palette_.trailLit;
    knob->trailOffColor = palette_.trailUnlit;
    knob->usesBelowBaseColor = true;
    knob->trailOnColorBelowBase = palette_.trailLitBelowBase;
    knob->bodyColor = palette_.bodyDiffuse;
    knob->ledCount = 1;
    knob->trailInnerRatio = 0.7f;
    knob->trailOuterRatio = 1.0f;
    knob->bodyRadiusRatio = 0.75f;
    knob->ledSizeFactor = knob->ledSizeFactorAtValue = 0.18f;
    knob->ledOrbitAtRest = 0.77f;
    knob->ledOrbitPressed = 0.73f;
    knob->angleAtZero = -kPi;
    knob->angleAtBase = 0.0f;
    knob->angleAtOne = kPi;
    knob->ledColorPressed = RGBA{96, 96, 96, 150};
    knob->ledColorAtRest = RGBA{96, 96, 96, 100};
    knob->ledHeight = 0;
    knob->bodyMaterialColor = RGBA{0, 192, 128, 255};
    knob->bodyShape = tessix::KnobShape::button;
    knob->sensivity(0.2f);
}

void SarvelloGUI::applyPitchShiftStyle(tessix::UIKnob* knob) noexcept
{
    knob->trailOnColor = palette_.trailLit;
    knob->trailOffColor = palette_.trailUnlit;
    knob->usesBelowBaseColor = true;
    knob->trailOnColorBelowBase = palette_.trailLitBelowBase;
    knob->bodyMaterialColor = RGBA{96, 255, 128, 255};
    knob->bodyColor = palette_.bodyDiffuse;
    // A ring of 34 raised LEDs around a dish body marks the pitch-shift range.
    knob->ledCount = 34;
    knob->ledHeight = 30000;
    knob->bodyRadiusRatio = 0.75f;
    knob->bodyShape = tessix::KnobShape::dish;
    knob->ledSizeFactor = knob->ledSizeFactorAtValue = 0.1f;
    knob->ledOrbitAtRest = knob->ledOrbitPressed = 0.9f;
    knob->trailInnerRatio = 0.86f;
    knob->trailOuterRatio = 1.0f;
    knob->ledColorPressed = RGBA{96, 96, 96, 255};
    knob->ledColorAtRest = RGBA{96, 96, 96, 0};
    // Symmetric sweep of 0.7 pi each side of the top, 1.4 pi in all, with the base value at the
    // top.
    knob->angleAtZero = -0.7f * kPi;
    knob->angleAtBase = 0.0f;
    knob->angleAtOne = 0.7f * kPi;
    knob->sensivity(0.2375f);
}

void SarvelloGUI::applyDryWetStyle(tessix::UIKnob* knob) noexcept
{
    // Everything not listed keeps the knob's own defaults (7 LEDs, dish, LED height 65000,
    // outer trail 0.97, angles +-0.75 pi).
    knob->sensivity(0.3f);
    knob->trailOnColor = palette_.trailLit;
    knob->trailOffColor = palette_.trailUnlit;
    knob->usesBelowBaseColor = true;
    knob->trailOnColorBelowBase = palette_.trailLitBelowBase;
    knob->bodyMaterialColor = palette_.bodyMaterial;
    knob->bodyColor = palette_.bodyDiffuse;
    knob->ledSizeFactor = knob->ledSizeFactorAtValue = 0.06f;
    knob->ledColorPressed = RGBA{96, 96, 96, 255};
    knob->ledColorAtRest = RGBA{96, 96, 96, 0};
    knob->ledOrbitAtRest = 0.92f;
    knob->ledOrbitPressed = 0.9f;
    knob->trailInnerRatio = 0.8f;
    knob->bodyRadiusRatio = 0.8f;
}

// Style B (square handle shape 3, handle 0.6 wide, slot 0.15) is used for the sub-voice and
// modulation-octave sliders, style A for the lead gain and output level. The handle shares are the
// ones PTMSlider's fill window reads.
void SarvelloGUI::applySliderStyle(tessix::UISlider* slider, bool styleB) noexcept
{
    slider->sensivity(0.6f);
    slider->slotDepth = 40000;
    slider->trailOffColor = palette_.trailUnlit;
    slider->trailOnColor = palette_.trailLit;
    slider->usesBelowBaseColor = true;
    slider->trailOnColorBelowBase = palette_.trailLitBelowBase;
    slider->handleColor = palette_.bodyDiffuse;
    slider->handleMaterialColor = palette_.bodyMaterial;
    slider->handleShape = styleB ? 3 : 2;
    slider->handleHeightShare = 0.25f;
    slider->handleWidthShare = styleB ? 0.6f : 0.65f;
    slider->slotWidthRatio = styleB ? 0.15f : 0.2f;
}

void SarvelloGUI::createWidgets() noexcept
{
    tessix::UIContext* context = getUIContext();
    // Twelve consecutive parameters from kParamAllowC, in both views: the keyboard and scale
    // selection take the generic one, the waveform panel the bool one.
    tessix::Parameter* allow[12];
    tessix::BoolParameter* allowBool[12];
    for (int k = 0; k < 12; ++k)
    {
        allow[k] = client_->param(kParamAllowC + k);
        allowBool[k] = boolParam(client_, kParamAllowC + k);
    }

    keyboard_ = append(tessix::mallocNew<Keyboard>(
        context, client_->param(kParamSnapRange), std::span<tessix::Parameter* const, 12>(allow)));
    scaleSelection_ = append(tessix::mallocNew<UIScaleSelectionControl>(
        context, std::span<tessix::Parameter* const, 12>(allow), *textFont_));
    scaleSelection_->setZOrder(1);

    tessix::BoolParameter* ringMode = boolParam(client_, kParamRingMode);
    // The four sub-voice sliders use consecutive amount and invert parameters and share the
    // ring-mode parameter that the switch below also drives.
    for (int i = 0; i < 4; ++i)
        subVoiceSliders_[i] = append(tessix::mallocNew<PTMSlider>(
            context, client_->param(kParamSub2OctaveAmount + i),
            boolParam(client_, kParamInvSub2Octave + i), ringMode, &doubleClicks_));
    for (PTMSlider* slider : subVoiceSliders_)
    {
        applySliderStyle(slider, true);
        slider->setCursorWhenDragged(MouseCursor::horizontalResize);
        slider->setCursorWhenMouseOver(MouseCursor::move);
    }

    leadGainSlider_ = append(tessix::mallocNew<EditorSlider>(
        context, client_->param(kParamLeadGain), &doubleClicks_));
    applySliderStyle(leadGainSlider_, false);
    modOctaveSlider_ = append(tessix::mallocNew<EditorSlider>(
        context, client_->param(kParamModOctave), &doubleClicks_));
    applySliderStyle(modOctaveSlider_, true);
    // The trail is drawn from the slot's middle instead of its bottom.
    modOctaveSlider_->trailBaseValue = 0.5f;

    ringModeSwitch_ = append(tessix::mallocNew<tessix::UIOnOffSwitch>(context, ringMode));
    // Off shows the lit trail colour and on the below-base colour, the same one PTMSlider fills
    // inverted handles with.
    ringModeSwitch_->offColor = palette_.trailLit;
    ringModeSwitch_->onColor = palette_.trailLitBelowBase;

    waveformPanel_ = append(tessix::mallocNew<WaveformPanel>(
        context, floatParam(client_, kParamReference), floatParam(client_, kParamPitchShift),
        allowBool, floatParam(client_, kParamCorrection)));

    const auto logoBytes = assets::logoPng();
    logo_ = append(tessix::mallocNew<tessix::UILogo>(context, logoBytes.data(), logoBytes.size()));
    logo_->setEmissiveHovered(60);
    // Points the logo at the homepage from the client's info.
    logo_->setTargetURL(client_->info().pluginHomepage);

    createKnobs();

    // Slot i takes its parameter from kHintBoxes and its depth from kHintDepths, so the two tables
    // must stay in step.
    for (int i = 0; i < kNumHints; ++i)
        addHint(i, kHintBoxes[i].index, kHintDepths[i]);

    titleLabel_ = append(tessix::mallocNew<tessix::UILabel>(context, titleFont_, "VARENDEL"));
    titleLabel_->setTextColor(RGBA{160, 155, 150, 5});
    titleLabel_->setCursorWhenMouseOver(MouseCursor::linkSelect);
    windowResizer_ = append(tessix::mallocNew<tessix::UIWindowResizer>(context));
    windowResizer_->setCursorWhenDragged(MouseCursor::diagonalResize);
    windowResizer_->setCursorWhenMouseOver(MouseCursor::diagonalResize);
    // Created last; reflow sizes it to the whole window.
    colorCorrection_ = append(tessix::mallocNew<tessix::UIColorCorrection>(context));
}

void SarvelloGUI::createKnobs() noexcept
{
    struct KnobLook
    {
        // Fractions of pi, multiplied by kPi when applied.
        float zero, base, one; // angles in units of pi
        tessix::KnobShape shape;
        float sensitivity;
    };
    constexpr auto button = tessix::KnobShape::button;
    constexpr auto dome = tessix::KnobShape::dome;
    // In the order of kKnobBoxes; Pitch Shift and Dry/Wet have their own styles.
    static const KnobLook looks[kNumKnobs] = {
        {-0.525f, 0.0f, 0.525f, button, 0.35f}, // Mono Reduction
        {-0.8f, -0.8f, 0.8f, button, 0.275f},   // Quantize
        {-0.8f, -0.8f, 0.8f, button, 0.275f},   // Bitdepth
        {},                                     // Pitch Shift
        {-0.8f, -0.8f, 0.8f, button, 0.2f},     // Preserve Formants
        {-0.7f, -0.7f, 0.7f, dome, 0.175f},     // Inertia
        {-0.7f, -0.7f, 0.7f, dome, 0.2f},       // Pitch Smoothing
        {-0.7f, 0.7f, 0.7f, dome, 0.2f},        // Snap Range
        {-0.7f, 0.0f, 0.7f, dome, 0.2f},        // Reference
        {-0.7f, -0.7f, 0.7f, dome, 0.35f},      // Correction
        {-0.8f, -0.8f, 0.8f, button, 0.2f},     // Low Cut Frequency
        {-0.8f, -0.8f, 0.8f, button, 0.2f},     // Dry Mix
        {},                                     // Dry/Wet
    };
    tessix::UIContext* context = getUIContext();
    for (int i = 0; i < kNumKnobs; ++i)
    {
        const int index = kKnobBoxes[i].index;
        // The output slider is appended just before the Dry/Wet knob, so it sits between Dry Mix
        // and Dry/Wet in the child order.
        if (index == kParamDryWet)
        {
            // The "Output Level" slider comes between "Dry Mix" and "Dry/Wet".
            outputLevelSlider_ = append(tessix::mallocNew<EditorSlider>(
                context, client_->param(kParamOutputLevel), &doubleClicks_));
            applySliderStyle(outputLevelSlider_, false);
        }
        EditorKnob* knob = append(makeKnob(index));
        // knobs_ runs parallel to kKnobBoxes, which knobFor and reflow rely on.
        knobs_[i] = knob;
        if (index == kParamPitchShift)
        {
            applyPitchShiftStyle(knob);
            // The five shortcuts are children of the pitch-shift knob, each bound to the same
            // parameter with a fixed value.
            for (int s = 0; s < kNumShortcuts; ++s)
            {
                auto* shortcut = tessix::mallocNew<tavrin::UIClickableValue>(
                    context, floatParam(client_, kParamPitchShift), kShortcutSemitones[s]);
                shortcut->setZOrder(1);
                shortcut->setDiffuseColor(RGBA{160, 170, 160, 0});
                shortcut->setDiffuseColorHovered(RGBA{180, 240, 180, 200});
                knob->appendChild(shortcut);
                pitchShiftShortcuts_[s] = shortcut;
            }
            // Skips the standard style and the table entry, which is empty for this knob.
            continue;
        }
        if (index == kParamDryWet)
        {
            applyDryWetStyle(knob);
            continue;
        }
        // Standard style first, then the entry overrides it. Quantize, for example, gets zero and
        // base both at -0.8 pi and one at 0.8 pi.
        applyStandardKnobStyle(knob);
        const KnobLook& look = looks[i];
        knob->angleAtZero = look.zero * kPi;
        knob->angleAtBase = look.base * kPi;
        knob->angleAtOne = look.one * kPi;
        knob->bodyShape = look.shape;
        knob->sensivity(look.sensitivity);
    }
}

void SarvelloGUI::addHint(int slot, int index, uint16_t depth) noexcept
{
    auto* hint = tessix::mallocNew<tessix::UIParamHint>(getUIContext(), client_->param(index),
                                                        textFont_);
    hint->setZOrder(3);
    // The second depth is 10000 below the first; every value in kHintDepths is at least 10000, so
    // the subtraction stays at or above 0.
    hint->setBoxDepths(depth, uint16_t(depth - 10000));
    hints_[slot] = append(hint);
}

// Linear search of the knob table; parameters with no knob, such as the sliders', give nullptr.
tessix::UIKnob* SarvelloGUI::knobFor(int index) const noexcept
{
    for (int i = 0; i < kNumKnobs; ++i)
        if (kKnobBoxes[i].index == index)
            return knobs_[i];
    return nullptr;
}

// ---- SarvelloGUI: layout and audio hand-off ----

void SarvelloGUI::reflow()
{
    const box2i position = getPosition();
    const int32_t width = position.width();
    const int32_t height = position.height();
    // Also guards calls before createWidgets, while keyboard_ (the first widget made) is still
    // null.
    if (width <= 0 || height <= 0 || keyboard_ == nullptr)
        return;
    // One factor from the width scales every rectangle; at twice kDefaultWidth, s is 2.
    const float s = float(width) / float(kDefaultWidth);
    auto place = [s](UIElement* element, const box2i& design)
    {
        const box2i box = scaledBox(design, s);
        // setBounds is called only when the scaled box differs from the current one.
        if (box != element->getPosition())
            element->setBounds(box);
    };
    for (int i = 0; i < 4; ++i)
        place(subVoiceSliders_[i], kSubVoiceBoxes[i]);
    place(leadGainSlider_, kLeadGainBox);
    place(modOctaveSlider_, kModOctaveBox);
    place(ringModeSwitch_, kRingModeBox);
    place(waveformPanel_, kWaveformBox);
    place(logo_, kLogoBox);
    place(outputLevelSlider_, kOutputLevelBox);
    place(keyboard_, kKeyboardBox);
    place(scaleSelection_, kScaleSelectionBox);
    place(titleLabel_, kTitleBox);
    for (int i = 0; i < kNumKnobs; ++i)
        place(knobs_[i], kKnobBoxes[i].box);
    for (int i = 0; i < kNumShortcuts; ++i)
    {
        place(pitchShiftShortcuts_[i], kShortcutBoxes[i]);
        // Radius 2.7 at the design size, e.g. 5.4 at twice the size.
        pitchShiftShortcuts_[i]->setRadius(2.7f * s);
    }
    for (int i = 0; i < kNumHints; ++i)
    {
        place(hints_[i], kHintBoxes[i].box);
        // Text size 9.5 at the design size, 19 at twice.
        hints_[i]->setTextSize(9.5f * s);
    }
    // Title size and letter spacing scale with the same factor as its box.
    titleLabel_->setTextSize(12.0f * s);
    titleLabel_->setLetterSpacing(0.8f * s);
    const box2i whole = box2i::rectangle(0, 0, width, height);
    if (colorCorrection_->getPosition() != whole)
        colorCorrection_->setBounds(whole);
    // A kGripSize square in the bottom-right corner, clamped at 0 when the window is smaller than
    // the grip.
    const box2i grip = box2i::rectangle(std::max(0, width - kGripSize),
                                        std::max(0, height - kGripSize), width, height);
    if (windowResizer_->getPosition() != grip)
        windowResizer_->setBounds(grip);
}

// Hands the samples and the pitch status to the waveform panel; the GUI keeps none of it.
void SarvelloGUI::fetchProcessedData(const float* samples, int frames, float sampleRate,
                                     float inputFrequency, float confidence,
                                     float outputFrequency, float midiNote) noexcept
{
    waveformPanel_->fetchProcessedData(samples, frames, sampleRate);
    waveformPanel_->setPitchCorrectionStatus(inputFrequency, confidence, outputFrequency,
                                             midiNote);
}

} // namespace sarvello
