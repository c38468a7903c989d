#pragma once
/// The editor's two links to a VST3 host. `TessixView` is the `IPlugView` that
/// `VST3Client::createView` hands out: it embeds the client's editor in the host's window
/// ("X11EmbedWindowID" on Linux, "HWND" on Windows) and negotiates its size. `VST3HostCommand`
/// is the client's `IHostCommand`: it forwards the editor's parameter gestures to the host's
/// component handler and its resize wishes to the host's plug-in frame.

#include <atomic>
#include <cstdint>

#include "tessix/client/client.h"
#include "tessix/client/graphics.h"
#include "tessix/core/sync.h"
#include "tessix/vst3/vst3api.h"

namespace tessix
{

class VST3Client;

/// The platform's own window type string ("X11EmbedWindowID" or "HWND"). [any-thread]
const char* vst3PlatformViewType() noexcept;

/// The editor backend for a platform type string: "HWND" win32, "NSView" cocoa,
/// "X11EmbedWindowID" x11, anything else autodetect. [any-thread]
GraphicsBackend vst3BackendForViewType(const char* type) noexcept;

/// The view. Created with one reference by `VST3Client::createView`; it holds a reference to
/// its `VST3Client`, so the object outlives every view the host still holds.
class TessixView final : public vst3::IPlugView
{
public:
    /// [ui-thread, allocates]
    explicit TessixView(VST3Client* owner) noexcept;
    TessixView(const TessixView&) = delete;
    TessixView& operator=(const TessixView&) = delete;

    /// IPlugView and FUnknown give this face. [any-thread]
    vst3::tresult TESSIX_VST3_API queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t TESSIX_VST3_API addRef() override;
    uint32_t TESSIX_VST3_API release() override;
    /// `kResultOk` only for the platform's own type. [ui-thread]
    vst3::tresult TESSIX_VST3_API isPlatformTypeSupported(vst3::FIDString type) override;
    /// Opens the editor in `parent`; `kResultFalse` without editor, for another type or when
    /// the window cannot be opened there, `kInvalidArgument` for a null parent. [ui-thread]
    vst3::tresult TESSIX_VST3_API attached(void* parent, vst3::FIDString type) override;
    /// Closes the editor window and forgets the frame. [ui-thread]
    vst3::tresult TESSIX_VST3_API removed() override;
    vst3::tresult TESSIX_VST3_API onWheel(float distance) override;
    vst3::tresult TESSIX_VST3_API onKeyDown(vst3::char16 key, int16_t keyCode,
                                            int16_t modifiers) override;
    vst3::tresult TESSIX_VST3_API onKeyUp(vst3::char16 key, int16_t keyCode,
                                          int16_t modifiers) override;
    /// {0, 0, width, height} of the editor. [ui-thread]
    vst3::tresult TESSIX_VST3_API getSize(vst3::ViewRect* size) override;
    /// Tells the editor its new size. [ui-thread]
    vst3::tresult TESSIX_VST3_API onSize(vst3::ViewRect* newSize) override;
    vst3::tresult TESSIX_VST3_API onFocus(vst3::TBool state) override;
    /// Stores the frame and this view in the `VST3Client`. [ui-thread]
    vst3::tresult TESSIX_VST3_API setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult TESSIX_VST3_API canResize() override;
    /// Rewrites the rectangle to a size the editor takes: its current size in hosts known as
    /// `DAW::reaper`, else the nearest valid size. [ui-thread]
    vst3::tresult TESSIX_VST3_API checkSizeConstraint(vst3::ViewRect* rect) override;

private:
    ~TessixView();
    /// The editor, made on first use; null when the client has none. Call under the mutex.
    IGraphics* editor() noexcept;

    std::atomic<int32_t> refCount_{1};
    VST3Client* owner_;
    UncheckedMutex mutex_;
};

/// The client's host command in the VST3 binding; lives as long as its `VST3Client`.
class VST3HostCommand final : public IHostCommand
{
public:
    explicit VST3HostCommand(VST3Client* owner) noexcept
        : owner_(owner)
    {
    }

    /// `beginEdit`(index) on the component handler, when there is one. [ui-thread]
    void beginParamEdit(int paramIndex) override;
    /// `performEdit`(index, value) on the component handler, when there is one. [ui-thread]
    void paramAutomate(int paramIndex, float normalized) override;
    /// `endEdit`(index) on the component handler, when there is one. [ui-thread]
    void endParamEdit(int paramIndex) override;
    /// Asks the host's frame to resize the view; false without frame and view, or when the
    /// host refuses. [ui-thread]
    bool requestResize(int width, int height) override;
    /// The host as the `VST3Client` identified it. [any-thread]
    DAW getDAW() override;
    /// `PluginFormat::vst3`. [any-thread]
    PluginFormat getPluginFormat() override;

private:
    VST3Client* owner_;
};

} // namespace tessix
