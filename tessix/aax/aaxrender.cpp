// The render callback: one context record of the host turned into `processAudioFromHost` calls,
// with resets, latency reports, MIDI, transport and the master bypass.
//
// The output buffers hold kRenderBlockFrames frames, so a longer host block is rendered in
// pieces of at most that many frames (each with its share of the MIDI and its own position);
// nothing on this path allocates.
//
// The client keeps processing while bypassed, with the same input, MIDI and transport, and its
// audio and outgoing MIDI are dropped: its held notes then follow every note-off sent during the
// bypass, and switching the bypass off plays audio no older than its latency, not what it held
// when the bypass began. A bypassed instance costs what an active one does.
//
// The host goes on compensating for the latency it was told while the bypass is on, so the
// bypassed output is the input one latency late, as the client's own output is: every piece
// feeds the bypass rings, bypassed or not, and the switch either way neither skips nor repeats
// a frame.

#include <cmath>
#include <cstring>
#include <limits>

#include "tessix/aax/aaxclient.h"
#include "tessix/aax/aaxwrappers.h"
#include "tessix/core/fpcontrol.h"

namespace tessix::aax
{

namespace
{

template <class T> T field(void* const* context, int index) noexcept
{
    return static_cast<T>(context[index]);
}

} // namespace

void AAXClient::renderCallback(void* const* first, const void* end) noexcept
{
    FloatingPointGuard guard;
    if (first == nullptr || end == nullptr)
        return;
    for (void* const* it = first; it < static_cast<void* const*>(end); ++it)
    {
        auto* context = static_cast<void* const*>(*it);
        if (context == nullptr || context[kFieldInstance] == nullptr)
            continue;
        AAXClient* instance = nullptr;
        memcpy(&instance, context[kFieldInstance], sizeof instance);
        if (instance != nullptr)
            instance->renderAudio(context);
    }
}

TimeInfo AAXClient::readTransport() noexcept
{
    // Each value is taken only from a call that succeeded; otherwise the default stays.
    TimeInfo timeInfo;
    double tempo = 0.0;
    if (transport_->getCurrentTempo(&tempo) == kSuccess)
        timeInfo.tempo = tempo;
    bool playing = false;
    if (transport_->isTransportPlaying(&playing) == kSuccess)
        timeInfo.isPlaying = playing;
    int64_t location = 0;
    if (transport_->getCurrentNativeSampleLocation(&location) == kSuccess)
        timeInfo.samplePosition = location;
    return timeInfo;
}

void AAXClient::renderAudio(void* const* context) noexcept
{
    if (controller_ == nullptr) // not initialized
        return;
    int32_t stemIn = 0;
    int32_t stemOut = 0;
    float rate = std::numeric_limits<float>::quiet_NaN();
    if (controller_->getInputStemFormat(&stemIn) != kSuccess ||
        controller_->getOutputStemFormat(&stemOut) != kSuccess ||
        controller_->getSampleRate(&rate) != kSuccess)
        return;
    // A rate that cannot be meant would reset on every call; treat it like a failed query.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    auto* length = field<const int32_t*>(context, kFieldBufferLength);
    int frames = length != nullptr ? *length : 0;
    int inputs = stemIn & 0xFFFF;
    int outputs = stemOut & 0xFFFF;
    auto* hostInputs = field<const float* const*>(context, kFieldAudioIn);
    auto* hostOutputs = field<float* const*>(context, kFieldAudioOut);
    if (frames <= 0 || (inputs > 0 && hostInputs == nullptr) ||
        (outputs > 0 && hostOutputs == nullptr))
        return;

    uint8_t pending = 1;
    bool rateChanged = rate != sampleRate_;
    if (resetPending_.compare_exchange_strong(pending, 0) || inputs != channelsIn_ ||
        outputs != channelsOut_ || rateChanged)
    {
        client_->resetFromHost(rate, kRenderBlockFrames, inputs, outputs);
        resetBypassDelay(rate);
        channelsIn_ = inputs;
        channelsOut_ = outputs;
        if (rateChanged)
            reportLatency(rate);
    }
    sampleRate_ = rate;

    // Only the channels the client has; host outputs beyond them get silence.
    int ours = client_->maxOutputs();
    int usedInputs = inputs < client_->maxInputs() ? inputs : client_->maxInputs();
    int usedOutputs = outputs < ours ? outputs : ours;
    TimeInfo timeInfo = readTransport();
    for (int offset = 0; offset < frames; offset += kRenderBlockFrames)
    {
        int piece = frames - offset < kRenderBlockFrames ? frames - offset : kRenderBlockFrames;
        queueMidi(context, offset, piece, frames);
        TimeInfo pieceTime = timeInfo;
        pieceTime.samplePosition += offset;
        renderPiece(context, offset, piece, usedInputs, usedOutputs, pieceTime);
    }
    for (int c = usedOutputs; c < outputs; ++c)
        if (hostOutputs[c] != nullptr)
            memset(hostOutputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
}

void AAXClient::renderPiece(void* const* context, int offset, int frames, int inputs, int outputs,
                            TimeInfo timeInfo) noexcept
{
    auto* hostInputs = field<const float* const*>(context, kFieldAudioIn);
    auto* hostOutputs = field<float* const*>(context, kFieldAudioOut);
    // Rebuilt for every piece: the client advances the pointers it is given.
    for (int c = 0; c < inputs; ++c)
        inputPointers_[size_t(c)] =
            hostInputs[c] != nullptr ? hostInputs[c] + offset : silence_.ptr();
    for (int c = 0; c < outputs; ++c)
        outputPointers_[size_t(c)] = outputBuffers_[size_t(c)].ptr();

    // Fed first, so that a delay shorter than the piece reads the piece's own input.
    int through = inputs < outputs ? inputs : outputs;
    feedBypassDelay(hostInputs, offset, frames, through);
    bool bypassed = bypass(); // one answer for the whole piece, whatever the host does meanwhile
    client_->processAudioFromHost(inputPointers_.ptr(), outputPointers_.ptr(), frames, timeInfo,
                                  false);
    // Bypassed, the client's audio is overwritten here and its MIDI never posted.
    if (bypassed)
        readBypassDelay(frames, through, outputs);
    else
        postMidi(context, offset);
    size_t bytes = sizeof(float) * static_cast<size_t>(frames);
    for (int c = 0; c < outputs; ++c)
        if (hostOutputs[c] != nullptr)
            memcpy(hostOutputs[c] + offset, outputBuffers_[size_t(c)].ptr(), bytes);
}

void AAXClient::resetBypassDelay(float sampleRate) noexcept
{
    // The latency the host is told (reportLatency), so its compensation lines the bypassed
    // input up with everything else; the rings hold no more than bypassMaxDelay_. Cleared, as
    // the client's own history is by its reset: silence until the first input comes out.
    int latency = client_->latencySamples(sampleRate);
    bypassDelay_ = latency < 0 ? 0 : (latency > bypassMaxDelay_ ? bypassMaxDelay_ : latency);
    bypassWrite_ = 0;
    for (Vec<float>& ring : bypassRings_)
        memset(ring.ptr(), 0, sizeof(float) * ring.length());
}

void AAXClient::feedBypassDelay(const float* const* hostInputs, int offset, int frames,
                                int channels) noexcept
{
    // The host's own pointers: inputPointers_ are the client's to advance.
    for (int c = 0; c < channels && c < static_cast<int>(bypassRings_.length()); ++c)
    {
        const float* source = hostInputs[c] != nullptr ? hostInputs[c] + offset : silence_.ptr();
        float* ring = bypassRings_[size_t(c)].ptr();
        for (int i = 0; i < frames; ++i)
            ring[(bypassWrite_ + static_cast<uint32_t>(i)) & bypassMask_] = source[i];
    }
    bypassWrite_ += static_cast<uint32_t>(frames);
}

void AAXClient::readBypassDelay(int frames, int channels, int outputs) noexcept
{
    // This piece was fed already: its first frame is `frames` behind the write position, and
    // what it plays another bypassDelay_ behind that (the rings hold both).
    uint32_t read = bypassWrite_ - static_cast<uint32_t>(frames + bypassDelay_);
    for (int c = 0; c < outputs; ++c)
    {
        float* out = outputBuffers_[size_t(c)].ptr();
        if (c >= channels || c >= static_cast<int>(bypassRings_.length()))
        {
            memset(out, 0, sizeof(float) * static_cast<size_t>(frames));
            continue;
        }
        const float* ring = bypassRings_[size_t(c)].ptr();
        for (int i = 0; i < frames; ++i)
            out[i] = ring[(read + static_cast<uint32_t>(i)) & bypassMask_];
    }
}

void AAXClient::queueMidi(void* const* context, int offset, int frames, int totalFrames) noexcept
{
    auto* node = field<IMIDINode*>(context, kFieldMIDIIn);
    if (!client_->info().receivesMIDI || node == nullptr)
        return;
    MidiStream* stream = node->table->getNodeBuffer(node);
    if (stream == nullptr || stream->buffer == nullptr)
        return;
    for (uint32_t i = 0; i < stream->bufferSize; ++i)
    {
        const MidiPacket& packet = stream->buffer[i];
        // A packet stamped past the block belongs to its last frame.
        int64_t at = packet.timestamp;
        if (at >= totalFrames)
            at = totalFrames - 1;
        if (at < offset || at >= offset + frames)
            continue;
        MidiMessage message;
        message.offset = static_cast<int32_t>(at - offset);
        message.statusByte = packet.data[0];
        message.data1 = packet.data[1];
        message.data2 = packet.data[2];
        client_->enqueueMIDIFromHost(message);
    }
}

void AAXClient::postMidi(void* const* context, int offset) noexcept
{
    auto* node = field<IMIDINode*>(context, kFieldMIDIOut);
    if (!client_->info().sendsMIDI || node == nullptr)
        return;
    for (const MidiMessage& message : client_->midiOutput())
    {
        MidiPacket packet{};
        packet.timestamp = static_cast<uint32_t>(offset + message.offset);
        packet.length = 3;
        packet.data[0] = message.statusByte;
        packet.data[1] = message.data1;
        packet.data[2] = message.data2;
        packet.isImmediate = 0;
        node->table->postMIDIPacket(node, &packet);
    }
}

} // namespace tessix::aax
