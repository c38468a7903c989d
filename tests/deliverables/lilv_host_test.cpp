// A host on lilv that loads the built bundle the way a DAW does: the four plug-ins with
// urid:map and options, MIDI and time:Position through an atom forge, automated control
// ports, the latency port, presets through lilv's state API, blocks of 1 to 8192 frames, an
// end-to-end correction check, repeated load/unload, and a host without urid:map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include "deliverables/sarvello_expectations.h"
#include "deliverables/tool_runner.h"
#include "support/measure.h"
#include "support/voice.h"
#include "support/yin.h"
#include "tessix/lv2/urid_map_fixture.h"

namespace {

using sarvellotest::Expected;
using sarvellotest::kLayouts;
using sarvellotest::LayoutCase;

// Control ports take indices 0 to 37, ahead of the audio ports; `Instance` stores control values
// by port index in a vector of this size.
constexpr int kNumParams = 38;
constexpr double kC4 = 261.6255653;

/// The lilv world, loaded once from the build's LV2 path.
class World
{
public:
    // Built on first use, so every test shares one world and one URID map, and the bundles are
    // scanned only once per process.
    static World& get()
    {
        static World world;
        return world;
    }

    // Null when the world holds no plug-in with this URI; the plug-in returned belongs to the
    // world, and only the temporary URI node is freed here.
    const LilvPlugin* plugin(const std::string& uri)
    {
        LilvNode* node = lilv_new_uri(world_, uri.c_str());
        const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
        lilv_node_free(node);
        return p;
    }

    LilvWorld* world() { return world_; }
    lv2test::UridMap& map() { return map_; }

    ~World() { lilv_world_free(world_); }

private:
    World()
    {
        // This must come before `lilv_world_new` and `lilv_world_load_all`, so that the scan finds
        // the build's bundle; the last argument replaces any LV2_PATH already set.
        setenv("LV2_PATH", lv2tools::lv2Path(), 1);
        world_ = lilv_world_new();
        lilv_world_load_all(world_);
    }
    LilvWorld* world_ = nullptr;
    // One map serves every instance and the preset code, so a URID given to the plug-in matches
    // the one `PortValues::set` compares against.
    lv2test::UridMap map_;
};

/// One plug-in instance with all of its ports connected. Audio buffers are allocated at the
/// exact block size of every run, so any read or write past a block is an address error.
class Instance
{
public:
    struct Setup
    {
        const char* layout = "mono";
        double sampleRate = 44100.0;
        int32_t maxBlockLength = 512; // 0: the option is not offered
        bool withMap = true;
    };

