// fuzz_seeds <directory>: writes the fuzz seeds that are not files of the tree, one folder per
// target: state chunks of the test client (statechunk/), atom sequences, object bodies and
// options records (lv2atoms/), drawing programs (canvas/), resize plans (resizer/), small
// fonts (font/), and pictures (pictures/, PPM and PGM) for the script to encode with cjpeg.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "canvasops.h"
#include "lv2urids.h"
#include "seedfont.h"
#include "tessix/client/testclient.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Output root from the command line; every seed goes into a folder below it.
std::string g_root;
// Files that could not be written; any makes `main` exit with 1.
int g_failures = 0;

void write(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    const std::string dir = g_root + "/" + folder;
    std::error_code ignored; // a failure shows when the file cannot be opened
    std::filesystem::create_directories(dir, ignored);
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    // A failed open and a short write are both reported and counted, and generation goes on with
    // the next file.
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    {
        fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        ++g_failures;
    }
    if (f != nullptr)
        fclose(f);
}

// Overwrites four bytes at `at` in little-endian order: 40 becomes 28 00 00 00. `at + 4` must not
// exceed the size.
void putLE32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void appendLE32(Bytes& b, uint32_t v)
{
    // Grows by four bytes first, so `putLE32` writes into the new tail.
    b.resize(b.size() + 4);
    putLE32(b, b.size() - 4, v);
}

// ---- state chunks ----------------------------------------------------------------------

Bytes chunkOf(tessix::Client& client)
{
    tessix::Vec<uint8_t> chunk = client.presetBank().getStateChunkFromCurrentState();
    return Bytes(chunk.begin(), chunk.end());
}

void writeStateChunks()
{
    tessix::test::TestClientOptions options;
    options.numParams = 38; // as the fuzz target's client
    tessix::test::TestClient client(options);
    const Bytes defaults = chunkOf(client);
    write("statechunk", "defaults.bin", defaults);

    // Moves to preset 1 and sets every third parameter to i / numParams (parameter 3 of 38 gets
    // 3/38), so the chunk differs from the defaults.
    client.presetBank().switchPreset(1);
    for (int i = 0; i < client.numParams(); i += 3)
        client.setParameterFromHost(i, float(i) / float(client.numParams()));
    const Bytes edited = chunkOf(client);
    write("statechunk", "preset1-edited.bin", edited);

    // Cut at the values offset and with the 32-bit field at byte 20 set to 0. `extraValues` sets
    // that field to 40 for 38 parameters plus two appended values.
    Bytes noValues(edited.begin(), edited.begin() + tessix::PresetBank::kValuesOffset);
    putLE32(noValues, 20, 0);
    write("statechunk", "no-values.bin", noValues);

    Bytes extraValues = edited; // two values more than the client has parameters
    putLE32(extraValues, 20, 40);
    appendLE32(extraValues, 0x3F000000u); // 0.5f
    appendLE32(extraValues, 0x3F800000u); // 1.0f
    write("statechunk", "extra-values.bin", extraValues);

    // Only the fixed header, with no values at all.
    Bytes header(edited.begin(), edited.begin() + tessix::PresetBank::kHeaderSize);
    write("statechunk", "header-only.bin", header);
}

// ---- LV2 atoms ---------------------------------------------------------------------------

class FixedMap
{
public:
    // Stores `this` as the handle so the capture-free callback can reach this object's `map`.
    FixedMap()
    {
        map_.handle = this;
        map_.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
        { return static_cast<FixedMap*>(handle)->map(uri); };
    }
    // A nonzero id from `fixedUrid` wins; any other URI gets 100 plus its first-seen index, so the
    // first two unknown URIs map to 100 and 101 and repeats keep their id.
    LV2_URID map(const char* uri)
    {
        if (uint32_t id = fuzz::fixedUrid(uri))
            return id;
        for (size_t i = 0; i < others_.size(); ++i)
            if (others_[i] == uri)
                return LV2_URID(100 + i);
        others_.emplace_back(uri);
        return LV2_URID(100 + others_.size() - 1);
    }
    // Points into this object, so it is valid only while this map lives.
    LV2_URID_Map* feature() { return &map_; }

private:
    LV2_URID_Map map_{};
    std::vector<std::string> others_;
};

struct Property
{
    const char* key;
    // Any type other than Float, Double or Int is written as a Long, and `value` is converted to
    // the chosen type.
    const char* type; // LV2_ATOM__Float, __Double, __Int or __Long
    double value;
};

