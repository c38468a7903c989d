#include "sarvello/artgen/panel.h"

#include <algorithm>
#include <cmath>

#include "tessix/canvas/canvas.h"

namespace sarvello::artgen {

using tessix::RGBA;

namespace {

constexpr float k = kArtScale;
constexpr float kPi = 3.14159265358979f;

// Surfaces. Colours are chosen a little dark: the editor's colour correction lifts them.
constexpr RGBA kPanelColor{54, 57, 67, 0};
constexpr RGBA kBayColor{43, 45, 54, 0};
constexpr RGBA kWellColor{29, 30, 36, 0};
constexpr RGBA kCollarColor{74, 77, 88, 0};
constexpr RGBA kRailColor{66, 69, 80, 0};
constexpr RGBA kPocketColor{22, 23, 28, 0};
constexpr RGBA kKeybedColor{14, 14, 17, 0};
constexpr RGBA kTabColor{214, 209, 196, 0};
constexpr RGBA kLegendColor{214, 208, 196, 0};
constexpr RGBA kDimLegendColor{150, 150, 156, 0};
constexpr RGBA kCreamColor{238, 231, 214, 0};
constexpr RGBA kMintColor{150, 232, 220, 0};

// Materials: roughness, metalness, specular.
constexpr RGBA kPanelMaterial{150, 70, 96, 255};
constexpr RGBA kBayMaterial{175, 50, 70, 255};
constexpr RGBA kWellMaterial{205, 20, 60, 255};
constexpr RGBA kCollarMaterial{90, 150, 150, 255};
constexpr RGBA kRailMaterial{110, 120, 120, 255};
constexpr RGBA kScreenMaterial{24, 40, 230, 255};
constexpr RGBA kKeybedMaterial{230, 0, 30, 255};
constexpr RGBA kTitleMaterial{60, 200, 200, 255};

// Heights of the panel's levels; the value hints of each area rise to its level.
constexpr float kMainLevel = 30000.0f;
constexpr float kLofiLevel = 20000.0f;
constexpr float kLowLevel = 10000.0f;
constexpr float kRailTop = 46000.0f;   // above the sliders' slot depth (40000)

constexpr float kLegendSize = 11.0f;
constexpr float kLegendSpacing = 0.7f;
constexpr float kLegendLine = 10.5f;

Shape designRect(float x0, float y0, float x1, float y1, float r)
{
    return Shape::rect(x0 * k, y0 * k, x1 * k, y1 * k, r * k);
}

Shape designCircle(float cx, float cy, float r)
{
    return Shape::circle(cx * k, cy * k, r * k);
}

TextStyle legendStyle()
{
    return TextStyle{kLegendColor, 14, -900.0f, false, {}};
}

// One or two lines of legend, the first baseline at y (design units).
void legend(ArtLayers& layers, const ArtFonts& fonts, const char* line1, const char* line2,
            float x, float y, Align align = Align::center)
{
    paintText(layers, *fonts.text, line1, kLegendSize * k, kLegendSpacing * k, x * k, y * k,
              align, legendStyle());
    if (line2 != nullptr)
        paintText(layers, *fonts.text, line2, kLegendSize * k, kLegendSpacing * k, x * k,
                  (y + kLegendLine) * k, align, legendStyle());
}

// A thin engraved line (design units).
void groove(ArtLayers& layers, float x0, float y0, float x1, float y1, RGBA color,
            float halfWidth = 0.5f)
{
    Finish finish{color, kPanelMaterial, 10};
    paintCapsule(layers, x0 * k, y0 * k, x1 * k, y1 * k, halfWidth * k, finish, -900.0f);
}

// A recessed area of the panel at `level`.
void bay(ArtLayers& layers, float x0, float y0, float x1, float y1, float level)
{
    Shape shape = designRect(x0, y0, x1, y1, 9.0f);
    shapeDepth(layers, shape, level, 5.0f * k, Bevel::rounded);
    paintFinish(layers, shape.grown(-2.0f * k), Finish{kBayColor, kBayMaterial, 0});
}

struct KnobSpot
{
    float x0, y0, x1, y1;   // the knob's box
    float level;            // the panel level around it
    float wellMargin;       // well radius beyond half the box
    const char* line1;
    const char* line2;
    float legendX, legendY;
    Align align;
};

// Every knob of the editor, with the legend that names it.
constexpr KnobSpot kKnobs[] = {
    {58, 125, 98, 165, kMainLevel, 3.0f, "MONO REDUCTION", nullptr, 78, 116, Align::center},
    {82, 239, 128, 285, kLofiLevel, 3.0f, "QUANTIZE", nullptr, 105, 230, Align::center},
    {82, 317, 128, 363, kLofiLevel, 3.0f, "BITDEPTH", nullptr, 105, 308, Align::center},
    {44, 447, 139, 542, kLowLevel, 2.0f, "PITCH SHIFT", nullptr, 91.5f, 413, Align::center},
    {114, 555, 160, 601, kLowLevel, 3.0f, "PRESERVE", "FORMANTS", 105, 575, Align::right},
    {473, 554, 513, 594, kMainLevel, 3.0f, "INERTIA", nullptr, 493, 545, Align::center},
    {296, 451, 336, 491, kMainLevel, 3.0f, "SMOOTHING", nullptr, 316, 442, Align::center},
    {368, 451, 408, 491, kMainLevel, 3.0f, "SNAP RANGE", nullptr, 388, 442, Align::center},
    {440, 451, 480, 491, kMainLevel, 3.0f, "REFERENCE", nullptr, 460, 442, Align::center},
    {224, 451, 264, 491, kMainLevel, 3.0f, "CORRECTION", nullptr, 244, 442, Align::center},
    {581, 251, 621, 291, kMainLevel, 3.0f, "LOW CUT", nullptr, 601, 242, Align::center},
    {597, 369, 637, 409, kLowLevel, 3.0f, "DRY MIX", nullptr, 617, 360, Align::center},
    {571, 543, 629, 601, kLowLevel, 3.0f, "DRY", "WET", 648, 570, Align::center},
};

// A well under a knob: a raised collar, then a recessed floor that holds the trail ring.
void knobWell(ArtLayers& layers, const KnobSpot& knob)
{
    const float cx = (knob.x0 + knob.x1) * 0.5f;
    const float cy = (knob.y0 + knob.y1) * 0.5f;
    const float half = std::min(knob.x1 - knob.x0, knob.y1 - knob.y0) * 0.5f;
    const float wellRadius = half + knob.wellMargin;
    Shape collar = designCircle(cx, cy, wellRadius + 2.5f);
    offsetDepth(layers, collar, 2500.0f, 1.2f * k, Bevel::rounded);
    paintFinish(layers, collar, Finish{kCollarColor, kCollarMaterial, 0});
    Shape well = designCircle(cx, cy, wellRadius);
    shapeDepth(layers, well, knob.level - 6000.0f, 2.0f * k, Bevel::chamfer);
    paintFinish(layers, well, Finish{kWellColor, kWellMaterial, 0});
}

struct SliderSpot
{
    float x0, y0, x1, y1;
    float slotRatio;   // the slider's slot width over its width
    bool ticksLeft;
};

constexpr SliderSpot kSliders[] = {
    {264, 118, 289, 198, 0.15f, true}, {317, 118, 342, 198, 0.15f, true},
    {370, 118, 395, 198, 0.15f, true}, {423, 118, 448, 198, 0.15f, true},
    {588, 114, 613, 224, 0.2f, true},  {499, 118, 524, 198, 0.15f, false},
    {588, 429, 613, 539, 0.2f, true},
};

// The centre of a slider's handle at normalized value v (handle 25 % of the height).
float handleCentreY(const SliderSpot& s, float v)
{
    const float h = s.y1 - s.y0;
    const float handle = h * 0.25f;
    return s.y0 + handle * 0.5f + (h - handle) * (1.0f - v);
}

// A raised rail under a slider, above the slot depth, with a tick scale beside it.
void sliderRail(ArtLayers& layers, const SliderSpot& s)
{
    Shape rail = designRect(s.x0 + 2.5f, s.y0 - 3.0f, s.x1 - 2.5f, s.y1 + 3.0f, 4.0f);
    shapeDepth(layers, rail, kRailTop, 3.0f * k, Bevel::chamfer);
    paintFinish(layers, rail, Finish{kRailColor, kRailMaterial, 0});
    // The slot, a little longer and wider than the one the slider sinks into the rail, so
    // that a dark edge frames it.
    const float w = s.x1 - s.x0, h = s.y1 - s.y0, cx = (s.x0 + s.x1) * 0.5f;
    const float slotW = w * s.slotRatio + 1.5f;
    const float slotTop = std::max(0.0f, (h * 0.25f - w * s.slotRatio) * 0.5f) - 1.0f;
    Shape slot = designRect(cx - slotW * 0.5f, s.y0 + slotTop, cx + slotW * 0.5f,
                            s.y1 - slotTop, slotW * 0.5f);
    offsetDepth(layers, slot, -4000.0f, 0.6f * k, Bevel::chamfer);
    paintFinish(layers, slot, Finish{kWellColor, kWellMaterial, 0});
    if (!s.ticksLeft)
        return;
    for (int i = 0; i <= 4; ++i)
    {
        float y = handleCentreY(s, float(i) / 4.0f);
        float length = (i % 2 == 0) ? 4.0f : 2.5f;
        groove(layers, s.x0 - 1.0f - length, y, s.x0 - 1.0f, y, kDimLegendColor, 0.45f);
    }
}

void subVoiceLegends(ArtLayers& layers, const ArtFonts& fonts)
{
    legend(layers, fonts, "2ND SUB", nullptr, 303, 98);
    legend(layers, fonts, "1ST SUB", nullptr, 409, 98);
    const char* names[] = {"OCTAVE", "FIFTH", "OCTAVE", "FIFTH"};
    for (int i = 0; i < 4; ++i)
        legend(layers, fonts, names[i], nullptr, 276.5f + 53.0f * float(i), 110);
    // Brackets that pair each sub voice's octave and fifth.
    for (float x : {264.0f, 370.0f})
    {
        groove(layers, x + 2, 101.5f, x + 76, 101.5f, kDimLegendColor, 0.4f);
    }
    legend(layers, fonts, "RING", "MODE", 220, 98);
    legend(layers, fonts, "MOD", "OCTAVE", 511.5f, 98);
    const SliderSpot& mod = kSliders[5];
    const char* marks[] = {"-1", "0", "+1"};
    for (int i = 0; i < 3; ++i)
        paintText(layers, *fonts.text, marks[i], 9.0f * k, 0.0f, 529.0f * k,
                  (handleCentreY(mod, float(i) * 0.5f) + 3.0f) * k, Align::left,
                  legendStyle());
    legend(layers, fonts, "LEAD GAIN", nullptr, 600.5f, 87);
    legend(layers, fonts, "OUTPUT", "LEVEL", 640, 481);
}

// The pocket that houses the rocker switch.
void switchPocket(ArtLayers& layers)
{
    Shape collar = designRect(205, 143, 235, 181, 4.0f);
    offsetDepth(layers, collar, 2500.0f, 1.2f * k, Bevel::rounded);
    paintFinish(layers, collar, Finish{kCollarColor, kCollarMaterial, 0});
    Shape pocket = designRect(207.5f, 145.5f, 232.5f, 178.5f, 2.5f);
    shapeDepth(layers, pocket, 12000.0f, 1.5f * k, Bevel::chamfer);
    paintFinish(layers, pocket, Finish{kPocketColor, kWellMaterial, 0});
}

void screen(ArtLayers& layers)
{
    Shape frame = designRect(167, 238, 537, 402, 8.0f);
    offsetDepth(layers, frame, 3500.0f, 2.5f * k, Bevel::chamfer);
    paintFinish(layers, frame, Finish{kCollarColor, kCollarMaterial, 0});
    Shape glass = designRect(174, 245, 530, 395, 4.0f);
    shapeDepth(layers, glass, 26000.0f, 1.5f * k, Bevel::chamfer);
    paintFinish(layers, glass, Finish{RGBA{12, 18, 22, 0}, kScreenMaterial, 0});

    // A soft vignette: the glass is lighter around the middle.
    tessix::Canvas canvas;
    canvas.initialize(layers.color.toRef());
    auto* gradient = canvas.createEllipticalGradient(352 * k, 320 * k, 530 * k, 320 * k,
                                                     100 * k);
    gradient->addColorStop(0.0f, RGBA{26, 40, 44, 255});
    gradient->addColorStop(1.0f, RGBA{12, 18, 22, 255});
    canvas.fillStyle(gradient);
    canvas.beginPath();
    canvas.rect(175 * k, 246 * k, 354 * k, 148 * k);
    canvas.fill();

    // The oscilloscope's graticule, faint, and a ring inside the pitch wheel.
    const RGBA line{40, 70, 72, 0};
    Finish grid{line, kScreenMaterial, 40};
    for (int i = 1; i < 4; ++i)
    {
        float y = 246.0f + 148.0f * float(i) / 4.0f;
        paintCapsule(layers, 180 * k, y * k, 524 * k, y * k, 0.35f * k, grid, 0.0f);
    }
    for (int i = 1; i < 8; ++i)
    {
        float x = 175.0f + 354.0f * float(i) / 8.0f;
        paintCapsule(layers, x * k, 251 * k, x * k, 389 * k, 0.35f * k, grid, 0.0f);
    }
    // The wheel sits on a darker disc so that its markers read over the grid.
    const float wx = 175.0f + 354.0f - 82.0f, wy = 246.0f + 74.0f - 1.0f;
    paintFinish(layers, designCircle(wx, wy, 71.0f), Finish{RGBA{10, 15, 18, 0}, kScreenMaterial, 0});
    Shape ring = designCircle(wx, wy, 44.8f);
    paintFinish(layers, ring, Finish{RGBA{52, 92, 94, 0}, kScreenMaterial, 70});
    paintFinish(layers, ring.grown(-0.7f * k), Finish{RGBA{10, 15, 18, 0}, kScreenMaterial, 0});
}

void keyboardBed(ArtLayers& layers, const ArtFonts& fonts)
{
    Shape bed = designRect(204.5f, 514.5f, 448.5f, 646, 4.0f);
    shapeDepth(layers, bed, 6000.0f, 2.5f * k, Bevel::chamfer);
    paintFinish(layers, bed, Finish{kKeybedColor, kKeybedMaterial, 0});
    // The tab that opens the scale choice: a light plate under its dark icon.
    Shape tab = designRect(183, 596, 202, 620, 3.0f);
    offsetDepth(layers, tab, 3000.0f, 1.5f * k, Bevel::rounded);
    paintFinish(layers, tab, Finish{kTabColor, RGBA{120, 40, 120, 255}, 0});
    paintText(layers, *fonts.text, "SCALE", 9.0f * k, 0.5f * k, 192.5f * k, 590 * k,
              Align::center, legendStyle());
}

// Dots of the five Pitch Shift shortcuts sit in small dimples, labelled on the outside;
// a semitone scale runs round the knob between them.
void pitchShiftScale(ArtLayers& layers, const ArtFonts& fonts)
{
    const float cx = 91.5f, cy = 494.5f;
    struct Shortcut { float x, y; const char* label; };
    const Shortcut shortcuts[] = {{135, 525, "+12"}, {144, 477, "+7"}, {91, 438, "0"},
                                  {37, 477, "-7"},   {46, 525, "-12"}};
    for (const Shortcut& s : shortcuts)
    {
        offsetDepth(layers, designCircle(s.x, s.y, 3.6f), -2500.0f, 1.0f * k, Bevel::rounded);
        paintColor(layers, designCircle(s.x, s.y, 3.6f), kWellColor);
        float dx = s.x - cx, dy = s.y - cy;
        float d = std::hypot(dx, dy);
        float lx = cx + dx / d * 67.0f, ly = cy + dy / d * 67.0f;
        paintText(layers, *fonts.text, s.label, 9.5f * k, 0.3f * k, lx * k, (ly + 3.0f) * k,
                  Align::center, legendStyle());
    }
    for (int semitone = -12; semitone <= 12; ++semitone)
    {
        bool major = semitone == 0 || std::abs(semitone) == 7 || std::abs(semitone) == 12;
        float angle = float(semitone) / 12.0f * 0.7f * kPi;
        float r0 = 58.5f, r1 = major ? 62.0f : 60.5f;
        float sx = std::sin(angle), sy = -std::cos(angle);
        groove(layers, cx + sx * r0, cy + sy * r0, cx + sx * r1, cy + sy * r1,
               major ? kLegendColor : kDimLegendColor, 0.4f);
    }
}

void header(ArtLayers& layers, const ArtFonts& fonts)
{
    // Title, in two colours, embossed in a polished metal.
    TextStyle title{kCreamColor, 10, 2600.0f, true, kTitleMaterial};
    TextStyle accent{kMintColor, 40, 2600.0f, true, kTitleMaterial};
    const float size = 34.0f * k, spacing = 0.6f * k;
    tessix::box2i name = fonts.title->measureText("Sarvello", size, spacing);
    tessix::box2i two = fonts.title->measureText(" 2", size, spacing);
    float total = float(name.max.x + spacing + two.max.x);
    float left = 352.0f * k - total * 0.5f;
    paintText(layers, *fonts.title, "Sarvello", size, spacing, left, 54 * k, Align::left, title);
    paintText(layers, *fonts.title, " 2", size, spacing, left + float(name.max.x) + spacing,
              54 * k, Align::left, accent);
    TextStyle tagline{kDimLegendColor, 8, -600.0f, false, {}};
    paintText(layers, *fonts.text, "VOCAL PITCH CORRECTION", 8.5f * k, 2.2f * k, 352 * k,
              69 * k, Align::center, tagline);
    // The maker's name under the logo.
    TextStyle maker{kLegendColor, 12, -900.0f, false, {}};
    paintText(layers, *fonts.text, "TAVRIN AUDIO", 8.5f * k, 1.6f * k, 51 * k, 81 * k,
              Align::center, maker);
    // A recessed plate for the edition label at the top right.
    Shape plate = designRect(522, 41, 653, 63, 4.0f);
    offsetDepth(layers, plate, -1800.0f, 1.2f * k, Bevel::chamfer);
    paintFinish(layers, plate.grown(-1.0f * k), Finish{kBayColor, kBayMaterial, 0});
}

void panelBase(ArtLayers& layers)
{
    const int32_t w = int32_t(kDesignWidth * k), h = int32_t(kDesignHeight * k);
    layers.reset(w, h, kPanelColor, kPanelMaterial, kMainLevel - 7000.0f);
    // A soft light falloff from top to bottom and a chamfered rim round the window's edge.
    for (int32_t y = 0; y < h; ++y)
    {
        float t = float(y) / float(h);
        int lift = int(std::lround(7.0f * (1.0f - t) - 3.0f));
        RGBA* row = layers.color.scanline(y);
        for (int32_t x = 0; x < w; ++x)
        {
            row[x].r = uint8_t(int(row[x].r) + lift);
            row[x].g = uint8_t(int(row[x].g) + lift);
            row[x].b = uint8_t(int(row[x].b) + lift);
        }
    }
    shapeDepth(layers, Shape::rect(0, 0, float(w), float(h), 0.0f), kMainLevel, 6.0f * k,
               Bevel::chamfer);
}

} // namespace

void paintPanel(ArtLayers& layers, const ArtFonts& fonts)
{
    panelBase(layers);
    bay(layers, 24, 216, 150, 378, kLofiLevel);
    bay(layers, 14, 398, 175, 630, kLowLevel);
    bay(layers, 536, 346, 660, 630, kLowLevel);
    header(layers, fonts);
    screen(layers);
    keyboardBed(layers, fonts);
    switchPocket(layers);
    for (const SliderSpot& s : kSliders)
        sliderRail(layers, s);
    for (const KnobSpot& knob : kKnobs)
    {
        knobWell(layers, knob);
        legend(layers, fonts, knob.line1, knob.line2, knob.legendX, knob.legendY, knob.align);
    }
    pitchShiftScale(layers, fonts);
    subVoiceLegends(layers, fonts);
}

} // namespace sarvello::artgen
