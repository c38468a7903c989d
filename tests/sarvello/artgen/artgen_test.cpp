// The art generator: the committed pictures are byte for byte what it paints today, its depth
// encoding survives the editor's loader, and its encoders write what the decoders read.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sarvello/artgen/artgen.h"
#include "sarvello/artgen/encoders.h"
#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"

namespace {

using namespace sarvello::artgen;
using tessix::L16;
using tessix::OwnedImage;
using tessix::RGBA;

std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(ArtGenerator, CommittedPicturesAreExactlyWhatTheGeneratorPaints)
{
    const std::string gfx = SARVELLO_GFX_DIR;
    std::vector<uint8_t> text = readFile(gfx + "/fonts/" + kTextFontFile);
    std::vector<uint8_t> title = readFile(gfx + "/fonts/" + kTitleFontFile);
    ArtPictures pictures;
    ASSERT_TRUE(paintArt(text, title, pictures));
    std::vector<ArtFile> files = encodeArt(pictures);
    ASSERT_EQ(files.size(), 6u);
    // Differing files are written beside the build so that they can be looked at; the
    // committed ones are refreshed with `ninja sarvello_art`.
    const std::string out = SARVELLO_ARTGEN_OUT;
    for (const ArtFile& file : files)
    {
        SCOPED_TRACE(file.name);
        ASSERT_FALSE(file.bytes.empty());
        if (file.bytes == readFile(gfx + "/" + file.name))
            continue;
        std::filesystem::create_directories(out);
        writeFile(out + "/" + file.name, file.bytes);
        ADD_FAILURE() << "sarvello/gfx/" << file.name << " differs from the generator's output ("
                      << out << "/" << file.name << "); run `ninja sarvello_art` to refresh it";
    }
}

TEST(ArtGenerator, MissingFontsAreRefused)
{
    ArtPictures pictures;
    std::vector<uint8_t> notAFont(100, 7);
    EXPECT_FALSE(paintArt(notAFont, notAFont, pictures));
}

// Depths packed into an RGBA PNG come back from the editor's depth loader within half of
// one of the 766 levels (65535 / 765 / 2 = 42.8) plus the loader's rounding to an integer.
TEST(ArtGenerator, PackedDepthSurvivesThePngAndTheDepthLoader)
{
    const float depths[] = {0.0f, 42.0f, 43.0f, 85.67f, 1000.0f, 6000.0f, 24000.0f, 30000.0f,
                            46000.0f, 65492.0f, 65535.0f, -5.0f, 70000.0f};
    OwnedImage<RGBA> packed;
    packed.size(int32_t(std::size(depths)), 1);
    for (size_t i = 0; i < std::size(depths); ++i)
        packed.scanline(0)[i] = packDepth(depths[i]);
    std::vector<uint8_t> png = encodePngRGBA(packed.toRef());
    OwnedImage<L16>* decoded = tessix::loadOwnedImageDepth(png.data(), png.size());
    ASSERT_EQ(decoded->width, int32_t(std::size(depths)));
    for (size_t i = 0; i < std::size(depths); ++i)
    {
        SCOPED_TRACE(depths[i]);
        float expected = std::min(65535.0f, std::max(0.0f, depths[i]));
        EXPECT_NEAR(float(decoded->scanline(0)[i].l), expected, 43.4f);
    }
    tessix::destroyFree(decoded);
}

// A small picture through each JPEG layout comes back from the project's decoder close to
// what went in (a smooth gradient, where neither layout loses much).
TEST(ArtGenerator, JpegEncoderRoundTripsThroughTheProjectsDecoder)
{
    OwnedImage<RGBA> image;
    image.size(40, 24);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.scanline(y)[x] = RGBA{uint8_t(x * 6), uint8_t(y * 10), 128, 255};
    for (ChromaSampling sampling : {ChromaSampling::full444, ChromaSampling::half420})
    {
        std::vector<uint8_t> jpeg = encodeJpeg(image.toRef(), 95, sampling);
        OwnedImage<RGBA>* decoded = tessix::loadOwnedImage(jpeg.data(), jpeg.size());
        ASSERT_EQ(decoded->width, 40);
        ASSERT_EQ(decoded->height, 24);
        int worst = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(decoded->scanline(y)[x][c]) -
                                                     int(image.scanline(y)[x][c])));
        EXPECT_LE(worst, 8);
        tessix::destroyFree(decoded);
    }
    EXPECT_TRUE(encodeJpeg(tessix::ImageRef<RGBA>{}, 90, ChromaSampling::full444).empty());
    EXPECT_TRUE(encodePngRGBA(tessix::ImageRef<RGBA>{}).empty());
}

} // namespace
