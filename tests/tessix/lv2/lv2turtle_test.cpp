/*
 * Tests the Turtle text helpers used to write LV2 plug-in descriptions: string and IRI escaping,
 * plug-in category classes, number and integer formatting, and the plug-in, UI and vendor-prefix
 * IRIs built from a homepage plus a four-byte identifier. Each helper writes into a String, and
 * the str helper turns that into a std::string for comparison. The URI tests pin that the
 * descriptor URI and the manifest's vendor prefix agree byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tessix/lv2/lv2turtle.h"

using namespace tessix;

namespace {

// A String with no storage may report a null pointer; that case is replaced with an empty literal
// so the std::string constructor always gets a real address.
std::string str(const String& s)
{
    return std::string(s.ptr() == nullptr ? "" : s.ptr(), s.length());
}

// The four identifier bytes appear in every URI as two uppercase hex digits each: 'K' is 0x4B, 'q'
// 0x71, '4' 0x34 and '7' 0x37, giving 4B713437.
const uint8_t kId[4] = {'K', 'q', '4', '7'};

} // namespace

// One input with its expected literal form (quoted, with escapes) and IRI form (in angle brackets,
// with disallowed characters dropped).
struct EscapeCase
{
    std::string in;
    std::string literal;
    std::string iri;
};

class TurtleEscaping : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(TurtleEscaping, LiteralAndIRIForms)
{
    const EscapeCase& c = GetParam();
    // Starts non-empty so the expectations also show that both escapers replace the output rather
    // than append to it.
    String out("previous contents");
    escapeRDFString(c.in.data(), c.in.size(), out);
    EXPECT_EQ(str(out), c.literal);
    escapeRDF_IRI2(c.in.data(), c.in.size(), out);
    EXPECT_EQ(str(out), c.iri);
}

// The literal form backslash-escapes double quote, apostrophe, backslash and \b \t \n \f \r, and
// passes other bytes through unchanged, NUL and 0x7f included. The IRI form drops spaces, double
// quotes, backslash, control bytes below 0x20 and < > ^ ` { | }, but keeps the apostrophe and
// 0x7f.
INSTANTIATE_TEST_SUITE_P(
    Cases, TurtleEscaping,
    ::testing::Values(
        EscapeCase{"", "\"\"", "<>"},
        EscapeCase{"Sarvello 2", "\"Sarvello 2\"", "<Sarvello2>"},
        EscapeCase{"say \"hi\"", "\"say \\\"hi\\\"\"", "<sayhi>"},
        EscapeCase{"it's a\\b", "\"it\\'s a\\\\b\"", "<it'sab>"},
        EscapeCase{"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"", "<>"},
        EscapeCase{"lib sarvello.so", "\"lib sarvello.so\"", "<libsarvello.so>"},
        EscapeCase{"a<b>c^d`e{f|g}h", "\"a<b>c^d`e{f|g}h\"", "<abcdefgh>"},
        EscapeCase{std::string("x\0y\x1f\x7f", 5), std::string("\"x\0y\x1f\x7f\"", 7),
                   "<xy\x7f>"},
        EscapeCase{"https://a.example/p?q=1#f", "\"https://a.example/p?q=1#f\"",
                   "<https://a.example/p?q=1#f>"}));

// Indices 0 to 10 map to one class each, and 13 also maps to the instrument class. -1, 14 and the
// most negative int32 give the empty string, so a caller can append the result unconditionally.
TEST(TurtleCategory, ClassPerCategoryAndNoneOutside)
{
    const struct
    {
        int32_t category;
        const char* suffix;
    } cases[] = {
        {-1, ""},
        {0, ", lv2:AnalyserPlugin"},
        {1, ", lv2:DelayPlugin"},
        {2, ", lv2:DistortionPlugin"},
        {3, ", lv2:DynamicsPlugin"},
        {4, ", lv2:EQPlugin"},
        {5, ", lv2:SpatialPlugin"},
        {6, ", lv2:ModulatorPlugin"},
        {7, ", lv2:PitchPlugin"},
        {8, ", lv2:ReverbPlugin"},
        {9, ", lv2:UtilityPlugin"},
        {10, ", lv2:InstrumentPlugin"},
        {13, ", lv2:InstrumentPlugin"},
        {14, ""},
        {std::numeric_limits<int32_t>::min(), ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(lv2PluginCategory(c.category), c.suffix) << c.category;
}

// Numbers are written like printf's %g with six significant digits: 1/3 gives 0.333333 and 1e-5
// gives 1e-05. NaN and both infinities are written as 0.
TEST(TurtleNumber, GFormAndNonFiniteAsZero)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {1.0 / 3.0, "0.333333"},
        {0.5, "0.5"},
        {1.0, "1"},
        {0.0, "0"},
        {1e-5, "1e-05"},
        {0.7079457843841379, "0.707946"},
        {double(0.291666f), "0.291666"},
        {std::nan(""), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
        {-1.234567e-300, "-1.23457e-300"}, // longer than nine characters, written whole
    };
    for (const auto& c : cases)
    {
        String out;
        appendTurtleNumber(c.value, out);
        EXPECT_EQ(str(out), c.text);
    }
}

// A URI is the homepage, the hex identifier, '#', then a layout name. That name is mono for 1 in
// and 1 out, stereo for 2 in and 2 out, and otherwise inNoutM, as 2 in 1 out gives in2out1. The UI
// URI ends in #ui.
TEST(PluginURIs, LayoutNamesAfterTheVendorPrefix)
{
    const char* home = "https://tavrin.example/sarvello/";
    const struct
    {
        int32_t ins, outs;
        const char* uri;
    } cases[] = {
        {1, 1, "https://tavrin.example/sarvello/4B713437#mono"},
        {2, 2, "https://tavrin.example/sarvello/4B713437#stereo"},
        {2, 1, "https://tavrin.example/sarvello/4B713437#in2out1"},
        {1, 2, "https://tavrin.example/sarvello/4B713437#in1out2"},
        {0, 2, "https://tavrin.example/sarvello/4B713437#in0out2"},
    };
    for (const auto& c : cases)
    {
        String out;
        sprintPluginURI_IO(home, strlen(home), kId, c.ins, c.outs, out);
        EXPECT_EQ(str(out), c.uri);
    }
    String ui;
    sprintUIURI(home, strlen(home), kId, ui);
    EXPECT_EQ(str(ui), "https://tavrin.example/sarvello/4B713437#ui");
}

TEST(PluginURIs, DescriptorURIEqualsTheManifestPrefixPlusName)
{
    // A homepage with characters an IRI cannot hold: the descriptor URI loses them exactly as
    // the manifest's vendor prefix does, so both still name the same plug-in.
    const char* home = "http://bad home/<x>";
    String prefix, uri;
    vendorPrefixIRI(home, strlen(home), kId, prefix);
    sprintPluginURI_IO(home, strlen(home), kId, 2, 2, uri);
    // The space and the angle brackets are dropped as in the IRI escaping above, and the
    // identifier hex and '#' follow directly.
    EXPECT_EQ(str(prefix), "http://badhome/x4B713437#");
    EXPECT_EQ(str(uri), str(prefix) + "stereo");
}

TEST(PluginURIs, LowIdentifierBytesLoseThePaddingBlank)
{
    // Bytes below 0x10 print a single hex digit: 0x01 gives 1 and 0x0F gives F, so the identifier
    // shortens to 171F37.
    const uint8_t id[4] = {0x01, 'q', 0x0F, '7'};
    String prefix;
    vendorPrefixIRI("h/", 2, id, prefix);
    EXPECT_EQ(str(prefix), "h/171F37#");
}

TEST(TurtleIntegers, DecimalForm)
{
    // appendInteger appends to what is already there, so the three values and the separators
    // accumulate in one String; INT32 max writes all ten digits.
    String out;
    appendInteger(0, out);
    out.append(' ');
    appendInteger(-42, out);
    out.append(' ');
    appendInteger(2147483647, out);
    EXPECT_EQ(str(out), "0 -42 2147483647");
}
