// The VST3 object's audio path: processing setup, latency and tail, and `process`, which turns
// one host block into client calls of at most one sub-block each. Host parameter changes are
// interpolated once per sub-block; notes and controllers become MIDI messages; the bypass
// passes the input through a delay of the client's latency, so switching it never moves the
// audio in time. While bypassed the client keeps running on the same input with its output
// thrown away: its MIDI is read in time order (a note released during the bypass is released
// for it too) and its signal history follows the input, so switching the bypass off resumes
// with current audio instead of what the client held when the bypass began.

#include <cmath>
#include <cstring>

#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/vst3/vst3client.h"

namespace tessix
{

using namespace vst3;

namespace
{

/// The bus's channel list, or null when the host gave none.
Sample32** channelList(const AudioBusBuffers* buses, int32_t numBuses) noexcept
{
    return buses != nullptr && numBuses > 0 ? buses[0].channelBuffers32 : nullptr;
}

int32_t channelCount(const AudioBusBuffers* buses, int32_t numBuses) noexcept
{
    return buses != nullptr && numBuses > 0 && buses[0].numChannels > 0 ? buses[0].numChannels : 0;
}

} // namespace

tresult TESSIX_VST3_API VST3Client::setupProcessing(ProcessSetup* setup)
{
    FloatingPointGuard guard;
    if (setup == nullptr)
        return kInvalidArgument;
    double rate = setup->sampleRate;
    if (!std::isfinite(rate) || rate <= 0.0 || setup->maxSamplesPerBlock < 1)
        return kInvalidArgument;
    // A rate the client would have to clamp cannot be honoured (the latency and tail reported
    // for it would be wrong): refuse it and keep the previous setup.
    if (rate < Client::kMinSampleRate || rate > Client::kMaxSampleRate)
        return kResultFalse;
    bool rateChanged = rate != controllerSampleRate_;
    controllerSampleRate_ = rate;
    latencySampleRate_.exchange(static_cast<float>(rate));
    processSampleRate_.exchange(static_cast<float>(rate));
    largestBlock_.exchange(setup->maxSamplesPerBlock);
    setupDone_.store(true, std::memory_order_release);
    // Only now: a host asks for the latency from inside the call and must get the new rate's.
    IComponentHandler* handler = handler_.load();
    if (rateChanged && handler != nullptr)
        handler->restartComponent(kLatencyChanged);
    return setup->symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

tresult TESSIX_VST3_API VST3Client::setProcessing(TBool state)
{
    if (state != 0)
        resetRequested_.exchange(true);
    return kResultOk;
}

uint32_t TESSIX_VST3_API VST3Client::getLatencySamples()
{
    FloatingPointGuard guard;
    int latency = client_->latencySamples(static_cast<double>(latencySampleRate_.load()));
    return latency > 0 ? static_cast<uint32_t>(latency) : 0u;
}

uint32_t TESSIX_VST3_API VST3Client::getTailSamples()
{
    FloatingPointGuard guard;
    float samples = latencySampleRate_.load() * client_->tailSizeInSeconds() + 0.5f;
    if (!(samples >= 1.0f))
        return 0;
    // The largest finite tail; 0xFFFFFFFF would claim an infinite one.
    return samples < 4294967040.0f ? static_cast<uint32_t>(samples) : 0xFFFFFF00u;
}

void VST3Client::updateTimeInfo(const ProcessContext* context) noexcept
{
    if (context == nullptr)
        return;
    if ((context->state & kTempoValid) != 0 && std::isfinite(context->tempo) && context->tempo > 0)
        transport_.tempo = context->tempo;
    transport_.samplePosition = context->projectTimeSamples;
    transport_.isPlaying = (context->state & kPlaying) != 0;
}

ParamID VST3Client::mapHostId(ParamID id) const noexcept
{
    if (id == kBypassId || id == kPresetId)
        return id;
    if (remapsIds())
    {
        // Such hosts send the parameter's position in the list instead of its id.
        if (id == 0)
            return kBypassId;
        if (id == 1)
            return kPresetId;
        id -= 2;
    }
    return isClientParam(id) ? id : kInvalidId;
}

void VST3Client::setParamValue(ParamID id, double normalized) noexcept
{
    applyParamValue(mapHostId(id), normalized);
}

void VST3Client::applyParamValue(ParamID id, double normalized) noexcept
{
    if (std::isnan(normalized))
        return;
    normalized = Parameter::clamp01(normalized);
    if (id == kBypassId)
    {
        bypass_.exchange(normalized >= 0.5);
    }
    else if (id == kPresetId)
    {
        pendingPreset_.store(presetIndexFor(normalized));
        applyPendingPreset();
    }
    else if (isClientParam(id))
    {
        client_->setParameterFromHost(static_cast<int>(id), static_cast<float>(normalized));
    }
}

void VST3Client::applyPendingPreset() noexcept
{
    if (pendingPreset_.load(std::memory_order_acquire) < 0)
        return;
    // Never wait for the main thread: a change it blocks now is applied at the next chance.
    if (!presetMutex_.tryLock())
        return;
    int32_t index = pendingPreset_.exchange(-1);
    bool switched = index >= 0 && switchPresetLocked(index);
    presetMutex_.unlock();
    if (switched)
        valuesChangedReport_.store(true);
}

void VST3Client::resetProcessing(float rate, int32_t largestBlock, int32_t inputs,
                                 int32_t outputs) noexcept
{
    lastRate_ = rate;
    lastBlock_ = largestBlock;
    lastInputs_ = inputs;
    lastOutputs_ = outputs;
    hasReset_ = true;
    client_->resetFromHost(static_cast<double>(rate), largestBlock, inputs, outputs);

    // The bypass delay: one ring per channel the bypass passes through, sized for the
    // latency plus a sub-block and cleared.
    int latency = client_->latencySamples(static_cast<double>(rate));
    bypassDelay_ = latency < 0 ? 0 : (latency > kMaxBypassDelay ? kMaxBypassDelay : latency);
    uint32_t size = 1;
    while (size < static_cast<uint32_t>(bypassDelay_ + subBlock_ + 1))
        size <<= 1;
    bypassMask_ = size - 1;
    bypassWrite_ = 0;
    int32_t channels =
        client_->maxInputs() < client_->maxOutputs() ? client_->maxInputs() : client_->maxOutputs();
    bypassRings_.resize(static_cast<size_t>(channels));
    for (Vec<float>& ring : bypassRings_)
    {
        ring.resize(size);
        memset(ring.ptr(), 0, size * sizeof(float));
    }
}

void VST3Client::readEvents(ProcessData* data) noexcept
{
    IEventList* events = data->inputEvents;
    if (events == nullptr || !client_->info().receivesMIDI)
        return;
    int32_t count = events->getEventCount();
    int32_t lastFrame = data->numSamples > 0 ? data->numSamples - 1 : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        Event e;
        memset(&e, 0, sizeof e);
        if (events->getEvent(i, &e) != kResultOk)
            continue;
        MidiMessage m;
        m.offset =
            e.sampleOffset < 0 ? 0 : (e.sampleOffset > lastFrame ? lastFrame : e.sampleOffset);
        if (e.type == kNoteOnEvent || e.type == kNoteOffEvent)
        {
            int16_t channel = e.type == kNoteOnEvent ? e.noteOn.channel : e.noteOff.channel;
            int16_t pitch = e.type == kNoteOnEvent ? e.noteOn.pitch : e.noteOff.pitch;
            if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127)
                continue;
            m.statusByte = static_cast<uint8_t>((e.type == kNoteOnEvent ? 0x90 : 0x80) | channel);
            m.data1 = static_cast<uint8_t>(pitch);
            if (e.type == kNoteOnEvent)
            {
                double velocity = Parameter::clamp01(static_cast<double>(e.noteOn.velocity));
                m.data2 = static_cast<uint8_t>(static_cast<int>(velocity * 127.0 + 0.5) & 0xFF);
            }
        }
        else if (e.type == kLegacyMIDICCOutEvent)
        {
            const LegacyMIDICCOutEvent& cc = e.midiCCOut;
            if (cc.channel < 0 || cc.channel > 15)
                continue;
            if (cc.controlNumber < 128)
            {
                m.statusByte = static_cast<uint8_t>(0xB0 | cc.channel);
                m.data1 = cc.controlNumber;
                m.data2 = static_cast<uint8_t>(cc.value);
            }
            else if (cc.controlNumber == kPitchBend)
            {
                m.statusByte = static_cast<uint8_t>(0xE0 | cc.channel);
                m.data1 = static_cast<uint8_t>(cc.value);
                m.data2 = static_cast<uint8_t>(cc.value2);
            }
            else
            {
                continue;
            }
        }
        else
        {
            continue;
        }
        // Data bytes above 127 are dropped by the client.
        client_->enqueueMIDIFromHost(m);
    }
}

