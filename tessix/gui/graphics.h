#pragma once
/// `GUIGraphics`: the editor's host object. It is at once the root of the element tree, the
/// `IGraphics` face that bindings open and close, and what the native window drives through
/// its nested `WindowListener`.
///
/// A frame redraws only what became dirty. Elements of the lit layers paint colour, depth and
/// material into three layers (in parallel where their boxes do not overlap); the layers'
/// mipmaps are rebuilt over the changed areas; the compositor lights the changed areas plus a
/// margin in 64 x 64 tiles on the thread pool; elements of the raw layer paint over a copy of
/// the lit image; the pixels are put into the window's channel order and copied into the
/// window's buffer, centred with black borders when the window is larger than the interface.
///
/// Threads. On Linux the window has two threads of its own: its timer thread animates and
/// collects the dirty areas, its event thread routes input and draws; the window serialises
/// them with its event and dirty mutexes, so the listener's calls never overlap where they
/// share state. The host's thread calls the `IGraphics` operations. Flags that more than one
/// of these threads read are atomic. Elements may mark themselves dirty from any thread.
///
/// Subclasses (the lit background, the effect's editor) add children in their constructor.
/// A subclass that overrides any pipeline operation, or whose elements use its own fields,
/// must call `closeUI` in its own destructor, so the window's threads stop before the subclass
/// part is gone.

#include <atomic>
#include <cstdint>

#include "tessix/client/graphics.h"
#include "tessix/core/threadpool.h"
#include "tessix/core/vec.h"
#include "tessix/graphics/color.h"
#include "tessix/graphics/image.h"
#include "tessix/graphics/mipmap.h"
#include "tessix/gui/compositor.h"
#include "tessix/gui/context.h"
#include "tessix/gui/element.h"
#include "tessix/gui/sizeconstraints.h"
#include "tessix/math/box.h"
#include "tessix/window/window.h"

namespace tessix
{

class GUIGraphics : public UIElement, public IGraphics, public IUIContextRoot
{
public:
    /// The side of the square tiles that the compositor lights in parallel.
    static constexpr int32_t kTileSize = 64;
    /// Pixels added around a changed lit area before it is lit again: the light of a pixel
    /// depends on its neighbourhood. The effect's editor sets 19.
    static constexpr int32_t kDefaultUpdateMargin = 20;

    /// What the native window calls: input, frames, size changes and timer ticks, all in
    /// window pixels (the listener moves them into the user area). Its only state is the
    /// owning editor. [ui-thread: the window's threads, see `IWindowListener`]
    class WindowListener final : public IWindowListener
    {
    public:
        explicit WindowListener(GUIGraphics* owner) noexcept
            : outer(owner)
        {
        }

        /// The tree's click routing; a click that nothing takes clears the keyboard focus.
        bool onMouseClick(int x, int y, MouseButton button, bool isDoubleClick,
                          MouseState state) override;
        /// Ends a drag (then re-routes a zero move to find what lies under the pointer);
        /// always true.
        bool onMouseRelease(int x, int y, MouseButton button, MouseState state) override;
        /// The dragged element first (in its own coordinates), then the tree.
        bool onMouseWheel(int x, int y, int wheelDeltaX, int wheelDeltaY,
                          MouseState state) override;
        void onMouseMove(int x, int y, int dx, int dy, MouseState state) override;
        /// The focused element first, then the tree.
        bool onKeyDown(Key key) override;
        bool onKeyUp(Key key) override;
        void onDraw(WindowPixelFormat format) override;
        ImageRef<RGBA> onResized(int width, int height) override;
        void recomputeDirtyAreas() override;
        /// The bounding box of the window areas the next frame changes; the whole window
        /// after a resize until the next frame. Empty when nothing changes.
        box2i getDirtyRectangle() override;
        void onMouseCaptureCancelled() override;
        void onMouseExitedWindow() override;
        void onAnimate(double dt, double time) override;
        MouseCursor getMouseCursor() override;

    private:
        GUIGraphics* outer;
    };

    /// An editor with the size rule `constraints` (laid out at its default size until the
    /// window says otherwise) whose root element draws what `flags` select
    /// (`UIElement::drawsRawFlag`, `drawsPBRFlag`, `animatedFlag`). The thread pool gets
    /// min(2, processors) workers; `poolThreads` > 0 asks for exactly that many instead (tests
    /// compare thread counts with it; the product passes 0). Builds the physically based
    /// compositor. [ui-thread, allocates, starts the pool's threads]
    GUIGraphics(SizeConstraints constraints, uint32_t flags, int poolThreads = 0) noexcept;

