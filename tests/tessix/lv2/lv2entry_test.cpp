// The exported descriptor functions and their C callbacks, as a host calls them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "tessix/core/fpcontrol.h"
#include "tessix/lv2/lv2_test_client.h"
#include "tessix/lv2/lv2client.h"
#include "tessix/lv2/lv2entry.h"
#include "tessix/lv2/urid_map_fixture.h"

using namespace tessix;
using namespace lv2test;

// Tests drive the exported LV2 descriptor tables and their C callbacks as a host would: fetch a
// descriptor by index, instantiate it with a URID map feature, connect ports, activate, run,
// deactivate and clean up, then attach the editor to a running instance through instance access.
// The factory returns a ProbeClient allocated with mallocNew, so every instance the entry points
// build wraps that test client.
Client* tessix::createPluginClient() noexcept
{
    return mallocNew<ProbeClient>();
}

namespace {

// The text is copied into a std::string, so it must not be null; the size check comes first so
// compare never gets a start offset that wraps below zero.
bool endsWith(const char* text, const std::string& suffix)
{
    std::string s = text;
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(),
                                                  suffix) == 0;
}

} // namespace

TEST(LV2Descriptors, OnePerLayoutAndOneEditor)
{
    // Descriptor index i must carry suffixes[i]; the order is mono, two-in-one-out,
    // one-in-two-out, stereo.
    const char* suffixes[] = {"#mono", "#in2out1", "#in1out2", "#stereo"};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const LV2_Descriptor* d = lv2_descriptor(i);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::string(d->URI), std::string("https://probe.example/fx/50726231")
                                           + suffixes[i]);
        EXPECT_NE(d->instantiate, nullptr);
        EXPECT_NE(d->run, nullptr);
        EXPECT_EQ(d->extension_data, nullptr);
        // A second lookup must return the same address, so the table is not rebuilt on each call.
        EXPECT_EQ(lv2_descriptor(i), d) << "the table is built once";
    }
    // Both the first index past the table and the largest uint32 must give null rather than wrap
    // or read out of range.
    EXPECT_EQ(lv2_descriptor(4), nullptr);
    EXPECT_EQ(lv2_descriptor(0xFFFFFFFFu), nullptr);

    const LV2UI_Descriptor* ui = lv2ui_descriptor(0);
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(endsWith(ui->URI, "50726231#ui"));
    // One editor descriptor serves all four layouts.
    EXPECT_EQ(lv2ui_descriptor(1), nullptr);

    const auto* resize = static_cast<const LV2UI_Resize*>(ui->extension_data(LV2_UI__resize));
    ASSERT_NE(resize, nullptr);
    // The resize interface reports success with 0.
    EXPECT_EQ(resize->ui_resize(resize->handle, 10, 10), 0);
    const auto* idle =
        static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->idle(nullptr), 1);
    // A null extension URI must give null rather than be compared as a string.
    EXPECT_EQ(ui->extension_data(nullptr), nullptr);
}

