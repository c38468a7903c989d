#include "tessix/lv2/lv2client.h"

#include <cmath>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "tessix/client/params.h"
#include "tessix/core/heap.h"

namespace tessix {

const void* findLV2Feature(const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;
    for (int i = 0; i < kMaxFeatures && features[i] != nullptr; ++i)
    {
        const LV2_Feature* feature = features[i];
        if (feature->URI != nullptr && strcmp(feature->URI, uri) == 0)
            return feature->data;
    }
    return nullptr;
}

LV2Client::LV2Client(Client* client, LegalIO layout, int32_t descriptorIndex) noexcept
    : client_(client)
    , layout_(layout)
    , descriptorIndex_(descriptorIndex)
{
    client_->setHostCommand(this);
    editorMutex_.lazyThreadSafeInitialization();
    ports_.numParams = uint32_t(client_->numParams());
    ports_.numInputs = uint32_t(layout.numInputs > 0 ? layout.numInputs : 0);
    ports_.numOutputs = uint32_t(layout.numOutputs > 0 ? layout.numOutputs : 0);
}

LV2Client::~LV2Client()
{
    // The client (and with it the editor) goes first: the editor may still call back into
    // this object as its host command while it closes.
    destroyFree(client_);
    client_ = nullptr;
    editorMutex_.destroy();
}

bool LV2Client::instantiate(double sampleRate, const LV2_Feature* const* features) noexcept
{
    // Output ports are known before anything can fail, so that even an instance that cannot
    // process (a host that ignores the failure) writes silence into the host's buffers.
    outputPorts_.resize(ports_.numOutputs);
    for (uint32_t c = 0; c < ports_.numOutputs; ++c)
        outputPorts_[c] = nullptr;

    // The rate is kept as a float too: a rate that is positive as a double but rounds to 0 (or
    // to less than 1 Hz) as a float would make an instance that can never process.
    if (!std::isfinite(sampleRate) || !(float(sampleRate) >= 1.0f))
        return false;

    auto* map = static_cast<const LV2_URID_Map*>(findLV2Feature(features, LV2_URID__map));
    auto* options =
        static_cast<const LV2_Options_Option*>(findLV2Feature(features, LV2_OPTIONS__options));
    hasURIDMap_ = map != nullptr && map->map != nullptr;

    int32_t maxBlock = kDefaultMaxBlock;
    if (hasURIDMap_)
    {
        auto id = [map](const char* uri) { return map->map(map->handle, uri); };
        urids_.atomDouble = id(LV2_ATOM__Double);
        urids_.atomFloat = id(LV2_ATOM__Float);
        urids_.atomInt = id(LV2_ATOM__Int);
        urids_.atomLong = id(LV2_ATOM__Long);
        urids_.atomBlank = id(LV2_ATOM__Blank);
        urids_.atomObject = id(LV2_ATOM__Object);
        urids_.atomSequence = id(LV2_ATOM__Sequence);
        urids_.midiEvent = id(LV2_MIDI__MidiEvent);
        urids_.timePosition = id(LV2_TIME__Position);
        urids_.timeFrame = id(LV2_TIME__frame);
        urids_.timeBeatsPerMinute = id(LV2_TIME__beatsPerMinute);
        urids_.timeSpeed = id(LV2_TIME__speed);
        maxBlock = readMaxBlockLength(options, id(LV2_BUF_SIZE__maxBlockLength),
                                      urids_.atomInt, kDefaultMaxBlock);
    }
    maxBlockSize_ = maxBlock < kMaxBlockLimit ? maxBlock : kMaxBlockLimit;
    resetRequested_ = true;

    hostSampleRate_ = sampleRate;
    sampleRate_ = float(sampleRate);

    const uint32_t numParams = ports_.numParams;
    paramPorts_.resize(numParams);
    lastParamValues_.resize(numParams);
    for (uint32_t i = 0; i < numParams; ++i)
    {
        paramPorts_[i] = nullptr;
        Parameter* p = client_->param(int(i));
        lastParamValues_[i] = p != nullptr ? float(p->getNormalized()) : 0.0f;
    }

    inputPorts_.resize(ports_.numInputs);
    inputChannels_.resize(ports_.numInputs);
    inputScratch_.resize(ports_.numInputs);
    for (uint32_t c = 0; c < ports_.numInputs; ++c)
    {
        inputPorts_[c] = nullptr;
        // Zeros: an unconnected input reads silence.
        inputScratch_[c].resize(size_t(maxBlockSize_));
        memset(inputScratch_[c].ptr(), 0, sizeof(float) * size_t(maxBlockSize_));
        inputChannels_[c] = inputScratch_[c].ptr();
    }
    outputPorts_.resize(ports_.numOutputs);
    outputChannels_.resize(ports_.numOutputs);
    outputScratch_.resize(ports_.numOutputs);
    for (uint32_t c = 0; c < ports_.numOutputs; ++c)
    {
        outputPorts_[c] = nullptr;
        outputScratch_[c].resize(size_t(maxBlockSize_));
        outputChannels_[c] = outputScratch_[c].ptr();
    }

    uiWrite_ = nullptr;
    transport_.tempo = 120.0;
    transport_.samplePosition = 0;
    transport_.isPlaying = true;

    latencyInSamples_ = ports_.numOutputs > 0 ? client_->latencySamples(hostSampleRate_) : 0;
    return true;
}

void LV2Client::connect_port(uint32_t port, void* location) noexcept
{
    LV2Port target = ports_.resolve(port);
    switch (target.kind)
    {
    case LV2PortKind::parameter:
        if (target.index < paramPorts_.length())
            paramPorts_[target.index] = static_cast<float*>(location);
        break;
    case LV2PortKind::audioInput:
        if (target.index < inputPorts_.length())
            inputPorts_[target.index] = static_cast<const float*>(location);
        break;
    case LV2PortKind::audioOutput:
        if (target.index < outputPorts_.length())
            outputPorts_[target.index] = static_cast<float*>(location);
        break;
    case LV2PortKind::latency:
        latencyPort_ = static_cast<float*>(location);
        break;
    case LV2PortKind::eventInput:
        eventInputPort_ = static_cast<const LV2_Atom_Sequence*>(location);
        break;
    case LV2PortKind::eventOutput:
        eventOutputPort_ = static_cast<uint8_t*>(location);
        break;
    case LV2PortKind::none:
        break;
    }
}

void LV2Client::activate() noexcept
{
    resetClient();
}

void LV2Client::resetClient() noexcept
{
    resetRequested_ = false;
    client_->resetFromHost(hostSampleRate_, maxBlockSize_, layout_.numInputs, layout_.numOutputs);
}

void LV2Client::run(uint32_t frames) noexcept
{
    if (sampleRate_ < 1.0f)
    {
        // Never instantiated successfully: the host still gets silence rather than whatever its
        // buffers held, and a latency it can read.
        for (uint32_t c = 0; c < ports_.numOutputs; ++c)
            if (c < outputPorts_.length() && outputPorts_[c] != nullptr)
                memset(outputPorts_[c], 0, sizeof(float) * frames);
        if (latencyPort_ != nullptr)
            *latencyPort_ = float(latencyInSamples_);
        return;
    }
    if (resetRequested_)
        resetClient(); // a host that skipped activate

    readEvents();
    applyControlPorts();
    beginEventOutput();

    // A run of no frames still delivers events (a note-off among them) that the chunk loop
    // below would never see: they are queued at offset 0, due at the start of the next block.
    if (frames == 0)
        enqueueMidiForChunk(0, 0, 0);

    const uint32_t chunkLimit = uint32_t(maxBlockSize_);
    for (uint32_t done = 0; done < frames;)
    {
        uint32_t chunk = frames - done < chunkLimit ? frames - done : chunkLimit;
        for (uint32_t c = 0; c < ports_.numInputs; ++c)
        {
            float* scratch = inputScratch_[c].ptr();
            // Copied, so that a host running in place cannot see its input overwritten; an
            // unconnected input is silence, never what an earlier block left behind.
            if (inputPorts_[c] != nullptr)
                memcpy(scratch, inputPorts_[c] + done, sizeof(float) * chunk);
            else
                memset(scratch, 0, sizeof(float) * chunk);
            inputChannels_[c] = scratch;
        }
        for (uint32_t c = 0; c < ports_.numOutputs; ++c)
            outputChannels_[c] =
                outputPorts_[c] != nullptr ? outputPorts_[c] + done : outputScratch_[c].ptr();

        enqueueMidiForChunk(done, chunk, frames);
        TimeInfo chunkTime = transport_;
        chunkTime.samplePosition += int64_t(done);
        client_->processAudioFromHost(inputChannels_.ptr(), outputChannels_.ptr(), int(chunk),
                                      chunkTime, false);
        appendEventOutput(done);
        done += chunk;
    }
    transport_.samplePosition += int64_t(frames);

    if (latencyPort_ != nullptr)
        *latencyPort_ = float(latencyInSamples_);
}

void LV2Client::readEvents() noexcept
{
    if (eventInputPort_ == nullptr || !hasURIDMap_)
        return;
    SequenceWalker walker(&eventInputPort_->body, eventInputPort_->atom.size);
    SequenceEvent event;
    while (walker.next(event))
    {
        if (event.type != urids_.atomObject && event.type != urids_.atomBlank)
            continue;
        PositionUpdate position;
        if (!readPosition(event.body, event.size, urids_, position))
            continue;
        if (position.hasTempo)
            transport_.tempo = position.tempo;
        if (position.hasFrame)
            transport_.samplePosition = position.frame;
        if (position.hasSpeed)
            transport_.isPlaying = position.playing;
    }
}

void LV2Client::enqueueMidiForChunk(uint32_t chunkStart, uint32_t chunkFrames,
                                    uint32_t blockFrames) noexcept
{
    if (eventInputPort_ == nullptr || !hasURIDMap_ || !client_->info().receivesMIDI)
        return;
    // Each chunk takes the events that fall inside it, with offsets relative to its start,
    // so that event times survive the chunking of a long block. Times before the block go to
    // its first frame, times after it to its last.
    const int64_t begin = chunkStart;
    const int64_t end = int64_t(chunkStart) + chunkFrames;
    const bool firstChunk = chunkStart == 0;
    const bool lastChunk = uint64_t(end) >= blockFrames;
    SequenceWalker walker(&eventInputPort_->body, eventInputPort_->atom.size);
    SequenceEvent event;
    while (walker.next(event))
    {
        if (event.type != urids_.midiEvent)
            continue;
        int64_t t = event.frames;
        bool inside = (t >= begin && t < end) || (firstChunk && t < begin);
        if (!inside && !(lastChunk && t >= end))
            continue;
        SequenceEvent local = event;
        local.frames = t - begin;
        MidiBytes bytes;
        if (!readMidiEvent(local, chunkFrames, bytes))
            continue;
        MidiMessage message;
        message.offset = bytes.offset;
        message.statusByte = bytes.status;
        message.data1 = bytes.data1;
        message.data2 = bytes.data2;
        client_->enqueueMIDIFromHost(message);
    }
}

void LV2Client::applyControlPorts() noexcept
{
    const uint32_t numParams = ports_.numParams;
    for (uint32_t i = 0; i < numParams; ++i)
    {
        const float* port = paramPorts_[i];
        if (port == nullptr)
            continue;
        float v = *port;
        if (std::isnan(v))
            continue; // a NaN control value is ignored, not applied
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        if (v == lastParamValues_[i])
            continue;
        lastParamValues_[i] = v;
        client_->setParameterFromHost(int(i), v);
    }
}

void LV2Client::beginEventOutput() noexcept
{
    eventOutputCapacity_ = 0;
    if (eventOutputPort_ == nullptr || !hasURIDMap_ || !client_->info().sendsMIDI)
        return;
    // The host announces the buffer's capacity in the atom size of an output sequence; the
    // plug-in answers with an empty sequence (atom header, unit 0, pad 0) and appends to it.
    LV2_Atom atom;
    memcpy(&atom, eventOutputPort_, sizeof atom);
    eventOutputCapacity_ = atom.size;
    atom.type = urids_.atomSequence;
    if (eventOutputCapacity_ < sizeof(LV2_Atom_Sequence_Body))
    {
        // No room even for the body header: an empty atom, and nothing is appended.
        eventOutputCapacity_ = 0;
        atom.size = 0;
        memcpy(eventOutputPort_, &atom, sizeof atom);
        return;
    }
    atom.size = sizeof(LV2_Atom_Sequence_Body);
    LV2_Atom_Sequence_Body body{0, 0};
    memcpy(eventOutputPort_, &atom, sizeof atom);
    memcpy(eventOutputPort_ + sizeof atom, &body, sizeof body);
}

void LV2Client::appendEventOutput(uint32_t chunkStart) noexcept
{
    if (eventOutputCapacity_ == 0)
        return;
    constexpr uint32_t kEventBytes = sizeof(LV2_Atom_Event) + 8; // header + 3 bytes padded
    LV2_Atom atom;
    memcpy(&atom, eventOutputPort_, sizeof atom);
    for (const MidiMessage& m : client_->midiOutput())
    {
        if (uint64_t(atom.size) + kEventBytes > eventOutputCapacity_)
            break; // what does not fit is dropped
        uint8_t event[kEventBytes] = {};
        LV2_Atom_Event header;
        header.time.frames = int64_t(m.offset) + int64_t(chunkStart);
        header.body.size = 3;
        header.body.type = urids_.midiEvent;
        memcpy(event, &header, sizeof header);
        event[sizeof header] = m.statusByte;
        event[sizeof header + 1] = m.data1;
        event[sizeof header + 2] = m.data2;
        memcpy(eventOutputPort_ + sizeof(LV2_Atom) + atom.size, event, kEventBytes);
        atom.size += kEventBytes;
    }
    memcpy(eventOutputPort_, &atom, sizeof atom);
}

bool LV2Client::instantiateUI(LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                              LV2UI_Widget* widget, const LV2_Feature* const* features) noexcept
{
    uiWrite_ = writeFunction;
    uiController_ = controller;
    uiTouch_ = static_cast<const LV2UI_Touch*>(findLV2Feature(features, LV2_UI__touch));
    uiResize_ = static_cast<const LV2UI_Resize*>(findLV2Feature(features, LV2_UI__resize));
    hostCallsIdle_.store(false);
    pendingResize_.store(0);
    void* parent = const_cast<void*>(findLV2Feature(features, LV2_UI__parent));

    if (widget == nullptr)
        return true;

    void* window = nullptr;
    {
        MutexLock lock(editorMutex_);
        IGraphics* graphics = client_->getOrCreateGraphics();
        if (graphics == nullptr)
            return false;
        window = graphics->openUI(parent, nullptr, client_, GraphicsBackend::autodetect);
    }
    if (window == nullptr)
        return false;

    int width = 0, height = 0;
    client_->graphics()->getGUISize(width, height);
    {
        MutexLock lock(editorMutex_);
        if (uiResize_ != nullptr && uiResize_->ui_resize != nullptr)
            uiResize_->ui_resize(uiResize_->handle, width, height);
    }
    *widget = window;
    return true;
}

void LV2Client::portEventUI(uint32_t, uint32_t, uint32_t, const void*) noexcept {}

void LV2Client::cleanupUI() noexcept
{
    MutexLock lock(editorMutex_);
    if (client_->graphics() != nullptr)
        client_->graphics()->closeUI();
}

void LV2Client::beginParamEdit(int paramIndex)
{
    if (uiTouch_ != nullptr && uiTouch_->touch != nullptr && paramIndex >= 0
        && uint32_t(paramIndex) < ports_.numParams)
        uiTouch_->touch(uiTouch_->handle, uint32_t(paramIndex), true);
}

void LV2Client::paramAutomate(int paramIndex, float normalized)
{
    // Parameter port indices equal parameter indices.
    if (uiWrite_ == nullptr || paramIndex < 0 || uint32_t(paramIndex) >= ports_.numParams)
        return;
    uiWrite_(uiController_, uint32_t(paramIndex), sizeof(float), 0, &normalized);
}

void LV2Client::endParamEdit(int paramIndex)
{
    if (uiTouch_ != nullptr && uiTouch_->touch != nullptr && paramIndex >= 0
        && uint32_t(paramIndex) < ports_.numParams)
        uiTouch_->touch(uiTouch_->handle, uint32_t(paramIndex), false);
}

bool LV2Client::requestResize(int width, int height)
{
    if (uiResize_ == nullptr || uiResize_->ui_resize == nullptr)
        return false;
    if (hostCallsIdle_.load(std::memory_order_acquire))
    {
        if (width <= 0 || height <= 0)
            return false;
        // Only the latest request matters: a drag asks for every size on its way.
        pendingResize_.store(uint64_t(uint32_t(width)) << 32 | uint32_t(height),
                             std::memory_order_release);
        return true;
    }
    // A host that never calls idle gets the request at once, on whatever thread asks.
    return uiResize_->ui_resize(uiResize_->handle, width, height) == 0;
}

int LV2Client::idleUI() noexcept
{
    hostCallsIdle_.store(true, std::memory_order_release);
    const uint64_t size = pendingResize_.exchange(0, std::memory_order_acq_rel);
    if (size != 0 && uiResize_ != nullptr && uiResize_->ui_resize != nullptr)
        uiResize_->ui_resize(uiResize_->handle, int(size >> 32), int(size & 0xFFFFFFFFu));
    return 0;
}

DAW LV2Client::getDAW()
{
    return DAW::unknown;
}

PluginFormat LV2Client::getPluginFormat()
{
    return PluginFormat::lv2;
}

} // namespace tessix
