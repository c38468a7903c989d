// The JPEG decoder's SSE2 kernels against their portable forms, bit for bit, and the rows
// that the decoder converts straight into the image against those it hands out one by one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tessix/graphics/jpegdecoder.h"
#include "tessix/graphics/jpegidct.h"
#include "tessix/graphics/jpegload.h"
#include "tessix/graphics/jpegsimd.h"

using namespace tessix;
using namespace tessix::jpeg;

namespace
{

#define REQUIRE_SIMD()                                                                             \
    do                                                                                             \
    {                                                                                              \
        if (!simd::kEnabled)                                                                       \
            GTEST_SKIP() << "no SSE2 kernels on this target";                                      \
    } while (0)

// A block whose coefficients outside the first `rows` rows and `cols` columns are zero, the
// others random in +-`range` (shrinking with frequency when `shrink`, as in real data).
std::vector<int16_t> randomBlock(std::mt19937& random, int rows, int cols, int range, bool shrink)
{
    std::vector<int16_t> block(64, 0);
    for (int v = 0; v < rows; ++v)
        for (int u = 0; u < cols; ++u)
        {
            const int r = shrink ? std::max(1, range / (1 + u + v)) : range;
            block[v * 8 + u] = int16_t(std::uniform_int_distribution<int>(-r, r)(random));
        }
    return block;
}

// A block with the first `count` zig-zag coefficients random and the rest zero.
std::vector<int16_t> zigzagBlock(std::mt19937& random, int count, int range)
{
    std::vector<int16_t> block(64, 0);
    for (int k = 0; k < count; ++k)
    {
        const int r = std::max(1, range / (1 + k / 4));
        block[g_ZAG[k]] = int16_t(std::uniform_int_distribution<int>(-r, r)(random));
    }
    return block;
}

// Every shape that the transform distinguishes, in the ranges of real data: the SSE2 form
// takes them all (no fallback) and gives the portable samples.
TEST(JpegSimd, IdctOfEveryShapeMatchesThePortableTransform)
{
    REQUIRE_SIMD();
    std::mt19937 random(101);
    for (int rows = 1; rows <= 8; ++rows)
        for (int cols = 1; cols <= 8; ++cols)
            for (int trial = 0; trial < 30; ++trial)
            {
                const std::vector<int16_t> block =
                    randomBlock(random, rows, cols, trial < 15 ? 1024 : 300, trial % 2 == 0);
                uint8_t fast[64];
                uint8_t portable[64];
                ASSERT_TRUE(simd::idct(block.data(), fast, rows, cols))
                    << rows << "x" << cols << " trial " << trial;
                idctPortable(block.data(), portable, 64);
                ASSERT_EQ(0, memcmp(fast, portable, 64)) << rows << "x" << cols;
            }
}

struct RangeCase
{
    const char* name;
    int range;
};

class JpegSimdRanges : public ::testing::TestWithParam<RangeCase>
{
};

// Through the decoder's entry points, for every zig-zag count: in range the SSE2 form, out
// of range (hostile coefficients) the portable fallback; the samples never differ.
TEST_P(JpegSimdRanges, IdctAndUpsamplingMatchThePortableForms)
{
    std::mt19937 random(uint32_t(GetParam().range));
    for (int count = 1; count <= 64; ++count)
        for (int trial = 0; trial < 25; ++trial)
        {
            const std::vector<int16_t> block = zigzagBlock(random, count, GetParam().range);
            uint8_t fast[256];
            uint8_t portable[256];
            idct(block.data(), fast, count);
            idctPortable(block.data(), portable, count);
            ASSERT_EQ(0, memcmp(fast, portable, 64)) << "idct, count " << count;
            expandChromaBlock(block.data(), count, fast);
            expandChromaBlockPortable(block.data(), count, portable);
            ASSERT_EQ(0, memcmp(fast, portable, 256)) << "upsampling, count " << count;
        }
}

INSTANTIATE_TEST_SUITE_P(Ranges, JpegSimdRanges,
                         ::testing::Values(RangeCase{"photo", 600}, RangeCase{"full8bit", 1100},
                                           RangeCase{"wide", 4000}, RangeCase{"huge", 20000},
                                           RangeCase{"any", 32767}),
                         [](const auto& info) { return std::string(info.param.name); });

// The SSE2 forms refuse what needs more than 16 bits between the passes, and take the
// ranges of 8-bit data.
TEST(JpegSimd, FallsBackExactlyWhenIntermediatesLeave16Bits)
{
    REQUIRE_SIMD();
    int16_t column[64] = {};
    for (int v = 0; v < 8; ++v)
        column[v * 8] = 32767;
    uint8_t samples[256];
    EXPECT_FALSE(simd::idct(column, samples, 8, 8));
    int16_t chroma[64] = {};
    for (int u = 0; u < 8; ++u)
        chroma[u] = int16_t(u % 2 == 0 ? 32767 : -32768);
    EXPECT_FALSE(simd::expandChroma(chroma, samples));

    // Flat blocks at both ends of the sample range, and a full-swing checkerboard's worth of
    // coefficients, go through the SSE2 path.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial)
    {
        const std::vector<int16_t> block = zigzagBlock(random, 64, 1024);
        EXPECT_TRUE(simd::idct(block.data(), samples, 8, 8));
        EXPECT_TRUE(simd::expandChroma(block.data(), samples));
    }
}

// Every (Cb, Cr) pair with luma at the clamping edges and between, in both chroma layouts.
TEST(JpegSimd, ColourConversionMatchesTheTablesForEveryChromaPair)
{
    REQUIRE_SIMD();
    jpeg_decoder* d = static_cast<jpeg_decoder*>(calloc(1, sizeof(jpeg_decoder)));
    ASSERT_NE(d, nullptr);
    d->fillColourTables();
    const uint8_t lumas[16] = {0,   1,   2,   30,  64,  100, 127, 128,
                               129, 150, 200, 230, 252, 253, 254, 255};
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; cr += 8)
        {
            uint8_t cbs[16];
            uint8_t crs[16];
            for (int i = 0; i < 16; ++i)
            {
                cbs[i] = uint8_t(cb);
                crs[i] = uint8_t(cr + (i & 7));
            }
            for (bool half : {false, true})
            {
                uint8_t fast[64];
                uint8_t portable[64];
                simd::yccToRgba16(lumas, lumas + 8, cbs, cbs + 8, crs, crs + 8, half, fast);
                yccToRgba16Portable(*d, lumas, lumas + 8, cbs, cbs + 8, crs, crs + 8, half,
                                    portable);
                ASSERT_EQ(0, memcmp(fast, portable, 64)) << cb << " " << cr << " " << half;
            }
        }
    free(d);
}

