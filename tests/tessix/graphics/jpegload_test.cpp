// The JPEG decoder against libjpeg-turbo's tools: pictures made with cjpeg, transcoded with
// jpegtran and decoded by djpeg (accurate integer IDCT, plain upsampling) as the reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tessix/graphics/jpegdecoder.h"
#include "tessix/graphics/jpegload.h"

using namespace tessix;
namespace fs = std::filesystem;

namespace
{

#ifdef _WIN32
// Read by REQUIRE_TOOLS: when true, a machine without cjpeg, jpegtran and djpeg fails the test
// instead of skipping it.
constexpr bool kToolsExpected = false; // the cross-built tests run without the tools
#else
constexpr bool kToolsExpected = true;
#endif

using Bytes = std::vector<uint8_t>;

// Interleaved 8-bit samples in row-major order, width * height * channels bytes; writePnm writes
// channels 1 as P5 and anything else as P6, and readPnm sets channels to 1 or 3, or leaves 0 for
// an unknown magic.
struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    Bytes pixels;
};

// A decode by the unit under test, with everything it reports.
struct Decoded
{
    // The fields start at values the decoder would not leave on failure (-7, status 1), so
    // expectFailure's checks for 0 only pass if the decoder itself wrote those zeros.
    int32_t width = -7;
    int32_t height = -7;
    int32_t actual = -7;
    int32_t status = 1;
    Bytes pixels;
    // True when the decoder handed back a buffer; pixels is filled only then.
    bool ok = false;
};

// Decodes from memory, copies the returned buffer into pixels and releases it with free. The tests
// pass requested -1 for the file's own component count, 1 for grey, 3 for RGB and 4 for RGBA with
// alpha 255.
Decoded decode(const Bytes& jpeg, int32_t requested = -1)
{
    Decoded d;
    JpegBytes out = decompressJpegFromMemory(jpeg.data(), jpeg.size(), &d.width, &d.height,
                                             &d.actual, requested, &d.status);
    // The caller owns the returned buffer; on failure ptr is null and free(nullptr) does nothing.
    d.ok = out.ptr != nullptr;
    if (d.ok)
        d.pixels.assign(out.ptr, out.ptr + out.length);
    free(out.ptr);
    return d;
}

// A picture with the traits of a photograph: smooth gradients, hard-edged shapes and noise.
Picture naturalPicture(int32_t width, int32_t height, int32_t channels, uint32_t seed)
{
    // Samples are stored at ((y * width) + x) * channels + c, matching the PNM raster order that
    // cjpeg reads.
    Picture p{width, height, channels, Bytes(size_t(width) * height * channels)};
    std::mt19937 random(seed);
    // Gaussian noise with standard deviation 6 adds the fine detail of a photograph, so every
    // block carries AC coefficients.
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            // Base gradient: at the top-left u = v = 0 gives (40, 60, 200); toward the
            // bottom-right it nears (210, 210, 80).
            const double u = double(x) / width;
            const double v = double(y) / height;
            double rgb[3] = {40 + 170 * u, 60 + 150 * v, 200 - 120 * u * v};
            const double dx = x - width * 0.35;
            const double dy = y - height * 0.45;
            // A disc centred at (0.35w, 0.45h) with radius 0.2w; for 64 x 48 that is centre (22.4,
            // 21.6) and radius 12.8.
            if (dx * dx + dy * dy < (width * 0.2) * (width * 0.2))
            {
                rgb[0] = 230 - 60 * v;
                rgb[1] = 90;
                rgb[2] = 40;
            }
            // A rectangle whose green follows a sine of x with period about 21 pixels, giving
            // stripes inside a hard edge.
            if (x > width * 0.6 && x < width * 0.9 && y > height * 0.2 && y < height * 0.7)
            {
                rgb[0] = 20;
                rgb[1] = 180 + 40 * std::sin(x * 0.3);
                rgb[2] = 120;
            }
            // Near-white lines where (x / 3 + y / 5) is a multiple of 17, for example at x = 0, y
            // = 0, add sharp diagonal edges over everything else.
            if (((x / 3) + (y / 5)) % 17 == 0)
                rgb[0] = rgb[1] = rgb[2] = 250;
            for (int c = 0; c < channels; ++c)
            {
                // One-channel pictures use the BT.601 luma of the colour; the noise is drawn per
                // channel, then the value is clamped to 0..255 and rounded.
                const double grey = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
                const double value = (channels == 1 ? grey : rgb[c]) + noise(random);
                p.pixels[(size_t(y) * width + x) * channels + c] =
                    uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
            }
        }
    return p;
}

// Copies each grey sample into three equal channels, so the colour encoding of this picture
// carries no chroma detail.
Picture greyAsColour(const Picture& grey)
{
    Picture p{grey.width, grey.height, 3, Bytes(grey.pixels.size() * 3)};
    for (size_t i = 0; i < grey.pixels.size(); ++i)
        p.pixels[i * 3] = p.pixels[i * 3 + 1] = p.pixels[i * 3 + 2] = grey.pixels[i];
    return p;
}

Bytes readFile(const fs::path& path)
{
    // Reads the whole file as bytes; the tools' outputs are read back through here.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writePnm(const fs::path& path, const Picture& p)
{
    // Binary PNM with maxval 255, so each sample is one raw byte after the header.
    std::string header = (p.channels == 1 ? "P5\n" : "P6\n") + std::to_string(p.width) + " " +
                         std::to_string(p.height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), p.pixels.begin(), p.pixels.end());
    writeFile(path, bytes);
}

Picture readPnm(const fs::path& path)
{
    const Bytes bytes = readFile(path);
    Picture p;
    size_t pos = 0;
    // Skips whitespace, then gathers characters up to the next whitespace; the header is read as
    // whitespace-separated tokens.
    auto token = [&]()
    {
        while (pos < bytes.size() && isspace(bytes[pos]))
            ++pos;
        std::string t;
        while (pos < bytes.size() && !isspace(bytes[pos]))
            t += char(bytes[pos++]);
        return t;
    };
    const std::string magic = token();
    // An unknown magic returns a Picture with 0 channels and no pixels, which the callers' channel
    // and size assertions then reject.
    if (magic != "P5" && magic != "P6")
        return p;
    p.channels = magic == "P5" ? 1 : 3;
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    // Reads and discards maxval; the raster is taken as one byte per sample.
    token();
    // Exactly one whitespace byte separates maxval from the raster; skipping more would swallow
    // leading samples whose value happens to be a whitespace byte such as 10 or 32.
    ++pos;
    p.pixels.assign(bytes.begin() + long(pos), bytes.end());
    return p;
}

