// The built bundle as the real LV2 tools see it: the library's exports and dependencies,
// sordi and sord_validate on the generated manifest, lv2ls and lv2info on the plug-ins, and
// lv2apply processing a WAV file. Expectations come from the effect itself (linked in
// statically), so names, defaults and presets are checked against their source.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/tool_runner.h"
#include "deliverables/wav_file.h"
#include "sarvello/main.h"
#include "support/measure.h"
#include "support/voice.h"
#include "support/yin.h"
#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace {

using lv2tools::Result;
using sarvellotest::Expected;
using sarvellotest::kLayouts;
using sarvellotest::LayoutCase;

// Splits on '\n' with getline, so a final newline adds no empty last line; a '\r' stays on its
// line until trim removes it.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Strips blanks and tabs from the front, and blanks, tabs and '\r' from the back; a line of only
// blanks gives "".
std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string libraryPath()
{
    return std::string(lv2tools::bundleDir()) + "/libsarvello.so";
}

std::string manifestURI()
{
    return std::string("file://") + lv2tools::bundleDir() + "/manifest.ttl";
}

} // namespace

// Checks that the homepage is at most 64 characters, starts with "http", and has only printable
// ASCII outside the listed characters (quotes, angle brackets, backslash, braces and the like,
// plus '#'). The counts pin 38 parameters and 30 presets, which the port test below relies on as P
// = 38.
TEST(Bundle, TheHomepageMakesShortIRISafeURIs)
{
    const Expected& e = Expected::get();
    EXPECT_LE(e.homepage.size(), 64u);
    EXPECT_EQ(e.homepage.rfind("http", 0), 0u);
    for (char c : e.homepage)
        EXPECT_TRUE(c > 0x20 && c < 0x7F && !strchr("\"<>\\^`{|}#", c)) << e.homepage;
    EXPECT_EQ(e.paramNames.size(), 38u);
    EXPECT_EQ(e.presetNames.size(), 30u);
}

