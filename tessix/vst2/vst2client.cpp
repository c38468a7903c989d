// The VST2 object: the effect record, the dispatcher, the parameter callbacks and the host
// command. The audio callbacks are in vst2process.cpp.

#include "tessix/vst2/vst2client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tessix/client/params.h"
#include "tessix/client/preset.h"
#include "tessix/core/exception.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"

namespace tessix
{

using namespace vst2;

namespace
{

/// Opcodes 0 to 63 that the dispatcher answers 0 without looking further: effOpen, the
/// deprecated ones, offline processing, variable I/O, and the editor's idle, key and knob
/// calls (the editor window animates itself).
constexpr uint64_t ignoredMask() noexcept
{
    constexpr int kIgnored[] = {0,  9,  16, 17, 18, 19, 20, 21, 30, 31, 32, 36, 37, 38, 39, 40,
                                41, 43, 46, 49, 50, 52, 53, 54, 55, 56, 57, 59, 60, 61, 62, 63};
    uint64_t mask = 0;
    for (int opcode : kIgnored)
        mask |= uint64_t(1) << opcode;
    return mask;
}

constexpr uint64_t kIgnoredOpcodes = ignoredMask();

/// Bytes a parameter name may use, terminator included. Hosts hand over buffers far larger
/// than the published 8-character field and show what they get, so names are not cut to it;
/// labels and display texts keep the field.
constexpr int kParamNameBytes = 32;

/// Writes `text` into a host buffer of `limit` bytes: at most limit - 1 characters, then 0.
void copyLimited(char* destination, const char* text, int limit) noexcept
{
    int length = 0;
    if (text != nullptr)
        while (length < limit - 1 && text[length] != '\0')
            ++length;
    memcpy(destination, text, size_t(length));
    destination[length] = '\0';
}

/// Copies host text of at most `limit` characters (stopping at its terminator) into
/// `destination`, which holds limit + 1 bytes, and terminates it.
void readHostText(char* destination, const char* text, int limit) noexcept
{
    int length = 0;
    while (length < limit && text[length] != '\0')
    {
        destination[length] = text[length];
        ++length;
    }
    destination[length] = '\0';
}

int32_t clampCount(int32_t count, int32_t maximum) noexcept
{
    return count < 0 ? 0 : (count > maximum ? maximum : count);
}

} // namespace

bool isIgnoredVST2Opcode(int32_t opcode) noexcept
{
    uint32_t code = static_cast<uint32_t>(opcode);
    return code > 63 || ((kIgnoredOpcodes >> code) & 1) != 0;
}

// Host command --------------------------------------------------------------------------------

VSTHostFromClientPOV::VSTHostFromClientPOV(AudioMasterCallback hostCallback,
                                           AEffect* effect) noexcept
    : hostCallback_(hostCallback)
    , effect_(effect)
{
}

VstIntPtr VSTHostFromClientPOV::call(int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                     float opt) noexcept
{
    if (hostCallback_ == nullptr)
        return 0;
    FloatingPointGuard guard;
    return hostCallback_(effect_, opcode, index, value, ptr, opt);
}

void VSTHostFromClientPOV::beginParamEdit(int paramIndex)
{
    call(audioMasterBeginEdit, paramIndex, 0, nullptr, 0.0f);
}

void VSTHostFromClientPOV::paramAutomate(int paramIndex, float normalized)
{
    call(audioMasterAutomate, paramIndex, 0, nullptr, normalized);
}

void VSTHostFromClientPOV::endParamEdit(int paramIndex)
{
    call(audioMasterEndEdit, paramIndex, 0, nullptr, 0.0f);
}

bool VSTHostFromClientPOV::requestResize(int width, int height)
{
    DAW daw = getDAW();
    char canDo[] = "sizeWindow";
    if (daw != DAW::live && call(audioMasterCanDo, 0, 0, canDo, 0.0f) != 1)
        return false;
    return call(audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

DAW VSTHostFromClientPOV::getDAW()
{
    // The published limit is 64 characters plus the terminator; a larger local buffer, zeroed
    // and terminated here, keeps a host that writes a little more from doing harm, and keeps
    // callers on different threads apart.
    char name[kVstMaxProductStrLen + 64] = {};
    if (call(audioMasterGetProductString, 0, 0, name, 0.0f) != 1)
        return identifyDAW("unknown");
    name[sizeof name - 1] = '\0';
    for (char* c = name; *c != '\0'; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    return identifyDAW(name);
}

// Construction ---------------------------------------------------------------------------------

VST2Client::VST2Client(AudioMasterCallback hostCallback, Client* client) noexcept
    : client_(client)
    , queue_(kQueueCapacity)
{
    const PluginInfo& info = client_->info();
    memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.dispatcher = dispatcherCallback;
    effect_.process = processCallback;
    effect_.setParameter = setParameterCallback;
    effect_.getParameter = getParameterCallback;
    effect_.numPrograms = client_->presetBank().numPresets();
    effect_.numParams = client_->numParams();
    effect_.numInputs = client_->maxInputs();
    effect_.numOutputs = client_->maxOutputs();
    effect_.flags = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
    if (info.hasGUI)
        effect_.flags |= effFlagsHasEditor;
    if (info.isSynth)
        effect_.flags |= effFlagsIsSynth;
    effect_.initialDelay = client_->latencySamples(kDefaultSampleRate);
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    effect_.uniqueID = fourCCValue(info.pluginUniqueID);
    effect_.version = info.publicVersion.major * 1000 + info.publicVersion.minor * 100 +
                      info.publicVersion.patch * 10;
    effect_.processReplacing = processReplacingCallback;
    effect_.processDoubleReplacing = processDoubleReplacingCallback;

    maxInputs_ = client_->maxInputs();
    maxOutputs_ = client_->maxOutputs();
    numParams_ = client_->numParams();
    inputScratch_.resize(size_t(maxInputs_));
    outputScratch_.resize(size_t(maxOutputs_));
    inputPointers_.resize(size_t(maxInputs_));
    outputPointers_.resize(size_t(maxOutputs_));

    requestedInputs_ = maxInputs_;
    requestedOutputs_ = maxOutputs_;
    chooseLegalIO(requestedInputs_, requestedOutputs_);
    postResetMessage();

    hostCommand_ = mallocNew<VSTHostFromClientPOV>(hostCallback, &effect_);
    client_->setHostCommand(hostCommand_);
    if (info.receivesMIDI)
        hostCommand_->call(audioMasterWantMidi, 0, 1, nullptr, 0.0f);
    graphicsMutex_.lazyThreadSafeInitialization();
    programMutex_.lazyThreadSafeInitialization();
}

VST2Client::~VST2Client()
{
    destroyFree(client_);
    destroyFree(hostCommand_);
}

VST2Client* VST2Client::fromEffect(AEffect* effect) noexcept
{
    return effect != nullptr ? static_cast<VST2Client*>(effect->object) : nullptr;
}

void VST2Client::chooseLegalIO(int32_t requestedInputs, int32_t requestedOutputs) noexcept
{
    // Exact matches score 2000 (inputs) and 1000 (outputs); otherwise the difference counts,
    // so the nearest layout wins and the first of equals.
    int64_t best = -10000;
    chosenInputs_ = requestedInputs;
    chosenOutputs_ = requestedOutputs;
    for (int i = 0; i < client_->numLegalIOs(); ++i)
    {
        const LegalIO& io = client_->legalIOs()[i];
        int64_t score =
            (io.numInputs == requestedInputs ? 2000
                                             : int64_t(io.numInputs) - int64_t(requestedInputs)) +
            (io.numOutputs == requestedOutputs
                 ? 1000
                 : int64_t(io.numOutputs) - int64_t(requestedOutputs));
        if (score > best)
        {
            best = score;
            chosenInputs_ = io.numInputs;
            chosenOutputs_ = io.numOutputs;
        }
    }
}

void VST2Client::postResetMessage() noexcept
{
    VST2AudioThreadMessage message;
    message.type = VST2AudioThreadMessage::kReset;
    message.maxFrames = maxBlockSize_;
    message.sampleRate = sampleRate_;
    // The host's channel lists hold as many pointers as the record announces, never more.
    message.hostInputs = clampCount(requestedInputs_, maxInputs_);
    message.hostOutputs = clampCount(requestedOutputs_, maxOutputs_);
    message.usedInputs = clampCount(chosenInputs_, maxInputs_);
    message.usedOutputs = clampCount(chosenOutputs_, maxOutputs_);
    // Each reset carries the whole setting, so pushing out the oldest message loses nothing
    // that a later reset would not replace.
    if (queue_.pushDroppingOldest(message))
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

void VST2Client::postMidiMessage(const MidiMessage& midi) noexcept
{
    VST2AudioThreadMessage message;
    message.type = VST2AudioThreadMessage::kMidi;
    message.midiMessage = midi;
    // Never wait: a host may send events from its audio thread, the one that empties the queue.
    if (!queue_.tryPush(message))
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

// Parameters ------------------------------------------------------------------------------------

void VST2Client::setParameter(int32_t index, float value) noexcept
{
    if (index >= 0 && index < numParams_)
        client_->setParameterFromHost(index, value);
}

float VST2Client::getParameter(int32_t index) noexcept
{
    if (index < 0 || index >= numParams_)
        return 0.0f;
    return static_cast<float>(client_->param(index)->getForHost());
}

// Dispatcher ------------------------------------------------------------------------------------

VstIntPtr VST2Client::dispatcher(int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                 float opt) noexcept
{
    switch (opcode)
    {
    case effClose:
        return 0; // the callback destroys the object
    case effSetProgram:
    case effGetProgram:
    case effSetProgramName:
    case effGetProgramName:
    case effGetProgramNameIndexed:
        return programOpcode(opcode, index, value, ptr);
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effCanBeAutomated:
    case effString2Parameter:
        return parameterOpcode(opcode, index, ptr);
    case effSetSampleRate:
    case effSetBlockSize:
    case effMainsChanged:
    case effSetSpeakerArrangement:
        return settingsOpcode(opcode, value, ptr, opt);
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
        return editorOpcode(opcode, ptr);
    case effGetChunk:
    case effSetChunk:
        // No state chunk: the record carries no chunk flag, and hosts keep the parameter
        // values and the program number themselves.
        return 0;
    case effProcessEvents:
        return processEvents(static_cast<const VstEvents*>(ptr));
    default:
        return infoOpcode(opcode, index, ptr);
    }
}

VstIntPtr VST2Client::programOpcode(int32_t opcode, int32_t index, VstIntPtr value,
                                    void* ptr) noexcept
{
    MutexLock lock(programMutex_);
    PresetBank& bank = client_->presetBank();
    Preset* current = bank.preset(bank.currentPresetIndex());
    switch (opcode)
    {
    case effSetProgram:
        if (value >= 0 && value < bank.numPresets())
            bank.switchPreset(static_cast<int>(value));
        return 0;
    case effGetProgram:
        return bank.currentPresetIndex();
    case effSetProgramName:
        if (ptr != nullptr && current != nullptr)
        {
            char name[kVstMaxProgNameLen + 1];
            readHostText(name, static_cast<const char*>(ptr), kVstMaxProgNameLen);
            current->setName(name);
        }
        return 0;
    case effGetProgramName:
        if (ptr != nullptr && current != nullptr)
            copyLimited(static_cast<char*>(ptr), current->name(), kVstMaxProgNameLen);
        return 0;
    case effGetProgramNameIndexed:
        if (ptr == nullptr || !bank.isValidPresetIndex(index))
            return 0;
        copyLimited(static_cast<char*>(ptr), bank.preset(index)->name(), kVstMaxProgNameLen);
        return static_cast<char*>(ptr)[0] != '\0' ? 1 : 0;
    default:
        return 0;
    }
}

VstIntPtr VST2Client::parameterOpcode(int32_t opcode, int32_t index, void* ptr) noexcept
{
    bool valid = index >= 0 && index < numParams_;
    Parameter* param = valid ? client_->param(index) : nullptr;
    char* text = static_cast<char*>(ptr);
    if (opcode == effCanBeAutomated)
        return param != nullptr && param->isAutomatable() ? 1 : 0;
    if (text == nullptr)
        return 0;
    if (opcode == effString2Parameter)
    {
        if (param == nullptr)
            return 0;
        char number[Parameter::kMaxParsedTextLength + 1];
        readHostText(number, text, Parameter::kMaxParsedTextLength);
        // Text that reads no number gives 0, like the C library's atof.
        client_->setParameterFromHost(index, static_cast<float>(strtod(number, nullptr)));
        return 1;
    }
    // Labels and values: the published 8-character field, terminator included here.
    if (param == nullptr)
        text[0] = '\0';
    else if (opcode == effGetParamLabel)
        copyLimited(text, param->label(), kVstMaxParamStrLen);
    else if (opcode == effGetParamDisplay)
        param->toDisplayN(text, kVstMaxParamStrLen);
    else
        copyLimited(text, param->name(), kParamNameBytes);
    return 0;
}

VstIntPtr VST2Client::settingsOpcode(int32_t opcode, VstIntPtr value, void* ptr, float opt) noexcept
{
    switch (opcode)
    {
    case effSetSampleRate:
        if (!std::isfinite(opt) || opt <= 0.0f)
            return 0;
        sampleRate_ = opt;
        postResetMessage();
        return 0;
    case effSetBlockSize:
        if (value < 0)
            return 1;
        maxBlockSize_ =
            value > Client::kMaxHostFrames ? Client::kMaxHostFrames : static_cast<int32_t>(value);
        postResetMessage();
        return 0;
    case effMainsChanged:
        if (value != 0)
            effect_.initialDelay = client_->latencySamples(sampleRate_);
        else
            postResetMessage();
        return 0;
    case effSetSpeakerArrangement:
        return setSpeakerArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value),
                                     static_cast<const VstSpeakerArrangement*>(ptr));
    default:
        return 0;
    }
}

VstIntPtr VST2Client::setSpeakerArrangement(const VstSpeakerArrangement* inputs,
                                            const VstSpeakerArrangement* outputs) noexcept
{
    // Only the two counts are read; nothing is ever written into the host's records.
    if (inputs == nullptr || outputs == nullptr || inputs->numChannels < 0 ||
        outputs->numChannels < 0)
        return 0;
    int32_t wantedInputs = inputs->numChannels;
    int32_t wantedOutputs = outputs->numChannels;
    requestedInputs_ = clampCount(wantedInputs, maxInputs_);
    requestedOutputs_ = clampCount(wantedOutputs, maxOutputs_);
    chooseLegalIO(requestedInputs_, requestedOutputs_);
    postResetMessage();
    // 1 = accepted: the host's arrangement is one of ours. Otherwise the nearest layout is in
    // use all the same, and the host is told that its own was not taken.
    return client_->isLegalIO(wantedInputs, wantedOutputs) ? 1 : 0;
}

VstIntPtr VST2Client::editorOpcode(int32_t opcode, void* ptr) noexcept
{
    if (!client_->info().hasGUI)
        return 0;
    MutexLock lock(graphicsMutex_);
    if (opcode == effEditClose)
    {
        IGraphics* graphics = client_->graphics();
        if (graphics == nullptr)
            return 0;
        graphics->closeUI();
        return 1;
    }
    // Both the size request and the open need a place to answer: a rectangle pointer, or
    // the host's window.
    if (ptr == nullptr)
        return 0;
    IGraphics* graphics = client_->getOrCreateGraphics();
    if (graphics == nullptr)
        return 0;
    // A parent the window cannot use opens nothing: the host must not think it did.
    if (opcode == effEditOpen)
    {
        void* opened = graphics->openUI(ptr, nullptr, client_, GraphicsBackend::autodetect);
        return opened != nullptr ? 1 : 0;
    }
    int width = 0;
    int height = 0;
    graphics->getGUISize(width, height);
    auto edge = [](int v) { return static_cast<int16_t>(v < 0 ? 0 : (v > 32767 ? 32767 : v)); };
    editorRect_ = {0, 0, edge(height), edge(width)};
    *static_cast<ERect**>(ptr) = &editorRect_;
    return 1;
}

VstIntPtr VST2Client::processEvents(const VstEvents* events) noexcept
{
    if (events == nullptr)
        return 0;
    // The record declares room for two events but the host's list goes on for numEvents:
    // index it from a pointer to its first entry, never through the two-entry array.
    const VstEvent* const* list = events->events;
    for (int32_t i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        MidiMessage message;
        message.offset = midi->deltaFrames;
        message.statusByte = static_cast<uint8_t>(midi->midiData[0]);
        message.data1 = static_cast<uint8_t>(midi->midiData[1]);
        message.data2 = static_cast<uint8_t>(midi->midiData[2]);
        postMidiMessage(message);
    }
    return 1;
}

VstIntPtr VST2Client::pinProperties(bool input, int32_t index,
                                    VstPinProperties* properties) noexcept
{
    int32_t count = input ? maxInputs_ : maxOutputs_;
    if (properties == nullptr || index < 0 || index >= count)
        return 0;
    properties->flags = kVstPinIsActive;
    if (index % 2 == 0 && index + 1 < count)
        properties->flags |= kVstPinIsStereo;
    snprintf(properties->label, sizeof properties->label, input ? "Input %d" : "Output %d",
             static_cast<int>(index));
    return 1;
}

bool VST2Client::canDo(const char* what) noexcept
{
    const PluginInfo& info = client_->info();
    if (strcmp(what, "receiveVstTimeInfo") == 0)
        return true;
    if (info.sendsMIDI &&
        (strcmp(what, "sendVstEvents") == 0 || strcmp(what, "sendVstMidiEvent") == 0 ||
         strcmp(what, "sendVstMidiEvents") == 0))
        return true;
    return info.receivesMIDI &&
           (strcmp(what, "receiveVstEvents") == 0 || strcmp(what, "receiveVstMidiEvent") == 0 ||
            strcmp(what, "receiveVstMidiEvents") == 0);
}

VstIntPtr VST2Client::infoOpcode(int32_t opcode, int32_t index, void* ptr) noexcept
{
    const PluginInfo& info = client_->info();
    char* text = static_cast<char*>(ptr);
    switch (opcode)
    {
    case effIdentify:
        return kIdentifyAnswer;
    case effGetNumProgramCategories:
        return 1;
    case effGetInputProperties:
    case effGetOutputProperties:
        return pinProperties(opcode == effGetInputProperties, index,
                             static_cast<VstPinProperties*>(ptr));
    case effGetPlugCategory:
        return info.isSynth ? kPlugCategSynth : kPlugCategEffect;
    case effGetVstVersion:
        return kVstVersion;
    case effCanDo:
        return text != nullptr && canDo(text) ? 1 : 0;
    default:
        break;
    }
    if (text == nullptr)
        return 0;
    switch (opcode)
    {
    case effGetEffectName:
        copyLimited(text, info.pluginName, kVstMaxEffectNameLen);
        return 1;
    case effGetVendorString:
        copyLimited(text, info.vendorName, kVstMaxVendorStrLen);
        return 1;
    case effGetProductString:
        snprintf(text, kVstMaxProductStrLen, "%s %s", info.vendorName, info.pluginName);
        return 1;
    default:
        return 0;
    }
}

// Callbacks -------------------------------------------------------------------------------------

VstIntPtr TESSIX_VST2_CALLBACK dispatcherCallback(AEffect* effect, int32_t opcode, int32_t index,
                                                  VstIntPtr value, void* ptr, float opt)
{
    VST2Client* self = VST2Client::fromEffect(effect);
    if (self == nullptr || isIgnoredVST2Opcode(opcode))
        return 0;
    VstIntPtr result;
    {
        FloatingPointGuard guard;
        result = self->dispatcher(opcode, index, value, ptr, opt);
        // The record lives inside the object: the host must not use it after effClose.
        if (opcode == effClose)
            destroyFree(self);
    }
    return result;
}

void TESSIX_VST2_CALLBACK setParameterCallback(AEffect* effect, int32_t index, float value)
{
    VST2Client* self = VST2Client::fromEffect(effect);
    if (self == nullptr)
        return;
    FloatingPointGuard guard;
    self->setParameter(index, value);
}

float TESSIX_VST2_CALLBACK getParameterCallback(AEffect* effect, int32_t index)
{
    VST2Client* self = VST2Client::fromEffect(effect);
    if (self == nullptr)
        return 0.0f;
    FloatingPointGuard guard;
    return self->getParameter(index);
}

} // namespace tessix
