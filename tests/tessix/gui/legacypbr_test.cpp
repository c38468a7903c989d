// The physically based compositor: closed-form light on flat layers, what each pass may and may
// not add, clamping, shadows, agreement of the vector forms with the scalar reference on random
// scenes, and bad geometry that must stay inside the images.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "tessix/core/threadpool.h"
#include "tessix/gui/compositor_support.h"
#include "tessix/gui/legacypbr.h"

namespace
{

using comptest::Layers;
using comptest::tilesOf;
using tessix::box2i;
using tessix::CompositorCreationContext;
using tessix::PBRCompositor;
using tessix::PBRInstructionSet;
using tessix::RGBA;
using tessix::ThreadPool;

// Maps each instruction set to the label used in test names and skip messages; "?" is reached only
// for a value outside the three enumerators.
const char* nameOf(PBRInstructionSet set)
{
    switch (set)
    {
    case PBRInstructionSet::scalar:
        return "scalar";
    case PBRInstructionSet::sse2:
        return "sse2";
    case PBRInstructionSet::avx2:
        return "avx2";
    }
    return "?";
}

// One compositor on a one-thread pool, so that its buffers hold the last tile afterwards.
struct Rig
{
    // Members are built in declaration order: the pool first, then the context that points at it,
    // then the compositor made from that context, so reordering these lines would hand the
    // compositor a context whose pool does not exist yet.
    ThreadPool pool{1};
    CompositorCreationContext context{&pool};
    PBRCompositor compositor{&context};

    // Records a failure if the compositor refuses the set; PBRPath's SetUp has already skipped
    // sets this machine lacks, so a refusal here means a supported set was turned down.
    explicit Rig(PBRInstructionSet set) { EXPECT_TRUE(compositor.useInstructionSet(set)); }

    // The buffers are sized for the whole layers with tiles of tile x tile before compositing,
    // because compositing without sized buffers leaves the output untouched (see
    // NothingIsLitBeforeTheBuffersAreSized); every tile of the image then goes through one
    // compositeTile call.
    void run(Layers& layers, int32_t tile = 64)
    {
        compositor.resizeBuffers(layers.w, layers.h, tile, tile);
        const std::vector<box2i> tiles = tilesOf(box2i::rectangle(0, 0, layers.w, layers.h), tile);
        compositor.compositeTile(layers.output.toRef(), tiles, layers.diffuse, layers.material,
                                 layers.depth);
    }

