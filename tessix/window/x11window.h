#pragma once
/// `X11Window`: the editor's native window on Linux, an X11 child window inside the window
/// that the host hands to `openUI`.
///
/// Each window runs two threads of its own. The timer thread animates the editor about 60 times
/// a second and, when something is dirty, sends the window a synthetic expose event. The event
/// thread polls the window's X events, turns them into `IWindowListener` calls and, on expose,
/// lets the editor draw and puts the exposed part of its pixel buffer on screen. Nothing of the
/// host's own event loop is used.
///
/// All windows of the process share one display connection (opened by the first window,
/// closed by the last) and make every Xlib call under one process-wide recursive lock. While
/// the connection is open, an X error handler keeps protocol errors on it (a host that
/// destroyed the parent window first, an invalid parent) from ending the host process, and
/// hands errors of other connections on to the handler that was installed before it.
///
/// This header names no X type, so the editor can include it without Xlib's macros.

#include <atomic>
#include <cstdint>

#include "tessix/core/sync.h"
#include "tessix/core/thread.h"
#include "tessix/window/window.h"

struct _XGC;
struct _XImage;
union _XEvent;

namespace tessix
{

class X11Window final : public IWindow
{
public:
    /// The largest window side the X protocol carries.
    static constexpr int kMaxSide = 32767;

    /// Opens a child window of `parentWindow` (the host's X window id cast to a pointer; null
    /// means the root window of the default screen), width x height pixels at (0, 0), with the
    /// parent's visual and depth, and starts its two threads. The size is reported to
    /// `listener->onResized` before this returns, on the calling thread.
    ///
    /// Returns null, leaving nothing behind and without calling the listener, when no window
    /// can be made: no display (the environment names none, or the server refuses), a parent
    /// that is not a window of that display or cannot hold an input-output child, a visual
    /// whose pixels the window cannot produce (anything but 16- or 32-bit true colour), a size
    /// outside 1 .. 32767, a null listener, or a `usage` other than `WindowUsage::host`.
    /// Destroy the result with `destroyFree`. [ui-thread, allocates]
    static X11Window* create(WindowUsage usage, void* parentWindow, IWindowListener* listener,
                             int width, int height) noexcept;

    /// Stops and joins both threads (each wakes at once; neither waits out a period), then
    /// frees the window's X resources and drops events still queued for it. The last window of
    /// the process closes the shared connection. Works also after the parent (and so this
    /// window) was destroyed by the host. Never call it from a listener call (it joins the
    /// thread making that call). [ui-thread]
    ~X11Window() override;

    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    /// Waits until the window's event thread has dispatched one more event of this window (the
    /// event thread alone processes events, so they never run on two threads at once). Returns
    /// without one once the window is being closed or was destroyed. The editor never calls
    /// it. [any-thread but the window's own]
    void waitEventAndDispatch() override;
    /// True once the X server reported the window destroyed. [any-thread]
    bool terminated() override;
    /// Time of day in milliseconds, wrapping. [any-thread]
    uint32_t getTimeMs() override;
    /// The X window id. [any-thread]
    void* systemHandle() override;
    /// Asks the server for the new size; the listener sees it with the structure notification
    /// that follows. `alsoResizeParentWindow` is not used. False, with nothing sent, for a size
    /// outside 1 .. 32767 or a destroyed window.
    ///
    /// Called from a listener call (a grip drag runs on the event thread, which holds the
    /// event lock), the request is only recorded: the event thread sends it as soon as the
    /// listener call returns, so the display lock is never taken under a window lock. Called
    /// from any other thread, it is sent before this returns. [any-thread]
    bool requestResize(int width, int height, bool alsoResizeParentWindow) override;

    /// Number of X11 windows alive in the process (the users of the shared connection).
    /// [any-thread]
    static int32_t liveWindowCount() noexcept;
    /// Number of X protocol errors that arrived on the shared connection and were ignored
    /// since the process started. [any-thread]
    static uint64_t ignoredProtocolErrorCount() noexcept;

