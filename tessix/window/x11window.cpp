#include "tessix/window/x11window.h"

#include <sys/time.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "bindings/x11/x11.h"
#include "tessix/core/heap.h"
#include "tessix/window/x11display.h"

namespace tessix
{
static_assert(X11Window::kMaxSide == x11::kMaxWindowSide);

namespace
{

constexpr uint32_t kDoubleClickMs = 500;
constexpr int64_t kTimerPeriodNs = 16666666;
constexpr int kLongestPollSleepMs = 100;

Key convertKeyFromX11(KeySym symbol) noexcept
{
    if (symbol >= XK_0 && symbol <= XK_9)
        return static_cast<Key>(int(Key::digit0) + int(symbol - XK_0));
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9)
        return static_cast<Key>(int(Key::digit0) + int(symbol - XK_KP_0));
    if (symbol >= XK_A && symbol <= XK_Z)
        return static_cast<Key>(int(Key::A) + int(symbol - XK_A));
    if (symbol >= XK_a && symbol <= XK_z)
        return static_cast<Key>(int(Key::a) + int(symbol - XK_a));
    switch (symbol)
    {
    case XK_space:
        return Key::space;
    case XK_BackSpace:
        return Key::backspace;
    case XK_Return:
    case XK_KP_Enter:
        return Key::enter;
    case XK_Escape:
        return Key::escape;
    case XK_Left:
        return Key::left;
    case XK_Up:
        return Key::up;
    case XK_Right:
        return Key::right;
    case XK_Down:
        return Key::down;
    case XK_Delete:
        return Key::del;
    default:
        return Key::unsupported;
    }
}

MouseState mouseStateFrom(unsigned int state) noexcept
{
    MouseState mouse;
    mouse.leftDown = (state & Button1Mask) != 0;
    mouse.rightDown = (state & Button3Mask) != 0;
    mouse.middleDown = (state & Button2Mask) != 0;
    mouse.ctrl = (state & ControlMask) != 0;
    mouse.shift = (state & ShiftMask) != 0;
    mouse.alt = (state & Mod1Mask) != 0;
    return mouse;
}

Bool isEventOfWindow(Display*, XEvent* event, XPointer window)
{
    return event->xany.window == *reinterpret_cast<Window*>(window) ? True : False;
}

// The window whose event or timer thread this is, if any: a resize asked from one of them is
// asked from inside a listener call, under the window's event lock.
thread_local const void* tWindowOfThisThread = nullptr;

uint64_t packSize(int width, int height) noexcept
{
    return uint64_t(uint32_t(width)) << 32 | uint32_t(height);
}

int64_t timeOfDayUs() noexcept
{
    timeval now;
    gettimeofday(&now, nullptr);
    return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
}

} // namespace

// ---- Creation and destruction ------------------------------------------------------------

X11Window* X11Window::create(WindowUsage usage, void* parentWindow, IWindowListener* listener,
                             int width, int height) noexcept
{
    void* block = safeMalloc(sizeof(X11Window));
    X11Window* window = new (block) X11Window(listener);
    if (window->open(usage, parentWindow, width, height))
        return window;
    destroyFree(window);
    return nullptr;
}

X11Window::X11Window(IWindowListener* listener) noexcept
    : listener_(listener)
{
    timespec probe;
    useMonotonicClock_ = clock_gettime(CLOCK_MONOTONIC, &probe) == 0;
    eventMutex_.lazyThreadSafeInitialization();
    dirtyMutex_.lazyThreadSafeInitialization();
    wakeMutex_.lazyThreadSafeInitialization();
    wakeCondition_.create();
}

bool X11Window::open(WindowUsage usage, void* parentWindow, int width, int height) noexcept
{
    if (listener_ == nullptr || usage != WindowUsage::host)
        return false;
    if (width < 1 || height < 1 || width > x11::kMaxWindowSide || height > x11::kMaxWindowSide)
        return false;
    Display* display = x11::acquireDisplay();
    if (display == nullptr)
        return false;
    displayAcquired_ = true;

    // Held until both threads run; their first Xlib calls wait for it.
    MutexLock lock(x11::displayMutex());
    auto parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parentWindow));
    if (parent == 0)
    {
        screen_ = DefaultScreen(display);
        parent = RootWindow(display, screen_);
        visual_ = DefaultVisual(display, screen_);
        depth_ = DefaultDepth(display, screen_);
    }
    else
    {
        // The host's handle is checked before use: a wrong id fails here (the error is
        // trapped by our handler) instead of ending the process later.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, parent, &attributes) == 0 ||
            attributes.c_class != InputOutput || attributes.visual == nullptr)
            return false;
        screen_ = XScreenNumberOfScreen(attributes.screen);
        visual_ = attributes.visual;
        depth_ = attributes.depth;
    }
    if (!choosePixelLayout())
        return false;
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    if (!createWindow(parent, width, height))
        return false;

    creationTime_ = nowUs();
    lastAnimationTime_ = creationTime_;
    timerThread_.start(timerThreadEntry, this);
    eventThread_.start(eventThreadEntry, this);
    return true;
}

