// The exported LV2 entry points and the descriptors' C callbacks: thin trampolines that guard
// the floating-point mode, check the host's arguments, recover the instance and call one
// member of `LV2Client`.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include "tessix/client/client.h"
#include "tessix/core/fpcontrol.h"
#include "tessix/core/heap.h"
#include "tessix/core/string.h"
#include "tessix/lv2/lv2client.h"
#include "tessix/lv2/lv2entry.h"
#include "tessix/lv2/lv2turtle.h"

namespace tessix {

namespace {

// Declared ahead so that the descriptor table below can store these callbacks before their
// definitions.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const* features);
void connectPort(LV2_Handle instance, uint32_t port, void* location);
void activate(LV2_Handle instance);
void run(LV2_Handle instance, uint32_t frames);
// Nothing to undo here: the client's reset is done by the next `activate`.
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle instance);

LV2UI_Handle instantiateUI(const LV2UI_Descriptor*, const char*, const char*,
                           LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                           LV2UI_Widget* widget, const LV2_Feature* const* features);
void cleanupUI(LV2UI_Handle ui);
void portEventUI(LV2UI_Handle ui, uint32_t port, uint32_t bufferSize, uint32_t format,
                 const void* buffer);
const void* extensionDataUI(const char* uri);

// The ui:resize feature this UI hands to the host: every size the host asks for is answered with
// 0, and nothing is changed.
int uiResize(LV2UI_Feature_Handle, int, int)
{
    FloatingPointGuard guard;
    return 0;
}

// The handle stays null because `uiResize` ignores it.
const LV2UI_Resize lv2UIResize = {nullptr, uiResize};

// Declared here so that `lv2UIIdle` can point at it; it is defined with the other UI trampolines.
int idleUI(LV2UI_Handle ui);

// Hosts call it on their UI thread, where the editor's size requests are handed over.
const LV2UI_Idle_Interface lv2UIIdle = {idleUI};

/// The process-wide descriptors, one per legal layout of the client plus the editor's. Built
/// on first use (a function-local static, so concurrent first calls are safe) and freed when
/// the library is unloaded.
class DescriptorTable
{
public:
    // Reads only metadata from a temporary client, destroyed at the end. When `createPluginClient`
    // fails, the table stays empty and `hasUI_` false, so both exports answer null for every
    // index. Each layout gets its own URI, built from the homepage, the unique ID and that
    // layout's channel counts.
    DescriptorTable() noexcept
    {
        Client* client = createPluginClient();
        if (client == nullptr)
            return;
        const PluginInfo& info = client->info();
        const auto* id = reinterpret_cast<const uint8_t*>(info.pluginUniqueID);
        const char* home = info.pluginHomepage != nullptr ? info.pluginHomepage : "";
        String uri;
        int count = client->numLegalIOs();
        descriptors_.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            const LegalIO& io = client->legalIOs()[i];
            // The same `uri` String is reused for every layout, so `copyText` makes a separate
            // heap copy that outlives it.
            sprintPluginURI_IO(home, strlen(home), id, io.numInputs, io.numOutputs, uri);
            LV2_Descriptor& d = descriptors_[size_t(i)];
            d.URI = copyText(uri);
            d.instantiate = instantiate;
            d.connect_port = connectPort;
            d.activate = activate;
            d.run = run;
            d.deactivate = deactivate;
            d.cleanup = cleanup;
            d.extension_data = nullptr;
        }
        hasUI_ = info.hasGUI;
        if (hasUI_)
        {
            sprintUIURI(home, strlen(home), id, uri);
            ui_.URI = copyText(uri);
            ui_.instantiate = instantiateUI;
            ui_.cleanup = cleanupUI;
            ui_.port_event = portEventUI;
            ui_.extension_data = extensionDataUI;
        }
        // The client is needed only for its metadata; instances make their own in `instantiate`.
        destroyFree(client);
    }

    // `ui_` is zero-initialised, so without an editor its URI is null when it is freed.
    ~DescriptorTable()
    {
        for (LV2_Descriptor& d : descriptors_)
            free(const_cast<char*>(d.URI));
        free(const_cast<char*>(ui_.URI));
    }

    DescriptorTable(const DescriptorTable&) = delete;
    DescriptorTable& operator=(const DescriptorTable&) = delete;