int32_t VST3Client::openQueues(IParameterChanges* changes, int32_t frames) noexcept
{
    queues_.clear();
    if (changes == nullptr)
        return 0;
    int32_t count = changes->getParameterCount();
    for (int32_t q = 0; q < count && queues_.length() < queues_.capacity(); ++q)
    {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr)
            continue;
        // Unknown ids (after any remapping) are never applied, so they are not even read.
        ParamID id = mapHostId(queue->getParameterId());
        if (id == kInvalidId)
            continue;
        QueueCursor cursor;
        cursor.queue = queue;
        cursor.id = id;
        cursor.pointCount = queue->getPointCount();
        cursor.nextPoint = 0;
        cursor.lastOffset = frames > 0 ? frames - 1 : 0;
        cursor.hasNext = false;
        cursor.nextOffset = 0.0;
        cursor.nextValue = 0.0;
        cursor.prevOffset = -1.0;
        cursor.prevValue = Parameter::clamp01(normalizedValue(id));
        queues_.pushBack(cursor);
    }
    for (QueueCursor& cursor : queues_)
    {
        // Read the first usable point: unreadable points and NaN values are skipped.
        while (cursor.nextPoint < cursor.pointCount)
        {
            int32_t offset = 0;
            double value = 0.0;
            if (cursor.queue->getPoint(cursor.nextPoint++, &offset, &value) != kResultOk ||
                std::isnan(value))
                continue;
            offset = offset < 0 ? 0 : (offset > cursor.lastOffset ? cursor.lastOffset : offset);
            cursor.nextOffset = offset;
            cursor.nextValue = Parameter::clamp01(value);
            cursor.hasNext = true;
            break;
        }
    }
    return static_cast<int32_t>(queues_.length());
}