    // On any failure `instance_` stays null and `ok()` reports it. Otherwise the steps run in
    // order: find the plug-in, build options and features, instantiate, connect every port except
    // audio, then activate.
    explicit Instance(Setup setup)
        : setup_(setup)
        , events_(World::get().map(), 16384)
    {
        lv2test::UridMap& map = World::get().map();
        plugin_ = World::get().plugin(Expected::get().uri(setup.layout));
        if (plugin_ == nullptr)
            return;
        // The option points at this member rather than at `setup`, so the value stays readable for
        // as long as the instance lives.
        blockLength_ = setup.maxBlockLength;
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__maxBlockLength),
                            sizeof(int32_t), map.map(LV2_ATOM__Int), &blockLength_});
        // An all-zero entry ends the options array.
        options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        mapFeature_ = {LV2_URID__map, map.feature()};
        // `options_.data()` is taken only after both entries are pushed, so no later growth of the
        // vector can move what the feature points to.
        optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
        // Without the map, no options are offered either; with the map, the options feature is
        // left out only when `maxBlockLength` is 0.
        if (setup.withMap)
        {
            features_.push_back(&mapFeature_);
            if (setup.maxBlockLength > 0)
                features_.push_back(&optionsFeature_);
        }
        // The null entry ends the feature list; `features_` is not changed after this, so the
        // pointer passed to lilv stays valid.
        features_.push_back(nullptr);
        instance_ = lilv_plugin_instantiate(plugin_, setup.sampleRate, features_.data());
        if (instance_ == nullptr)
            return;

        uint32_t numPorts = lilv_plugin_get_num_ports(plugin_);
        LilvNode* audio = lilv_new_uri(World::get().world(), LV2_CORE__AudioPort);
        LilvNode* input = lilv_new_uri(World::get().world(), LV2_CORE__InputPort);
        LilvNode* atom = lilv_new_uri(World::get().world(), LV2_ATOM__AtomPort);
        // The vector holds one float per parameter, and `at(i)` below throws if a control port has
        // an index of 38 or above.
        controls.assign(kNumParams, 0.0f);
        std::vector<float> defaults(numPorts);
        // Only defaults are requested; the two null arguments skip the minimums and maximums.
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
            std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
            // Maps a symbol such as "p17" to its port index, for `set`.
            symbols_[symbol] = i;
            if (lilv_port_is_a(plugin_, port, audio))
            {
                (lilv_port_is_a(plugin_, port, input) ? audioIn_ : audioOut_).push_back(i);
            }
            else if (lilv_port_is_a(plugin_, port, atom))
            {
                // Every atom port is connected to the same sequence buffer, which tests fill
                // through `events()`.
                lilv_instance_connect_port(instance_, i, events_.sequence());
            }
            else if (symbol == "latency")
            {
                // The port is recognised by its symbol, not by a class. It starts at -1 so a test
                // can tell whether the plug-in ever wrote it.
                lilv_instance_connect_port(instance_, i, &latency);
            }
            else
            {
                // Each control port starts at the plug-in's own default.
                controls.at(i) = defaults[i];
                lilv_instance_connect_port(instance_, i, &controls[i]);
            }
        }
        lilv_node_free(audio);
        lilv_node_free(input);
        lilv_node_free(atom);
        lilv_instance_activate(instance_);
    }

    // An instance is only deactivated and freed if it was created.
    ~Instance()
    {
        if (instance_ != nullptr)
        {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* lilv() { return instance_; }
    lv2test::SequenceBuilder& events() { return events_; }
    size_t numInputs() const { return audioIn_.size(); }
    size_t numOutputs() const { return audioOut_.size(); }

    /// Sets the control port of `symbol` (e.g. "p17").
    void set(const std::string& symbol, float value) { controls.at(symbols_.at(symbol)) = value; }

    /// Runs one block: every input channel gets `in` (n frames), output channel 0 is returned.
    std::vector<float> runBlock(const float* in, uint32_t n)
    {
        // Each input channel gets its own copy of the same n samples. Outputs start at -99, so
        // frames the plug-in leaves unwritten stand out instead of reading as silence.
        std::vector<std::vector<float>> inputs(numInputs(), std::vector<float>(in, in + n));
        std::vector<std::vector<float>> outputs(numOutputs(), std::vector<float>(n, -99.0f));
        // These buffers are local to this call, so every run must connect the audio ports again
        // before `lilv_instance_run`.
        for (size_t c = 0; c < numInputs(); ++c)
            lilv_instance_connect_port(instance_, audioIn_[c], inputs[c].data());
        for (size_t c = 0; c < numOutputs(); ++c)
            lilv_instance_connect_port(instance_, audioOut_[c], outputs[c].data());
        // n may be 0: the plug-in then sees only the queued events, which the MIDI test relies on.
        lilv_instance_run(instance_, n);
        // Events queued before a call reach exactly one run, because the sequence is emptied right
        // after it.
        events_.clear();
        // This flag stays true only while every output channel has matched channel 0 in every run
        // so far.
        for (size_t c = 1; c < numOutputs(); ++c)
            lastOutputsEqual_ = lastOutputsEqual_ && outputs[c] == outputs[0];
        // Only channel 0 is returned; a plug-in with no outputs yields an empty vector.
        return outputs.empty() ? std::vector<float>() : outputs[0];
    }

    /// Processes a whole signal in blocks cycling through `blocks`.
    std::vector<float> process(const std::vector<float>& input, const std::vector<uint32_t>& blocks)
    {
        std::vector<float> output;
        size_t b = 0;
        // Block sizes are cycled through, and the last block is cut to what remains. For example,
        // 1000 frames with {512} run as 512 then 488. With {1, 7} they run as 1, 7, 1, 7 and so
        // on. Empty input runs nothing.
        for (size_t at = 0; at < input.size(); ++b)
        {
            uint32_t n = uint32_t(std::min<size_t>(blocks[b % blocks.size()], input.size() - at));
            std::vector<float> out = runBlock(input.data() + at, n);
            output.insert(output.end(), out.begin(), out.end());
            at += n;
        }
        return output;
    }

    // Indexed by port index and public, so tests can read values and change them between runs.
    std::vector<float> controls;
    float latency = -1.0f;

private:
    Setup setup_;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    lv2test::SequenceBuilder events_;
    int32_t blockLength_ = 0;
    std::vector<LV2_Options_Option> options_;
    // The features hold pointers into this object, so it must outlive the instance that was given
    // them.
    LV2_Feature mapFeature_{}, optionsFeature_{};
    std::vector<const LV2_Feature*> features_;
    std::map<std::string, uint32_t> symbols_;
    std::vector<uint32_t> audioIn_, audioOut_;
    bool lastOutputsEqual_ = true;
};

/// The preset node named `label`, or null.
const LilvNode* findPreset(const LilvPlugin* plugin, const std::string& label, LilvNodes*& all)
{
    // `all` receives every preset related to the plug-in. The node returned belongs to it, so the
    // caller must free `all` only after using the preset, and must free it even when nothing was
    // found.
    LilvWorld* world = World::get().world();
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNode* rdfsLabel = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label");
    all = lilv_plugin_get_related(plugin, presetClass);
    const LilvNode* found = nullptr;
    LILV_FOREACH(nodes, i, all)
    {
        const LilvNode* preset = lilv_nodes_get(all, i);
        // Loading the preset's own resource makes its label and port values known to the world
        // before they are queried.
        lilv_world_load_resource(world, preset);
        LilvNode* name = lilv_world_get(world, preset, rdfsLabel, nullptr);
        // The loop does not stop at a match, so if two presets share a label, the later one is
        // returned.
        if (name != nullptr && label == lilv_node_as_string(name))
            found = preset;
        lilv_node_free(name);
    }
    lilv_node_free(presetClass);
    lilv_node_free(rdfsLabel);
    return found;
}

struct PortValues
{
    std::map<std::string, float> values;
    /// lilv hands each value in the type its Turtle literal has: "0.5" a float or double,
    /// "1" an integer.
    static void set(const char* symbol, void* self, const void* value, uint32_t size,
                    uint32_t type)
    {
        // Types are compared against the shared map, which is the map the state in `applyPreset`
        // is created with.
        lv2test::UridMap& map = World::get().map();
        float v;
        // Any other type, or a size that does not match the type, is dropped, so that port is
        // missing from `values`. An atom Bool is read as a 4-byte integer.
        if (type == map.map(LV2_ATOM__Float) && size == 4)
            v = *static_cast<const float*>(value);
        else if (type == map.map(LV2_ATOM__Double) && size == 8)
            v = float(*static_cast<const double*>(value));
        else if ((type == map.map(LV2_ATOM__Int) || type == map.map(LV2_ATOM__Bool)) && size == 4)
            v = float(*static_cast<const int32_t*>(value));
        else if (type == map.map(LV2_ATOM__Long) && size == 8)
            v = float(*static_cast<const int64_t*>(value));
        else
            return;
        // A second value for the same symbol replaces the first.
        static_cast<PortValues*>(self)->values[symbol] = v;
    }
};

/// Applies preset `label` to `instance` through lilv's state API (its port values reach the
/// control ports, the instance restores nothing else). Returns the values it set.
std::map<std::string, float> applyPreset(Instance& instance, const LilvPlugin* plugin,
                                         const std::string& label)
{
    // EXPECT is used rather than ASSERT, so a missing preset still frees `all` and returns an
    // empty map.
    LilvNodes* all = nullptr;
    const LilvNode* preset = findPreset(plugin, label, all);
    EXPECT_NE(preset, nullptr) << label;
    PortValues values;
    if (preset != nullptr)
    {
        LilvState* state =
            lilv_state_new_from_world(World::get().world(), World::get().map().feature(), preset);
        EXPECT_NE(state, nullptr) << label;
        if (state != nullptr)
        {
            // The callback collects each port value. With a flags value of 0 and no features,
            // nothing else is passed to the restore.
            lilv_state_restore(state, instance.lilv(), PortValues::set, &values, 0, nullptr);
            lilv_state_free(state);
        }
    }
    // This is freed only now, because `preset` points into `all` and is used by
    // `lilv_state_new_from_world` above.
    lilv_nodes_free(all);
    // The values reach the control buffers and take effect from the next run; a symbol the
    // instance does not know throws from `set`.
    for (const auto& [symbol, value] : values.values)
        instance.set(symbol, value);
    return values.values;
}

// This is a voice with 5 Hz, 5-cent vibrato, `rate * seconds` samples long; for example, 44100 ×
// 2.0 = 88200 samples.
std::vector<float> voiceAt(double hz, double rate, double seconds)
{
    tessix::test::VoiceSettings v;
    v.sampleRate = rate;
    v.startHz = hz;
    v.vibratoRateHz = 5.0;
    v.vibratoCents = 5.0;
    return tessix::test::makeVoice(v, size_t(rate * seconds));
}

/// Median pitch of the second half of `x`, in cents from `hz`.
double centsFrom(const std::vector<float>& x, double rate, double hz)
{
    // Measuring only the second half leaves out the plug-in's latency and any glide toward the
    // target at the start; for 88200 samples, that is frames 44100 to 88200.
    double f = tessix::test::medianFrequency(x.data(), x.size() / 2, x.size(), rate);
    return tessix::test::centsBetween(f, hz);
}

// A single NaN or infinity fails the check; an empty signal passes.
bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

TEST(LilvHost, FindsFourPluginsWithTheBindingsPortLayout)
{
    const Expected& e = Expected::get();
    for (const LayoutCase& layout : kLayouts)
    {
        const LilvPlugin* plugin = World::get().plugin(e.uri(layout.name));
        ASSERT_NE(plugin, nullptr) << layout.name;
        uint32_t ports = lilv_plugin_get_num_ports(plugin);
        // There are parameters, then the audio ports, then two more; the mono layout (1 in, 1 out)
        // gives 38 + 1 + 1 + 2 = 42 ports, with latency at index 40.
        EXPECT_EQ(ports, uint32_t(kNumParams + layout.inputs + layout.outputs + 2));
        ASSERT_TRUE(lilv_plugin_has_latency(plugin));
        EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin),
                  uint32_t(kNumParams + layout.inputs + layout.outputs));
        std::vector<float> min(ports), max(ports), def(ports);
        lilv_plugin_get_port_ranges_float(plugin, min.data(), max.data(), def.data());
        for (int i = 0; i < kNumParams; ++i)
        {
            // Every parameter is normalised to the range 0 to 1.
            EXPECT_EQ(min[size_t(i)], 0.0f);
            EXPECT_EQ(max[size_t(i)], 1.0f);
            EXPECT_NEAR(def[size_t(i)], e.paramDefaults[size_t(i)], 1e-6) << i;
        }
        LilvUIs* uis = lilv_plugin_get_uis(plugin);
        // Each plug-in must declare exactly one UI.
        EXPECT_EQ(lilv_uis_size(uis), 1u);
        lilv_uis_free(uis);
    }
}