    /// Closes the window, destroys the element tree, the UI context, the compositor and the
    /// pool (joining its workers), then every layer, image and list. [ui-thread]
    ~GUIGraphics() override;

    GUIGraphics(const GUIGraphics&) = delete;
    GUIGraphics& operator=(const GUIGraphics&) = delete;

    // ---- IGraphics, for bindings. [ui-thread: the host's] ----

    /// Opens the editor as a child window of `parentInfo` (the host's native window handle)
    /// and returns the new window's native handle. The whole interface is drawn in the first
    /// frame. Backends: Linux builds open an X11 window for `autodetect` and `x11`, Windows
    /// builds a Win32 window for `autodetect` and `win32`. Returns null, with no window open,
    /// for any other backend value (also out-of-range ones), or when the window cannot be made
    /// (no display, a parent the window cannot serve). A second call while a window is open
    /// closes that window first. `controlInfo` is not used. `client` is not owned.
    void* openUI(void* parentInfo, void* controlInfo, IClient* client,
                 GraphicsBackend backend) override;
    /// Destroys the window (joining its threads) and forgets the client; nothing without a
    /// window. Safe after the host destroyed the parent window.
    void closeUI() override;
    /// The current window size in pixels. [any-thread]
    void getGUISize(int& width, int& height) override;
    /// True when the size rule allows more than one size.
    bool isResizeable() override;
    /// The largest allowed interface size that fits into width x height.
    void getMaxSmallerValidSize(int& width, int& height) override;
    /// The nearest allowed size.
    void getNearestValidSize(int& width, int& height) override;
    /// True when width x height is already the window's size; otherwise asks the open window
    /// to take that size (its answer) and answers false without a window.
    bool nativeWindowResize(int width, int height) override;

    // ---- IUIContextRoot, for the UI context. ----

    UIElement* getRootElement() override;
    const SizeConstraints& getSizeConstraints() override;
    /// [any-thread]
    void getUserAreaSize(int* width, int* height) override;
    /// [any-thread]
    void getWindowSize(int* width, int* height) override;
    IClient* getClient() override;
    /// The open window, or null. [any-thread]
    IWindow* getWindow() override;

    // ---- Other operations. ----

    /// Stores the pixels added around changed lit areas before lighting (negative counts as
    /// 0). Takes effect from the next collection of dirty areas. [ui-thread, before opening]
    virtual void setUpdateMargin(int margin) noexcept;

    /// The listener the native window drives. Owned by the editor. Tests and windowless
    /// drivers may call it in the order a window would: `onResized` first, then
    /// `recomputeDirtyAreas` and `onDraw` per frame. [ui-thread]
    IWindowListener* getWindowListener() noexcept { return windowListener; }
    /// The compositor (owned by the editor). [ui-thread]
    ICompositor* getCompositor() noexcept { return compositor; }
    /// The editor's thread pool (owned by the editor). [ui-thread]
    ThreadPool* getThreadPool() noexcept { return threadPool; }
    /// The UI context shared by every element (owned by the editor). [ui-thread]
    UIContext* getUIContext() noexcept { return uiContext; }
    /// Where the interface lies in the window, window pixels. [ui-thread]
    box2i getUserArea() const noexcept { return userArea; }

protected:
    /// Makes the compositor. The constructor calls the base version (a constructor cannot
    /// reach an override); a subclass that brings another compositor calls
    /// `rebuildCompositor` from its own constructor. `context` lives only for the call.
    virtual ICompositor* buildCompositor(CompositorCreationContext* context) noexcept;
    /// Destroys the compositor and makes a new one through `buildCompositor`. [ui-thread,
    /// while no window is open]
    void rebuildCompositor() noexcept;

    // ---- The frame pipeline. [ui-thread: the window's threads, see Concurrency above] ----