// Forges one atom sequence into its own storage. The constructor opens the sequence frame and
// never pops it; the forge updates the open frame's size as each event is written, which `bytes()`
// then reads.
class SequenceWriter
{
public:
    explicit SequenceWriter(FixedMap& map)
        : map_(map)
        , storage_(1024)
    {
        lv2_atom_forge_init(&forge_, map.feature());
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(storage_.data()),
                                  storage_.size() * sizeof(uint64_t));
        lv2_atom_forge_sequence_head(&forge_, &sequence_, 0);
    }

    void midi(int64_t frames, const Bytes& message)
    {
        lv2_atom_forge_frame_time(&forge_, frames);
        lv2_atom_forge_atom(&forge_, uint32_t(message.size()), map_.map(LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge_, message.data(), uint32_t(message.size()));
    }

    /// A time:Position object (as atom:Blank when `blank`) with the given properties.
    void position(int64_t frames, const std::vector<Property>& properties, bool blank = false)
    {
        lv2_atom_forge_frame_time(&forge_, frames);
        LV2_Atom_Forge_Frame object;
        LV2_Atom_Forge_Ref ref =
            lv2_atom_forge_object(&forge_, &object, 0, map_.map(LV2_TIME__Position));
        for (const Property& p : properties)
        {
            lv2_atom_forge_key(&forge_, map_.map(p.key));
            const std::string type = p.type;
            if (type == LV2_ATOM__Float)
                lv2_atom_forge_float(&forge_, float(p.value));
            else if (type == LV2_ATOM__Double)
                lv2_atom_forge_double(&forge_, p.value);
            else if (type == LV2_ATOM__Int)
                lv2_atom_forge_int(&forge_, int32_t(p.value));
            else
                lv2_atom_forge_long(&forge_, int64_t(p.value));
        }
        lv2_atom_forge_pop(&forge_, &object);
        // The type is replaced after the object is complete, through its reference into the
        // buffer, so the body stays the same as a Position object's.
        if (blank)
            lv2_atom_forge_deref(&forge_, ref)->type = map_.map(LV2_ATOM__Blank);
        // Kept for `lastObjectBody`, which reads the object back from storage.
        lastObject_ = ref;
    }

    /// The whole sequence atom: header and body.
    Bytes bytes()
    {
        // The sequence header is at the start of storage because it was forged first into the
        // empty buffer.
        const auto* atom = reinterpret_cast<const LV2_Atom*>(storage_.data());
        const auto* p = reinterpret_cast<const uint8_t*>(atom);
        return Bytes(p, p + sizeof(LV2_Atom) + atom->size);
    }

    /// The body of the last object written (id, type, properties).
    Bytes lastObjectBody()
    {
        // `atom.size` counts the body bytes after the atom header (id, type, properties), so the
        // copy starts at `body`.
        const auto* object =
            reinterpret_cast<const LV2_Atom_Object*>(lv2_atom_forge_deref(&forge_, lastObject_));
        const auto* p = reinterpret_cast<const uint8_t*>(&object->body);
        return Bytes(p, p + object->atom.size);
    }

private:
    FixedMap& map_;
    std::vector<uint64_t> storage_; // 8-aligned, as a host's port buffer
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequence_{};
    LV2_Atom_Forge_Ref lastObject_ = 0;
};

// Five 32-bit fields, 20 bytes in all.
Bytes optionRecord(uint32_t flags, uint32_t key, uint32_t size, uint32_t type, int32_t value)
{
    Bytes r;
    for (uint32_t v : {flags, key, size, type, uint32_t(value)})
    {
        r.resize(r.size() + 4);
        memcpy(r.data() + r.size() - 4, &v, 4); // host byte order, as the target reads it
    }
    return r;
}

