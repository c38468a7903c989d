// QOI decoding against the reference decoder of libqoi-dev (used here only as an oracle):
// encoded test pictures, files made by `qoiconv`, every truncation and random mutations
// must decode to the same bytes, or fail alike. Header limits are pinned exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "png_writer.h"
#include "tessix/graphics/qoi.h"

// The reference decoder may be missing from a cross build; the comparisons then skip.
#if __has_include(<qoi.h>)
#define TESSIX_QOI_ORACLE 1
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
#include <qoi.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#else
#define TESSIX_QOI_ORACLE 0
#endif

namespace
{

struct Picture
{
    unsigned w, h, channels;
    std::vector<uint8_t> pixels;
};

// A picture that exercises every chunk kind: long runs (beyond one run chunk), small and
// luma-sized steps, a recurring palette (index hits), random colours and random alpha.
Picture makePicture(unsigned w, unsigned h, unsigned channels, uint32_t seed)
{
    std::mt19937 rng(seed);
    Picture p{w, h, channels, std::vector<uint8_t>(size_t(w) * h * channels)};
    const uint8_t palette[5][4] = {
        {10, 20, 30, 255}, {200, 0, 50, 255}, {0, 0, 0, 0}, {255, 255, 255, 128}, {7, 7, 7, 255}};
    uint8_t px[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < size_t(w) * h; ++i)
    {
        unsigned mode = (unsigned(i) / 97 + seed) % 6;
        switch (mode)
        {
        case 0:
            break; // run
        case 1:
            for (int k = 0; k < 3; ++k)
                px[k] = uint8_t(px[k] + int(rng() % 3) - 1);
            break;
        case 2:
        {
            int dg = int(rng() % 40) - 20;
            px[0] = uint8_t(px[0] + dg + int(rng() % 10) - 5);
            px[1] = uint8_t(px[1] + dg);
            px[2] = uint8_t(px[2] + dg + int(rng() % 10) - 5);
            break;
        }
        case 3:
            memcpy(px, palette[rng() % 5], 4);
            break;
        case 4:
            for (int k = 0; k < 3; ++k)
                px[k] = uint8_t(rng());
            break;
        default:
            px[3] = uint8_t(rng());
            break;
        }
        for (unsigned k = 0; k < channels; ++k)
            p.pixels[i * channels + k] = px[k];
    }
    return p;
}

constexpr bool kHaveOracle = TESSIX_QOI_ORACLE != 0;

uint32_t readBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// True when the header claims more pixels than the bytes between it and the end marker can
// code at 62 a byte: our decoder refuses such a file before allocating, while the reference
// decodes it (the missing pixels repeat the last one), so the two agree only below the bound.
bool cannotBeComplete(const uint8_t* data, int size)
{
    if (data == nullptr || size < 22)
        return false;
    const uint64_t pixels = uint64_t(readBE32(data + 4)) * readBE32(data + 8);
    return pixels > uint64_t(size - 22) * 62;
}

#if TESSIX_QOI_ORACLE
std::vector<uint8_t> referenceEncode(const Picture& p)
{
    ::qoi_desc desc{p.w, p.h, uint8_t(p.channels), 0};
    int length = 0;
    void* encoded = ::qoi_encode(p.pixels.data(), &desc, &length);
    EXPECT_NE(encoded, nullptr);
    std::vector<uint8_t> out(static_cast<uint8_t*>(encoded),
                             static_cast<uint8_t*>(encoded) + length);
    free(encoded);
    return out;
}

// Decodes with both decoders and requires the same outcome, but for a file that cannot be
// complete, which ours must refuse.
void expectSameDecode(const uint8_t* data, int size, int channels, const char* what)
{
    if (cannotBeComplete(data, size))
    {
        tessix::qoi_desc ourDesc{};
        uint8_t* ours = tessix::qoi_decode(data, size, &ourDesc, channels);
        EXPECT_EQ(ours, nullptr) << what << " size " << size;
        free(ours);
        return;
    }
    ::qoi_desc refDesc{};
    void* ref = ::qoi_decode(data, size, &refDesc, channels);
    tessix::qoi_desc ourDesc{};
    uint8_t* ours = tessix::qoi_decode(data, size, &ourDesc, channels);
    ASSERT_EQ(ref == nullptr, ours == nullptr) << what << " size " << size;
    if (ref != nullptr)
    {
        EXPECT_EQ(ourDesc.width, refDesc.width);
        EXPECT_EQ(ourDesc.height, refDesc.height);
        EXPECT_EQ(ourDesc.channels, refDesc.channels);
        EXPECT_EQ(ourDesc.colorspace, refDesc.colorspace);
        int outChannels = channels == 0 ? refDesc.channels : channels;
        size_t bytes = size_t(refDesc.width) * refDesc.height * size_t(outChannels);
        ASSERT_EQ(memcmp(ours, ref, bytes), 0) << what << " size " << size;
    }
    free(ref);
    free(ours);
}
#else
std::vector<uint8_t> referenceEncode(const Picture&)
{
    return {};
}

// Without the oracle only our decoder runs (still under the sanitizers).
void expectSameDecode(const uint8_t* data, int size, int channels, const char* what)
{
    tessix::qoi_desc ourDesc{};
    uint8_t* ours = tessix::qoi_decode(data, size, &ourDesc, channels);
    if (cannotBeComplete(data, size))
    {
        EXPECT_EQ(ours, nullptr) << what << " size " << size;
    }
    free(ours);
}
#endif

struct PictureCase
{
    unsigned w, h, channels;
    uint32_t seed;
};

class QoiAgainstReference : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(QoiAgainstReference, DecodesEncodedPicturesIdentically)
{
    if (!kHaveOracle)
        GTEST_SKIP() << "the reference qoi.h is not available";
    const PictureCase& c = GetParam();
    Picture p = makePicture(c.w, c.h, c.channels, c.seed);
    std::vector<uint8_t> file = referenceEncode(p);
    for (int channels : {0, 3, 4})
        expectSameDecode(file.data(), int(file.size()), channels, "whole file");

