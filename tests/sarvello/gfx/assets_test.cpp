// The embedded pictures decode with the project's loaders to the sizes and formats the editor
// expects, and the fonts load and draw every character the editor writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "sarvello/gfx/assets.h"
#include "tessix/core/heap.h"
#include "tessix/graphics/font.h"
#include "tessix/graphics/image.h"

namespace {

using tessix::L16;
using tessix::OwnedImage;
using tessix::RGBA;

// Filled from the first frame header before the first scan; sofMarker stays -1 if none is found,
// and the four sampling factors stay 0 unless the frame has three components.
struct JpegFrame
{
    int sofMarker = -1;   // 0xC0 baseline, 0xC2 progressive, ...
    int width = 0, height = 0, components = 0;
    int lumaH = 0, lumaV = 0, chromaH = 0, chromaV = 0;
};

// Walks the markers up to the first scan and reads the frame header.
JpegFrame readJpegFrame(std::span<const uint8_t> bytes)
{
    JpegFrame frame;
    // Starts after the two-byte start-of-image marker; the walk stops as soon as fewer than four
    // bytes remain or the byte at pos is not 0xFF.
    size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF)
    {
        int marker = bytes[pos + 1];
        // Big-endian segment length, which counts its own two bytes but not the marker, hence the
        // step of 2 + length below.
        size_t length = size_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        // Start-of-frame markers are 0xC0 to 0xCF except 0xC4 (Huffman tables), 0xC8 (reserved)
        // and 0xCC (arithmetic conditioning).
        bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
        if (isFrame && pos + 2 + length <= bytes.size() && length >= 8)
        {
            const uint8_t* p = &bytes[pos + 4];
            frame.sofMarker = marker;
            // p[0] is the sample precision; then height, width and the component count, followed
            // by three bytes per component (id, sampling byte with H in the high nibble and V in
            // the low, quantisation table).
            frame.height = p[1] << 8 | p[2];
            frame.width = p[3] << 8 | p[4];
            frame.components = p[5];
            // 8 + 9 covers the fixed fields plus three components of three bytes, so p[10], the
            // second component's sampling byte, lies inside the segment.
            if (frame.components == 3 && length >= 8 + 9)
            {
                frame.lumaH = p[7] >> 4;
                frame.lumaV = p[7] & 15;
                frame.chromaH = p[10] >> 4;
                frame.chromaV = p[10] & 15;
            }
        }
        // 0xDA starts the scan, after which entropy-coded data follows and markers can no longer
        // be walked by length.
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return frame;
}

struct JpegCase
{
    const char* name;
    int width, height;
    int lumaFactor;   // 1: 4:4:4, 2: 4:2:0
};

class EmbeddedJpeg : public testing::TestWithParam<JpegCase> {};

TEST_P(EmbeddedJpeg, IsBaselineWithThreeComponentsAndDecodesToItsSize)
{
    const JpegCase& c = GetParam();
    // byName gives an empty span for an unknown name, so the size check below also catches a
    // mistyped case name.
    std::span<const uint8_t> bytes = sarvello::assets::byName(c.name);
    ASSERT_GT(bytes.size(), 1000u);
    JpegFrame frame = readJpegFrame(bytes);
    EXPECT_EQ(frame.sofMarker, 0xC0);
    EXPECT_EQ(frame.components, 3);
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
    // In 4:2:0 luma is sampled 2x2 against chroma's 1x1; in 4:4:4 all are 1x1.
    EXPECT_EQ(frame.lumaH, c.lumaFactor);
    EXPECT_EQ(frame.lumaV, c.lumaFactor);
    EXPECT_EQ(frame.chromaH, 1);
    EXPECT_EQ(frame.chromaV, 1);
    OwnedImage<RGBA>* image = tessix::loadOwnedImage(bytes.data(), bytes.size());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    tessix::destroyFree(image);
}

// Both chroma layouts stay in use, so the decoder's main paths are exercised by real art.
INSTANTIATE_TEST_SUITE_P(Art, EmbeddedJpeg,
                         testing::Values(JpegCase{"basecolor.jpg", 1332, 1276, 1},
                                         JpegCase{"material.jpg", 1332, 1276, 2},
                                         JpegCase{"skybox.jpg", 1066, 600, 2}));

// Width, height, bit depth and colour type from a PNG's IHDR.
void readPngHeader(std::span<const uint8_t> bytes, int& w, int& h, int& depth, int& colorType)
{
    // The signature (8), length (4), type (4), IHDR data (13) and CRC (4) end at byte 33; a failed
    // ASSERT returns early, leaving the caller's zeros to fail its checks.
    ASSERT_GT(bytes.size(), 33u);
    auto be32 = [&](size_t at) {
        return int(bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
    };
    // The chunk type sits after the 8-byte signature and the 4-byte length.
    ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(&bytes[12]), 4), "IHDR");
    w = be32(16);
    h = be32(20);
    depth = bytes[24];
    colorType = bytes[25];
}

