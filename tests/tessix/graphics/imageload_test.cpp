// Image loading: signature dispatch, PNG (through stb_image) into RGBA and L16, the depth
// conversion, QOI and JPEG through the loader, and malformed files of every kind decoding to
// an empty image without reading out of bounds.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "png_writer.h"
#include "tessix/core/heap.h"
#include "tessix/graphics/image.h"

namespace
{

using tessix::L16;
using tessix::OwnedImage;
using tessix::RGBA;

// Loaded images are released with destroyFree, so unique_ptr needs this deleter instead of delete.
struct ImageDeleter
{
    template <class T> void operator()(T* p) const { tessix::destroyFree(p); }
};
using RGBAImage = std::unique_ptr<OwnedImage<RGBA>, ImageDeleter>;
using DepthImage = std::unique_ptr<OwnedImage<L16>, ImageDeleter>;

// Tests dereference the result without a null check: a failed decode is expected to come back as
// an empty image, not a null pointer.
RGBAImage load(const std::vector<uint8_t>& bytes)
{
    return RGBAImage(tessix::loadOwnedImage(bytes.data(), bytes.size()));
}

DepthImage loadDepth(const std::vector<uint8_t>& bytes)
{
    return DepthImage(tessix::loadOwnedImageDepth(bytes.data(), bytes.size()));
}

// An empty image is zero wide, zero high and has no buffer.
void expectEmpty(const OwnedImage<RGBA>& image)
{
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.buffer, nullptr);
}

// Returns n samples in [0, max] from a seeded generator, so every run sees the same data; max is
// 255 for 8-bit samples and 65535 for 16-bit ones.
std::vector<uint16_t> randomSamples(size_t n, uint32_t max, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(n);
    for (auto& s : v)
        s = uint16_t(rng() % (max + 1));
    return v;
}

// ---------------------------------------------------------------------------------------
// PNG into RGBA

struct PngCase
{
    const char* name;
    // colourType uses the PNG values: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA.
    int bitDepth, colourType;
};

class PngToRGBA : public ::testing::TestWithParam<PngCase>
{
};

TEST_P(PngToRGBA, PixelsMatchTheWrittenSamples)
{
    const PngCase& c = GetParam();
    const uint32_t w = 7, h = 5;
    const int ch = pngtest::channelsOf(c.colourType);
    const uint32_t max = c.bitDepth == 16 ? 65535 : 255;
    // The seed differs with the channel count (701 to 704), so each layout gets its own data.
    std::vector<uint16_t> samples = randomSamples(size_t(w) * h * ch, max, w * 100 + uint32_t(ch));
    std::vector<uint8_t> file = pngtest::encode(w, h, c.bitDepth, c.colourType, samples);
    RGBAImage image = load(file);
    ASSERT_EQ(image->width, int(w));
    ASSERT_EQ(image->height, int(h));
    // RGBA loads must come back packed, with no border: 4 bytes per pixel and the first pixel at
    // the buffer start.
    EXPECT_EQ(image->pitch, int(4 * w));
    EXPECT_EQ(image->pixels, image->buffer);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint16_t* s = &samples[(size_t(y) * w + x) * ch];
            // 16-bit samples are narrowed to their high byte, so 65535 -> 255 and 256 -> 1.
            auto to8 = [&](uint16_t v) { return uint8_t(c.bitDepth == 16 ? v >> 8 : v); };
            RGBA expected;
            // Grey is copied into r, g and b, and alpha is 255 when the file has none.
            switch (ch)
            {
            case 1:
                expected = RGBA{to8(s[0]), to8(s[0]), to8(s[0]), 255};
                break;
            case 2:
                expected = RGBA{to8(s[0]), to8(s[0]), to8(s[0]), to8(s[1])};
                break;
            case 3:
                expected = RGBA{to8(s[0]), to8(s[1]), to8(s[2]), 255};
                break;
            default:
                expected = RGBA{to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3])};
                break;
            }
            ASSERT_EQ(image->scanline(int(y))[x], expected) << x << "," << y;
        }
}

// Every colour type is covered at 8 bits, and grey and RGBA also at 16 bits.
INSTANTIATE_TEST_SUITE_P(Formats, PngToRGBA,
                         ::testing::Values(PngCase{"grey8", 8, 0}, PngCase{"rgba8", 8, 6},
                                           PngCase{"rgb8", 8, 2}, PngCase{"greyalpha8", 8, 4},
                                           PngCase{"grey16", 16, 0}, PngCase{"rgba16", 16, 6}));