void VST3Client::applyQueues(int32_t count, double position) noexcept
{
    for (int32_t q = 0; q < count; ++q)
    {
        QueueCursor& c = queues_[static_cast<size_t>(q)];
        // Every point at or before the position has had its turn; the first one after it
        // closes the segment the position lies on.
        while (c.hasNext && c.nextOffset <= position)
        {
            c.prevOffset = c.nextOffset;
            c.prevValue = c.nextValue;
            c.hasNext = false;
            while (c.nextPoint < c.pointCount)
            {
                int32_t offset = 0;
                double value = 0.0;
                if (c.queue->getPoint(c.nextPoint++, &offset, &value) != kResultOk ||
                    std::isnan(value))
                    continue;
                offset = offset < 0 ? 0 : (offset > c.lastOffset ? c.lastOffset : offset);
                c.nextOffset = offset;
                c.nextValue = Parameter::clamp01(value);
                c.hasNext = true;
                break;
            }
        }
        double value = c.prevValue;
        if (c.hasNext)
            value += (position - c.prevOffset) * (c.nextValue - c.prevValue) /
                     (c.nextOffset - c.prevOffset);
        applyParamValue(c.id, value);
    }
}

void VST3Client::bypassSubBlock(Sample32** hostOuts, int32_t start, int32_t frames) noexcept
{
    int32_t through = inputs_ < outputs_ ? inputs_ : outputs_;
    for (int32_t c = 0; c < outputs_ && hostOuts != nullptr; ++c)
    {
        if (hostOuts[c] == nullptr)
            continue;
        float* out = hostOuts[c] + start;
        if (c >= through)
        {
            memset(out, 0, static_cast<size_t>(frames) * sizeof(float));
            continue;
        }
        // Read only: the rings were fed with this sub-block's input already.
        const float* ring = bypassRings_[static_cast<size_t>(c)].ptr();
        uint32_t read = bypassWrite_ - static_cast<uint32_t>(frames + bypassDelay_);
        for (int32_t i = 0; i < frames; ++i)
            out[i] = ring[(read + static_cast<uint32_t>(i)) & bypassMask_];
    }
}