    // Our decode with the file's own channel count gives back the picture exactly.
    tessix::qoi_desc desc{};
    uint8_t* ours = tessix::qoi_decode(file.data(), int(file.size()), &desc, 0);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(memcmp(ours, p.pixels.data(), p.pixels.size()), 0);
    free(ours);
}

TEST_P(QoiAgainstReference, EveryTruncationDecodesLikeTheReference)
{
    if (!kHaveOracle)
        GTEST_SKIP() << "the reference qoi.h is not available";
    const PictureCase& c = GetParam();
    Picture p = makePicture(c.w, c.h, c.channels, c.seed);
    std::vector<uint8_t> file = referenceEncode(p);
    for (size_t n = 0; n <= file.size(); ++n)
    {
        // An exact-size copy so that ASan sees any read past the end.
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
        expectSameDecode(n ? cut.data() : file.data(), int(n), 4, "truncated");
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, QoiAgainstReference,
                         ::testing::Values(PictureCase{1, 1, 3, 1}, PictureCase{1, 1, 4, 2},
                                           PictureCase{13, 7, 3, 3}, PictureCase{13, 7, 4, 4},
                                           PictureCase{64, 33, 4, 5}, PictureCase{200, 3, 3, 6}));

TEST(QoiDifferential, RandomMutationsMatchTheReference)
{
    if (!kHaveOracle)
        GTEST_SKIP() << "the reference qoi.h is not available";
    std::mt19937 rng(20240607);
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        Picture p = makePicture(1 + rng() % 24, 1 + rng() % 24, 3 + rng() % 2, rng());
        std::vector<uint8_t> file = referenceEncode(p);
        int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e)
        {
            size_t at = rng() % file.size();
            switch (rng() % 4)
            {
            case 0:
                file[at] = uint8_t(rng());
                break;
            case 1:
                file[at] ^= uint8_t(1u << (rng() % 8));
                break;
            case 2:
                file.resize(std::max<size_t>(at, 1));
                break;
            default:
                file.insert(file.begin() + long(at), uint8_t(rng()));
                break;
            }
        }
        // Keep header sizes small so a mutated header cannot ask for gigabytes.
        if (file.size() >= 12)
        {
            file[4] = file[5] = 0;
            file[8] = file[9] = 0;
        }
        std::vector<uint8_t> exact(file);
        expectSameDecode(exact.data(), int(exact.size()),
                         int(rng() % 3) == 0 ? 0 : 3 + int(rng() % 2), "mutated");
        if (HasFatalFailure())
            return;
    }
}

