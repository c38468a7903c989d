#pragma once
// What the effect says about itself (identity, parameters, presets), read once from a client of
// its own, linked in statically: the deliverable tests compare the bundle against it.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sarvello/main.h"
#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace sarvellotest {

struct LayoutCase
{
    const char* name; ///< the local name of the plug-in URI
    int inputs;
    int outputs;
};

inline const LayoutCase kLayouts[] = {{"mono", 1, 1}, {"in2out1", 2, 1}, {"in1out2", 1, 2},
                                      {"stereo", 2, 2}};

/// Index of "Correct C major" among the factory presets.
inline constexpr int kPresetCMajor = 2;

struct Expected
{
    std::string homepage;
    char id[4] = {};
    std::vector<std::string> paramNames;
    std::vector<double> paramDefaults;
    std::vector<std::string> presetNames;
    std::vector<std::vector<float>> presetValues;

    static const Expected& get()
    {
        static const Expected e = [] {
            Expected x;
            auto* client = tessix::mallocNew<sarvello::SarvelloClient>();
            x.homepage = client->info().pluginHomepage;
            memcpy(x.id, client->info().pluginUniqueID, 4);
            for (int i = 0; i < client->numParams(); ++i)
            {
                x.paramNames.push_back(client->param(i)->name());
                x.paramDefaults.push_back(client->param(i)->getNormalized());
            }
            tessix::PresetBank& bank = client->presetBank();
            for (int k = 0; k < bank.numPresets(); ++k)
            {
                x.presetNames.push_back(bank.preset(k)->name());
                const float* v = bank.preset(k)->values();
                x.presetValues.emplace_back(v, v + bank.preset(k)->numValues());
            }
            tessix::destroyFree(client);
            return x;
        }();
        return e;
    }

    /// The plug-in URI of a layout name ("mono", ...) or "ui": the homepage, the identifier's
    /// four bytes as two hex digits each, "#" and the name.
    std::string uri(const char* name) const
    {
        char hex[16];
        snprintf(hex, sizeof hex, "%02X%02X%02X%02X#", unsigned(uint8_t(id[0])),
                 unsigned(uint8_t(id[1])), unsigned(uint8_t(id[2])), unsigned(uint8_t(id[3])));
        return homepage + hex + name;
    }
};

} // namespace sarvellotest
