/// The resampler's constant tables: the 14 filters and the sRGB conversion tables.

#include <cmath>

#include "tessix/graphics/stb_image_resize.h"

namespace tessix
{

namespace
{

// The smallest normal float: below it a Lanczos kernel is taken at its centre value.
constexpr float kSmallestNormal = 1.17549435e-38f;
// The float nearest to pi; lanczos multiplies the distance by it before taking both sines.
constexpr float kPi = 3.14159274f;

// The fixed supports ignore the scale, so these filters keep the same half-width whether the axis
// is enlarged or reduced; only the trapezoid's support depends on the scale.
float supportZero(float)
{
    return 0.0f;
}
float supportOne(float)
{
    return 1.0f;
}
float supportTwo(float)
{
    return 2.0f;
}
float supportThree(float)
{
    return 3.0f;
}
float supportFour(float)
{
    return 4.0f;
}
float supportFive(float)
{
    return 5.0f;
}

// The kernel of table entry 0. Setup replaces filter 0 with 4 or 5 per axis, so a zero kernel with
// zero support stands in that slot.
float kernelNone(float, float)
{
    return 0.0f;
}

// A box whose edges are ramps of the destination pixel's width, so a downsampling box still
// sums every covered source pixel in proportion.
float kernelTrapezoid(float x, float scale)
{
    // The ramps are one scale wide and centred on ±0.5. Example: scale 0.5 gives inner 0.25 and
    // outer 0.75, and x = 0.5 gives (0.75 - 0.5) / 0.5 = 0.5. When scale > 1, inner is negative
    // and the peak falls below 1: scale 2 at x = 0 gives 1.5 / 2 = 0.75.
    const float halfScale = scale / 2;
    const float outer = 0.5f + halfScale;
    const float a = std::fabs(x);
    if (a >= outer)
        return 0.0f;
    const float inner = 0.5f - halfScale;
    if (a <= inner)
        return 1.0f;
    return (outer - a) / scale;
}

// Matches `outer` in kernelTrapezoid, so the support ends where the kernel first reaches 0.
float supportTrapezoid(float scale)
{
    return 0.5f + scale / 2;
}

float kernelTriangle(float x, float)
{
    const float a = std::fabs(x);
    return a <= 1.0f ? 1.0f - a : 0.0f;
}

// The value at 0 is 4/6 and at ±1 is 1/6 from either piece. The kernel is not 1 at its centre, so
// it blurs even at scale 1.
float kernelCubicBSpline(float x, float)
{
    const float a = std::fabs(x);
    if (a < 1.0f)
        return (4.0f + x * x * (3.0f * a - 6.0f)) / 6.0f;
    if (a < 2.0f)
        return (8.0f + a * (-12.0f + a * (6.0f - a))) / 6.0f;
    return 0.0f;
}

// Interpolating: the value is 1 at 0, and both pieces give 0 at ±1 (1 - 2.5 + 1.5 and 2 - (4 -
// 2)), so existing pixels pass through unchanged.
float kernelCatmullRom(float x, float)
{
    const float a = std::fabs(x);
    if (a < 1.0f)
        return 1.0f - x * x * (2.5f - 1.5f * a);
    if (a < 2.0f)
        return 2.0f - a * (4.0f + a * (0.5f * a - 2.5f));
    return 0.0f;
}

// The value at 0 is 16/18, and both pieces meet at 1/18 at ±1, so the three taps at integer
// offsets sum to 1.
float kernelMitchell(float x, float)
{
    const float a = std::fabs(x);
    if (a < 1.0f)
        return (16.0f + x * x * (21.0f * a - 36.0f)) / 18.0f;
    if (a < 2.0f)
        return (32.0f + a * (-60.0f + a * (36.0f - 7.0f * a))) / 18.0f;
    return 0.0f;
}

// Windowed sinc of `lobes` lobes, in single precision.
float lanczos(float x, float lobes)
{
    // Taking 1 near zero avoids the 0/0 of sin(pa)·sin(pa/lobes)/pa² at the centre, where the
    // limit is 1.
    const float a = std::fabs(x);
    if (a <= kSmallestNormal)
        return 1.0f;
    if (a < lobes)
    {
        const float pa = kPi * a;
        return (lobes * std::sin(pa)) * std::sin(pa / lobes) / (pa * pa);
    }
    return 0.0f;
}

float kernelLanczos2(float x, float)
{
    return lanczos(x, 2.0f);
}
float kernelLanczos25(float x, float)
{
    return lanczos(x, 2.5f);
}
float kernelLanczos3(float x, float)
{
    return lanczos(x, 3.0f);
}
float kernelLanczos4(float x, float)
{
    return lanczos(x, 4.0f);
}

// Magic Kernel (2013): a quadratic B-spline-like bump. Pieces other than the centre one are
// evaluated in double from the single-precision distance and rounded once.
float magicKernel(float a, float x2)
{
    // The pieces meet at 0.5 (0.75 - 0.25 and 0.5·1²). At integer offsets the taps are 0.75 and
    // 0.125 twice, which sum to 1.
    if (a < 0.5f)
        return 0.75f - x2;
    if (a < 1.5f)
    {
        const double d = double(a) - 1.5;
        return float(0.5 * d * d);
    }
    return 0.0f;
}

// Magic Kernel Sharp (2013): the Magic Kernel convolved with a small sharpening kernel.
float magicKernelSharp2013(float a, float x2)
{
    // Taps at 0, ±1 and ±2 are 1.0625, 0 (4 - 11 + 7) and -0.03125 twice, which sum to 1. The
    // negative outer lobe is what sharpens.
    if (a < 0.5f)
        return float(1.0625 - 1.75 * double(x2));
    if (a < 1.5f)
        return float((4.0 * double(x2) - 11.0 * double(a) + 7.0) / 4.0);
    if (a < 2.5f)
    {
        const double d = double(a) - 2.5;
        return float(-0.125 * d * d);
    }
    return 0.0f;
}

float kernelMagic(float x, float)
{
    return magicKernel(std::fabs(x), x * x);
}

// The weights 0.86 and 0.14 sum to 1, and each kernel's integer taps sum to 1, so the blend keeps
// a flat image flat. Its centre is 0.86·1.0625 + 0.14·0.75 = 1.01875.
float kernelMagicBlend(float x, float)
{
    const float a = std::fabs(x);
    const float x2 = x * x;
    return 0.86f * magicKernelSharp2013(a, x2) + 0.14f * magicKernel(a, x2);
}

float kernelMagicSharp2013(float x, float)
{
    return magicKernelSharp2013(std::fabs(x), x * x);
}

// Magic Kernel Sharp (2021): a wider sharpening stage, pieces evaluated in double.
float kernelMagicSharp2021(float x, float)
{
    // `x2` squares in single precision before widening, unlike `a`. Taps at 1, 2 and 3 are 0; at 0
    // the tap is 577/576 and at ±4 it is -1/1152, which sum to 1.
    const double a = std::fabs(double(x));
    const double x2 = double(x * x);
    if (a < 0.5)
        return float(577.0 / 576.0 - (239.0 / 144.0) * x2);
    if (a < 1.5)
        return float((140.0 * x2 - 379.0 * a + 239.0) / 144.0);
    if (a < 2.5)
        return float(-(24.0 * x2 - 113.0 * a + 130.0) / 144.0);
    if (a < 3.5)
        return float((4.0 * x2 - 27.0 * a + 45.0) / 144.0);
    if (a < 4.5)
        return float(-(4.0 * x2 - 36.0 * a + 81.0) / 1152.0);
    return 0.0f;
}

} // namespace

// Indexed by filter number. Each support is at least the distance where its kernel ends, rounded
// up to a whole pixel: Lanczos 2.5 gets 3, the Magic Kernel (zero from 1.5) gets 3, and Sharp 2021
// (zero from 4.5) gets 5.
const stbir__filter_info stbir__filter_info_table[kStbirFilterCount] = {
    {kernelNone, supportZero},
    {kernelTrapezoid, supportTrapezoid},
    {kernelTriangle, supportOne},
    {kernelCubicBSpline, supportTwo},
    {kernelCatmullRom, supportTwo},
    {kernelMitchell, supportTwo},
    {kernelLanczos2, supportTwo},
    {kernelLanczos25, supportThree},
    {kernelLanczos3, supportThree},
    {kernelLanczos4, supportFour},
    {kernelMagic, supportThree},
    {kernelMagicBlend, supportThree},
    {kernelMagicSharp2013, supportThree},
    {kernelMagicSharp2021, supportFive},
};

// Indexed by sample type. Only 8-bit (1 byte) and 16-bit (2 bytes) are accepted by the resize
// checks.
const int32_t stbir__type_size[4] = {1, 2, 4, 4};

// Indexed directly by an 8-bit sRGB sample. Entries rise monotonically from 0 to 1, so decoding
// needs no arithmetic.
const float stbir__srgb_uchar_to_linear_float[256] = {
    0.000000f, 0.000304f, 0.000607f, 0.000911f, 0.001214f, 0.001518f, 0.001821f, 0.002125f,
    0.002428f, 0.002732f, 0.003035f, 0.003347f, 0.003677f, 0.004025f, 0.004391f, 0.004777f,
    0.005182f, 0.005605f, 0.006049f, 0.006512f, 0.006995f, 0.007499f, 0.008023f, 0.008568f,
    0.009134f, 0.009721f, 0.010330f, 0.010960f, 0.011612f, 0.012286f, 0.012983f, 0.013702f,
    0.014444f, 0.015209f, 0.015996f, 0.016807f, 0.017642f, 0.018500f, 0.019382f, 0.020289f,
    0.021219f, 0.022174f, 0.023153f, 0.024158f, 0.025187f, 0.026241f, 0.027321f, 0.028426f,
    0.029557f, 0.030713f, 0.031896f, 0.033105f, 0.034340f, 0.035601f, 0.036889f, 0.038204f,
    0.039546f, 0.040915f, 0.042311f, 0.043735f, 0.045186f, 0.046665f, 0.048172f, 0.049707f,
    0.051269f, 0.052861f, 0.054480f, 0.056128f, 0.057805f, 0.059511f, 0.061246f, 0.063010f,
    0.064803f, 0.066626f, 0.068478f, 0.070360f, 0.072272f, 0.074214f, 0.076185f, 0.078187f,
    0.080220f, 0.082283f, 0.084376f, 0.086500f, 0.088656f, 0.090842f, 0.093059f, 0.095307f,
    0.097587f, 0.099899f, 0.102242f, 0.104616f, 0.107023f, 0.109462f, 0.111932f, 0.114435f,
    0.116971f, 0.119538f, 0.122139f, 0.124772f, 0.127438f, 0.130136f, 0.132868f, 0.135633f,
    0.138432f, 0.141263f, 0.144128f, 0.147027f, 0.149960f, 0.152926f, 0.155926f, 0.158961f,
    0.162029f, 0.165132f, 0.168269f, 0.171441f, 0.174647f, 0.177888f, 0.181164f, 0.184475f,
    0.187821f, 0.191202f, 0.194618f, 0.198069f, 0.201556f, 0.205079f, 0.208637f, 0.212231f,
    0.215861f, 0.219526f, 0.223228f, 0.226966f, 0.230740f, 0.234551f, 0.238398f, 0.242281f,
    0.246201f, 0.250158f, 0.254152f, 0.258183f, 0.262251f, 0.266356f, 0.270498f, 0.274677f,
    0.278894f, 0.283149f, 0.287441f, 0.291771f, 0.296138f, 0.300544f, 0.304987f, 0.309469f,
    0.313989f, 0.318547f, 0.323143f, 0.327778f, 0.332452f, 0.337164f, 0.341914f, 0.346704f,
    0.351533f, 0.356400f, 0.361307f, 0.366253f, 0.371238f, 0.376262f, 0.381326f, 0.386429f,
    0.391572f, 0.396755f, 0.401978f, 0.407240f, 0.412543f, 0.417885f, 0.423268f, 0.428690f,
    0.434154f, 0.439657f, 0.445201f, 0.450786f, 0.456411f, 0.462077f, 0.467784f, 0.473531f,
    0.479320f, 0.485150f, 0.491021f, 0.496933f, 0.502886f, 0.508881f, 0.514918f, 0.520996f,
    0.527115f, 0.533276f, 0.539479f, 0.545724f, 0.552011f, 0.558340f, 0.564712f, 0.571125f,
    0.577580f, 0.584078f, 0.590619f, 0.597202f, 0.603827f, 0.610496f, 0.617207f, 0.623960f,
    0.630757f, 0.637597f, 0.644480f, 0.651406f, 0.658375f, 0.665387f, 0.672443f, 0.679542f,
    0.686685f, 0.693872f, 0.701102f, 0.708376f, 0.715694f, 0.723055f, 0.730461f, 0.737910f,
    0.745404f, 0.752942f, 0.760525f, 0.768151f, 0.775822f, 0.783538f, 0.791298f, 0.799103f,
    0.806952f, 0.814847f, 0.822786f, 0.830770f, 0.838799f, 0.846873f, 0.854993f, 0.863157f,
    0.871367f, 0.879622f, 0.887923f, 0.896269f, 0.904661f, 0.913099f, 0.921582f, 0.930111f,
    0.938686f, 0.947307f, 0.955973f, 0.964686f, 0.973445f, 0.982251f, 0.991102f, 1.000000f,
};

// Each entry covers one range of float exponents and mantissa tops: the high half is the
// base value (scaled by 2^9), the low half the slope applied to the next 8 mantissa bits.
const uint32_t fp32_to_srgb8_tab4[104] = {
    0x0073000d, 0x007a000d, 0x0080000d, 0x0087000d, 0x008d000d, 0x0094000d, 0x009a000d, 0x00a1000d,
    0x00a7001a, 0x00b4001a, 0x00c1001a, 0x00ce001a, 0x00da001a, 0x00e7001a, 0x00f4001a, 0x0101001a,
    0x010e0033, 0x01280033, 0x01410033, 0x015b0033, 0x01750033, 0x018f0033, 0x01a80033, 0x01c20033,
    0x01dc0067, 0x020f0067, 0x02430067, 0x02760067, 0x02aa0067, 0x02dd0067, 0x03110067, 0x03440067,
    0x037800ce, 0x03df00ce, 0x044600ce, 0x04ad00ce, 0x051400ce, 0x057b00c5, 0x05dd00bc, 0x063b00b5,
    0x06970158, 0x07420142, 0x07e30130, 0x087b0120, 0x090b0112, 0x09940106, 0x0a1700fc, 0x0a9500f2,
    0x0b0f01cb, 0x0bf401ae, 0x0ccb0195, 0x0d950180, 0x0e56016e, 0x0f0d015e, 0x0fbc0150, 0x10630143,
    0x11070264, 0x1238023e, 0x1357021d, 0x14660201, 0x156601e9, 0x165a01d3, 0x174401c0, 0x182401af,
    0x18fe0331, 0x1a9602fe, 0x1c1502d2, 0x1d7e02ad, 0x1ed4028d, 0x201a0270, 0x21520256, 0x227d0240,
    0x239f0443, 0x25c003fe, 0x27bf03c4, 0x29a10392, 0x2b6a0367, 0x2d1d0341, 0x2ebe031f, 0x304d0300,
    0x31d105b0, 0x34a80555, 0x37520507, 0x39d504c5, 0x3c37048b, 0x3e7c0458, 0x40a8042a, 0x42bd0401,
    0x44c20798, 0x488e071e, 0x4c1c06b6, 0x4f76065d, 0x52a50610, 0x55ac05cc, 0x5892058f, 0x5b590559,
    0x5e0c0a23, 0x631c0980, 0x67db08f6, 0x6c55087f, 0x70940818, 0x74a007bd, 0x787d076c, 0x7c330723,
};

} // namespace tessix