    /// Whether a press at `pressMs` makes a double click with the press before it, at
    /// `previousPressMs`: at most 500 ms apart, whatever the buttons or positions. Both are
    /// the X server's time stamps of the events (milliseconds, wrapping at 2^32), so a press
    /// the window gets to late is still judged by when the user made it. [any-thread]
    static bool isDoubleClick(uint32_t previousPressMs, uint32_t pressMs) noexcept;

private:
    /// How the editor's BGRA8 pixels become the visual's pixels.
    struct PixelLayout
    {
        int bitsPerPixel = 0;          ///< 16 or 32
        bool direct = false;           ///< the buffer is shown as it stands (32-bit 8-8-8 visual)
        uint32_t channel[3][256] = {}; ///< red, green, blue: 8-bit value -> its pixel bits
    };

    explicit X11Window(IWindowListener* listener) noexcept;
    bool open(WindowUsage usage, void* parentWindow, int width, int height) noexcept;
    bool createWindow(unsigned long parent, int width, int height) noexcept;
    bool choosePixelLayout() noexcept;
    void notifySize(int width, int height) noexcept;
    /// WM_NORMAL_HINTS for the size `width` x `height`. Call holding the display lock.
    void publishSizeHints(int width, int height) noexcept;
    /// Hints and the resize request to the server, unless the window is gone. Takes the
    /// display lock: never call it under a window lock.
    bool sendResize(int width, int height) noexcept;
    /// Sends the size recorded by a `requestResize` made inside a listener call, if any.
    /// Event thread, holding no window lock.
    void sendPendingResize() noexcept;
    /// True on the window's own event and timer threads, which make every listener call.
    bool onOwnThread() const noexcept;
    void createImage() noexcept;
    void releaseImage() noexcept;
    void putRectangle(int x, int y, int width, int height) noexcept;
    void convertRectangle(const box2i& area) noexcept;
    bool pollEvent(_XEvent& event) noexcept;
    void processEvent(const _XEvent& event) noexcept;
    void processKey(const _XEvent& event) noexcept;
    void processButtonPress(const _XEvent& event) noexcept;
    void processMotion(const _XEvent& event) noexcept;
    void processExpose(int x, int y, int width, int height) noexcept;
    void postExpose(const box2i& rectangle) noexcept;
    void timerTick() noexcept;
    /// Sleeps until `deadlineUs` (monotonic microseconds), a stop request, or (for the event
    /// thread) a wake-up from the timer. True when woken by the timer.
    bool sleepUntil(int64_t deadlineUs, bool wakeOnExpose) noexcept;
    int64_t nowUs() const noexcept;
    static void timerThreadEntry(void* self) noexcept;
    static void eventThreadEntry(void* self) noexcept;

    IWindowListener* listener_;
    std::atomic<int32_t> width_{0};
    std::atomic<int32_t> height_{0};
    ImageRef<RGBA> bufferView_; ///< event thread (and constructor) only
    std::atomic<bool> dirtyAreasRecomputed_{false};
    std::atomic<bool> stopThreads_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> exposePosted_{false}; ///< timer -> event thread: poll now
    std::atomic<uint64_t> eventsDispatched_{0};
    /// A size asked from inside a listener call, width << 32 | height; 0 when none.
    std::atomic<uint64_t> pendingResize_{0};
    int64_t creationTime_ = 0;      ///< microseconds
    int64_t lastAnimationTime_ = 0; ///< timer thread only
    uint32_t lastClickTimeMs_ = 0;  ///< server time of the last press; event thread only
    bool hadClick_ = false;         ///< a press came before; event thread only
    Thread eventThread_;
    Thread timerThread_;
    int32_t lastMouseX_ = 0;
    int32_t lastMouseY_ = 0;
    bool firstMoveAfterEnter_ = false; ///< event thread only
    UncheckedMutex eventMutex_;
    UncheckedMutex dirtyMutex_;
    UncheckedMutex wakeMutex_; ///< guards the threads' sleeps
    UncheckedConditionVariable wakeCondition_;
    int32_t screen_ = 0;     ///< the parent's screen
    void* visual_ = nullptr; ///< the parent's visual (Xlib `Visual*`)
    int32_t depth_ = 0;      ///< the parent's depth
    unsigned long windowId_ = 0;
    unsigned long colormap_ = 0;
    unsigned long deleteWindowAtom_ = 0;
    _XGC* graphicsContext_ = nullptr;
    _XImage* image_ = nullptr;     ///< over the GUI's pixels, or `converted_`
    uint8_t* converted_ = nullptr; ///< owned pixels in the visual's format
    PixelLayout layout_;
    bool useMonotonicClock_ = true;
    bool displayAcquired_ = false;
};

} // namespace tessix
