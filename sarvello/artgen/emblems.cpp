#include "sarvello/artgen/emblems.h"

#include <algorithm>
#include <cmath>

#include "tessix/canvas/canvas.h"
#include "tessix/graphics/resizer.h"

namespace sarvello::artgen {

using tessix::Canvas;
using tessix::OwnedImage;
using tessix::RGBA;

namespace {

constexpr float kPi = 3.14159265358979f;

void clear(OwnedImage<RGBA>& image, RGBA value)
{
    for (int32_t y = 0; y < image.height; ++y)
        std::fill_n(image.scanline(y), image.width, value);
}

// A closed circle subpath (the canvas draws arcs as cubic segments).
void circlePath(Canvas& canvas, float cx, float cy, float r, bool anticlockwise)
{
    canvas.moveTo(cx + r, cy);
    canvas.arc(cx, cy, r, 0.0f, 2.0f * kPi, anticlockwise);
    canvas.closePath();
}

// The crossbar of the emblem's "T": a wave of constant thickness with round ends.
void waveStroke(Canvas& canvas, float x0, float x1, float y, float amplitude, float half)
{
    constexpr int kSteps = 64;
    auto centre = [&](float t, float& px, float& py) {
        px = x0 + (x1 - x0) * t;
        py = y - amplitude * std::sin(t * 2.0f * kPi);
    };
    auto normal = [&](float t, float& nx, float& ny) {
        float dx = x1 - x0;
        float dy = -amplitude * 2.0f * kPi * std::cos(t * 2.0f * kPi);
        float len = std::hypot(dx, dy);
        nx = -dy / len;
        ny = dx / len;
    };
    canvas.beginPath();
    for (int i = 0; i <= kSteps; ++i)
    {
        float t = float(i) / kSteps, px, py, nx, ny;
        centre(t, px, py);
        normal(t, nx, ny);
        if (i == 0)
            canvas.moveTo(px + nx * half, py + ny * half);
        else
            canvas.lineTo(px + nx * half, py + ny * half);
    }
    for (int i = kSteps; i >= 0; --i)
    {
        float t = float(i) / kSteps, px, py, nx, ny;
        centre(t, px, py);
        normal(t, nx, ny);
        canvas.lineTo(px - nx * half, py - ny * half);
    }
    canvas.closePath();
    float px, py;
    centre(0.0f, px, py);
    circlePath(canvas, px, py, half, false);
    centre(1.0f, px, py);
    circlePath(canvas, px, py, half, false);
    canvas.fill();
}

} // namespace

void paintLogo(OwnedImage<RGBA>& out)
{
    // Drawn at four times the size, then filtered down with alpha-weighted colour so that the
    // edges stay clean over any background.
    constexpr float s = 4.0f;
    OwnedImage<RGBA> big;
    big.size(int32_t(kLogoWidth * s), int32_t(kLogoHeight * s));
    clear(big, RGBA{0, 0, 0, 0});
    Canvas canvas;
    canvas.initialize(big.toRef());
    const float cx = 64.0f * s, cy = 56.0f * s;
    // Outer ring.
    canvas.fillStyle(RGBA{238, 231, 214, 255});
    canvas.beginPath();
    circlePath(canvas, cx, cy, 52.0f * s, false);
    circlePath(canvas, cx, cy, 44.0f * s, true);
    canvas.fill();
    // A dark disc inside, so the emblem reads on light and dark grounds alike.
    canvas.fillStyle(RGBA{30, 34, 40, 235});
    canvas.beginPath();
    circlePath(canvas, cx, cy, 44.5f * s, false);
    canvas.fill();
    // The "T": a wave for the crossbar, a stem below it.
    canvas.fillStyle(RGBA{150, 232, 220, 255});
    waveStroke(canvas, 34.0f * s, 94.0f * s, 44.0f * s, 6.0f * s, 5.0f * s);
    canvas.fillStyle(RGBA{238, 231, 214, 255});
    canvas.beginPath();
    canvas.rect(59.0f * s, 54.0f * s, 10.0f * s, 30.0f * s);
    circlePath(canvas, 64.0f * s, 84.0f * s, 5.0f * s, false);
    canvas.fill();

    out.size(kLogoWidth, kLogoHeight);
    tessix::ImageResizer resizer;
    resizer.resizeSRGBA8(big.toRef(), out.toRef(), 3);
}

void paintSkybox(OwnedImage<RGBA>& out)
{
    // A studio: a cool ceiling, a bright window of soft boxes above the horizon, a warm
    // floor. Painted at half size and enlarged, which keeps every transition soft.
    const int32_t w = kSkyboxWidth / 2, h = kSkyboxHeight / 2;
    OwnedImage<RGBA> half;
    half.size(w, h);
    for (int32_t y = 0; y < h; ++y)
    {
        float t = (float(y) + 0.5f) / float(h);
        auto mix = [](float a, float b, float u) { return a + (b - a) * u; };
        float r, g, b;
        if (t < 0.55f)
        {
            float u = t / 0.55f;
            r = mix(40, 118, u);
            g = mix(48, 122, u);
            b = mix(64, 128, u);
        }
        else
        {
            float u = (t - 0.55f) / 0.45f;
            r = mix(96, 34, u);
            g = mix(86, 30, u);
            b = mix(76, 28, u);
        }
        RGBA px{uint8_t(r), uint8_t(g), uint8_t(b), 255};
        std::fill_n(half.scanline(y), w, px);
    }
    Canvas canvas;
    canvas.initialize(half.toRef());
    struct Light { float x, y, rx, ry; RGBA color; };
    const Light lights[] = {
        {0.50f, 0.30f, 0.22f, 0.12f, RGBA{255, 246, 232, 235}},
        {0.16f, 0.38f, 0.07f, 0.20f, RGBA{205, 225, 255, 170}},
        {0.84f, 0.38f, 0.07f, 0.20f, RGBA{255, 215, 205, 150}},
        {0.50f, 0.78f, 0.40f, 0.10f, RGBA{120, 100, 84, 120}},
    };
    for (const Light& l : lights)
    {
        float lx = l.x * float(w), ly = l.y * float(h);
        float rx = l.rx * float(w), ry = l.ry * float(h);
        auto* gradient = canvas.createEllipticalGradient(lx, ly, lx + rx, ly, ry);
        gradient->addColorStop(0.0f, l.color);
        gradient->addColorStop(0.55f, RGBA{l.color.r, l.color.g, l.color.b,
                                           uint8_t(l.color.a * 0.55f)});
        gradient->addColorStop(1.0f, RGBA{l.color.r, l.color.g, l.color.b, 0});
        canvas.fillStyle(gradient);
        canvas.beginPath();
        canvas.rect(lx - rx, ly - ry, 2.0f * rx, 2.0f * ry);
        canvas.fill();
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            half.scanline(y)[x].a = 255;
    out.size(kSkyboxWidth, kSkyboxHeight);
    tessix::ImageResizer resizer;
    resizer.resizeRGBA8(half.toRef(), out.toRef(), 0);
}

} // namespace sarvello::artgen