    /// Both draw lists from the tree, each sorted stably by ascending z-order.
    virtual void recomputeDrawLists() noexcept;
    /// One frame into the window buffer, in channel order `format`.
    virtual void doDraw(WindowPixelFormat format) noexcept;
    /// Pulls the context's dirty lists (adding to what is pending) and derives every list.
    virtual void recomputeDirtyAreas() noexcept;
    /// Derives the lit, displayed and window boxes from the pending raw and lit boxes.
    virtual void recomputePurelyDerivedRectangles() noexcept;
    /// The window is now width x height: places the interface, sizes the layers when the
    /// interface size changed, and returns the new window buffer.
    virtual ImageRef<RGBA> doResize(int width, int height) noexcept;
    /// Draws the raw list over the rendered image inside the displayed boxes.
    virtual void redrawElementsRaw() noexcept;
    /// Draws the lit list into the three layers inside the pending lit boxes.
    virtual void redrawElementsPBR() noexcept;
    /// Lights the composite tiles into `output`.
    virtual void compositeGUI(ImageRef<RGBA> output) noexcept;
    /// Rebuilds the mipmaps under the pending lit boxes.
    virtual void regenerateMipmaps() noexcept;
    /// Puts the displayed boxes of the rendered image into the window's channel order.
    virtual void reorderComponents(WindowPixelFormat format) noexcept;
    /// Copies the changed part of the rendered image (or all of it, over black, after a
    /// resize) into the window buffer.
    virtual void resizeContent(WindowPixelFormat format) noexcept;

    /// Draws `list` in batches of elements whose boxes do not overlap, each batch on the pool.
    /// `pbr` selects the lit layers (the pending lit boxes) or the raw layer (the displayed
    /// boxes).
    void drawInBatches(const Vec<UIElement*>& list, bool pbr) noexcept;

    IClient* client = nullptr; ///< from `openUI` to `closeUI`
    ICompositor* compositor = nullptr;
    UIContext* uiContext = nullptr;
    WindowListener* windowListener = nullptr;
    std::atomic<IWindow*> window{nullptr}; ///< the open window; read by the window's threads
    ThreadPool* threadPool = nullptr;
    SizeConstraints sizeConstraints;
    std::atomic<int32_t> currentWidth{0}; ///< window size; the host's thread reads it
    std::atomic<int32_t> currentHeight{0};
    std::atomic<int32_t> currentUserWidth{0}; ///< the size the elements are laid out for
    std::atomic<int32_t> currentUserHeight{0};
    box2i userArea{}; ///< where the interface lies in the window
    bool firstResize = true;
    std::atomic<bool> clearWindowPending{false};     ///< next copy paints the borders black
    std::atomic<bool> reportWholeWindowDirty{false}; ///< until the next full copy
    Mipmap<RGBA> diffuseMap;                         ///< colour, alpha = emission; 6 levels
    Mipmap<L16> depthMap;     ///< 5 levels; level 0 has a border for the depth lighting
    Mipmap<RGBA> materialMap; ///< roughness, metalness, specular, physical; 1 level
    Vec<box2i> rawDirtyBoxes;
    Vec<box2i> pbrDirtyBoxes;
    Vec<box2i> scratchBoxes;
    Vec<box2i> diffuseMipBoxes;
    Vec<box2i> depthMipBoxes;
    Vec<box2i> compositeBoxes;
    Vec<box2i> compositeBoxesDisjoint;
    Vec<box2i> compositeTiles;
    Vec<box2i> displayBoxes;
    Vec<box2i> displayBoxesDisjoint;
    Vec<box2i> windowBoxes;
    Vec<box2i> windowBoxesDisjoint;
    Vec<UIElement*> rawDrawList;
    Vec<UIElement*> pbrDrawList;
    Vec<UIElement*> drawListSortBuffer;
    int32_t updateMargin = kDefaultUpdateMargin;
    OwnedImage<RGBA> compositedImage; ///< the compositor's output, interface size
    OwnedImage<RGBA> renderedImage;   ///< lit image plus raw layer, interface size
    uint8_t* windowBuffer = nullptr;  ///< window size, 4 bytes a pixel, 16-byte aligned

private:
    // Makes the native window of `backend` for this build, or null. One definition per
    // platform (graphics_posix.cpp, graphics_win32.cpp).
    static IWindow* createNativeWindow(GraphicsBackend backend, void* parent,
                                       IWindowListener* listener, int width, int height) noexcept;
    // Disjoint form of `boxes` into `output` (emptied first), through `scratchBoxes`.
    void makeDisjoint(const Vec<box2i>& boxes, Vec<box2i>& output) noexcept;
    void sizeLayers(int32_t width, int32_t height) noexcept;
    void rebuildDepthMipmaps() noexcept;
};

} // namespace tessix