TEST(JpegSimd, DequantizationMatchesThePortableForm)
{
    REQUIRE_SIMD();
    std::mt19937 random(19);
    for (int trial = 0; trial < 500; ++trial)
    {
        int16_t coeffs[64];
        uint16_t steps[64];
        for (int n = 0; n < 64; ++n)
        {
            // Mostly zeros, some small, some extreme; steps up to 16 bits.
            const uint32_t r = random();
            coeffs[n] = r % 3 == 0 ? int16_t(r >> 16) : (r % 3 == 1 ? int16_t(r % 7) - 3 : 0);
            steps[n] = uint16_t(trial % 2 == 0 ? 1 + (random() % 255) : random());
        }
        int16_t fast[64];
        int16_t portable[64];
        EXPECT_EQ(simd::dequantize(coeffs, steps, fast),
                  dequantizePortable(coeffs, steps, portable));
        ASSERT_EQ(0, memcmp(fast, portable, sizeof(fast)));
    }
}

// --- whole images: rows converted into the image against rows handed out one by one ---

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kToolsExpected = false; // the cross-built tests run without the tools
#else
constexpr bool kToolsExpected = true;
#endif

bool toolsAvailable()
{
    static const int rc = std::system("cjpeg -version >/dev/null 2>&1 && "
                                      "jpegtran -version >/dev/null 2>&1 && "
                                      "djpeg -version >/dev/null 2>&1");
    return rc == 0;
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// cjpeg (and jpegtran when `transcode` is not empty) on a grainy picture of the given size.
Bytes makeJpeg(int width, int height, bool grey, const std::string& options,
               const std::string& transcode, uint32_t seed)
{
    const fs::path dir =
        fs::temp_directory_path() / ("tessix_jpegsimd_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::mt19937 random(seed);
    std::string header = std::string(grey ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
                         std::to_string(height) + "\n255\n";
    Bytes pnm(header.begin(), header.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < (grey ? 1 : 3); ++c)
            {
                const int base = (x * (3 + c) + y * (5 - c)) % 256;
                const int edge = ((x / 7 + y / 5) % 3 == 0) ? 90 : 0;
                pnm.push_back(uint8_t(std::clamp(base + edge + int(random() % 41) - 20, 0, 255)));
            }
    std::ofstream(dir / "in.pnm", std::ios::binary)
        .write(reinterpret_cast<const char*>(pnm.data()), std::streamsize(pnm.size()));
    const std::string d = dir.string() + "/";
    std::string command = "cjpeg " + options + " -outfile '" + d + "a.jpg' '" + d + "in.pnm'";
    if (!transcode.empty())
        command += " && jpegtran " + transcode + " -outfile '" + d + "b.jpg' '" + d + "a.jpg'";
    const int rc = std::system(command.c_str());
    Bytes jpeg = rc == 0 ? readFile(dir / (transcode.empty() ? "a.jpg" : "b.jpg")) : Bytes();
    fs::remove_all(dir);
    return jpeg;
}

struct Decoded
{
    Bytes pixels;
    int32_t width = 0, height = 0, status = 1;
    bool ok = false;
};

Decoded decode(const Bytes& jpeg, int32_t requested)
{
    Decoded d;
    int32_t actual;
    JpegBytes out = decompressJpegFromMemory(jpeg.data(), jpeg.size(), &d.width, &d.height, &actual,
                                             requested, &d.status);
    d.ok = out.ptr != nullptr;
    if (d.ok)
        d.pixels.assign(out.ptr, out.ptr + out.length);
    free(out.ptr);
    return d;
}

struct LayoutCase
{
    const char* name;
    bool grey;
    const char* sample;
};

class JpegDirectRows : public ::testing::TestWithParam<LayoutCase>
{
protected:
    void SetUp() override
    {
        if (!toolsAvailable())
        {
            if (kToolsExpected)
                FAIL() << "cjpeg, jpegtran and djpeg (libjpeg-turbo-progs) are needed";
            GTEST_SKIP() << "no libjpeg-turbo tools on this platform";
        }
    }
};

// Request 4 (colour) or 1 (grey) converts straight into the image, 16 pixels at a time with
// the row's end cut off; request 3 goes through the line buffer. Every size around the MCU
// and group widths, sequential, progressive and with restarts, must give the same pixels.
TEST_P(JpegDirectRows, MatchTheLineBufferRows)
{
    const LayoutCase& c = GetParam();
    const std::pair<int, int> sizes[] = {{1, 1},   {7, 3},  {8, 8},   {9, 17},  {15, 2}, {16, 16},
                                         {17, 33}, {31, 9}, {33, 31}, {47, 19}, {64, 1}, {130, 70}};
    const char* transcodes[] = {"", "-progressive", "-restart 1B"};
    uint32_t seed = 1;
    for (auto [w, h] : sizes)
        for (const char* transcode : transcodes)
        {
            const std::string options =
                std::string("-quality 85 ") +
                (c.grey ? "-grayscale" : std::string("-sample ") + c.sample);
            const Bytes jpeg = makeJpeg(w, h, c.grey, options, transcode, seed++);
            ASSERT_FALSE(jpeg.empty());
            const Decoded direct = decode(jpeg, c.grey ? 1 : 4);
            const Decoded viaLines = decode(jpeg, 3);
            ASSERT_TRUE(direct.ok && viaLines.ok) << w << "x" << h << " " << transcode;
            ASSERT_EQ(direct.pixels.size(), size_t(w) * h * (c.grey ? 1 : 4));
            ASSERT_EQ(viaLines.pixels.size(), size_t(w) * h * 3);
            for (size_t i = 0; i < size_t(w) * h; ++i)
                for (int k = 0; k < 3; ++k)
                {
                    const uint8_t expected = c.grey ? direct.pixels[i] : direct.pixels[i * 4 + k];
                    ASSERT_EQ(viaLines.pixels[i * 3 + k], expected)
                        << w << "x" << h << " " << transcode << " pixel " << i;
                }
            for (size_t i = 0; i < size_t(w) * h && !c.grey; ++i)
                ASSERT_EQ(direct.pixels[i * 4 + 3], 255);
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, JpegDirectRows,
                         ::testing::Values(LayoutCase{"grey", true, ""},
                                           LayoutCase{"h1v1", false, "1x1"},
                                           LayoutCase{"h2v1", false, "2x1"},
                                           LayoutCase{"h1v2", false, "1x2"},
                                           LayoutCase{"h2v2", false, "2x2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// djpeg's decode (accurate integer IDCT, replicating upsampling) as R, G, B or grey bytes.
Bytes reference(const Bytes& jpeg)
{
    const fs::path dir = fs::temp_directory_path() /
                         ("tessix_jpegsimd_ref_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::ofstream(dir / "in.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const std::string d = dir.string() + "/";
    const std::string command =
        "djpeg -dct int -nosmooth -pnm -outfile '" + d + "out.pnm' '" + d + "in.jpg'";
    Bytes pixels;
    if (std::system(command.c_str()) == 0)
    {
        const Bytes pnm = readFile(dir / "out.pnm");
        // The header is three lines: magic, size, maximum.
        size_t pos = 0;
        for (int line = 0; line < 3 && pos < pnm.size(); ++pos)
            line += pnm[pos] == '\n';
        pixels.assign(pnm.begin() + long(pos), pnm.end());
    }
    fs::remove_all(dir);
    return pixels;
}

// A file of many input windows, dense with stuffed 0xFF bytes: the eight-byte refill must
// take every stuffed byte, restart marker and window end as the byte-wise one does. The
// sequential, restart and progressive forms of one set of coefficients decode to the same
// pixels, also when the stream arrives a few bytes at a time, and (but for 4:2:0, which
// libjpeg upsamples differently) within 1 of libjpeg.
TEST_P(JpegDirectRows, LargeStuffedStreams)
{
    const LayoutCase& c = GetParam();
    const std::string options =
        std::string("-quality 98 ") + (c.grey ? "-grayscale" : std::string("-sample ") + c.sample);
    const Bytes baseline = makeJpeg(300, 200, c.grey, options, "", 77);
    ASSERT_GT(baseline.size(), 4u * 8192u);
    size_t stuffed = 0;
    for (size_t i = 0; i + 1 < baseline.size(); ++i)
        stuffed += baseline[i] == 0xFF && baseline[i + 1] == 0x00;
    ASSERT_GT(stuffed, 50u);
    const int32_t request = c.grey ? 1 : 3;
    const Decoded expected = decode(baseline, request);
    ASSERT_TRUE(expected.ok) << expected.status;
    if (std::string(c.sample) != "2x2")
    {
        const Bytes libjpeg = reference(baseline);
        ASSERT_EQ(libjpeg.size(), expected.pixels.size());
        for (size_t i = 0; i < libjpeg.size(); ++i)
            ASSERT_LE(std::abs(int(libjpeg[i]) - int(expected.pixels[i])), 1) << i;
    }

    for (const char* transcode : {"", "-restart 1", "-progressive", "-progressive -restart 2"})
    {
        const Bytes jpeg =
            *transcode == 0 ? baseline : makeJpeg(300, 200, c.grey, options, transcode, 77);
        EXPECT_EQ(decode(jpeg, request).pixels, expected.pixels) << transcode;
        struct Pieces
        {
            const Bytes* bytes;
            size_t offset;
        } pieces{&jpeg, 0};
        auto callback = [](uint8_t* dest, int32_t maxBytes, bool* atEof, void* ctx) -> int32_t
        {
            Pieces& p = *static_cast<Pieces*>(ctx);
            const size_t n =
                std::min<size_t>({size_t(maxBytes), 3 + p.offset % 11, p.bytes->size() - p.offset});
            memcpy(dest, p.bytes->data() + p.offset, n);
            p.offset += n;
            *atEof = p.offset == p.bytes->size();
            return int32_t(n);
        };
        int32_t w, h, actual, status;
        JpegBytes out =
            decompress_jpeg_image_from_stream(callback, &pieces, &w, &h, &actual, request, &status);
        ASSERT_NE(out.ptr, nullptr) << status;
        EXPECT_EQ(Bytes(out.ptr, out.ptr + out.length), expected.pixels) << transcode;
        free(out.ptr);
    }
}

} // namespace