bool X11Window::choosePixelLayout() noexcept
{
    Display* display = x11::sharedDisplay();
    auto* visual = static_cast<Visual*>(visual_);
    if (visual->c_class != TrueColor)
        return false;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bitsPerPixel = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth_)
            bitsPerPixel = formats[i].bits_per_pixel;
    if (formats != nullptr)
        XFree(formats);
    if (bitsPerPixel != 16 && bitsPerPixel != 32)
        return false;

    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int c = 0; c < 3; ++c)
    {
        const unsigned long mask = masks[c];
        if (mask == 0 || mask > 0xFFFFFFFFul)
            return false;
        const int shift = std::countr_zero(mask);
        const int bits = std::popcount(mask);
        if ((mask >> shift) != (1ul << bits) - 1 || bits > 16 || shift + bits > bitsPerPixel)
            return false;
        // 8-bit value to channel bits: drop low bits, or repeat the value to widen it.
        for (uint32_t v = 0; v < 256; ++v)
        {
            const uint32_t scaled =
                bits <= 8 ? v >> (8 - bits) : (v << (bits - 8)) | (v >> (16 - bits));
            layout_.channel[c][v] = scaled << shift;
        }
    }
    layout_.bitsPerPixel = bitsPerPixel;
    // The editor draws BGRA8: in a little-endian 32-bit word that is 0xAARRGGBB, which a
    // visual with these masks shows as it stands.
    layout_.direct = bitsPerPixel == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 &&
                     masks[2] == 0xFF && std::endian::native == std::endian::little;
    return true;
}

bool X11Window::createWindow(unsigned long parent, int width, int height) noexcept
{
    Display* display = x11::sharedDisplay();
    auto* visual = static_cast<Visual*>(visual_);
    const x11::ErrorTrap trap = x11::ErrorTrap::begin(display);
    colormap_ = XCreateColormap(display, parent, visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.border_pixel = 0; // black in every true-colour visual
    attributes.event_mask = x11::kEventMask;
    attributes.colormap = colormap_;
    windowId_ =
        XCreateWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0, depth_,
                      InputOutput, visual, CWBorderPixel | CWEventMask | CWColormap, &attributes);
    if (trap.failed(display))
    {
        // Whatever the server did make is freed; errors for what it did not are dropped.
        XDestroyWindow(display, windowId_);
        XFreeColormap(display, colormap_);
        XSync(display, False);
        windowId_ = 0;
        colormap_ = 0;
        return false;
    }

    notifySize(width, height);
    deleteWindowAtom_ = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom protocols[1] = {deleteWindowAtom_};
    XSetWMProtocols(display, windowId_, protocols, 1);
    XMapRaised(display, windowId_);
    XSelectInput(display, windowId_, x11::kEventMask);
    // No GraphicsExpose/NoExpose events: nobody would take them off the shared queue.
    XGCValues values{};
    values.graphics_exposures = False;
    graphicsContext_ = XCreateGC(display, windowId_, GCGraphicsExposures, &values);
    XFlush(display);
    return true;
}

X11Window::~X11Window()
{
    if (timerThread_.isStarted() || eventThread_.isStarted())
    {
        stopThreads_.exchange(true);
        {
            MutexLock wake(wakeMutex_);
            wakeCondition_.notifyAll();
        }
        eventThread_.join();
        timerThread_.join();
    }
    if (displayAcquired_)
    {
        Display* display = x11::sharedDisplay();
        {
            MutexLock lock(x11::displayMutex());
            if (colormap_ != 0)
                XFreeColormap(display, colormap_);
            if (graphicsContext_ != nullptr)
                XFreeGC(display, graphicsContext_);
            releaseImage();
            if (windowId_ != 0)
                XDestroyWindow(display, windowId_);
            XSync(display, False);
            if (windowId_ != 0)
            {
                Window window = windowId_;
                XEvent event;
                while (XCheckIfEvent(display, &event, isEventOfWindow,
                                     reinterpret_cast<XPointer>(&window)))
                {
                }
            }
        }
        x11::releaseDisplay();
    }
    wakeCondition_.destroy();
}

