/*
 * Implements the view and host-command links declared in the header. The view maps the host's
 * platform type to an editor backend, then opens, closes and sizes the editor. Each view call that
 * reaches the editor holds the view's mutex; all but `removed` get the editor through `editor()`,
 * which creates the client's graphics on first use. The view keeps its owner alive with a
 * reference taken at construction and dropped at destruction. `setFrame` and `removed` update what
 * the owner holds about the view. The host command only forwards to its owner.
 */
#include "tessix/vst3/vst3view.h"

#include <cstdlib>
#include <cstring>

#include "tessix/core/fpcontrol.h"
#include "tessix/vst3/vst3client.h"
#include "tessix/vst3/vst3factory.h"

namespace tessix
{

using namespace vst3;

GraphicsBackend vst3BackendForViewType(const char* type) noexcept
{
    // A null type yields autodetect before `strcmp` is reached, since `strcmp` cannot take a null
    // pointer.
    if (type == nullptr)
        return GraphicsBackend::autodetect;
    if (strcmp(type, kPlatformTypeHWND) == 0)
        return GraphicsBackend::win32;
    if (strcmp(type, kPlatformTypeNSView) == 0)
        return GraphicsBackend::cocoa;
    if (strcmp(type, kPlatformTypeX11EmbedWindowID) == 0)
        return GraphicsBackend::x11;
    return GraphicsBackend::autodetect;
}

//
// TessixView
//

TessixView::TessixView(VST3Client* owner) noexcept
    : owner_(owner)
{
    owner_->addRef();
    mutex_.lazyThreadSafeInitialization();
}

TessixView::~TessixView()
{
    // The owner forgets this view before the reference is dropped, because the release may be the
    // one that destroys the owner.
    owner_->forgetView(this);
    owner_->release();
}

IGraphics* TessixView::editor() noexcept
{
    return owner_->client().getOrCreateGraphics();
}

tresult TESSIX_VST3_API TessixView::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (uidEquals(iid, kFUnknownIID.bytes) || uidEquals(iid, kIPlugViewIID.bytes))
    {
        // Both interface IDs yield the same `IPlugView` pointer, and each successful query adds a
        // reference the caller must release.
        addRef();
        *obj = static_cast<IPlugView*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32_t TESSIX_VST3_API TessixView::addRef()
{
    // Relaxed order is enough for an increment; the value returned is the new count.
    return static_cast<uint32_t>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t TESSIX_VST3_API TessixView::release()
{
    // Acquire-release ordering makes the thread that reaches zero see every earlier write before
    // the object is torn down.
    int32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
    {
        FloatingPointGuard guard;
        // The object is destroyed in place and its block handed to `free`, so it must come from a
        // malloc-style allocation.
        this->~TessixView();
        free(this);
    }
    return static_cast<uint32_t>(count);
}

tresult TESSIX_VST3_API TessixView::isPlatformTypeSupported(FIDString type)
{
    if (type != nullptr && strcmp(type, vst3PlatformViewType()) == 0)
        return kResultOk;
    return kResultFalse;
}

tresult TESSIX_VST3_API TessixView::attached(void* parent, FIDString type)
{
    FloatingPointGuard guard;
    // These checks run before the null-parent check, so a null parent with a foreign type gets
    // `kResultFalse`, not `kInvalidArgument`.
    if (!owner_->client().info().hasGUI || isPlatformTypeSupported(type) != kResultOk)
        return kResultFalse;
    if (parent == nullptr)
        return kInvalidArgument;
    MutexLock lock(mutex_);
    IGraphics* graphics = editor();
    if (graphics == nullptr)
        return kResultFalse;
    // A parent the window cannot use opens nothing: the host must not think it did.
    void* opened =
        graphics->openUI(parent, nullptr, &owner_->client(), vst3BackendForViewType(type));
    return opened != nullptr ? kResultOk : kResultFalse;
}

tresult TESSIX_VST3_API TessixView::removed()
{
    FloatingPointGuard guard;
    if (!owner_->client().info().hasGUI)
        return kResultFalse;
    MutexLock lock(mutex_);
    // The owner's link to the view is cut before the window closes. This call does not create an
    // editor just to close it.
    owner_->forgetView(this);
    if (IGraphics* graphics = owner_->client().graphics())
        graphics->closeUI();
    return kResultOk;
}

tresult TESSIX_VST3_API TessixView::onWheel(float)
{
    return kResultFalse;
}

tresult TESSIX_VST3_API TessixView::onKeyDown(char16, int16_t, int16_t)
{
    return kResultFalse;
}

tresult TESSIX_VST3_API TessixView::onKeyUp(char16, int16_t, int16_t)
{
    return kResultFalse;
}

tresult TESSIX_VST3_API TessixView::getSize(ViewRect* size)
{
    FloatingPointGuard guard;
    if (!owner_->client().info().hasGUI)
        return kResultFalse;
    if (size == nullptr)
        return kInvalidArgument;
    MutexLock lock(mutex_);
    IGraphics* graphics = editor();
    if (graphics == nullptr)
        return kResultFalse;
    int width = 0;
    int height = 0;
    graphics->getGUISize(width, height);
    *size = ViewRect{0, 0, width, height};
    return kResultOk;
}

tresult TESSIX_VST3_API TessixView::onSize(ViewRect* newSize)
{
    FloatingPointGuard guard;
    if (newSize == nullptr)
        return kInvalidArgument;
    MutexLock lock(mutex_);
    if (IGraphics* graphics = editor())
    {
        // Computed wide: a host rectangle with extreme corners must not overflow.
        int64_t width = int64_t(newSize->right) - newSize->left;
        int64_t height = int64_t(newSize->bottom) - newSize->top;
        // An inverted rectangle, such as left 100 and right 50 (width -50), is ignored, but the
        // host still gets `kResultOk`.
        if (width >= 0 && height >= 0 && width <= INT32_MAX && height <= INT32_MAX)
            graphics->nativeWindowResize(int(width), int(height));
    }
    return kResultOk;
}

tresult TESSIX_VST3_API TessixView::onFocus(TBool)
{
    return kResultOk;
}

tresult TESSIX_VST3_API TessixView::setFrame(IPlugFrame* frame)
{
    // A null frame clears both the owner's frame and its view.
    owner_->setFrameAndView(frame, frame != nullptr ? this : nullptr);
    return kResultOk;
}

tresult TESSIX_VST3_API TessixView::canResize()
{
    FloatingPointGuard guard;
    MutexLock lock(mutex_);
    IGraphics* graphics = editor();
    return graphics != nullptr && graphics->isResizeable() ? kResultOk : kResultFalse;
}

tresult TESSIX_VST3_API TessixView::checkSizeConstraint(ViewRect* rect)
{
    FloatingPointGuard guard;
    if (rect == nullptr)
        return kInvalidArgument;
    MutexLock lock(mutex_);
    IGraphics* graphics = editor();
    if (graphics == nullptr)
        return kResultFalse;
    int64_t wideWidth = int64_t(rect->right) - rect->left;
    int64_t wideHeight = int64_t(rect->bottom) - rect->top;
    // The width is clamped to 0..INT32_MAX: left -2147483648 and right 2147483647 give 4294967295,
    // which becomes 2147483647.
    int width = int(wideWidth < 0 ? 0 : (wideWidth > INT32_MAX ? INT32_MAX : wideWidth));
    int height = int(wideHeight < 0 ? 0 : (wideHeight > INT32_MAX ? INT32_MAX : wideHeight));
    // For this host, the requested size is replaced by the editor's current size.
    if (owner_->daw() == DAW::reaper)
        graphics->getGUISize(width, height);
    else
        graphics->getNearestValidSize(width, height);
    // The corner moves, the origin stays; a sum beyond the 32-bit range is capped.
    int64_t right = int64_t(rect->left) + width;
    // Example: left 2147483000 plus width 1000 gives 2147484000, and the right edge is capped at
    // 2147483647.
    int64_t bottom = int64_t(rect->top) + height;
    rect->right = int32_t(right > INT32_MAX ? INT32_MAX : right);
    rect->bottom = int32_t(bottom > INT32_MAX ? INT32_MAX : bottom);
    return kResultOk;
}

//
// VST3HostCommand
//

void VST3HostCommand::beginParamEdit(int paramIndex)
{
    // Without a component handler the gesture is dropped silently. The parameter index is passed
    // unchanged as the VST3 parameter ID.
    if (IComponentHandler* handler = owner_->componentHandler())
        handler->beginEdit(static_cast<ParamID>(paramIndex));
}

void VST3HostCommand::paramAutomate(int paramIndex, float normalized)
{
    if (IComponentHandler* handler = owner_->componentHandler())
        handler->performEdit(static_cast<ParamID>(paramIndex), static_cast<double>(normalized));
}

void VST3HostCommand::endParamEdit(int paramIndex)
{
    if (IComponentHandler* handler = owner_->componentHandler())
        handler->endEdit(static_cast<ParamID>(paramIndex));
}

bool VST3HostCommand::requestResize(int width, int height)
{
    // The owner's answer is returned as is, including a refusal from the host.
    return owner_->resizeViewFromEditor(width, height);
}

DAW VST3HostCommand::getDAW()
{
    return owner_->daw();
}

PluginFormat VST3HostCommand::getPluginFormat()
{
    return PluginFormat::vst3;
}

} // namespace tessix
