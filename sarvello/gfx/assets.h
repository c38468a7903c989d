#pragma once
/// The editor's embedded files, as the bytes of the committed files in sarvello/gfx: the
/// four background layers (1332 x 1276, twice the editor's default size), the skybox of the
/// reflection pass, the maker's logo and the two TrueType fonts. Each accessor returns a view
/// of read-only bytes that live as long as the program. [any-thread]

#include <cstdint>
#include <span>
#include <string_view>

namespace sarvello::assets {

/// Base colour of the background: baseline JPEG, 3 components, 1332 x 1276.
std::span<const uint8_t> basecolorJpg() noexcept;
/// Emissive amount of the background: 8-bit RGBA PNG (grey), 1332 x 1276.
std::span<const uint8_t> emissivePng() noexcept;
/// Material of the background (red roughness, green metalness, blue specular): baseline
/// JPEG, 3 components, 1332 x 1276.
std::span<const uint8_t> materialJpg() noexcept;
/// Depth of the background: 8-bit RGBA PNG whose (R + G + B) * 257 / 3 is the 16-bit depth
/// (larger = nearer), 1332 x 1276.
std::span<const uint8_t> depthPng() noexcept;
/// Panorama mirrored by metallic surfaces: baseline JPEG, 3 components, 1066 x 600.
std::span<const uint8_t> skyboxJpg() noexcept;
/// The maker's logo: 8-bit RGBA PNG, 128 x 112, transparent around the emblem.
std::span<const uint8_t> logoPng() noexcept;
/// The editor's text face (a semibold sans-serif), TrueType outlines, subset.
std::span<const uint8_t> textFontTtf() noexcept;
/// The editor's title face (a bold display face), TrueType outlines, subset.
std::span<const uint8_t> titleFontTtf() noexcept;

/// The embedded file of that name ("basecolor.jpg", "emissive.png", "material.jpg",
/// "depth.png", "skybox.jpg", "logo.png", "text.ttf", "title.ttf"); empty for any other name.
std::span<const uint8_t> byName(std::string_view name) noexcept;

} // namespace sarvello::assets