// ---- IWindow --------------------------------------------------------------------------------

void X11Window::waitEventAndDispatch()
{
    // The event thread dispatches every event of the window; this waits until it has
    // dispatched one more, so that events are never processed on two threads at once.
    const uint64_t dispatched = eventsDispatched_.load(std::memory_order_acquire);
    while (!stopThreads_.load(std::memory_order_acquire) &&
           !terminated_.load(std::memory_order_acquire) &&
           eventsDispatched_.load(std::memory_order_acquire) == dispatched)
        sleepUntil(nowUs() + 1000, false);
}

bool X11Window::terminated()
{
    return terminated_.load(std::memory_order_acquire);
}

uint32_t X11Window::getTimeMs()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(timeOfDayUs()) / 1000);
}

void* X11Window::systemHandle()
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(windowId_));
}

bool X11Window::requestResize(int width, int height, bool /*alsoResizeParentWindow*/)
{
    if (width < 1 || height < 1 || width > x11::kMaxWindowSide || height > x11::kMaxWindowSide)
        return false;
    if (terminated_.load(std::memory_order_acquire))
        return false;
    if (onOwnThread())
    {
        // Inside a listener call this thread holds the event lock, and the display lock is
        // never taken under it: the event thread sends the size once the call has returned
        // (a later request in the same call replaces this one).
        pendingResize_.store(packSize(width, height), std::memory_order_release);
        MutexLock wake(wakeMutex_);
        exposePosted_.store(true, std::memory_order_release);
        wakeCondition_.notifyAll();
        return true;
    }
    return sendResize(width, height);
}

bool X11Window::sendResize(int width, int height) noexcept
{
    Display* display = x11::sharedDisplay();
    MutexLock lock(x11::displayMutex());
    if (terminated_.load(std::memory_order_acquire))
        return false;
    // The hints first: a host that reads them on the resize sees the new size as the natural.
    publishSizeHints(width, height);
    XResizeWindow(display, windowId_, unsigned(width), unsigned(height));
    XFlush(display);
    return true;
}

void X11Window::publishSizeHints(int width, int height) noexcept
{
    // An embedding toolkit takes the base size as the editor's natural size; without one it
    // keeps the first size it saw, and the editor could never become smaller. The base size is
    // all we publish: a GTK2 socket makes a published minimum its size request for good, so a
    // host whose window follows that request would hold the editor at its smallest size and
    // put every later size back. The grip keeps the editor within its own range.
    XSizeHints hints{};
    hints.flags = PBaseSize;
    hints.base_width = width;
    hints.base_height = height;
    XSetWMNormalHints(x11::sharedDisplay(), windowId_, &hints);
}

void X11Window::sendPendingResize() noexcept
{
    const uint64_t size = pendingResize_.exchange(0, std::memory_order_acq_rel);
    if (size != 0)
        sendResize(int(size >> 32), int(size & 0xFFFFFFFFu));
}

bool X11Window::onOwnThread() const noexcept
{
    return tWindowOfThisThread == this;
}

int32_t X11Window::liveWindowCount() noexcept
{
    return x11::displayUserCount();
}

uint64_t X11Window::ignoredProtocolErrorCount() noexcept
{
    return x11::ignoredErrorCount();
}

// ---- The pixel buffer ------------------------------------------------------------------------

void X11Window::notifySize(int width, int height) noexcept
{
    if (width == width_.load(std::memory_order_relaxed) &&
        height == height_.load(std::memory_order_relaxed))
        return;
    width_.store(width, std::memory_order_relaxed);
    height_.store(height, std::memory_order_relaxed);
    ImageRef<RGBA> view;
    {
        MutexLock events(eventMutex_);
        MutexLock dirty(dirtyMutex_);
        view = listener_->onResized(width, height);
    }
    MutexLock lock(x11::displayMutex());
    releaseImage();
    bufferView_ = view;
    createImage();
    // The host's idea of the natural size follows every size the window takes, whoever set it.
    if (!terminated_.load(std::memory_order_acquire))
        publishSizeHints(width, height);
}