// ---------------------------------------------------------------------------------------
// Header limits

constexpr uint8_t kEndMarker[8] = {0, 0, 0, 0, 0, 0, 0, 1};

// Run chunks for `pixels` pixels: as many of 62 as fit, then the rest.
std::vector<uint8_t> runChunks(uint64_t pixels)
{
    std::vector<uint8_t> chunks(size_t(pixels / 62), uint8_t(0xC0 | 61));
    if (pixels % 62 != 0)
        chunks.push_back(uint8_t(0xC0 | (pixels % 62 - 1)));
    return chunks;
}

// A header and the run chunks that make its stream complete, so that only the header fields
// decide; past 7 million chunk bytes (beyond the 400-million-pixel limit) the runs stop.
std::vector<uint8_t> header(uint32_t w, uint32_t h, uint8_t channels, uint8_t colorspace)
{
    std::vector<uint8_t> f = {'q', 'o', 'i', 'f'};
    pngtest::putBE32(f, w);
    pngtest::putBE32(f, h);
    f.push_back(channels);
    f.push_back(colorspace);
    const std::vector<uint8_t> runs = runChunks(std::min<uint64_t>(uint64_t(w) * h, 7000000 * 62));
    f.insert(f.end(), runs.begin(), runs.end());
    f.insert(f.end(), std::begin(kEndMarker), std::end(kEndMarker));
    return f;
}

struct HeaderCase
{
    const char* name;
    uint32_t w, h;
    uint8_t channels, colorspace;
    bool decodes;
};

class QoiHeader : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(QoiHeader, IsAcceptedOrRefusedAndReportsItsSize)
{
    const HeaderCase& c = GetParam();
    std::vector<uint8_t> f = header(c.w, c.h, c.channels, c.colorspace);
    tessix::qoi_desc desc{};
    uint8_t* out = tessix::qoi_decode(f.data(), int(f.size()), &desc, 0);
    EXPECT_EQ(out != nullptr, c.decodes);
    // Width and height are reported even when the header is then refused.
    EXPECT_EQ(desc.width, c.w);
    EXPECT_EQ(desc.height, c.h);
    free(out);
    expectSameDecode(f.data(), int(f.size()), 0, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, QoiHeader,
    ::testing::Values(HeaderCase{"plain", 3, 2, 4, 0, true}, HeaderCase{"linear", 3, 2, 3, 1, true},
                      HeaderCase{"zero width", 0, 5, 4, 0, false},
                      HeaderCase{"zero height", 5, 0, 4, 0, false},
                      HeaderCase{"two channels", 3, 2, 2, 0, false},
                      HeaderCase{"five channels", 3, 2, 5, 0, false},
                      HeaderCase{"colour space 2", 3, 2, 4, 2, false},
                      // 20000 x 20000 = 400000000 pixels: the first refused count.
                      HeaderCase{"at the pixel bound", 20000, 20000, 4, 0, false},
                      // 20001 x 19999 = 399999999 pixels, refused all the same: the test is
                      // height >= 400000000 / width in integer division (= 19999).
                      HeaderCase{"integer division", 20001, 19999, 3, 0, false},
                      HeaderCase{"huge", 0xFFFFFFFFu, 0xFFFFFFFFu, 4, 0, false},
                      HeaderCase{"huge width", 0x80000000u, 1, 3, 0, false}));

// The chunk bytes bound the pixel count at 62 a byte, pinned on both sides, whatever the
// header's own limits allow.
struct CompletenessCase
{
    const char* name;
    uint32_t w, h;
    size_t chunkBytes; ///< run chunks of 62 pixels
    bool decodes;
};

class QoiCompleteness : public ::testing::TestWithParam<CompletenessCase>
{
};

TEST_P(QoiCompleteness, ChunkBytesBoundThePixelCount)
{
    const CompletenessCase& c = GetParam();
    std::vector<uint8_t> f = {'q', 'o', 'i', 'f'};
    pngtest::putBE32(f, c.w);
    pngtest::putBE32(f, c.h);
    f.push_back(4);
    f.push_back(0);
    f.insert(f.end(), c.chunkBytes, uint8_t(0xC0 | 61));
    f.insert(f.end(), std::begin(kEndMarker), std::end(kEndMarker));
    tessix::qoi_desc desc{};
    uint8_t* out = tessix::qoi_decode(f.data(), int(f.size()), &desc, 0);
    EXPECT_EQ(out != nullptr, c.decodes);
    EXPECT_EQ(desc.width, c.w);
    EXPECT_EQ(desc.height, c.h);
    if (out != nullptr)
    {
        // Runs of the starting pixel: opaque black all through, the last byte included.
        const size_t bytes = size_t(c.w) * c.h * 4;
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[bytes - 1], 255);
    }
    free(out);
}