TEST(EmbeddedPng, TheThreePngsAreEightBitRgbaOfTheirSizes)
{
    struct Case { const char* name; int w, h; };
    for (Case c : {Case{"emissive.png", 1332, 1276}, Case{"depth.png", 1332, 1276},
                   Case{"logo.png", 128, 112}})
    {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0, depth = 0, colorType = 0;
        readPngHeader(sarvello::assets::byName(c.name), w, h, depth, colorType);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(depth, 8);
        // PNG colour type 6 is truecolour with alpha.
        EXPECT_EQ(colorType, 6);
    }
}

TEST(EmbeddedPng, EmissiveDecodesToOneGreyChannelOfTheBaseColoursSize)
{
    std::span<const uint8_t> bytes = sarvello::assets::emissivePng();
    // The last argument asks for one channel; the checks below expect exactly one grey byte per
    // pixel, released with free.
    tessix::IFImage image = tessix::readImageFromMem(bytes.data(), bytes.size(), 1);
    EXPECT_EQ(image.w, 1332);
    EXPECT_EQ(image.h, 1276);
    EXPECT_EQ(image.channels, 1);
    ASSERT_EQ(image.pixelsLength, size_t(1332) * 1276);
    // Something glows (the legends), most of the panel does not.
    size_t lit = 0;
    for (size_t i = 0; i < image.pixelsLength; ++i)
        lit += image.pixels[i] > 0;
    // For 1332 x 1276 = 1,699,632 pixels, more than 8,498 and fewer than 849,816 must be lit.
    EXPECT_GT(lit, image.pixelsLength / 200);
    EXPECT_LT(lit, image.pixelsLength / 2);
    free(image.pixels);
}

// The depth keeps the panel's levels through the 8-bit RGBA encoding: the main surface, the
// floor of a knob's well, the keyboard bed and the raised rail of a slider.
TEST(EmbeddedPng, DepthDecodesToSixteenBitsWithThePanelsLevels)
{
    std::span<const uint8_t> bytes = sarvello::assets::depthPng();
    OwnedImage<L16>* depth = tessix::loadOwnedImageDepth(bytes.data(), bytes.size());
    ASSERT_EQ(depth->width, 1332);
    ASSERT_EQ(depth->height, 1276);
    struct Probe { int x, y; int expected; const char* what; };
    const Probe probes[] = {
        {150, 100, 30000, "main panel"},        {244, 463, 24000, "Correction knob well"},
        {300, 636, 6000, "keyboard bed"},       {595, 170, 46000, "Lead Gain rail"},
        {140, 300, 20000, "Quantize bay"},      {30, 600, 10000, "Pitch Shift bay"},
    };
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(p.what);
        // Probe positions are given at half the image's resolution and doubled, e.g. the rail at
        // (595, 170) reads pixel (1190, 340); 100 is the allowed distance out of 65535.
        int v = depth->scanline(p.y * 2)[p.x * 2].l;
        EXPECT_NEAR(v, p.expected, 100);
    }
    tessix::destroyFree(depth);
}

