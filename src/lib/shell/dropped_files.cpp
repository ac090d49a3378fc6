#include "shell/dropped_files.hpp"

#include <gtk/gtk.h>

#include <utility>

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
        kept.reset();
        if (gtk_drag_get_source_widget(context) != nullptr) return;
        Handle<gchar*, g_strfreev> uris(gtk_selection_data_get_uris(data));
        for (gchar** uri = uris.get(); uri && *uri; ++uri) {
            CharHandle path(g_filename_from_uri(*uri, nullptr, nullptr));
            if (path) {
                kept = path.get();
                return;
            }
        }
    });
}

std::optional<DroppedFile> DroppedFiles::take() {
    const std::optional<std::string> path = std::exchange(kept_, std::nullopt);
    if (!path) return std::nullopt;
    ObjectRef<GFile> file(g_file_new_for_path(path->c_str()));
    ObjectRef<GFileInfo> info(g_file_query_info(file.get(),
                                                G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info || g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR) return std::nullopt;
    ObjectRef<GInputStream> body(G_INPUT_STREAM(g_file_read(file.get(), nullptr, nullptr)));
    if (!body) return std::nullopt;
    CharHandle base(g_path_get_basename(path->c_str()));
    CharHandle name(g_uri_escape_string(base.get(), nullptr, FALSE));
    return DroppedFile{std::move(body), g_file_info_get_size(info.get()), name.get()};
}

}  // namespace sheetcleave::shell
