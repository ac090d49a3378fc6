#include "shell/dropped_files.hpp"

#include <gtk/gtk.h>

#include <vector>

#include "shell/callback_guard.hpp"
#include "shell/gtk_handles.hpp"
#include "shell/handed_file.hpp"

namespace sheetcleave::shell {

void DroppedFiles::watch(WebKitWebView* view, HandedFiles& handed) {
    handed_ = &handed;
    g_signal_connect(view, "drag-data-received", G_CALLBACK(onDataReceived), this);
}

// WebKit asks for the drag's data as the drag enters the view, before the page
// hears of it, and for every type the drag offers: only the address list
// says which file the drag carries.
void DroppedFiles::onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                  guint, gpointer self) {
    guarded([&] {
        HandedFiles& handed = *static_cast<DroppedFiles*>(self)->handed_;
        if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return;
        handed.withdraw(HandedRoad::Dropped);
        if (gtk_drag_get_source_widget(context) != nullptr) return;
        Handle<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(data));
        std::vector<HandedEntry> stack;
        for (gchar** uri = uris.get(); uri && *uri; ++uri) {
            CharHandle path(g_filename_from_uri(*uri, nullptr, nullptr));
            if (path) stack.push_back(describeHandedFile(path.get()));
        }
        if (!stack.empty()) handed.hand(HandedRoad::Dropped, std::move(stack));
    });
}

}  // namespace sheetcleave::shell
