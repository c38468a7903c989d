#pragma once
/// `AUClient`: what remains of the framework's Audio Unit binding on platforms other than
/// macOS: its host-command side and its teardown. It owns the plug-in client and the storage
/// of the Audio Unit audio path, and turns the editor's parameter gestures into the parameter
/// events that an Audio Unit host listens to. The Audio Unit entry points, property handling,
/// audio path and view are not part of this library; no deliverable creates an `AUClient`.

#include <cmath>
#include <cstdint>

#include "bindings/macos/macostypes.h"
#include "tessix/client/client.h"
#include "tessix/client/midi.h"
#include "tessix/core/lockedqueue.h"
#include "tessix/core/sync.h"
#include "tessix/core/vec.h"

namespace tessix {

/// What the host's threads tell the audio thread of an Audio Unit: a new configuration to
/// reset to, or an incoming MIDI event.
struct AudioThreadMessage
{
    enum Type : int32_t
    {
        reset = 0,
        midi = 1,
    };

    int32_t type = reset;
    /// The host's largest block (reset), 0 for MIDI.
    int32_t maxFrames = 0;
    /// Sample rate in Hz (reset); not a number for MIDI.
    float sampleRate = NAN;
    /// Channel counts of the new configuration (reset), else 0.
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    /// The event (MIDI), else zero.
    MidiMessage midiMessage;
};

/// The Audio Unit binding's host command. Gestures go to AudioToolbox's
/// `AUEventListenerNotify` (see bindings/macos/audiotoolbox.h); while AudioToolbox is not
/// loaded they are dropped.
class AUClient final : public IHostCommand
{
public:
    /// Capacity of the host-to-audio-thread message queue.
    static constexpr uint32_t kMessageQueueCapacity = 2048;
    /// Number of scratch buffers the audio path keeps.
    static constexpr int kNumScratchBuffers = 5;

    /// Takes ownership of `client` (made with `mallocNew`; not null) and becomes its host
    /// command. `componentInstance` is the Audio Unit that events name; `alternativeInstance`
    /// is named instead while it is null. [main-thread, allocates]
    AUClient(Client* client, macos::AudioUnit componentInstance,
             macos::AudioUnit alternativeInstance, DAW daw) noexcept;
    AUClient(const AUClient&) = delete;
    AUClient& operator=(const AUClient&) = delete;
    /// Destroys and frees the client, then the message queue, the buffers and the mutex.
    /// [main-thread]
    ~AUClient() override;

    /// Sends a begin-of-gesture event (type 1) for parameter `paramIndex` (parameter ID =
    /// index, global scope, element 0). An index that names no parameter is ignored.
    /// [ui-thread]
    void beginParamEdit(int paramIndex) override;
    /// Sends a value-change event (type 0) for parameter `paramIndex`; the listeners read the
    /// value from the unit, so `normalized` is not sent. [ui-thread]
    void paramAutomate(int paramIndex, float normalized) override;
    /// Sends an end-of-gesture event (type 2) for parameter `paramIndex`. [ui-thread]
    void endParamEdit(int paramIndex) override;
    /// An Audio Unit view sizes itself: accepted at once, nothing to do. [ui-thread]
    bool requestResize(int width, int height) override;
    /// The host application given at construction. [any-thread]
    DAW getDAW() override;
    /// `PluginFormat::au`. [any-thread]
    PluginFormat getPluginFormat() override;

    /// The owned client. [any-thread]
    Client* client() noexcept { return client_; }
    /// The queue from the host's threads to the audio thread. [any-thread]
    LockedQueue<AudioThreadMessage>& messages() noexcept { return messages_; }

private:
    void notifyParameterEvent(int paramIndex, uint32_t eventType) noexcept;

    // Declared so that destruction runs queue, buffers, mutex (after the client, which the
    // destructor frees first).
    UncheckedMutex mutex_;
    Vec<Vec<float>> inputBusBuffers_;
    Vec<Vec<float>> outputBusBuffers_;
    Vec<float> scratchBuffers_[kNumScratchBuffers];
    Vec<float*> inputPointers_;
    Vec<float*> outputPointers_;
    LockedQueue<AudioThreadMessage> messages_{kMessageQueueCapacity};
    Client* client_;
    macos::AudioUnit componentInstance_;
    macos::AudioUnit alternativeInstance_;
    DAW daw_;
};

} // namespace tessix
