/*
 * Writes the plug-in's Turtle manifest: prefixes, then one plug-in subject per legal channel
 * layout with its port list, then the preset bank, then the editor's UI block.
 * `GenerateManifestFromClient` makes a temporary client, has `buildManifest` write into a String,
 * destroys the client and copies as much as fits into the caller's buffer. `buildManifest` calls
 * `buildParamPortConfiguration` once per layout, which takes every port index from
 * `LV2PortLayout`, the same numbering type an `LV2Client` exposes through `ports()`. The small
 * helpers each append one fragment and leave closing the surrounding Turtle statement or bracket
 * to their caller.
 */
#include "tessix/lv2/lv2manifest.h"

#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"
#include "tessix/lv2/lv2client.h"
#include "tessix/lv2/lv2entry.h"
#include "tessix/lv2/lv2ports.h"
#include "tessix/lv2/lv2turtle.h"

namespace tessix {

namespace {

// Vocabularies that the LV2 headers do not define.
constexpr const char* kDoapPrefix = "http://usefulinc.com/ns/doap#";
constexpr const char* kFoafPrefix = "http://xmlns.com/foaf/0.1/";
constexpr const char* kRdfPrefix = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kRdfsPrefix = "http://www.w3.org/2000/01/rdf-schema#";
// Port property written for each parameter that the client reports as not automatable.
constexpr const char* kNonAutomable = "http://kxstudio.sf.net/ns/lv2ext/props#NonAutomable";

void line(String& out, const char* text)
{
    out.append(text);
    out.append('\n');
}

// The name carries its colon and padding, e.g. "lv2:  ", so the IRIs of all prefix lines start in
// the same column.
void prefix(String& out, const char* name, const char* iri)
{
    out.append("@prefix ");
    out.append(name);
    out.append('<');
    out.append(iri);
    out.append(">.\n");
}

/// "p" + index, in double quotes.
void appendParamSymbol(int index, String& out)
{
    // Parameter ports and preset entries both name a port this way, so a preset value reaches the
    // right port; index 3 gives "p3" with its quotes.
    out.append("\"p");
    appendInteger(index, out);
    out.append('"');
}

void appendIndexLine(uint32_t index, String& out)
{
    out.append("        lv2:index ");
    appendInteger(index, out);
    out.append(";\n");
}

// The subject name is used both for the plug-in's own statement and in the presets' appliesTo
// list, so both must come from here.
void subjectName(const LegalIO& io, String& out)
{
    out.append("vendor:");
    appendLayoutName(io.numInputs, io.numOutputs, out);
}

// The parameter at position i sits at port index i and has a normalized range of 0 to 1; its
// default is the parameter's normalized value at the moment the manifest is written. `escaped` is
// scratch shared with the caller.
void parameterPort(Parameter& p, int i, String& escaped, String& out)
{
    line(out, "        a lv2:InputPort , lv2:ControlPort ;");
    out.append("        lv2:index ");
    appendInteger(i, out);
    out.append(" ;\n        lv2:symbol ");
    appendParamSymbol(i, out);
    out.append(" ;\n        lv2:name ");
    // A null name is written as an empty string.
    const char* name = p.name() != nullptr ? p.name() : "";
    escapeRDFString(name, strlen(name), escaped);
    out.append(escaped);
    out.append(" ;\n        lv2:default ");
    appendTurtleNumber(p.getNormalized(), out);
    out.append(" ;\n");
    line(out, "        lv2:minimum 0.0 ;");
    line(out, "        lv2:maximum 1.0 ;");
    if (!p.isAutomatable())
    {
        out.append("        lv2:portProperty <");
        out.append(kNonAutomable);
        out.append("> ;\n");
    }
}

// An input at port index 5 is named "input_5" / "Input5", while an output is named after its
// channel: the output on channel 0 is "output_0" / "Output0" whatever its port index.
void audioPort(bool input, uint32_t index, uint32_t channel, String& out)
{
    line(out, input ? "        a lv2:AudioPort , lv2:InputPort ;"
                    : "        a lv2:AudioPort , lv2:OutputPort ;");
    appendIndexLine(index, out);
    // Inputs are numbered by their port index, outputs by their channel.
    uint32_t number = input ? index : channel;
    out.append(input ? "        lv2:symbol \"input_" : "        lv2:symbol \"output_");
    appendInteger(number, out);
    out.append(input ? "\" ;\n        lv2:name \"Input" : "\" ;\n        lv2:name \"Output");
    appendInteger(number, out);
    out.append("\" ;\n");
}

// The output carrying `latencyInSamples`; connectionOptional lets a host leave it unconnected, and
// notOnGUI keeps it off generic host panels.
void latencyPort(uint32_t index, String& out)
{
    line(out, "        a lv2:ControlPort , lv2:OutputPort ;");
    appendIndexLine(index, out);
    line(out, "        lv2:designation lv2:latency ;");
    line(out, "        lv2:symbol \"latency\" ;");
    line(out, "        lv2:name \"Latency\" ;");
    line(out, "        lv2:portProperty lv2:reportsLatency, lv2:connectionOptional, "
              "pprops:notOnGUI ;");
}

// Always written, even without MIDI, because it also carries time:Position; MIDI support is
// declared only when `receivesMIDI` is set. The last line has no separator, since the caller
// follows with "] ," or "] .".
void eventInputPort(uint32_t index, bool receivesMIDI, String& out)
{
    line(out, "        a lv2:InputPort, atom:AtomPort ;");
    line(out, "        atom:bufferType atom:Sequence ;");
    line(out, "        lv2:portProperty lv2:connectionOptional ;");
    if (receivesMIDI)
        line(out, "        atom:supports <" LV2_MIDI__MidiEvent "> ;");
    line(out, "        atom:supports <" LV2_TIME__Position "> ;");
    line(out, "        lv2:designation lv2:control ;");
    appendIndexLine(index, out);
    line(out, "        lv2:symbol \"lv2_events_in\" ;");
    line(out, "        lv2:name \"Events Input\"");
}

// Declares a minimum buffer of 2048 bytes through the resize-port vocabulary, whose rsz prefix
// `buildManifest` writes only when the plug-in sends MIDI.
void eventOutputPort(uint32_t index, String& out)
{
    line(out, "        a lv2:OutputPort, atom:AtomPort ;");
    line(out, "        atom:bufferType atom:Sequence ;");
    line(out, "        lv2:portProperty lv2:connectionOptional ;");
    line(out, "        atom:supports <" LV2_MIDI__MidiEvent "> ;");
    line(out, "        lv2:designation lv2:control ;");
    appendIndexLine(index, out);
    line(out, "        lv2:symbol \"lv2_events_out\" ;");
    line(out, "        lv2:name \"Events Output\" ;");
    line(out, "        rsz:minimumSize 2048 ;");
}

// A null preset writes nothing, but the other presets keep their own indexes, so "vendor:presetK"
// numbers can have gaps.
void presetBlock(PresetBank& bank, int k, int numParams, const String& appliesTo,
                 String& escaped, String& out)
{
    Preset* preset = bank.preset(k);
    if (preset == nullptr)
        return;
    out.append("\nvendor:preset");
    appendInteger(k, out);
    out.append('\n');
    line(out, "        a pset:Preset ;");
    out.append("        rdfs:label ");
    const char* name = preset->name() != nullptr ? preset->name() : "";
    escapeRDFString(name, strlen(name), escaped);
    out.append(escaped);
    out.append(" ;\n");
    // Only values that have a port; a preset without any writes no port list.
    int count = preset->numValues() < numParams ? preset->numValues() : numParams;
    if (count > 0)
    {
        line(out, "        lv2:port [");
        for (int j = 0; j < count; ++j)
        {
            out.append("            lv2:symbol ");
            appendParamSymbol(j, out);
            out.append("; pset:value ");
            appendTurtleNumber(double(preset->values()[j]), out);
            out.append(" \n");
            // Blank nodes are separated by "] , [", and the last one closes with "] ;" before
            // appliesTo.
            line(out, j + 1 < count ? "        ] , [" : "        ] ;");
        }
    }
    // `appliesTo` lists every layout's subject, so each preset applies to every layout.
    out.append("        lv2:appliesTo ");
    out.append(appliesTo);
    out.append(" . \n");
}

// The UI requires instance-access because the UI entry point finds the plug-in instance through
// that feature.
void uiBlock(const String& binary, String& out)
{
    out.append("\nvendor:ui\n");
    line(out, "    a ui:X11UI;");
    line(out, "    lv2:optionalFeature ui:noUserResize ,");
    line(out, "                        ui:resize ,");
    line(out, "                        ui:touch ;");
    line(out, "    lv2:requiredFeature opts:options ,");
    line(out, "                        urid:map ,");
    line(out, "                        <" LV2_INSTANCE_ACCESS_URI "> ;");
    out.append("    ui:binary ");
    out.append(binary);
    out.append(" .\n");
}

} // namespace

// Clears `out` first, so a single String can be reused for every layout. Negative channel counts
// count as zero. Ports come in the order parameters, audio inputs, audio outputs, optional
// latency, event input, optional event output; every bracket but the last is followed by ",", and
// the final "] ." closes the plug-in's statement.
void buildParamPortConfiguration(Client& client, const LegalIO& layout, bool receivesMIDI,
                                 bool sendsMIDI, String& out) noexcept
{
    out.clear();
    LV2PortLayout ports;
    ports.numParams = uint32_t(client.numParams());
    ports.numInputs = uint32_t(layout.numInputs > 0 ? layout.numInputs : 0);
    ports.numOutputs = uint32_t(layout.numOutputs > 0 ? layout.numOutputs : 0);

    String escaped;
    line(out, "    lv2:port");
    for (uint32_t i = 0; i < ports.numParams; ++i)
    {
        line(out, "    [");
        parameterPort(*client.param(int(i)), int(i), escaped, out);
        line(out, "    ] ,");
    }
    for (uint32_t c = 0; c < ports.numInputs; ++c)
    {
        line(out, "    [");
        audioPort(true, ports.firstInput() + c, c, out);
        line(out, "    ] ,");
    }
    for (uint32_t c = 0; c < ports.numOutputs; ++c)
    {
        line(out, "    [");
        audioPort(false, ports.firstOutput() + c, c, out);
        line(out, "    ] ,");
    }
    // Whether the layout has a latency port is decided by `LV2PortLayout`, as is its index.
    if (ports.hasLatencyPort())
    {
        line(out, "    [");
        latencyPort(ports.latencyPort(), out);
        line(out, "    ] ,");
    }
    line(out, "    [");
    eventInputPort(ports.eventInputPort(), receivesMIDI, out);
    // The event input's bracket stays open until this point, so the separator between it and the
    // event output is written here.
    if (sendsMIDI)
    {
        line(out, "    ] ,");
        line(out, "    [");
        eventOutputPort(ports.eventOutputPort(), out);
    }
    line(out, "    ] .");
}

void buildManifest(Client& client, const char* binaryFileName, size_t length,
                   String& out) noexcept
{
    out.clear();
    const PluginInfo& info = client.info();

    String vendorIRI, escaped;
    const char* home = info.pluginHomepage != nullptr ? info.pluginHomepage : "";
    // The vendor IRI is built from the homepage and the unique ID, then escaped a second time as
    // an IRI for the prefix line.
    vendorPrefixIRI(home, strlen(home), reinterpret_cast<const uint8_t*>(info.pluginUniqueID),
                    escaped);
    escapeRDF_IRI2(escaped.ptr(), escaped.length(), vendorIRI);

    prefix(out, "lv2:  ", LV2_CORE_PREFIX);
    prefix(out, "atom: ", LV2_ATOM_PREFIX);
    prefix(out, "doap: ", kDoapPrefix);
    prefix(out, "foaf: ", kFoafPrefix);
    prefix(out, "rdf:  ", kRdfPrefix);
    prefix(out, "rdfs: ", kRdfsPrefix);
    prefix(out, "urid: ", LV2_URID_PREFIX);
    prefix(out, "ui:   ", LV2_UI_PREFIX);
    prefix(out, "pset: ", LV2_PRESETS_PREFIX);
    prefix(out, "opts: ", LV2_OPTIONS_PREFIX);
    // rsz is used only by the event output port, which exists only when the plug-in sends MIDI.
    if (info.sendsMIDI)
        prefix(out, "rsz:  ", LV2_RESIZE_PORT_PREFIX);
    prefix(out, "pprops: ", LV2_PORT_PROPS_PREFIX);
    out.append("@prefix vendor: ");
    out.append(vendorIRI);
    out.append(".\n\n");

    const char* category = lv2PluginCategory(int32_t(info.category));
    String binary, pluginName, vendorName, portList;
    // A null file name is escaped as an empty one.
    escapeRDF_IRI2(binaryFileName != nullptr ? binaryFileName : "",
                   binaryFileName != nullptr ? length : 0, binary);
    const char* name = info.pluginName != nullptr ? info.pluginName : "";
    escapeRDFString(name, strlen(name), pluginName);
    const char* vendor = info.vendorName != nullptr ? info.vendorName : "";
    escapeRDFString(vendor, strlen(vendor), vendorName);

    String appliesTo;
    const int numLayouts = client.numLegalIOs();
    // Each layout becomes its own plug-in subject with the same binary, name and maintainer;
    // `appliesTo` collects the subjects, e.g. "vendor:A , vendor:B".
    for (int i = 0; i < numLayouts; ++i)
    {
        const LegalIO& io = client.legalIOs()[i];
        subjectName(io, out);
        out.append('\n');
        if (i > 0)
            appliesTo.append(" , ");
        subjectName(io, appliesTo);

        out.append("    a lv2:Plugin");
        out.append(category);
        out.append(" ;\n    lv2:binary ");
        out.append(binary);
        out.append(" ;\n    doap:name ");
        out.append(pluginName);
        out.append(" ;\n    doap:maintainer [ foaf:name ");
        out.append(vendorName);
        out.append(" ] ;\n");
        line(out, "    lv2:requiredFeature opts:options ,");
        line(out, "                        urid:map ;");
        if (info.hasGUI)
            line(out, "    ui:ui vendor:ui;");
        // `portList` is cleared and rewritten by each call.
        buildParamPortConfiguration(client, io, info.receivesMIDI, info.sendsMIDI, portList);
        out.append(portList);
    }

    // Presets are written after all plug-in subjects, once `appliesTo` holds every layout.
    PresetBank& bank = client.presetBank();
    for (int k = 0; k < bank.numPresets(); ++k)
        presetBlock(bank, k, client.numParams(), appliesTo, escaped, out);

    if (info.hasGUI)
        uiBlock(binary, out);
}

} // namespace tessix