// A scratch folder with the tools' inputs and outputs.
class Tools
{
public:
    Tools()
    {
        // The name joins a random_device value and a per-process counter, so several Tools objects
        // in one run get separate folders.
        dir_ =
            fs::temp_directory_path() / ("tessix_jpeg_" + std::to_string(std::random_device{}()) +
                                         "_" + std::to_string(counter_++));
        fs::create_directories(dir_);
    }
    // Removes the folder and everything the tools wrote into it when the test ends.
    ~Tools() { fs::remove_all(dir_); }

    static bool available()
    {
        // A function-local static, so the shell probe runs once per process; the && chain makes rc
        // 0 only if all three tools start.
        static const int rc = std::system("cjpeg -version >/dev/null 2>&1 && "
                                          "jpegtran -version >/dev/null 2>&1 && "
                                          "djpeg -version >/dev/null 2>&1");
        return rc == 0;
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

    // cjpeg with `options` on `picture`.
    Bytes encode(const Picture& picture, const std::string& options)
    {
        // Every call reuses in.pnm and out.jpg, so each result is read back before the next
        // command overwrites it.
        writePnm(path("in.pnm"), picture);
        run("cjpeg " + options + " -outfile " + q("out.jpg") + " " + q("in.pnm"));
        return readFile(path("out.jpg"));
    }

    Bytes transcode(const Bytes& jpeg, const std::string& options)
    {
        writeFile(path("src.jpg"), jpeg);
        // jpegtran rewrites the file from its coefficients, so the transcoded file decodes to the
        // same coefficients as src.jpg.
        run("jpegtran " + options + " -outfile " + q("tran.jpg") + " " + q("src.jpg"));
        return readFile(path("tran.jpg"));
    }

    // djpeg with the accurate integer IDCT and plain (replicating) upsampling, or its
    // smooth (triangle-filter) upsampling.
    Picture reference(const Bytes& jpeg, bool smooth = false)
    {
        writeFile(path("ref.jpg"), jpeg);
        // -dct int selects the accurate integer IDCT, -nosmooth is left out for the smooth
        // variant, and -pnm forces the P5/P6 output that readPnm understands.
        run(std::string("djpeg -dct int ") + (smooth ? "" : "-nosmooth ") + "-pnm -outfile " +
            q("ref.pnm") + " " + q("ref.jpg"));
        return readPnm(path("ref.pnm"));
    }

private:
    // Wraps the full path in single quotes so a temporary folder with spaces stays one shell
    // argument.
    std::string q(const std::string& name) const
    {
        std::string quoted = "'";
        quoted += path(name).string();
        quoted += "'";
        return quoted;
    }
    // A non-zero exit status fails the current test and prints the command; the assertion returns
    // only from run.
    static void run(const std::string& command)
    {
        const int rc = std::system(command.c_str());
        ASSERT_EQ(rc, 0) << command;
    }

    fs::path dir_;
    // Inline static, so one counter is shared by every Tools object in the process.
    static inline int counter_ = 0;
};

// A macro and not a function, because FAIL and GTEST_SKIP return from the function that expands
// them, here each fixture's SetUp; FAIL returns first, so the skip is only reached when the tools
// are not expected. The do/while(0) makes the expansion one statement.
#define REQUIRE_TOOLS()                                                                            \
    do                                                                                             \
    {                                                                                              \
        if (!Tools::available())                                                                   \
        {                                                                                          \
            if (kToolsExpected)                                                                    \
                FAIL() << "cjpeg, jpegtran and djpeg (libjpeg-turbo-progs) are needed";            \
            GTEST_SKIP() << "no libjpeg-turbo tools on this platform";                             \
        }                                                                                          \
    } while (0)

int maxDifference(const Bytes& a, const Bytes& b)
{
    // Unequal lengths start at 256, above any byte difference, so a size mismatch can never pass a
    // check of at most 1; for example sizes 3 and 4 give 256.
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// PSNR = 10 log10(255^2 / MSE); an MSE of 6.5 gives 10 log10(10004) = 40.0 dB. b must be at least
// as long as a, which the callers assert first.
double psnr(const Bytes& a, const Bytes& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    // Identical inputs give 99 dB instead of a division by zero inside the logarithm.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// --- segment surgery on real files ---

struct Segment
{
    // The byte after 0xFF, for example 0xC0 for SOF0, 0xC4 for DHT and 0xDA for SOS.
    int marker;
    size_t offset; // of the FF byte
    size_t length; // the segment's length field (0 for markers without one)
};

// The marker segments up to and including the first SOS.
std::vector<Segment> headerSegments(const Bytes& jpeg)
{
    std::vector<Segment> segments;
    // The SOI is taken to sit at offset 0 and is recorded with length 0; the walk starts right
    // after it.
    size_t pos = 2;
    segments.push_back({0xD8, 0, 0});
    // Every marker here is read as having a two-byte big-endian length. Example: FF DB 00 43 at
    // offset 2 gives length 67 and the next segment at 2 + 2 + 67 = 71. The walk stops at a byte
    // other than 0xFF or when fewer than 4 bytes remain.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF)
    {
        const int marker = jpeg[pos + 1];
        const size_t length = size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        segments.push_back({marker, pos, length});
        // Entropy-coded data follows the SOS, so the walk ends there instead of reading it as
        // segments.
        if (marker == 0xDA)
            break;
        pos += 2 + length;
    }
    return segments;
}

Segment findSegment(const Bytes& jpeg, int marker, int nth = 0)
{
    // nth-- == 0 compares before it decrements, so nth 0 returns the first match and nth 1 the
    // second.
    for (const Segment& s : headerSegments(jpeg))
        if (s.marker == marker && nth-- == 0)
            return s;
    // Marker -1 means not found; offset 0 then points at the SOI.
    return {-1, 0, 0};
}

// Every SOS of a file, entropy-coded data included.
std::vector<size_t> allScans(const Bytes& jpeg)
{
    // Byte stuffing puts 00 after every FF inside entropy-coded data, so FF DA in a scan's data
    // marks only a real SOS; this also finds the SOS of every progressive scan.
    std::vector<size_t> scans;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scans.push_back(i);
    return scans;
}

Bytes insertAt(Bytes jpeg, size_t offset, const Bytes& bytes)
{
    // jpeg is taken by value, so the caller's bytes stay untouched.
    jpeg.insert(jpeg.begin() + long(offset), bytes.begin(), bytes.end());
    return jpeg;
}

// A whole DHT segment holding one table.
Bytes dhtSegment(int classIndex, const std::vector<int>& counts16, int fillSymbol = 0)
{
    // Class and index byte first, then the 16 code counts (counts16 must hold at least 16), then
    // one symbol per code: consecutive values from fillSymbol modulo 256, or zeros when fillSymbol
    // is negative.
    Bytes table;
    table.push_back(uint8_t(classIndex));
    int total = 0;
    for (int i = 0; i < 16; ++i)
    {
        table.push_back(uint8_t(counts16[i]));
        total += counts16[i];
    }
    for (int i = 0; i < total; ++i)
        table.push_back(uint8_t(fillSymbol >= 0 ? (i + fillSymbol) & 0xFF : 0));
    // The length field counts itself: for 255 codes of length 8 the table is 1 + 16 + 255 = 272
    // bytes and the length 274, written 0x01 0x12.
    const size_t length = table.size() + 2;
    Bytes s = {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length)};
    s.insert(s.end(), table.begin(), table.end());
    return s;
}

class JpegToolsTest : public ::testing::Test
{
protected:
    // Skips or fails before any tool is run.
    void SetUp() override { REQUIRE_TOOLS(); }
};

// --- against libjpeg ---

struct SamplingCase
{
    const char* name;
    int channels;
    // Luma sampling factors as cjpeg's HxV, for example 2x1 halves the chroma horizontally; empty
    // for grey, where -grayscale is passed instead.
    const char* sample; // cjpeg -sample, for colour
    int32_t width, height;
    // cjpeg quality, 1 to 100; lower values mean coarser quantisation.
    int quality;
};

class JpegMatchesLibjpeg : public ::testing::TestWithParam<SamplingCase>
{
protected:
    // Runs before each parameter; without the tools the test body never starts.
    void SetUp() override { REQUIRE_TOOLS(); }
};

// Encodes a synthetic picture with cjpeg, decodes it with djpeg and with the unit under test, and
// requires the same size, channel count and every sample within 1.
TEST_P(JpegMatchesLibjpeg, WithinOnePerChannel)
{
    const SamplingCase& c = GetParam();
    Tools tools;
    // A fixed seed, so the picture, and thus the JPEG, is the same on every run.
    const Picture picture = naturalPicture(c.width, c.height, c.channels, 1234);
    std::string options = "-dct int -quality " + std::to_string(c.quality);
    if (c.channels == 1)
        options += " -grayscale";
    else
        options += std::string(" -sample ") + c.sample;
    const Bytes jpeg = tools.encode(picture, options);
    const Picture expected = tools.reference(jpeg);
    // Guards against a failed djpeg run, which readPnm reports as 0 channels.
    ASSERT_EQ(expected.channels, c.channels);

    // The default request of -1 keeps the file's own channel count, matching djpeg's PGM or PPM
    // output.
    const Decoded d = decode(jpeg);
    ASSERT_TRUE(d.ok) << "status " << d.status;
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.actual, c.channels);
    ASSERT_EQ(d.pixels.size(), expected.pixels.size());
    EXPECT_LE(maxDifference(d.pixels, expected.pixels), 1);
}

// 64 x 48 fills whole MCUs; 77 x 53 leaves partial blocks at the right and bottom (77 = 9 * 8 +
// 5); 1 x 1 and 3 x 2 are smaller than one MCU; quality 100 gives the finest quantisation and
// quality 1 the coarsest.
INSTANTIATE_TEST_SUITE_P(
    Samplings, JpegMatchesLibjpeg,
    ::testing::Values(
        SamplingCase{"grey", 1, "", 64, 48, 90}, SamplingCase{"greyOdd", 1, "", 77, 53, 75},
        SamplingCase{"h1v1", 3, "1x1", 64, 48, 90}, SamplingCase{"h1v1Odd", 3, "1x1", 77, 53, 50},
        SamplingCase{"h2v1", 3, "2x1", 64, 48, 90}, SamplingCase{"h2v1Odd", 3, "2x1", 77, 53, 75},
        SamplingCase{"h1v2", 3, "1x2", 64, 48, 90}, SamplingCase{"h1v2Odd", 3, "1x2", 77, 53, 75},
        SamplingCase{"h1v1Best", 3, "1x1", 40, 40, 100}, SamplingCase{"greyTiny", 1, "", 1, 1, 90},
        SamplingCase{"h2v1Tiny", 3, "2x1", 3, 2, 90},
        // Quality 1 without -baseline writes 16-bit quantisation tables.
        SamplingCase{"h1v1Wide", 3, "1x1", 64, 48, 1}, SamplingCase{"greyWide", 1, "", 64, 48, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// --- 4:2:0 ---

class JpegH2V2 : public ::testing::TestWithParam<SamplingCase>
{
protected:
    // Shared by JpegH2V2Natural, which inherits this fixture.
    void SetUp() override { REQUIRE_TOOLS(); }
};

// Grey coded in colour has flat chroma: every channel must equal the luma decoded alone
// (jpegtran -grayscale keeps the luma coefficients and drops the chroma).
TEST_P(JpegH2V2, GreyInColourEqualsItsLuma)
{
    // With equal R, G and B the chroma planes carry nothing, so the colour decode must agree with
    // the luma-only decode byte for byte, not merely within 1.
    const SamplingCase& c = GetParam();
    Tools tools;
    const Picture grey = naturalPicture(c.width, c.height, 1, 99);
    const Bytes jpeg =
        tools.encode(greyAsColour(grey),
                     std::string("-quality ") + std::to_string(c.quality) + " -sample " + c.sample);
    // jpegtran -grayscale keeps only the Y component's coefficients, so lumaOnly is the same luma
    // without chroma.
    const Bytes lumaOnly = tools.transcode(jpeg, "-grayscale");
    const Decoded colour = decode(jpeg, 3);
    const Decoded luma = decode(lumaOnly, 1);
    ASSERT_TRUE(colour.ok && luma.ok);
    // Guarantees the loop below indexes within both buffers.
    ASSERT_EQ(colour.pixels.size(), luma.pixels.size() * 3);
    size_t mismatches = 0;
    for (size_t i = 0; i < luma.pixels.size(); ++i)
        for (int k = 0; k < 3; ++k)
            mismatches += colour.pixels[i * 3 + k] != luma.pixels[i];
    EXPECT_EQ(mismatches, 0u);
    // And the luma itself is libjpeg's.
    EXPECT_LE(maxDifference(luma.pixels, tools.reference(lumaOnly).pixels), 1);
}

// A separate fixture only so that the PSNR test gets its own list of parameters.
class JpegH2V2Natural : public JpegH2V2
{
};

// Compares by PSNR instead of per sample, since frequency-domain upsampling legitimately differs
// from both of djpeg's upsamplers near chroma edges.
TEST_P(JpegH2V2Natural, MeetsPsnrFloor)
{
    const SamplingCase& c = GetParam();
    Tools tools;
    const Picture picture = naturalPicture(c.width, c.height, 3, 4321);
    const Bytes jpeg = tools.encode(picture, std::string("-quality ") + std::to_string(c.quality) +
                                                 " -sample " + c.sample);
    const Decoded d = decode(jpeg, 3);
    ASSERT_TRUE(d.ok);
    const Picture plain = tools.reference(jpeg);
    const Picture smooth = tools.reference(jpeg, true);
    ASSERT_EQ(d.pixels.size(), plain.pixels.size());
    ASSERT_EQ(d.pixels.size(), smooth.pixels.size());
    // Upsampling in the frequency domain differs from libjpeg's upsamplers only around
    // chroma edges, and restores the original at least as well as they do.
    // (Measured on these pictures: 31.7 to 35.1 dB against plain, 34.2 to 38.3 dB against
    // smooth upsampling.)
    EXPECT_GE(psnr(d.pixels, plain.pixels), 30.0);
    // The floors sit a little under the measured lows of 31.7 and 34.2 dB.
    EXPECT_GE(psnr(d.pixels, smooth.pixels), 33.0);
    // Against the source picture the decode must be at least as close as plain upsampling, and
    // within 0.5 dB of smooth upsampling.
    EXPECT_GE(psnr(d.pixels, picture.pixels), psnr(plain.pixels, picture.pixels));
    EXPECT_GE(psnr(d.pixels, picture.pixels), psnr(smooth.pixels, picture.pixels) - 0.5);
}

// 5 x 3 fits inside one 16 x 16 MCU of 4:2:0; quality 30 gives coarse blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegH2V2,
                         ::testing::Values(SamplingCase{"even", 3, "2x2", 96, 64, 90},
                                           SamplingCase{"odd", 3, "2x2", 83, 61, 75},
                                           SamplingCase{"tiny", 3, "2x2", 5, 3, 95},
                                           SamplingCase{"coarse", 3, "2x2", 64, 64, 30}),
                         [](const auto& info) { return std::string(info.param.name); });
// The same sizes without the tiny case.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegH2V2Natural,
                         ::testing::Values(SamplingCase{"even", 3, "2x2", 96, 64, 90},
                                           SamplingCase{"odd", 3, "2x2", 83, 61, 75},
                                           SamplingCase{"coarse", 3, "2x2", 64, 64, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- transcodes ---

struct TranscodeCase
{
    const char* name;
    const char* options;
};

// The Combine below pairs every sampling with every transcode.
class JpegTranscode : public ::testing::TestWithParam<std::tuple<SamplingCase, TranscodeCase>>
{
protected:
    void SetUp() override { REQUIRE_TOOLS(); }
};

// jpegtran keeps the coefficients, so a progressive, optimised or restart-marked copy must decode
// to exactly the same RGBA bytes as the baseline file.
TEST_P(JpegTranscode, DecodesIdenticalToBaseline)
{
    const auto& [c, t] = GetParam();
    Tools tools;
    const Picture picture = naturalPicture(c.width, c.height, c.channels, 77);
    std::string options = "-quality " + std::to_string(c.quality);
    options += c.channels == 1 ? std::string(" -grayscale") : std::string(" -sample ") + c.sample;
    const Bytes baseline = tools.encode(picture, options);
    const Bytes transcoded = tools.transcode(baseline, t.options);
    // Makes sure jpegtran really changed the file, so the comparison below is not trivially true.
    ASSERT_NE(baseline, transcoded);
    const Decoded a = decode(baseline, 4);
    const Decoded b = decode(transcoded, 4);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok) << "status " << b.status;
    EXPECT_EQ(a.pixels, b.pixels);
}

// 5 samplings times 6 transcodes gives 30 tests; 75 x 45 is a multiple of neither 8 nor 16.
// "-restart 1B" places a restart marker after every MCU, "-restart 2" after every two MCU rows.
INSTANTIATE_TEST_SUITE_P(
    All, JpegTranscode,
    ::testing::Combine(
        ::testing::Values(SamplingCase{"grey", 1, "", 75, 45, 80},
                          SamplingCase{"h1v1", 3, "1x1", 75, 45, 80},
                          SamplingCase{"h2v1", 3, "2x1", 75, 45, 80},
                          SamplingCase{"h1v2", 3, "1x2", 75, 45, 80},
                          SamplingCase{"h2v2", 3, "2x2", 75, 45, 80}),
        ::testing::Values(TranscodeCase{"progressive", "-progressive"},
                          TranscodeCase{"optimized", "-optimize"},
                          TranscodeCase{"restartBlocks", "-restart 1B"},
                          TranscodeCase{"restartRows", "-restart 2"},
                          TranscodeCase{"progressiveRestart", "-progressive -restart 3B"},
                          TranscodeCase{"progressiveOptimized", "-progressive -optimize"})),
    [](const auto& info)
    { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

} // namespace

// --- malformed and unusual streams, by surgery on real files ---

class JpegEdges : public ::testing::Test
{
protected:
    // Each test starts from two 37 x 21 files, colour 4:4:4 and grey, plus a progressive copy of
    // the colour one, and keeps the unit's own decodes of them as the expected pixels.
    void SetUp() override
    {
        REQUIRE_TOOLS();
        colour = tools.encode(naturalPicture(37, 21, 3, 5), "-quality 80 -sample 1x1");
        grey = tools.encode(naturalPicture(37, 21, 1, 6), "-quality 80 -grayscale");
        progressive = tools.transcode(colour, "-progressive");
        // colourPixels is RGBA because 4 is requested; later tests compare 4-channel decodes
        // against it.
        colourPixels = decode(colour, 4);
        greyPixels = decode(grey, 1);
        ASSERT_TRUE(colourPixels.ok && greyPixels.ok);
    }

    // A copy of `jpeg` with the byte at `offset` from the start of its nth `marker` segment set.
    static Bytes patched(Bytes jpeg, int marker, size_t offset, uint8_t value, int nth = 0)
    {
        // Offsets count from the FF byte: 1 is the marker code, 2 and 3 the length, payload from
        // 4. A missing segment records a failure and then patches from offset 0.
        const Segment s = findSegment(jpeg, marker, nth);
        EXPECT_GE(s.marker, 0);
        // at() throws on an offset past the end instead of writing out of bounds.
        jpeg.at(s.offset + offset) = value;
        return jpeg;
    }

    // Inserted just before the first segment of the given marker.
    static Bytes insertedBefore(const Bytes& jpeg, int marker, const Bytes& bytes)
    {
        // With the marker missing, findSegment's offset 0 puts the bytes before the SOI.
        return insertAt(jpeg, findSegment(jpeg, marker).offset, bytes);
    }

    // A Tools member, so each test gets its own scratch folder, removed when the fixture is
    // destroyed.
    Tools tools;
    Bytes colour, grey, progressive;
    Decoded colourPixels, greyPixels;
};

// Each of these must give an empty result, all sizes 0 and the recorded failure.
void expectFailure(const Bytes& jpeg, int32_t expectedStatus, const char* name,
                   int32_t requested = 4)
{
    // Defaults to requesting RGBA, the request most of the failure cases use.
    const Decoded d = decode(jpeg, requested);
    EXPECT_FALSE(d.ok) << name;
    EXPECT_EQ(d.status, expectedStatus) << name;
    EXPECT_EQ(d.width, 0) << name;
    EXPECT_EQ(d.height, 0) << name;
    EXPECT_EQ(d.actual, 0) << name;
}

TEST_F(JpegEdges, FrameHeaderFailures)
{
    using namespace jpeg;
    // Byte 1 of the SOF0 segment is its marker code; rewriting it makes the frame SOF3 or SOF1
    // with all else the same.
    const Bytes sof3 = patched(colour, 0xC0, 1, 0xC3);
    const Bytes sof1 = patched(colour, 0xC0, 1, 0xC1);
    // SOF0 payload: precision at 4, height at 5-6, width at 7-8, component count at 9, then per
    // component id, sampling and quantisation table, so 11 and 14 are the first two components'
    // sampling bytes. 0x4001 is 16385, one above the largest size accepted in LargestSizes. A
    // 3-component SOF0 has length 17, so 18 is wrong; the 4-component case sets length 20 to keep
    // count and length consistent.
    struct
    {
        const char* name;
        Bytes jpeg;
        int32_t status;
    } cases[] = {
        {"precision 12", patched(colour, 0xC0, 4, 12), kStatusBadPrecision},
        {"height 0", patched(patched(colour, 0xC0, 5, 0), 0xC0, 6, 0), kStatusBadHeight},
        {"height 16385", patched(patched(colour, 0xC0, 5, 0x40), 0xC0, 6, 0x01), kStatusBadHeight},
        {"width 0", patched(patched(colour, 0xC0, 7, 0), 0xC0, 8, 0), kStatusBadWidth},
        {"width 16385", patched(patched(colour, 0xC0, 7, 0x40), 0xC0, 8, 0x01), kStatusBadWidth},
        {"5 components", patched(colour, 0xC0, 9, 5), kStatusTooManyComponents},
        {"length", patched(colour, 0xC0, 3, 18), kStatusBadSofLength},
        {"4 components", patched(patched(colour, 0xC0, 3, 8 + 12), 0xC0, 9, 4),
         kStatusUnsupportedComponents},
        {"SOF3", sof3, kStatusUnsupportedFrame},
        {"SOF9", patched(colour, 0xC0, 1, 0xC9), kStatusArithmeticCoding},
        {"arithmetic", tools.transcode(colour, "-arithmetic"), kStatusArithmeticCoding},
        {"DAC", insertedBefore(colour, 0xDA, {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x00}),
         kStatusArithmeticCoding},
        {"luma 3x1", patched(colour, 0xC0, 11, 0x31), kStatusUnsupportedSampling},
        {"chroma 2x1", patched(colour, 0xC0, 14, 0x21), kStatusUnsupportedSampling},
        {"grey 2x2", patched(grey, 0xC0, 11, 0x22), kStatusUnsupportedSampling},
        {"SOI as frame", insertAt(colour, 2, {0xFF, 0xD8}), kStatusUnsupportedFrame},
    };
    // Every case must fail with its own status and all sizes 0.
    for (const auto& c : cases)
        expectFailure(c.jpeg, c.status, c.name);
    // SOF1 is decoded like SOF0.
    EXPECT_EQ(decode(sof1, 4).pixels, colourPixels.pixels);
}

TEST_F(JpegEdges, MarkerAndTableFailures)
{
    using namespace jpeg;
    // 255 codes of length 8: the largest symbol count allowed. counts256 adds one 9-bit code,
    // giving 256.
    std::vector<int> counts255(16, 0);
    counts255[7] = 255;
    std::vector<int> counts256 = counts255;
    counts256[8] = 1;
    std::vector<int> overfull(16, 0);
    // Only two 1-bit codes exist, so three over-fill the code space.
    overfull[0] = 3; // three 1-bit codes
    // Legal code lengths (sum 255, not over-full) whose long codes need 257 tree nodes.
    std::vector<int> manyNodes(16, 0);
    // 2 + 12 + 241 = 255 codes; the nodes256 table in TablesThatAreAccepted has one 16-bit code
    // fewer and is accepted.
    manyNodes[10] = 2;
    manyNodes[11] = 12;
    manyNodes[15] = 241;
    // DHT short: length 19 covers the class byte and the 16 counts but no symbol, while the counts
    // declare one code. DQT slot 4 and DHT AC slot 4 name index 4. DRI must have length 4. SOS
    // payload: count at 4, two bytes per component from 5, so 7 is the second component's id and 6
    // its table byte; a 3-component SOS has length 12, so 13 is wrong. SOF0 byte 12 is the first
    // component's quantisation selector.
    struct
    {
        const char* name;
        Bytes jpeg;
        int32_t status;
    } cases[] = {
        {"DHT sum 256", insertedBefore(colour, 0xDA, dhtSegment(0x03, counts256)),
         kStatusDhtCountsOver255},
        {"DHT AC slot 4", insertedBefore(colour, 0xDA, dhtSegment(0x14, counts255)),
         kStatusDhtBadSlot},
        {"DHT over-full", insertedBefore(colour, 0xDA, dhtSegment(0x02, overfull)),
         kStatusDhtBadLength},
        {"DHT too many nodes", insertedBefore(colour, 0xDA, dhtSegment(0x02, manyNodes)),
         kStatusDhtBadLength},
        {"DHT length 1", insertedBefore(colour, 0xDA, {0xFF, 0xC4, 0x00, 0x01}),
         kStatusDhtBadLength},
        {"DHT short",
         insertedBefore(colour, 0xDA,
                        []
                        {
                            Bytes b = {0xFF, 0xC4, 0x00,
                                       0x13, 0x00, 0x01}; // one code, no room for it
                            b.insert(b.end(), 15, 0);
                            return b;
                        }()),
         kStatusDhtBadLength},
        {"DQT length 1", insertedBefore(colour, 0xDA, {0xFF, 0xDB, 0x00, 0x01}),
         kStatusDqtBadLength},
        {"DQT slot 4", insertedBefore(colour, 0xDA, {0xFF, 0xDB, 0x00, 0x43, 0x04}),
         kStatusDqtBadSlot},
        {"DQT short", insertedBefore(colour, 0xDA, {0xFF, 0xDB, 0x00, 0x03, 0x00}),
         kStatusDqtTooShort},
        {"DRI length", insertedBefore(colour, 0xDA, {0xFF, 0xDD, 0x00, 0x05, 0, 1, 0}),
         kStatusBadDriLength},
        {"segment length 1", insertedBefore(colour, 0xDA, {0xFF, 0xFE, 0x00, 0x01}),
         kStatusBadSegmentLength},
        {"TEM", insertedBefore(colour, 0xDA, {0xFF, 0x01}), kStatusUnexpectedMarker},
        {"JPG", insertedBefore(colour, 0xDA, {0xFF, 0xC8}), kStatusUnexpectedMarker},
        {"RST in header", insertedBefore(colour, 0xDA, {0xFF, 0xD3}), kStatusUnexpectedMarker},
        {"EOI before scan",
         [&]
         {
             // Keeps everything before the first SOS and ends the stream with EOI there.
             Bytes b(colour.begin(), colour.begin() + long(findSegment(colour, 0xDA).offset));
             b.push_back(0xFF);
             b.push_back(0xD9);
             return b;
         }(),
         kStatusUnexpectedMarker},
        {"second frame", insertedBefore(colour, 0xDA, {0xFF, 0xC0, 0x00, 0x0B}),
         kStatusUnexpectedMarker},
        {"unknown scan component", patched(colour, 0xDA, 5, 9), kStatusUnknownScanComponent},
        {"repeated scan component",
         patched(colour, 0xDA, 7, colour[findSegment(colour, 0xDA).offset + 5]),
         kStatusBadSosHeader},
        {"scan count 0", patched(colour, 0xDA, 4, 0), kStatusBadSosHeader},
        {"scan length", patched(colour, 0xDA, 3, 13), kStatusBadSosHeader},
        {"undefined Huffman", patched(colour, 0xDA, 6, 0x33), kStatusUndefinedHuffTable},
        {"Huffman slot 9", patched(colour, 0xDA, 6, 0x90), kStatusUndefinedHuffTable},
        {"undefined quantisation", patched(colour, 0xC0, 12, 3), kStatusUndefinedQuantTable},
        {"quantisation slot 4", patched(colour, 0xC0, 12, 4), kStatusUndefinedQuantTable},
    };
    // Every case must fail with its own status and all sizes 0.
    for (const auto& c : cases)
        expectFailure(c.jpeg, c.status, c.name);
}

TEST_F(JpegEdges, TablesThatAreAccepted)
{
    // Both tables go into DC slot 3, which the scan does not select here, so the pixels must equal
    // the unmodified decode.
    std::vector<int> counts255(16, 0);
    counts255[7] = 255;
    std::vector<int> nodes256(16, 0);
    nodes256[10] = 2;
    nodes256[11] = 12;
    nodes256[15] = 240;
    // The third entry is two fill bytes, a COM segment of length 4 carrying two bytes, and an APP5
    // segment with length 2 and no payload.
    const Bytes accepted[] = {
        insertedBefore(colour, 0xDA, dhtSegment(0x03, counts255)),
        insertedBefore(colour, 0xDA, dhtSegment(0x03, nodes256)),
        // Fill bytes before a marker, comments and application segments are skipped.
        insertedBefore(colour, 0xDA,
                       {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xE5, 0x00, 0x02}),
    };
    for (const Bytes& jpeg : accepted)
    {
        // Each accepted stream must decode to the unmodified pixels.
        const Decoded d = decode(jpeg, 4);
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.pixels, colourPixels.pixels);
    }
}

// A DC class byte with index 4 names the slot of AC table 0.
TEST_F(JpegEdges, DcIndex4IsTheFirstAcSlot)
{
    // Finds the DHT segment whose first table byte is 0x10, AC table 0, in the grey file.
    int nth = 0;
    Segment acTable = findSegment(grey, 0xC4, nth);
    while (acTable.marker >= 0 && grey[acTable.offset + 4] != 0x10)
        acTable = findSegment(grey, 0xC4, ++nth);
    ASSERT_GE(acTable.marker, 0);
    Bytes moved = grey;
    // 0x11 moves the table to AC slot 1, leaving the scan's AC table 0 undefined.
    moved[acTable.offset + 4] = 0x11;
    expectFailure(moved, jpeg::kStatusUndefinedHuffTable, "AC table 0 moved away", 1);
    // 0x04 puts the class bit at DC with index 4, which the decoder maps onto AC slot 0, so the
    // image decodes as before.
    moved[acTable.offset + 4] = 0x04;
    const Decoded d = decode(moved, 1);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.pixels, greyPixels.pixels);
}

TEST_F(JpegEdges, JunkBeforeTheStartMarker)
{
    // Up to 4095 bytes before the SOI are skipped; 4096 are not.
    Bytes junk4095(4095, 0x41);
    Bytes junk4096(4096, 0x41);
    const Decoded after4095 = decode(insertAt(colour, 0, junk4095), 4);
    EXPECT_EQ(after4095.status, 0);
    EXPECT_EQ(after4095.pixels, colourPixels.pixels);
    expectFailure(insertAt(colour, 0, junk4096), jpeg::kStatusNoSoi, "4096 bytes of junk");
    expectFailure(insertAt(colour, 0, {0x41, 0xFF, 0xD9}), jpeg::kStatusNoSoi, "EOI first");
    // FF D8 followed by 00 inside the junk does not count as a start.
    expectFailure(insertAt(colour, 0, {0x41, 0xFF, 0xD8, 0x00}), jpeg::kStatusNoSoi,
                  "start marker in junk without a marker after it");
    expectFailure({}, jpeg::kStatusNoSoi, "nothing");
}

TEST_F(JpegEdges, RestartMarkersMustCountUp)
{
    // One MCU per restart interval; the markers cycle RST0 to RST7, so the second must be RST1
    // (0xD1).
    const Bytes restarts = tools.transcode(colour, "-restart 1B");
    EXPECT_EQ(decode(restarts, 4).pixels, colourPixels.pixels);
    // Renumber the second restart marker (RST1 -> RST2).
    Bytes wrong = restarts;
    size_t seen = 0;
    // Searching from the SOS skips the headers; in the data an FF followed by D0 to D7 can only be
    // a restart marker, and seen counts only those.
    for (size_t i = findSegment(wrong, 0xDA).offset; i + 1 < wrong.size(); ++i)
        if (wrong[i] == 0xFF && wrong[i + 1] >= 0xD0 && wrong[i + 1] <= 0xD7 && ++seen == 2)
        {
            ASSERT_EQ(wrong[i + 1], 0xD1);
            wrong[i + 1] = 0xD2;
            break;
        }
    ASSERT_EQ(seen, 2u);
    expectFailure(wrong, jpeg::kStatusBadRestartMarker, "RST2 for RST1");
}

TEST_F(JpegEdges, DcCategoriesAbove11AreCorrupt)
{
    // A hand-made 8 x 8 grey image: unit quantisation, a DC table with one 1-bit code for
    // `category`, an AC table with one 1-bit code for end-of-block, and zero data bits.
    auto build = [](int category)
    {
        // SOI, then DQT of length 67: table 0, 8-bit, 64 entries of 1.
        Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
        b.insert(b.end(), 64, 1);
        // SOF0 length 11: precision 8, height 8, width 8, one component with id 1, sampling 1x1
        // and quantisation table 0.
        const Bytes sof = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08,
                           0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
        b.insert(b.end(), sof.begin(), sof.end());
        for (int index : {0x00, 0x10})
        {
            // Length 20 = 2 + 1 + 16 + 1: one 1-bit code whose symbol is category for DC table 0
            // and 0, end-of-block, for AC table 0.
            Bytes dht = {0xFF, 0xC4, 0x00, 0x14, uint8_t(index), 1};
            dht.insert(dht.end(), 15, 0);
            dht.push_back(uint8_t(index == 0 ? category : 0));
            b.insert(b.end(), dht.begin(), dht.end());
        }
        // SOS length 8: one component, id 1, tables 0 and 0, spectral 0 to 63, approximation 0.
        const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
        b.insert(b.end(), sos.begin(), sos.end());
        // 32 zero bits are enough for one 1-bit DC code, up to 11 extra bits and a 1-bit
        // end-of-block.
        b.insert(b.end(), {0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9});
        return b;
    };
    // Category 11 with bits 0 is -2047: a black block.
    const Decoded eleven = decode(build(11), 1);
    ASSERT_TRUE(eleven.ok) << eleven.status;
    EXPECT_EQ(eleven.pixels, Bytes(64, 0));
    // Category 0 reads no extra bits, so DC 0 gives 128 in every sample.
    const Decoded zero = decode(build(0), 1);
    EXPECT_EQ(zero.pixels, Bytes(64, 128));
    for (int category : {12, 15, 16, 0x2C})
        expectFailure(build(category), jpeg::kStatusCorruptData, "DC category");
}

TEST_F(JpegEdges, NonInterleavedSequentialIsRefused)
{
    // cjpeg's scan script "0; 1; 2;" writes one scan per component, the non-interleaved sequential
    // layout.
    writeFile(tools.path("scans.txt"), Bytes{'0', ';', '\n', '1', ';', '\n', '2', ';', '\n'});
    const Bytes separate =
        tools.encode(naturalPicture(24, 16, 3, 8),
                     "-sample 1x1 -scans '" + tools.path("scans.txt").string() + "'");
    expectFailure(separate, jpeg::kStatusBadSosHeader, "one scan per component");
}

TEST_F(JpegEdges, ProgressiveScanFailures)
{
    // jpegtran's progressive script is taken to give an interleaved DC scan first, then
    // single-component AC scans; at least 4 scans are needed below.
    const std::vector<size_t> scans = allScans(progressive);
    ASSERT_GE(scans.size(), 4u);
    // Offsets count from the FF of the scan's SOS.
    auto patchScan = [&](size_t scan, size_t offset, uint8_t value)
    {
        Bytes b = progressive;
        b.at(scans[scan] + offset) = value;
        return b;
    };
    // The first scan is the interleaved DC scan: 3 components, Ss at 4 + 1 + 6.
    const size_t ss = 4 + 1 + 2 * 3;
    expectFailure(patchScan(0, ss + 1, 5), jpeg::kStatusBadSpectralSelection, "DC with Se 5");
    // 0x20 is Ah 2, Al 0: a refinement must lower Al by one from Ah, so this jump is refused.
    expectFailure(patchScan(0, ss + 2, 0x20), jpeg::kStatusBadSuccessiveApprox, "Ah 2, Al 0");
    // The second is a one-component AC scan: Ss at 4 + 1 + 2.
    expectFailure(patchScan(1, 7, 9), jpeg::kStatusBadSpectralSelection, "Ss above Se");
    expectFailure(patchScan(1, 8, 64), jpeg::kStatusBadSpectralSelection, "Se 64");
}

TEST_F(JpegEdges, ProgressiveWithoutScansIsMidGrey)
{
    // Keeps every header up to the first SOS and ends with EOI, so no coefficients arrive.
    Bytes headers(progressive.begin(), progressive.begin() + long(allScans(progressive)[0]));
    headers.push_back(0xFF);
    headers.push_back(0xD9);
    const Decoded d = decode(headers, 4);
    ASSERT_TRUE(d.ok) << d.status;
    Bytes expected;
    // With all coefficients 0 every sample is 128, and the RGBA request adds alpha 255.
    for (int i = 0; i < 37 * 21; ++i)
        expected.insert(expected.end(), {128, 128, 128, 255});
    EXPECT_EQ(d.pixels, expected);
}

TEST_F(JpegEdges, RequestedComponents)
{
    // Requests other than -1, 1, 3 and 4 fail with status -1.
    for (int32_t bad : {0, 2, 5, -2})
        expectFailure(colour, -1, "bad request", bad);
    // The outputs start at 5, so a sum of 0 shows the decoder reset them for a null stream.
    int32_t w = 5, h = 5, c = 5, status = 0;
    JpegBytes none = decompress_jpeg_image_from_stream(nullptr, nullptr, &w, &h, &c, 4, &status);
    EXPECT_EQ(none.ptr, nullptr);
    EXPECT_EQ(w + h + c, 0);

    const Decoded rgb = decode(colour, 3);
    const Decoded own = decode(colour, -1);
    const Decoded luma = decode(colour, 1);
    ASSERT_TRUE(rgb.ok && own.ok && luma.ok);
    EXPECT_EQ(own.pixels, rgb.pixels);
    const size_t n = size_t(37) * 21;
    ASSERT_EQ(rgb.pixels.size(), n * 3);
    ASSERT_EQ(luma.pixels.size(), n);
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t* p = &rgb.pixels[i * 3];
        ASSERT_EQ(colourPixels.pixels[i * 4 + 0], p[0]);
        ASSERT_EQ(colourPixels.pixels[i * 4 + 1], p[1]);
        ASSERT_EQ(colourPixels.pixels[i * 4 + 2], p[2]);
        ASSERT_EQ(colourPixels.pixels[i * 4 + 3], 255);
        // BT.601 weights in 16-bit fixed point sum to 65536, and 32768 rounds: white (255, 255,
        // 255) gives (65536 * 255 + 32768) >> 16 = 255. The grey request must equal this luma of
        // the decoded RGB.
        ASSERT_EQ(luma.pixels[i], (19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
    }

    const Decoded greyOwn = decode(grey, -1);
    const Decoded grey3 = decode(grey, 3);
    const Decoded grey4 = decode(grey, 4);
    ASSERT_EQ(greyOwn.pixels, greyPixels.pixels);
    ASSERT_EQ(grey3.pixels.size(), n * 3);
    ASSERT_EQ(grey4.pixels.size(), n * 4);
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t g = greyPixels.pixels[i];
        // A grey file expands to equal R, G and B, plus alpha 255 for the RGBA request.
        EXPECT_EQ(Bytes(grey3.pixels.begin() + long(i * 3), grey3.pixels.begin() + long(i * 3 + 3)),
                  Bytes({g, g, g}));
        EXPECT_EQ(Bytes(grey4.pixels.begin() + long(i * 4), grey4.pixels.begin() + long(i * 4 + 4)),
                  Bytes({g, g, g, 255}));
    }
}

TEST_F(JpegEdges, LargestSizes)
{
    // 16384 is the largest width and height; FrameHeaderFailures refuses 16385.
    for (auto [w, h] : {std::pair{16384, 1}, std::pair{1, 16384}})
    {
        const Bytes jpeg = tools.encode(naturalPicture(w, h, 1, 3), "-grayscale");
        const Decoded d = decode(jpeg, 1);
        ASSERT_TRUE(d.ok) << d.status;
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_LE(maxDifference(d.pixels, tools.reference(jpeg).pixels), 1);
    }
}

// Cut at every length: never a read out of bounds (the sanitizer run), and either an empty
// result or a whole, well-formed image. Cut inside the entropy-coded data, the size is whole.
TEST_F(JpegEdges, TruncatedAtEveryLength)
{
    // Decodes every prefix of each file, from empty to one byte short.
    for (const Bytes* file : {&colour, &grey, &progressive})
    {
        // Past the first scan's header a sequential image always decodes; a progressive one
        // may still meet a later scan's header cut short.
        const size_t firstScan = file == &progressive ? file->size() : allScans(*file)[0];
        for (size_t length = 0; length < file->size(); ++length)
        {
            const Bytes cut(file->begin(), file->begin() + long(length));
            const Decoded d = decode(cut, -1);
            if (!d.ok)
            {
                // A failure must leave all sizes 0, and a non-zero status.
                EXPECT_EQ(d.width + d.height + d.actual, 0);
                EXPECT_LT(length, firstScan + 14) << "cut inside the data must still decode";
                EXPECT_NE(d.status, 0);
                continue;
            }
            // A success must report the full 37 x 21 size and a buffer matching its channel count,
            // even when the data was cut.
            EXPECT_EQ(d.width, 37);
            EXPECT_EQ(d.height, 21);
            EXPECT_EQ(d.pixels.size(), size_t(37) * 21 * size_t(d.actual));
        }
    }
}

// A stream whose reads fail, or that claims more bytes than asked for, is refused.
TEST_F(JpegEdges, ReadCallbackFailures)
{
    struct Context
    {
        const Bytes* bytes;
        size_t offset;
        // Compared with calls before the increment; -1 never matches, so that context never fails.
        int32_t failAt; // the call that goes wrong
        int32_t calls;
        int32_t wrong; // what it returns
    };
    auto callback = [](uint8_t* dest, int32_t maxBytes, bool* atEof, void* ctx) -> int32_t
    {
        Context& c = *static_cast<Context*>(ctx);
        // The failing call returns -1, an error, or 100000, more bytes than asked for.
        if (c.calls++ == c.failAt)
            return c.wrong;
        // Hand out at most 100 bytes a call, so the decoder has to come back.
        const size_t n = std::min<size_t>({size_t(maxBytes), 100, c.bytes->size() - c.offset});
        memcpy(dest, c.bytes->data() + c.offset, n);
        c.offset += n;
        *atEof = c.offset == c.bytes->size();
        return int32_t(n);
    };
    // Both wrong returns come on the very first call and must fail with a read error and no
    // buffer.
    for (int32_t wrong : {-1, 100000})
    {
        Context context{&colour, 0, 0, 0, wrong};
        int32_t w, h, c, status;
        JpegBytes out =
            decompress_jpeg_image_from_stream(callback, &context, &w, &h, &c, 4, &status);
        EXPECT_EQ(out.ptr, nullptr);
        EXPECT_EQ(status, jpeg::kStatusReadError);
    }
    Context whole{&colour, 0, -1, 0, 0};
    int32_t w, h, c, status;
    JpegBytes out = decompress_jpeg_image_from_stream(callback, &whole, &w, &h, &c, 4, &status);
    ASSERT_NE(out.ptr, nullptr);
    // Read through the callback 100 bytes at a time, the stream must give exactly the bytes of the
    // memory decode.
    EXPECT_EQ(Bytes(out.ptr, out.ptr + out.length), colourPixels.pixels);
    free(out.ptr);
}