TEST(LV2Descriptors, InstantiateRunCleanupThroughTheCallbacks)
{
    UridMap map;
    LV2_Feature mapFeature{LV2_URID__map, map.feature()};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    const LV2_Descriptor* d = lv2_descriptor(0);

    // A NaN sample rate is refused.
    EXPECT_EQ(d->instantiate(d, std::nan(""), "/", features), nullptr);
    // The copy has the same fields at a different address, so instantiate identifies its
    // descriptors by address, not by content.
    LV2_Descriptor foreign = *d; // a copy is not one of ours
    EXPECT_EQ(d->instantiate(&foreign, 48000.0, "/", features), nullptr);

    LV2_Handle h = d->instantiate(d, 44100.0, "/bundle/", features);
    ASSERT_NE(h, nullptr);
    auto* instance = static_cast<LV2Client*>(h);
    EXPECT_EQ(instance->descriptorIndex(), 0);
    EXPECT_EQ(instance->client().getPluginFormat(), PluginFormat::lv2);
    float in[64], out[64], latency = 0;
    for (int i = 0; i < 64; ++i)
        in[i] = float(i);
    // Ports 0 to 3 are the four controls, 4 the audio input, 5 the output and 6 the latency
    // output; the unknown port 999 must be ignored.
    d->connect_port(h, 4, in);
    d->connect_port(h, 5, out);
    d->connect_port(h, 6, &latency);
    d->connect_port(h, 999, &latency);
    d->activate(h);
    d->run(h, 64);
    d->deactivate(h);
    // The last sample equals its input, so the probe passes audio straight through.
    EXPECT_EQ(out[63], 63.0f);
    // 441 samples at 44100 Hz is a latency of 10 ms.
    EXPECT_EQ(latency, 441.0f);
    d->cleanup(h);
    // Each callback must tolerate a null handle.
    d->cleanup(nullptr);
    d->connect_port(nullptr, 0, nullptr);
    d->run(nullptr, 1);
    d->activate(nullptr);
}

TEST(LV2Descriptors, EntryPointsRestoreTheFloatingPointMode)
{
    // The caller's state is saved and put back at the end so later tests see the mode they set.
    uint32_t before = getSSEControlState();
    // 0x1F80 masks all exceptions, rounds to nearest and leaves flush-to-zero and
    // denormals-are-zero off.
    setSSEControlState(0x1F80); // default: denormals kept
    EXPECT_NE(lv2_descriptor(0), nullptr);
    // Masking with 0xFFC0 drops the six sticky exception flags, so only the control bits are
    // compared.
    EXPECT_EQ(getSSEControlState() & 0xFFC0, 0x1F80u & 0xFFC0);
    setSSEControlState(before);
}

TEST(LV2EditorDescriptor, NeedsInstanceAccess)
{
    const LV2UI_Descriptor* ui = lv2ui_descriptor(0);
    // Index 3 is the stereo layout.
    const LV2_Descriptor* d = lv2_descriptor(3);
    UridMap map;
    LV2_Feature mapFeature{LV2_URID__map, map.feature()};
    const LV2_Feature* pluginFeatures[] = {&mapFeature, nullptr};
    LV2_Handle h = d->instantiate(d, 48000.0, "/", pluginFeatures);
    ASSERT_NE(h, nullptr);

    LV2UI_Widget widget = nullptr;
    // Without a feature list, without instance access, or with instance access carrying null data,
    // instantiation fails and the widget stays null.
    EXPECT_EQ(ui->instantiate(ui, d->URI, "/", nullptr, nullptr, &widget, nullptr), nullptr);
    const LV2_Feature* noAccess[] = {&mapFeature, nullptr};
    EXPECT_EQ(ui->instantiate(ui, d->URI, "/", nullptr, nullptr, &widget, noAccess), nullptr);
    LV2_Feature nullAccess{LV2_INSTANCE_ACCESS_URI, nullptr};
    const LV2_Feature* withNull[] = {&nullAccess, nullptr};
    EXPECT_EQ(ui->instantiate(ui, d->URI, "/", nullptr, nullptr, &widget, withNull), nullptr);
    EXPECT_EQ(widget, nullptr);

    LV2_Feature access{LV2_INSTANCE_ACCESS_URI, h};
    const LV2_Feature* withAccess[] = {&mapFeature, &access, nullptr};
    LV2UI_Handle uiHandle = ui->instantiate(ui, d->URI, "/", nullptr, nullptr, &widget, withAccess);
    // The editor handle is the plugin instance itself.
    EXPECT_EQ(uiHandle, h);
    EXPECT_NE(widget, nullptr);
    // Format 0 is a plain float control value, so the buffer size is 4 bytes.
    ui->port_event(uiHandle, 0, 4, 0, &widget);
    // Editor cleanup runs before the plugin's own cleanup of the same handle.
    ui->cleanup(uiHandle);
    ui->cleanup(nullptr);
    d->cleanup(h);
}