TEST(Bundle, ExportsExactlyTheThreeEntryPoints)
{
    // nm prints one "address type name" line per dynamic symbol defined in the library; a line
    // with fewer fields leaves name empty and is skipped.
    Result r = lv2tools::run({"nm", "-D", "--defined-only", libraryPath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> names;
    for (const std::string& line : splitLines(r.out))
    {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            names.insert(name);
    }
    // Comparing whole sets makes any extra export fail as well as any missing one.
    EXPECT_EQ(names, (std::set<std::string>{"GenerateManifestFromClient", "lv2_descriptor",
                                            "lv2ui_descriptor"}));
}

TEST(Bundle, NeedsOnlyTheSystemRuntime)
{
    Result r = lv2tools::run({"readelf", "-d", libraryPath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> allowed = {"libc.so.6",       "libm.so.6",      "libstdc++.so.6",
                                     "libgcc_s.so.1",   "libpthread.so.0", "libdl.so.2",
                                     "ld-linux-x86-64.so.2",
                                     // the editor's X11 window
                                     "libX11.so.6"};
    // asanRuntime is empty unless the tests run sanitized; only then are libasan and libubsan
    // tolerated as needed libraries.
    bool sanitized = lv2tools::asanRuntime()[0] != '\0';
    for (const std::string& line : splitLines(r.out))
    {
        size_t open = line.find("Shared library: [");
        if (open == std::string::npos)
            continue;
        // 17 is the length of "Shared library: [", so "Shared library: [libm.so.6]" gives
        // "libm.so.6", up to the closing bracket.
        std::string lib = line.substr(open + 17, line.find(']') - open - 17);
        if (sanitized && (lib.rfind("libasan", 0) == 0 || lib.rfind("libubsan", 0) == 0))
            continue;
        EXPECT_TRUE(allowed.count(lib)) << lib;
    }
}

TEST(Bundle, SordiParsesTheManifest)
{
    Result r = lv2tools::run({"sordi", manifestURI()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Every statement of the four plug-ins, thirty presets and the editor.
    EXPECT_GT(splitLines(r.out).size(), 4000u);
}

TEST(Bundle, SordValidateFindsOnlyTheKnownMaintainerNotices)
{
    std::vector<std::string> argv = {"sord_validate"};
    // The LV2 vocabulary bundles that LV2_PATH links to, not every bundle of the machine.
    Result ls = lv2tools::run(
        {"sh", "-c", std::string("ls ") + lv2tools::lv2Path() + "/*/*.ttl | grep -v /sarvello.lv2/"});
    ASSERT_EQ(ls.exitCode, 0);
    for (const std::string& file : splitLines(ls.out))
        argv.push_back("file://" + file);
    argv.push_back(manifestURI());
    // The exit code is not checked because the expected notices count as errors; both streams are
    // parsed together.
    Result r = lv2tools::run(argv);
    std::string all = r.out + r.err;

    // Each report is a line "error: ..." or "warning: ..." followed by indented detail lines.
    std::vector<std::vector<std::string>> reports;
    std::string summary;
    // A head line opens a report, indented lines attach to the latest report, and the "Found" line
    // is kept as the summary; any other non-blank line fails the test.
    for (const std::string& line : splitLines(all))
    {
        if (line.rfind("error: ", 0) == 0 || line.rfind("warning: ", 0) == 0)
            reports.push_back({line});
        else if (line.rfind("Found ", 0) == 0)
            summary = line;
        else if (!reports.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            reports.back().push_back(trim(line));
        else if (!trim(line).empty())
            ADD_FAILURE() << "unexpected output: " << line;
    }
    const Expected& e = Expected::get();
    std::set<std::string> subjects;
    for (const auto& report : reports)
    {
        ASSERT_EQ(report[0], "error: Subject not in domain <http://usefulinc.com/ns/doap#Project>")
            << all;
        ASSERT_GE(report.size(), 3u);
        EXPECT_EQ(report[2], "http://usefulinc.com/ns/doap#maintainer");
        subjects.insert(report[1]);
    }
    std::set<std::string> plugins;
    for (const LayoutCase& layout : kLayouts)
        plugins.insert(e.uri(layout.name));
    // Exactly the plug-in URIs must be reported, and together with the count and the summary this
    // allows one notice per plug-in and nothing else.
    EXPECT_EQ(subjects, plugins) << all;
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_EQ(summary.rfind("Found 4 errors among", 0), 0u) << summary;
}

TEST(Bundle, Lv2lsListsTheFourPlugins)
{
    Result r = lv2tools::run({"lv2ls"}, lv2tools::pluginEnvironment());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> listed;
    // lv2ls prints one URI per line; blank lines are ignored.
    for (const std::string& line : splitLines(r.out))
        if (!trim(line).empty())
            listed.insert(trim(line));
    std::set<std::string> expected;
    for (const LayoutCase& layout : kLayouts)
        expected.insert(Expected::get().uri(layout.name));
    EXPECT_EQ(listed, expected);
}

// One instance per entry of kLayouts, named after the layout by the instantiation below.
class Lv2info : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(Lv2info, PortsPresetsLatencyAndEditor)
{
    const LayoutCase& layout = GetParam();
    const Expected& e = Expected::get();
    Result r = lv2tools::run({"lv2info", e.uri(layout.name)}, lv2tools::pluginEnvironment());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = splitLines(r.out);

    // Ports: "Port N:" followed by "Key: value" lines (continuation lines have no key).
    std::map<int, std::map<std::string, std::string>> ports;
    std::map<int, std::string> types;
    int current = -1;
    std::string lastKey;
    bool inPresets = false, inUIs = false;
    std::set<std::string> presets;
    std::vector<std::string> uiLines;
    for (const std::string& raw : lines)
    {
        std::string line = trim(raw);
        if (line.rfind("Port ", 0) == 0 && line.back() == ':')
        {
            // stoi reads the digits after "Port " and stops at the colon: "Port 12:" gives 12. A
            // port header also ends any preset or UI section.
            current = std::stoi(line.substr(5));
            inPresets = inUIs = false;
            continue;
        }
        if (line.rfind("Presets:", 0) == 0)
        {
            inPresets = true;
            inUIs = false;
            continue;
        }
        if (line.rfind("UIs:", 0) == 0)
        {
            inUIs = true;
            continue;
        }
        // "Key: value" lines start with a capitalised key of letters and blanks; continuation
        // lines (further types, preset names) do not.
        size_t colon = line.find(':');
        // For example "Minimum: 0.000000" is keyed, while a type URI line starting "http" is not,
        // because it begins in lower case and its colon is not followed by a blank.
        bool keyed = colon != std::string::npos && colon > 0 && isupper(uint8_t(line[0]))
                     && (colon + 1 == line.size() || line[colon + 1] == ' ');
        for (size_t i = 0; keyed && i < colon; ++i)
            keyed = isalpha(uint8_t(line[i])) || line[i] == ' ';
        if (current < 0)
        {
            // Preset and UI sections are only read before the first port. Inside presets, the
            // first keyed line ends the section.
            if (inPresets && !line.empty() && !keyed)
                presets.insert(line);
            else if (inPresets && keyed)
                inPresets = false;
            // UI lines are kept whether keyed or not, so the "Class:" line is kept too.
            if (inUIs)
                uiLines.push_back(line);
            continue;
        }
        if (keyed)
        {
            lastKey = line.substr(0, colon);
            ports[current][lastKey] = trim(line.substr(colon + 1));
            if (lastKey == "Type")
                types[current] = ports[current][lastKey];
        }
        else if (!line.empty() && lastKey == "Type")
        {
            types[current] += " " + line;
        }
    }
    // The spacing must match lv2info's column alignment exactly.
    EXPECT_NE(r.out.find("Has latency:       yes"), std::string::npos);

    const int P = 38;
    // 38 controls, the audio inputs and outputs, then latency and events: a layout with one input
    // and one output gives 42 ports.
    ASSERT_EQ(int(ports.size()), P + layout.inputs + layout.outputs + 2);
    char text[32];
    for (int i = 0; i < P; ++i)
    {
        auto& port = ports[i];
        EXPECT_EQ(port["Symbol"], "p" + std::to_string(i));
        EXPECT_EQ(port["Name"], e.paramNames[size_t(i)]);
        EXPECT_EQ(port["Minimum"], "0.000000") << i;
        EXPECT_EQ(port["Maximum"], "1.000000") << i;
        // lv2info prints values with "%f", so the float default is formatted the same way: 0.5
        // becomes "0.500000".
        snprintf(text, sizeof text, "%f", float(e.paramDefaults[size_t(i)]));
        EXPECT_EQ(port["Default"], text) << i;
        EXPECT_NE(types[i].find("ControlPort"), std::string::npos);
        EXPECT_NE(types[i].find("InputPort"), std::string::npos);
    }
    // Ports follow a fixed order: controls 0..37, audio inputs, audio outputs, the latency output,
    // then the atom event input.
    int n = P;
    for (int c = 0; c < layout.inputs; ++c, ++n)
    {
        EXPECT_NE(types[n].find("AudioPort"), std::string::npos);
        EXPECT_NE(types[n].find("InputPort"), std::string::npos);
    }
    for (int c = 0; c < layout.outputs; ++c, ++n)
    {
        EXPECT_NE(types[n].find("AudioPort"), std::string::npos);
        EXPECT_NE(types[n].find("OutputPort"), std::string::npos);
        EXPECT_EQ(ports[n]["Symbol"], "output_" + std::to_string(c));
    }
    EXPECT_EQ(ports[n]["Symbol"], "latency");
    EXPECT_EQ(ports[n]["Designation"], "http://lv2plug.in/ns/lv2core#latency");
    EXPECT_NE(types[n].find("ControlPort"), std::string::npos);
    EXPECT_NE(types[n].find("OutputPort"), std::string::npos);
    ++n;
    EXPECT_EQ(ports[n]["Symbol"], "lv2_events_in");
    EXPECT_NE(types[n].find("AtomPort"), std::string::npos);
    EXPECT_NE(types[n].find("InputPort"), std::string::npos);

    EXPECT_EQ(presets, std::set<std::string>(e.presetNames.begin(), e.presetNames.end()));
    ASSERT_GE(uiLines.size(), 2u);
    // The line right after "UIs:" is the editor's URI, and the next one is its class.
    EXPECT_EQ(uiLines[0], e.uri("ui"));
    EXPECT_EQ(uiLines[1], "Class:  http://lv2plug.in/ns/extensions/ui#X11UI");
}

INSTANTIATE_TEST_SUITE_P(Layouts, Lv2info, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lv2apply, CorrectsAWavFileInCMajor)
{
    const double rate = 44100.0;
    const Expected& e = Expected::get();
    // C#4 lowered by 30 cents: in C major the nearest note is C4, chromatically it is C#4.
    tessix::test::VoiceSettings voice;
    voice.sampleRate = rate;
    // 261.6256 × 2^(70/1200) ≈ 272.42 Hz.
    voice.startHz = 261.6256 * std::pow(2.0, 70.0 / 1200.0);
    // Two seconds at 44100 Hz gives 88200 samples.
    std::vector<float> input = tessix::test::makeVoice(voice, size_t(rate * 2.0));

    char dir[] = "/tmp/sarvello-lv2apply-XXXXXX";
    // mkdtemp replaces the Xs in place, which is why dir is a writable array and not a literal
    // pointer.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string in = std::string(dir) + "/in.wav";
    ASSERT_TRUE(wavfile::writeFloatMono(in, input, uint32_t(rate)));

    struct Case
    {
        const char* what;
        bool cMajor;
        double expectedHz;
    } cases[] = {{"C major", true, 261.6256}, {"correction off", false, voice.startHz}};
    for (const Case& c : cases)
    {
        std::string out = std::string(dir) + "/out.wav";
        std::vector<std::string> argv = {"lv2apply", "-i", in, "-o", out};
        // Appends "-c pN value"; std::to_string prints the double with six decimals, for example
        // "1.000000".
        auto control = [&argv](int index, double value) {
            argv.insert(argv.end(), {"-c", "p" + std::to_string(index), std::to_string(value)});
        };
        control(sarvello::kParamCorrection, c.cMajor ? 1.0 : 0.0);
        if (c.cMajor)
            for (int k = 0; k < 12; ++k)
                control(sarvello::kParamAllowC + k, e.presetValues[2][size_t(22 + k)]);
        argv.push_back(e.uri("mono"));
        Result r = lv2tools::run(argv, lv2tools::pluginEnvironment(), "", 120000);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        wavfile::Audio audio;
        ASSERT_TRUE(wavfile::read(out, audio)) << c.what;
        EXPECT_EQ(audio.sampleRate, uint32_t(rate));
        // The output must have as many samples as the input.
        ASSERT_EQ(audio.channel0.size(), input.size());
        // Past the latency and the first glide: the second half of the file.
        size_t begin = input.size() / 2;
        double hz = tessix::test::medianFrequency(audio.channel0.data(), begin,
                                                  audio.channel0.size(), rate);
        // C4 and the uncorrected 272.42 Hz lie 70 cents apart, so a 15-cent tolerance tells the
        // two cases apart.
        EXPECT_NEAR(tessix::test::centsBetween(hz, c.expectedHz), 0.0, 15.0)
            << c.what << ": " << hz << " Hz";
        // Both files are removed because rmdir only deletes an empty directory.
        unlink(out.c_str());
    }
    unlink(in.c_str());
    rmdir(dir);
}