INSTANTIATE_TEST_SUITE_P(Bound, QoiCompleteness,
                         ::testing::Values(
                             // A header of 16384 x 16384 and the end marker alone: 22 bytes that
                             // once decoded to a gigabyte.
                             CompletenessCase{"header only, 16384 square", 16384, 16384, 0, false},
                             CompletenessCase{"header only, one pixel", 1, 1, 0, false},
                             CompletenessCase{"one byte, 62 pixels", 62, 1, 1, true},
                             CompletenessCase{"one byte, 63 pixels", 63, 1, 1, false},
                             CompletenessCase{"ten bytes, 620 pixels", 31, 20, 10, true},
                             CompletenessCase{"ten bytes, 621 pixels", 27, 23, 10, false},
                             // 16384 x 16384 pixels need ceil(268435456 / 62) = 4329605 bytes.
                             CompletenessCase{"16384 square, one byte short", 16384, 16384, 4329604,
                                              false}));

TEST(QoiCompleteness, LargeSolidImageCodedWithRunsDecodes)
{
    // 2048 x 2048 of one colour: an RGB chunk, then runs for the other 4194303 pixels, as an
    // encoder writes it.
    const uint32_t w = 2048, h = 2048;
    std::vector<uint8_t> f = {'q', 'o', 'i', 'f'};
    pngtest::putBE32(f, w);
    pngtest::putBE32(f, h);
    f.push_back(3);
    f.push_back(0);
    f.insert(f.end(), {0xFE, 40, 90, 200});
    const std::vector<uint8_t> runs = runChunks(uint64_t(w) * h - 1);
    f.insert(f.end(), runs.begin(), runs.end());
    f.insert(f.end(), std::begin(kEndMarker), std::end(kEndMarker));
    tessix::qoi_desc desc{};
    uint8_t* out = tessix::qoi_decode(f.data(), int(f.size()), &desc, 3);
    ASSERT_NE(out, nullptr);
    for (size_t i = 0; i < size_t(w) * h; ++i)
        if (out[3 * i] != 40 || out[3 * i + 1] != 90 || out[3 * i + 2] != 200)
            FAIL() << "pixel " << i;
    free(out);
    expectSameDecode(f.data(), int(f.size()), 3, "solid runs");
}

TEST(QoiArguments, BadCallsReturnNull)
{
    std::vector<uint8_t> f = header(2, 2, 4, 0);
    tessix::qoi_desc desc{};
    EXPECT_EQ(tessix::qoi_decode(nullptr, int(f.size()), &desc, 4), nullptr);
    EXPECT_EQ(tessix::qoi_decode(f.data(), int(f.size()), nullptr, 4), nullptr);
    for (int channels : {-1, 1, 2, 5})
        EXPECT_EQ(tessix::qoi_decode(f.data(), int(f.size()), &desc, channels), nullptr);
    EXPECT_EQ(tessix::qoi_decode(f.data(), 21, &desc, 4), nullptr);
    EXPECT_EQ(tessix::qoi_decode(f.data(), -5, &desc, 4), nullptr);
    f[0] = 'Q';
    EXPECT_EQ(tessix::qoi_decode(f.data(), int(f.size()), &desc, 4), nullptr);
}

