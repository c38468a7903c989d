// The effect's description: identity, layouts, latency, the 38 parameters with their texts, the
// 30 factory presets, and the small building blocks of the signal path (smoother, held notes,
// delay line).

#include "sarvello/main.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace
{

using sarvello::SarvelloClient;

// Owns one client for the length of a test: it is allocated with tessix::mallocNew when the holder
// is built and released with destroyFree when the holder goes out of scope. Every test that builds
// a holder therefore starts from a new client with default parameter values. The arrow operator
// lets tests call client methods directly on the holder.
struct ClientHolder
{
    SarvelloClient* client = tessix::mallocNew<SarvelloClient>();
    ~ClientHolder() { tessix::destroyFree(client); }
    SarvelloClient* operator->() { return client; }
};

// Formats the parameter's current value into a 64-byte stack buffer through toStringN and returns
// a copy as a std::string, so the displayed text can never be longer than 63 characters.
std::string text(tessix::Parameter* p)
{
    char buffer[64];
    p->toStringN(buffer, sizeof buffer);
    return buffer;
}

// Turns a plain value in display units into the normalized value a host would send, picking the
// conversion from the parameter's dynamic type. Float parameters go through their own
// toNormalized, which is how the -inf gain cases reach the parameter. Integer parameters truncate
// the double first. Any other parameter, here the booleans, gets the value unchanged, so 0.0 and
// 1.0 already act as normalized off and on.
void setPlain(SarvelloClient* client, int index, double plain)
{
    auto* p = client->param(index);
    if (auto* f = dynamic_cast<tessix::FloatParameter*>(p))
        p->setFromHost(f->toNormalized(plain));
    else if (auto* n = dynamic_cast<tessix::IntegerParameter*>(p))
        p->setFromHost(n->toNormalized(static_cast<int>(plain)));
    else
        p->setFromHost(plain);
}

TEST(SarvelloIdentity, DescribesThePlugIn)
{
    ClientHolder c;
    const tessix::PluginInfo& info = c->info();
    EXPECT_STREQ(info.vendorName, "Tavrin Audio");
    EXPECT_EQ(std::string(info.vendorUniqueID, 4), "Tavr");
    EXPECT_STREQ(info.pluginName, "Sarvello 2");
    EXPECT_EQ(std::string(info.pluginUniqueID, 4), "Kq47");
    EXPECT_EQ(info.publicVersion.toWord(), 0x00020700);
    EXPECT_TRUE(info.hasGUI);
    EXPECT_FALSE(info.isSynth);
    EXPECT_TRUE(info.receivesMIDI);
    EXPECT_FALSE(info.sendsMIDI);
    EXPECT_EQ(static_cast<int>(info.category), 7);
    EXPECT_GT(strlen(info.pluginHomepage), 0u);

    // The order of the layouts is checked as well as their count. Each pair is {inputs, outputs}:
    // mono to mono, stereo to mono, mono to stereo, then stereo to stereo.
    ASSERT_EQ(c->numLegalIOs(), 4);
    const int expected[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(c->legalIOs()[i].numInputs, expected[i][0]);
        EXPECT_EQ(c->legalIOs()[i].numOutputs, expected[i][1]);
    }
    EXPECT_EQ(c->maxInputs(), 2);
    EXPECT_EQ(c->maxOutputs(), 2);
    EXPECT_FLOAT_EQ(c->tailSizeInSeconds(), 0.8f);
    EXPECT_EQ(c->maxFramesInProcess(), 512);
    // The effect has an editor; the caller owns what `createGraphics` makes.
    tessix::IGraphics* editor = c->createGraphics();
    EXPECT_NE(editor, nullptr);
    tessix::destroyFree(editor);
}

// Latency steps with the sample rate, and each band includes its upper edge. Up to 50000 Hz gives
// 1074 samples, so 50000 gives 1074 while 50001 gives 2148. Up to 100000 Hz gives 2148, and
// anything higher gives 4296. A NaN rate falls back to the lowest band.
TEST(SarvelloIdentity, LatencyFollowsTheSampleRateBand)
{
    ClientHolder c;
    const std::pair<double, int> cases[] = {
        {8000, 1074},   {44100, 1074},
        {50000, 1074},  {50001, 2148},
        {96000, 2148},  {100000, 2148},
        {100001, 4296}, {192000, 4296},
        {384000, 4296}, {std::numeric_limits<double>::quiet_NaN(), 1074}};
    // The rate is streamed into the failure message, so a failing row names its own case.
    for (auto [rate, latency] : cases)
        EXPECT_EQ(c->latencySamples(rate), latency) << rate;
    // The reported latency is the vocoder's delay, which the dry path matches.
    for (double rate : {44100.0, 96000.0, 192000.0})
        EXPECT_EQ(c->latencySamples(rate),
                  sarvello::Retuner::latencyForSampleRate(static_cast<float>(rate)));
}

// Tags the parameter class expected at each index; hasKind turns each tag into one or more
// dynamic_cast checks.
enum class Kind
{
    gain,
    linear,
    log,
    cutoff,
    bitdepth,
    quantize,
    integer,
    boolean
};

// One expected row per parameter index. The row holds the name, the unit label, the class tag and
// the plain minimum, maximum and default. -kInf stands for a gain that reaches silence.
struct ParamRow
{
    const char* name;
    const char* label;
    Kind kind;
    double min, max, def;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// Row i is compared with param(i), so the rows must stay in index order. Other tests in this file
// also use fixed indices: 15 is Pitch Shift, 22 to 33 are the twelve note switches, and 7 is the
// cutoff.
const ParamRow kParams[38] = {
    {"Lead Gain", "dB", Kind::gain, -kInf, 6, 0},
    {"2nd Sub Octave Amount", "dB", Kind::gain, -kInf, 0, -kInf},
    {"2nd Sub Fifth Amount", "dB", Kind::gain, -kInf, 0, -kInf},
    {"1st Sub Octave Amount", "dB", Kind::gain, -kInf, 0, -kInf},
    {"1st Sub Fifth Amount", "dB", Kind::gain, -kInf, 0, -kInf},
    {"Dry/Wet", "%", Kind::linear, 0, 100, 100},
    {"Dry Mix", "dB", Kind::gain, -kInf, 6, -kInf},
    {"Low Cut Frequency", "Hz", Kind::cutoff, 20, 900, 20},
    {"Output Level", "dB", Kind::gain, -kInf, 6, 0},
    {"Placebo", "", Kind::boolean, 0, 1, 0},
    {"Bitdepth", "", Kind::bitdepth, 0, 100, 0},
    {"Quantize", "", Kind::quantize, 0, 100, 0},
    {"Ring Mode", "", Kind::boolean, 0, 1, 1},
    {"Mod Octave", "oct", Kind::integer, -1, 1, 0},
    {"Mono Reduction", "", Kind::linear, 0, 1, 0},
    {"Pitch Shift", "st", Kind::linear, -12, 12, 0},
    {"Preserve Formants", "%", Kind::linear, 0, 100, 0},
    {"Correction", "%", Kind::linear, 0, 100, 0},
    {"Pitch Smoothing", "ms", Kind::log, 1, 50, 1},
    {"Snap Range", "st", Kind::log, 0.1, 8, 8},
    {"Reference", "Hertz", Kind::log, 415, 466, 440},
    {"Inertia", "%", Kind::linear, 0, 100, 0},
    {"Allow C", "", Kind::boolean, 0, 1, 1},
    {"Allow C#", "", Kind::boolean, 0, 1, 1},
    {"Allow D", "", Kind::boolean, 0, 1, 1},
    {"Allow D#", "", Kind::boolean, 0, 1, 1},
    {"Allow E", "", Kind::boolean, 0, 1, 1},
    {"Allow F", "", Kind::boolean, 0, 1, 1},
    {"Allow F#", "", Kind::boolean, 0, 1, 1},
    {"Allow G", "", Kind::boolean, 0, 1, 1},
    {"Allow G#", "", Kind::boolean, 0, 1, 1},
    {"Allow A", "", Kind::boolean, 0, 1, 1},
    {"Allow A#", "", Kind::boolean, 0, 1, 1},
    {"Allow B", "", Kind::boolean, 0, 1, 1},
    {"Inv. 2nd Sub Octave", "", Kind::boolean, 0, 1, 0},
    {"Inv. 2nd Sub Quint", "", Kind::boolean, 0, 1, 0},
    {"Inv. 1st Sub Octave#", "", Kind::boolean, 0, 1, 0},
    {"Inv. 1st Sub Quint", "", Kind::boolean, 0, 1, 0},
};

// The linear case rejects the Bitdepth and Quantize classes, and the log case rejects the cutoff
// class. A row tagged linear or log therefore fails if the parameter is actually one of those own
// classes. The final return covers a Kind value outside the listed enumerators.
bool hasKind(tessix::Parameter* p, Kind kind)
{
    switch (kind)
    {
    case Kind::gain:
        return dynamic_cast<tessix::GainParameter*>(p) != nullptr;
    case Kind::linear:
        return dynamic_cast<tessix::LinearFloatParameter*>(p) != nullptr &&
               dynamic_cast<sarvello::BitdepthParameter*>(p) == nullptr &&
               dynamic_cast<sarvello::QuantizeParameter*>(p) == nullptr;
    case Kind::log:
        return dynamic_cast<tessix::LogFloatParameter*>(p) != nullptr &&
               dynamic_cast<sarvello::CutoffParameter*>(p) == nullptr;
    case Kind::cutoff:
        return dynamic_cast<sarvello::CutoffParameter*>(p) != nullptr;
    case Kind::bitdepth:
        return dynamic_cast<sarvello::BitdepthParameter*>(p) != nullptr;
    case Kind::quantize:
        return dynamic_cast<sarvello::QuantizeParameter*>(p) != nullptr;
    case Kind::integer:
        return dynamic_cast<tessix::IntegerParameter*>(p) != nullptr;
    case Kind::boolean:
        return dynamic_cast<tessix::BoolParameter*>(p) != nullptr;
    }
    return false;
}

TEST(SarvelloParameters, NamesLabelsClassesRangesAndDefaults)
{
    ClientHolder c;
    ASSERT_EQ(c->numParams(), 38);
    for (int i = 0; i < 38; ++i)
    {
        SCOPED_TRACE(i);
        tessix::Parameter* p = c->param(i);
        const ParamRow& row = kParams[i];
        EXPECT_STREQ(p->name(), row.name);
        EXPECT_STREQ(p->label(), row.label);
        EXPECT_EQ(p->index(), i);
        EXPECT_TRUE(p->isAutomatable());
        EXPECT_TRUE(hasKind(p, row.kind));
        if (auto* f = dynamic_cast<tessix::FloatParameter*>(p))
        {
            // Gain rows list -kInf as their minimum, and that minimum is not compared. Only the
            // maximum, the default and the current value are checked for gains.
            if (row.kind != Kind::gain)
            {
                EXPECT_EQ(f->minValue(), row.min);
            }
            EXPECT_EQ(f->maxValue(), row.max);
            EXPECT_EQ(f->defaultValue(), row.def);
            // Comparing value() with the default shows that a new client starts with every float
            // parameter at its default.
            EXPECT_EQ(f->value(), row.def);
        }
        else if (auto* n = dynamic_cast<tessix::IntegerParameter*>(p))
        {
            EXPECT_EQ(n->minValue(), row.min);
            EXPECT_EQ(n->maxValue(), row.max);
            EXPECT_EQ(n->value(), row.def);
        }
        else if (auto* b = dynamic_cast<tessix::BoolParameter*>(p))
        {
            // A boolean row counts as on when its default is any non-zero number.
            EXPECT_EQ(b->value(), row.def != 0);
        }
    }
}

// One display case: the parameter index, the plain value applied through setPlain, and the exact
// text expected back.
struct TextCase
{
    int index;
    double plain;
    const char* text;
};

class SarvelloParameterText : public testing::TestWithParam<TextCase>
{
};

TEST_P(SarvelloParameterText, DisplaysTheValue)
{
    // Each case builds its own client, so a value set by one case cannot leak into another.
    ClientHolder c;
    const TextCase t = GetParam();
    setPlain(c.client, t.index, t.plain);
    EXPECT_EQ(text(c->param(t.index)), t.text);
}

// The cases pin the formatting of each parameter. Gains show one decimal ("-2.9" for -2.87), and
// the percent and Hz parameters are rounded to whole numbers (37.4 gives "37", 62.66 gives "63").
// Pitch Shift and Snap Range show two decimals. Bitdepth and Quantize show derived values with a
// "bit" or "smp" suffix, and booleans read "yes" or "no".
INSTANTIATE_TEST_SUITE_P(
    Table, SarvelloParameterText,
    testing::Values(TextCase{0, 0.0, "0.0"}, TextCase{0, -kInf, "-inf"}, TextCase{0, 6.0, "6.0"},
                    TextCase{1, -12.5, "-12.5"}, TextCase{5, 100.0, "100"}, TextCase{5, 37.4, "37"},
                    TextCase{6, -2.87, "-2.9"}, TextCase{7, 20.0, "20"}, TextCase{7, 62.66, "63"},
                    TextCase{7, 900.0, "900"}, TextCase{7, 51.4, "51"}, TextCase{8, -6.0, "-6.0"},
                    TextCase{9, 0.0, "no"}, TextCase{9, 1.0, "yes"}, TextCase{10, 0.0, "23.0 bit"},
                    TextCase{10, 50.0, "3.3 bit"}, TextCase{10, 100.0, "0.5 bit"},
                    TextCase{11, 0.0, "1.0 smp"}, TextCase{11, 50.0, "4.8 smp"},
                    TextCase{11, 100.0, "23.1 smp"}, TextCase{12, 1.0, "yes"},
                    TextCase{13, -1.0, "-1"}, TextCase{13, 1.0, "1"}, TextCase{14, 0.5, "0.50"},
                    TextCase{15, -5.0, "-5.00"}, TextCase{15, 0.0, "0.00"},
                    TextCase{16, 90.0, "90"}, TextCase{17, 100.0, "100"}, TextCase{18, 7.07, "7.1"},
                    TextCase{18, 1.0, "1.0"}, TextCase{19, 8.0, "8.00"}, TextCase{19, 0.1, "0.10"},
                    TextCase{20, 440.0, "440"}, TextCase{20, 415.0, "415"},
                    TextCase{21, 25.0, "25"}, TextCase{33, 0.0, "no"}));

// From a normalized value, the own classes print plain numbers without their derived units. The
// cutoff at 0.0 prints its minimum with two decimals ("20.00"). Bitdepth at 0.5 and Quantize at
// 1.0 print the 0 to 100 value ("50", "100") rather than bits or samples.
TEST(SarvelloParameterText, OwnClassesFormatNormalizedValuesPlainly)
{
    ClientHolder c;
    char buffer[32];
    c->param(7)->stringFromNormalizedValue(0.0, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "20.00");
    c->param(10)->stringFromNormalizedValue(0.5, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "50");
    c->param(11)->stringFromNormalizedValue(1.0, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "100");
}

TEST(SarvelloParameterText, OwnTextsStayWithinTheBuffer)
{
    ClientHolder c;
    // With a size of 3, at most two characters plus the terminator may be written, so the sentinel
    // at buffer[3] must survive. A size of 0 and a null buffer must not be written to at all.
    for (int index : {7, 10, 11})
    {
        char buffer[4] = {'x', 'x', 'x', 'x'};
        c->param(index)->toStringN(buffer, 3);
        EXPECT_EQ(buffer[3], 'x');
        EXPECT_EQ(strlen(buffer), 2u) << index;
        c->param(index)->toStringN(buffer, 0); // nothing written, no crash
        c->param(index)->toStringN(nullptr, 10);
    }
}

TEST(SarvelloParameterText, OwnFormulasStayFiniteOverTheirRange)
{
    // The sweep runs in 0.5 steps from -10 to 110, past both ends of the 0 to 100 range, and
    // ASSERT stops at the first value outside the bounds. NaN gives 22.99 bits and the same sample
    // count as 0.
    for (double v = -10.0; v <= 110.0; v += 0.5)
    {
        float bits = sarvello::BitdepthParameter::bitsForValue(v);
        float samples = sarvello::QuantizeParameter::samplesForValue(v);
        ASSERT_TRUE(bits >= 0.45f && bits <= 23.0f) << v;
        ASSERT_TRUE(samples >= 1.0f && samples <= 23.2f) << v;
    }
    EXPECT_FLOAT_EQ(sarvello::BitdepthParameter::bitsForValue(NAN), 22.99f);
    EXPECT_FLOAT_EQ(sarvello::QuantizeParameter::samplesForValue(NAN),
                    sarvello::QuantizeParameter::samplesForValue(0.0));
}

// ---------------------------------------------------------------------------------------------
// Presets

const char* const kPresetNames[30] = {
    "Default",          "Robot Correct",    "Correct C major",  "Correct C# major",
    "Correct D major",  "Correct D# major", "Correct E major",  "Correct F major",
    "Correct F# major", "Correct G major",  "Correct G# major", "Correct A major",
    "Correct A# major", "Correct B major",  "Correct C minor",  "Correct C# minor",
    "Correct D minor",  "Correct D# minor", "Correct E minor",  "Correct F minor",
    "Correct F# minor", "Correct G minor",  "Correct G# minor", "Correct A minor",
    "Correct A# minor", "Correct B minor",  "Add Sub Quint",    "Simple Octaver",
    "Tuner Doubler",    "Younger Speech"};

TEST(SarvelloPresets, NamesInOrder)
{
    ClientHolder c;
    tessix::PresetBank& bank = c->presetBank();
    // The bank holds 30 presets with 38 stored values each, and a new client starts on preset 0.
    ASSERT_EQ(bank.numPresets(), 30);
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_STREQ(bank.preset(i)->name(), kPresetNames[i]);
        EXPECT_EQ(bank.preset(i)->numValues(), 38);
    }
    EXPECT_EQ(bank.currentPresetIndex(), 0);
}

// Notes as 12 characters, C first: 'x' allowed, '.' not.
std::string allowedNotes(tessix::Preset* p)
{
    std::string s;
    // Indices 22 to 33 are Allow C to Allow B. Only exactly 1.0f or 0.0f count; any other stored
    // value becomes '?', so no scale string can match it.
    for (int k = 0; k < 12; ++k)
        s += p->value(22 + k) == 1.0f ? 'x' : (p->value(22 + k) == 0.0f ? '.' : '?');
    return s;
}

TEST(SarvelloPresets, ScalesAllowTheirSevenNotes)
{
    ClientHolder c;
    tessix::PresetBank& bank = c->presetBank();
    //                                              C C#D D#E F F#G G#A A#B
    EXPECT_EQ(allowedNotes(bank.preset(2)), "x.x.xx.x.x.x");  // C major
    EXPECT_EQ(allowedNotes(bank.preset(9)), "x.x.x.xx.x.x");  // G major
    EXPECT_EQ(allowedNotes(bank.preset(11)), ".xx.x.x.xx.x"); // A major
    EXPECT_EQ(allowedNotes(bank.preset(14)), "x.xx.x.xx.x."); // C minor
    // The loop below pairs major preset 2 + root with minor preset 14 + (root + 9) % 12. For root
    // 0 (C) that is preset 23, A minor; for root 3 (D#) it is preset 14, C minor.
    EXPECT_EQ(allowedNotes(bank.preset(23)), "x.x.xx.x.x.x"); // A minor = C major
    // Relative major and minor share their notes.
    for (int root = 0; root < 12; ++root)
        EXPECT_EQ(allowedNotes(bank.preset(2 + root)),
                  allowedNotes(bank.preset(14 + (root + 9) % 12)))
            << root;
    // Presets 2 to 25 are the 24 scale presets with seven notes each. Every other preset allows
    // all twelve notes.
    for (int i = 0; i < 30; ++i)
    {
        std::string notes = allowedNotes(bank.preset(i));
        size_t count = std::count(notes.begin(), notes.end(), 'x');
        EXPECT_EQ(count, (i >= 2 && i <= 25) ? 7u : 12u) << i;
    }
}

// The stored floats are compared exactly. The presets therefore hold these literal normalized
// numbers, such as 0.291666f, and not values recomputed from plain units.
TEST(SarvelloPresets, ValuesAreStoredAsWritten)
{
    ClientHolder c;
    tessix::PresetBank& bank = c->presetBank();
    struct Value
    {
        int preset;
        int param;
        float normalized;
    };
    const Value values[] = {{1, 17, 1.0f},     {1, 21, 0.2f},  {2, 17, 1.0f},   {2, 21, 0.2f},
                            {2, 18, 0.5f},     {2, 16, 0.9f},  {25, 18, 0.5f},  {26, 15, 0.291666f},
                            {26, 16, 0.2f},    {26, 0, 0.6f},  {26, 6, 0.6f},   {27, 15, 0.0f},
                            {27, 16, 1.0f},    {27, 0, 0.3f},  {27, 6, 0.66f},  {27, 7, 0.3f},
                            {28, 5, 0.9f},     {28, 17, 1.0f}, {28, 21, 0.25f}, {28, 18, 0.7f},
                            {28, 15, 0.5004f}, {28, 16, 0.0f}, {28, 0, 0.5f},   {28, 6, 0.7f},
                            {28, 7, 0.25f},    {29, 15, 0.55f}};
    for (const Value& v : values)
        EXPECT_EQ(bank.preset(v.preset)->value(v.param), v.normalized)
            << v.preset << " " << v.param;
}

TEST(SarvelloPresets, UntouchedParametersKeepTheirDefaults)
{
    ClientHolder c;
    tessix::PresetBank& bank = c->presetBank();
    // What each preset may set besides the twelve note switches.
    const std::vector<std::vector<int>> sets = {{},
                                                {17, 21},
                                                {17, 21, 18, 16},
                                                {15, 16, 0, 6},
                                                {15, 16, 0, 6, 7},
                                                {5, 17, 21, 18, 15, 16, 0, 6, 7},
                                                {15}};
    auto setOf = [&](int preset) -> const std::vector<int>&
    {
        if (preset <= 1)
            return sets[static_cast<size_t>(preset)];
        if (preset <= 25)
            return sets[2];
        // Presets 26 to 29 map to sets[3] to sets[6]; for example preset 27 gives 27 - 23 = 4,
        // which is {15, 16, 0, 6, 7}.
        return sets[static_cast<size_t>(preset - 23)];
    };
    for (int i = 0; i < 30; ++i)
        for (int param = 0; param < 22; ++param)
        {
            const auto& changed = setOf(i);
            if (std::find(changed.begin(), changed.end(), param) != changed.end())
                continue;
            // Preset values are floats, so the double default is narrowed before the exact
            // comparison.
            EXPECT_EQ(bank.preset(i)->value(param),
                      static_cast<float>(c->param(param)->getNormalizedDefault()))
                << i << " " << param;
        }
}

TEST(SarvelloPresets, SimpleOctaverLeavesOutputAndNotesAlone)
{
    ClientHolder c;
    // Switching copies the preset into the live parameters. Pitch Shift is stored as normalized
    // 0.0, which reads back as -12 semitones, and the cutoff is stored as 0.3, which displays as
    // "63" Hz. Output, absent from the preset's set, stays at 0 dB.
    c->presetBank().switchPreset(27);
    auto* output = dynamic_cast<tessix::FloatParameter*>(c->param(8));
    EXPECT_NEAR(output->value(), 0.0, 1e-6);
    for (int k = 22; k < 34; ++k)
        EXPECT_TRUE(dynamic_cast<tessix::BoolParameter*>(c->param(k))->value()) << k;
    EXPECT_NEAR(dynamic_cast<tessix::FloatParameter*>(c->param(15))->value(), -12.0, 1e-9);
    EXPECT_EQ(text(c->param(7)), "63");
}

TEST(SarvelloPresets, StateChunkHolds38ValuesAndRoundTrips)
{
    ClientHolder c;
    setPlain(c.client, 15, 3.5);
    c->presetBank().switchPreset(29);
    // The chunk is 176 bytes, and byte 16 holds the current preset index (29 here). A second
    // client that loads it must land on preset 29 with every normalized value matching the first
    // client.
    tessix::Vec<uint8_t> chunk = c->presetBank().getStateChunkFromCurrentState();
    ASSERT_EQ(chunk.length(), 176u);
    EXPECT_EQ(chunk[16], 29);
    ClientHolder d;
    d->presetBank().loadStateChunk(chunk.ptr(), chunk.length());
    EXPECT_EQ(d->presetBank().currentPresetIndex(), 29);
    for (int i = 0; i < 38; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(d->param(i)->getNormalized()),
                        static_cast<float>(c->param(i)->getNormalized()))
            << i;
}

// ---------------------------------------------------------------------------------------------
// Building blocks

TEST(GainSmoother, LandsExactlyOnItsTarget)
{
    // Each tuple is a start value, a target and one coefficient used for both rising and falling.
    // The last case checks that a target of 1e-12 is reached exactly rather than stalling just
    // short of it.
    for (auto [from, to, coefficient] : {std::tuple{0.0f, 1.0f, 0.2f},
                                         {1.0f, 0.0f, 0.2f},
                                         {1.0f, 0.7079458f, 0.026f},
                                         {0.5f, 1.9952623f, 0.72f},
                                         {0.0f, 1e-12f, 0.5f}})
    {
        // The fields are in the order current, rising coefficient, falling coefficient, as the
        // next test's numbers show.
        sarvello::GainSmoother s{from, coefficient, coefficient};
        int steps = 0;
        // The 100000-step cap ends the loop if the value stalls. The test then fails on exact
        // equality and the 2000-step limit instead of hanging.
        while (s.current != to && steps < 100000)
        {
            float before = s.current;
            s.moveToward(to);
            // Always moves towards the target, never past it.
            ASSERT_LE(std::fabs(to - s.current), std::fabs(to - before));
            ++steps;
        }
        EXPECT_EQ(s.current, to) << from << " -> " << to;
        EXPECT_LT(steps, 2000);
    }
}

TEST(GainSmoother, UsesRisingAndFallingCoefficients)
{
    // A rise from 0 towards 1 moves half the gap (0 + 0.5 × 1 = 0.5). A fall back towards 0 moves
    // a quarter of the gap (0.5 − 0.25 × 0.5 = 0.375).
    sarvello::GainSmoother s{0.0f, 0.5f, 0.25f};
    s.moveToward(1.0f);
    EXPECT_FLOAT_EQ(s.current, 0.5f);
    s.moveToward(0.0f);
    EXPECT_FLOAT_EQ(s.current, 0.375f);
    // A coefficient of 1 jumps straight to the target (0.3 becomes 0.9 in one step).
    sarvello::GainSmoother instant{0.3f, 1.0f, 0.1f};
    instant.moveToward(0.9f);
    EXPECT_EQ(instant.current, 0.9f);
}

TEST(GainSmoother, NonFiniteValuesDoNotStick)
{
    // NaN and infinite targets leave the current value as it was. A NaN current value is replaced
    // by the finite target on the next move.
    sarvello::GainSmoother s{0.5f, 0.5f, 0.5f};
    s.moveToward(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s.current, 0.5f);
    s.moveToward(std::numeric_limits<float>::infinity());
    EXPECT_EQ(s.current, 0.5f);
    s.current = std::numeric_limits<float>::quiet_NaN();
    s.moveToward(0.25f);
    EXPECT_EQ(s.current, 0.25f);
}

// Builds a three-byte MIDI message from its status and two data bytes.
tessix::MidiMessage msg(uint8_t status, uint8_t d1, uint8_t d2)
{
    tessix::MidiMessage m;
    m.statusByte = status;
    m.data1 = d1;
    m.data2 = d2;
    return m;
}

TEST(HeldNotes, LastNotePriority)
{
    sarvello::HeldNotes notes;
    notes.clear();
    EXPECT_EQ(notes.currentNote(), 0);
    notes.apply(msg(0x90, 60, 100)); // C4
    // advance moves the frame clock, so notes applied after it get a later press time; this is
    // what makes the last note win.
    notes.advance(16);
    notes.apply(msg(0x91, 64, 100)); // E4 on another channel: the channel is ignored
    notes.advance(16);
    EXPECT_EQ(notes.currentNote(), 64);
    notes.apply(msg(0x80, 64, 0)); // release E4
    EXPECT_EQ(notes.currentNote(), 60);
    notes.apply(msg(0x90, 60, 0)); // note on with velocity 0 releases
    EXPECT_EQ(notes.currentNote(), 0);
    EXPECT_EQ(notes.heldCount(), 0);
    notes.apply(msg(0x80, 61, 0)); // not held: nothing
    EXPECT_EQ(notes.heldCount(), 0);
}

TEST(HeldNotes, ReleasingTheLatestFallsBackToTheYoungestStillHeld)
{
    sarvello::HeldNotes notes;
    notes.clear();
    // The presses come in the order 50, 70, 60, 40, each 16 frames apart except 40. Once 40 and
    // then 60 are released, the youngest note still held is 70, not the highest or lowest note.
    notes.apply(msg(0x90, 50, 1));
    notes.advance(16);
    notes.apply(msg(0x90, 70, 1));
    notes.advance(16);
    notes.apply(msg(0x90, 60, 1));
    notes.advance(16);
    notes.apply(msg(0x90, 40, 1));
    notes.apply(msg(0x80, 40, 1));
    EXPECT_EQ(notes.currentNote(), 60);
    notes.apply(msg(0x80, 60, 1));
    EXPECT_EQ(notes.currentNote(), 70);
    // Same press time: the lower note wins.
    notes.apply(msg(0x90, 80, 1));
    notes.apply(msg(0x90, 75, 1));
    notes.apply(msg(0x90, 90, 1));
    notes.apply(msg(0x80, 90, 1));
    EXPECT_EQ(notes.currentNote(), 75);
}

TEST(HeldNotes, AllNotesOffControllersClearEverything)
{
    for (uint8_t controller : {120, 123})
    {
        sarvello::HeldNotes notes;
        notes.clear();
        notes.apply(msg(0x90, 60, 100));
        // A repeated note-on for 60 still leaves heldCount at zero after the clear. The status
        // 0xB5 shows that the all-notes-off controllers act on any channel.
        notes.apply(msg(0x90, 60, 100));
        notes.apply(msg(0x90, 67, 100));
        notes.apply(msg(0xB0, 121, 0)); // another controller: nothing
        EXPECT_EQ(notes.currentNote(), 67);
        notes.apply(msg(0xB5, controller, 0));
        EXPECT_EQ(notes.currentNote(), 0);
        EXPECT_EQ(notes.heldCount(), 0);
        notes.apply(msg(0x80, 60, 0)); // nothing left to release
        EXPECT_EQ(notes.heldCount(), 0);
    }
}

TEST(HeldNotes, SurvivesTheFrameCounterWrapping)
{
    sarvello::HeldNotes notes;
    notes.clear();
    // The two advances total 4294966000 frames, 1296 short of 2^32. Note 62 is pressed there and
    // 65 is pressed 1000 frames later. The next 2000 frames cross 2^32, so 69 is pressed after the
    // crossing; once it is released, 65 must still come out as the youngest note.
    notes.advance(2147483000);
    notes.advance(2147483000); // past 2^32: wraps
    notes.apply(msg(0x90, 62, 1));
    notes.advance(1000);
    notes.apply(msg(0x90, 65, 1));
    notes.advance(2000);
    notes.apply(msg(0x90, 69, 1));
    notes.apply(msg(0x80, 69, 1));
    EXPECT_EQ(notes.currentNote(), 65);
}

TEST(HeldNotes, IgnoresBadNoteNumbers)
{
    sarvello::HeldNotes notes;
    notes.clear();
    // Note numbers above 127 are dropped, both on press (200) and on release (255).
    notes.apply(msg(0x90, 200, 100));
    notes.apply(msg(0x80, 255, 0));
    EXPECT_EQ(notes.heldCount(), 0);
}

TEST(DelayLine, DelaysByExactlyItsLength)
{
    // The lengths include 1 and the three latencies, 1074, 2148 and 4296.
    for (int delay : {1, 2, 1074, 2148, 4096, 4296})
    {
        sarvello::DelayLine line;
        line.initialize(delay);
        const int total = delay * 2 + 1000;
        std::vector<float> in(static_cast<size_t>(total)), out(in.size());
        for (int i = 0; i < total; ++i)
            in[static_cast<size_t>(i)] = static_cast<float>(i + 1);
        int done = 0, block = 1;
        while (done < total)
        {
            int n = std::min(block, total - done);
            line.process(in.data() + done, out.data() + done, n);
            done += n;
            // The block sizes go 1, 6, 31, 156, 781, 915 and onward. The blocks are both shorter
            // and longer than the delay, so reads and writes cross the ring's wrap point in many
            // positions.
            block = block * 5 % 997 + 1;
        }
        for (int i = 0; i < total; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)],
                      i < delay ? 0.0f : static_cast<float>(i + 1 - delay))
                << delay << " " << i;
    }
}

TEST(ScaleNotes, FoldsOntoTheOctave)
{
    bool allowed[12];
    // Index 0 of the result is C. B major sets C#, D#, E, F#, G#, A# and B, which are indices 1,
    // 3, 4, 6, 8, 10 and 11.
    sarvello::scaleNotes(11, false, allowed); // B major: B C# D# E F# G# A#
    const bool expected[12] = {false, true,  false, true,  true, false,
                               true,  false, true,  false, true, true};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(allowed[k], expected[k]) << k;
}

} // namespace
