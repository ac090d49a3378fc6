#include "shell/file_chooser.hpp"

#include <gtk/gtk.h>

#include <algorithm>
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
    GtkWidget* dialog;  // a toplevel: GTK's window list owns it until destroyed
    // Borrowed: it must still exist when an open dialog is answered.
    HandedFiles* handed;
};

// The folder the user last chose from, for the next chooser of this run.
std::string& lastFolder() {
    static std::string folder;
    return folder;
}

// Where a chooser opens: the folder last chosen from, else the user's
// documents, else the home folder; never GTK's "Recent", which is empty on
// a fresh account.
std::string startFolder() {
    for (const gchar* folder : {lastFolder().c_str(), g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS), g_get_home_dir()}) {
        if (folder && *folder && g_file_test(folder, G_FILE_TEST_IS_DIR)) return folder;
    }
    return {};
}

// PDF files first and chosen; all files for a PDF that is named otherwise.
void addFilters(GtkFileChooser* chooser) {
    GtkFileFilter* pdf = gtk_file_filter_new();
    gtk_file_filter_set_name(pdf, "PDF files");
    gtk_file_filter_add_mime_type(pdf, "application/pdf");
    gtk_file_filter_add_pattern(pdf, "*.[pP][dD][fF]");
    gtk_file_chooser_add_filter(chooser, pdf);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
    gtk_file_chooser_set_filter(chooser, pdf);
}

// At most 900 by 640 and never larger than nine tenths of the work area of
// the monitor the window is on: GTK's own default is larger than a small window.
void fitToScreen(GtkWindow* dialog, GtkWindow* parent) {
    int width = 900;
    int height = 640;
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* where = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    GdkMonitor* monitor = display ? (where ? gdk_display_get_monitor_at_window(display, where)
                                           : gdk_display_get_primary_monitor(display))
                                  : nullptr;
    if (monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        width = std::min(width, area.width * 9 / 10);
        height = std::min(height, area.height * 9 / 10);
    }
    gtk_window_set_default_size(dialog, width, height);
}

void answer(Choice& choice, gint response) {
    WebKitFileChooserRequest* request = choice.request.get();
    if (response != GTK_RESPONSE_ACCEPT) {
        webkit_file_chooser_request_cancel(request);
        return;
    }
    if (CharHandle folder{gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(choice.dialog))}) lastFolder() = folder.get();
    GSList* chosen = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(choice.dialog));
    std::vector<HandedEntry> entries;
    std::vector<CharHandle> paths;
    for (GSList* item = chosen; item; item = item->next) {
        auto* file = static_cast<GFile*>(item->data);
        CharHandle path(g_file_get_path(file));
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
    choice.handed->choose(entries);
    std::vector<const gchar*> names;
    for (const CharHandle& path : paths) names.push_back(path.get());
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, names.data());
}

gboolean showChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
    return guarded(
        [&] {
            const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
            GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
            // A dialog rather than GTK's native chooser, which cannot be sized.
            GtkWidget* dialog = gtk_file_chooser_dialog_new(multiple ? "Choose PDF Files" : "Choose a PDF File", parent,
                                                            GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                            "_Open", GTK_RESPONSE_ACCEPT, nullptr);
            gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
            gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            fitToScreen(GTK_WINDOW(dialog), parent);
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
            gtk_file_chooser_set_select_multiple(chooser, multiple);
            gtk_file_chooser_set_local_only(chooser, TRUE);
            addFilters(chooser);
            if (std::string folder = startFolder(); !folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
            auto* choice = new Choice{ObjectRef<WebKitFileChooserRequest>(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request))),
                                      dialog, static_cast<HandedFiles*>(data)};
            g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer self) {
                                 auto* done = static_cast<Choice*>(self);
                                 guarded([&] { answer(*done, response); });
                                 delete done;
                                 gtk_widget_destroy(GTK_WIDGET(shown));
                             }),
                             choice);
            gtk_widget_show(dialog);
            return TRUE;
        },
        FALSE);
}

}  // namespace

void chooseFilesForPage(WebKitWebView* view, HandedFiles& handed) {
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(showChooser), &handed);
}

}  // namespace sheetcleave::shell
