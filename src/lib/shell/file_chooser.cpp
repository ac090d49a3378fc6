/*
 * Shows the file dialog for a page's file input and gives the selection to two receivers:
 * HandedFiles, as entries, and WebKit, as paths. showChooser returns at once and leaves a
 * heap-allocated Choice waiting; the dialog's response later brings it to answer, which settles
 * the request by selecting files or cancelling it, and the Choice is then deleted.
 */
#include "shell/file_chooser.hpp"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/callback_guard.hpp"
#include "shell/gtk_handles.hpp"
#include "shell/handed_file.hpp"

namespace sheetcleave::shell {
namespace {

// One chooser on screen, with the page's request it answers.
struct Choice {
    ObjectRef<WebKitFileChooserRequest> request;
    ObjectRef<GtkFileChooserNative> dialog;
    // Borrowed: it must still exist when an open dialog is answered.
    HandedFiles* handed;
};

void answer(Choice& choice, gint response) {
    WebKitFileChooserRequest* request = choice.request.get();
    if (response != GTK_RESPONSE_ACCEPT) {
        webkit_file_chooser_request_cancel(request);
        return;
    }
    GSList* chosen = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(choice.dialog.get()));
    std::vector<HandedEntry> entries;
    std::vector<CharHandle> paths;
    for (GSList* item = chosen; item; item = item->next) {
        auto* file = static_cast<GFile*>(item->data);
        CharHandle path(g_file_get_path(file));
        // A file without a local path is left out of both lists, which keeps them in step: two
        // files chosen, one of them without a path, give one entry and one name.
        if (path) {
            entries.push_back(describeHandedFile(file));
            paths.push_back(std::move(path));
        }
    }
    g_slist_free_full(chosen, g_object_unref);
    if (paths.empty()) {
        webkit_file_chooser_request_cancel(request);
        return;
    }
    // Done before the request is answered, so the entries are handed over by the time the page has
    // its files.
    choice.handed->choose(entries);
    // Null-terminated, as WebKit expects. The pointers belong to paths, which must stay unchanged
    // until the call returns.
    std::vector<const gchar*> names;
    for (const CharHandle& path : paths) names.push_back(path.get());
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, names.data());
}

gboolean showChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
    // TRUE keeps WebKit's own chooser away; a throw gives FALSE and lets it appear instead.
    return guarded(
        [&] {
            const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
            // gtk_widget_get_toplevel gives the topmost ancestor even when that is no window, so
            // it is checked before the cast.
            GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
            // The words and settings WebKit's own chooser has.
            ObjectRef<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
                multiple ? "Select Files" : "Select File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel"));
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
            gtk_file_chooser_set_select_multiple(chooser, multiple);
            if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
                gtk_file_chooser_add_filter(chooser, filter);
                gtk_file_chooser_set_filter(chooser, filter);
            }
            // Holds its own reference to the request, since the answer comes after this handler
            // has returned.
            auto* choice = new Choice{ObjectRef<WebKitFileChooserRequest>(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))),
                                      std::move(dialog), static_cast<HandedFiles*>(data)};
            g_signal_connect(choice->dialog.get(), "response", G_CALLBACK(+[](GtkNativeDialog*, gint response,
                                                                              gpointer self) {
                                 auto* done = static_cast<Choice*>(self);
                                 guarded([&] { answer(*done, response); });
                                 delete done;
                             }),
                             choice);
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(choice->dialog.get()));
            return TRUE;
        },
        FALSE);
}

}  // namespace

void chooseFilesForPage(WebKitWebView* view, HandedFiles& handed) {
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(showChooser), &handed);
}

}  // namespace sheetcleave::shell
