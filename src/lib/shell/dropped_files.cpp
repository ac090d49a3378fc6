#include "shell/dropped_files.hpp"

#include <gtk/gtk.h>

#include "shell/callback_guard.hpp"

namespace sheetcleave::shell {

void DroppedFiles::watch(WebKitWebView* view) {
    g_signal_connect(view, "drag-data-received", G_CALLBACK(onDataReceived), this);
}

// WebKit asks for the drag's data as the drag enters the view, before the page
// hears of it, and for every type the drag offers: only the address list
// says which file the drag carries.
void DroppedFiles::onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                  guint, gpointer self) {
    guarded([&] {
        auto& kept = static_cast<DroppedFiles*>(self)->kept_;
        if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
        kept.clear();
        if (gtk_drag_get_source_widget(context) != nullptr) return;
        Handle<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(data));
        for (gchar** uri = uris.get(); uri && *uri; ++uri) {
            CharHandle path(g_filename_from_uri(*uri, nullptr, nullptr));
            if (path) {
                kept.keep(path.get());
                return;
            }
        }
    });
}

}  // namespace sheetcleave::shell
