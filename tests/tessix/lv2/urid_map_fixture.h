/*
 * Provides a host-side LV2 URID map and a builder that forges one atom:Sequence of MIDI and
 * time:Position events for the LV2 tests. The builder initialises its forge with the map's
 * feature, so every type and key URI it writes goes through the same UridMap, which must outlive
 * it. clear opens the sequence frame; midi and position calls then append timestamped events in
 * call order, and sequence and bytes expose the finished buffer to the code under test.
 */
#pragma once
// A host-side URID map and atom-forge helpers for the LV2 tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

namespace lv2test {

/// Maps URIs to 1, 2, 3, ... in first-seen order; the URID 0 is never handed out.
class UridMap
{
public:
    UridMap()
    {
        // mapCallback recovers the object from this handle.
        map_.handle = this;
        map_.map = &UridMap::mapCallback;
    }
    // The feature holds a pointer back to this object, so a copy would keep mapping through the
    // original.
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    // Uses a linear search, and the URID is the index plus one. The first URI gets 1, a repeated
    // URI gets its earlier ID, and 0 is never returned.
    LV2_URID map(const char* uri)
    {
        for (size_t i = 0; i < uris_.size(); ++i)
            if (uris_[i] == uri)
                return LV2_URID(i + 1);
        uris_.emplace_back(uri);
        return LV2_URID(uris_.size());
    }
    LV2_URID_Map* feature() { return &map_; }

private:
    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*>(handle)->map(uri);
    }
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
};

/// An 8-aligned buffer holding one atom:Sequence, filled through a forge.
class SequenceBuilder
{
public:
    // Storage is a vector of uint64_t so the buffer is 8-byte aligned, as atoms require. (capacity
    // + 7) / 8 + 1 words rounds up and adds one word: 4096 bytes gives 513 words, or 4104 bytes.
    explicit SequenceBuilder(UridMap& urids, size_t capacity = 4096)
        : urids_(urids)
        , storage_((capacity + 7) / 8 + 1)
    {
        lv2_atom_forge_init(&forge_, urids.feature());
        clear();
    }

    /// Starts an empty sequence.
    void clear()
    {
        lv2_atom_forge_set_buffer(&forge_, bytes(), storage_.size() * 8);
        // frame_ is left open. The forge grows the size of every open frame on each write, so the
        // sequence header covers all events appended later.
        lv2_atom_forge_sequence_head(&forge_, &frame_, 0);
    }

    // Writes the frame time first, then an atom header with the byte count and the MidiEvent type,
    // then the raw bytes.
    void midi(int64_t frames, std::vector<uint8_t> data)
    {
        lv2_atom_forge_frame_time(&forge_, frames);
        lv2_atom_forge_atom(&forge_, uint32_t(data.size()), urids_.map(LV2_MIDI__MidiEvent));
        lv2_atom_forge_write(&forge_, data.data(), uint32_t(data.size()));
    }

    /// A time:Position object; each value is written only when its type URI is given.
    struct Value
    {
        // Any non-null type other than Float, Double or Int is written as a Long.
        const char* type = nullptr; // LV2_ATOM__Float, __Double, __Int, __Long
        double number = 0.0;
    };
    void position(int64_t frames, Value bpm, Value frame, Value speed)
    {
        lv2_atom_forge_frame_time(&forge_, frames);
        LV2_Atom_Forge_Frame object;
        // Object id 0 with otype time:Position. The pop below closes it, so later writes no longer
        // grow its size.
        lv2_atom_forge_object(&forge_, &object, 0, urids_.map(LV2_TIME__Position));
        writeProperty(LV2_TIME__beatsPerMinute, bpm);
        writeProperty(LV2_TIME__frame, frame);
        writeProperty(LV2_TIME__speed, speed);
        lv2_atom_forge_pop(&forge_, &object);
    }

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(bytes()); }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(storage_.data()); }
    // Counts bytes including the extra word, so it can exceed the capacity that was asked for.
    size_t capacity() const { return storage_.size() * 8; }

private:
    void writeProperty(const char* key, const Value& value)
    {
        // A null type omits the property, so a test can send a position with only some fields.
        if (value.type == nullptr)
            return;
        lv2_atom_forge_key(&forge_, urids_.map(key));
        std::string type = value.type;
        if (type == LV2_ATOM__Float)
            lv2_atom_forge_float(&forge_, float(value.number));
        else if (type == LV2_ATOM__Double)
            lv2_atom_forge_double(&forge_, value.number);
        else if (type == LV2_ATOM__Int)
            lv2_atom_forge_int(&forge_, int32_t(value.number));
        else
            lv2_atom_forge_long(&forge_, int64_t(value.number));
    }

    // A reference: the map must outlive the builder.
    UridMap& urids_;
    std::vector<uint64_t> storage_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame frame_{};
};

} // namespace lv2test
