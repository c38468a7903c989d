#pragma once
/// The art generator: paints and encodes every embedded picture of the editor from the two
/// editor fonts alone. Deterministic: the same fonts and libraries give the same bytes, which
/// the build's test checks against the committed files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sarvello/artgen/paint.h"

namespace sarvello::artgen {

/// The editor's fonts, in sarvello/gfx/fonts: the text face and the title face.
inline constexpr const char* kTextFontFile = "OpenSans-Semibold-subset.ttf";
inline constexpr const char* kTitleFontFile = "Manrope-ExtraBold-subset.ttf";

/// One generated file: its name in sarvello/gfx and its bytes.
struct ArtFile
{
    std::string name;
    std::vector<uint8_t> bytes;
};

/// The editor's pictures before encoding.
struct ArtPictures
{
    ArtLayers layers;                         ///< the background at 1332 x 1276
    tessix::OwnedImage<tessix::RGBA> logo;    ///< 128 x 112
    tessix::OwnedImage<tessix::RGBA> skybox;  ///< 1066 x 600
};

/// Paints every picture with the given font bytes (TrueType). False when a font does not
/// load. [ui-thread, allocates]
bool paintArt(const std::vector<uint8_t>& textFont, const std::vector<uint8_t>& titleFont,
              ArtPictures& pictures);

/// Encodes the pictures into the six files, in this order: basecolor.jpg (4:4:4),
/// emissive.png, material.jpg (4:2:0), depth.png, skybox.jpg (4:2:0), logo.png.
/// [ui-thread, allocates]
std::vector<ArtFile> encodeArt(const ArtPictures& pictures);

/// The depth as an 8-bit RGBA pixel that the image loader turns back into 16 bits as
/// round((R + G + B) * 257 / 3): the three channels share the sum, so a depth keeps 766
/// levels instead of 256. [any-thread]
tessix::RGBA packDepth(float depth) noexcept;

} // namespace sarvello::artgen