    // Enables passes 1 and 8 and the listed ones (numbered 1 to 8).
    void enableOnly(const std::vector<int>& passes)
    {
        // Pass indices are zero-based, so indices 0 and 7 are passes 1 and 8; for example
        // enableOnly({3}) leaves exactly indices 0, 2 and 7 on.
        for (int i = 0; i < compositor.numPasses(); ++i)
            compositor.pass(i)->enabled = (i == 0 || i == 7);
        for (int p : passes)
            compositor.pass(p - 1)->enabled = true;
    }
};

// Each TEST_P runs once per instruction set, and SetUp skips the run before the body when
// GetParam() is not supported here.
class PBRPath : public ::testing::TestWithParam<PBRInstructionSet>
{
protected:
    void SetUp() override
    {
        if (!tessix::isPBRInstructionSetSupported(GetParam()))
            GTEST_SKIP() << nameOf(GetParam()) << " is not supported here";
    }
};

// Supplies the suffix of each instantiated test name, for example
// Paths/PBRPath.FlatDepthLightsToTheClosedForm/sse2.
std::string pathName(const ::testing::TestParamInfo<PBRInstructionSet>& info)
{
    return nameOf(info.param);
}

// ---------------------------------------------------------------------------------------
// Flat layers: normals point at the viewer and every pass has a closed form.

struct FlatCase
{
    RGBA diffuse;
    RGBA material;
};

// Every case gets a fresh rig and layers filled uniformly at depth 30000, so nothing carries over
// between cases and the depth has no slope anywhere.
TEST_P(PBRPath, FlatDepthLightsToTheClosedForm)
{
    const FlatCase cases[] = {
        {{255, 255, 255, 0}, {255, 0, 0, 255}}, // the compositor's defaults: 183 everywhere
        {{200, 100, 50, 0}, {0, 0, 0, 255}},
        {{30, 220, 140, 0}, {128, 77, 0, 255}},
    };
    for (const FlatCase& c : cases)
    {
        Rig rig(GetParam());
        Layers layers(96, 80);
        layers.fill(c.diffuse, c.material, 30000);
        rig.run(layers);

        // Specular amount 0, metalness (without a skybox) and alpha 0 add nothing.
        const float w = 0.24f - 0.5f * c.material.r / 255.0f;
        const float wrap = ((0.09950372f * 0.5f + 0.5f) - w) / (1.0f - w);
        const float light = 0.08125f + 0.325f + 0.481f * wrap;
        for (int32_t y = 0; y < layers.h; ++y)
            for (int32_t x = 0; x < layers.w; ++x)
            {
                const RGBA out = layers.outputAt(x, y);
                // The expected byte truncates light times diffuse scaled by 255.99; a tolerance of
                // 1 absorbs float differences between this recomputation and each path.
                ASSERT_NEAR(out.r, int(light * c.diffuse.r / 255.0f * 255.99f), 1) << x << "," << y;
                ASSERT_NEAR(out.g, int(light * c.diffuse.g / 255.0f * 255.99f), 1);
                ASSERT_NEAR(out.b, int(light * c.diffuse.b / 255.0f * 255.99f), 1);
                ASSERT_EQ(out.a, 255);
            }
        // Only the first case has white diffuse, where the exact byte 183 can be pinned without
        // tolerance.
        if (c.diffuse.r == 255)
        {
            EXPECT_EQ(layers.outputAt(40, 40), (RGBA{183, 183, 183, 255}));
        }

        // The last tile's normals and curvature are still in the thread's buffers.
        const auto* normals = rig.compositor.normalBuffers[0];
        const auto* curvature = rig.compositor.scratchBuffers[0];
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x)
            {
                const tessix::RGBf n = normals->scanline(y)[x];
                ASSERT_NEAR(n.r, 0.0f, 1e-6f);
                ASSERT_NEAR(n.g, 0.0f, 1e-6f);
                ASSERT_NEAR(n.b, 1.0f, 1e-5f);
                // Curvature must be exactly zero, not merely small, because the depth is identical
                // at every pixel.
                ASSERT_EQ(curvature->scanline(y)[x].l, 0.0f);
            }
    }
}

// With only pass 2 (plus normals and conversion) on, the accumulator should hold ambient times
// diffuse in every channel, alpha included; the 48 x 40 image fits in one 64 x 64 tile, so the
// thread's accumulator covers every pixel checked.
TEST_P(PBRPath, FlatAmbientOcclusionIsAmbientTimesDiffuse)
{
    Rig rig(GetParam());
    rig.enableOnly({2});
    rig.compositor.ambientLight(0.7f);
    Layers layers(48, 40);
    const RGBA diffuse{200, 100, 50, 30};
    layers.fill(diffuse, RGBA{90, 10, 20, 255}, 12345);
    rig.run(layers);
    const auto* accum = rig.compositor.accumBuffers[0];
    for (int32_t y = 0; y < layers.h; ++y)
        for (int32_t x = 0; x < layers.w; ++x)
        {
            const tessix::RGBAf a = accum->scanline(y)[x];
            ASSERT_NEAR(a.r, 0.7f * 200 / 255.0f, 1e-6f);
            ASSERT_NEAR(a.g, 0.7f * 100 / 255.0f, 1e-6f);
            ASSERT_NEAR(a.b, 0.7f * 50 / 255.0f, 1e-6f);
            ASSERT_NEAR(a.a, 0.7f * 30 / 255.0f, 1e-6f);
        }
}

// ---------------------------------------------------------------------------------------
// What passes add