// ---------------------------------------------------------------------------------------
// Depth images

TEST(Depth, SixteenBitGreyPngKeepsItsValues)
{
    const uint32_t w = 9, h = 4;
    std::vector<uint16_t> samples = randomSamples(size_t(w) * h, 65535, 3);
    // The extremes 0 and 65535, and the smallest step 1, are forced in, so a lossy path through 8
    // bits would fail.
    samples[0] = 0;
    samples[1] = 65535;
    samples[2] = 1;
    DepthImage depth = loadDepth(pngtest::encode(w, h, 16, 0, samples));
    ASSERT_EQ(depth->width, int(w));
    ASSERT_EQ(depth->height, int(h));
    // Depth images are packed at 2 bytes per pixel.
    EXPECT_EQ(depth->pitch, int(2 * w));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(depth->scanline(int(y))[x].l, samples[size_t(y) * w + x]);
}

TEST(Depth, EightBitColourBecomesRoundedMeanTimes257)
{
    // (1,0,0) -> 86, (1,1,0) -> 171, white -> 65535, black -> 0, (255,0,0) -> 21845.
    const std::vector<uint16_t> samples = {1, 0, 0, 255, 1,   1, 0, 255, 255, 255, 255, 255,
                                           0, 0, 0, 255, 255, 0, 0, 0,   10,  20,  30,  40};
    // Alpha plays no part: (255,0,0) has alpha 0 and still gives 21845. Each value is the channel
    // sum * 257 / 3, rounded: 257 / 3 = 85.67 -> 86, 514 / 3 = 171.33 -> 171, and 60 * 257 / 3 =
    // 5140.
    const uint16_t expected[6] = {86, 171, 65535, 0, 21845, 5140};
    DepthImage depth = loadDepth(pngtest::encode(6, 1, 8, 6, samples));
    ASSERT_EQ(depth->width, 6);
    ASSERT_EQ(depth->height, 1);
    // 12 = 6 pixels * 2 bytes.
    EXPECT_EQ(depth->pitch, 12);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(depth->scanline(0)[x].l, expected[x]) << x;
}

TEST(Depth, FailedDecodeGivesAnEmptyImage)
{
    // The PNG signature followed by two stray bytes: the data goes to the PNG path and fails
    // there.
    std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
    DepthImage depth = loadDepth(junk);
    EXPECT_EQ(depth->width, 0);
    EXPECT_EQ(depth->height, 0);
    EXPECT_EQ(depth->buffer, nullptr);
}

// ---------------------------------------------------------------------------------------
// readImageFromMem

