#pragma once
/// `AAXEffectGUI`: the AAX editor object, one per editor the host shows. It reaches its
/// instance's `AAXClient` through the host (the effect-parameters unknown given to initialize,
/// then the binding's own `IACFAAXClient`), makes the client's editor on first use and opens
/// it through `IGraphics::openUI` as a child of the view container's native window.
///
/// The client never keeps a view container the editor object no longer owns: closing the
/// editor, replacing the container, uninitializing and the last release all clear it first.

#include "tessix/aax/aaxapi.h"
#include "tessix/aax/aaxunknown.h"

namespace tessix
{
class Client;
}

namespace tessix::aax
{

class AAX_VController;
class AAX_VTransport;
class AAX_VViewContainer;

class AAXEffectGUI final : public CACFUnknown
{
public:
    AAXEffectGUI() noexcept;
    /// Closes an open editor and releases everything it still holds of the host.
    ~AAXEffectGUI() override;

    /// Answers the effect-GUI identifier, then the base. [ui-thread]
    Result internalQueryInterface(const Uid* iid, void** out) noexcept override;
    IEffectGUI* face() noexcept { return &face_.iface; }

    // The face slots. [ui-thread]
    /// A null host unknown gives `kErrorNotInitialized` and changes nothing; a host that does
    /// not answer the effect parameters gives `kErrorNullObject`.
    Result initialize(IACFUnknown* host) noexcept;
    Result uninitialize() noexcept;
    Result notificationReceived(uint32_t, const void*, uint32_t) noexcept { return kSuccess; }
    /// Null closes the editor; a container opens it (closing a previous one first).
    Result setViewContainer(IACFUnknown* container) noexcept;
    /// The editor's size {vertical = height, horizontal = width}; left unchanged before an
    /// editor exists or while the audio thread holds it.
    Result getViewSize(Point* size) noexcept;
    Result draw(Rect*) noexcept { return kSuccess; }
    Result timerWakeup() noexcept { return kSuccess; }
    Result parameterUpdated(ParamID) noexcept { return kSuccess; }
    Result getCustomLabel(int32_t, IString*) noexcept { return kErrorNullObject; }
    Result setControlHighlightInfo(ParamID, Boolean, int32_t) noexcept { return kSuccess; }

    /// Opens the editor in the current view container; `kErrorNullObject` when the
    /// instance's client cannot be reached or the window cannot be opened there. [ui-thread]
    Result openEditor() noexcept;
    /// Closes the editor, clears the client's view container and lets the client go; nothing
    /// when no editor was opened. [ui-thread]
    void closeEditor() noexcept;

private:
    Client* client() noexcept;

    Face<IEffectGUI, AAXEffectGUI> face_;
    AAX_VController* controller_ = nullptr;
    IEffectParameters* effectParameters_ = nullptr;
    AAX_VViewContainer* viewContainer_ = nullptr;
    AAX_VTransport* transport_ = nullptr;
    IACFAAXClient* aaxClient_ = nullptr;
};

} // namespace tessix::aax