TEST_P(PBRPath, EmissiveGlowsOnlyAroundEmittingPixels)
{
    // Only pass 7 is added; diffuse alpha is 0 everywhere except a 6 x 6 spot at 200..205 with
    // alpha 255, so any light must come from that spot.
    Rig rig(GetParam());
    rig.enableOnly({7});
    Layers layers(256, 256);
    layers.fill(RGBA{255, 255, 255, 0}, RGBA{255, 0, 0, 255}, 30000);
    for (int32_t y = 200; y < 206; ++y)
        for (int32_t x = 200; x < 206; ++x)
            layers.diffuseAt(x, y) = RGBA{255, 200, 100, 255};
    layers.regenerate();
    rig.run(layers);
    // The top-left quadrant is far from the spot and no other light pass is enabled, so it must
    // stay exactly opaque black.
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            ASSERT_EQ(layers.outputAt(x, y), (RGBA{0, 0, 0, 255})) << x << "," << y;
    EXPECT_GT(layers.outputAt(203, 203).r, 100);
    // Column 208 is two pixels right of the spot's last column, 205, so a non-zero value there
    // shows the glow spreads beyond the emitting pixels.
    EXPECT_GT(layers.outputAt(208, 203).r, 0); // next to the spot
    EXPECT_GT(layers.outputAt(208, 203).g, 0);
}

// what labels the failure, pass is the 1-based pass number, material is written to every pixel,
// and skybox says whether one is loaded.
struct SilentCase
{
    const char* what;
    int pass;
    RGBA material;
    bool skybox;
};

// A pass that must add nothing leaves exactly the bytes of a run without it.
TEST_P(PBRPath, PassesAddNothingWhereTheyMustNot)
{
    // Each case renders the same scene twice, with the named pass on and off and everything else
    // at its defaults.
    const SilentCase cases[] = {
        {"skybox pass without a skybox", 6, {100, 255, 255, 255}, false},
        {"skybox pass on metalness 0", 6, {100, 0, 255, 255}, true},
        {"specular pass at roughness 255", 5, {255, 128, 255, 255}, false},
        {"specular pass with specular 0", 5, {0, 128, 0, 255}, false},
        {"emissive pass with alpha 0", 7, {100, 128, 255, 255}, false},
    };
    for (const SilentCase& c : cases)
    {
        std::vector<RGBA> with, without;
        for (bool enabled : {true, false})
        {
            Rig rig(GetParam());
            if (c.skybox)
                rig.compositor.skyboxPass()->setSkybox(comptest::makeSkybox(64, 32, 5));
            rig.compositor.pass(c.pass - 1)->enabled = enabled;
            Layers layers(70, 70);
            comptest::fillScene(layers, 11);
            for (int32_t y = 0; y < layers.h; ++y)
                for (int32_t x = 0; x < layers.w; ++x)
                {
                    layers.materialAt(x, y) = c.material;
                    // Diffuse alpha is cleared in every case so that the emissive pass has nothing
                    // to add anywhere.
                    layers.diffuseAt(x, y).a = 0;
                }
            layers.regenerate();
            rig.run(layers);
            (enabled ? with : without) = layers.outputPixels();
        }
        // The comparison is byte-exact, not within a tolerance.
        EXPECT_EQ(with, without) << c.what;
    }
}