void X11Window::createImage() noexcept
{
    const ImageRef<RGBA>& view = bufferView_;
    if (view.pixels == nullptr || view.w <= 0 || view.h <= 0 || view.pitch < int64_t(view.w) * 4 ||
        view.pitch > INT_MAX)
        return; // nothing to show until the editor hands over a usable buffer
    Display* display = x11::sharedDisplay();
    auto* visual = static_cast<Visual*>(visual_);
    if (layout_.direct)
    {
        // The image only points at the editor's pixels; releaseImage never lets Xlib free them.
        image_ = XCreateImage(display, visual, unsigned(depth_), ZPixmap, 0,
                              reinterpret_cast<char*>(view.pixels), unsigned(view.w),
                              unsigned(view.h), 32, int(view.pitch));
    }
    else
    {
        const int64_t rowBytes = (int64_t(view.w) * (layout_.bitsPerPixel / 8) + 3) & ~int64_t(3);
        if (rowBytes > INT_MAX)
            return;
        converted_ = static_cast<uint8_t*>(safeMalloc(size_t(rowBytes) * size_t(view.h)));
        image_ = XCreateImage(display, visual, unsigned(depth_), ZPixmap, 0,
                              reinterpret_cast<char*>(converted_), unsigned(view.w),
                              unsigned(view.h), 32, int(rowBytes));
    }
    if (image_ == nullptr || image_->bits_per_pixel != layout_.bitsPerPixel)
    {
        releaseImage();
        return;
    }
    // Our pixels are in this machine's byte order; Xlib swaps them for the server if needed.
    image_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
}

void X11Window::releaseImage() noexcept
{
    if (image_ != nullptr)
    {
        image_->data = nullptr; // the pixels are the editor's (or freed below), never Xlib's
        XDestroyImage(image_);
        image_ = nullptr;
    }
    free(converted_);
    converted_ = nullptr;
}

void X11Window::convertRectangle(const box2i& area) noexcept
{
    const int bytesPerPixel = layout_.bitsPerPixel / 8;
    for (int y = area.min.y; y < area.max.y; ++y)
    {
        const auto* source = reinterpret_cast<const uint8_t*>(bufferView_.scanline(y) + area.min.x);
        uint8_t* target =
            converted_ + int64_t(y) * image_->bytes_per_line + int64_t(area.min.x) * bytesPerPixel;
        for (int x = area.min.x; x < area.max.x; ++x, source += 4, target += bytesPerPixel)
        {
            // BGRA8: blue, green, red, alpha in memory.
            const uint32_t value = layout_.channel[0][source[2]] | layout_.channel[1][source[1]] |
                                   layout_.channel[2][source[0]];
            if (bytesPerPixel == 2)
            {
                const auto narrow = static_cast<uint16_t>(value);
                std::memcpy(target, &narrow, 2);
            }
            else
            {
                std::memcpy(target, &value, 4);
            }
        }
    }
}

void X11Window::putRectangle(int x, int y, int width, int height) noexcept
{
    if (image_ == nullptr)
        return;
    // The exposed area may reach beyond the buffer (a synthetic expose from before a resize):
    // only pixels that exist are read.
    const box2i area = box2i::fromSize(x, y, width, height)
                           .intersection(box2i::rectangle(0, 0, image_->width, image_->height));
    if (area.empty())
        return;
    if (!layout_.direct)
        convertRectangle(area);
    Display* display = x11::sharedDisplay();
    MutexLock lock(x11::displayMutex());
    if (terminated_.load(std::memory_order_acquire))
        return;
    XPutImage(display, windowId_, graphicsContext_, image_, area.min.x, area.min.y, area.min.x,
              area.min.y, unsigned(area.width()), unsigned(area.height()));
    XFlush(display);
}

// ---- The event thread --------------------------------------------------------------------------

void X11Window::eventThreadEntry(void* self) noexcept
{
    X11Window& window = *static_cast<X11Window*>(self);
    tWindowOfThisThread = &window;
    // Polling, not blocking in Xlib: the display lock is never held while waiting, and a stop
    // request or a posted expose wakes the sleep at once. Idle, the sleep backs off to 100 ms.
    int sleepMs = 0;
    while (!window.stopThreads_.load(std::memory_order_acquire))
    {
        // A resize asked by the last listener call (or by the timer's) goes out first.
        window.sendPendingResize();
        XEvent event;
        if (window.pollEvent(event))
        {
            sleepMs = 0;
            window.processEvent(event);
            window.eventsDispatched_.fetch_add(1, std::memory_order_acq_rel);
            continue;
        }
        sleepMs = std::min(2 * sleepMs + 1, kLongestPollSleepMs);
        if (window.sleepUntil(window.nowUs() + int64_t(sleepMs) * 1000, true))
            sleepMs = 0;
    }
}

