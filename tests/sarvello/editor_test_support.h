#pragma once
// Shared by the tests of the editor's widgets: the effect's real client with a host command
// that records every gesture step, a stub editor root, and helpers for the twelve "Allow"
// switches as a bit mask (bit k = note k, C = bit 0).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "sarvello/main.h"
#include "tessix/client/client.h"
#include "tessix/core/heap.h"
#include "tests/tessix/gui/gui_test_support.h"

namespace editortest
{

/// "<kind><index>", e.g. "b24".
inline std::string step(char kind, int index)
{
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%c%d", kind, index);
    return buffer;
}

/// Records "b<index>", "a<index>=<value>" and "e<index>" for begin, automate and end.
class RecordingHost final : public tessix::IHostCommand
{
public:
    void beginParamEdit(int paramIndex) override { trace.push_back(step('b', paramIndex)); }
    void paramAutomate(int paramIndex, float normalized) override
    {
        char buffer[48];
        snprintf(buffer, sizeof buffer, "a%d=%g", paramIndex, double(normalized));
        trace.push_back(buffer);
    }
    void endParamEdit(int paramIndex) override { trace.push_back(step('e', paramIndex)); }
    bool requestResize(int, int) override { return false; }
    tessix::DAW getDAW() override { return tessix::DAW{}; }
    tessix::PluginFormat getPluginFormat() override { return tessix::PluginFormat::vst3; }

    std::vector<std::string> trace;
};

/// The gestures that writing switch `note` to `on` produces.
inline std::vector<std::string> gesture(int note, bool on)
{
    const int index = sarvello::kParamAllowC + note;
    char automate[24];
    snprintf(automate, sizeof automate, "a%d=%d", index, on ? 1 : 0);
    return {step('b', index), automate, step('e', index)};
}

/// The real client with a recording host; destroyed after everything declared later.
struct ClientFixture
{
    RecordingHost host;
    sarvello::SarvelloClient* client = tessix::mallocNew<sarvello::SarvelloClient>();

    ClientFixture() { client->setHostCommand(&host); }
    ~ClientFixture() { tessix::destroyFree(client); }
    ClientFixture(const ClientFixture&) = delete;
    ClientFixture& operator=(const ClientFixture&) = delete;

    tessix::Parameter* allow(int note) { return client->param(sarvello::kParamAllowC + note); }
    /// The twelve switches in note order, as the widgets take them.
    std::span<tessix::Parameter* const, 12> allowSpan()
    {
        for (int k = 0; k < 12; ++k)
            allowList[k] = allow(k);
        return std::span<tessix::Parameter* const, 12>(allowList, 12);
    }
    /// Sets the switches from the host (the widgets' listener path) and clears the trace.
    void setMask(uint32_t mask)
    {
        for (int k = 0; k < 12; ++k)
            allow(k)->setFromHost((mask >> k) & 1u ? 1.0 : 0.0);
        host.trace.clear();
    }
    uint32_t mask()
    {
        uint32_t m = 0;
        for (int k = 0; k < 12; ++k)
            if (allow(k)->getNormalized() >= 0.5)
                m |= 1u << k;
        return m;
    }

    tessix::Parameter* allowList[12] = {};
};

/// Mask of the notes given by index.
inline uint32_t notes(std::initializer_list<int> list)
{
    uint32_t m = 0;
    for (int k : list)
        m |= 1u << k;
    return m;
}

/// The editor's design size scaled, rounded half away from zero.
inline tessix::box2i scaledBox(int x0, int y0, int x1, int y1, float s)
{
    auto r = [s](int v) { return static_cast<int>(std::lround(float(v) * s)); };
    return tessix::box2i::rectangle(r(x0), r(y0), r(x1), r(y1));
}

} // namespace editortest
