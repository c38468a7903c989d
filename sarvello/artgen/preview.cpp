/*
 * Renders a lit preview of the editor from its exported art files, to check the art without
 * running the editor. renderPreview decodes the base colour, emissive, material, depth, sky and
 * logo images and resizes them into one Layers set at the design size times the scale. It then
 * paints rough forms of the knobs, sliders, keyboard and switch into those layers. A Lighter then
 * approximates the compositor's passes pixel by pixel, reading depth for normals, occlusion and
 * shadow and reading diffuse alpha for glow. The waveform, pitch wheel and tab icon are drawn
 * afterwards, so they stay unlit, and a per-channel colour table is applied last to everything.
 */
#include "sarvello/artgen/preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sarvello/artgen/emblems.h"
#include "sarvello/artgen/panel.h"
#include "tessix/canvas/canvas.h"
#include "tessix/core/heap.h"
#include "tessix/graphics/draw.h"
#include "tessix/graphics/mipmap.h"
#include "tessix/graphics/resizer.h"

namespace sarvello::artgen {

using tessix::ImageRef;
using tessix::L16;
using tessix::Mipmap;
using tessix::MipmapQuality;
using tessix::OwnedImage;
using tessix::RGBA;
using tessix::box2i;

namespace {

constexpr float kPi = 3.14159265358979f;

// The images the lighting reads, all of the same size; diffuse alpha carries the emissive mask
// copied in by renderPreview, and the glow mipmap is built from it.
struct Layers
{
    OwnedImage<RGBA> diffuse, material;
    OwnedImage<L16> depth;
    // Pixels per design unit; every design coordinate in the paint functions below is multiplied
    // by it.
    float s = 1.0f;
};

// Linear search on the exact name; with duplicates the first entry wins, and a missing name gives
// nullptr, which makes renderPreview return false.
const ArtFile* findFile(const std::vector<ArtFile>& files, const char* name)
{
    for (const ArtFile& f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

// ---- widget stand-ins (rough forms of what the widgets paint) ----------------------------

struct KnobMock
{
    // Angles are in units of pi, added to 1.5 pi, which points straight up in y-down pixels. value
    // 0..1 runs linearly from minAngle to maxAngle, and the lit arc spans from baseAngle to the
    // value. Example: min -0.7, max 0.7, value 0.5 gives 1.5 pi, straight up.
    float x0, y0, x1, y1, value, minAngle, baseAngle, maxAngle;
    int shape;   // 0 dish, 1 dome/button
};

// Paints a full-travel unlit ring, the lit arc over it, a raised depth disc, a cream body blended
// into diffuse and material with an anti-aliased rim, and the LED dimple.
void mockKnob(Layers& l, const KnobMock& k)
{
    const float s = l.s;
    const float size = std::min(k.x1 - k.x0, k.y1 - k.y0) * s;
    // (size - 1) / 2 puts the centre on the grid of pixel centres of a size-pixel box. Example: x0
    // 58, s 2, size 80 gives cx = 116 + 39.5 = 155.5.
    const float cx = k.x0 * s + (size - 1) * 0.5f, cy = k.y0 * s + (size - 1) * 0.5f;
    // The ring runs from inner out to half, and the body radius is 0.75 of half, so the body stays
    // inside the ring.
    const float half = size * 0.5f, r = 0.75f * half;
    ImageRef<RGBA> diffuse = l.diffuse.toRef();
    ImageRef<RGBA> material = l.material.toRef();
    ImageRef<L16> depth = l.depth.toRef();
    const float a0 = 1.5f * kPi + k.minAngle * kPi, ab = 1.5f * kPi + k.baseAngle * kPi;
    const float a1 = 1.5f * kPi + k.maxAngle * kPi;
    const float av = a0 + (a1 - a0) * k.value;
    // The alpha of these colours lands in diffuse alpha, which is the emission mask: the lit arc
    // emits at 110 and the unlit ring does not emit.
    const RGBA unlit{84, 81, 88, 0}, lit{182, 255, 246, 110};
    const float inner = (k.shape == 0 ? 0.86f : 0.7f) * half;
    tessix::aaFillSector(diffuse, cx, cy, inner, half, a0, a1, unlit);
    // min and max let the lit arc be drawn whether the value lies before or after the base angle.
    tessix::aaFillSector(diffuse, cx, cy, inner, half, std::min(ab, av), std::max(ab, av), lit);
    if (k.shape == 0)
        tessix::aaSoftDisc(depth, cx, cy, 0.6f * r, r, L16{65535}, 1.0f);
    else
        tessix::aaSoftDisc(depth, cx, cy, 0.0f, r, L16{65535}, 1.0f);
    // Scans the body's bounding square with a one-pixel margin; pixels outside the body or the
    // image are skipped.
    for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x)
        {
            float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 >= r * r || x < 0 || y < 0 || x >= diffuse.w || y >= diffuse.h)
                continue;
            // Alpha ramps over the outermost pixel and reaches 1 one pixel inside the rim.
            // Example: r 30 gives a denominator of 59, and d 29.5 gives (900 - 870.25) / 59 ≈ 0.5.
            float a = std::min(1.0f, (r * r - d2) / (r * r - (r - 1) * (r - 1)));
            uint32_t a8 = uint32_t(a * 255 + 0.5f);
            RGBA& d = diffuse.scanline(y)[x];
            d = tessix::blendRGBA(RGBA{255, 255, 238, 0}, d, a8);
            RGBA& m = material.scanline(y)[x];
            m = tessix::blendRGBA(RGBA{0, 192, 128, 255}, m, a8);
        }
    // The LED at the value: a dimple in the body.
    float lx = cx + std::cos(av) * 0.77f * r, ly = cy + std::sin(av) * 0.77f * r;
    // The extra pixel keeps the dimple at least one pixel wide at small scales; the radius is 0.77
    // r along the value angle.
    tessix::aaSoftDisc(depth, lx, ly, 0.0f, 0.18f * r + 1, L16{20000}, 1.0f);
}

// Handle height and trail width follow the same 25 % and slot-ratio rules as the rails in
// panel.cpp, so the handle lands on the tick positions painted there.
void mockSlider(Layers& l, float x0, float y0, float x1, float y1, float v)
{
    const float s = l.s;
    int W = int(std::lround((x1 - x0) * s)), H = int(std::lround((y1 - y0) * s));
    int ox = int(std::lround(x0 * s)), oy = int(std::lround(y0 * s));
    int trailW = int(W * 0.15f + 0.5f), handleH = int(H * 0.25f + 0.5f);
    // Insets the trail ends by half of (handle height minus trail width). Example: W 50, H 160
    // gives trailW 8, handleH 40 and trailTop 16.
    int trailTop = std::max(0, int((handleH - trailW) * 0.5f + 0.5f));
    int trailX = int((W - trailW) * 0.5f + 0.5f);
    ImageRef<RGBA> diffuse = l.diffuse.toRef();
    ImageRef<RGBA> material = l.material.toRef();
    ImageRef<L16> depth = l.depth.toRef();
    // Depth 40000 is the slot floor; the panel's rails rise to 46000 around it.
    tessix::fillRectFloat(depth, ox + trailX, oy + trailTop, ox + trailX + trailW,
                          oy + H - trailTop, L16{40000}, 1.0f);
    tessix::fillRectFloat(diffuse, ox + trailX, oy + trailTop, ox + trailX + trailW,
                          oy + H - trailTop, RGBA{84, 81, 88, 0}, 1.0f);
    // v 1 puts the handle at the top and v 0 at H - handleH. Example: H 160, handleH 40, v 0.6
    // gives 48.
    int handleY = int((H - handleH) * (1 - v) + 0.5f);
    // The trail below the handle is repainted with the lit colour, which has the same emission of
    // 110 as the knob's lit arc.
    tessix::fillRectFloat(diffuse, ox + trailX, oy + handleY, ox + trailX + trailW,
                          oy + H - trailTop, RGBA{182, 255, 246, 110}, 1.0f);
    int handleW = int(0.6f * W + 0.5f), handleX = int((W - handleW) * 0.5f + 0.5f);
    box2i handle = box2i::rectangle(ox + handleX, oy + handleY, ox + handleX + handleW,
                                    oy + handleY + handleH);
    tessix::fillRectFloat(depth, handle.min.x, handle.min.y, handle.max.x, handle.max.y,
                          L16{50000}, 1.0f);
    tessix::fillRectFloat(diffuse, handle.min.x, handle.min.y, handle.max.x, handle.max.y,
                          RGBA{255, 255, 238, 0}, 1.0f);
    tessix::fillRectFloat(material, handle.min.x, handle.min.y, handle.max.x, handle.max.y,
                          RGBA{0, 255, 128, 255}, 1.0f);
}

// One octave in design units from (207, 519). White keys are 34 wide at keyOffset * 34, and black
// keys are 20 wide at 24 + keyOffset * 34 plus a pixel nudge. The first pass paints the white keys
// and the second the black keys, so black keys overdraw the whites. Example: kk 1 spans 22..42 and
// is 74 tall.
void mockKeyboard(Layers& l)
{
    const float s = l.s;
    const int keyOffset[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const int pixelOffset[12] = {0, -2, 0, 2, 0, 0, -2, 0, 0, 0, 2, 0};
    const bool black[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
    const bool allowed[12] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
    ImageRef<RGBA> diffuse = l.diffuse.toRef();
    ImageRef<RGBA> material = l.material.toRef();
    ImageRef<L16> depth = l.depth.toRef();
    for (int pass = 0; pass < 2; ++pass)
        for (int kk = 0; kk < 12; ++kk)
        {
            if (black[kk] != (pass == 1))
                continue;
            float x0 = black[kk] ? pixelOffset[kk] + 24 + keyOffset[kk] * 34 : keyOffset[kk] * 34;
            // Every key but the last, B, loses one unit so that a seam shows between neighbours; B
            // ends flush at 238.
            float x1 = x0 + (black[kk] ? 20 : 34) - (kk == 11 ? 0 : 1);
            float y1 = black[kk] ? 74 : 115;
            box2i key = box2i::rectangle(int(std::lround((207 + x0) * s)), int(std::lround(519 * s)),
                                         int(std::lround((207 + x1) * s)),
                                         int(std::lround((519 + y1) * s)));
            int g = black[kk] ? 40 : 255;
            tessix::fillRectFloat(diffuse, key.min.x, key.min.y, key.max.x, key.max.y,
                                  RGBA{uint8_t(g), uint8_t(g), uint8_t(g), 0}, 1.0f);
            // With this table every white key is allowed and every black key is not, so white
            // fronts come out at 0 and black fronts at 50000, each sloping from 40000.
            int front = (black[kk] ? 50000 : 20000) - (allowed[kk] ? 20000 : 0);
            tessix::verticalSlope(depth, key, L16{40000}, L16{uint16_t(front)});
            tessix::fillRectFloat(material, key.min.x, key.min.y, key.max.x, key.max.y,
                                  RGBA{255, 255, 128, 255}, 1.0f);
            // The LED strip is inset 4 units on black keys and 10 on white, sits 8 units above the
            // key bottom and is 3 units tall; both of its colours emit at 130.
            int i = int((black[kk] ? 4 : 10) * s + 0.5f);
            RGBA led = allowed[kk] ? RGBA{125, 205, 213, 130} : RGBA{255, 117, 126, 130};
            int ly = key.max.y - int(8 * s + 0.5f);
            tessix::fillRectFloat(diffuse, key.min.x + i, ly, key.max.x - i,
                                  ly + int(3 * s + 0.5f), led, 1.0f);
        }
}

// The rocker fills the interior of the pocket that panel.cpp cuts at 207.5..232.5 x 145.5..178.5,
// emits at 170 and has depth sloping between 0 and 30000.
void mockSwitch(Layers& l)
{
    const float s = l.s;
    box2i inner = box2i::rectangle(int(std::lround(211 * s)), int(std::lround(150 * s)),
                                   int(std::lround(229 * s)), int(std::lround(174 * s)));
    ImageRef<RGBA> diffuse = l.diffuse.toRef();
    ImageRef<L16> depth = l.depth.toRef();
    tessix::fillRectFloat(diffuse, inner.min.x, inner.min.y, inner.max.x, inner.max.y,
                          RGBA{255, 166, 186, 170}, 1.0f);
    tessix::verticalSlope(depth, inner, L16{0}, L16{30000});
}

// The knob and slider boxes repeat kKnobs and kSliders from panel.cpp with fixed sample values.
// The logo fills its design box, the label is centred on the header plate, and small squares mark
// the pitch-shift shortcut dimples.
void mockWidgets(Layers& l, const OwnedImage<RGBA>& logo, tessix::Font& titleFont)
{
    // Fields in order: box, value, min, base, max, shape. The pitch-shift row has base 0, so its
    // lit arc grows from the middle.
    const KnobMock knobs[] = {
        {58, 125, 98, 165, 0.3f, -0.525f, 0, 0.525f, 1},
        {82, 239, 128, 285, 0.2f, -0.8f, -0.8f, 0.8f, 1},
        {82, 317, 128, 363, 0.0f, -0.8f, -0.8f, 0.8f, 1},
        {44, 447, 139, 542, 0.5f, -0.7f, 0, 0.7f, 0},
        {114, 555, 160, 601, 0.9f, -0.8f, -0.8f, 0.8f, 1},
        {473, 554, 513, 594, 0.2f, -0.7f, -0.7f, 0.7f, 1},
        {296, 451, 336, 491, 0.5f, -0.7f, -0.7f, 0.7f, 1},
        {368, 451, 408, 491, 0.7f, -0.7f, 0.7f, 0.7f, 1},
        {440, 451, 480, 491, 0.5f, -0.7f, 0, 0.7f, 1},
        {224, 451, 264, 491, 1.0f, -0.7f, -0.7f, 0.7f, 1},
        {581, 251, 621, 291, 0.0f, -0.8f, -0.8f, 0.8f, 1},
        {597, 369, 637, 409, 0.4f, -0.8f, -0.8f, 0.8f, 1},
        {571, 543, 629, 601, 1.0f, -0.75f, -0.75f, 0.75f, 0},
    };
    for (const KnobMock& k : knobs)
        mockKnob(l, k);
    // Each row is x0, y0, x1, y1, value; value 0 is the bottom.
    const float sliders[][5] = {{264, 118, 289, 198, 0.0f}, {317, 118, 342, 198, 0.6f},
                                {370, 118, 395, 198, 0.3f}, {423, 118, 448, 198, 0.0f},
                                {588, 114, 613, 224, 0.8f}, {499, 118, 524, 198, 0.5f},
                                {588, 429, 613, 539, 0.8f}};
    for (const auto& sl : sliders)
        mockSlider(l, sl[0], sl[1], sl[2], sl[3], sl[4]);
    mockKeyboard(l);
    mockSwitch(l);
    // The logo, blended over the diffuse layer at its box.
    OwnedImage<RGBA> logoSized;
    // The size is the difference of the rounded edges, so the logo spans exactly from the rounded
    // left edge to the rounded right edge of its box (19, 12)..(83, 68).
    logoSized.size(int(std::lround(83 * l.s)) - int(std::lround(19 * l.s)),
                   int(std::lround(68 * l.s)) - int(std::lround(12 * l.s)));
    tessix::ImageResizer resizer;
    resizer.resizeRGBA8(logo.toRef(), logoSized.toRef(), 11);
    int ox = int(std::lround(19 * l.s)), oy = int(std::lround(12 * l.s));
    // The loop writes at ox + x and oy + y without clipping, so the box has to lie inside the
    // diffuse image.
    for (int y = 0; y < logoSized.height; ++y)
        for (int x = 0; x < logoSized.width; ++x)
        {
            RGBA p = logoSized.scanline(y)[x];
            RGBA& d = l.diffuse.scanline(oy + y)[ox + x];
            d = tessix::blendRGBA(RGBA{p.r, p.g, p.b, p.a}, d, p.a);
        }
    // The edition label.
    ImageRef<RGBA> diffuse = l.diffuse.toRef();
    // (587.5, 52) is the centre of the recessed plate at 522..653 x 41..63 in panel.cpp's header.
    tessix::fillText(diffuse, titleFont, "VARENDEL", 12 * l.s, 0.8f * l.s,
                     RGBA{160, 155, 150, 5}, 587.5f * l.s, 52 * l.s,
                     tessix::HorizontalAlignment::center, tessix::VerticalAlignment::center);
    // These are the shortcut positions of pitchShiftScale; each one gets a square of half side 0.7
    // r centred on it.
    const float dots[][2] = {{135, 525}, {144, 477}, {91, 438}, {37, 477}, {46, 525}};
    for (const auto& d : dots)
    {
        float cx = d[0] * l.s, cy = d[1] * l.s, r = 2.7f * l.s;
        tessix::aaFillRectFloat<true>(diffuse, cx - r * 0.7f, cy - r * 0.7f, cx + r * 0.7f,
                                      cy + r * 0.7f, RGBA{160, 170, 160, 0}, 1.0f);
    }
}

// ---- the raw layer over the lit image: the waveform panel, the tab icon -----------------

void ringSector(tessix::Canvas& canvas, float cx, float cy, float r0, float r1, float a0,
                float a1)
{
    // Draws the outer arc from a0 to a1, then the inner arc back with the opposite direction flag,
    // so both arcs cover the same span and close one ring sector.
    canvas.beginPath();
    canvas.moveTo(cx + std::cos(a0) * r1, cy + std::sin(a0) * r1);
    canvas.arc(cx, cy, r1, a0, a1, a1 < a0);
    canvas.lineTo(cx + std::cos(a1) * r0, cy + std::sin(a1) * r0);
    canvas.arc(cx, cy, r0, a1, a0, a1 > a0);
    canvas.fill();
}

// Draws into the already-lit image, so nothing here is shaded. The translation puts the origin at
// the screen's corner (175, 246), the same rectangle as panel.cpp's vignette.
void mockRawLayer(OwnedImage<RGBA>& out, float s, tessix::Font& textFont)
{
    tessix::Canvas canvas;
    const float px = 175 * s, py = 246 * s, W = 354 * s, H = 148 * s;
    canvas.initialize(out.toRef());
    canvas.translate(px, py);
    // A voiced waveform in the band.
    auto* gradient = canvas.createEllipticalGradient(W / 2, H / 2, -0.15f * W, H / 2, 0.65f * H);
    gradient->addColorStop(0.0f, RGBA{200, 255, 250, 230});
    gradient->addColorStop(1.0f, RGBA{200, 255, 250, 0});
    canvas.fillStyle(gradient);
    canvas.beginPath();
    // t is half the band thickness, making the band 1.3 design units thick. The top edge is traced
    // forward and the bottom edge backward, closing one polygon.
    const float t = 1.3f * s * 0.5f;
    auto wave = [&](int i) {
        // u runs over [0, 1) across the width. The sine envelope, scaled by 0.8, drops to zero at
        // both ends, and the three partials have amplitudes 0.5, 0.3 and 0.15, so the wave stays
        // within ±0.76 and the band stays inside H.
        float u = float(i) / 354.0f;
        float env = std::sin(u * kPi) * 0.8f;
        return env * (0.5f * std::sin(u * 61.0f) + 0.3f * std::sin(u * 122.0f + 1.0f) +
                      0.15f * std::sin(u * 183.0f + 2.0f));
    };
    for (int i = 0; i < 354; ++i)
    {
        float x = W * float(i) / 354.0f, y = (wave(i) * 0.5f + 0.5f) * H - t;
        i == 0 ? canvas.moveTo(x, y) : canvas.lineTo(x, y);
    }
    for (int i = 353; i >= 0; --i)
        canvas.lineTo(W * float(i) / 354.0f, (wave(i) * 0.5f + 0.5f) * H + t);
    canvas.fill();
    // The pitch wheel's markers (C major allowed) and an arc from E to F.
    const float cx = W - 82 * s, cy = H / 2 - s;
    const bool allowed[12] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
    const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int kk = 0; kk < 12; ++kk)
    {
        // Key kk sits kk * 30° clockwise from the top. Allowed markers use a wider angle on the
        // inner ring at 48.5..50.7, and the others sit on the outer ring at 53.3..55.5.
        float a = -kPi / 2 + kk * kPi / 6;
        float w = allowed[kk] ? 0.385f : 0.35f;
        canvas.fillStyle(allowed[kk] ? RGBA{172, 208, 206, 230} : RGBA{240, 144, 154, 230});
        ringSector(canvas, cx, cy, (allowed[kk] ? 48.5f : 53.3f) * s,
                   (allowed[kk] ? 50.7f : 55.5f) * s, a - w / 2, a + w / 2);
        float r = (allowed[kk] ? 60.0f : 65.8f) * s;
        // fillText writes straight into the image and does not go through the canvas, so the
        // translation is added by hand.
        tessix::fillText(out.toRef(), textFont, names[kk], 7.5f * s, 0.0f,
                         allowed[kk] ? RGBA{183, 201, 206, 128} : RGBA{210, 162, 167, 128},
                         px + cx + r * std::cos(a), py + cy + r * std::sin(a),
                         tessix::HorizontalAlignment::center, tessix::VerticalAlignment::center);
    }
    canvas.fillStyle(RGBA{200, 255, 250, 255});
    // The arc runs from 4.3 to 5.0 semitone steps on a 38.5..40.5 ring, and a dot of radius 3
    // units caps its end.
    float a0 = -kPi / 2 + 4.3f * kPi / 6, a1 = -kPi / 2 + 5.0f * kPi / 6;
    ringSector(canvas, cx, cy, 38.5f * s, 40.5f * s, a0, a1);
    canvas.beginPath();
    canvas.moveTo(cx + std::cos(a1) * 39.5f * s + 3 * s, cy + std::sin(a1) * 39.5f * s);
    canvas.arc(cx + std::cos(a1) * 39.5f * s, cy + std::sin(a1) * 39.5f * s, 3 * s, 0, 2 * kPi);
    canvas.fill();
    // The scale tab's icon: three bars.
    canvas.initialize(out.toRef());
    canvas.fillStyle(RGBA{60, 60, 60, 255});
    for (int i = 0; i < 3; ++i)
    {
        canvas.beginPath();
        canvas.rect(187 * s, (601 + i * 5.5f) * s, 11 * s, 2.5f * s);
        canvas.fill();
    }
}

// ---- lighting: the compositor's passes, approximately ------------------------------------

struct LightSetup
{
    // light1 has no direction and is used only by the shadow pass; light2 drives the wrapped
    // diffuse and light3 the specular. ambient and skyboxAmount scale the occlusion and reflection
    // passes.
    float light1[3], light2Dir[3], light2[3], light3Dir[3], light3[3];
    float ambient, skyboxAmount;
};

LightSetup editorLights()
{
    // s scales every intensity but no direction; both directions are unit vectors, for example
    // 0.438² + 0.876² + 0.201² ≈ 1.
    const float s = 1.4f;
    return LightSetup{{0.182f * s, 0.168f * s, 0.154f * s},
                      {-0.43804070f, 0.87608141f, 0.20149873f},
                      {0.2952f * s, 0.3116f * s, 0.328f * s},
                      {0.0f, 0.99503714f, 0.09950372f},
                      {0.12f * s, 0.12f * s, 0.12f * s},
                      0.03f * s,
                      0.4f * s};
}

// Level 0 is copied row by row, and each later level is generated from the one above it. Level 1
// uses `first`, levels from cubicFrom up use cubic, and the rest use `rest`. cubicFrom 99 never
// takes effect at 4 or 5 levels, while the sky's 12 levels switch to cubic from level 3.
template <class T> void buildMipmap(Mipmap<T>& mip, const OwnedImage<T>& src, int maxLevel,
                                    MipmapQuality first, MipmapQuality rest, int cubicFrom)
{
    mip.size(maxLevel, src.width, src.height);
    for (int y = 0; y < src.height; ++y)
        std::memcpy(mip.levels[0]->scanline(y), src.scanline(y), sizeof(T) * size_t(src.width));
    for (int level = 1; level < mip.numLevels(); ++level)
    {
        MipmapQuality q = level == 1 ? first : (level >= cubicFrom ? MipmapQuality::cubic : rest);
        const OwnedImage<T>& above = *mip.levels[level - 1];
        mip.generateNextLevel(q, box2i::rectangle(0, 0, above.width, above.height), level);
    }
}

// What the passes read around one pixel.
struct Surface
{
    float n[3];         // normal
    float curvature;
    float depth;
    float dr, dg, db;   // diffuse as fractions
    float rough, metal, spec;
};

// Reads the layers and sky by reference, so both must outlive it. The constructor builds the depth
// and glow mipmaps once, and then light() can be called for any pixel in any order.
class Lighter
{
public:
    Lighter(const Layers& l, const Mipmap<RGBA>& sky) : l_(l), sky_(sky)
    {
        W_ = l.diffuse.width;
        H_ = l.diffuse.height;
        buildMipmap(depthMip_, l.depth, 4, MipmapQuality::box, MipmapQuality::box, 99);
        buildMipmap(glowMip_, l.diffuse, 5, MipmapQuality::boxAlphaCovIntoPremul,
                    MipmapQuality::box, 99);
    }

    RGBA light(int x, int y) const
    {
        Surface s = surface(x, y);
        float k[3] = {0, 0, 0};
        ambient(s, x, y, k);
        shadowed(s, x, y, k);
        directional(s, k);
        specular(s, x, y, k);
        reflection(s, x, y, k);
        // Every pass is tinted by the diffuse colour, while glow is added afterwards untinted.
        float acc[3] = {k[0] * s.dr, k[1] * s.dg, k[2] * s.db};
        glow(x, y, acc);
        // 255.99 lets 1.0 truncate to 255, and clamping before the cast saturates values that
        // overshoot.
        auto to8 = [](float v) { return uint8_t(std::clamp(v * 255.99f, 0.0f, 255.0f)); };
        return RGBA{to8(acc[0]), to8(acc[1]), to8(acc[2]), 255};
    }

private:
    // Clamping repeats the edge pixels, so the 3x3 kernels work on the border.
    float D(int x, int y) const
    {
        x = std::clamp(x, 0, W_ - 1);
        y = std::clamp(y, 0, H_ - 1);
        return float(l_.depth.scanline(y)[x].l);
    }

    // The centre, edge and corner weights sum to 1. Since every sample has the same mean m
    // subtracted, m cancels out of each difference. The normal's x takes -gx and its y keeps gy,
    // and the z term is divided by the same length that includes its square, 0.14642778, so the
    // normal has unit length.
    Surface surface(int x, int y) const
    {
        Surface s;
        float d[3][3];
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                d[j + 1][i + 1] = D(x + i, y + j) * 0.00021482276f;
        float m = 0.3811101f * d[1][1] + 0.11811553f * (d[0][1] + d[2][1] + d[1][0] + d[1][2]) +
                  0.03660695f * (d[0][0] + d[0][2] + d[2][0] + d[2][2]);
        auto e = [&](int i, int j) { return d[j + 1][i + 1] - m; };
        float gx = 0.11811553f * (e(1, 0) - e(-1, 0)) +
                   0.03660695f * (e(1, -1) + e(1, 1) - e(-1, -1) - e(-1, 1));
        float gy = 0.11811553f * (e(0, 1) - e(0, -1)) +
                   0.03660695f * (e(-1, 1) + e(1, 1) - e(-1, -1) - e(1, -1));
        float len = std::sqrt(gx * gx + gy * gy + 0.14642778f);
        s.n[0] = -gx / len;
        s.n[1] = gy / len;
        s.n[2] = 0.38265884f / len;
        float syy = 0, sxx = 0;
        for (int i = -1; i <= 1; ++i)
        {
            syy += D(x + i, y - 1) + D(x + i, y + 1) - 2 * D(x + i, y);
            sxx += D(x - 1, y + i) - 2 * D(x, y + i) + D(x + 1, y + i);
        }
        // Sums the second differences over three rows and three columns; any linear slope gives 0,
        // so only bends count.
        s.curvature = (syy / 256) * (syy / 256) + (sxx / 256) * (sxx / 256);
        s.depth = D(x, y);
        RGBA dif = l_.diffuse.scanline(y)[x];
        RGBA mat = l_.material.scanline(y)[x];
        s.dr = dif.r / 255.0f;
        s.dg = dif.g / 255.0f;
        s.db = dif.b / 255.0f;
        s.rough = mat.r / 255.0f;
        s.metal = mat.g / 255.0f;
        s.spec = mat.b / 255.0f;
        return s;
    }

    // Compares the pixel with the average of depth mip levels 1–4. A pixel level with its
    // surroundings gets 1, and one 23040 below them gets 0. Example: depth 10000 among an average
    // of 21520 gives 0.5.
    void ambient(const Surface& s, int x, int y, float k[3]) const
    {
        float sum = 0;
        for (int level = 1; level <= 4; ++level)
            sum += depthMip_.linearSample(level, x + 0.5f, y + 0.5f);
        float occlusion = std::clamp((s.depth - sum / 4 + 23040) / 23040, 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
            k[c] += occlusion * lights_.ambient;
    }

    // Ten samples step diagonally up-right (a) and up-left (b, weighted 0.7), with weights
    // 0.78^(i+1). The factor is 1/15360: a sample at most depth + i + 1 fully lights the pixel,
    // and one 7680 above gives about 0.5.
    void shadowed(const Surface& s, int x, int y, float k[3]) const
    {
        float sum = 0, w = 0.78f;
        for (int i = 0; i < 10; ++i, w *= 0.78f)
        {
            auto visibility = [&](float sample) {
                return std::clamp((s.depth + i - sample + 15361) * 6.510417e-05f, 0.0f, 1.0f);
            };
            float a = D(std::min(x + 1 + i, W_ - 1), std::max(y - 1 - i, 0));
            float b = D(std::max(x - 1 - i, 0), std::max(y - 1 - i, 0));
            sum += w * (visibility(a) + 0.7f * visibility(b));
        }
        for (int c = 0; c < 3; ++c)
            k[c] += lights_.light1[c] * 0.18100029f * sum;
    }

    void directional(const Surface& s, float k[3]) const
    {
        float wrap = 0.24f - 0.5f * s.rough;
        float ndl = s.n[0] * lights_.light2Dir[0] + s.n[1] * lights_.light2Dir[1] +
                    s.n[2] * lights_.light2Dir[2];
        // f is not clamped. Rough 1 and ndl -1 give (0 + 0.26) / 1.26 ≈ 0.21, and rough 0 and ndl
        // -1 give -0.24 / 0.76 ≈ -0.32.
        float f = ((ndl * 0.5f + 0.5f) - wrap) / (1 - wrap);
        for (int c = 0; c < 3; ++c)
            k[c] += lights_.light2[c] * f;
    }

    void eye(int x, int y, float v[3]) const
    {
        // x is mirrored and the viewer sits one image size above the centre, so the centre pixel
        // looks along (0, 0, 1).
        float ex = 0.5f - float(x) / W_, ey = float(y) / H_ - 0.5f;
        float len = std::sqrt(ex * ex + ey * ey + 1);
        v[0] = ex / len;
        v[1] = ey / len;
        v[2] = 1 / len;
    }

    void specular(const Surface& s, int x, int y, float k[3]) const
    {
        float v[3], h[3];
        eye(x, y, v);
        for (int c = 0; c < 3; ++c)
            h[c] = v[c] + lights_.light3Dir[c];
        float hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        float dot = std::max(0.001f, (h[0] * s.n[0] + h[1] * s.n[1] + h[2] * s.n[2]) / hl);
        // Rough 0 gives an exponent of about 244.7 * 2.24 ≈ 548, and rough 1 gives 2.24. Curvature
        // lowers the exponent, and q rescales the amount by the same ratio. The 0.001 floor keeps
        // pow away from zero and negative bases.
        float e0 = std::exp(5.5f * (1 - s.rough)) * 0.8f * 2.8f;
        float ex = e0 / (s.curvature * e0 * 0.00004f + 1);
        float q = (ex + 1) / (e0 + 1);
        float amount = (1 - 0.5f * s.metal) * (1 - s.rough) * 10 * std::pow(dot, ex) * q * s.spec;
        for (int c = 0; c < 3; ++c)
            k[c] += lights_.light3[c] * amount;
    }

    void reflection(const Surface& s, int x, int y, float k[3]) const
    {
        const float sw = float(sky_.levels[0]->width), sh = float(sky_.levels[0]->height);
        float v[3];
        eye(x, y, v);
        float d = v[0] * s.n[0] + v[1] * s.n[1] + v[2] * s.n[2];
        float rx = v[0] - 2 * d * s.n[0], ry = v[1] - 2 * d * s.n[1];
        // Maps the reflection's x, mirrored, and its y from -1..1 onto the sky texture; a
        // reflection straight back lands at the texture's centre.
        float u = (0.5f - 0.5f * rx) * (sw - 1) + 0.5f, t = (0.5f + 0.5f * ry) * (sh - 1) + 0.5f;
        // Each unit of roughness climbs six mip levels, and curvature blurs further.
        float lod = s.rough * 6.0f + 0.5f * std::log2(1 + s.curvature * sw * sh * 0.00001f);
        tessix::vec4f sample = sky_.linearMipmapSample(lod, u, t);
        float amount = s.metal * lights_.skyboxAmount / 255.0f;
        k[0] += amount * sample.x;
        k[1] += amount * sample.y;
        k[2] += amount * sample.z;
    }

    void glow(int x, int y, float acc[3]) const
    {
        // The weights sum to 0.00588, so 255 on all five levels adds 1.5.
        const float weights[5] = {0.00117647f, 0.00176471f, 0.00147059f, 0.00088235f,
                                  0.00058823f};
        for (int level = 1; level <= 5; ++level)
        {
            tessix::vec4f g = glowMip_.linearSample(level, x + 0.5f, y + 0.5f);
            acc[0] += weights[level - 1] * g.x;
            acc[1] += weights[level - 1] * g.y;
            acc[2] += weights[level - 1] * g.z;
        }
    }

    const Layers& l_;
    const Mipmap<RGBA>& sky_;
    // Declared after the references and initialised by its default member initialiser; the mipmaps
    // are filled in the constructor body.
    LightSetup lights_ = editorLights();
    Mipmap<L16> depthMip_;
    Mipmap<RGBA> glowMip_;
    int W_ = 0, H_ = 0;
};

// The Lighter is built before `out` is sized, so its mipmaps are ready before the first pixel;
// each pixel is lit on its own.
void lightLayers(const Layers& l, const Mipmap<RGBA>& sky, OwnedImage<RGBA>& out)
{
    Lighter lighter(l, sky);
    out.size(l.diffuse.width, l.diffuse.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.scanline(y)[x] = lighter.light(x, y);
}

void colorCorrect(OwnedImage<RGBA>& image)
{
    // Per channel the columns are: a lift applied as (1 - x) * m0 + x, a gamma of 1/m1, a gain m2,
    // and a mix m3 towards smoothstep; blue's negative mix pushes away from smoothstep.
    const float m[3][4] = {{-0.07f, 1.0f, 1.15f, 0.03f},
                           {0.01f, 0.93f, 1.16f, 0.08f},
                           {0.0f, 1.0f, 1.1f, -0.01f}};
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
        {
            float x = i / 255.0f;
            float v = std::clamp(((1 - x) * m[c][0] + x) * m[c][2], 0.0f, 1.0f);
            v = std::clamp(std::pow(v, 1 / m[c][1]), 0.0f, 1.0f);
            float sm = v <= 0 ? 0 : (v >= 1 ? 1 : (3 - 2 * v) * v * v);
            // Example for red: x 1 gives 1.15, clamped to 1, and the smoothstep of 1 is 1, so the
            // entry is 255; x 0 clamps to 0.
            table[c][i] = uint8_t((v * (1 - m[c][3]) + sm * m[c][3]) * 255 + 0.5f);
        }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            RGBA& p = image.scanline(y)[x];
            // Alpha is left untouched.
            p = RGBA{table[0][p.r], table[1][p.g], table[2][p.b], p.a};
        }
}

template <class T> void destroyImage(OwnedImage<T>* image)
{
    // Skips null, so the cleanup below can call it for every image.
    if (image != nullptr)
        tessix::destroyFree(image);
}

} // namespace

// Returns false, leaving `out` unwritten, when any of the six files is missing or the decoded
// images fail the checks. Output is the design size times the scale, for example 1332 x 1276 at 2,
// matching panel.cpp's art.
bool renderPreview(const std::vector<ArtFile>& files, float scale, tessix::Font& titleFont,
                   tessix::Font& textFont, OwnedImage<RGBA>& out)
{
    const ArtFile* base = findFile(files, "basecolor.jpg");
    const ArtFile* emissive = findFile(files, "emissive.png");
    const ArtFile* material = findFile(files, "material.jpg");
    const ArtFile* depth = findFile(files, "depth.png");
    const ArtFile* skybox = findFile(files, "skybox.jpg");
    const ArtFile* logo = findFile(files, "logo.png");
    if (!base || !emissive || !material || !depth || !skybox || !logo)
        return false;
    OwnedImage<RGBA>* fullDiffuse = tessix::loadOwnedImage(base->bytes.data(), base->bytes.size());
    tessix::IFImage glow = tessix::readImageFromMem(emissive->bytes.data(), emissive->bytes.size(), 1);
    OwnedImage<RGBA>* fullMaterial =
        tessix::loadOwnedImage(material->bytes.data(), material->bytes.size());
    OwnedImage<L16>* fullDepth = tessix::loadOwnedImageDepth(depth->bytes.data(), depth->bytes.size());
    OwnedImage<RGBA>* sky = tessix::loadOwnedImage(skybox->bytes.data(), skybox->bytes.size());
    OwnedImage<RGBA>* logoImage = tessix::loadOwnedImage(logo->bytes.data(), logo->bytes.size());
    // The emissive image must match the base colour's size, because it is copied pixel for pixel
    // into diffuse alpha.
    bool ok = fullDiffuse->width > 0 && glow.w == fullDiffuse->width &&
              glow.h == fullDiffuse->height && fullMaterial->width > 0 && fullDepth->width > 0 &&
              sky->width > 0 && logoImage->width > 0;
    if (ok)
    {
        for (int y = 0; y < fullDiffuse->height; ++y)
            for (int x = 0; x < fullDiffuse->width; ++x)
                fullDiffuse->scanline(y)[x].a = glow.pixels[size_t(y) * glow.w + x];
        Layers l;
        l.s = scale;
        // Rounded, so a fractional scale still gives whole pixels.
        const int W = int(std::lround(kDesignWidth * scale)), H = int(std::lround(kDesignHeight * scale));
        l.diffuse.size(W, H);
        l.material.size(W, H);
        l.depth.size(W, H);
        tessix::ImageResizer resizer;
        resizer.resizeRGBA8(fullDiffuse->toRef(), l.diffuse.toRef(), 11);
        resizer.resizeRGBA8(fullMaterial->toRef(), l.material.toRef(), 0);
        resizer.resizeL16(fullDepth->toRef(), l.depth.toRef(), 13);
        // Must run before lighting, because the widgets add depth and material that the passes
        // read.
        mockWidgets(l, *logoImage, titleFont);
        Mipmap<RGBA> skyMip;
        // Twelve levels give the reflection's roughness and curvature terms room to blur.
        buildMipmap(skyMip, *sky, 12, MipmapQuality::box, MipmapQuality::box, 3);
        lightLayers(l, skyMip, out);
        // Drawn over the lit image and before colour correction, so the raw layer is corrected but
        // unlit.
        mockRawLayer(out, scale, textFont);
        colorCorrect(out);
    }
    // Runs whether or not the render succeeded, so every path frees the decoded images.
    free(glow.pixels);
    destroyImage(fullDiffuse);
    destroyImage(fullMaterial);
    destroyImage(fullDepth);
    destroyImage(sky);
    destroyImage(logoImage);
    return ok;
}

} // namespace sarvello::artgen