TEST(LilvHost, LatencyPortFollowsTheSampleRate)
{
    const struct
    {
        double rate;
        // Latency values are in frames; they stay the same at 44.1 and 48 kHz and double at each
        // step to 96 and 192 kHz.
        float latency;
    } cases[] = {{44100.0, 1074.0f}, {48000.0, 1074.0f}, {96000.0, 2148.0f}, {192000.0, 4296.0f}};
    for (const LayoutCase& layout : kLayouts)
        for (const auto& c : cases)
        {
            Instance::Setup s;
            s.layout = layout.name;
            s.sampleRate = c.rate;
            Instance instance(s);
            ASSERT_TRUE(instance.ok());
            std::vector<float> silence(64, 0.0f);
            // The plug-in writes its latency port during a run, so one block must run before the
            // value is read.
            instance.runBlock(silence.data(), 64);
            // The check uses exact float equality, because the plug-in is expected to report a
            // whole number of frames.
            EXPECT_EQ(instance.latency, c.latency) << layout.name << " at " << c.rate;
        }
}

TEST(LilvHost, PresetsApplyThroughTheStateAPI)
{
    const Expected& e = Expected::get();
    Instance instance(Instance::Setup{});
    ASSERT_TRUE(instance.ok());
    const LilvPlugin* plugin = World::get().plugin(e.uri("mono"));
    // Presets are applied one after another to the same mono instance, with a block run between
    // them, so each one lands on the values left by the last.
    for (size_t k = 0; k < e.presetNames.size(); ++k)
    {
        std::map<std::string, float> values = applyPreset(instance, plugin, e.presetNames[k]);
        // A preset must supply all 38 parameters, named p0 to p37.
        ASSERT_EQ(values.size(), size_t(kNumParams)) << e.presetNames[k];
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_NEAR(values[std::string("p").append(std::to_string(i))],
                        e.presetValues[k][size_t(i)], 1e-6)
                << e.presetNames[k] << " p" << i;
        std::vector<float> silence(32, 0.0f);
        instance.runBlock(silence.data(), 32);
    }
}

