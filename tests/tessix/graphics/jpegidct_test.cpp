// The JPEG decoder's transforms and colour conversion, against direct evaluation of the
// formulas they implement.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "tessix/graphics/jpegdecoder.h"
#include "tessix/graphics/jpegidct.h"

using namespace tessix::jpeg;

namespace
{

// The inverse DCT of T.81 A.3.3 in double precision, level-shifted, at any sample position.
double continuousIdct(const int16_t* coeffs, double x, double y)
{
    double sum = 0;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
        {
            const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
            const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
            sum += cu * cv * coeffs[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                   std::cos((2 * y + 1) * v * M_PI / 16);
        }
    return sum / 4 + 128;
}

double clamp255(double v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A block whose first `count` zig-zag coefficients are random (in +-`range`, shrinking with
// frequency like real data) and the rest zero.
std::vector<int16_t> randomBlock(std::mt19937& random, int count, int range)
{
    std::vector<int16_t> block(64, 0);
    for (int k = 0; k < count; ++k)
    {
        const int r = std::max(1, range / (1 + k / 4));
        block[g_ZAG[k]] = int16_t(std::uniform_int_distribution<int>(-r, r)(random));
    }
    return block;
}

TEST(JpegIdct, ReducedTablesTakeTheirFifteenValues)
{
    const std::set<int> expected = {0x11, 0x12, 0x22, 0x32, 0x33, 0x34, 0x44, 0x54,
                                    0x55, 0x56, 0x66, 0x76, 0x77, 0x78, 0x88};
    std::set<int> seen(std::begin(s_max_rc), std::end(s_max_rc));
    EXPECT_EQ(seen, expected);
    // The row table's columns and the column table's rows agree with s_max_rc.
    for (int k = 0; k < 64; ++k)
    {
        int cols = 0;
        int rows = 0;
        for (int r = 0; r < 8; ++r)
        {
            cols = std::max(cols, int(s_idct_row_table[k][r]));
            rows = s_idct_row_table[k][r] != 0 ? r + 1 : rows;
        }
        EXPECT_EQ(s_max_rc[k], rows * 16 + cols) << k;
        EXPECT_EQ(s_idct_col_table[k], rows) << k;
    }
    EXPECT_EQ(s_max_rc[0], 0x11);
    EXPECT_EQ(s_max_rc[63], 0x88);
}

TEST(JpegIdct, DcOnlyBlocks)
{
    const struct
    {
        int16_t dc;
        uint8_t sample;
    } cases[] = {{0, 128}, {1016, 255}, {-1024, 0}, {8, 129},     {-9, 127},  {3, 128},
                 {4, 129}, {-4, 128},   {-5, 127},  {32767, 255}, {-32768, 0}};
    for (const auto& c : cases)
    {
        int16_t block[64] = {};
        block[0] = c.dc;
        for (int count : {1, 64})
        {
            uint8_t samples[64];
            idct(block, samples, count);
            for (uint8_t s : samples)
                ASSERT_EQ(s, c.sample) << c.dc << " count " << count;
        }
    }
}

// The reduced transforms chosen by the zig-zag count give the full transform's samples.
TEST(JpegIdct, ReducedTransformsEqualTheFullOne)
{
    std::mt19937 random(17);
    for (int count = 1; count <= 64; ++count)
        for (int trial = 0; trial < 40; ++trial)
        {
            const std::vector<int16_t> block = randomBlock(random, count, 1024);
            uint8_t reduced[64];
            uint8_t full[64];
            idct(block.data(), reduced, count);
            idct(block.data(), full, 64);
            ASSERT_EQ(0, memcmp(reduced, full, 64)) << "count " << count;
        }
}

TEST(JpegIdct, CloseToTheExactTransform)
{
    std::mt19937 random(29);
    for (int trial = 0; trial < 300; ++trial)
    {
        const std::vector<int16_t> block = randomBlock(random, 64, 600);
        uint8_t samples[64];
        idct(block.data(), samples, 64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_LE(
                    std::abs(samples[y * 8 + x] - clamp255(continuousIdct(block.data(), x, y))),
                    1.0);
    }
}

// Hostile coefficients wrap inside the transform instead of overflowing (the sanitizer run
// checks); the samples stay samples.
TEST(JpegIdct, ExtremeCoefficientsAreDefined)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 200; ++trial)
    {
        int16_t block[64];
        for (int16_t& c : block)
            c = int16_t(trial % 2 == 0 ? (random() & 1 ? 32767 : -32768)
                                       : int(random() % 65536) - 32768);
        uint8_t samples[256];
        idct(block, samples, 64);
        idct_4x4(block, samples);
        expandChromaBlock(block, 64, samples);
    }
}

TEST(JpegIdct, FourByFourMatchesTheGeneralTransform)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial)
    {
        int16_t block[64] = {};
        for (int v = 0; v < 4; ++v)
            for (int u = 0; u < 4; ++u)
                block[v * 8 + u] = int16_t(std::uniform_int_distribution<int>(-500, 500)(random));
        uint8_t a[64];
        uint8_t b[64];
        idct_4x4(block, a);
        idct(block, b, 64);
        ASSERT_EQ(0, memcmp(a, b, 64));
    }
}

TEST(JpegUpsample, DcOnlyChromaGivesFourEqualFlatQuarters)
{
    for (int16_t dc : {0, 200, -333, 1016})
    {
        int16_t block[64] = {};
        block[0] = dc;
        uint8_t samples[256];
        expandChromaBlock(block, 1, samples);
        const uint8_t expected = uint8_t(clamp255(((dc + 4) >> 3) + 128));
        for (uint8_t s : samples)
            ASSERT_EQ(s, expected);
        // Through the matrices: only element (0, 0) of P is set.
        Matrix44 p, q, r, s;
        DCT_Upsample(block, 1, 1, &p, &q, &r, &s);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                EXPECT_EQ(p.v[i][j], i == 0 && j == 0 ? dc : 0);
                EXPECT_EQ(q.v[i][j] | r.v[i][j] | s.v[i][j], 0);
            }
    }
}

