// The VST2 object's audio path: the three audio callbacks, the messages from the dispatcher's
// thread, the host's time information and MIDI to the host. A host block is worked through in
// pieces of at most the scratch size, so a host that sends more frames than it announced gets
// the same result as one that announced them.

#include <cstdlib>
#include <cstring>

#include "tessix/core/fpcontrol.h"
#include "tessix/vst2/vst2client.h"

namespace tessix
{

using namespace vst2;

void VST2Client::processMessages() noexcept
{
    // Each reset carries the whole setting, so of resets that follow one another only the last
    // counts: it is held back and applied before the next other message or at the end. A host
    // that changes settings many times between two blocks then costs one re-initialisation,
    // not one each, while MIDI still sees the resets before and after it in their order.
    VST2AudioThreadMessage message;
    VST2AudioThreadMessage pendingReset;
    bool resetPending = false;
    while (queue_.pop(message))
    {
        if (message.type == VST2AudioThreadMessage::kReset)
        {
            pendingReset = message;
            resetPending = true;
            continue;
        }
        if (message.type != VST2AudioThreadMessage::kMidi)
            abort(); // only this binding makes messages: another type is memory gone bad
        if (resetPending)
        {
            applyReset(pendingReset);
            resetPending = false;
        }
        client_->enqueueMIDIFromHost(message.midiMessage);
    }
    if (resetPending)
        applyReset(pendingReset);
}

void VST2Client::applyReset(const VST2AudioThreadMessage& message) noexcept
{
    resizeScratchBuffers(message.maxFrames);
    hostInputs_ = message.hostInputs;
    hostOutputs_ = message.hostOutputs;
    usedInputs_ = message.usedInputs;
    usedOutputs_ = message.usedOutputs;
    client_->resetFromHost(message.sampleRate, message.maxFrames, usedInputs_, usedOutputs_);
}

void VST2Client::resizeScratchBuffers(int32_t maxFrames) noexcept
{
    int32_t frames = maxFrames < 1
                         ? kDefaultScratchFrames
                         : (maxFrames < kMaxScratchFrames ? maxFrames : kMaxScratchFrames);
    for (Vec<float>& buffer : inputScratch_)
        buffer.resize(size_t(frames));
    for (Vec<float>& buffer : outputScratch_)
        buffer.resize(size_t(frames));
    zeroBuffer_.resize(size_t(frames));
    memset(zeroBuffer_.ptr(), 0, size_t(frames) * sizeof(float));
    scratchFrames_ = frames;
}

TimeInfo VST2Client::updateTimeInfo() noexcept
{
    TimeInfo time;
    time.samplePosition = sampleCounter_;
    VstIntPtr answer = hostCommand_->call(audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f);
    const auto* info = reinterpret_cast<const VstTimeInfo*>(answer);
    if (info == nullptr || !(info->sampleRate > 0.0))
        return time;
    double position = info->samplePos + 0.5;
    // Only a position that fits the counter is taken; anything else keeps our own count.
    if (position > -9.0e18 && position < 9.0e18)
        time.samplePosition = static_cast<int64_t>(position);
    if ((info->flags & kVstTempoValid) != 0 && info->tempo > 0.0 && info->tempo < 1.0e6)
        time.tempo = info->tempo;
    time.isPlaying = (info->flags & kVstTransportPlaying) != 0;
    return time;
}

void VST2Client::sendMIDIEventsToHost(int32_t pieceStart) noexcept
{
    if (!client_->info().sendsMIDI)
        return;
    for (const MidiMessage& message : client_->midiOutput())
    {
        VstMidiEvent event;
        memset(&event, 0, sizeof event);
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.deltaFrames = message.offset + pieceStart;
        event.midiData[0] = static_cast<char>(message.statusByte);
        event.midiData[1] = static_cast<char>(message.data1);
        event.midiData[2] = static_cast<char>(message.data2);
        VstEvents events;
        memset(&events, 0, sizeof events);
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        hostCommand_->call(audioMasterProcessEvents, 0, 0, &events, 0.0f);
    }
}

template <VST2Client::Buffers kind, class Sample>
void VST2Client::processBlock(Sample** inputs, Sample** outputs, int32_t frames) noexcept
{
    processMessages();
    if (frames <= 0 || scratchFrames_ == 0)
        return;
    TimeInfo time = updateTimeInfo();
    for (int32_t done = 0; done < frames;)
    {
        int32_t n = frames - done < scratchFrames_ ? frames - done : scratchFrames_;
        for (int32_t i = 0; i < usedInputs_; ++i)
        {
            Sample* in = inputs != nullptr && i < hostInputs_ ? inputs[i] : nullptr;
            if (in == nullptr)
                inputPointers_[size_t(i)] = zeroBuffer_.ptr();
            else if constexpr (kind == Buffers::accumulating)
                inputPointers_[size_t(i)] = in + done;
            else
            {
                // A copy even for float: the host may hand the same buffer in and out.
                float* scratch = inputScratch_[size_t(i)].ptr();
                for (int32_t k = 0; k < n; ++k)
                    scratch[k] = static_cast<float>(in[done + k]);
                inputPointers_[size_t(i)] = scratch;
            }
        }
        for (int32_t j = 0; j < usedOutputs_; ++j)
        {
            Sample* out = outputs != nullptr && j < hostOutputs_ ? outputs[j] : nullptr;
            float* scratch = outputScratch_[size_t(j)].ptr();
            if constexpr (kind == Buffers::replacing)
                outputPointers_[size_t(j)] = out != nullptr ? out + done : scratch;
            else
                outputPointers_[size_t(j)] = scratch;
        }
        client_->processAudioFromHost(inputPointers_.ptr(), outputPointers_.ptr(), n, time, false);
        for (int32_t j = 0; kind != Buffers::replacing && j < usedOutputs_; ++j)
        {
            Sample* out = outputs != nullptr && j < hostOutputs_ ? outputs[j] : nullptr;
            const float* scratch = outputScratch_[size_t(j)].ptr();
            for (int32_t k = 0; out != nullptr && k < n; ++k)
            {
                if constexpr (kind == Buffers::accumulating)
                    out[done + k] += scratch[k];
                else
                    out[done + k] = static_cast<Sample>(scratch[k]);
            }
        }
        sendMIDIEventsToHost(done);
        done += n;
        time.samplePosition =
            static_cast<int64_t>(static_cast<uint64_t>(time.samplePosition) + uint64_t(n));
    }
    sampleCounter_ += frames;
    // Replacing means every output is written: the ones beyond the chosen layout get silence.
    for (int32_t j = usedOutputs_; kind != Buffers::accumulating && j < hostOutputs_; ++j)
        if (outputs != nullptr && outputs[j] != nullptr)
            memset(outputs[j], 0, size_t(frames) * sizeof(Sample));
}

void VST2Client::processReplacing(float** inputs, float** outputs, int32_t frames) noexcept
{
    processBlock<Buffers::replacing>(inputs, outputs, frames);
}

void VST2Client::processDoubleReplacing(double** inputs, double** outputs, int32_t frames) noexcept
{
    processBlock<Buffers::doubleReplacing>(inputs, outputs, frames);
}

void VST2Client::process(float** inputs, float** outputs, int32_t frames) noexcept
{
    processBlock<Buffers::accumulating>(inputs, outputs, frames);
}

void TESSIX_VST2_CALLBACK processCallback(AEffect* effect, float** inputs, float** outputs,
                                          int32_t frames)
{
    VST2Client* self = VST2Client::fromEffect(effect);
    if (self == nullptr)
        return;
    FloatingPointGuard guard;
    self->process(inputs, outputs, frames);
}

void TESSIX_VST2_CALLBACK processReplacingCallback(AEffect* effect, float** inputs, float** outputs,
                                                   int32_t frames)
{
    VST2Client* self = VST2Client::fromEffect(effect);
    if (self == nullptr)
        return;
    FloatingPointGuard guard;
    self->processReplacing(inputs, outputs, frames);
}

void TESSIX_VST2_CALLBACK processDoubleReplacingCallback(AEffect* effect, double** inputs,
                                                         double** outputs, int32_t frames)
{
    VST2Client* self = VST2Client::fromEffect(effect);
    if (self == nullptr)
        return;
    FloatingPointGuard guard;
    self->processDoubleReplacing(inputs, outputs, frames);
}

} // namespace tessix
