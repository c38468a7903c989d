#include "tessix/au/client.h"

#include "bindings/macos/audiotoolbox.h"
#include "tessix/core/heap.h"

namespace tessix {

AUClient::AUClient(Client* client, macos::AudioUnit componentInstance,
                   macos::AudioUnit alternativeInstance, DAW daw) noexcept
    : client_(client)
    , componentInstance_(componentInstance)
    , alternativeInstance_(alternativeInstance)
    , daw_(daw)
{
    mutex_.lazyThreadSafeInitialization();
    if (client_ != nullptr)
        client_->setHostCommand(this);
}

AUClient::~AUClient()
{
    // The client goes first: tearing down its editor may still end gestures through us. The
    // members then tear down the queue, the buffers and the mutex.
    destroyFree(client_);
    client_ = nullptr;
}

void AUClient::beginParamEdit(int paramIndex)
{
    notifyParameterEvent(paramIndex, macos::kAudioUnitEventBeginParameterChangeGesture);
}

void AUClient::paramAutomate(int paramIndex, float)
{
    notifyParameterEvent(paramIndex, macos::kAudioUnitEventParameterValueChange);
}

void AUClient::endParamEdit(int paramIndex)
{
    notifyParameterEvent(paramIndex, macos::kAudioUnitEventEndParameterChangeGesture);
}

bool AUClient::requestResize(int, int)
{
    return true;
}

DAW AUClient::getDAW()
{
    return daw_;
}

PluginFormat AUClient::getPluginFormat()
{
    return PluginFormat::au;
}

void AUClient::notifyParameterEvent(int paramIndex, uint32_t eventType) noexcept
{
    // A negative index would reach the host as a huge parameter ID.
    if (client_ == nullptr || paramIndex < 0 || paramIndex >= client_->numParams())
        return;
    if (macos::AUEventListenerNotify == nullptr)
        return;
    macos::AudioUnitEvent event = {};
    event.eventType = eventType;
    event.argument.parameter.audioUnit =
        componentInstance_ != nullptr ? componentInstance_ : alternativeInstance_;
    event.argument.parameter.parameterID = static_cast<macos::AudioUnitParameterID>(paramIndex);
    event.argument.parameter.scope = macos::kAudioUnitScopeGlobal;
    event.argument.parameter.element = 0;
    macos::AUEventListenerNotify(nullptr, nullptr, &event);
}

} // namespace tessix
