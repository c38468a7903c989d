/*
 * Turns the editor's painted art into the six image files. paintArt loads both fonts and paints
 * the panel layers, the logo and the skybox into an ArtPictures. encodeArt then flattens each
 * panel layer into an opaque RGBA image and encodes it. It also encodes the skybox and logo as
 * they are. The file order follows the calls in encodeArt.
 */
#include "sarvello/artgen/artgen.h"

#include <algorithm>
#include <cmath>

#include "sarvello/artgen/emblems.h"
#include "sarvello/artgen/encoders.h"
#include "sarvello/artgen/panel.h"

namespace sarvello::artgen {

using tessix::OwnedImage;
using tessix::RGBA;

namespace {

// Quality of the three JPEGs: the base colour carries the legends and is kept crisp.
constexpr int kBasecolorQuality = 93;
constexpr int kMaterialQuality = 90;
constexpr int kSkyboxQuality = 88;

// Builds an image the size of the panel layers, filling it row by row with pixelAt(x, y).
template <class F> OwnedImage<RGBA> convertLayer(const ArtLayers& layers, F&& pixelAt)
{
    OwnedImage<RGBA> out;
    out.size(layers.width(), layers.height());
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            out.scanline(y)[x] = pixelAt(x, y);
    return out;
}

} // namespace

RGBA packDepth(float depth) noexcept
{
    // Depth is clamped to the 16-bit range 0..65535 before it is split.
    float clamped = std::min(65535.0f, std::max(0.0f, depth));
    // sum is the depth in units of 257/3, from 0 to 765. For example, depth 400 gives 1200 / 257 =
    // 4.67, which rounds to 5.
    int32_t sum = int32_t(std::lround(clamped * 3.0f / 257.0f));
    // The sum is shared out with the extra units going to red, then green. Sum 5 gives base 1 and
    // rest 2, so RGB is (2, 2, 1), which the loader reads back as round(5 * 257 / 3) = 428.
    int32_t base = sum / 3, rest = sum % 3;
    return RGBA{uint8_t(base + (rest > 0 ? 1 : 0)), uint8_t(base + (rest > 1 ? 1 : 0)),
                uint8_t(base), 255};
}

bool paintArt(const std::vector<uint8_t>& textFont, const std::vector<uint8_t>& titleFont,
              ArtPictures& pictures)
{
    tessix::Font text(textFont.data(), textFont.size());
    tessix::Font title(titleFont.data(), titleFont.size());
    // A font that fails to load stops painting before any picture is touched.
    if (!text.isValid() || !title.isValid())
        return false;
    paintPanel(pictures.layers, ArtFonts{&text, &title});
    paintLogo(pictures.logo);
    paintSkybox(pictures.skybox);
    return true;
}

std::vector<ArtFile> encodeArt(const ArtPictures& pictures)
{
    const ArtLayers& layers = pictures.layers;
    std::vector<ArtFile> files;
    OwnedImage<RGBA> color = convertLayer(layers, [&](int32_t x, int32_t y) {
        RGBA c = layers.color.scanline(y)[x];
        // Alpha is forced to 255; the JPEG encoder reads only red, green and blue anyway.
        return RGBA{c.r, c.g, c.b, 255};
    });
    files.push_back({"basecolor.jpg",
                     encodeJpeg(color.toRef(), kBasecolorQuality, ChromaSampling::full444)});
    OwnedImage<RGBA> emissive = convertLayer(layers, [&](int32_t x, int32_t y) {
        // The one-channel emissive value is copied into all three colour channels of an opaque
        // pixel.
        uint8_t e = layers.emissive.scanline(y)[x].l;
        return RGBA{e, e, e, 255};
    });
    files.push_back({"emissive.png", encodePngRGBA(emissive.toRef())});
    OwnedImage<RGBA> material = convertLayer(layers, [&](int32_t x, int32_t y) {
        RGBA m = layers.material.scanline(y)[x];
        return RGBA{m.r, m.g, m.b, 255};
    });
    files.push_back({"material.jpg",
                     encodeJpeg(material.toRef(), kMaterialQuality, ChromaSampling::half420)});
    OwnedImage<RGBA> depth = convertLayer(layers, [&](int32_t x, int32_t y) {
        // Each float depth sample is packed by packDepth into three 8-bit channels.
        return packDepth(layers.depth.scanline(y)[x].l);
    });
    files.push_back({"depth.png", encodePngRGBA(depth.toRef())});
    files.push_back({"skybox.jpg", encodeJpeg(pictures.skybox.toRef(), kSkyboxQuality,
                                              ChromaSampling::half420)});
    files.push_back({"logo.png", encodePngRGBA(pictures.logo.toRef())});
    return files;
}

} // namespace sarvello::artgen