bool X11Window::pollEvent(XEvent& event) noexcept
{
    Display* display = x11::sharedDisplay();
    MutexLock lock(x11::displayMutex());
    // Keyboard-mapping changes are sent to every client and belong to no window: take them off
    // the shared queue here, or they would stay there for good.
    XEvent mapping;
    while (XCheckTypedEvent(display, MappingNotify, &mapping))
        XRefreshKeyboardMapping(&mapping.xmapping);
    return XCheckWindowEvent(display, windowId_, x11::kEventMask, &event) != 0;
}

void X11Window::processEvent(const XEvent& event) noexcept
{
    switch (event.type)
    {
    case KeyPress:
    case KeyRelease:
        processKey(event);
        break;
    case ButtonPress:
        processButtonPress(event);
        break;
    case ButtonRelease:
    {
        const XButtonEvent& button = event.xbutton;
        lastMouseX_ = button.x;
        lastMouseY_ = button.y;
        if (button.button >= x11::kButtonWheelUp && button.button <= x11::kButtonWheelRight)
            break; // wheel steps have no release
        const MouseButton which = button.button == 2   ? MouseButton::middle
                                  : button.button == 3 ? MouseButton::right
                                                       : MouseButton::left;
        MutexLock events(eventMutex_);
        listener_->onMouseRelease(button.x, button.y, which, mouseStateFrom(button.state));
        break;
    }
    case MotionNotify:
        processMotion(event);
        break;
    case EnterNotify:
        firstMoveAfterEnter_ = true;
        break;
    case LeaveNotify:
    {
        MutexLock events(eventMutex_);
        listener_->onMouseExitedWindow();
        break;
    }
    case Expose:
        processExpose(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
        break;
    case DestroyNotify:
        terminated_.exchange(true);
        break;
    case ConfigureNotify:
        notifySize(event.xconfigure.width, event.xconfigure.height);
        break;
    default:
        break;
    }
}

void X11Window::processKey(const XEvent& event) noexcept
{
    KeySym symbol = NoSymbol;
    {
        MutexLock lock(x11::displayMutex());
        XKeyEvent key = event.xkey;
        XLookupString(&key, nullptr, 0, &symbol, nullptr);
    }
    const Key key = convertKeyFromX11(symbol);
    MutexLock events(eventMutex_);
    if (event.type == KeyPress)
        listener_->onKeyDown(key);
    else
        listener_->onKeyUp(key);
}

void X11Window::processButtonPress(const XEvent& event) noexcept
{
    const XButtonEvent& button = event.xbutton;
    const MouseState state = mouseStateFrom(button.state);
    lastMouseX_ = button.x;
    lastMouseY_ = button.y;
    int wheelX = 0;
    int wheelY = 0;
    switch (button.button)
    {
    case x11::kButtonWheelUp:
        wheelY = 1;
        break;
    case x11::kButtonWheelDown:
        wheelY = -1;
        break;
    case x11::kButtonWheelLeft:
        wheelX = -1;
        break;
    case x11::kButtonWheelRight:
        wheelX = 1;
        break;
    default:
        break;
    }
    if (wheelX != 0 || wheelY != 0)
    {
        // A wheel step is not a click: it neither is nor starts a double click.
        MutexLock events(eventMutex_);
        listener_->onMouseWheel(button.x, button.y, wheelX, wheelY, state);
        return;
    }
    const MouseButton which = button.button == 2   ? MouseButton::middle
                              : button.button == 3 ? MouseButton::right
                                                   : MouseButton::left;
    // Judged by the server's time stamps, not by when this thread got to the events: on a
    // busy machine a press handled late would otherwise pair with the next one. No press came
    // before the window existed, so the first one is never a double click.
    const bool doubleClick = hadClick_ && isDoubleClick(lastClickTimeMs_, uint32_t(button.time));
    lastClickTimeMs_ = uint32_t(button.time);
    hadClick_ = true;
    MutexLock events(eventMutex_);
    listener_->onMouseClick(button.x, button.y, which, doubleClick, state);
}

bool X11Window::isDoubleClick(uint32_t previousPressMs, uint32_t pressMs) noexcept
{
    // Unsigned difference: right across the wrap of the server's 32-bit clock. A press that
    // seems older than the one before it gives a huge difference and is no double click.
    return uint32_t(pressMs - previousPressMs) <= kDoubleClickMs;
}

void X11Window::processMotion(const XEvent& event) noexcept
{
    const XMotionEvent& motion = event.xmotion;
    int dx = 0;
    int dy = 0;
    if (firstMoveAfterEnter_)
        firstMoveAfterEnter_ = false;
    else
    {
        dx = motion.x - lastMouseX_;
        dy = motion.y - lastMouseY_;
    }
    {
        MutexLock events(eventMutex_);
        listener_->onMouseMove(motion.x, motion.y, dx, dy, mouseStateFrom(motion.state));
    }
    lastMouseX_ = motion.x;
    lastMouseY_ = motion.y;
}

void X11Window::processExpose(int x, int y, int width, int height) noexcept
{
    {
        MutexLock dirty(dirtyMutex_);
        if (!dirtyAreasRecomputed_.load(std::memory_order_acquire))
        {
            listener_->recomputeDirtyAreas();
            dirtyAreasRecomputed_.store(true, std::memory_order_release);
        }
    }
    {
        MutexLock events(eventMutex_);
        MutexLock dirty(dirtyMutex_);
        listener_->onDraw(WindowPixelFormat::BGRA8);
    }
    putRectangle(x, y, width, height);
}

// ---- The timer thread --------------------------------------------------------------------------

void X11Window::timerThreadEntry(void* self) noexcept
{
    X11Window& window = *static_cast<X11Window*>(self);
    tWindowOfThisThread = &window;
    // Ticks keep a fixed 60 Hz schedule; after a stall the schedule restarts from now instead
    // of catching up with a burst of ticks.
    int64_t deadlineNs = window.nowUs() * 1000;
    while (!window.stopThreads_.load(std::memory_order_acquire))
    {
        window.timerTick();
        deadlineNs += kTimerPeriodNs;
        const int64_t nowNs = window.nowUs() * 1000;
        if (deadlineNs < nowNs - kTimerPeriodNs)
            deadlineNs = nowNs;
        window.sleepUntil(deadlineNs / 1000, false);
    }
}

void X11Window::timerTick() noexcept
{
    const int64_t now = nowUs();
    const double dt = double(now - lastAnimationTime_) * 1e-6;
    const double time = double(now - creationTime_) * 1e-6;
    lastAnimationTime_ = now;
    {
        MutexLock events(eventMutex_);
        listener_->onAnimate(dt, time);
    }
    box2i dirty;
    {
        MutexLock lock(dirtyMutex_);
        listener_->recomputeDirtyAreas();
        dirtyAreasRecomputed_.store(true, std::memory_order_release);
        dirty = listener_->getDirtyRectangle();
    }
    postExpose(dirty);
}

void X11Window::postExpose(const box2i& rectangle) noexcept
{
    // Only what lies in the window is asked for (the protocol carries 16-bit values).
    const box2i area = rectangle.intersection(box2i::rectangle(
        0, 0, width_.load(std::memory_order_relaxed), height_.load(std::memory_order_relaxed)));
    if (area.empty() || terminated_.load(std::memory_order_acquire))
        return;
    Display* display = x11::sharedDisplay();
    XEvent event{};
    XExposeEvent& expose = event.xexpose;
    expose.type = Expose;
    expose.display = display;
    expose.window = windowId_;
    expose.x = area.min.x;
    expose.y = area.min.y;
    expose.width = area.width();
    expose.height = area.height();
    expose.count = 0;
    {
        MutexLock lock(x11::displayMutex());
        XSendEvent(display, windowId_, False, ExposureMask, &event);
        XFlush(display);
    }
    // The event thread may be in its longest back-off: have it poll now.
    MutexLock wake(wakeMutex_);
    exposePosted_.store(true, std::memory_order_release);
    wakeCondition_.notifyAll();
}

bool X11Window::sleepUntil(int64_t deadlineUs, bool wakeOnExpose) noexcept
{
    MutexLock wake(wakeMutex_);
    while (!stopThreads_.load(std::memory_order_acquire))
    {
        if (wakeOnExpose && exposePosted_.exchange(false, std::memory_order_acq_rel))
            return true;
        const int64_t remainingUs = deadlineUs - nowUs();
        if (remainingUs <= 0)
            break;
        wakeCondition_.wait(wakeMutex_, static_cast<uint32_t>((remainingUs + 999) / 1000));
    }
    return false;
}

int64_t X11Window::nowUs() const noexcept
{
    if (useMonotonicClock_)
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    }
    return timeOfDayUs();
}

} // namespace tessix