TEST(LilvHost, CMajorPresetPullsADetunedVoiceOntoTheScale)
{
    const double rate = 44100.0;
    // C#4 lowered by 30 cents: C major takes it to C4; with every note allowed it goes to C#4.
    std::vector<float> voice = voiceAt(kC4 * std::pow(2.0, 70.0 / 1200.0), rate, 2.0);
    const Expected& e = Expected::get();
    struct Case
    {
        const char* layout;
        const char* preset;
        double expectedHz;
    } cases[] = {{"mono", "Correct C major", kC4},
                 {"stereo", "Correct C major", kC4},
                 {"mono", "Robot Correct", kC4 * std::pow(2.0, 1.0 / 12.0)}};
    for (const Case& c : cases)
    {
        Instance::Setup s;
        s.layout = c.layout;
        Instance instance(s);
        ASSERT_TRUE(instance.ok());
        applyPreset(instance, World::get().plugin(e.uri(c.layout)), c.preset);
        // The voice runs in 512-frame blocks; the result must be within 15 cents of the target
        // over the second half.
        std::vector<float> out = instance.process(voice, {512});
        ASSERT_EQ(out.size(), voice.size());
        EXPECT_NEAR(centsFrom(out, rate, c.expectedHz), 0.0, 15.0) << c.layout << " " << c.preset;
    }
}