// Returns the full length even when the buffer is too small, so a caller can measure with a null
// buffer, allocate, then call again. With a 1000-byte manifest and a 256-byte buffer, 256 bytes
// are copied and 1000 is returned. No terminating zero is written.
extern "C" int32_t GenerateManifestFromClient(char* buffer, int32_t bufferLength,
                                              const char* binaryFileName,
                                              int32_t binaryFileNameLength)
{
    using namespace tessix;
    size_t nameLength = binaryFileName != nullptr && binaryFileNameLength > 0
                            ? size_t(binaryFileNameLength)
                            : 0;
    size_t capacity = buffer != nullptr && bufferLength > 0 ? size_t(bufferLength) : 0;

    Client* client = createPluginClient();
    if (client == nullptr)
        return 0;
    String manifest;
    // With length 0 an empty name is passed, so a null pointer never reaches `buildManifest`.
    buildManifest(*client, nameLength > 0 ? binaryFileName : "", nameLength, manifest);
    destroyFree(client);

    size_t length = manifest.length();
    if (capacity > 0)
        memcpy(buffer, manifest.ptr(), length < capacity ? length : capacity);
    // A manifest longer than INT32_MAX bytes reports INT32_MAX.
    return length > size_t(INT32_MAX) ? INT32_MAX : int32_t(length);
}
