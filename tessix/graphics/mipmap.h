#pragma once
/// `Mipmap`: a pyramid of owned images, each level half the size of the one before (sizes
/// truncate), rebuilt rectangle by rectangle so that only what changed is refiltered.
///
/// Four level filters: a 2x2 box, a separable 1-3-3-1 cubic over a 4x4 window, and for
/// `RGBA` two alpha-weighted boxes (the colour of transparent pixels does not bleed into the
/// next level; the second also premultiplies the result). `impactOnNextLevel` maps a changed
/// rectangle of one level to the rectangle of the next level that depends on it.

#include <cstdint>
#include <type_traits>

#include "tessix/core/vec.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/math/box.h"
#include "tessix/math/vector.h"

namespace tessix
{

/// The level filter of `Mipmap.generateNextLevel`.
enum class MipmapQuality : int32_t
{
    box = 0,                   ///< 2x2 box, `RGBA` and `L16`
    cubic = 1,                 ///< 1-3-3-1 in both axes over 4x4, `RGBA` and `L16`
    boxAlphaCov = 2,           ///< 2x2 box, colour weighted by alpha, `RGBA` only
    boxAlphaCovIntoPremul = 3, ///< as boxAlphaCov, result premultiplied, `RGBA` only
};

/// A pyramid of images of `RGBA` or `L16`. Level k is (w >> k) x (h >> k), no border, packed
/// rows. Levels are regenerated on one thread; sampling may run on many threads at once
/// while nothing is regenerated. [ui-thread]
template <class T> class Mipmap
{
    static_assert(std::is_same_v<T, RGBA> || std::is_same_v<T, L16>);

public:
    using Quality = MipmapQuality;
    /// One float per channel in the channel's integer range.
    using Sample = std::conditional_t<std::is_same_v<T, RGBA>, vec4f, float>;

    /// Owned levels, level 0 first.
    Vec<OwnedImage<T>*> levels;

    Mipmap() noexcept = default;
    Mipmap(const Mipmap&) = delete;
    Mipmap& operator=(const Mipmap&) = delete;
    ~Mipmap();

    /// Number of levels.
    int32_t numLevels() const noexcept { return int32_t(levels.length()); }

    /// Makes levels 0 .. n-1, n being the largest count up to maxLevel + 1 whose sizes are
    /// all non-zero, and sizes level k to (w >> k) x (h >> k). Contents are undefined after.
    /// Levels beyond n from an earlier, larger sizing are destroyed. [ui-thread, allocates]
    void size(int32_t maxLevel, int32_t w, int32_t h) noexcept;

    /// Rebuilds the part of level `level` (>= 1) that depends on `updateRect` of level
    /// `level` - 1 and returns the rebuilt rectangle. A level outside 1 .. numLevels() - 1 or a
    /// quality this pixel type lacks builds nothing and returns an empty box. [ui-thread]
    box2i generateNextLevel(Quality quality, box2i updateRect, int32_t level) noexcept;

    /// The rectangle of the next level affected by a change of `area` in a level of size
    /// w x h, clipped to the next level (empty input stays empty and unclipped). An unknown
    /// quality gives an empty box. [any-thread]
    static box2i impactOnNextLevel(Quality quality, box2i area, int32_t w, int32_t h) noexcept;

    /// Bilinear sample of level `level` (clamped to the existing levels, at most 13) at
    /// level-0 coordinates, pixel centres at integer + 0.5; clamps at the edges. No levels
    /// gives zero. [any-thread]
    Sample linearSample(int32_t level, float x, float y) const noexcept;

    /// Trilinear sample: blends levels int(level) and int(level) + 1 by the fraction; an
    /// exact integer level reads one level only. [any-thread]
    Sample linearMipmapSample(float level, float x, float y) const noexcept;
};

extern template class Mipmap<RGBA>;
extern template class Mipmap<L16>;

/// Level builders: write exactly the pixels of `rect` of `dst` (clipped to what `dst` holds
/// and what `src`, the level above, can supply) from `src`. [ui-thread]
void generateLevelBoxRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src, box2i rect) noexcept;
void generateLevelBoxL16(OwnedImage<L16>* dst, const OwnedImage<L16>* src, box2i rect) noexcept;
void generateLevelBoxAlphaCovRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src,
                                  box2i rect) noexcept;
void generateLevelBoxAlphaCovIntoPremulRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src,
                                            box2i rect) noexcept;
void generateLevelCubicRGBA(OwnedImage<RGBA>* dst, const OwnedImage<RGBA>* src,
                            box2i rect) noexcept;
void generateLevelCubicL16(OwnedImage<L16>* dst, const OwnedImage<L16>* src, box2i rect) noexcept;

} // namespace tessix
