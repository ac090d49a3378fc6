#include "shell/dropped_files.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <utility>

#include "shell/callback_guard.hpp"
#include "shell/gtk_handles.hpp"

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

void DroppedFiles::answer(WebKitURISchemeRequest* request) {
    const std::optional<std::string> path = std::exchange(kept_, std::nullopt);
    ObjectRef<GInputStream> body;
    gint64 size = 0;
    CharHandle name;
    if (path) {
        ObjectRef<GFile> file(g_file_new_for_path(path->c_str()));
        ObjectRef<GFileInfo> info(g_file_query_info(file.get(),
                                                    G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                    G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
        if (info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_REGULAR) {
            // Streamed: a scan may be hundreds of megabytes.
            body.reset(G_INPUT_STREAM(g_file_read(file.get(), nullptr, nullptr)));
            size = g_file_info_get_size(info.get());
            CharHandle base(g_path_get_basename(path->c_str()));
            name.reset(g_uri_escape_string(base.get(), nullptr, FALSE));
        }
    }
    const bool found = body != nullptr;
    if (!found) body.reset(g_memory_input_stream_new());
    ObjectRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), found ? 200 : 404, found ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "application/octet-stream");
    Handle<SoupMessageHeaders, soup_message_headers_unref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Type", "application/octet-stream");
    soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
    if (found) soup_message_headers_append(headers.get(), kDroppedFileNameHeader, name.get());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes them
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace sheetcleave::shell