// Upsampling in the frequency domain interpolates the chroma block's own cosine series: the
// 16 x 16 samples sit at the half-pixel positions of the 8 x 8 block.
TEST(JpegUpsample, InterpolatesTheCosineSeries)
{
    std::mt19937 random(11);
    double worst = 0;
    double worstSmooth = 0; // blocks of the first 10 frequencies
    double total = 0;
    int n = 0;
    for (int count : {1, 3, 6, 10, 15, 28, 64})
        for (int trial = 0; trial < 40; ++trial)
        {
            const std::vector<int16_t> block = randomBlock(random, count, 300);
            uint8_t samples[256];
            expandChromaBlock(block.data(), count, samples);
            uint8_t reducedFromFull[256];
            expandChromaBlock(block.data(), 64, reducedFromFull);
            ASSERT_EQ(0, memcmp(samples, reducedFromFull, 256)) << "count " << count;
            for (int quarter = 0; quarter < 4; ++quarter)
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                    {
                        const int px = (quarter & 1) * 8 + x;
                        const int py = (quarter >> 1) * 8 + y;
                        const double exact = clamp255(continuousIdct(
                            block.data(), (2 * px + 1) / 4.0 - 0.5, (2 * py + 1) / 4.0 - 0.5));
                        const double error = std::abs(samples[quarter * 64 + y * 8 + x] - exact);
                        worst = std::max(worst, error);
                        if (count <= 10)
                            worstSmooth = std::max(worstSmooth, error);
                        total += error;
                        ++n;
                    }
        }
    // Each quarter keeps only 4 x 4 frequencies of its half: close on average (measured mean
    // 1.29), with errors of a few levels at sharp detail (measured worst 8.5 for the first 10
    // frequencies, 31 for all 64 at full swing).
    EXPECT_LT(total / n, 1.5);
    EXPECT_LT(worst, 40.0);
    EXPECT_LT(worstSmooth, 12.0);
}

// The colour conversion of the row converters, on one H1V1 MCU.
TEST(JpegColour, YCbCrToRgb)
{
    const struct
    {
        uint8_t y, cb, cr;
        uint8_t r, g, b;
    } cases[] = {
        {128, 128, 128, 128, 128, 128}, {255, 128, 255, 255, 164, 255}, // R clamped
        {0, 128, 0, 0, 91, 0},          {76, 85, 255, 254, 0, 0},       // red
        {150, 44, 21, 0, 255, 1},                                       // green
        {29, 255, 107, 0, 0, 254},                                      // blue
    };
    jpeg_decoder* d = static_cast<jpeg_decoder*>(calloc(1, sizeof(jpeg_decoder)));
    d->fillColourTables();
    uint8_t blocks[3 * 64];
    uint8_t line[16 * 4];
    d->block_samples = blocks;
    d->out_line0 = line;
    d->frame_layout = 1;
    d->frame_mcus_x = 1;
    d->mcu_height = 8;
    d->mcu_rows_left = 8;
    for (const auto& c : cases)
    {
        memset(blocks, c.y, 64);
        memset(blocks + 64, c.cb, 64);
        memset(blocks + 128, c.cr, 64);
        const uint8_t* row = d->convertRow();
        const double r = clamp255(c.y + 1.402 * (c.cr - 128));
        const double g = clamp255(c.y - 0.34414 * (c.cb - 128) - 0.71414 * (c.cr - 128));
        const double b = clamp255(c.y + 1.772 * (c.cb - 128));
        EXPECT_NEAR(row[0], r, 0.5001);
        EXPECT_NEAR(row[1], g, 0.5001);
        EXPECT_NEAR(row[2], b, 0.5001);
        EXPECT_EQ(row[0], c.r);
        EXPECT_EQ(row[1], c.g);
        EXPECT_EQ(row[2], c.b);
        EXPECT_EQ(row[3], 255);
        EXPECT_EQ(0, memcmp(row, row + 4 * 7, 4));
    }
    free(d);
}

} // namespace
