// The editor's native window on Linux: an X11 child window.
#include "tessix/core/heap.h"
#include "tessix/gui/graphics.h"
#include "tessix/window/x11window.h"

namespace tessix
{

IWindow* GUIGraphics::createNativeWindow(GraphicsBackend backend, void* parent,
                                         IWindowListener* listener, int width,
                                         int height) noexcept
{
    if (backend != GraphicsBackend::autodetect && backend != GraphicsBackend::x11)
        return nullptr;
    X11Window* window = X11Window::create(WindowUsage::host, parent, listener, width, height);
    if (window != nullptr && sizeConstraints.isValid())
    {
        // The range an embedding host may give the editor: from the smallest valid size to the
        // largest.
        int minWidth = 1;
        int minHeight = 1;
        sizeConstraints.getNearestValidSize(&minWidth, &minHeight);
        int maxWidth = X11Window::kMaxSide;
        int maxHeight = X11Window::kMaxSide;
        sizeConstraints.getNearestValidSize(&maxWidth, &maxHeight);
        window->setSizeRange(minWidth, minHeight, maxWidth, maxHeight);
    }
    return window;
}

} // namespace tessix
