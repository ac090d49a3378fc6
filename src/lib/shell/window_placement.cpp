#include "shell/window_placement.hpp"

#include <optional>

#include "app/geometry.hpp"
#include "shell/callback_guard.hpp"

namespace sheetcleave::shell {
namespace {

std::optional<MonitorAreas> areasOf(GdkMonitor* monitor) {
    if (!monitor) return std::nullopt;
    MonitorAreas areas;
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    areas.geometry = {r.x, r.y, r.width, r.height};
    // GDK falls back to the full area itself when no work area is published.
    gdk_monitor_get_workarea(monitor, &r);
    areas.workArea = Rect{r.x, r.y, r.width, r.height};
    return areas;
}

void place(GtkWindow* window, const WindowConfig& config) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkDisplay* display = gtk_widget_get_display(widget);
    const auto area = placementArea(areasOf(gdk_display_get_primary_monitor(display)),
                                    areasOf(gdk_display_get_monitor(display, 0)));
    if (!area) return;

    Size client = initialClientSize(config);
    FrameExtents frame;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(widget); gdkWindow && gtk_widget_get_mapped(widget)) {
        GdkRectangle outer;
        gdk_window_get_frame_extents(gdkWindow, &outer);
        int x = 0, y = 0;
        gdk_window_get_origin(gdkWindow, &x, &y);
        client = {gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow)};
        frame = {x - outer.x, outer.x + outer.width - x - client.width, y - outer.y,
                 outer.y + outer.height - y - client.height};
    }
    const Rect placed = centredOuterRect(*area, client, frame);
    // With the default north-west gravity the window manager puts the frame's
    // top-left corner at the requested position.
    gtk_window_move(window, placed.x, placed.y);
}

// Once, at the first map: the frame is known from then on.
gboolean onMapped(GtkWidget* widget, GdkEvent*, gpointer config) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(onMapped), config);
    guarded([&] { place(GTK_WINDOW(widget), *static_cast<const WindowConfig*>(config)); });
    return FALSE;
}

}  // namespace

void centreWindow(GtkWindow* window, const WindowConfig& config) {
    place(window, config);
    g_signal_connect(window, "map-event", G_CALLBACK(onMapped), const_cast<WindowConfig*>(&config));
}

}  // namespace sheetcleave::shell