TEST(QoiStream, CutShortRepeatsTheLastPixel)
{
    // 4 x 1 image; the chunks give one RGB pixel, then the data ends.
    std::vector<uint8_t> f = {'q', 'o', 'i', 'f'};
    pngtest::putBE32(f, 4);
    pngtest::putBE32(f, 1);
    f.push_back(4);
    f.push_back(0);
    f.insert(f.end(), {0xFE, 10, 20, 30});
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    tessix::qoi_desc desc{};
    uint8_t* out = tessix::qoi_decode(f.data(), int(f.size()), &desc, 4);
    ASSERT_NE(out, nullptr);
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ(out[4 * x + 0], 10);
        EXPECT_EQ(out[4 * x + 1], 20);
        EXPECT_EQ(out[4 * x + 2], 30);
        EXPECT_EQ(out[4 * x + 3], 255);
    }
    free(out);
}

TEST(QoiStream, RunUpdatesTheIndex)
{
    // RGB (1,2,3), run of 1 more, then an index chunk pointing at that colour's slot after a
    // different colour: the index must hold (1,2,3,255) from the chunk before the run, and
    // still after it.
    const int slot = (1 * 3 + 2 * 5 + 3 * 7 + 255 * 11) % 64;
    std::vector<uint8_t> f = {'q', 'o', 'i', 'f'};
    pngtest::putBE32(f, 4);
    pngtest::putBE32(f, 1);
    f.push_back(3);
    f.push_back(0);
    f.insert(f.end(), {0xFE, 1, 2, 3, 0xC0, 0xFE, 9, 9, 9, uint8_t(slot)});
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    tessix::qoi_desc desc{};
    uint8_t* out = tessix::qoi_decode(f.data(), int(f.size()), &desc, 3);
    ASSERT_NE(out, nullptr);
    const uint8_t expected[12] = {1, 2, 3, 1, 2, 3, 9, 9, 9, 1, 2, 3};
    EXPECT_EQ(memcmp(out, expected, 12), 0);
    free(out);
    expectSameDecode(f.data(), int(f.size()), 3, "run and index");
}

// ---------------------------------------------------------------------------------------
// Files made by the qoiconv tool

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(QoiConvFixtures, FilesFromTheToolDecodeLikeTheReference)
{
    if (std::system("command -v qoiconv > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "qoiconv is not installed";
    const std::string dir = ::testing::TempDir();
    struct Fixture
    {
        unsigned w, h;
        int colourType;
        uint32_t seed;
    };
    for (const Fixture& fx :
         {Fixture{31, 17, 2, 11}, Fixture{16, 16, 6, 12}, Fixture{5, 40, 6, 13}})
    {
        const int c = pngtest::channelsOf(fx.colourType);
        Picture p = makePicture(fx.w, fx.h, unsigned(c), fx.seed);
        std::vector<uint16_t> samples(p.pixels.begin(), p.pixels.end());
        std::vector<uint8_t> png = pngtest::encode(fx.w, fx.h, 8, fx.colourType, samples);
        const std::string stem = dir + "/tessix_qoi_" + std::to_string(fx.seed);
        {
            std::ofstream out(stem + ".png", std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), long(png.size()));
        }
        const std::string cmd = "qoiconv " + stem + ".png " + stem + ".qoi > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::vector<uint8_t> qoi = readFile(stem + ".qoi");
        ASSERT_GT(qoi.size(), 22u);
        for (int channels : {0, 3, 4})
            expectSameDecode(qoi.data(), int(qoi.size()), channels, "qoiconv file");
        tessix::qoi_desc desc{};
        uint8_t* ours = tessix::qoi_decode(qoi.data(), int(qoi.size()), &desc, c);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(memcmp(ours, p.pixels.data(), p.pixels.size()), 0);
        free(ours);
        std::remove((stem + ".png").c_str());
        std::remove((stem + ".qoi").c_str());
    }
}

} // namespace
