#pragma once
/// The port numbering of an LV2 instance. `connect_port` and the manifest both take their
/// indices from here, so the host and the binding always agree on them:
///
///   0 .. P-1          control inputs, one per parameter, in parameter order
///   P .. P+I-1        audio inputs
///   P+I .. P+I+O-1    audio outputs
///   P+I+O             latency (control output), only when O > 0
///   next              event input (atom:Sequence)
///   next              event output (atom:Sequence; declared only when the plug-in sends MIDI)

#include <cstdint>

namespace tessix {

/// What a port index stands for.
enum class LV2PortKind
{
    parameter,
    audioInput,
    audioOutput,
    latency,
    eventInput,
    eventOutput,
    none, ///< beyond the table: a host error, ignored
};

/// A port index resolved against a layout: the kind and the index within the kind (parameter
/// index or channel).
struct LV2Port
{
    LV2PortKind kind = LV2PortKind::none;
    uint32_t index = 0;
};

/// The numbering for P parameters, I inputs and O outputs (each >= 0).
struct LV2PortLayout
{
    uint32_t numParams = 0;
    uint32_t numInputs = 0;
    uint32_t numOutputs = 0;

    uint32_t firstInput() const noexcept { return numParams; }
    uint32_t firstOutput() const noexcept { return numParams + numInputs; }
    bool hasLatencyPort() const noexcept { return numOutputs > 0; }
    uint32_t latencyPort() const noexcept { return numParams + numInputs + numOutputs; }
    uint32_t eventInputPort() const noexcept { return latencyPort() + (hasLatencyPort() ? 1 : 0); }
    uint32_t eventOutputPort() const noexcept { return eventInputPort() + 1; }
    /// Number of indices the binding answers to (the event output is always reserved).
    uint32_t numPorts() const noexcept { return eventOutputPort() + 1; }

    /// What `port` stands for. [any-thread]
    LV2Port resolve(uint32_t port) const noexcept
    {
        if (port < firstInput())
            return {LV2PortKind::parameter, port};
        if (port < firstOutput())
            return {LV2PortKind::audioInput, port - firstInput()};
        if (port < latencyPort())
            return {LV2PortKind::audioOutput, port - firstOutput()};
        if (hasLatencyPort() && port == latencyPort())
            return {LV2PortKind::latency, 0};
        if (port == eventInputPort())
            return {LV2PortKind::eventInput, 0};
        if (port == eventOutputPort())
            return {LV2PortKind::eventOutput, 0};
        return {};
    }
};

} // namespace tessix