TEST(LilvHost, BlocksOfOneTo8192Frames)
{
    const double rate = 44100.0;
    std::vector<float> voice = voiceAt(kC4 * std::pow(2.0, 70.0 / 1200.0), rate, 2.5);
    const Expected& e = Expected::get();
    struct Case
    {
        int32_t announced;
        std::vector<uint32_t> blocks;
    } cases[] = {
        {8192, {1, 7, 64, 511, 512, 513, 1000, 4096, 8192, 3}},
        {8192, {8192}},
        {256, {1024, 333}}, // longer than announced: processed in chunks
        {0, {2048, 1}},     // nothing announced
    };
    for (const Case& c : cases)
    {
        Instance::Setup s;
        s.layout = "stereo";
        s.maxBlockLength = c.announced;
        Instance instance(s);
        ASSERT_TRUE(instance.ok());
        // Every case uses the stereo plug-in with the C major preset, so the expected pitch is
        // always C4.
        applyPreset(instance, World::get().plugin(e.uri("stereo")), "Correct C major");
        std::vector<float> out = instance.process(voice, c.blocks);
        ASSERT_EQ(out.size(), voice.size());
        EXPECT_TRUE(allFinite(out));
        EXPECT_NEAR(centsFrom(out, rate, kC4), 0.0, 15.0) << "announced " << c.announced;
    }
}

/// How the note-off reaches the plug-in: with a block of audio, or alone in a run of 0 frames.
class LilvMidiRelease : public ::testing::TestWithParam<bool>
{
};

// At 48 kHz a 480-frame block is 10 ms, and the 2 s voice fills exactly 200 blocks.
TEST_P(LilvMidiRelease, MidiNoteAndTransportThroughTheAtomPort)
{
    const bool releaseInEmptyRun = GetParam();
    const double rate = 48000.0;
    const double g3 = 195.9977180;
    std::vector<float> voice = voiceAt(233.0, rate, 2.0);
    Instance::Setup s;
    s.sampleRate = rate;
    Instance instance(s);
    ASSERT_TRUE(instance.ok());
    instance.set("p17", 1.0f); // Correction 100 %

    std::vector<float> out;
    const uint32_t block = 480;
    for (size_t at = 0; at + block <= voice.size(); at += block)
    {
        if (at == 0)
        {
            // The first transport update gives its first value as a Float, while later ones use a
            // Double, so both atom types reach the plug-in.
            instance.events().position(0, {LV2_ATOM__Float, 100.0}, {LV2_ATOM__Long, 0.0},
                                       {LV2_ATOM__Float, 1.0});
            // Note 55 starts at frame 17 of the first block, not at its start.
            instance.events().midi(17, {0x90, 55, 100}); // G3 held: the target
        }
        else if (at % (block * 50) == 0)
        {
            instance.events().position(0, {LV2_ATOM__Double, 100.0},
                                       {LV2_ATOM__Long, double(at)}, {LV2_ATOM__Float, 1.0});
        }
        std::vector<float> part = instance.runBlock(voice.data() + at, block);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(allFinite(out));
    EXPECT_NEAR(centsFrom(out, rate, g3), 0.0, 15.0);

    // Releasing the note hands the pitch back to the scale (all notes: 233 Hz is A#3).
    instance.events().midi(0, {0x80, 55, 0});
    if (releaseInEmptyRun)
    {
        // The note-off is queued first, so this zero-frame run carries it alone. In the other case
        // it goes out with the first block of the loop below.
        EXPECT_TRUE(instance.runBlock(voice.data(), 0).empty());
    }
    std::vector<float> after;
    for (size_t at = 0; at + block <= voice.size(); at += block)
    {
        std::vector<float> part = instance.runBlock(voice.data() + at, block);
        after.insert(after.end(), part.begin(), part.end());
    }
    EXPECT_NEAR(centsFrom(after, rate, 233.0819), 0.0, 15.0);
}

// The two instances are named after how the note-off is delivered.
INSTANTIATE_TEST_SUITE_P(LilvHost, LilvMidiRelease, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "ReleasedInARunOf0Frames" : "ReleasedInABlock"; });