TEST(EmbeddedPng, LogoIsTransparentAroundAnOpaqueEmblem)
{
    std::span<const uint8_t> bytes = sarvello::assets::logoPng();
    OwnedImage<RGBA>* logo = tessix::loadOwnedImage(bytes.data(), bytes.size());
    ASSERT_EQ(logo->width, 128);
    ASSERT_EQ(logo->height, 112);
    // Two opposite corners must be fully transparent and the centre (64, 56) fully opaque.
    EXPECT_EQ(logo->scanline(0)[0].a, 0);
    EXPECT_EQ(logo->scanline(111)[127].a, 0);
    EXPECT_EQ(logo->scanline(56)[64].a, 255);
    tessix::destroyFree(logo);
}

TEST(EmbeddedAssets, ByNameFindsEveryFileAndNothingElse)
{
    using namespace sarvello::assets;
    // Equal data pointers show byName hands out the same storage as each dedicated accessor; the
    // two checks after the list show the lookup is case-sensitive and refuses an empty name.
    EXPECT_EQ(byName("basecolor.jpg").data(), basecolorJpg().data());
    EXPECT_EQ(byName("emissive.png").data(), emissivePng().data());
    EXPECT_EQ(byName("material.jpg").data(), materialJpg().data());
    EXPECT_EQ(byName("depth.png").data(), depthPng().data());
    EXPECT_EQ(byName("skybox.jpg").data(), skyboxJpg().data());
    EXPECT_EQ(byName("logo.png").data(), logoPng().data());
    EXPECT_EQ(byName("text.ttf").data(), textFontTtf().data());
    EXPECT_EQ(byName("title.ttf").data(), titleFontTtf().data());
    EXPECT_TRUE(byName("basecolor.JPG").empty());
    EXPECT_TRUE(byName("").empty());
}

// Everything the editor writes with its fonts: labels, value texts with their units (of
// every parameter's display form), note and scale names, the title, plus all printable ASCII.
const char* const kEditorTexts[] = {
    "VARENDEL", "Major", "Minor", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
    "-inf dB", "-12.00 st", "+7.00 st", "100 %", "440 Hertz", "7.1 ms", "0.10 st", "23.0 bit",
    "23.1 smp", "-1 oct", "62 Hz", "0.50", "yes", "no", "-2.87 dB", "Sarvello 2",
    "Tavrin Audio"};

class EditorFont : public testing::TestWithParam<int> {};

TEST_P(EditorFont, LoadsAndHasAnOutlineForEveryCharacterTheEditorWrites)
{
    std::span<const uint8_t> bytes =
        GetParam() == 0 ? sarvello::assets::textFontTtf() : sarvello::assets::titleFontTtf();
    tessix::Font font(bytes.data(), bytes.size());
    ASSERT_TRUE(font.isValid());
    EXPECT_GT(font.ascent - font.descent, 0);
    // Printable ASCII without the space, which may have no outline; the space is checked after the
    // loop for a glyph and an advance only.
    for (char32_t c = 0x21; c < 0x7F; ++c)
    {
        SCOPED_TRACE(int(c));
        int glyph = font.face().glyphIndex(c);
        EXPECT_NE(glyph, 0);
        int x0, y0, x1, y1;
        EXPECT_TRUE(font.face().glyphBox(glyph, x0, y0, x1, y1));
        EXPECT_GT(font.advanceWidth(glyph), 0);
    }
    EXPECT_NE(font.face().glyphIndex(' '), 0);
    EXPECT_GT(font.advanceWidth(font.face().glyphIndex(' ')), 0);
    // Each text draws: some pixel of a small image gets ink.
    OwnedImage<RGBA> image;
    image.size(200, 40);
    // The image is cleared to transparent black before each text, so ink counts only what that
    // text drew.
    for (const char* text : kEditorTexts)
    {
        SCOPED_TRACE(text);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.scanline(y)[x] = RGBA{0, 0, 0, 0};
        tessix::fillText(image.toRef(), font, text, 16.0f, 0.0f, RGBA{255, 255, 255, 255}, 4.0f,
                         28.0f);
        int ink = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                ink += image.scanline(y)[x].r > 128;
        // More than four bright pixels per character, spaces included, e.g. "-inf dB" (7
        // characters) needs more than 28.
        EXPECT_GT(ink, 4 * int(std::string_view(text).size()));
    }
}

// 0 selects the text font, 1 the title font.
INSTANTIATE_TEST_SUITE_P(TextAndTitle, EditorFont, testing::Values(0, 1));

} // namespace