void VST3Client::runSubBlock(ProcessData* data, int32_t start, int32_t frames) noexcept
{
    Sample32** hostIns = channelList(data->inputs, data->numInputs);
    Sample32** hostOuts = channelList(data->outputs, data->numOutputs);
    int32_t hostOutCount = channelCount(data->outputs, data->numOutputs);
    size_t bytes = static_cast<size_t>(frames) * sizeof(float);

    // Inputs are copied first, so a host that processes in place loses nothing when the
    // client writes its outputs.
    int32_t through = static_cast<int32_t>(bypassRings_.length());
    for (int32_t c = 0; c < inputs_; ++c)
    {
        const float* source =
            hostIns != nullptr && hostIns[c] != nullptr ? hostIns[c] + start : zeroBuffer_.ptr();
        float* copy = inputCopies_[static_cast<size_t>(c)].ptr();
        memcpy(copy, source, bytes);
        inputPointers_[static_cast<size_t>(c)] = copy;
        if (c < through)
        {
            float* ring = bypassRings_[static_cast<size_t>(c)].ptr();
            for (int32_t i = 0; i < frames; ++i)
                ring[(bypassWrite_ + static_cast<uint32_t>(i)) & bypassMask_] = copy[i];
        }
    }
    bypassWrite_ += static_cast<uint32_t>(frames);
    // Channels the call does not have read silence, should the client look past the counts of
    // its reset.
    for (size_t c = static_cast<size_t>(inputs_); c < inputPointers_.length(); ++c)
        inputPointers_[c] = zeroBuffer_.ptr();
    // Read once: the client's output and the bypass must agree on which one the host hears.
    // Bypassed, the client runs as usual on the same input but writes to scratch, where nobody
    // listens, as do the channels the call does not have. The pointers are set each time: a
    // split call may advance them in place.
    bool bypassed = isBypassed();
    for (size_t c = 0; c < outputPointers_.length(); ++c)
    {
        Sample32* host = !bypassed && c < static_cast<size_t>(outputs_) && hostOuts != nullptr
                             ? hostOuts[c]
                             : nullptr;
        outputPointers_[c] = host != nullptr ? host + start : scratchBuffer_.ptr();
    }
    client_->processAudioFromHost(inputPointers_.ptr(), outputPointers_.ptr(), frames, transport_,
                                  true);
    if (bypassed)
    {
        // Its MIDI output is dropped with its audio.
        bypassSubBlock(hostOuts, start, frames);
    }
    else
    {
        for (const MidiMessage& message : client_->midiOutput())
        {
            if (midiOut_.length() == midiOut_.capacity())
                break;
            MidiMessage m = message;
            m.offset += start;
            midiOut_.pushBack(m);
        }
    }
    // Channels the host has beyond the arranged ones get silence.
    for (int32_t c = outputs_; hostOuts != nullptr && c < hostOutCount; ++c)
        if (hostOuts[c] != nullptr)
            memset(hostOuts[c] + start, 0, bytes);
}

