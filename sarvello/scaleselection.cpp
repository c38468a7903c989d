/*
 * Scale pop-up that writes the twelve "Allow" switches from a chosen root and scale, and paints
 * itself on the raw layer. reflow turns the element's height into a scale factor and computes
 * every button box once. The mouse handlers use those boxes through noteAt, scaleAt and contains
 * to update the open, selected and hovered state, marking the element dirty only when something
 * visible changes. setSelectedNote and setSelectedScale share a toggle rule and both end in
 * loadScale, which writes the switches once a root and a scale are both set. onDrawRaw reads the
 * same state and boxes to paint either the closed icon or the open pop-up into each dirty
 * rectangle.
 */
#include "sarvello/scaleselection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sarvello/keyboard.h"
#include "tessix/gui/context.h"

namespace sarvello
{

using tessix::box2i;
using tessix::Click;
using tessix::ImageRef;
using tessix::MouseState;
using tessix::RGBA;

namespace
{

// Button labels indexed by note, 0 = C; the same index selects the switch in allowParams_ and the
// box in noteButtons_.
constexpr const char* kNoteNames[UIScaleSelectionControl::kNumNotes] = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kMajorLabel = "Major";
constexpr const char* kMinorLabel = "Minor";
// White-key slot of each note, as on the keyboard below.
constexpr int kKeyOffset[UIScaleSelectionControl::kNumNotes] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

// True for the five sharps (C#, D#, F#, G#, A#); reflow puts these on the raised,
// half-slot-shifted row.
bool isBlack(int note) noexcept
{
    return note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
}

// Nearest integer, halves away from zero; limited so that no conversion overflows.
int32_t roundToInt(float v) noexcept
{
    // Comparisons with NaN are false, so NaN also takes this branch and yields 0. In range, lround
    // rounds halves outward: 2.5 gives 3 and -2.5 gives -3.
    if (!(v > -1073741824.0f))
        return v != v ? 0 : -1073741824;
    if (v > 1073741824.0f)
        return 1073741824;
    return static_cast<int32_t>(std::lround(v));
}

// Cubic handle length of a quarter circle, as a fraction of its radius.
constexpr float kKappa = 0.5523f;

// A rounded rectangle subpath, clockwise on screen (y down) or anticlockwise (a hole).
void roundedRect(tessix::Canvas& c, float x0, float y0, float x1, float y1, float r,
                 bool clockwise) noexcept
{
    // For the outer frame in drawIcon, r = 56 gives handles of about 30.9 units.
    const float k = r * kKappa;
    c.moveTo(x0 + r, y0);
    if (clockwise)
    {
        c.lineTo(x1 - r, y0);
        c.bezierCurveTo(x1 - r + k, y0, x1, y0 + r - k, x1, y0 + r);
        c.lineTo(x1, y1 - r);
        c.bezierCurveTo(x1, y1 - r + k, x1 - r + k, y1, x1 - r, y1);
        c.lineTo(x0 + r, y1);
        c.bezierCurveTo(x0 + r - k, y1, x0, y1 - r + k, x0, y1 - r);
        c.lineTo(x0, y0 + r);
        c.bezierCurveTo(x0, y0 + r - k, x0 + r - k, y0, x0 + r, y0);
    }
    else
    {
        // The hole starts at the same point but turns down the left side first. Its top edge, from
        // (x1 - r, y0) back to the start, is drawn by closePath.
        c.bezierCurveTo(x0 + r - k, y0, x0, y0 + r - k, x0, y0 + r);
        c.lineTo(x0, y1 - r);
        c.bezierCurveTo(x0, y1 - r + k, x0 + r - k, y1, x0 + r, y1);
        c.lineTo(x1 - r, y1);
        c.bezierCurveTo(x1 - r + k, y1, x1, y1 - r + k, x1, y1 - r);
        c.lineTo(x1, y0 + r);
        c.bezierCurveTo(x1, y0 + r - k, x1 - r + k, y0, x1 - r, y0);
    }
    c.closePath();
}

} // namespace

UIScaleSelectionControl::UIScaleSelectionControl(
    tessix::UIContext* context, std::span<tessix::Parameter* const, kNumNotes> allow,
    tessix::Font& font) noexcept
    : UIElement(context, drawsRawFlag)
    , font_(&font)
{
    // Each switch is checked once here, so loadScale can dereference allowParams_ without a null
    // test.
    for (int k = 0; k < kNumNotes; ++k)
    {
        allowParams_[k] = dynamic_cast<tessix::BoolParameter*>(allow[static_cast<size_t>(k)]);
        if (allowParams_[k] == nullptr)
            std::abort();
    }
}

// The canvas's destructor frees its pooled gradients.
UIScaleSelectionControl::~UIScaleSelectionControl() = default;

void UIScaleSelectionControl::setOpened(bool opened) noexcept
{
    // A repeated call neither changes state nor redraws.
    if (opened == opened_)
        return;
    opened_ = opened;
    if (!opened)
    {
        // Only the pop-up's choice resets; the switches keep whatever loadScale last wrote.
        selectedNote_ = -1;
        selectedScale_ = -1;
        // A stale hover would light a button when the pop-up opens again.
        hoveredNote_ = -1;
        hoveredScale_ = -1;
    }
    setDirtyWhole();
}

void UIScaleSelectionControl::setSelectedNote(int note) noexcept
{
    // Values outside -1..11 change nothing.
    if (note < -1 || note >= kNumNotes)
        return;
    // Choosing the chosen note again turns the request into -1. With selectedNote_ at 4,
    // setSelectedNote(4) clears it, redraws and calls loadScale, which returns at once because no
    // root is left. Deselecting never writes switches.
    if (note == selectedNote_ && note != -1)
        note = -1;
    if (note == selectedNote_)
        return;
    selectedNote_ = note;
    setDirtyWhole();
    loadScale();
}

void UIScaleSelectionControl::setSelectedScale(int scale) noexcept
{
    // Same rules as setSelectedNote, over the range -1..kMinor.
    if (scale < -1 || scale > kMinor)
        return;
    if (scale == selectedScale_ && scale != -1)
        scale = -1;
    if (scale == selectedScale_)
        return;
    selectedScale_ = scale;
    setDirtyWhole();
    loadScale();
}

void UIScaleSelectionControl::loadScale() noexcept
{
    // Nothing is written until both a root and a scale are chosen. After that, each further change
    // of either one rewrites all twelve switches.
    if (selectedNote_ < 0 || selectedScale_ < 0)
        return;
    // Step i from the root maps to switch (root + i) % 12. For root D (2) with major: i = 0 sets
    // D, i = 2 sets E and i = 11 wraps to switch 1 (C#). That turns on D E F# G A B C# and turns
    // off the other five.
    const uint8_t* steps = selectedScale_ == kMajor ? kMajorScale : kMinorScale;
    // Parameter order from the root: the host sees the root's switch first.
    for (int i = 0; i < kNumNotes; ++i)
        writeAllowFromGUI(*allowParams_[(selectedNote_ + i) % kNumNotes], steps[i] != 0);
}

box2i UIScaleSelectionControl::noteButton(int note) const noexcept
{
    if (note < 0 || note >= kNumNotes)
        return box2i{};
    return noteButtons_[note];
}

box2i UIScaleSelectionControl::tabBox() const noexcept
{
    // At s = 1 this is (0, 77)-(20, 101); at s = 2 it is (0, 154)-(40, 202).
    const float s = scaleFactor_;
    return box2i::rectangle(0, roundToInt(77.0f * s), roundToInt(20.0f * s),
                            roundToInt(101.0f * s));
}

void UIScaleSelectionControl::reflow()
{
    const box2i p = getPosition();
    // Negative sizes clamp to 0. The scale comes from the height alone, so a wider element only
    // leaves room on the right.
    controlWidth_ = std::max(p.width(), 0);
    controlHeight_ = std::max(p.height(), 0);
    const float s = float(controlHeight_) / float(kDesignHeight);
    scaleFactor_ = s;
    for (int k = 0; k < kNumNotes; ++k)
    {
        const bool black = isBlack(k);
        // Slots are 34 design units apart, and sharps shift half a slot. At s = 1, C (slot 0) gets
        // (14, 78)-(43, 108), C# gets (31, 44)-(60, 74) and D gets (48, 78)-(77, 108).
        const int x = kKeyOffset[k] * 34 + (black ? 17 : 0);
        const int y = black ? 44 : 78;
        // Only B (note 11) reaches one unit further right: at s = 1 its box is (218, 78)-(248,
        // 108).
        const int right = x + 43 + (k == kNumNotes - 1 ? 1 : 0);
        // Ends are exclusive: a button may reach the last column but not beyond.
        noteButtons_[k] = box2i::rectangle(roundToInt(float(x + 14) * s), roundToInt(float(y) * s),
                                           std::min(roundToInt(float(right) * s), controlWidth_),
                                           roundToInt(float(y + 30) * s));
    }
    // Major and Minor share the row from 8 to 34. At s = 1 Major spans x 14..74 and Minor spans
    // 79..139.
    majorButton_ = box2i::rectangle(roundToInt(14.0f * s), roundToInt(8.0f * s),
                                    roundToInt(74.0f * s), roundToInt(34.0f * s));
    minorButton_ = box2i::rectangle(roundToInt(79.0f * s), roundToInt(8.0f * s),
                                    roundToInt(139.0f * s), roundToInt(34.0f * s));
}

int UIScaleSelectionControl::noteAt(int x, int y) const noexcept
{
    // Returns the lowest note whose box holds the point, or -1 when the point is on no note.
    for (int k = 0; k < kNumNotes; ++k)
        if (noteButtons_[k].contains(x, y))
            return k;
    return -1;
}

int UIScaleSelectionControl::scaleAt(int x, int y) const noexcept
{
    if (majorButton_.contains(x, y))
        return kMajor;
    if (minorButton_.contains(x, y))
        return kMinor;
    return -1;
}

bool UIScaleSelectionControl::contains(int x, int y)
{
    if (!opened_)
        return tabBox().contains(x, y);
    return x >= 0 && x < controlWidth_ && y >= 0 && y < controlHeight_;
}

Click UIScaleSelectionControl::onMouseClick(int x, int y, int, bool, MouseState)
{
    // A closed click only opens the pop-up, even at a point that also lies in C's box, which
    // overlaps the tab at x 14..20 when s = 1.
    if (!opened_)
    {
        setOpened(true);
        return Click::handled;
    }
    // Notes are tested before the scale buttons. A click on neither is still handled, so it never
    // reaches the keyboard under the open pop-up.
    const int note = noteAt(x, y);
    if (note >= 0)
        setSelectedNote(note);
    else if (const int scale = scaleAt(x, y); scale >= 0)
        setSelectedScale(scale);
    return Click::handled;
}

void UIScaleSelectionControl::onMouseMove(int x, int y, int, int, MouseState)
{
    if (!opened_)
        return;
    // The note hover is checked first. Moving between buttons redraws only when the hovered index
    // changes.
    if (const int note = noteAt(x, y); note >= 0)
    {
        if (note != hoveredNote_)
        {
            hoveredNote_ = note;
            setDirtyWhole();
        }
        return;
    }
    if (const int scale = scaleAt(x, y); scale >= 0)
    {
        if (scale != hoveredScale_)
        {
            hoveredScale_ = scale;
            setDirtyWhole();
        }
        return;
    }
    // Leaving every button clears both hovers and redraws once.
    if (hoveredNote_ != -1 || hoveredScale_ != -1)
    {
        hoveredNote_ = -1;
        hoveredScale_ = -1;
        setDirtyWhole();
    }
}

void UIScaleSelectionControl::onMouseEnter()
{
    // Only the closed tab shows the hover; the pop-up covers the icon.
    if (!opened_)
        setDirtyWhole();
}

void UIScaleSelectionControl::onMouseExit()
{
    // Read before clearing, because the redraw decision depends on whether a button was lit.
    const bool hoverShown = hoveredNote_ != -1 || hoveredScale_ != -1;
    hoveredNote_ = -1;
    hoveredScale_ = -1;
    // When closed, the icon's colour follows context->mouseOver, so leaving must repaint it.
    if (!opened_ || hoverShown)
        setDirtyWhole();
}

void UIScaleSelectionControl::onFocusExit()
{
    if (opened_)
        setOpened(false);
}

void UIScaleSelectionControl::drawIcon(RGBA color) noexcept
{
    // The icon is drawn in its own units: 0.062 design units each, placed on the tab.
    const float s = scaleFactor_;
    // save/restore keeps the icon's transform and fill from leaking into the dirty-rect
    // translation that onDrawRaw set.
    canvas_.save();
    // Example: the frame's 40..314 units map to about 1.5..18.5 across and 80.5..97.5 down in
    // design units, which fits inside the tab's (0, 77)-(20, 101).
    canvas_.translate(-s, 72.0f * s);
    canvas_.scale(0.062f * s);
    canvas_.fillStyle(color);
    canvas_.beginPath();
    // A rounded frame (the hole winds the other way) around four rising bars: a scale.
    roundedRect(canvas_, 40.0f, 137.0f, 314.0f, 411.0f, 56.0f, true);
    roundedRect(canvas_, 66.0f, 163.0f, 288.0f, 385.0f, 34.0f, false);
    // The bars span x 86..272 and y 191..361, wholly inside the hole's 66..288 by 163..385. They
    // therefore fill where the frame leaves a gap.
    constexpr float kBarTops[4] = {311.0f, 271.0f, 231.0f, 191.0f};
    for (int i = 0; i < 4; ++i)
    {
        const float x0 = 86.0f + 50.0f * float(i);
        roundedRect(canvas_, x0, kBarTops[i], x0 + 36.0f, 361.0f, 12.0f, true);
    }
    canvas_.fill();
    canvas_.restore();
}

void UIScaleSelectionControl::drawButton(ImageRef<RGBA>& view, const box2i& dirty,
                                         const box2i& button, const char* label, RGBA fill) noexcept
{
    // Empty boxes, such as those left after a zero height, and boxes outside this dirty rectangle
    // are skipped.
    if (button.empty() || !button.intersects(dirty))
        return;
    canvas_.fillStyle(fill);
    canvas_.fillRect(button);
    // fillRect works in element coordinates through the canvas translation, but fillText writes to
    // the cropped view, so the centre is shifted by dirty.min. For C at s = 1 with dirty at the
    // origin, the centre is (28, 93).
    const float cx = float((button.min.x + button.max.x) / 2 - dirty.min.x);
    const float cy = float((button.min.y + button.max.y) / 2 - dirty.min.y);
    tessix::fillText(view, *font_, label, 16.0f * scaleFactor_, 0.0f, kTextColor, cx, cy,
                     tessix::HorizontalAlignment::center, tessix::VerticalAlignment::center);
}

void UIScaleSelectionControl::onDrawRaw(ImageRef<RGBA> rawMap, std::span<const box2i> dirtyRects)
{
    tessix::UIContext* context = getContext();
    // Without a context, neither hover nor drag is assumed.
    const bool hovered = context != nullptr && context->mouseOver == this;
    const bool dragged = context != nullptr && context->dragged == this;
    // The hover colour applies only to the closed tab and never while this element is being
    // dragged.
    const RGBA iconColor = hovered && !dragged && !opened_ ? kIconHoverColor : kIconColor;
    for (const box2i& dirty : dirtyRects)
    {
        ImageRef<RGBA> view = rawMap.crop(dirty);
        canvas_.initialize(view);
        canvas_.translate(-float(dirty.min.x), -float(dirty.min.y));
        if (!opened_)
        {
            drawIcon(iconColor);
            continue;
        }
        // The pop-up covers the whole element, the tab included.
        canvas_.fillStyle(kPopupColor);
        canvas_.fillRect(box2i::rectangle(0, 0, controlWidth_, controlHeight_));
        for (int k = 0; k < kNumNotes; ++k)
        {
            RGBA fill = kButtonColor;
            // A selected button shows its selected colour even under the pointer.
            if (k == selectedNote_)
                fill = kButtonSelectedColor;
            else if (k == hoveredNote_)
                fill = kButtonHoverColor;
            drawButton(view, dirty, noteButtons_[k], kNoteNames[k], fill);
        }
        // The array index equals kMajor/kMinor (0 and 1), so it compares directly with
        // selectedScale_ and hoveredScale_.
        const box2i scaleButtons[2] = {majorButton_, minorButton_};
        const char* scaleLabels[2] = {kMajorLabel, kMinorLabel};
        for (int sc = 0; sc < 2; ++sc)
        {
            RGBA fill = kButtonColor;
            if (sc == selectedScale_)
                fill = kButtonSelectedColor;
            else if (sc == hoveredScale_)
                fill = kButtonHoverColor;
            drawButton(view, dirty, scaleButtons[sc], scaleLabels[sc], fill);
        }
    }
}

} // namespace sarvello