void writeAtoms()
{
    FixedMap map;
    {
        SequenceWriter s(map);
        s.midi(0, {0x90, 60, 100});
        s.midi(10, {0xC0, 5});
        s.midi(100, {0xF8});
        s.midi(200, {0xF0, 0x7E, 0x7F, 0xF7}); // too long for a channel message
        // A negative frame time after a later one, followed by a time far beyond the others.
        s.midi(-5, {0x80, 60, 0});
        s.midi(1 << 20, {0xB0, 7, 127});
        write("lv2atoms", "midi.bin", s.bytes());
    }
    {
        SequenceWriter s(map);
        s.position(0, {{LV2_TIME__beatsPerMinute, LV2_ATOM__Float, 120.0},
                       {LV2_TIME__frame, LV2_ATOM__Long, 48000.0},
                       {LV2_TIME__speed, LV2_ATOM__Float, 1.0}});
        write("lv2atoms", "position.bin", s.bytes());
        // The object body alone, also written as its own seed.
        write("lv2atoms", "position-object-body.bin", s.lastObjectBody());
    }
    {
        SequenceWriter s(map);
        s.position(3,
                   {{LV2_TIME__beatsPerMinute, LV2_ATOM__Double, 93.5},
                    {LV2_TIME__frame, LV2_ATOM__Int, 1234.0},
                    {LV2_TIME__speed, LV2_ATOM__Int, 0.0}},
                   true);
        s.midi(4, {0x90, 64, 90});
        // Extreme values in the same properties: a very large frame count, a negative tempo and a
        // NaN speed.
        s.position(7, {{LV2_TIME__frame, LV2_ATOM__Double, 9.5e18},
                       {LV2_TIME__beatsPerMinute, LV2_ATOM__Float, -1.0},
                       {LV2_TIME__speed, LV2_ATOM__Double, std::nan("")}});
        write("lv2atoms", "mixed.bin", s.bytes());
    }

    // The 512 record is varied one field at a time: an unrelated key 7, a size of 8, flags 1, a
    // negative value, an all-zero record, then the same key once more with 99.
    const uint32_t block = fuzz::fixedUrid(LV2_BUF_SIZE__maxBlockLength);
    const uint32_t atomInt = fuzz::fixedUrid(LV2_ATOM__Int);
    Bytes options;
    for (const Bytes& r :
         {optionRecord(0, 7, 4, atomInt, 77), optionRecord(0, block, 4, atomInt, 512),
          optionRecord(0, block, 8, atomInt, 1024), optionRecord(1, block, 4, atomInt, 2048),
          optionRecord(0, block, 4, atomInt, -64), optionRecord(0, 0, 0, 0, 0),
          optionRecord(0, block, 4, atomInt, 99)})
        options.insert(options.end(), r.begin(), r.end());
    write("lv2atoms", "options.bin", options);
}

// ---- canvas programs ---------------------------------------------------------------------

void writeCanvasPrograms()
{
    using namespace fuzz;
    {
        CanvasProgram p(40, 30);
        p.op(kSolid).colour(255, 0, 0, 255);
        p.op(kMoveTo).near(2).near(2).op(kLineTo).near(30).near(5).op(kLineTo).near(10).near(25);
        p.op(kFill);
        write("canvas", "triangle.bin", p.bytes);
    }
    {
        CanvasProgram p(48, 40);
        p.op(kEllipticalGradient).near(24).near(20).near(40).near(20).near(10).byte(2);
        p.near(0).colour(255, 255, 0, 255).near(1).colour(0, 0, 255, 128);
        p.op(kArc).near(24).near(20).near(15).near(0).near(6.28f).op(kFill);
        p.op(kArc, true).near(10).near(10).near(5).near(1).near(-2).op(kFill);
        write("canvas", "arc-gradient.bin", p.bytes);
    }
    {
        CanvasProgram p(64, 24);
        // Text containing multi-byte UTF-8 sequences.
        p.op(kText).text("Hello, w\xC3\xB6rld \xE2\x82\xAC").near(13).near(0.5f);
        p.colour(255, 255, 255, 255).near(32).near(12).byte(1).byte(1);
        p.op(kText).text("AV\xFF\xC3").near(40).near(0).colour(9, 200, 9, 255).near(-3).near(30);
        p.byte(0).byte(0);
        write("canvas", "text.bin", p.bytes);
    }
    {
        CanvasProgram p(32, 32);
        p.op(kLinearGradient).near(0).near(0).near(32).near(32).byte(3);
        p.near(0).colour(0, 0, 0, 255).near(0.5f).colour(255, 0, 0, 255).near(1);
        p.colour(255, 255, 255, 255);
        p.op(kSave).op(kTranslate).near(4).near(4).op(kScale).near(0.5f);
        p.op(kRect).near(0).near(0).near(40).near(40).op(kFill).op(kRestore);
        // `uint8_t(-3)` writes the byte 253.
        p.op(kFillRect).byte(uint8_t(-3)).byte(5).byte(40).byte(9);
        write("canvas", "transforms.bin", p.bytes);
    }
    {
        CanvasProgram p(20, 20);
        // Non-finite and huge coordinates (NaN, ±1e30, ±infinity) are passed through `anyFloat`.
        p.op(kMoveTo).anyFloat(std::nanf("")).near(5);
        p.op(kLineTo).anyFloat(1e30f).anyFloat(-1e30f);
        p.op(kCurveTo).anyFloat(INFINITY).near(3).near(4).anyFloat(-INFINITY).near(9).near(9);
        p.op(kClosePath).op(kFill);
        p.op(kBareRasterizer).byte(0).byte(0).byte(28).byte(28).near(-5).near(-5);
        p.near(25).near(10).near(30).near(30).near(-10).near(20).near(5).near(25);
        write("canvas", "extreme.bin", p.bytes);
    }
    {
        CanvasProgram p(30, 20);
        p.op(kAaRect).near(1.25f).near(2.5f).near(17.75f).near(12.1f).colour(10, 20, 30, 255);
        p.near(0.5f);
        p.op(kSector).near(15).near(10).near(3).near(9).near(0.3f).near(2.5f);
        p.colour(200, 100, 0, 255);
        p.op(kNewFrame).op(kSolid).colour(0, 255, 0, 200);
        p.op(kRect).near(-5).near(-5).near(50).near(50).op(kFill);
        write("canvas", "primitives.bin", p.bytes);
    }
}