    // An index at or past the number of layouts answers null, which ends the host's walk over
    // `lv2_descriptor`.
    const LV2_Descriptor* descriptor(uint32_t index) const noexcept
    {
        return index < descriptors_.length() ? &descriptors_[index] : nullptr;
    }
    const LV2UI_Descriptor* uiDescriptor(uint32_t index) const noexcept
    {
        // There is a single editor, so only index 0 can answer a descriptor.
        return hasUI_ && index == 0 ? &ui_ : nullptr;
    }
    /// Position of `d` in the table, or -1 for a descriptor that is not ours.
    int32_t indexOf(const LV2_Descriptor* d) const noexcept
    {
        // The host passes back one of the pointers handed out by `descriptor`, so identity of the
        // address is the test; any other pointer gives -1, and `instantiate` refuses it.
        for (size_t i = 0; i < descriptors_.length(); ++i)
            if (&descriptors_[i] == d)
                return int32_t(i);
        return -1;
    }

private:
    // Copies n + 1 bytes so that the terminating zero comes along; the destructor releases the
    // copy with `free`.
    static char* copyText(String& text) noexcept
    {
        size_t n = text.length();
        char* copy = static_cast<char*>(safeMalloc(n + 1));
        memcpy(copy, text.cstr(), n + 1);
        return copy;
    }

    Vec<LV2_Descriptor> descriptors_;
    LV2UI_Descriptor ui_{};
    bool hasUI_ = false;
};

// `instantiate` and both exports go through here, so the table exists before any instance is made.
DescriptorTable& descriptorTable() noexcept
{
    static DescriptorTable table;
    return table;
}

// A handle is the `LV2Client` returned by `instantiate`; `instantiateUI` returns that same pointer
// as the UI handle.
LV2Client* self(void* handle) noexcept
{
    return static_cast<LV2Client*>(handle);
}

// Rejects a foreign descriptor and a non-finite or non-positive rate before anything is allocated.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const* features)
{
    FloatingPointGuard guard;
    int32_t index = descriptorTable().indexOf(descriptor);
    if (index < 0 || !std::isfinite(sampleRate) || sampleRate <= 0.0)
        return nullptr;
    Client* client = createPluginClient();
    if (client == nullptr)
        return nullptr;
    // The new client is checked against the index again, since the table was filled from a
    // different client object.
    if (index >= client->numLegalIOs())
    {
        destroyFree(client);
        return nullptr;
    }
    // From here the instance owns the client, so a failed `instantiate` destroys both through the
    // instance alone.
    auto* instance = mallocNew<LV2Client>(client, client->legalIOs()[index], index);
    if (!instance->instantiate(sampleRate, features))
    {
        destroyFree(instance);
        return nullptr;
    }
    return instance;
}

void connectPort(LV2_Handle instance, uint32_t port, void* location)
{
    FloatingPointGuard guard;
    if (instance != nullptr)
        self(instance)->connect_port(port, location);
}

void activate(LV2_Handle instance)
{
    FloatingPointGuard guard;
    if (instance != nullptr)
        self(instance)->activate();
}

void run(LV2_Handle instance, uint32_t frames)
{
    FloatingPointGuard guard;
    if (instance != nullptr)
        self(instance)->run(frames);
}

// Destroys the instance and, with it, the owned client.
void cleanup(LV2_Handle instance)
{
    FloatingPointGuard guard;
    destroyFree(self(instance));
}

// The UI handle is the plug-in instance itself, reached through the instance-access feature;
// without a feature list or that feature, no UI is made.
LV2UI_Handle instantiateUI(const LV2UI_Descriptor*, const char*, const char*,
                           LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                           LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    FloatingPointGuard guard;
    if (features == nullptr)
        return nullptr;
    void* instance = const_cast<void*>(findLV2Feature(features, LV2_INSTANCE_ACCESS_URI));
    if (instance == nullptr)
        return nullptr;
    if (!self(instance)->instantiateUI(writeFunction, controller, widget, features))
        return nullptr;
    return instance;
}

void cleanupUI(LV2UI_Handle ui)
{
    FloatingPointGuard guard;
    if (ui != nullptr)
        self(ui)->cleanupUI();
}

void portEventUI(LV2UI_Handle ui, uint32_t port, uint32_t bufferSize, uint32_t format,
                 const void* buffer)
{
    FloatingPointGuard guard;
    if (ui != nullptr)
        self(ui)->portEventUI(port, bufferSize, format, buffer);
}

// A null handle answers 1, which the idle interface takes to mean that the UI has been closed.
int idleUI(LV2UI_Handle ui)
{
    FloatingPointGuard guard;
    return ui != nullptr ? self(ui)->idleUI() : 1;
}

// Both interfaces are single static objects, so every instance gets the same pointers; any other
// or null URI answers null.
const void* extensionDataUI(const char* uri)
{
    if (uri != nullptr && strcmp(uri, LV2_UI__resize) == 0)
        return &lv2UIResize;
    if (uri != nullptr && strcmp(uri, LV2_UI__idleInterface) == 0)
        return &lv2UIIdle;
    return nullptr;
}

} // namespace

} // namespace tessix

extern "C" {

// Each export sets up the floating-point guard before it touches the table.
const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    tessix::FloatingPointGuard guard;
    return tessix::descriptorTable().descriptor(index);
}

const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    tessix::FloatingPointGuard guard;
    return tessix::descriptorTable().uiDescriptor(index);
}

} // extern "C"
