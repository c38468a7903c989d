/*
 * `AAXEffectGUI` exposes itself to the host through a single compile-time function table whose
 * slots forward into its member functions. `initialize` gathers the controller and transport
 * wrappers and the effect-parameters interface. `setViewContainer` wraps the host's container and
 * calls `openEditor`, which reaches the instance's `IACFAAXClient` through that interface, hands
 * it the container and opens the client's graphics inside the container's native window.
 * `closeEditor` undoes these steps in reverse: it closes the UI, clears the client's container and
 * releases the `IACFAAXClient`. `openEditor` depends on `initialize` having stored the effect
 * parameters.
 */
#include "tessix/aax/aaxgui.h"

#include "tessix/aax/aaxwrappers.h"
#include "tessix/client/client.h"
#include "tessix/core/heap.h"

namespace tessix::aax
{

namespace
{

// The primary template is never defined. Only the specialization below matches, so a slot bound to
// a member that is not `noexcept`, or not of `AAXEffectGUI`, fails to compile.
template <class Interface, auto Member> struct Slot;
template <class Interface, class R, class... Args, R (AAXEffectGUI::*Member)(Args...) noexcept>
struct Slot<Interface, Member>
{
    // The plain-function slot the table needs: it recovers the object from the face pointer the
    // host passes and calls the member with the same arguments.
    static R TESSIX_AAX_API call(Interface* self, Args... args)
    {
        return (Face<Interface, AAXEffectGUI>::from(self)->*Member)(args...);
    }
};

// The table field and the member share the name, so every slot added here must have a member
// spelled the same.
#define TESSIX_AAX_FILL(name) table.name = &Slot<IEffectGUI, &AAXEffectGUI::name>::call

constexpr IEffectGUITable makeTable()
{
    IEffectGUITable table{};
    table.queryInterface = &CACFUnknown::faceQueryInterface<IEffectGUI, AAXEffectGUI>;
    table.addRef = &CACFUnknown::faceAddRef<IEffectGUI, AAXEffectGUI>;
    table.release = &CACFUnknown::faceRelease<IEffectGUI, AAXEffectGUI>;
    TESSIX_AAX_FILL(initialize);
    TESSIX_AAX_FILL(uninitialize);
    TESSIX_AAX_FILL(notificationReceived);
    TESSIX_AAX_FILL(setViewContainer);
    TESSIX_AAX_FILL(getViewSize);
    TESSIX_AAX_FILL(draw);
    TESSIX_AAX_FILL(timerWakeup);
    TESSIX_AAX_FILL(parameterUpdated);
    TESSIX_AAX_FILL(getCustomLabel);
    TESSIX_AAX_FILL(setControlHighlightInfo);
    return table;
}

#undef TESSIX_AAX_FILL

// Built at compile time and shared by every instance; each object differs only in the owner
// pointer its face carries.
constexpr IEffectGUITable kTable = makeTable();

} // namespace

// The face pairs the shared table with this object, which the slots reach back to through
// `Face::from`.
AAXEffectGUI::AAXEffectGUI() noexcept
    : face_{{&kTable}, this}
{
}

AAXEffectGUI::~AAXEffectGUI()
{
    // The editor is closed first, while the client is still reachable through the held
    // `IACFAAXClient`, and before the container it is parented to is destroyed.
    closeEditor();
    destroyFree(viewContainer_);
    uninitialize();
}

Result AAXEffectGUI::internalQueryInterface(const Uid* iid, void** out) noexcept
{
    if (out == nullptr)
        return kAcfPointer;
    if (uidEquals(iid, kIID_EffectGUIV1))
        return answer(face(), out);
    return CACFUnknown::internalQueryInterface(iid, out);
}

Result AAXEffectGUI::initialize(IACFUnknown* host) noexcept
{
    if (host == nullptr)
        return kErrorNotInitialized;
    uninitialize(); // a second initialize replaces, never leaks
    controller_ = mallocNew<AAX_VController>(host);
    transport_ = mallocNew<AAX_VTransport>(host);
    // The reference obtained here is held until `uninitialize` releases it.
    effectParameters_ = static_cast<IEffectParameters*>(queryHost(host, kIID_EffectParametersV1));
    return effectParameters_ != nullptr ? kSuccess : kErrorNullObject;
}

Result AAXEffectGUI::uninitialize() noexcept
{
    // The editor needs the instance: it cannot stay open once the instance is let go.
    closeEditor();
    releaseHost(effectParameters_);
    destroyFree(controller_);
    destroyFree(transport_);
    // Nulled so that a later `initialize`, or the destructor's own call, does not act on wrappers
    // already freed.
    controller_ = nullptr;
    transport_ = nullptr;
    return kSuccess;
}

Result AAXEffectGUI::setViewContainer(IACFUnknown* container) noexcept
{
    // The old container goes in every case; the client must not keep it.
    closeEditor();
    destroyFree(viewContainer_);
    viewContainer_ = nullptr;
    if (container == nullptr)
        return kSuccess;
    // Wrapped before `openEditor`, which reads the native parent pointer from it.
    viewContainer_ = mallocNew<AAX_VViewContainer>(container);
    return openEditor();
}

Client* AAXEffectGUI::client() noexcept
{
    if (aaxClient_ == nullptr)
        return nullptr;
    // The `Client` is reached through the client slot of the `IACFAAXClient` table, so it is null
    // until `openEditor` has obtained that interface.
    return static_cast<Client*>(aaxClient_->table->client(aaxClient_));
}

Result AAXEffectGUI::openEditor() noexcept
{
    closeEditor();
    // The instance is found through a host query on the effect-parameters interface, not through
    // any pointer the editor object keeps.
    aaxClient_ =
        static_cast<IACFAAXClient*>(queryHost(asUnknown(effectParameters_), kIID_IACFAAXClient));
    if (aaxClient_ == nullptr)
        return kErrorNullObject;
    void* parent = viewContainer_ != nullptr ? viewContainer_->getPtr() : nullptr;
    // The client receives the container before its graphics are opened against it.
    aaxClient_->table->setViewContainer(aaxClient_, viewContainer_);
    Client* owner = client();
    IGraphics* graphics = owner->getOrCreateGraphics();
    // A client without graphics still counts as opened: `aaxClient_` stays held, so `closeEditor`
    // will later clear the container.
    if (graphics == nullptr)
        return kSuccess;
    // A window the editor cannot open in: the host is told, and the client keeps no container.
    if (graphics->openUI(parent, nullptr, owner, GraphicsBackend::autodetect) == nullptr)
    {
        closeEditor();
        return kErrorNullObject;
    }
    return kSuccess;
}

void AAXEffectGUI::closeEditor() noexcept
{
    if (aaxClient_ == nullptr)
        return;
    // `client()` is non-null here, because `aaxClient_` was checked just above.
    if (IGraphics* graphics = client()->graphics())
        graphics->closeUI();
    aaxClient_->table->setViewContainer(aaxClient_, nullptr);
    releaseHost(aaxClient_);
}

Result AAXEffectGUI::getViewSize(Point* size) noexcept
{
    if (size == nullptr)
        return kErrorNullObject;
    Client* owner = client();
    if (owner == nullptr || owner->graphics() == nullptr)
        return kSuccess;
    if (!owner->tryBorrowGraphics())
        return kSuccess; // the audio thread holds the editor: the host asks again
    int width = 0;
    int height = 0;
    owner->graphics()->getGUISize(width, height);
    // The host's `Point` stores height in `vert` and width in `horz`; for example, an 800 by 600
    // editor gives {600, 800}.
    size->vert = static_cast<float>(height);
    size->horz = static_cast<float>(width);
    // The borrow is returned as soon as the size is read, so the audio thread is not kept from the
    // editor any longer than needed.
    owner->releaseGraphics();
    return kSuccess;
}

} // namespace tessix::aax
