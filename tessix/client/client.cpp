/*
 * Connects a plug-in's processing to its host. initialize builds parameters, presets and channel
 * limits once. resetFromHost validates and stores the block size and channel counts, and
 * processAudioFromHost then runs processAudio in chunks no larger than that size while routing
 * MIDI. MIDI from the editor goes through a mutex-guarded buffer that the audio call drains only
 * when the lock is free. The editor is shared through an atomic flag where 1 means available;
 * tryBorrowGraphics, releaseGraphics and the destructor swap it between 1 and 0.
 */
#include "tessix/client/client.h"

#include <cmath>

#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/heap.h"

namespace tessix {

Client::Client() noexcept = default;

Client::~Client()
{
    if (graphics_ != nullptr)
    {
        // Take the editor for good: wait until the audio thread has handed it back.
        uint8_t expected = 1;
        // Spins until the flag is 1 and swaps in 0, so the editor is destroyed only while no
        // borrower holds it. compare_exchange_weak can fail spuriously and overwrite expected,
        // hence the reset to 1.
        while (!graphicsAvailable_.compare_exchange_weak(expected, 0, std::memory_order_acq_rel))
            expected = 1;
        destroyFree(graphics_);
        graphics_ = nullptr;
    }
    destroyFree(presetBank_);
    for (Parameter* param : params_)
        destroyFree(param);
}

void Client::initialize() noexcept
{
    info_ = buildPluginInfo();
    legalIOs_ = buildLegalIO();

    params_ = buildParameters();
    // Each parameter gets a back pointer to this client before the preset bank is built.
    for (Parameter* param : params_)
        param->client_ = this;

    presetBank_ = mallocNew<PresetBank>(this, buildPresets());

    maxFramesInProcess_ = maxFramesInProcess();
    // Zero means no per-call limit: resetFromHost then uses the host's block size alone, and
    // processAudioFromHost may take its single-call path.
    if (maxFramesInProcess_ < 0)
        maxFramesInProcess_ = 0;

    maxInputs_ = 0;
    maxOutputs_ = 0;
    // The largest input and output counts over all legal layouts bound the channel counts that
    // resetFromHost accepts.
    for (const LegalIO& io : legalIOs_)
    {
        if (io.numInputs > maxInputs_)
            maxInputs_ = io.numInputs;
        if (io.numOutputs > maxOutputs_)
            maxOutputs_ = io.numOutputs;
    }

    midiIn_.clear();
    midiOut_.clear();
    if (info_.sendsMIDI)
    {
        midiFromUIMutex_.lazyThreadSafeInitialization();
        // Both buffers are reserved to the outgoing queue's capacity, which is also the most
        // messages sendMIDIMessagesFromUI keeps.
        midiFromUI_.reserve(static_cast<size_t>(midiOut_.capacity()));
        midiOutput_.reserve(static_cast<size_t>(midiOut_.capacity()));
    }
}

Parameter* Client::param(int index) noexcept
{
    if (index < 0 || index >= numParams())
        return nullptr;
    return params_[static_cast<size_t>(index)];
}

bool Client::isLegalIO(int numInputs, int numOutputs) const noexcept
{
    for (const LegalIO& io : legalIOs_)
        if (io.numInputs == numInputs && io.numOutputs == numOutputs)
            return true;
    return false;
}

void Client::setParameterFromHost(int index, float normalized) noexcept
{
    if (Parameter* p = param(index))
        p->setFromHost(normalized);
}

IGraphics* Client::createGraphics() noexcept
{
    return nullptr;
}

void Client::sendMIDIMessage(MidiMessage message) noexcept
{
    midiOut_.enqueue(message);
}

void Client::sendMIDIMessagesFromUI(const MidiMessage* messages, int count) noexcept
{
    if (!info_.sendsMIDI || messages == nullptr)
        return;
    MutexLock lock(midiFromUIMutex_);
    // Keep no more than the outgoing queue can take; the rest would be dropped there anyway.
    size_t limit = static_cast<size_t>(midiOut_.capacity());
    for (int i = 0; i < count && midiFromUI_.length() < limit; ++i)
        midiFromUI_.pushBack(messages[i]);
}

void Client::reset(double, int, int, int) noexcept {}

int Client::latencySamples(double) noexcept
{
    return 0;
}

float Client::tailSizeInSeconds() noexcept
{
    return 0.0f;
}

int Client::maxFramesInProcess() noexcept
{
    return 0;
}

void Client::enqueueMIDIFromHost(MidiMessage message) noexcept
{
    if (!message.isWellFormed())
        return;
    // Offsets are clamped into the host block: with hostMaxFrames_ 512, offset 600 becomes 511 and
    // -3 becomes 0. While hostMaxFrames_ is 0, only the lower bound applies.
    if (message.offset < 0)
        message.offset = 0;
    if (hostMaxFrames_ > 0 && message.offset >= hostMaxFrames_)
        message.offset = hostMaxFrames_ - 1;
    midiIn_.enqueue(message);
}

void Client::moveMidiFromUI() noexcept
{
    // The audio thread never waits for the editor: if it holds the lock, the messages go out
    // with the next block.
    if (!midiFromUIMutex_.tryLock())
        return;
    for (const MidiMessage& message : midiFromUI_)
        midiOut_.enqueue(message);
    midiFromUI_.clear();
    midiFromUIMutex_.unlock();
}

void Client::runChunk(const float** inputs, float** outputs, int frames, TimeInfo timeInfo,
                      int32_t chunkStart) noexcept
{
    processAudio(inputs, outputs, frames, timeInfo);
    if (info_.sendsMIDI)
        midiOut_.appendDueMessages(frames, chunkStart, midiOutput_);
}

void Client::processAudioFromHost(const float** inputs, float** outputs, int frames,
                                  TimeInfo timeInfo, bool noSplit) noexcept
{
    // Cleared before any early return, so a call made before a reset reports no stale MIDI.
    midiOutput_.clear();
    if (!hasBeenReset_)
        return;
    if (info_.sendsMIDI)
        moveMidiFromUI();
    if (frames < 0)
        frames = 0;

    // The reset's largest chunk already respects maxFramesInProcess; it is also the most the
    // plug-in has buffers for, whatever the host sends.
    int limit = resetMaxFrames_;
    // One call when nothing forces splitting and the block fits; noSplit does not prevent
    // splitting of a block larger than limit.
    if ((maxFramesInProcess_ == 0 || noSplit) && frames <= limit)
    {
        runChunk(inputs, outputs, frames, timeInfo, 0);
        return;
    }

    int32_t done = 0;
    while (frames > 0)
    {
        // After a reset, limit is at least 1, so the loop ends. For example, 1000 frames with
        // limit 256 run as 256, 256, 256 and 232 with chunkStart 0, 256, 512 and 768, while
        // channel pointers and samplePosition advance by each chunk.
        int chunk = frames < limit ? frames : limit;
        runChunk(inputs, outputs, chunk, timeInfo, done);
        for (int i = 0; inputs != nullptr && i < resetNumInputs_; ++i)
            if (inputs[i] != nullptr)
                inputs[i] += chunk;
        for (int i = 0; outputs != nullptr && i < resetNumOutputs_; ++i)
            if (outputs[i] != nullptr)
                outputs[i] += chunk;
        frames -= chunk;
        done += chunk;
        // Wrapping add: a host position near the 64-bit limit must not be undefined behaviour.
        timeInfo.samplePosition = static_cast<int64_t>(
            static_cast<uint64_t>(timeInfo.samplePosition) + static_cast<uint64_t>(chunk));
    }
}

void Client::resetFromHost(double sampleRate, int maxFrames, int numInputs, int numOutputs) noexcept
{
    // Non-finite or non-positive rates are ignored and leave the previous reset in force.
    if (!std::isfinite(sampleRate) || sampleRate <= 0)
        return;
    if (sampleRate < kMinSampleRate)
        sampleRate = kMinSampleRate;
    if (sampleRate > kMaxSampleRate)
        sampleRate = kMaxSampleRate;
    if (maxFrames <= 0 || maxFrames > kMaxHostFrames)
        maxFrames = kMaxHostFrames;
    numInputs = numInputs < 0 ? 0 : (numInputs > maxInputs_ ? maxInputs_ : numInputs);
    numOutputs = numOutputs < 0 ? 0 : (numOutputs > maxOutputs_ ? maxOutputs_ : numOutputs);

    midiIn_.clear();
    midiOut_.clear();

    int m = maxFrames;
    // The chunk size is the smaller of the host's and the plug-in's limits: a host size of 4096
    // and maxFramesInProcess 512 give 512.
    if (maxFramesInProcess_ != 0 && maxFramesInProcess_ < m)
        m = maxFramesInProcess_;

    hostMaxFrames_ = maxFrames;
    resetSampleRate_ = sampleRate;
    resetMaxFrames_ = m;
    resetNumInputs_ = numInputs;
    resetNumOutputs_ = numOutputs;
    hasBeenReset_ = true;
    reset(sampleRate, m, numInputs, numOutputs);
}

bool Client::requestResize(int width, int height)
{
    return hostCommand_ != nullptr && hostCommand_->requestResize(width, height);
}

DAW Client::getDAW()
{
    return hostCommand_ != nullptr ? hostCommand_->getDAW() : DAW::unknown;
}

PluginFormat Client::getPluginFormat()
{
    return hostCommand_ != nullptr ? hostCommand_->getPluginFormat() : PluginFormat::vst2;
}

Vec<Parameter*> Client::buildParameters() noexcept
{
    return Vec<Parameter*>();
}

Vec<Preset*> Client::buildPresets() noexcept
{
    return Vec<Preset*>();
}

Preset* Client::makeDefaultPreset() noexcept
{
    Vec<float> values;
    values.reserve(params_.length());
    for (Parameter* param : params_)
        values.pushBack(static_cast<float>(param->getNormalizedDefault()));
    return mallocNew<Preset>("Default", static_cast<Vec<float>&&>(values));
}

IGraphics* Client::getOrCreateGraphics() noexcept
{
    if (graphics_ == nullptr && info_.hasGUI)
    {
        graphics_ = createGraphics();
        // Only an editor that was actually created is published as available. If createGraphics
        // returns null, later calls try again.
        if (graphics_ != nullptr)
            graphicsAvailable_.exchange(1, std::memory_order_acq_rel);
    }
    return graphics_;
}

bool Client::tryBorrowGraphics() noexcept
{
    uint8_t expected = 1;
    // Succeeds only when the editor is available, taking it by swapping 1 for 0; releaseGraphics
    // hands it back.
    return graphicsAvailable_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

void Client::releaseGraphics() noexcept
{
    graphicsAvailable_.exchange(1, std::memory_order_acq_rel);
}

} // namespace tessix
