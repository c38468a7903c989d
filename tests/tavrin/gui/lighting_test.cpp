// The maker's light preset: the values it writes, and the lit colours of flat layers under it
// (and under the compositor's own defaults), worked out by hand from the lighting formulas,
// on every code path.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tavrin/gui/lighting.h"
#include "tessix/core/threadpool.h"
#include "tessix/gui/compositor_support.h"

namespace
{

using comptest::Layers;
using tessix::box2i;
using tessix::PBRInstructionSet;
using tessix::RGBA;

// The preset is applied with a scale argument of 1.0, and every light colour and the ambient level
// then come out as their base value times 1.4; the skybox amount is not multiplied.
TEST(TavrinLighting, PresetWritesEveryLight)
{
    // A single worker is enough here, because nothing is composited.
    tessix::ThreadPool pool(1);
    tessix::CompositorCreationContext context{&pool};
    tessix::PBRCompositor compositor(&context);
    tavrin::tavrinLightingInitializeCompositor(&compositor, 1.0f);
    const float s = 1.4f;
    EXPECT_FLOAT_EQ(compositor.shadowPass()->light1Color.y, 0.168f * s);
    EXPECT_FLOAT_EQ(compositor.directionalPass()->light2Dir.x, -0.43804070f);
    EXPECT_FLOAT_EQ(compositor.directionalPass()->light2Dir.z, 0.20149873f);
    EXPECT_FLOAT_EQ(compositor.directionalPass()->light2Color.z, 0.328f * s);
    EXPECT_FLOAT_EQ(compositor.specularPass()->light3Dir.y, 0.99503714f);
    EXPECT_FLOAT_EQ(compositor.specularPass()->light3Color.x, 0.12f * s);
    EXPECT_FLOAT_EQ(compositor.ambientPass()->ambientLight, 0.03f * s);
    EXPECT_FLOAT_EQ(compositor.skyboxPass()->amount, 0.56f);
    // A null compositor must return without effect; the test only needs this call not to crash.
    tavrin::tavrinLightingInitializeCompositor(nullptr, 1.0f); // ignored
}

// One flat-layer setup and the colour that every checked pixel must match, within 1 per channel;
// `preset` false keeps the compositor's own defaults.
struct OracleCase
{
    const char* what;
    bool preset;
    RGBA diffuse;
    RGBA material;
    bool skybox;
    bool centreOnly; // the highlight depends on the position
    RGBA expected;
};

const OracleCase kOracle[] = {
    {"white, rough 255",
     true,
     {255, 255, 255, 0},
     {255, 0, 0, 255},
     false,
     false,
     {148, 147, 146, 255}},
    {"coloured, rough 255",
     true,
     {200, 100, 50, 0},
     {255, 0, 0, 255},
     false,
     false,
     {116, 57, 28, 255}},
    {"defaults, white",
     false,
     {255, 255, 255, 0},
     {255, 0, 0, 255},
     false,
     false,
     {183, 183, 183, 255}},
    {"white, rough 200, specular 255",
     true,
     {255, 255, 255, 0},
     {200, 0, 255, 255},
     false,
     true,
     {155, 154, 153, 255}},
    {"uniform skybox, metal 255",
     true,
     {255, 255, 255, 0},
     {255, 255, 0, 255},
     true,
     false,
     {204, 231, 255, 255}},
};

// Parameterised over the instruction set, so every case in kOracle is checked on each code path.
class Oracle : public ::testing::TestWithParam<PBRInstructionSet>
{
};

TEST_P(Oracle, FlatLayersLightToTheWorkedValues)
{
    // An instruction set the machine lacks is skipped rather than failed.
    if (!tessix::isPBRInstructionSetSupported(GetParam()))
        GTEST_SKIP();
    for (const OracleCase& c : kOracle)
    {
        // Each case gets a fresh pool and compositor, so a preset or skybox set by one case cannot
        // carry into the next; the defaults case depends on this.
        tessix::ThreadPool pool(2);
        tessix::CompositorCreationContext context{&pool};
        tessix::PBRCompositor compositor(&context);
        ASSERT_TRUE(compositor.useInstructionSet(GetParam()));
        if (c.preset)
            tavrin::tavrinLightingInitializeCompositor(&compositor, 1.0f);
        if (c.skybox)
            compositor.skyboxPass()->setSkybox(
                comptest::makeUniformSkybox(80, 40, RGBA{100, 150, 200, 255}));
        Layers layers(64, 64);
        // Every pixel gets the same diffuse, material and depth (32768), so the surface is flat.
        layers.fill(c.diffuse, c.material, 32768);
        // The buffers are sized to 64 x 64 before compositing.
        compositor.resizeBuffers(64, 64, 64, 64);
        const box2i all = box2i::rectangle(0, 0, 64, 64);
        compositor.compositeTile(layers.output.toRef(), std::span<const box2i>(&all, 1),
                                 layers.diffuse, layers.material, layers.depth);
        // The centre pixel (32, 32) of a 64 x 64 interface looks straight along the eye axis.
        const box2i checked = c.centreOnly ? box2i::rectangle(32, 32, 33, 33) : all;
        for (int32_t y = checked.min.y; y < checked.max.y; ++y)
            for (int32_t x = checked.min.x; x < checked.max.x; ++x)
            {
                const RGBA out = layers.outputAt(x, y);
                // A tolerance of 1 absorbs rounding differences between the paths: an expected 148
                // accepts 147 to 149. ASSERT stops the whole test at the first pixel that is off.
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_LE(std::abs(int(out[ch]) - int(c.expected[ch])), 1)
                        << c.what << " at " << x << "," << y << " channel " << ch << ": "
                        << int(out[ch]);
            }
    }
}

// scalar, sse2 and avx2 each run the same oracle table.
INSTANTIATE_TEST_SUITE_P(Paths, Oracle,
                         ::testing::Values(PBRInstructionSet::scalar, PBRInstructionSet::sse2,
                                           PBRInstructionSet::avx2));

} // namespace