// ---- resize plans ------------------------------------------------------------------------

void writeResizePlans()
{
    // Bytes: source w - 1, h - 1, destination w - 1, h - 1, channels - 1, filter, mode,
    // alpha selector, flags (bit 0 single colour, bit 1 premultiplied), pitch pads, pixels.
    struct Plan
    {
        const char* name;
        uint8_t header[10];
    };
    // Each header byte is read by the resizer target's input layout. For example, `up-srgb-alpha`
    // decodes to an 8×6 source, a 30×18 destination, 4 channels, filter 11, mode 1, alpha 5 % 7 -
    // 2 = 3, and 0x12 gives 4-byte pads on both pitches.
    const Plan plans[] = {
        {"down-rgba8.bin", {31, 23, 11, 7, 3, 0, 0, 5, 0, 0}},
        {"up-srgb-alpha.bin", {7, 5, 29, 17, 3, 11, 1, 5, 0, 0x12}},
        {"u16-grey.bin", {15, 15, 40, 3, 0, 4, 2, 0, 0, 0x24}},
        {"view-rgba8-constant.bin", {20, 10, 7, 30, 3, 13, 3, 0, 1, 0x36}},
        {"view-l16.bin", {9, 9, 9, 9, 0, 5, 4, 0, 0, 0}},
        {"view-srgba8.bin", {12, 12, 6, 6, 3, 0, 5, 5, 2, 0x48}},
    };
    for (const Plan& plan : plans)
    {
        Bytes b(plan.header, plan.header + 10);
        // A fixed 96-byte pixel pattern, which the target repeats to fill every source row.
        for (int i = 0; i < 96; ++i)
            b.push_back(uint8_t(i * 37 + (i >> 3) * 11));
        write("resizer", plan.name, b);
    }
}

// ---- fonts and pictures ------------------------------------------------------------------

void writeFonts()
{
    // Default options: format 4 map, 16-bit loca, kerning, one metric per glyph; the second font
    // flips all four.
    write("font", "tiny-format4-kern.ttf", fuzz::makeSeedFont({}));
    fuzz::SeedFontOptions other;
    other.longLoca = true;
    other.fullUnicodeMap = true;
    other.kerning = false;
    other.fewerMetrics = true;
    write("font", "tiny-format12-longloca.ttf", fuzz::makeSeedFont(other));
}

// A binary Netpbm header (magic, width, height, maximum 255) followed by `channels` samples per
// pixel, row by row.
Bytes netpbm(const char* magic, int w, int h, int channels, uint32_t seed)
{
    std::string header =
        std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(header.begin(), header.end());
    uint32_t noise = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // A linear congruential step; `noise >> 29` adds 0 to 7.
                noise = noise * 1664525u + 1013904223u;
                // Smooth ramps, a hard edge and a little noise: every coefficient kind.
                int v = (x * 255 / w) * (c + 1) / 3 + (y * 200 / h) * (2 - c % 3) / 2;
                v += (x > w / 2 && y < h / 3) ? 90 : 0;
                v += int(noise >> 29);
                b.push_back(uint8_t(v > 255 ? 255 : v));
            }
    return b;
}

void writePictures()
{
    write("pictures", "colour.ppm", netpbm("P6", 48, 32, 3, 1));
    // Dimensions that are not multiples of 8 or 16.
    write("pictures", "odd.ppm", netpbm("P6", 17, 13, 3, 2));
    write("pictures", "grey.pgm", netpbm("P5", 33, 19, 1, 3));
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong argument count exits with 2, before anything is written.
    if (argc != 2)
    {
        fprintf(stderr, "usage: fuzz_seeds <directory>\n");
        return 2;
    }
    g_root = argv[1];
    writeStateChunks();
    writeAtoms();
    writeCanvasPrograms();
    writeResizePlans();
    writeFonts();
    writePictures();
    return g_failures == 0 ? 0 : 1;
}
