#pragma once
/// The pixel and scheduling steps of the editor's frame that need no editor state: copying a
/// box between images, putting pixels into a window's channel order, painting a window black,
/// and cutting a draw list into batches of elements that may draw at the same time.
///
/// Every function stays inside the boxes it is given, which the caller has already cut to
/// both images; callers on several threads may work on disjoint boxes of one image at once.

#include <cstddef>
#include <span>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/gui/element.h"
#include "tessix/math/box.h"
#include "tessix/math/vector.h"
#include "tessix/window/window.h"

namespace tessix
{

/// Copies the pixels of `sourceBox` of `source` to `destination`, pixel (x, y) landing on
/// (x + offset.x, y + offset.y). The box must lie inside `source`, and the moved box inside
/// `destination`; an empty box copies nothing. [any-thread]
void copyImageBox(ImageRef<RGBA> destination, ImageRef<RGBA> source, box2i sourceBox,
                  vec2i offset) noexcept;

/// Turns the `RGBA` pixels of `box` into the window's order, in place, with opaque alpha:
/// BGRA8 swaps red and blue, ARGB8 gives the bytes 255, red, green, blue, RGBA8 only sets
/// alpha. Any other value changes nothing. The box must lie inside `image`. [any-thread]
void reorderComponents(ImageRef<RGBA> image, box2i box, WindowPixelFormat format) noexcept;

/// Paints every pixel of `image` opaque black in the window's order: the bytes 0, 0, 0, 255
/// for BGRA8 and RGBA8 (and any unknown value), 255, 0, 0, 0 for ARGB8. [any-thread]
void fillOpaqueBlack(ImageRef<RGBA> image, WindowPixelFormat format) noexcept;

/// Number of elements from `list[start]` on that may draw at the same time: the batch takes
/// elements in order until one's position box intersects the box of an element already in it
/// (an empty box never conflicts). At least 1 while start < the list's length, else 0.
/// Drawing batches one after the other keeps every element after the lower ones it overlaps.
/// [any-thread]
size_t nonOverlappingBatchLength(std::span<UIElement* const> list, size_t start) noexcept;

} // namespace tessix
