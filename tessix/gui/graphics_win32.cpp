// The editor's native window on Windows: a Win32 child window, run on the host's UI thread.
#include "tessix/core/heap.h"
#include "tessix/gui/graphics.h"
#include "tessix/window/win32window.h"

namespace tessix
{

IWindow* GUIGraphics::createNativeWindow(GraphicsBackend backend, void* parent,
                                         IWindowListener* listener, int width,
                                         int height) noexcept
{
    if (backend != GraphicsBackend::autodetect && backend != GraphicsBackend::win32)
        return nullptr;
    return Win32Window::create(WindowUsage::host, parent, listener, width, height);
}

} // namespace tessix
