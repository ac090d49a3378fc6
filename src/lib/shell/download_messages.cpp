#include "shell/download_messages.hpp"

#include <string>
#include <utility>

#include "shell/callback_guard.hpp"

namespace sheetcleave::shell {
namespace {

constexpr gint kOpenFolder = 1;
// Bars beyond this many go, oldest first, so that messages never take much of the page's height.
constexpr guint kMostMessages = 3;
constexpr char kStateKey[] = "sheetcleave-message";

// What a bar remembers: the folder its action opens, and its timer while one runs.
struct BarState {
    std::filesystem::path folder;
    guint timer = 0;
};

BarState* stateOf(GtkWidget* bar) { return static_cast<BarState*>(g_object_get_data(G_OBJECT(bar), kStateKey)); }

void freeState(gpointer data) {
    auto* state = static_cast<BarState*>(data);
    if (state->timer != 0) g_source_remove(state->timer);
    delete state;
}

}  // namespace

DownloadMessages::DownloadMessages(GtkWindow* window)
    : window_(window), box_(adoptSunk(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))) {
    GtkWidget* box = box_.get();
    // Shown only while it holds a message, so that the view has the whole
    // window the rest of the time.
    gtk_widget_set_no_show_all(box, TRUE);
    g_signal_connect_after(box, "remove", G_CALLBACK(onRemoved), nullptr);
}

void DownloadMessages::onRemoved(GtkContainer* box, GtkWidget*, gpointer) {
    guarded([&] {
        Handle<GList, g_list_free> left(gtk_container_get_children(box));
        if (!left) gtk_widget_hide(GTK_WIDGET(box));
    });
}

void DownloadMessages::show(const DownloadMessage& message) {
    GtkWidget* bar = gtk_info_bar_new();
    const bool saved = message.kind == DownloadMessage::Kind::Saved;
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), saved ? GTK_MESSAGE_INFO : GTK_MESSAGE_ERROR);

    GtkWidget* text = gtk_label_new(message.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), text);
    if (saved) gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Open Folder", kOpenFolder);
    gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Dismiss", GTK_RESPONSE_CLOSE);

    auto* state = new BarState{message.folder, 0};
    g_object_set_data_full(G_OBJECT(bar), kStateKey, state, freeState);
    g_signal_connect(bar, "response", G_CALLBACK(onResponse), this);
    if (saved) {
        state->timer = g_timeout_add_seconds(static_cast<guint>(kSavedMessageTime.count()), onSavedTimeUp, bar);
    }

    GtkContainer* box = GTK_CONTAINER(box_.get());
    gtk_container_add(box, bar);
    gtk_widget_show_all(bar);
    gtk_widget_show(box_.get());
    Handle<GList, g_list_free> bars(gtk_container_get_children(box));
    for (guint extra = g_list_length(bars.get()); extra > kMostMessages; --extra) {
        gtk_widget_destroy(GTK_WIDGET(g_list_nth_data(bars.get(), g_list_length(bars.get()) - extra)));
    }
}

gboolean DownloadMessages::onSavedTimeUp(gpointer bar) {
    guarded([&] {
        stateOf(GTK_WIDGET(bar))->timer = 0;  // this source ends by returning
        gtk_widget_destroy(GTK_WIDGET(bar));
    });
    return G_SOURCE_REMOVE;
}

void DownloadMessages::onResponse(GtkInfoBar* bar, gint response, gpointer data) {
    auto* self = static_cast<DownloadMessages*>(data);
    guarded([&] {
        const std::filesystem::path folder = stateOf(GTK_WIDGET(bar))->folder;
        // Gone first: opening the folder may add a message of its own.
        gtk_widget_destroy(GTK_WIDGET(bar));
        if (response == kOpenFolder) self->openFolder(folder);
    });
}

// The desktop's standard way of showing a folder: its default handler for
// folders (the file manager), through GIO.
void DownloadMessages::openFolder(const std::filesystem::path& folder) {
    CharHandle uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
    GError* raw = nullptr;
    if (uri && gtk_show_uri_on_window(window_, uri.get(), gtk_get_current_event_time(), &raw)) return;
    ErrorHandle error(raw);
    show(folderNotOpenedMessage(folder, g_get_home_dir(), error ? error->message : "the folder has no address"));
}

}  // namespace sheetcleave::shell
