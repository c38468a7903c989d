/*
 * Tests check the Turtle manifest text: buildManifest renders a ProbeClient configured by
 * ProbeOptions into a String, and GenerateManifestFromClient returns the same text through a C
 * entry point that measures first and then fills a caller buffer. One test pins the whole text for
 * a mono plugin with two presets. The others check structure: one subject per layout, presets and
 * editor shared by all layouts, port numbering, escaping, plugin class, the optional event output
 * and the optional editor block. Most tests compare fragments built with manifestOf, count and
 * lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessix/lv2/lv2_test_client.h"
#include "tessix/lv2/lv2entry.h"
#include "tessix/lv2/lv2manifest.h"

using namespace tessix;
using namespace lv2test;

Client* tessix::createPluginClient() noexcept
{
    return mallocNew<ProbeClient>();
}

namespace {

// The binary name is passed with its strlen length, so no terminator is part of it.
std::string manifestOf(const ProbeOptions& options, const char* binary = "libprobe.so")
{
    ProbeClient client(options);
    String out;
    buildManifest(client, binary, strlen(binary), out);
    return std::string(out.ptr(), out.length());
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // Each search restarts one byte after the last match, so overlapping matches count; "aa" in
    // "aaa" counts 2.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    // Only text ending in a line feed becomes a line; any unterminated tail is dropped and caught
    // by the check below.
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start))
    {
        result.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
    return result;
}

} // namespace

TEST(LV2Manifest, WholeTextOfAMonoPlugin)
{
    ProbeOptions o;
    // A single one-in-one-out layout gives the vendor:mono subject only.
    o.layouts = {{1, 1}};
    o.numPresets = 2;
    // Ports run 0 to 3 for the controls, 4 audio in, 5 audio out, 6 latency, 7 events in. The
    // input symbol carries its port index (input_4) while the output carries its output number
    // (output_0). Preset 0 is labelled Default and holds the control defaults; preset 1 differs in
    // p0 (0.25) and p2 (0). A quote inside a name is written as \".
    const char* expected =
        "@prefix lv2:  <http://lv2plug.in/ns/lv2core#>.\n"
        "@prefix atom: <http://lv2plug.in/ns/ext/atom#>.\n"
        "@prefix doap: <http://usefulinc.com/ns/doap#>.\n"
        "@prefix foaf: <http://xmlns.com/foaf/0.1/>.\n"
        "@prefix rdf:  <http://www.w3.org/1999/02/22-rdf-syntax-ns#>.\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#>.\n"
        "@prefix urid: <http://lv2plug.in/ns/ext/urid#>.\n"
        "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#>.\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#>.\n"
        "@prefix opts: <http://lv2plug.in/ns/ext/options#>.\n"
        "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#>.\n"
        "@prefix vendor: <https://probe.example/fx/50726231#>.\n"
        "\n"
        "vendor:mono\n"
        "    a lv2:Plugin, lv2:PitchPlugin ;\n"
        "    lv2:binary <libprobe.so> ;\n"
        "    doap:name \"Probe\" ;\n"
        "    doap:maintainer [ foaf:name \"Probe Vendor\" ] ;\n"
        "    lv2:requiredFeature opts:options ,\n"
        "                        urid:map ;\n"
        "    ui:ui vendor:ui;\n"
        "    lv2:port\n"
        "    [\n"
        "        a lv2:InputPort , lv2:ControlPort ;\n"
        "        lv2:index 0 ;\n"
        "        lv2:symbol \"p0\" ;\n"
        "        lv2:name \"Gain\" ;\n"
        "        lv2:default 0.5 ;\n"
        "        lv2:minimum 0.0 ;\n"
        "        lv2:maximum 1.0 ;\n"
        "    ] ,\n"
        "    [\n"
        "        a lv2:InputPort , lv2:ControlPort ;\n"
        "        lv2:index 1 ;\n"
        "        lv2:symbol \"p1\" ;\n"
        "        lv2:name \"Third\" ;\n"
        "        lv2:default 0.333333 ;\n"
        "        lv2:minimum 0.0 ;\n"
        "        lv2:maximum 1.0 ;\n"
        "    ] ,\n"
        "    [\n"
        "        a lv2:InputPort , lv2:ControlPort ;\n"
        "        lv2:index 2 ;\n"
        "        lv2:symbol \"p2\" ;\n"
        "        lv2:name \"Switch\" ;\n"
        "        lv2:default 1 ;\n"
        "        lv2:minimum 0.0 ;\n"
        "        lv2:maximum 1.0 ;\n"
        "    ] ,\n"
        "    [\n"
        "        a lv2:InputPort , lv2:ControlPort ;\n"
        "        lv2:index 3 ;\n"
        "        lv2:symbol \"p3\" ;\n"
        "        lv2:name \"Say \\\"hi\\\"\" ;\n"
        "        lv2:default 0 ;\n"
        "        lv2:minimum 0.0 ;\n"
        "        lv2:maximum 1.0 ;\n"
        "    ] ,\n"
        "    [\n"
        "        a lv2:AudioPort , lv2:InputPort ;\n"
        "        lv2:index 4;\n"
        "        lv2:symbol \"input_4\" ;\n"
        "        lv2:name \"Input4\" ;\n"
        "    ] ,\n"
        "    [\n"
        "        a lv2:AudioPort , lv2:OutputPort ;\n"
        "        lv2:index 5;\n"
        "        lv2:symbol \"output_0\" ;\n"
        "        lv2:name \"Output0\" ;\n"
        "    ] ,\n"
        "    [\n"
        "        a lv2:ControlPort , lv2:OutputPort ;\n"
        "        lv2:index 6;\n"
        "        lv2:designation lv2:latency ;\n"
        "        lv2:symbol \"latency\" ;\n"
        "        lv2:name \"Latency\" ;\n"
        "        lv2:portProperty lv2:reportsLatency, lv2:connectionOptional, "
        "pprops:notOnGUI ;\n"
        "    ] ,\n"
        "    [\n"
        "        a lv2:InputPort, atom:AtomPort ;\n"
        "        atom:bufferType atom:Sequence ;\n"
        "        lv2:portProperty lv2:connectionOptional ;\n"
        "        atom:supports <http://lv2plug.in/ns/ext/midi#MidiEvent> ;\n"
        "        atom:supports <http://lv2plug.in/ns/ext/time#Position> ;\n"
        "        lv2:designation lv2:control ;\n"
        "        lv2:index 7;\n"
        "        lv2:symbol \"lv2_events_in\" ;\n"
        "        lv2:name \"Events Input\"\n"
        "    ] .\n"
        "\n"
        "vendor:preset0\n"
        "        a pset:Preset ;\n"
        "        rdfs:label \"Default\" ;\n"
        "        lv2:port [\n"
        "            lv2:symbol \"p0\"; pset:value 0.5 \n"
        "        ] , [\n"
        "            lv2:symbol \"p1\"; pset:value 0.333333 \n"
        "        ] , [\n"
        "            lv2:symbol \"p2\"; pset:value 1 \n"
        "        ] , [\n"
        "            lv2:symbol \"p3\"; pset:value 0 \n"
        "        ] ;\n"
        "        lv2:appliesTo vendor:mono . \n"
        "\n"
        "vendor:preset1\n"
        "        a pset:Preset ;\n"
        "        rdfs:label \"Preset 1\" ;\n"
        "        lv2:port [\n"
        "            lv2:symbol \"p0\"; pset:value 0.25 \n"
        "        ] , [\n"
        "            lv2:symbol \"p1\"; pset:value 0.333333 \n"
        "        ] , [\n"
        "            lv2:symbol \"p2\"; pset:value 0 \n"
        "        ] , [\n"
        "            lv2:symbol \"p3\"; pset:value 0 \n"
        "        ] ;\n"
        "        lv2:appliesTo vendor:mono . \n"
        "\n"
        "vendor:ui\n"
        "    a ui:X11UI;\n"
        "    lv2:optionalFeature ui:noUserResize ,\n"
        "                        ui:resize ,\n"
        "                        ui:touch ;\n"
        "    lv2:requiredFeature opts:options ,\n"
        "                        urid:map ,\n"
        "                        <http://lv2plug.in/ns/ext/instance-access> ;\n"
        "    ui:binary <libprobe.so> .\n";
    EXPECT_EQ(manifestOf(o), expected);
}

TEST(LV2Manifest, FourLayoutsShareOnePresetListAndUI)
{
    // Default options give four layouts and two presets.
    std::string text = manifestOf(ProbeOptions{});
    auto all = lines(text);
    size_t prefixes = 0;
    while (prefixes < all.size() && all[prefixes].rfind("@prefix", 0) == 0)
        ++prefixes;
    // Twelve prefix lines appear when no event output adds the rsz prefix.
    EXPECT_EQ(prefixes, 12u) << "eleven vocabularies and the vendor";
    EXPECT_EQ(count(text, "rsz"), 0u);
    for (const char* subject : {"\nvendor:mono\n", "\nvendor:in2out1\n", "\nvendor:in1out2\n",
                                "\nvendor:stereo\n"})
        EXPECT_EQ(count(text, subject), 1u) << subject;
    // Two matches mean each of the two presets lists all four layouts in a single appliesTo.
    EXPECT_EQ(count(text, "lv2:appliesTo vendor:mono , vendor:in2out1 , vendor:in1out2 , "
                          "vendor:stereo . \n"),
              2u);
    // Each of the four layouts repeats every control port.
    EXPECT_EQ(count(text, "a lv2:InputPort , lv2:ControlPort ;"), 4u * kNumProbeParams);
    EXPECT_EQ(count(text, "lv2:designation lv2:latency"), 4u);
    EXPECT_EQ(count(text, "\"lv2_events_in\""), 4u);
    EXPECT_EQ(count(text, "Events Output"), 0u);
    // Port indices follow the binding's numbering: (2, 1) has inputs 4 and 5, output 6,
    // latency 7 and events 8.
    EXPECT_EQ(count(text, "\"input_5\""), 2u);
    EXPECT_EQ(count(text, "\"output_1\""), 2u);
    // The first and last match are the same, so the editor block appears once, and it follows the
    // last preset.
    EXPECT_EQ(text.rfind("\nvendor:ui\n"), text.find("\nvendor:ui\n"));
    EXPECT_GT(text.find("\nvendor:ui\n"), text.rfind("vendor:preset"));
}

TEST(LV2Manifest, SendingMidiAddsTheResizePrefixAndAnEventOutput)
{
    ProbeOptions o;
    o.sendsMIDI = true;
    o.layouts = {{2, 2}};
    std::string text = manifestOf(o);
    // The resize-port prefix goes between opts and pprops, giving thirteen prefix lines.
    EXPECT_NE(text.find("@prefix opts: <http://lv2plug.in/ns/ext/options#>.\n"
                        "@prefix rsz:  <http://lv2plug.in/ns/ext/resize-port#>.\n"
                        "@prefix pprops: "),
              std::string::npos);
    EXPECT_NE(text.find("        lv2:name \"Events Input\"\n"
                        "    ] ,\n"
                        "    [\n"
                        "        a lv2:OutputPort, atom:AtomPort ;\n"),
              std::string::npos);
    // With two inputs and two outputs the controls take 0 to 3, audio 4 to 7, latency 8 and events
    // in 9, leaving index 10 for the event output.
    EXPECT_NE(text.find("        lv2:index 10;\n"
                        "        lv2:symbol \"lv2_events_out\" ;\n"
                        "        lv2:name \"Events Output\" ;\n"
                        "        rsz:minimumSize 2048 ;\n"
                        "    ] .\n"),
              std::string::npos);
}

TEST(LV2Manifest, TextsAreEscapedNotRejected)
{
    ProbeOptions o;
    // Quotes, a tab, an apostrophe and a backslash must be escaped rather than cause a refusal.
    o.pluginName = "The \"Best\"\tOne";
    o.vendorName = "O'Brien \\ Sons";
    // The space in this homepage is dropped from the vendor prefix, giving a/b with no space in
    // between.
    o.homepage = "https://x.example/a b/";
    o.layouts = {{1, 1}};
    o.numPresets = 1;
    // The space in the binary name is dropped as well, giving libprobe.so.
    std::string text = manifestOf(o, "lib probe.so");
    EXPECT_NE(text.find("    doap:name \"The \\\"Best\\\"\\tOne\" ;\n"), std::string::npos);
    EXPECT_NE(text.find("[ foaf:name \"O\\'Brien \\\\ Sons\" ]"), std::string::npos);
    EXPECT_NE(text.find("    lv2:binary <libprobe.so> ;\n"), std::string::npos);
    EXPECT_NE(text.find("@prefix vendor: <https://x.example/ab/50726231#>.\n"), std::string::npos);
}

TEST(LV2Manifest, CategoryOutsideTheListGivesAPlainPlugin)
{
    ProbeOptions o;
    // Category value 14 lies outside the known list, so only lv2:Plugin is written as the class.
    o.category = PluginCategory(14);
    o.layouts = {{1, 1}};
    EXPECT_NE(manifestOf(o).find("\n    a lv2:Plugin ;\n"), std::string::npos);
    o.category = PluginCategory::instrumentOther;
    EXPECT_NE(manifestOf(o).find("\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n"),
              std::string::npos);
}

TEST(LV2Manifest, NonAutomatableParametersAreMarked)
{
    ProbeOptions o;
    // Only the last control gets the marker, written after its maximum and just before the audio
    // input port.
    o.lastParamNotAutomatable = true;
    o.layouts = {{1, 1}};
    std::string text = manifestOf(o);
    EXPECT_EQ(count(text, "lv2:portProperty <http://kxstudio.sf.net/ns/lv2ext/props#NonAutomable>"),
              1u);
    EXPECT_NE(text.find("        lv2:maximum 1.0 ;\n"
                        "        lv2:portProperty "
                        "<http://kxstudio.sf.net/ns/lv2ext/props#NonAutomable> ;\n"
                        "    ] ,\n"
                        "    [\n"
                        "        a lv2:AudioPort"),
              std::string::npos);
}

TEST(LV2Manifest, NoEditorMeansNoUIBlockOrLink)
{
    ProbeOptions o;
    // Without an editor there is no ui:ui link, no vendor:ui block and no X11UI type.
    o.hasGUI = false;
    std::string text = manifestOf(o);
    EXPECT_EQ(count(text, "ui:ui"), 0u);
    EXPECT_EQ(count(text, "vendor:ui"), 0u);
    EXPECT_EQ(count(text, "X11UI"), 0u);
}

TEST(GenerateManifest, MeasureThenFillWithoutTerminator)
{
    // Only 11 bytes are passed, so the trailing XXXX must not be read and no terminator is needed.
    const char name[] = "libprobe.soXXXX"; // only the first 11 bytes are the name
    // A null buffer of length 0 only measures and returns the full size.
    int32_t length = GenerateManifestFromClient(nullptr, 0, name, 11);
    ASSERT_GT(length, 1000);
    // The reference built from factoryOptions must equal what the entry point produces from the
    // client that createPluginClient returns.
    std::string reference = manifestOf(factoryOptions, "libprobe.so");
    EXPECT_EQ(size_t(length), reference.size());

    // The 16 extra sentinel bytes reveal a terminator or any other write past the given length.
    std::vector<char> buffer(size_t(length) + 16, '#');
    EXPECT_EQ(GenerateManifestFromClient(buffer.data(), length, name, 11), length);
    EXPECT_EQ(std::string(buffer.data(), size_t(length)), reference);
    for (size_t i = size_t(length); i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], '#') << "written past the given length at " << i;
}

TEST(GenerateManifest, ShortBuffersAndBadLengths)
{
    const char* name = "libprobe.so";
    int32_t length = GenerateManifestFromClient(nullptr, 0, name, 11);
    std::string reference = manifestOf(factoryOptions, "libprobe.so");

    // A positive length shorter than the text writes exactly that many leading bytes; zero and
    // negative lengths write nothing; the full size is returned in every case.
    const struct
    {
        int32_t given;
        size_t written;
    } cases[] = {{10, 10}, {1, 1}, {0, 0}, {-1, 0}, {-2147483647 - 1, 0}};
    for (const auto& c : cases)
    {
        std::vector<char> buffer(64, '#');
        EXPECT_EQ(GenerateManifestFromClient(buffer.data(), c.given, name, 11), length) << c.given;
        EXPECT_EQ(std::string(buffer.data(), c.written), reference.substr(0, c.written));
        for (size_t i = c.written; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '#') << c.given;
    }

    // A missing or negative-length name is an empty one.
    std::string noName = manifestOf(factoryOptions, "");
    EXPECT_NE(noName.find("lv2:binary <> ;"), std::string::npos);
    // A null name pointer, a negative name length and a zero name length all give the text with an
    // empty binary name.
    EXPECT_EQ(GenerateManifestFromClient(nullptr, 0, nullptr, 11), int32_t(noName.size()));
    EXPECT_EQ(GenerateManifestFromClient(nullptr, 0, name, -5), int32_t(noName.size()));
    // A null buffer with a nonzero length still only returns the size.
    EXPECT_EQ(GenerateManifestFromClient(nullptr, 100, name, 0), int32_t(noName.size()));
}