TEST(LilvHost, ControlAutomationReachesTheSound)
{
    const double rate = 44100.0;
    std::vector<float> voice = voiceAt(220.0, rate, 1.0);
    Instance instance(Instance::Setup{});
    ASSERT_TRUE(instance.ok());
    // Each `process` call runs the whole voice again on the same instance, and only the second
    // half is measured, so the ramp after a level change is left out.
    std::vector<float> loud = instance.process(voice, {256});
    double loudDb = tessix::test::rmsDb(loud.data() + loud.size() / 2, loud.size() / 2);
    EXPECT_GT(loudDb, -30.0);

    instance.set("p8", 0.0f); // Output Level to minus infinity
    std::vector<float> muted = instance.process(voice, {256});
    EXPECT_LT(tessix::test::rmsDb(muted.data() + muted.size() / 2, muted.size() / 2), -100.0);

    // Restoring the default level must bring back the first loudness to within 1 dB.
    instance.set("p8", float(Expected::get().paramDefaults[8])); // back to 0 dB
    std::vector<float> again = instance.process(voice, {256});
    EXPECT_NEAR(tessix::test::rmsDb(again.data() + again.size() / 2, again.size() / 2), loudDb,
                1.0);
}

TEST(LilvHost, HostWithoutURIDMapGetsAWorkingPlugin)
{
    const double rate = 44100.0;
    std::vector<float> voice = voiceAt(233.0, rate, 1.5);
    for (const LayoutCase& layout : kLayouts)
    {
        Instance::Setup s;
        s.layout = layout.name;
        s.withMap = false;
        Instance instance(s);
        ASSERT_TRUE(instance.ok()) << layout.name;
        // The event is still written into the sequence, but the plug-in was given no map to decode
        // it.
        instance.events().midi(0, {0x90, 55, 100}); // ignored without a map
        instance.set("p17", 1.0f);
        std::vector<float> out = instance.process(voice, {1024});
        EXPECT_TRUE(allFinite(out));
        // With every note allowed, 233 Hz is corrected to A#3, which lies under a cent away, so
        // this mainly checks that the output stays in tune.
        EXPECT_NEAR(centsFrom(out, rate, 233.0819), 0.0, 15.0) << layout.name;
    }
}

TEST(LilvHost, TwoHundredLoadRunUnloadCycles)
{
    // Under the address sanitizer's leak checker this shows that nothing is left behind.
    std::vector<float> noise(256);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = float(int((i * 7919) % 200) - 100) / 400.0f;
    const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0};
    for (int cycle = 0; cycle < 200; ++cycle)
    {
        Instance::Setup s;
        // The layout changes every cycle and the rate every four, so all 16 combinations come
        // round in turn over the 200 cycles.
        s.layout = kLayouts[cycle % 4].name;
        s.sampleRate = rates[(cycle / 4) % 4];
        // Each instance is destroyed at the end of its iteration: deactivated and freed before the
        // next is created.
        Instance instance(s);
        ASSERT_TRUE(instance.ok()) << cycle;
        std::vector<float> out = instance.runBlock(noise.data(), 256);
        ASSERT_TRUE(allFinite(out)) << cycle;
    }
}
