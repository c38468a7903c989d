#pragma once
/// The two faces between the plug-in model and its editor: `IClient`, what the editor may ask
/// of the client, and `IGraphics`, what a binding asks of the editor.

#include <cstdint>

#include "tessix/client/daw.h"
#include "tessix/client/plugininfo.h"

namespace tessix {

/// The window system that `IGraphics::openUI` should embed into. 2 is not assigned.
enum class GraphicsBackend : int32_t
{
    autodetect = 0,
    win32 = 1,
    cocoa = 3,
    x11 = 4,
};

/// What the editor may ask of the client. [ui-thread]
class IClient
{
public:
    virtual ~IClient() = default;

    /// Asks the host to resize the editor's window; true when the host accepted.
    virtual bool requestResize(int width, int height) = 0;
    /// The host application, as far as the binding can tell.
    virtual DAW getDAW() = 0;
    /// The format of the running binding.
    virtual PluginFormat getPluginFormat() = 0;
};

/// What a binding asks of the editor. The client owns the editor and destroys it (through
/// this interface) when it is destroyed itself. [ui-thread]
class IGraphics
{
public:
    virtual ~IGraphics() = default;

    /// Opens the editor window as a child of `parentInfo` (the host's window handle) and
    /// returns the new window's native handle, or null when `backend` is not supported.
    virtual void* openUI(void* parentInfo, void* controlInfo, IClient* client,
                         GraphicsBackend backend) = 0;
    /// Closes the window opened by `openUI`; nothing when none is open.
    virtual void closeUI() = 0;
    /// The editor's current size in pixels.
    virtual void getGUISize(int& width, int& height) = 0;
    /// True when the user or the host may resize the editor.
    virtual bool isResizeable() = 0;
    /// Replaces the size by the largest valid size not larger than it.
    virtual void getMaxSmallerValidSize(int& width, int& height) = 0;
    /// Replaces the size by the nearest valid size.
    virtual void getNearestValidSize(int& width, int& height) = 0;
    /// The host resized the window; true when the editor took the new size.
    virtual bool nativeWindowResize(int width, int height) = 0;
};

} // namespace tessix
