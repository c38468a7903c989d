#pragma once
/// `box2i`: the integer rectangle of imaging and the GUI. `min` is inclusive and `max`
/// exclusive, so a box of width w spans columns min.x .. min.x + w - 1. A box is empty when
/// it has no pixel (max <= min on either axis).

#include <algorithm>
#include <cstdint>

#include "tessix/math/vector.h"

namespace tessix
{

/// Integer rectangle {min.x, min.y, max.x, max.y}, min inclusive, max exclusive. [any-thread]
struct box2i
{
    vec2i min;
    vec2i max;

    /// The box [x0, x1) x [y0, y1).
    static constexpr box2i rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) noexcept
    {
        return box2i{{x0, y0}, {x1, y1}};
    }

    /// The box with its min corner at (x, y) and the given width and height.
    static constexpr box2i fromSize(int32_t x, int32_t y, int32_t w, int32_t h) noexcept
    {
        return box2i{{x, y}, {x + w, y + h}};
    }

    constexpr int32_t width() const noexcept { return max.x - min.x; }
    constexpr int32_t height() const noexcept { return max.y - min.y; }

    /// True when the box holds no pixel (including inverted boxes).
    constexpr bool empty() const noexcept { return max.x <= min.x || max.y <= min.y; }

    /// Pixel count (0 for an empty box), widened so large boxes do not overflow.
    constexpr int64_t area() const noexcept
    {
        return empty() ? 0 : int64_t(width()) * int64_t(height());
    }

    /// True when pixel (x, y) lies inside.
    constexpr bool contains(int32_t x, int32_t y) const noexcept
    {
        return x >= min.x && x < max.x && y >= min.y && y < max.y;
    }
    constexpr bool contains(vec2i p) const noexcept { return contains(p.x, p.y); }

    /// True when every pixel of `o` lies inside this box (an empty `o` is always inside).
    constexpr bool contains(const box2i& o) const noexcept
    {
        return o.empty() ||
               (o.min.x >= min.x && o.max.x <= max.x && o.min.y >= min.y && o.max.y <= max.y);
    }

    /// Component-wise max of the mins and min of the maxes. The result may be inverted when
    /// the boxes do not overlap; test it with `empty()`.
    constexpr box2i intersection(const box2i& o) const noexcept
    {
        return box2i{{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
                     {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
    }

    /// True when the two boxes share at least one pixel.
    constexpr bool intersects(const box2i& o) const noexcept { return !intersection(o).empty(); }

    /// The smallest box holding both; an empty box contributes nothing.
    constexpr box2i expand(const box2i& o) const noexcept
    {
        if (o.empty())
            return *this;
        if (empty())
            return o;
        return box2i{{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
                     {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
    }

    /// The box moved by `offset`.
    constexpr box2i translate(vec2i offset) const noexcept
    {
        return box2i{min + offset, max + offset};
    }

    /// The box grown by `margin` pixels on every side (shrunk when negative).
    constexpr box2i grow(int32_t margin) const noexcept
    {
        return box2i{{min.x - margin, min.y - margin}, {max.x + margin, max.y + margin}};
    }

    constexpr bool operator==(const box2i&) const noexcept = default;
};

} // namespace tessix
