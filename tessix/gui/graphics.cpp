/*
 * Acts as the editor's root element and owns its context, the window and its listener, the thread
 * pool, the compositor, the PBR layers, the composited and rendered images and the window buffer.
 * The window calls the listener, which forwards sizes to `doResize`, dirty collection to
 * `recomputeDirtyAreas`, and paint requests to `doDraw`. Dirty boxes are pulled from the context,
 * clipped and made disjoint, grown by the update margin for compositing, merged with the raw boxes
 * for display, and moved into window coordinates. Input arrives in window pixels, loses the user
 * area's corner, goes first to the focused or dragged element, then into the element tree.
 */
#include "tessix/gui/graphics.h"

#include <algorithm>

#include "tessix/core/heap.h"
#include "tessix/core/sort.h"
#include "tessix/gui/boxlist.h"
#include "tessix/gui/framepipeline.h"
#include "tessix/gui/legacypbr.h"

namespace tessix
{

namespace
{

// The destructor frees the window buffer with this same alignment, so both uses must agree.
constexpr size_t kWindowBufferAlignment = 16;

// The product's pool: as many workers as processors, but never more than two.
constexpr int kDefaultMaxPoolThreads = 2;

} // namespace

// ---- Construction and destruction ----------------------------------------------------------

GUIGraphics::GUIGraphics(SizeConstraints constraints, uint32_t flags, int poolThreads) noexcept
    : UIElement(nullptr, flags)
    , sizeConstraints(constraints)
{
    // The context takes the root itself, so it can only be built once the base element exists; the
    // base was built with a null context, hence the `setContext` that follows.
    uiContext = mallocNew<UIContext>(this);
    setContext(uiContext);
    windowListener = mallocNew<WindowListener>(this);
    // Until the window reports a size, the window and the user area both hold the default size.
    currentWidth.store(sizeConstraints.defaultWidth, std::memory_order_relaxed);
    currentHeight.store(sizeConstraints.defaultHeight, std::memory_order_relaxed);
    currentUserWidth.store(sizeConstraints.defaultWidth, std::memory_order_relaxed);
    currentUserHeight.store(sizeConstraints.defaultHeight, std::memory_order_relaxed);
    // A positive count asks for exactly that many workers; zero or a negative count falls back to
    // the default pool.
    threadPool = poolThreads > 0 ? mallocNew<ThreadPool>(poolThreads, 0, 0)
                                 : mallocNew<ThreadPool>(0, kDefaultMaxPoolThreads, 0);
    CompositorCreationContext creation;
    creation.threadPool = threadPool;
    compositor = GUIGraphics::buildCompositor(&creation);
}

GUIGraphics::~GUIGraphics()
{
    // The window goes first, so it is gone before the listener and the tree it calls into are
    // freed.
    closeUI();
    // Element destructors read the context: the tree goes first, then the context.
    destroyChildren();
    setContext(nullptr);
    destroyFree(uiContext);
    uiContext = nullptr;
    // The compositor keeps a pointer to the pool, so it goes before the pool.
    destroyFree(compositor);
    compositor = nullptr;
    destroyFree(threadPool);
    threadPool = nullptr;
    destroyFree(windowListener);
    windowListener = nullptr;
    alignedFree(windowBuffer, kWindowBufferAlignment);
    windowBuffer = nullptr;
}

ICompositor* GUIGraphics::buildCompositor(CompositorCreationContext* context) noexcept
{
    return mallocNew<PBRCompositor>(context);
}

void GUIGraphics::rebuildCompositor() noexcept
{
    // The old compositor is destroyed before the new one is built; before the first resize,
    // `doResize` will size the new one through `sizeLayers`.
    destroyFree(compositor);
    CompositorCreationContext creation;
    creation.threadPool = threadPool;
    compositor = buildCompositor(&creation);
    // A compositor made after the first resize must learn the interface size too.
    if (!firstResize)
        compositor->resizeBuffers(currentUserWidth.load(std::memory_order_relaxed),
                                  currentUserHeight.load(std::memory_order_relaxed), kTileSize,
                                  kTileSize);
}

// ---- IGraphics ------------------------------------------------------------------------------

void* GUIGraphics::openUI(void* parentInfo, void* /*controlInfo*/, IClient* newClient,
                          GraphicsBackend backend)
{
    // Reopening closes the previous window first, so at most one window is held.
    if (window.load(std::memory_order_acquire) != nullptr)
        closeUI();
    client = newClient;
    // The root takes the user area's size before the window exists, so the whole interface lands
    // on the PBR list and the first frame draws everything.
    setBounds(box2i::rectangle(0, 0, currentUserWidth.load(std::memory_order_relaxed),
                               currentUserHeight.load(std::memory_order_relaxed)));
    setDirtyWhole(UILayer::allLayers);
    // A new window shows nothing yet: its first frame paints all of it, borders included.
    reportWholeWindowDirty.store(true, std::memory_order_release);
    // The window reports its size (and so sets up the layers) before it returns, and its
    // threads may call the listener from then on.
    IWindow* created =
        createNativeWindow(backend, parentInfo, windowListener,
                           currentWidth.load(std::memory_order_relaxed),
                           currentHeight.load(std::memory_order_relaxed));
    // On failure the client is dropped again and `window` stays null.
    if (created == nullptr)
    {
        client = nullptr;
        return nullptr;
    }
    // The release store pairs with the acquire loads in `getWindow` and `nativeWindowResize`, so
    // another thread that sees the pointer also sees a fully built window.
    window.store(created, std::memory_order_release);
    return created->systemHandle();
}

void GUIGraphics::closeUI()
{
    // Taken out first: anything that asks for the window while it closes finds none.
    IWindow* closing = window.exchange(nullptr, std::memory_order_acq_rel);
    destroyFree(closing);
    client = nullptr;
}

void GUIGraphics::getGUISize(int& width, int& height)
{
    width = currentWidth.load(std::memory_order_relaxed);
    height = currentHeight.load(std::memory_order_relaxed);
}

bool GUIGraphics::isResizeable()
{
    return sizeConstraints.isResizable();
}

void GUIGraphics::getMaxSmallerValidSize(int& width, int& height)
{
    sizeConstraints.getMaxSmallerValidSize(&width, &height);
}

void GUIGraphics::getNearestValidSize(int& width, int& height)
{
    sizeConstraints.getNearestValidSize(&width, &height);
}

bool GUIGraphics::nativeWindowResize(int width, int height)
{
    // Asking for the current size succeeds without calling the window.
    if (width == currentWidth.load(std::memory_order_relaxed) &&
        height == currentHeight.load(std::memory_order_relaxed))
        return true;
    IWindow* open = window.load(std::memory_order_acquire);
    // False when no window is open or when the window refuses the size.
    return open != nullptr && open->requestResize(width, height, false);
}

// ---- IUIContextRoot -------------------------------------------------------------------------

UIElement* GUIGraphics::getRootElement()
{
    return this;
}

const SizeConstraints& GUIGraphics::getSizeConstraints()
{
    return sizeConstraints;
}

void GUIGraphics::getUserAreaSize(int* width, int* height)
{
    *width = currentUserWidth.load(std::memory_order_relaxed);
    *height = currentUserHeight.load(std::memory_order_relaxed);
}

void GUIGraphics::getWindowSize(int* width, int* height)
{
    *width = currentWidth.load(std::memory_order_relaxed);
    *height = currentHeight.load(std::memory_order_relaxed);
}

IClient* GUIGraphics::getClient()
{
    return client;
}

IWindow* GUIGraphics::getWindow()
{
    return window.load(std::memory_order_acquire);
}

void GUIGraphics::setUpdateMargin(int margin) noexcept
{
    // A negative margin is treated as 0.
    updateMargin = std::max(margin, 0);
}

// ---- Resizing -------------------------------------------------------------------------------

ImageRef<RGBA> GUIGraphics::doResize(int width, int height) noexcept
{
    // Negative sizes count as 0, which keeps the byte count below from wrapping.
    width = std::max(width, 0);
    height = std::max(height, 0);
    bool windowChanged = width != currentWidth.load(std::memory_order_relaxed) ||
                         height != currentHeight.load(std::memory_order_relaxed);
    currentWidth.store(width, std::memory_order_relaxed);
    currentHeight.store(height, std::memory_order_relaxed);

    int w = width;
    int h = height;
    // The interface takes the largest valid size not above the window, and the window's own size
    // stays in `currentWidth`/`currentHeight`.
    sizeConstraints.getMaxSmallerValidSize(&w, &h);
    bool uiChanged = w != currentUserWidth.load(std::memory_order_relaxed) ||
                     h != currentUserHeight.load(std::memory_order_relaxed);
    currentUserWidth.store(w, std::memory_order_relaxed);
    currentUserHeight.store(h, std::memory_order_relaxed);

    // The first resize forces both changes, so the layers are sized and the user area computed
    // even when the window opens at the default size.
    if (firstResize)
    {
        firstResize = false;
        windowChanged = true;
        uiChanged = true;
    }
    if (windowChanged)
    {
        // Centred when the window is larger; a window smaller than the smallest interface
        // shows its top-left part.
        const int32_t x0 = width >= w ? (width - w) / 2 : 0;
        const int32_t y0 = height >= h ? (height - h) / 2 : 0;
        userArea = box2i::fromSize(x0, y0, std::min(w, width), std::min(h, height));
        reportWholeWindowDirty.store(true, std::memory_order_release);
        // A new interface size resizes the layers, so the whole interface goes straight onto the
        // pending PBR list to be drawn again.
        if (uiChanged)
            pbrDirtyBoxes.pushBack(box2i::rectangle(0, 0, w, h));
        // The window boxes depend on `userArea`, so they are rebuilt once it moves.
        recomputePurelyDerivedRectangles();
    }
    setBounds(box2i::rectangle(0, 0, w, h));
    // Layers keep their pixels while the interface keeps its size: a window-only change
    // shows the same image again, centred anew.
    if (uiChanged)
        sizeLayers(w, h);
    if (windowChanged || windowBuffer == nullptr)
    {
        // Four bytes per pixel, and at least 4 bytes, so even a 0 × 0 window gets a buffer.
        const size_t bytes = std::max<size_t>(size_t(width) * size_t(height) * 4, 4);
        windowBuffer = static_cast<uint8_t*>(
            alignedReallocImpl<false>(windowBuffer, bytes, kWindowBufferAlignment));
    }
    // The returned view covers the whole window buffer with rows packed tightly; the window itself
    // is told nothing else here.
    ImageRef<RGBA> view;
    view.w = width;
    view.h = height;
    view.pitch = int64_t(width) * 4;
    view.pixels = reinterpret_cast<RGBA*>(windowBuffer);
    return view;
}

void GUIGraphics::sizeLayers(int32_t width, int32_t height) noexcept
{
    // The compositor learns the interface size and works in square tiles of `kTileSize`.
    compositor->resizeBuffers(width, height, kTileSize, kTileSize);
    diffuseMap.size(5, width, height);
    depthMap.size(4, width, height);
    // The depth lighting reads one pixel beyond every edge of level 0.
    if (depthMap.numLevels() > 0)
        depthMap.levels[0]->size(width, height, 1, 2);
    materialMap.size(0, width, height);
    compositedImage.size(width, height, 0, 0, 16);
    // Three spare pixels per row: groups of four pixels never read past a row.
    renderedImage.size(width, height, 0, 3, 16);
}

// ---- Dirty areas ----------------------------------------------------------------------------

void GUIGraphics::recomputeDirtyAreas() noexcept
{
    const box2i whole = box2i::rectangle(0, 0, currentUserWidth.load(std::memory_order_relaxed),
                                         currentUserHeight.load(std::memory_order_relaxed));
    // Each list is pulled into the pending boxes, bounded by the whole interface box.
    uiContext->dirtyListRaw.pullAllRectangles(rawDirtyBoxes, whole);
    uiContext->dirtyListPBR.pullAllRectangles(pbrDirtyBoxes, whole);
    recomputePurelyDerivedRectangles();
}

void GUIGraphics::makeDisjoint(const Vec<box2i>& boxes, Vec<box2i>& output) noexcept
{
    // The input is copied into `scratchBoxes` first, so it stays untouched while `output` is
    // cleared and filled with disjoint boxes.
    scratchBoxes.clear();
    for (const box2i& b : boxes)
        scratchBoxes.pushBack(b);
    output.clear();
    removeOverlappingAreas(scratchBoxes, output);
}

void GUIGraphics::recomputePurelyDerivedRectangles() noexcept
{
    const int32_t uw = currentUserWidth.load(std::memory_order_relaxed);
    const int32_t uh = currentUserHeight.load(std::memory_order_relaxed);
    const box2i ui = box2i::rectangle(0, 0, uw, uh);
    // Boxes marked before a shrink may reach past the new interface, so every pending box is
    // clipped first.
    for (box2i& b : rawDirtyBoxes)
        b = clipBox(b, ui);
    for (box2i& b : pbrDirtyBoxes)
        b = clipBox(b, ui);

    // Both pending lists become disjoint in place (through `displayBoxes` as spare room).
    makeDisjoint(rawDirtyBoxes, displayBoxes);
    std::swap(rawDirtyBoxes, displayBoxes);
    makeDisjoint(pbrDirtyBoxes, displayBoxes);
    std::swap(pbrDirtyBoxes, displayBoxes);

    // E.g. margin 4 in a 100 × 100 interface turns (10,10)-(20,20) into (6,6)-(24,24), and
    // (0,0)-(5,5) into (0,0)-(9,9) after clamping.
    const int32_t m = updateMargin;
    compositeBoxes.clear();
    for (const box2i& b : pbrDirtyBoxes)
        compositeBoxes.pushBack(box2i::rectangle(
            std::clamp(b.min.x - m, 0, uw), std::clamp(b.min.y - m, 0, uh),
            std::clamp(b.max.x + m, 0, uw), std::clamp(b.max.y + m, 0, uh)));
    makeDisjoint(compositeBoxes, compositeBoxesDisjoint);

    // Display boxes cover everything the composite copy replaces plus every raw box; their
    // disjoint form drives the copy, the raw drawing and the channel reorder.
    displayBoxes.clear();
    for (const box2i& b : compositeBoxes)
        displayBoxes.pushBack(b);
    for (const box2i& b : rawDirtyBoxes)
        displayBoxes.pushBack(b);
    makeDisjoint(displayBoxes, displayBoxesDisjoint);

    windowBoxes.clear();
    const vec2i offset{userArea.min.x, userArea.min.y};
    for (const box2i& b : displayBoxes)
    {
        // Moved by the user area's corner into window pixels and kept inside the user area; empty
        // boxes stay empty.
        const box2i moved = b.translate(offset);
        windowBoxes.pushBack(moved.empty() ? moved : clipBox(moved, userArea));
    }
    // A pending whole-window report makes the next `resizeContent` paint the whole window instead
    // of the boxes.
    if (reportWholeWindowDirty.load(std::memory_order_acquire))
        clearWindowPending.store(true, std::memory_order_release);
    makeDisjoint(windowBoxes, windowBoxesDisjoint);
}

// ---- Drawing a frame ------------------------------------------------------------------------

void GUIGraphics::recomputeDrawLists() noexcept
{
    rawDrawList.clear();
    pbrDrawList.clear();
    getDrawLists(rawDrawList, pbrDrawList);
    // Three-way comparison on z-order: the lists end in ascending z-order, so higher elements draw
    // later.
    auto byZOrder = [](UIElement* a, UIElement* b)
    {
        const int32_t za = a->getZOrder();
        const int32_t zb = b->getZOrder();
        return za < zb ? -1 : (za > zb ? 1 : 0);
    };
    timSort(rawDrawList, drawListSortBuffer, byZOrder);
    timSort(pbrDrawList, drawListSortBuffer, byZOrder);
}

void GUIGraphics::doDraw(WindowPixelFormat format) noexcept
{
    // Before the first resize there are no layers or buffer to draw into.
    if (renderedImage.width <= 0 || windowBuffer == nullptr)
        return; // no size yet: nothing to draw into
    recomputeDrawLists();
    // PBR elements draw first, the mipmaps follow from their boxes, and the compositor lights the
    // grown boxes into `compositedImage`.
    redrawElementsPBR();
    regenerateMipmaps();
    compositeGUI(compositedImage.toRef());
    const ImageRef<RGBA> composited = compositedImage.toRef();
    const ImageRef<RGBA> rendered = renderedImage.toRef();
    // The composited pixels are copied into the rendered image before the raw elements draw, so
    // raw drawing lands on top and is not overwritten.
    for (const box2i& b : displayBoxesDisjoint)
        copyImageBox(rendered, composited, b, vec2i{0, 0});
    redrawElementsRaw();
    // Only after all drawing do pixels take the window's channel order and move into the window
    // buffer.
    reorderComponents(format);
    resizeContent(format);
    // Everything of this frame is done: an expose that arrives before the next collection
    // of dirty areas shows the buffer as it stands and does no work again.
    pbrDirtyBoxes.clear();
    rawDirtyBoxes.clear();
    recomputePurelyDerivedRectangles();
}

void GUIGraphics::drawInBatches(const Vec<UIElement*>& list, bool pbr) noexcept
{
    const std::span<UIElement* const> elements{list.begin(), list.length()};
    // PBR elements redraw only the PBR boxes; raw elements redraw every display box, since the
    // copy from the composited image replaced those areas, margins included.
    const std::span<const box2i> areas =
        pbr ? std::span<const box2i>{pbrDirtyBoxes.begin(), pbrDirtyBoxes.length()}
            : std::span<const box2i>{displayBoxesDisjoint.begin(), displayBoxesDisjoint.length()};
    const ImageRef<RGBA> diffuse = diffuseMap.levels[0]->toRef();
    const ImageRef<L16> depth = depthMap.levels[0]->toRef();
    const ImageRef<RGBA> material = materialMap.levels[0]->toRef();
    const ImageRef<RGBA> raw = renderedImage.toRef();
    size_t start = 0;
    while (start < elements.size())
    {
        // The task reads `start` by reference, so all of one batch's tasks must be done before
        // `start` moves on to the next batch.
        const size_t count = nonOverlappingBatchLength(elements, start);
        auto task = [&](int32_t index, int32_t /*threadIndex*/)
        {
            UIElement* element = elements[start + size_t(index)];
            if (pbr)
                element->renderPBR(diffuse, depth, material, areas);
            else
                element->renderRaw(raw, areas);
        };
        threadPool->parallelFor(int(count), task);
        start += count;
    }
}

void GUIGraphics::redrawElementsPBR() noexcept
{
    // Without PBR boxes there is nothing to draw on the PBR layers, and `regenerateMipmaps` skips
    // as well.
    if (!pbrDirtyBoxes.isEmpty())
        drawInBatches(pbrDrawList, true);
}

void GUIGraphics::redrawElementsRaw() noexcept
{
    if (!displayBoxesDisjoint.isEmpty())
        drawInBatches(rawDrawList, false);
}

void GUIGraphics::compositeGUI(ImageRef<RGBA> output) noexcept
{
    compositeTiles.clear();
    // The disjoint composite boxes are cut into tiles; with no tiles, the compositor is not
    // called.
    tileAreas({compositeBoxesDisjoint.begin(), compositeBoxesDisjoint.length()}, kTileSize,
              kTileSize, compositeTiles);
    if (compositeTiles.isEmpty())
        return;
    compositor->compositeTile(output, {compositeTiles.begin(), compositeTiles.length()},
                              diffuseMap, materialMap, depthMap);
}

void GUIGraphics::regenerateMipmaps() noexcept
{
    if (pbrDirtyBoxes.isEmpty())
        return;
    diffuseMipBoxes.clear();
    depthMipBoxes.clear();
    // Both mip box lists start from the PBR boxes at level 0.
    for (const box2i& b : pbrDirtyBoxes)
    {
        diffuseMipBoxes.pushBack(b);
        depthMipBoxes.pushBack(b);
    }
    for (int32_t level = 1; level < diffuseMap.numLevels(); ++level)
    {
        // Level 1 premultiplies by the emissive alpha: the glow reads the upper levels.
        const MipmapQuality quality =
            level == 1 ? MipmapQuality::boxAlphaCovIntoPremul : MipmapQuality::cubic;
        // Each level replaces a box with the one `generateNextLevel` returns, so the next level
        // regenerates only the area derived from it.
        for (box2i& b : diffuseMipBoxes)
            b = diffuseMap.generateNextLevel(quality, b, level);
    }
    rebuildDepthMipmaps();
}

void GUIGraphics::rebuildDepthMipmaps() noexcept
{
    if (depthMap.numLevels() == 0)
        return;
    OwnedImage<L16>& level0 = *depthMap.levels[0];
    // Boxes that touch an edge copy border pixels into the spare room `sizeLayers` gave level 0,
    // so the lighting reads valid depth there.
    for (const box2i& b : depthMipBoxes)
        level0.replicateBordersTouching(b);
    for (int32_t level = 1; level < depthMap.numLevels(); ++level)
    {
        // Levels 1 and 2 use the box filter, higher levels cubic.
        const MipmapQuality quality = level <= 2 ? MipmapQuality::box : MipmapQuality::cubic;
        for (box2i& b : depthMipBoxes)
            b = depthMap.generateNextLevel(quality, b, level);
    }
}

void GUIGraphics::reorderComponents(WindowPixelFormat format) noexcept
{
    const ImageRef<RGBA> rendered = renderedImage.toRef();
    // Only the display boxes are reordered: every other pixel of the rendered image was left in
    // window order by an earlier frame.
    for (const box2i& b : displayBoxesDisjoint)
        tessix::reorderComponents(rendered, b, format);
}

void GUIGraphics::resizeContent(WindowPixelFormat format) noexcept
{
    ImageRef<RGBA> target;
    // The same view over the window buffer that `doResize` returned, rebuilt from the current
    // window size.
    target.w = currentWidth.load(std::memory_order_relaxed);
    target.h = currentHeight.load(std::memory_order_relaxed);
    target.pitch = int64_t(target.w) * 4;
    target.pixels = reinterpret_cast<RGBA*>(windowBuffer);
    const ImageRef<RGBA> rendered = renderedImage.toRef();
    const vec2i offset{userArea.min.x, userArea.min.y};
    if (clearWindowPending.load(std::memory_order_acquire))
    {
        // The black fill covers the borders around the user area; both flags are cleared, so later
        // frames copy only their boxes.
        fillOpaqueBlack(target, format);
        clearWindowPending.store(false, std::memory_order_release);
        reportWholeWindowDirty.store(false, std::memory_order_release);
        // The user area never reaches beyond the rendered image (it is at most the
        // interface's size), nor beyond the window.
        copyImageBox(target, rendered, userArea.translate(vec2i{-offset.x, -offset.y}), offset);
        return;
    }
    // Each window box is moved back to rendered-image coordinates and copied to where it came
    // from.
    for (const box2i& b : windowBoxesDisjoint)
        copyImageBox(target, rendered, b.translate(vec2i{-offset.x, -offset.y}), offset);
}

// ---- The window listener --------------------------------------------------------------------
// Window pixels become interface pixels by taking away the user area's corner.

bool GUIGraphics::WindowListener::onMouseClick(int x, int y, MouseButton button,
                                               bool isDoubleClick, MouseState state)
{
    // E.g. with the user area's corner at (100, 50), a click at (130, 70) reaches the tree at (30,
    // 20).
    const vec2i at{x - outer->userArea.min.x, y - outer->userArea.min.y};
    const bool taken = outer->mouseClick(at.x, at.y, int(button), isDoubleClick, state);
    UIContext& context = *outer->uiContext;
    // Clearing `focused` before calling `onFocusExit` means the handler already finds no focused
    // element.
    if (!taken && context.focused != nullptr)
    {
        // A click beside every element takes the focus away.
        UIElement* losing = context.focused;
        context.focused = nullptr;
        losing->onFocusExit();
    }
    return taken;
}

bool GUIGraphics::WindowListener::onMouseRelease(int x, int y, MouseButton /*button*/,
                                                 MouseState state)
{
    UIContext& context = *outer->uiContext;
    // A release with no drag reports true and changes nothing.
    if (context.dragged == nullptr)
        return true;
    context.dragged->onStopDrag();
    context.dragged = nullptr;
    // What lies under the pointer now becomes hovered, as if it had just moved there.
    const bool found = outer->mouseMove(x - outer->userArea.min.x, y - outer->userArea.min.y, 0,
                                        0, state, false);
    // When nothing is under the pointer, the element hovered before the drag receives its exit.
    if (!found && context.mouseOver != nullptr)
    {
        UIElement* leaving = context.mouseOver;
        leaving->onMouseExit();
        context.mouseOver = nullptr;
    }
    return true;
}

bool GUIGraphics::WindowListener::onMouseWheel(int x, int y, int wheelDeltaX, int wheelDeltaY,
                                               MouseState state)
{
    const int ux = x - outer->userArea.min.x;
    const int uy = y - outer->userArea.min.y;
    // The dragged element sees the wheel first, in its own coordinates, even with the pointer
    // outside it; the tree gets the wheel only when it declines.
    if (UIElement* dragged = outer->uiContext->dragged)
    {
        const box2i p = dragged->getPosition();
        if (dragged->onMouseWheel(ux - p.min.x, uy - p.min.y, wheelDeltaX, wheelDeltaY, state))
            return true;
    }
    return outer->mouseWheel(ux, uy, wheelDeltaX, wheelDeltaY, state);
}

void GUIGraphics::WindowListener::onMouseMove(int x, int y, int dx, int dy, MouseState state)
{
    outer->mouseMove(x - outer->userArea.min.x, y - outer->userArea.min.y, dx, dy, state, false);
}

bool GUIGraphics::WindowListener::onKeyDown(Key key)
{
    // The focused element sees the key first; otherwise the key is offered from the root down.
    if (UIElement* focused = outer->uiContext->focused)
        if (focused->onKeyDown(key))
            return true;
    return outer->keyDown(key);
}

bool GUIGraphics::WindowListener::onKeyUp(Key key)
{
    if (UIElement* focused = outer->uiContext->focused)
        if (focused->onKeyUp(key))
            return true;
    return outer->keyUp(key);
}

void GUIGraphics::WindowListener::onDraw(WindowPixelFormat format)
{
    outer->doDraw(format);
}

ImageRef<RGBA> GUIGraphics::WindowListener::onResized(int width, int height)
{
    return outer->doResize(width, height);
}

void GUIGraphics::WindowListener::recomputeDirtyAreas()
{
    outer->recomputeDirtyAreas();
}

box2i GUIGraphics::WindowListener::getDirtyRectangle()
{
    // While a whole-window report is pending, the window repaints entirely; otherwise only the
    // bounding box of the window boxes.
    if (outer->reportWholeWindowDirty.load(std::memory_order_acquire))
        return box2i::rectangle(0, 0, outer->currentWidth.load(std::memory_order_relaxed),
                                outer->currentHeight.load(std::memory_order_relaxed));
    return boundingBox({outer->windowBoxes.begin(), outer->windowBoxes.length()});
}

void GUIGraphics::WindowListener::onMouseCaptureCancelled()
{
    UIContext& context = *outer->uiContext;
    if (context.dragged == nullptr)
        return;
    context.dragged->onStopDrag();
    context.dragged = nullptr;
}

void GUIGraphics::WindowListener::onMouseExitedWindow()
{
    UIContext& context = *outer->uiContext;
    // During a drag the hovered element keeps its hover even when the pointer leaves the window.
    if (context.dragged != nullptr || context.mouseOver == nullptr)
        return;
    UIElement* leaving = context.mouseOver;
    leaving->onMouseExit();
    context.mouseOver = nullptr;
}

void GUIGraphics::WindowListener::onAnimate(double dt, double time)
{
    outer->animate(dt, time);
}

MouseCursor GUIGraphics::WindowListener::getMouseCursor()
{
    const UIContext& context = *outer->uiContext;
    // The dragged element's cursor wins over the hovered element's.
    if (context.dragged != nullptr)
        return context.dragged->cursorWhenDragged();
    if (context.mouseOver != nullptr)
        return context.mouseOver->cursorWhenMouseOver();
    return MouseCursor::pointer;
}

} // namespace tessix