void VST3Client::sendOutputEvents(IEventList* events) noexcept
{
    if (events == nullptr)
        return;
    for (const MidiMessage& m : midiOut_)
    {
        Event e;
        memset(&e, 0, sizeof e);
        e.sampleOffset = m.offset;
        int16_t channel = static_cast<int16_t>(m.channel());
        uint8_t status = m.statusType();
        if (status == 0x90 && m.data2 > 0)
        {
            e.type = kNoteOnEvent;
            e.noteOn = {channel, m.data1, 0.0f, m.data2 / 127.0f, 0, -1};
        }
        else if (status == 0x80 || status == 0x90)
        {
            e.type = kNoteOffEvent;
            e.noteOff = {channel, m.data1, m.data2 / 127.0f, -1, 0.0f};
        }
        else if (status == 0xB0)
        {
            e.type = kLegacyMIDICCOutEvent;
            e.midiCCOut = {m.data1, static_cast<int8_t>(channel), static_cast<int8_t>(m.data2), 0};
        }
        else if (status == 0xE0)
        {
            e.type = kLegacyMIDICCOutEvent;
            e.midiCCOut = {kPitchBend, static_cast<int8_t>(channel), static_cast<int8_t>(m.data1),
                           static_cast<int8_t>(m.data2)};
        }
        else
        {
            continue;
        }
        events->addEvent(&e);
    }
}

tresult TESSIX_VST3_API VST3Client::process(ProcessData* data)
{
    FloatingPointGuard guard;
    if (data == nullptr)
        return kInvalidArgument;
    // Nothing is known about the buffers before a valid setup, or when they hold doubles.
    if (!setupDone_.load(std::memory_order_acquire))
        return kNotInitialized;
    if (data->symbolicSampleSize != kSample32 || data->numSamples < 0)
        return kInvalidArgument;

    // Channel counts of this call, never more than the arranged buses.
    int32_t arrangedIns = arrangedInputs_.load();
    int32_t arrangedOuts = arrangedOutputs_.load();
    inputs_ = channelCount(data->inputs, data->numInputs);
    outputs_ = channelCount(data->outputs, data->numOutputs);
    inputs_ = inputs_ < arrangedIns ? inputs_ : arrangedIns;
    outputs_ = outputs_ < arrangedOuts ? outputs_ : arrangedOuts;

    float rate = processSampleRate_.load();
    int32_t largestBlock = largestBlock_.load();
    bool requested = true;
    bool reset = resetRequested_.compare_exchange_strong(requested, false) || !hasReset_ ||
                 !(rate == lastRate_) || largestBlock != lastBlock_ || inputs_ != lastInputs_ ||
                 outputs_ != lastOutputs_;
    if (reset)
        resetProcessing(rate, largestBlock, inputs_, outputs_);

    applyPendingPreset();
    readEvents(data);
    updateTimeInfo(data->processContext);
    midiOut_.clear();

    int32_t total = data->numSamples;
    int32_t numQueues = openQueues(data->inputParameterChanges, total);
    int32_t done = 0;
    while (done < total)
    {
        int32_t frames = total - done < subBlock_ ? total - done : subBlock_;
        applyQueues(numQueues, done);
        applyPendingPreset();
        runSubBlock(data, done, frames);
        transport_.samplePosition = static_cast<int64_t>(
            static_cast<uint64_t>(transport_.samplePosition) + static_cast<uint64_t>(frames));
        done += frames;
    }
    // The final value of every changed parameter stands at the end of the call: the position
    // one sub-block past the last one started.
    int64_t subBlocks = total / subBlock_ + (total % subBlock_ != 0 ? 1 : 0);
    applyQueues(numQueues, static_cast<double>(subBlocks * subBlock_));

    if (client_->info().sendsMIDI)
        sendOutputEvents(data->outputEvents);
    return kResultOk;
}

} // namespace tessix