// With white opaque diffuse and only ambient light, the output is the clamped ambient value: 100
// and infinity give 255, -1 and NaN give 0.
TEST_P(PBRPath, ConversionClampsAndSkipsWhenDisabled)
{
    struct
    {
        float ambient;
        uint8_t expected;
    } const cases[] = {{100.0f, 255},
                       {-1.0f, 0},
                       {std::numeric_limits<float>::quiet_NaN(), 0},
                       {std::numeric_limits<float>::infinity(), 255}};
    for (const auto& c : cases)
    {
        Rig rig(GetParam());
        rig.enableOnly({2});
        rig.compositor.ambientLight(c.ambient);
        Layers layers(20, 9);
        layers.fill(RGBA{255, 255, 255, 255}, RGBA{0, 0, 0, 255}, 100);
        rig.run(layers);
        for (int32_t y = 0; y < layers.h; ++y)
            for (int32_t x = 0; x < layers.w; ++x)
                ASSERT_EQ(layers.outputAt(x, y), (RGBA{c.expected, c.expected, c.expected, 255}))
                    << c.ambient;
    }

    // With conversion off, the bytes written into the output beforehand must survive the run
    // untouched.
    Rig rig(GetParam());
    rig.compositor.conversionPass()->enabled = false;
    Layers layers(20, 9);
    layers.fill(RGBA{255, 255, 255, 255}, RGBA{0, 0, 0, 255}, 100);
    for (int32_t y = 0; y < layers.h; ++y)
        for (int32_t x = 0; x < layers.w; ++x)
            layers.output.scanline(y)[x] = RGBA{1, 2, 3, 4};
    rig.run(layers);
    // (19, 8) is the bottom-right pixel, the last one a run would write.
    EXPECT_EQ(layers.outputAt(19, 8), (RGBA{1, 2, 3, 4}));
}

// Flat ground at depth 0 with a 20 x 20 block at depth 40000 touching the top edge; only the
// shadow pass is added, lit by white light 1.
TEST_P(PBRPath, RaisedBlockShadowsAlongTheUpwardDiagonals)
{
    Rig rig(GetParam());
    rig.enableOnly({3});
    rig.compositor.light1Color({1.0f, 1.0f, 1.0f});
    Layers layers(128, 64);
    layers.fill(RGBA{255, 255, 255, 0}, RGBA{0, 0, 0, 255}, 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 60; x < 80; ++x)
            layers.depthAt(x, y) = 40000;
    layers.regenerate();
    rig.run(layers);
    EXPECT_EQ(layers.outputAt(100, 40).r, 255); // open flat ground
    EXPECT_EQ(layers.outputAt(30, 0).r, 255);   // top row, nothing higher beside it
    EXPECT_EQ(layers.outputAt(70, 10).r, 255);  // on top of the block
    // Below and left of the block: its right diagonal meets the block, fully shadowing those
    // steps.
    EXPECT_LT(layers.outputAt(55, 25).r, 250);
    // Below and right: only the weaker left diagonal meets the block.
    const int right = layers.outputAt(84, 25).r;
    EXPECT_LT(right, 255);
    // At the same row the right side must stay brighter than the left, so the two diagonals must
    // not be treated alike.
    EXPECT_GT(right, layers.outputAt(55, 25).r);
}

// ---------------------------------------------------------------------------------------
// Vector forms against the scalar reference

struct Subset
{
    const char* name;
    std::vector<int> passes;
};

