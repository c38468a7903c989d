// A small LV2 host in GTK2 that shows a plug-in's X11 editor the way a GTK2 workstation does:
// lilv instantiates the plug-in in this process, suil's X11-in-GTK2 wrapper embeds the editor
// in a GtkSocket, and the socket sits in a window that the user cannot resize and that follows
// its content's size request. A UI that may not be resized by the user is shown like this by
// such hosts, so the editor's own grip is the only way to change its size there.
//
//   suil_gtk2_host <plugin URI>
//
// LV2_PATH says where the plug-in is. The host prints "editor <width>x<height>" on standard
// output each time its window is allocated a new size, and ends on SIGTERM or SIGINT (exit 0)
// or when its window is closed. Exit 2: the plug-in or its UI was not found or did not start.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tessix/lv2/urid_map_fixture.h"

namespace
{

struct Host
{
    const LilvPlugin* plugin = nullptr;
    std::vector<float> controls; ///< one value per port; the editor's writes land here
    int lastWidth = 0, lastHeight = 0;
};

void writePort(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol,
               const void* buffer)
{
    auto& host = *static_cast<Host*>(controller);
    if (protocol == 0 && size == sizeof(float) && port < host.controls.size())
        std::memcpy(&host.controls[port], buffer, sizeof(float));
}

uint32_t portIndex(SuilController controller, const char* symbol)
{
    auto& host = *static_cast<Host*>(controller);
    const uint32_t count = lilv_plugin_get_num_ports(host.plugin);
    for (uint32_t i = 0; i < count; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(host.plugin, i);
        const LilvNode* name = lilv_port_get_symbol(host.plugin, port);
        if (name != nullptr && std::strcmp(lilv_node_as_string(name), symbol) == 0)
            return i;
    }
    return LV2UI_INVALID_PORT_INDEX;
}

void onAllocate(GtkWidget*, GtkAllocation* allocation, gpointer data)
{
    auto& host = *static_cast<Host*>(data);
    if (allocation->width == host.lastWidth && allocation->height == host.lastHeight)
        return;
    host.lastWidth = allocation->width;
    host.lastHeight = allocation->height;
    std::printf("editor %dx%d\n", allocation->width, allocation->height);
    std::fflush(stdout);
}

void onDestroy(GtkWidget*, gpointer alive)
{
    *static_cast<bool*>(alive) = false;
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

gboolean quit(gpointer)
{
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

std::string pathOf(const LilvNode* fileUri)
{
    char* path = lilv_file_uri_parse(lilv_node_as_uri(fileUri), nullptr);
    std::string result = path != nullptr ? path : "";
    lilv_free(path);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: suil_gtk2_host <plugin URI>\n");
        return 2;
    }
    suil_init(&argc, &argv, SUIL_ARG_NONE);
    gtk_init(&argc, &argv);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    Host host;
    host.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (host.plugin == nullptr)
    {
        std::fprintf(stderr, "plug-in %s not found\n", argv[1]);
        return 2;
    }
    host.controls.assign(lilv_plugin_get_num_ports(host.plugin), 0.0f);

    lv2test::UridMap urids;
    const int32_t maxBlock = 4096;
    const float sampleRate = 48000.0f;
    const LV2_URID atomInt = urids.map("http://lv2plug.in/ns/ext/atom#Int");
    const LV2_URID atomFloat = urids.map("http://lv2plug.in/ns/ext/atom#Float");
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map("http://lv2plug.in/ns/ext/buf-size#maxBlockLength"),
         sizeof(int32_t), atomInt, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map("http://lv2plug.in/ns/ext/parameters#sampleRate"),
         sizeof(float), atomFloat, &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature{LV2_URID__map, urids.feature()};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* pluginFeatures[] = {&mapFeature, &optionsFeature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(host.plugin, sampleRate, pluginFeatures);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "the plug-in did not instantiate\n");
        return 2;
    }

    // The plug-in's X11 UI, embedded in GTK2.
    const char* const x11Type = LV2_UI__X11UI;
    const char* const gtk2Type = LV2_UI__GtkUI;
    LilvUIs* uis = lilv_plugin_get_uis(host.plugin);
    LilvNode* x11Class = lilv_new_uri(world, x11Type);
    const LilvUI* ui = nullptr;
    LILV_FOREACH(uis, i, uis)
    {
        if (lilv_ui_is_a(lilv_uis_get(uis, i), x11Class))
        {
            ui = lilv_uis_get(uis, i);
            break;
        }
    }
    lilv_node_free(x11Class);
    if (ui == nullptr || !suil_ui_supported(gtk2Type, x11Type))
    {
        std::fprintf(stderr, "no X11 UI that suil embeds in GTK2\n");
        return 2;
    }
    const std::string bundle = pathOf(lilv_ui_get_bundle_uri(ui));
    const std::string binary = pathOf(lilv_ui_get_binary_uri(ui));

    SuilHost* suil = suil_host_new(writePort, portIndex, nullptr, nullptr);
    LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance)};
    const LV2_Feature* uiFeatures[] = {&mapFeature, &optionsFeature, &instanceFeature, nullptr};
    SuilInstance* editor =
        suil_instance_new(suil, &host, gtk2Type, argv[1], lilv_node_as_uri(lilv_ui_get_uri(ui)),
                          x11Type, bundle.c_str(), binary.c_str(), uiFeatures);
    if (editor == nullptr)
    {
        std::fprintf(stderr, "suil did not make the editor\n");
        return 2;
    }

    // Not resizable by the user: GTK2 then keeps the window at its content's size request,
    // which is how such a host lets the editor alone decide its size.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Sarvello 2");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    auto* widget = static_cast<GtkWidget*>(suil_instance_get_widget(editor));
    gtk_container_add(GTK_CONTAINER(window), widget);
    g_signal_connect(widget, "size-allocate", G_CALLBACK(onAllocate), &host);
    bool windowAlive = true;
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), &windowAlive);
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    if (windowAlive)
        gtk_widget_destroy(window);

    suil_instance_free(editor);
    suil_host_free(suil);
    lilv_uis_free(uis);
    lilv_instance_free(instance);
    lilv_node_free(uri);
    lilv_world_free(world);
    return 0;
}
