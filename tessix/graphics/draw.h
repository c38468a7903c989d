#pragma once
/// Immediate-mode drawing of simple anti-aliased shapes straight into an image: rectangles
/// with fractional edges, plain rectangles, linear ramps, soft discs and a ring sector.
/// Coordinates are pixels of the image (pixel (x, y) covers [x, x+1) x [y, y+1)).
///
/// Blending is integer and truncating: an `RGBA` pixel blends every channel, alpha included,
/// as (src * a + dst * (255 - a)) / 255 with an 8-bit alpha; an `L16` pixel as
/// (src * a + dst * (65535 - a)) / 65535 with a 16-bit alpha. A float coverage c becomes an
/// alpha as int(c * 255 + 0.5) or int(c * 65535 + 0.5), with c limited to 0..1 (NaN as 0).
///
/// All routines are pure functions of their arguments and the pixels they touch: pool
/// workers call them at once on disjoint areas of one image. Non-finite coordinates draw
/// nothing; coordinates far outside the image are limited before they become integers.
/// [any-thread]

#include <cstdint>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/math/box.h"

namespace tessix {

/// 8-bit alpha of a coverage: int(c * 255 + 0.5), c limited to 0..1.
uint8_t coverageToAlpha8(float c) noexcept;
/// 16-bit alpha of a coverage: int(c * 65535 + 0.5), c limited to 0..1.
uint16_t coverageToAlpha16(float c) noexcept;

/// Blends `src` over `dst` with an 8-bit alpha, every channel alike.
RGBA blendRGBA(RGBA src, RGBA dst, uint32_t alpha8) noexcept;
/// Blends `src` over `dst` with a 16-bit alpha.
L16 blendL16(L16 src, L16 dst, uint32_t alpha16) noexcept;

/// The rectangle between corners (x1, y1) and (x2, y2) (any order) with anti-aliased
/// fractional edges, blended with `globalAlpha` (0..1; exactly 0 draws nothing). Corners,
/// edges and interior are drawn in this order: top-left, top edge, top-right, left edge,
/// right edge, bottom-left, bottom edge, bottom-right, interior; edges whose alpha is the
/// maximum store the colour. Instances: `RGBA` and `L16`, `checked` true or false. Both
/// clip to the image: the unchecked form only documents that its caller already did.
template <bool checked, class P>
void aaFillRectFloat(ImageRef<P>& image, float x1, float y1, float x2, float y2, P color,
                     float globalAlpha) noexcept;

/// The integer box between corners (x1, y1) and (x2, y2) (sorted; ends exclusive), clipped:
/// stores the colour when `globalAlpha` is exactly 1, blends otherwise, nothing when it is 0.
/// Instances: `RGBA` and `L16`.
template <class P>
void fillRectFloat(ImageRef<P>& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   P color, float globalAlpha) noexcept;

/// Stores the colour in [left, right) x [top, bottom) of the sorted corners except pixel
/// (left, top), which keeps its value; clipped.
void aaFillRect(ImageRef<L16>& image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                L16 color) noexcept;

/// Blends the 2 x 2 block from (x, y) to (x + 1, y + 1) with a 16-bit alpha, pixel by pixel
/// where inside the image.
void aaPutPixel(ImageRef<L16>& image, int32_t x, int32_t y, L16 color,
                uint16_t alpha16) noexcept;

/// Fills `box` (clipped) with a vertical linear ramp: the box's first row gets `top`, each
/// row y the value at t = (y - box.min.y) / box.height() towards `bottom`.
void verticalSlope(ImageRef<L16>& image, const box2i& box, L16 top, L16 bottom) noexcept;
/// The same along x, `left` at box.min.x.
void horizontalSlope(ImageRef<L16>& image, const box2i& box, L16 left, L16 right) noexcept;

/// A disc centred on (cx, cy): full `globalAlpha` inside radius r1, falling as 1 - t^exponent
/// to nothing at radius r2, with t the squared-distance fraction between the two radii. Pixels
/// are sampled at their integer coordinates. Exponents used: 1 and 1.2.
void aaSoftDisc(ImageRef<L16>& image, float cx, float cy, float r1, float r2, L16 color,
                float globalAlpha, float exponent = 1.0f) noexcept;

/// The ring sector between radii r1 and r2 and angles a1 to a2 (radians, y grows downwards),
/// anti-aliased radially and at both angular ends. a1 = a2 draws nothing.
void aaFillSector(ImageRef<RGBA>& image, float cx, float cy, float r1, float r2, float a1,
                  float a2, RGBA color) noexcept;

} // namespace tessix