// The scalar path is the reference, so comparing it with itself is skipped.
TEST_P(PBRPath, AgreesWithTheScalarFormOnRandomScenes)
{
    if (GetParam() == PBRInstructionSet::scalar)
        GTEST_SKIP() << "the reference itself";
    // Each pass alone at full strength (with normals and conversion), then all of them.
    const Subset subsets[] = {{"occlusion", {2}},         {"shadow", {3}}, {"directional", {4}},
                              {"specular", {5}},          {"skybox", {6}}, {"emissive", {7}},
                              {"all", {2, 3, 4, 5, 6, 7}}};
    // The largest channel difference over every seed, tile size and subset is kept and reported as
    // a test property.
    int worst = 0;
    // Tile size 37 divides neither 157 nor 101, so partial tiles at the right and bottom edges are
    // covered too.
    for (uint32_t seed : {1u, 2u})
        for (int32_t tile : {64, 37})
            for (const Subset& s : subsets)
            {
                std::vector<RGBA> results[2];
                for (int i = 0; i < 2; ++i)
                {
                    Rig rig(i == 0 ? PBRInstructionSet::scalar : GetParam());
                    rig.enableOnly(s.passes);
                    // Single-pass subsets raise ambient, the three lights and the skybox amount so
                    // the pass under test contributes strongly; the "all" subset keeps the
                    // defaults.
                    if (s.passes.size() == 1)
                    {
                        rig.compositor.ambientLight(1.0f);
                        rig.compositor.light1Color({1.0f, 0.9f, 0.8f});
                        rig.compositor.light2Color({1.0f, 0.9f, 0.8f});
                        rig.compositor.light3Color({1.0f, 0.9f, 0.8f});
                        rig.compositor.skyboxAmount(1.0f);
                    }
                    rig.compositor.skyboxPass()->setSkybox(comptest::makeSkybox(97, 45, seed));
                    Layers layers(157, 101);
                    comptest::fillScene(layers, seed, seed == 1);
                    rig.run(layers, tile);
                    results[i] = layers.outputPixels();
                }
                for (size_t p = 0; p < results[0].size(); ++p)
                    for (int c = 0; c < 4; ++c)
                    {
                        // p indexes pixels row by row with width 157, which is why the message
                        // prints p % 157 and p / 157.
                        const int d = std::abs(int(results[0][p][c]) - int(results[1][p][c]));
                        worst = std::max(worst, d);
                        ASSERT_LE(d, 1)
                            << s.name << " seed " << seed << " tile " << tile << " pixel "
                            << p % 157 << "," << p / 157 << " channel " << c;
                    }
            }
    RecordProperty("largest difference", worst);
}

// All three sets are instantiated on every machine; the ones not supported here are skipped in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Paths, PBRPath,
                         ::testing::Values(PBRInstructionSet::scalar, PBRInstructionSet::sse2,
                                           PBRInstructionSet::avx2),
                         pathName);

// ---------------------------------------------------------------------------------------
// Bad geometry and bad images

TEST(PBRCompositor, AreasBeyondTheImagesAreCutToThem)
{
    // The expected bytes come from tiles covering exactly the image; the other run passes one area
    // running past every edge, which must give identical bytes, so areas are cut to the image
    // rather than rejected.
    std::vector<RGBA> exact, oversized;
    for (bool big : {false, true})
    {
        Rig rig(tessix::bestPBRInstructionSet());
        Layers layers(150, 90);
        comptest::fillScene(layers, 3);
        rig.compositor.resizeBuffers(layers.w, layers.h, 64, 64);
        std::vector<box2i> areas = tilesOf(box2i::rectangle(0, 0, layers.w, layers.h));
        if (big)
            areas = {box2i::rectangle(-30, -20, layers.w + 50, layers.h + 70)};
        rig.compositor.compositeTile(layers.output.toRef(), areas, layers.diffuse, layers.material,
                                     layers.depth);
        (big ? oversized : exact) = layers.outputPixels();
    }
    EXPECT_EQ(exact, oversized);
}

// Output must be byte-identical whether or not the layers carry a border around the depth.
TEST(PBRCompositor, DepthWithoutABorderReadsItsEdgePixels)
{
    std::vector<RGBA> bordered, bare;
    for (bool border : {true, false})
    {
        Rig rig(tessix::bestPBRInstructionSet());
        Layers layers(67, 45, border);
        comptest::fillScene(layers, 4);
        rig.run(layers);
        (border ? bordered : bare) = layers.outputPixels();
    }
    EXPECT_EQ(bordered, bare);
}

// resizeBuffers is never called, so the output must stay all zero, alpha included.
TEST(PBRCompositor, NothingIsLitBeforeTheBuffersAreSized)
{
    Rig rig(tessix::bestPBRInstructionSet());
    Layers layers(40, 30);
    comptest::fillScene(layers, 5);
    const std::vector<box2i> tiles = tilesOf(box2i::rectangle(0, 0, 40, 30));
    rig.compositor.compositeTile(layers.output.toRef(), tiles, layers.diffuse, layers.material,
                                 layers.depth);
    for (const RGBA& p : layers.outputPixels())
        ASSERT_EQ(p, (RGBA{0, 0, 0, 0}));
}

