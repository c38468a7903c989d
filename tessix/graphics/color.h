#pragma once
/// The pixel types of imaging and the GUI. Each is one pixel of N channels of one component
/// type, stored in memory in the order of its letters with no padding, so an image row is a
/// plain array of them and a row of `RGBA` is the byte sequence r, g, b, a, r, g, b, a, ...
///
/// Every pixel type exposes `Component` (the channel type), `kChannels` and indexed channel
/// access, which is what the generic image code (mipmaps, resizer, borders) uses.

#include <cstdint>

namespace tessix
{

/// 8-bit red, green, blue, alpha. Read as a little-endian 32-bit word it is
/// A<<24 | B<<16 | G<<8 | R, the packed form used by gradients and fill colours. [any-thread]
struct RGBA
{
    using Component = uint8_t;
    static constexpr int kChannels = 4;

    uint8_t r, g, b, a;

    /// The pixel of a packed colour A<<24 | B<<16 | G<<8 | R.
    static constexpr RGBA fromPacked(uint32_t packed) noexcept
    {
        return RGBA{uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16),
                    uint8_t(packed >> 24)};
    }
    /// The packed form A<<24 | B<<16 | G<<8 | R.
    constexpr uint32_t toPacked() const noexcept
    {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }

    uint8_t& operator[](int i) noexcept { return (&r)[i]; }
    const uint8_t& operator[](int i) const noexcept { return (&r)[i]; }
    constexpr bool operator==(const RGBA&) const noexcept = default;
};

/// 16-bit luminance: the depth layer (larger = nearer the viewer). [any-thread]
struct L16
{
    using Component = uint16_t;
    static constexpr int kChannels = 1;

    uint16_t l;

    uint16_t& operator[](int) noexcept { return l; }
    const uint16_t& operator[](int) const noexcept { return l; }
    constexpr bool operator==(const L16&) const noexcept = default;
};

/// 8-bit luminance: glyph coverage and masks. [any-thread]
struct L8
{
    using Component = uint8_t;
    static constexpr int kChannels = 1;

    uint8_t l;

    uint8_t& operator[](int) noexcept { return l; }
    const uint8_t& operator[](int) const noexcept { return l; }
    constexpr bool operator==(const L8&) const noexcept = default;
};

/// Float red, green, blue: the compositor's normal buffer. [any-thread]
struct RGBf
{
    using Component = float;
    static constexpr int kChannels = 3;

    float r, g, b;

    float& operator[](int i) noexcept { return (&r)[i]; }
    const float& operator[](int i) const noexcept { return (&r)[i]; }
    constexpr bool operator==(const RGBf&) const noexcept = default;
};

/// Float red, green, blue, alpha: the compositor's light sum. [any-thread]
struct RGBAf
{
    using Component = float;
    static constexpr int kChannels = 4;

    float r, g, b, a;

    float& operator[](int i) noexcept { return (&r)[i]; }
    const float& operator[](int i) const noexcept { return (&r)[i]; }
    constexpr bool operator==(const RGBAf&) const noexcept = default;
};

/// Float luminance: the compositor's scratch buffer. [any-thread]
struct Lf
{
    using Component = float;
    static constexpr int kChannels = 1;

    float l;

    float& operator[](int) noexcept { return l; }
    const float& operator[](int) const noexcept { return l; }
    constexpr bool operator==(const Lf&) const noexcept = default;
};

static_assert(sizeof(RGBA) == 4 && sizeof(L16) == 2 && sizeof(L8) == 1);
static_assert(sizeof(RGBf) == 12 && sizeof(RGBAf) == 16 && sizeof(Lf) == 4);

/// Builds an `RGBA` from four channel values. [any-thread]
constexpr RGBA rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) noexcept
{
    return RGBA{r, g, b, a};
}

} // namespace tessix
