#pragma once
/// The state that all elements of one editor share (`UIContext`), the face it shows to the
/// elements (`IUIContext`), and what it needs from the editor's host object (`IUIContextRoot`).

#include <cstddef>
#include <cstdint>

#include "tessix/core/vec.h"
#include "tessix/graphics/resizer.h"
#include "tessix/gui/boxlist.h"
#include "tessix/gui/sizeconstraints.h"

namespace tessix
{

class IClient;
class IWindow;
class UIElement;

/// What the UI context reads from the editor's host object, the root of the element tree.
/// The host object implements it and hands itself to the `UIContext` constructor; every
/// operation is called on the thread that drives the window. [ui-thread]
///
/// Contract for the implementer:
/// - `getRootElement` is the root of the tree (the host object itself as a `UIElement`); it
///   never changes and is never null.
/// - `getSizeConstraints` is the constraints copy that the host object keeps; read-only.
/// - `getUserAreaSize` is the size the elements are laid out for (`currentUserWidth`,
///   `currentUserHeight`), `getWindowSize` the window's size (`currentWidth`,
///   `currentHeight`); both start at the constraints' default size.
/// - `getClient` is the `IClient` given to `openUI` (null while closed); `getWindow` the open
///   native window (null while closed). Neither is owned by the caller.
class IUIContextRoot
{
public:
    virtual ~IUIContextRoot() = default;

    /// The root element of the tree.
    virtual UIElement* getRootElement() = 0;
    /// The rule that chooses the editor's size.
    virtual const SizeConstraints& getSizeConstraints() = 0;
    /// Current size of the user area in pixels.
    virtual void getUserAreaSize(int* width, int* height) = 0;
    /// Current size of the window in pixels.
    virtual void getWindowSize(int* width, int* height) = 0;
    /// The host-side client while the window is open, else null.
    virtual IClient* getClient() = 0;
    /// The open native window, else null.
    virtual IWindow* getWindow() = 0;
};

/// What elements may ask of their editor: its sizes, resizing, the shared image resizer,
/// user pointers and lookup by identifier. [ui-thread]
class IUIContext
{
public:
    virtual ~IUIContext() = default;

    /// Always 1: sizes are physical pixels.
    virtual float getUIScale() = 0;
    /// Always 1.
    virtual float getUserScale() = 0;
    /// The default size of the size constraints.
    virtual void getDefaultUISizeInPixels(int* width, int* height) = 0;
    virtual int getDefaultUIWidth() = 0;
    virtual int getDefaultUIHeight() = 0;
    /// The size of the user area (the size the elements are laid out for).
    virtual void getUISizeInPixelsUser(int* width, int* height) = 0;
    /// The window's size.
    virtual void getUISizeInPixelsLogical(int* width, int* height) = 0;
    /// The window's size.
    virtual void getUISizeInPixelsPhysical(int* width, int* height) = 0;
    /// Asks for a window of width x height: true when it already has that size, when a VST3
    /// host accepted (it resizes the window itself), or when the window resized itself.
    /// False without a window.
    virtual bool requestUIResize(int width, int height) = 0;
    /// Replaces the pair by the nearest size the constraints allow.
    virtual void getUINearestValidSize(int* width, int* height) = 0;
    /// True when the constraints allow more than one size.
    virtual bool isUIResizable() = 0;
    /// The resizer that all elements share. Owned by the context.
    virtual ImageResizer* globalImageResizer() = 0;
    /// Stores a pointer under index 0 to 15; other indices are ignored.
    virtual void setUserPointer(int index, void* pointer) = 0;
    /// The pointer stored under index 0 to 15 (null at start); null for other indices.
    virtual void* getUserPointer(int index) = 0;
    /// The root of the tree.
    virtual UIElement* getRootElement() = 0;
    /// Null for a null identifier, the root for "__ROOT__", else the first element of the tree
    /// (pre-order) carrying the identifier, or null.
    virtual UIElement* getElementById(const char* identifier) = 0;
};

/// The shared state of one editor's elements. Created by the host object's constructor, one
/// per editor. `focused`, `dragged` and `mouseOver` change only through the element routing
/// and the window listener, on the thread that drives the window; the dirty lists have their
/// own locks and take marks from any thread. Not copyable.
class UIContext final : public IUIContext
{
public:
    static constexpr int kNumUserPointers = 16;

    /// Both dirty lists empty with their room reserved and their locks created, all pointers
    /// null. `root` is not owned and must outlive the context. [ui-thread, allocates]
    explicit UIContext(IUIContextRoot* root) noexcept;
    UIContext(const UIContext&) = delete;
    UIContext& operator=(const UIContext&) = delete;

    UIElement* focused = nullptr;   ///< has the keyboard focus, or null
    UIElement* dragged = nullptr;   ///< being dragged, or null
    UIElement* mouseOver = nullptr; ///< under the pointer (hovered), or null
    DirtyRectList dirtyListPBR;     ///< dirty boxes of the PBR layers, UI coordinates
    DirtyRectList dirtyListRaw;     ///< dirty boxes of the raw layer, UI coordinates
    IUIContextRoot* root = nullptr;
    ImageResizer globalResizer;
    Vec<UIElement*> sortingScratchBuffer; ///< the z-order sort's scratch
    void* userPointers[kNumUserPointers] = {};

    float getUIScale() override;
    float getUserScale() override;
    void getDefaultUISizeInPixels(int* width, int* height) override;
    int getDefaultUIWidth() override;
    int getDefaultUIHeight() override;
    void getUISizeInPixelsUser(int* width, int* height) override;
    void getUISizeInPixelsLogical(int* width, int* height) override;
    void getUISizeInPixelsPhysical(int* width, int* height) override;
    bool requestUIResize(int width, int height) override;
    void getUINearestValidSize(int* width, int* height) override;
    bool isUIResizable() override;
    ImageResizer* globalImageResizer() override;
    void setUserPointer(int index, void* pointer) override;
    void* getUserPointer(int index) override;
    UIElement* getRootElement() override;
    UIElement* getElementById(const char* identifier) override;
};

} // namespace tessix