// Each pass's render is called directly with hand-built buffers of one 64 x 64 thread slot; every
// case tile is either larger than that slot or lies partly outside the 100 x 100 layers, and the
// output must stay zero.
TEST(PBRCompositor, PassesSkipTilesTheirBuffersCannotHold)
{
    Rig rig(tessix::bestPBRInstructionSet());
    Layers layers(100, 100);
    comptest::fillScene(layers, 6);
    rig.compositor.resizeBuffers(100, 100, 64, 64);
    tessix::CompositorPassBuffers buffers;
    buffers.outputBuf = layers.output.toRef();
    buffers.diffuseMap = &layers.diffuse;
    buffers.materialMap = &layers.material;
    buffers.depthMap = &layers.depth;
    // The compositor's own per-thread arrays are lent out; numThreadBuffers 1 matches the
    // single-thread pool.
    buffers.normalBuffers = rig.compositor.normalBuffers.ptr();
    buffers.accumBuffers = rig.compositor.accumBuffers.ptr();
    buffers.scratchBuffers = rig.compositor.scratchBuffers.ptr();
    buffers.numThreadBuffers = 1;
    const box2i cases[] = {
        box2i::rectangle(0, 0, 100, 100),   // larger than a thread's buffers
        box2i::rectangle(90, 90, 110, 110), // beyond the layers
        box2i::rectangle(-5, 0, 10, 10),
    };
    for (int i = 0; i < rig.compositor.numPasses(); ++i)
        for (const box2i& tile : cases)
            rig.compositor.pass(i)->render(0, tile, buffers);
    // A thread index without buffers, and no buffers at all.
    rig.compositor.conversionPass()->render(1, box2i::rectangle(0, 0, 8, 8), buffers);
    buffers.accumBuffers = nullptr;
    rig.compositor.conversionPass()->render(0, box2i::rectangle(0, 0, 8, 8), buffers);
    for (const RGBA& p : layers.outputPixels())
        ASSERT_EQ(p, (RGBA{0, 0, 0, 0}));
}

TEST(PBRCompositor, SpecularExponentFallsWithRoughness)
{
    ThreadPool pool(1);
    CompositorCreationContext context{&pool};
    PBRCompositor compositor(&context);
    const float* table = compositor.specularPass()->exponentTable;
    const struct
    {
        int roughness;
        float exponent;
    } cases[] = {
        {0, 548.10992f}, {64, 137.83864f}, {128, 34.663647f}, {192, 8.7172108f}, {255, 2.24f}};
    for (const auto& c : cases)
        EXPECT_NEAR(table[c.roughness], c.exponent, c.exponent * 2e-6f) << c.roughness;
}

TEST(PBRCompositor, EmptyOrMissingSkyboxLeavesNone)
{
    Rig rig(tessix::bestPBRInstructionSet());
    tessix::PassSkyboxReflections* pass = rig.compositor.skyboxPass();
    pass->setSkybox(comptest::makeSkybox(40, 20, 1));
    ASSERT_NE(pass->skybox(), nullptr);
    // Halving 40 x 20 gives 40 x 20, 20 x 10, 10 x 5, 5 x 2 and 2 x 1: five levels.
    EXPECT_EQ(pass->skybox()->numLevels(), 5); // 40 x 20 down to 2 x 1
    // A failed decode hands over a 0 x 0 image.
    pass->setSkybox(tessix::mallocNew<tessix::OwnedImage<RGBA>>());
    EXPECT_EQ(pass->skybox(), nullptr);
    pass->setSkybox(comptest::makeSkybox(1066, 600, 1));
    // Halving with rounding down takes 1066 x 600 through 533 x 300, 266 x 150, 133 x 75, 66 x 37,
    // 33 x 18, 16 x 9, 8 x 4 and 4 x 2 to 2 x 1: ten levels.
    EXPECT_EQ(pass->skybox()->numLevels(), 10);
    pass->setSkybox(nullptr);
    EXPECT_EQ(pass->skybox(), nullptr);
}

} // namespace