TEST(ReadImageFromMem, GivesTheRequestedChannelCount)
{
    const uint32_t w = 5, h = 3;
    std::vector<uint16_t> samples = randomSamples(size_t(w) * h * 4, 255, 8);
    std::vector<uint8_t> file = pngtest::encode(w, h, 8, 6, samples);
    // For 1 to 4 channels the pixels come back packed, w * h * channels bytes long, and are
    // released with free. With 4 channels, RGBA samples must come back unchanged.
    for (int channels = 1; channels <= 4; ++channels)
    {
        tessix::IFImage image = tessix::readImageFromMem(file.data(), file.size(), channels);
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.w, int(w));
        EXPECT_EQ(image.h, int(h));
        EXPECT_EQ(image.channels, channels);
        EXPECT_EQ(image.pixelsLength, size_t(w) * h * size_t(channels));
        if (channels == 4)
        {
            for (size_t i = 0; i < samples.size(); ++i)
                EXPECT_EQ(image.pixels[i], samples[i]);
        }
        free(image.pixels);
    }
    // Channel counts outside 1 to 4 give no pixels and zero size and channel fields.
    for (int channels : {0, 5, -1})
    {
        tessix::IFImage image = tessix::readImageFromMem(file.data(), file.size(), channels);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.w, 0);
        EXPECT_EQ(image.channels, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Signature dispatch

std::vector<uint8_t> qoiFile(uint32_t w, uint32_t h, const std::vector<uint8_t>& chunks)
{
    // Builds a QOI file: the magic, big-endian width and height, channels 4, colourspace 0, the
    // given chunks, then the end marker of seven zero bytes and a 1.
    std::vector<uint8_t> f = {'q', 'o', 'i', 'f'};
    pngtest::putBE32(f, w);
    pngtest::putBE32(f, h);
    f.push_back(4);
    f.push_back(0);
    f.insert(f.end(), chunks.begin(), chunks.end());
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return f;
}

TEST(Dispatch, QoiLoadsThroughTheLoader)
{
    // 0xFF carries a full RGBA pixel, 0xC0 is a run repeating the previous pixel once, and 0xFE
    // carries an RGB pixel that keeps the previous alpha of 40.
    std::vector<uint8_t> f = qoiFile(2, 2, {0xFF, 10, 20, 30, 40, 0xC0, 0xFE, 1, 2, 3});
    RGBAImage image = load(f);
    ASSERT_EQ(image->width, 2);
    ASSERT_EQ(image->height, 2);
    EXPECT_EQ(image->scanline(0)[0], (RGBA{10, 20, 30, 40}));
    EXPECT_EQ(image->scanline(0)[1], (RGBA{10, 20, 30, 40}));
    EXPECT_EQ(image->scanline(1)[0], (RGBA{1, 2, 3, 40}));
    EXPECT_EQ(image->scanline(1)[1], (RGBA{1, 2, 3, 40}));
    // QOI asks for 3 or 4 channels only: 1 channel is no image.
    tessix::IFImage grey = tessix::readImageFromMem(f.data(), f.size(), 1);
    EXPECT_EQ(grey.pixels, nullptr);
    tessix::IFImage rgb = tessix::readImageFromMem(f.data(), f.size(), 3);
    ASSERT_NE(rgb.pixels, nullptr);
    // 12 = 2 * 2 pixels * 3 channels.
    EXPECT_EQ(rgb.pixelsLength, 12u);
    free(rgb.pixels);
}

TEST(Dispatch, ShortOrUnknownBytesGiveAnEmptyImage)
{
    // 13 bytes starting "qoif" are not QOI; they are not PNG or JPEG either.
    std::vector<uint8_t> thirteen = {'q', 'o', 'i', 'f', 0, 0, 0, 1, 0, 0, 0, 1, 4};
    // Thirteen bytes are one short of the 14-byte QOI header.
    expectEmpty(*load(thirteen));
    expectEmpty(*load({0xFF}));
    expectEmpty(*load({}));
    expectEmpty(*load({'G', 'I', 'F', '8', '9', 'a', 0, 0}));
    // A null data pointer with a nonzero size must also give an empty image.
    expectEmpty(*RGBAImage(tessix::loadOwnedImage(nullptr, 100)));
    // Two bytes FF D8 go to the JPEG decoder, which finds nothing more.
    expectEmpty(*load({0xFF, 0xD8}));
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector, which the fixture tests catch with
    // ASSERT_FALSE.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Dispatch, JpegLoadsThroughTheLoader)
{
    // The JPEG is made at run time by the cjpeg tool, so the test is skipped where cjpeg is
    // absent.
    if (std::system("command -v cjpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "cjpeg is not installed";
    const int w = 24, h = 16;
    const std::string stem = ::testing::TempDir() + "/tessix_loader_jpeg";
    {
        std::ofstream ppm(stem + ".ppm", std::ios::binary);
        // A binary PPM with a red ramp across x, a green ramp down y and constant blue, so each
        // decoded pixel can be checked against its coordinates.
        ppm << "P6\n" << w << " " << h << "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ppm << char(40 + 5 * x) << char(60 + 4 * y) << char(128);
    }
    // High quality and 1x1 sampling, with no chroma subsampling, keep the decoded values within
    // the tolerance of 6 used below.
    const std::string cmd = "cjpeg -quality 98 -sample 1x1 " + stem + ".ppm > " + stem + ".jpg";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> jpeg = readFile(stem + ".jpg");
    std::remove((stem + ".ppm").c_str());
    std::remove((stem + ".jpg").c_str());
    RGBAImage image = load(jpeg);
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            RGBA p = image->scanline(y)[x];
            EXPECT_NEAR(p.r, 40 + 5 * x, 6);
            EXPECT_NEAR(p.g, 60 + 4 * y, 6);
            EXPECT_NEAR(p.b, 128, 6);
            EXPECT_EQ(p.a, 255);
        }
    // The depth and one-channel paths are only checked for size, since JPEG is lossy.
    DepthImage depth = loadDepth(jpeg);
    EXPECT_EQ(depth->width, w);
    tessix::IFImage grey = tessix::readImageFromMem(jpeg.data(), jpeg.size(), 1);
    ASSERT_NE(grey.pixels, nullptr);
    EXPECT_EQ(grey.pixelsLength, size_t(w) * h);
    free(grey.pixels);
}

// ---------------------------------------------------------------------------------------
// Committed fixtures (deflate-compressed by a real encoder, QOI made by qoiconv)

std::vector<uint8_t> fixture(const char* name)
{
    // TESSIX_GRAPHICS_FIXTURES is a compile definition naming the fixture directory.
    return readFile(std::string(TESSIX_GRAPHICS_FIXTURES) + "/" + name);
}

TEST(Fixtures, CompressedPngsAndTheirQoiTwinDecode)
{
    const int w = 12, h = 9;
    std::vector<uint8_t> rgbaPng = fixture("rgba8.png");
    std::vector<uint8_t> rgbaQoi = fixture("rgba8.qoi");
    ASSERT_FALSE(rgbaPng.empty());
    ASSERT_FALSE(rgbaQoi.empty());
    RGBAImage fromPng = load(rgbaPng);
    RGBAImage fromQoi = load(rgbaQoi);
    ASSERT_EQ(fromPng->width, w);
    ASSERT_EQ(fromPng->height, h);
    ASSERT_EQ(fromQoi->width, w);
    ASSERT_EQ(fromQoi->height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The PNG and its QOI twin must match this formula exactly. Alpha is 90 where x + y is
            // a multiple of 3, for example at (1,2), and 255 elsewhere.
            RGBA expected{uint8_t(x * 20 % 256), uint8_t(y * 28 % 256), 128,
                          uint8_t((x + y) % 3 ? 255 : 90)};
            ASSERT_EQ(fromPng->scanline(y)[x], expected);
            ASSERT_EQ(fromQoi->scanline(y)[x], expected);
        }

    DepthImage grey16 = loadDepth(fixture("grey16.png"));
    ASSERT_EQ(grey16->width, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(grey16->scanline(y)[x].l, uint16_t((x * 5000 + y * 3001) % 65536));

    std::vector<uint8_t> grey8 = fixture("grey8.png");
    tessix::IFImage raw = tessix::readImageFromMem(grey8.data(), grey8.size(), 1);
    ASSERT_NE(raw.pixels, nullptr);
    ASSERT_EQ(raw.pixelsLength, size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(raw.pixels[y * w + x], uint8_t((x * 21 + y * 7) % 256));
    free(raw.pixels);

    // The JPEG fixture is lossy and is only checked for size.
    RGBAImage jpeg = load(fixture("rgb420.jpg"));
    EXPECT_EQ(jpeg->width, w);
    EXPECT_EQ(jpeg->height, h);
}

// ---------------------------------------------------------------------------------------
// Malformed files

// Every prefix of a valid file, copied to an exact-size buffer so that ASan sees any read
// past its end, loads as an image of the full size or as nothing.
void loadEveryTruncation(const std::vector<uint8_t>& file, int w, int h)
{
    // Covers every proper prefix, from empty up to one byte short; the full file is not included.
    for (size_t n = 0; n < file.size(); ++n)
    {
        // The copy gives a buffer of exactly n bytes, so any read past the prefix leaves the
        // allocation.
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
        RGBAImage image = load(cut);
        bool empty = image->width == 0 && image->height == 0 && image->buffer == nullptr;
        bool whole = image->width == w && image->height == h && image->buffer != nullptr;
        ASSERT_TRUE(empty || whole) << "prefix " << n;
        DepthImage depth = loadDepth(cut);
        // A depth load may only be empty or full width, and a raw three-channel load either fails
        // or holds the full w * h * 3 bytes.
        ASSERT_TRUE((depth->width == 0 && depth->buffer == nullptr) || depth->width == w);
        tessix::IFImage raw = tessix::readImageFromMem(cut.data(), cut.size(), 3);
        ASSERT_TRUE(raw.pixels == nullptr || raw.pixelsLength == size_t(w) * h * 3);
        free(raw.pixels);
    }
}

TEST(Malformed, TruncatedPngAtEveryLength)
{
    // Both an 8-bit RGBA file and a 16-bit grey file are cut at every length.
    std::vector<uint16_t> samples = randomSamples(6 * 5 * 4, 255, 12);
    loadEveryTruncation(pngtest::encode(6, 5, 8, 6, samples), 6, 5);
    std::vector<uint16_t> deep = randomSamples(6 * 5, 65535, 13);
    loadEveryTruncation(pngtest::encode(6, 5, 16, 0, deep), 6, 5);
}

TEST(Malformed, TruncatedQoiAtEveryLength)
{
    // Thirty RGBA chunks hold exactly 6 * 5 pixels, so only the full file is complete.
    std::vector<uint8_t> chunks;
    std::mt19937 rng(14);
    for (int i = 0; i < 30; ++i)
        chunks.insert(chunks.end(),
                      {0xFF, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    loadEveryTruncation(qoiFile(6, 5, chunks), 6, 5);
}

TEST(Malformed, HugeDimensionsAreRefused)
{
    // PNG headers past the 16384 cap, and past what 32-bit sizes hold.
    for (auto [w, h] : {std::pair{16385u, 1u}, std::pair{1u, 16385u}, std::pair{0x7FFFFFFFu, 2u},
                        std::pair{100000u, 100000u}, std::pair{0u, 5u}})
    {
        std::vector<uint8_t> f = pngtest::signature();
        pngtest::putChunk(f, "IHDR", pngtest::ihdr(w, h, 8, 6));
        // The IDAT holds only 64 zero bytes, so each refusal has to come from the header alone. A
        // zero width is refused as well.
        pngtest::putChunk(f, "IDAT", pngtest::zlibStored(std::vector<uint8_t>(64, 0)));
        pngtest::putChunk(f, "IEND", {});
        expectEmpty(*load(f));
        EXPECT_EQ(loadDepth(f)->width, 0);
    }
    // QOI allows 400 million pixels, the loader 16384 per side.
    for (auto [w, h] : {std::pair{16385u, 2u}, std::pair{2u, 20000u}, std::pair{0xFFFFFFFFu, 1u}})
        expectEmpty(*load(qoiFile(w, h, {0xFE, 1, 2, 3})));
}

TEST(Malformed, BadPngChunks)
{
    std::vector<uint16_t> samples = randomSamples(4 * 4, 255, 15);
    const std::vector<uint8_t> good = pngtest::encode(4, 4, 8, 0, samples);
    // The good file, a 4 x 4 8-bit grey image, must load, so each failure below comes from the
    // single change made to it.
    ASSERT_EQ(load(good)->width, 4);

    // Wrong magic: one byte changed in the signature.
    std::vector<uint8_t> magic = good;
    // Byte 1 of the signature is 'P'.
    magic[1] = 'Q';
    expectEmpty(*load(magic));

    // The IDAT length field (bytes 33..36) claiming more than the file holds, and huge.
    for (uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, 100000u, 0u})
    {
        // The signature (8 bytes) and the IHDR chunk (4 + 4 + 13 + 4 bytes) put the IDAT length
        // field at bytes 33 to 36. A length of 0 leaves the compressed data to be read as the CRC
        // and the next chunk.
        std::vector<uint8_t> bad = good;
        bad[33] = uint8_t(length >> 24);
        bad[34] = uint8_t(length >> 16);
        bad[35] = uint8_t(length >> 8);
        bad[36] = uint8_t(length);
        expectEmpty(*load(bad));
    }

    // An IHDR of the wrong length, a bit depth that does not exist, a colour type that does
    // not exist, and image data too short for the rows.
    std::vector<uint8_t> shortHeader = pngtest::signature();
    // Nine bytes of IHDR data instead of thirteen.
    pngtest::putChunk(shortHeader, "IHDR", {0, 0, 0, 4, 0, 0, 0, 4, 8});
    expectEmpty(*load(shortHeader));
    // Bit depth 7 does not exist, colour type 5 does not exist, and a 16-bit palette image (type
    // 3) is not allowed.
    for (auto [depth, type] : {std::pair{7, 0}, std::pair{8, 5}, std::pair{16, 3}})
    {
        std::vector<uint8_t> f = pngtest::signature();
        pngtest::putChunk(f, "IHDR", pngtest::ihdr(4, 4, depth, type));
        pngtest::putChunk(f, "IDAT", pngtest::zlibStored(std::vector<uint8_t>(80, 0)));
        pngtest::putChunk(f, "IEND", {});
        expectEmpty(*load(f));
    }
    std::vector<uint8_t> starved = pngtest::signature();
    pngtest::putChunk(starved, "IHDR", pngtest::ihdr(4, 4, 8, 6));
    // A 4 x 4 8-bit RGBA image needs 4 * (1 filter byte + 16) = 68 bytes of row data; only 10 are
    // given.
    pngtest::putChunk(starved, "IDAT", pngtest::zlibStored(std::vector<uint8_t>(10, 0)));
    pngtest::putChunk(starved, "IEND", {});
    expectEmpty(*load(starved));
}

// Files whose headers or length fields claim far more than the bytes hold: each loads as
// nothing through every entry point, and is refused before any buffer is sized from the claim.
struct HostileCase
{
    const char* name;
    // Builds the file anew for each test run.
    std::vector<uint8_t> (*make)();
};

// Writes v big-endian over the four bytes at offset at.
void setBE32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = uint8_t(v >> 24);
    f[at + 1] = uint8_t(v >> 16);
    f[at + 2] = uint8_t(v >> 8);
    f[at + 3] = uint8_t(v);
}

// 12 x 9, 16 bits, RGBA: one IHDR, one IDAT (its length field at bytes 33..36), one IEND.
std::vector<uint8_t> deepPng()
{
    // The single IDAT's data starts at byte 41, after the signature, the IHDR and the IDAT's own
    // length and type fields.
    return pngtest::encode(12, 9, 16, 6, randomSamples(12 * 9 * 4, 65535, 18));
}

// A run chunk 0xC0 | 61 covers 62 pixels, since the stored length is one less. So one byte gives
// 62 of 63 pixels, and 4329604 bytes give 268435448 pixels, 8 fewer than 16384 * 16384.
const HostileCase kHostileCases[] = {
    {"qoi header of 16384 x 16384 and the end marker alone",
     [] { return qoiFile(16384, 16384, {}); }},
    {"qoi of 63 pixels in one chunk byte", [] { return qoiFile(63, 1, {0xC0 | 61}); }},
    {"qoi of 16384 x 16384 one chunk byte short",
     [] { return qoiFile(16384, 16384, std::vector<uint8_t>(4329604, 0xC0 | 61)); }},
    {"png whose IDAT length claims 2 GiB",
     []
     {
         std::vector<uint8_t> f = deepPng();
         // About 2 GiB of claimed data against a file of a few hundred bytes.
         setBE32(f, 33, 0x7FFF0000u);
         return f;
     }},
    {"png whose IDAT length runs one byte past the end",
     []
     {
         std::vector<uint8_t> f = deepPng();
         // The IDAT swallows the rest of the file (its CRC and the IEND) and one byte more.
         setBE32(f, 33, uint32_t(f.size() - 41 - 4 + 1));
         return f;
     }},
    {"png whose IEND claims one byte of data",
     []
     {
         std::vector<uint8_t> f = deepPng();
         // The IEND chunk is the last 12 bytes, so its length field starts 12 bytes before the
         // end.
         setBE32(f, f.size() - 12, 1);
         return f;
     }},
    {"png cut inside its IEND",
     []
     {
         std::vector<uint8_t> f = deepPng();
         f.pop_back();
         return f;
     }},
    {"png without IEND",
     []
     {
         std::vector<uint8_t> f = deepPng();
         // Removes the whole 12-byte IEND chunk.
         f.resize(f.size() - 12);
         return f;
     }},
    {"png whose header claims more than its data can inflate to",
     []
     {
         std::vector<uint8_t> f = pngtest::signature();
         // 16383 rows of 1 + 16384 * 8 bytes come to over two billion bytes of row data, while the
         // stored data is 64 bytes.
         pngtest::putChunk(f, "IHDR", pngtest::ihdr(16384, 16383, 16, 6));
         pngtest::putChunk(f, "IDAT", pngtest::zlibStored(std::vector<uint8_t>(64, 0)));
         pngtest::putChunk(f, "IEND", {});
         return f;
     }},
};

class Hostile : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(Hostile, LoadsAsNothing)
{
    const std::vector<uint8_t> f = GetParam().make();
    expectEmpty(*load(f));
    DepthImage depth = loadDepth(f);
    EXPECT_EQ(depth->width, 0);
    EXPECT_EQ(depth->buffer, nullptr);
    // The raw path is tried with both 3 and 4 channels.
    for (int channels : {3, 4})
    {
        tessix::IFImage raw = tessix::readImageFromMem(f.data(), f.size(), channels);
        EXPECT_EQ(raw.pixels, nullptr);
        EXPECT_EQ(raw.w, 0);
        EXPECT_EQ(raw.h, 0);
        free(raw.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Claims, Hostile, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info)
                         {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of the case name becomes an underscore.
                             std::string name;
                             for (const char* c = info.param.name; *c != 0; ++c)
                                 name += std::isalnum(uint8_t(*c)) ? *c : '_';
                             return name;
                         });

// Files whose every chunk lies inside the data still decode, however their chunks are laid
// out, and to the same pixels.
TEST(ChunkWalk, SoundChunkListsStillDecode)
{
    const std::vector<uint8_t> plain = deepPng();
    RGBAImage reference = load(plain);
    ASSERT_EQ(reference->width, 12);
    ASSERT_EQ(reference->height, 9);

    // The image data split over many IDAT chunks, an ancillary chunk before it, and bytes
    // after IEND (never read).
    const std::vector<uint8_t> idat(plain.begin() + 41, plain.end() - 16);
    // The first 33 bytes are the signature and the IHDR chunk.
    std::vector<uint8_t> split(plain.begin(), plain.begin() + 33);
    pngtest::putChunk(split, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});
    // 100-byte pieces, with the last one shorter.
    for (size_t at = 0; at < idat.size(); at += 100)
        pngtest::putChunk(
            split, "IDAT",
            std::vector<uint8_t>(idat.begin() + long(at),
                                 idat.begin() + long(std::min(at + 100, idat.size()))));
    pngtest::putChunk(split, "IEND", {});
    std::vector<uint8_t> trailing = plain;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});

    for (const std::vector<uint8_t>* f : {&split, &trailing})
    {
        RGBAImage image = load(*f);
        ASSERT_EQ(image->width, 12);
        ASSERT_EQ(image->height, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(image->scanline(y)[x], reference->scanline(y)[x]);
        DepthImage depth = loadDepth(*f);
        EXPECT_EQ(depth->width, 12);
    }

    // A QOI at exactly 62 pixels per chunk byte is complete.
    RGBAImage runs = load(qoiFile(62, 3, std::vector<uint8_t>(3, 0xC0 | 61)));
    EXPECT_EQ(runs->width, 62);
    EXPECT_EQ(runs->height, 3);
}

TEST(Malformed, RandomCorruptionNeverCrashes)
{
    std::mt19937 rng(16);
    std::vector<uint16_t> samples = randomSamples(9 * 7 * 4, 255, 17);
    const std::vector<uint8_t> png = pngtest::encode(9, 7, 8, 6, samples);
    std::vector<uint8_t> qoiChunks;
    for (int i = 0; i < 63; ++i)
        qoiChunks.push_back(uint8_t(rng()));
    const std::vector<uint8_t> qoi = qoiFile(9, 7, qoiChunks);
    for (int trial = 0; trial < 2000; ++trial)
    {
        // Odd trials corrupt the PNG and even trials the QOI file, each with 1 to 6 random byte
        // writes.
        std::vector<uint8_t> f = trial % 2 ? png : qoi;
        for (int e = 0; e < 1 + int(rng() % 6); ++e)
            f[rng() % f.size()] = uint8_t(rng());
        // Keep QOI sizes small so a mutated header stays cheap.
        if (trial % 2 == 0)
        {
            // Zeroing the high two bytes of the big-endian width and height keeps each side below
            // 65536.
            f[4] = f[5] = f[8] = f[9] = 0;
        }
        std::vector<uint8_t> exact(f);
        RGBAImage image = load(exact);
        // Width and buffer must agree: a zero width means no buffer and a nonzero width means one.
        ASSERT_TRUE((image->width == 0) == (image->buffer == nullptr));
        if (image->buffer != nullptr)
        {
            // Touch every pixel: the buffer is as large as the size says.
            uint32_t sum = 0;
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x)
                    sum += image->scanline(y)[x].r;
            (void)sum;
        }
    }
}

} // namespace
