#pragma once
/// Painting the editor's background layers: colour, emissive amount, material and depth,
/// all at the art's pixel size. Shapes are exact signed-distance rounded rectangles and
/// circles, so every edge is anti-aliased and every bevel has a controlled profile; text comes
/// from the project's TrueType renderer through a coverage mask.
///
/// Depth is kept in float (0..65535, larger = nearer the viewer) until it is encoded.

#include <cstdint>
#include <string_view>

#include "tessix/graphics/color.h"
#include "tessix/graphics/font.h"
#include "tessix/graphics/image.h"
#include "tessix/math/box.h"

namespace sarvello::artgen {

/// The four layers being painted. [ui-thread]
struct ArtLayers
{
    tessix::OwnedImage<tessix::RGBA> color;    ///< base colour (alpha unused)
    tessix::OwnedImage<tessix::L8> emissive;   ///< how much each pixel emits
    tessix::OwnedImage<tessix::RGBA> material; ///< roughness, metalness, specular, unused
    tessix::OwnedImage<tessix::Lf> depth;      ///< 0..65535, larger = nearer

    /// Sizes every layer to w x h and fills it with one surface at one depth.
    void reset(int32_t w, int32_t h, tessix::RGBA baseColor, tessix::RGBA baseMaterial,
               float baseDepth);
    int32_t width() const noexcept { return color.width; }
    int32_t height() const noexcept { return color.height; }
};

/// A rounded rectangle (radius 0: sharp corners) or a circle (half sizes 0), in pixels.
struct Shape
{
    float cx = 0.0f, cy = 0.0f;        ///< centre
    float halfW = 0.0f, halfH = 0.0f;  ///< half the straight extent
    float radius = 0.0f;               ///< corner or circle radius

    /// The rectangle [x0, x1) x [y0, y1) with rounded corners.
    static Shape rect(float x0, float y0, float x1, float y1, float cornerRadius) noexcept;
    static Shape circle(float cx, float cy, float r) noexcept;

    /// Distance to the outline: negative inside. [any-thread]
    float distance(float x, float y) const noexcept;
    /// The pixels within `margin` of the shape, clipped to a w x h image.
    tessix::box2i pixelBounds(float margin, int32_t w, int32_t h) const noexcept;
    /// The same shape grown (or shrunk, for negative d) by d on every side.
    Shape grown(float d) const noexcept;
};

/// How a surface looks: colour, material and emission.
struct Finish
{
    tessix::RGBA color;
    tessix::RGBA material;   ///< roughness, metalness, specular
    uint8_t emissive = 0;
};

/// How a bevel runs from the outline inwards over its width.
enum class Bevel
{
    chamfer,   ///< a straight slope: a crisp machined edge
    rounded,   ///< an eased slope: a soft, moulded edge
};

/// Covers the shape with a finish (colour, material and emission), anti-aliased.
void paintFinish(ArtLayers& layers, const Shape& shape, const Finish& finish,
                 float opacity = 1.0f);
/// Blends only the colour.
void paintColor(ArtLayers& layers, const Shape& shape, tessix::RGBA color, float opacity = 1.0f);
/// Sets the depth inside the shape to `target`, reached `bevelWidth` pixels inside the
/// outline: a plate when the target is above the surroundings, a well when below.
void shapeDepth(ArtLayers& layers, const Shape& shape, float target, float bevelWidth,
                Bevel bevel);
/// Adds `delta` to the depth inside the shape, with the same bevel rule.
void offsetDepth(ArtLayers& layers, const Shape& shape, float delta, float bevelWidth,
                 Bevel bevel);

/// Text written into the layers: colour, emission and an engraving (negative) or embossing
/// (positive) depth, all weighted by the glyph coverage; `material` applies when `setsMaterial`.
struct TextStyle
{
    tessix::RGBA color;
    uint8_t emissive = 0;
    float depthDelta = 0.0f;
    bool setsMaterial = false;
    tessix::RGBA material{};
};

/// Where the pen position lies along the written text.
enum class Align
{
    left,
    center,
    right,
};

/// Writes one line of UTF-8 text with its baseline at y and x placed as `align` says (the
/// pen is rounded to whole pixels). Returns the pixel box that the text covers.
tessix::box2i paintText(ArtLayers& layers, tessix::Font& font, std::string_view text,
                        float sizePx, float letterSpacingPx, float x, float y, Align align,
                        const TextStyle& style);

/// A stroke of round ends between two points, `halfWidth` pixels either side of the line:
/// covers it with the finish and adds `depthDelta` (a groove when negative).
void paintCapsule(ArtLayers& layers, float x0, float y0, float x1, float y1, float halfWidth,
                  const Finish& finish, float depthDelta);

/// Deterministic value noise in [-1, 1] at integer lattice (x, y) for a seed. [any-thread]
float latticeNoise(int32_t x, int32_t y, uint32_t seed) noexcept;

} // namespace sarvello::artgen
