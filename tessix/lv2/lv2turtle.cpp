/*
 * Produces the Turtle text pieces that the LV2 manifest and descriptors share: quoted string
 * literals, IRI references with forbidden bytes removed, class suffixes, numbers and the plug-in
 * and editor URIs. Every plug-in URI is built the same way. `vendorPrefixIRI` empties the output
 * and writes the filtered homepage and identifier, and then the layout name or "ui" is appended,
 * so the emptying step must come first.
 */
#include "tessix/lv2/lv2turtle.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessix {

namespace {

// Bytes from 0x80 up are kept, so the multi-byte UTF-8 sequences of a non-ASCII homepage pass
// through whole. Only space, control bytes and the listed ASCII characters are dropped.
bool droppedFromIRI(unsigned char c) noexcept
{
    if (c <= 0x20)
        return true;
    switch (c)
    {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

} // namespace

void escapeRDFString(const char* text, size_t length, String& out) noexcept
{
    out.clear();
    out.append('"');
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        char escaped = 0;
        // Only the eight listed characters get an escape, and any other byte is copied as it is,
        // control bytes included. For example, text `a"b` becomes `"a\"b"`.
        switch (c)
        {
        case '\b': escaped = 'b'; break;
        case '\t': escaped = 't'; break;
        case '\n': escaped = 'n'; break;
        case '\f': escaped = 'f'; break;
        case '\r': escaped = 'r'; break;
        case '"': escaped = '"'; break;
        case '\'': escaped = '\''; break;
        case '\\': escaped = '\\'; break;
        default: break;
        }
        if (escaped != 0)
        {
            out.append('\\');
            out.append(escaped);
        }
        else
        {
            out.append(c);
        }
    }
    out.append('"');
}

void appendIRISafe(const char* text, size_t length, String& out) noexcept
{
    for (size_t i = 0; i < length; ++i)
        if (!droppedFromIRI(static_cast<unsigned char>(text[i])))
            out.append(text[i]);
}

void escapeRDF_IRI2(const char* text, size_t length, String& out) noexcept
{
    out.clear();
    out.append('<');
    appendIRISafe(text, length, out);
    out.append('>');
}

const char* lv2PluginCategory(int32_t category) noexcept
{
    static const char* const kClasses[] = {
        ", lv2:AnalyserPlugin", ", lv2:DelayPlugin",    ", lv2:DistortionPlugin",
        ", lv2:DynamicsPlugin", ", lv2:EQPlugin",       ", lv2:SpatialPlugin",
        ", lv2:ModulatorPlugin", ", lv2:PitchPlugin",   ", lv2:ReverbPlugin",
        ", lv2:UtilityPlugin",  ", lv2:InstrumentPlugin", ", lv2:InstrumentPlugin",
        ", lv2:InstrumentPlugin", ", lv2:InstrumentPlugin",
    };
    // Categories 10 to 13 all map to the instrument class. Negative values and values of 14 or
    // more return an empty string instead of reading past the table.
    if (category < 0 || category >= int32_t(sizeof kClasses / sizeof kClasses[0]))
        return "";
    return kClasses[category];
}

void appendTurtleNumber(double value, String& out) noexcept
{
    // Example: 0.1 prints as "0.1" and 1e20 as "1e+20", while NaN and the infinities print as "0".
    if (!std::isfinite(value))
        value = 0.0;
    // "%g" keeps six significant digits, at most "-1.23457e-308": 14 characters.
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%g", value);
    out.append(buffer);
}

void appendInteger(int64_t value, String& out) noexcept
{
    // 24 bytes hold the longest int64 text, "-9223372036854775808" (20 characters), plus its
    // terminator.
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    out.append(buffer);
}

void vendorPrefixIRI(const char* homepage, size_t homepageLength, const uint8_t uniqueID[4],
                     String& out) noexcept
{
    out.clear();
    appendIRISafe(homepage, homepageLength, out);
    // "%2X" pads a byte below 0x10 with a blank, which the IRI then loses; identifiers are
    // printable ASCII, so each byte gives two digits.
    char hex[16];
    snprintf(hex, sizeof hex, "%2X%2X%2X%2X#", uniqueID[0], uniqueID[1], uniqueID[2],
             uniqueID[3]);
    appendIRISafe(hex, strlen(hex), out);
}

void appendLayoutName(int32_t numInputs, int32_t numOutputs, String& out) noexcept
{
    if (numInputs == 1 && numOutputs == 1)
    {
        out.append("mono");
    }
    else if (numInputs == 2 && numOutputs == 2)
    {
        out.append("stereo");
    }
    else
    {
        char buffer[40];
        // Example: 1 input and 2 outputs give "in1out2". Digits and minus signs survive the IRI
        // filter, and the longest possible text, with two minimal int32 values, is 27 characters.
        snprintf(buffer, sizeof buffer, "in%dout%d", numInputs, numOutputs);
        appendIRISafe(buffer, strlen(buffer), out);
    }
}

void sprintPluginURI_IO(const char* homepage, size_t homepageLength, const uint8_t uniqueID[4],
                        int32_t numInputs, int32_t numOutputs, String& out) noexcept
{
    // The prefix must be written first, since `vendorPrefixIRI` empties `out` before it writes.
    vendorPrefixIRI(homepage, homepageLength, uniqueID, out);
    appendLayoutName(numInputs, numOutputs, out);
}

void sprintUIURI(const char* homepage, size_t homepageLength, const uint8_t uniqueID[4],
                 String& out) noexcept
{
    vendorPrefixIRI(homepage, homepageLength, uniqueID, out);
    out.append("ui");
}

} // namespace tessix
