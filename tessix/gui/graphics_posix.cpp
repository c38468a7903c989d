// The editor's native window on Linux: an X11 child window.
#include "tessix/core/heap.h"
#include "tessix/gui/graphics.h"
#include "tessix/window/x11window.h"

namespace tessix
{

IWindow* GUIGraphics::createNativeWindow(GraphicsBackend backend, void* parent,
                                         IWindowListener* listener, int width, int height) noexcept
{
    if (backend != GraphicsBackend::autodetect && backend != GraphicsBackend::x11)
        return nullptr;
    return X11Window::create(WindowUsage::host, parent, listener, width, height);
}

} // namespace tessix
