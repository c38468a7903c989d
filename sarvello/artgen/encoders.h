#pragma once
/// Encoders of the art generator: baseline JPEG through libjpeg and 8-bit RGBA PNG through
/// libpng, both into memory. Every setting that could vary between runs is fixed here (no
/// timestamps, fixed quality, sampling, DCT and compression level), so the same pixels always
/// give the same bytes with the same library versions.

#include <cstdint>
#include <vector>

#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"

namespace sarvello::artgen {

/// Chroma sampling of a JPEG: full resolution (crisp coloured edges, larger) or halved on
/// both axes (the usual photographic choice).
enum class ChromaSampling
{
    full444,
    half420,
};

/// Encodes the red, green and blue of `image` as a baseline (sequential, Huffman-optimised)
/// JPEG of three components with the integer DCT. `quality` is libjpeg's 1..100. Returns an
/// empty vector when the image is empty. [any-thread, allocates]
std::vector<uint8_t> encodeJpeg(const tessix::ImageRef<tessix::RGBA>& image, int quality,
                                ChromaSampling sampling);

/// Encodes `image` as a non-interlaced 8-bit RGBA PNG at zlib level 9 with libpng's adaptive
/// row filters and no ancillary chunks. Returns an empty vector when the image is empty or
/// libpng fails. [any-thread, allocates]
std::vector<uint8_t> encodePngRGBA(const tessix::ImageRef<tessix::RGBA>& image);

} // namespace sarvello::artgen
