#include "shell/download_messages.hpp"

#include <string>
#include <utility>

#include "shell/callback_guard.hpp"

namespace sheetcleave::shell {
namespace {

constexpr gint kOpenFolder = 1;
constexpr char kEmpty[] = "empty";

// A bar as every message has it: the text, then Dismiss (given back). Open Folder is
// added before Dismiss once the bar tells of a saved file.
GtkWidget* newBar(GtkWidget** text, GtkWidget** dismiss) {
    GtkWidget* bar = gtk_info_bar_new();
    *text = gtk_label_new("");
    // One line whatever the text, so that every bar has the strip's height.
    gtk_label_set_single_line_mode(GTK_LABEL(*text), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(*text), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(*text), 0);
    gtk_widget_set_hexpand(*text, TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), *text);
    *dismiss = gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Dismiss", GTK_RESPONSE_CLOSE);
    return bar;
}

GtkWidget* addOpenFolder(GtkWidget* bar) {
    GtkWidget* button = gtk_info_bar_add_button(GTK_INFO_BAR(bar), "_Open Folder", kOpenFolder);
    gtk_box_reorder_child(GTK_BOX(gtk_info_bar_get_action_area(GTK_INFO_BAR(bar))), button, 0);
    return button;
}

}  // namespace

DownloadMessages::DownloadMessages(GtkWindow* window, GtkWidget* back)
    : window_(GTK_WINDOW(g_object_ref(window))), back_(back), strip_(adoptSunk(gtk_stack_new())) {
    GtkStack* strip = GTK_STACK(strip_.get());
    // The strip is as tall as its tallest child, shown or not: a bar with both
    // buttons that is never shown holds that height while no message does.
    gtk_stack_set_vhomogeneous(strip, TRUE);
    gtk_stack_set_hhomogeneous(strip, FALSE);
    gtk_stack_set_transition_type(strip, GTK_STACK_TRANSITION_TYPE_NONE);
    GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_stack_add_named(strip, empty, kEmpty);
    GtkWidget* placeholderText = nullptr;
    GtkWidget* unusedDismiss = nullptr;
    GtkWidget* placeholder = newBar(&placeholderText, &unusedDismiss);
    addOpenFolder(placeholder);
    gtk_label_set_text(GTK_LABEL(placeholderText), " ");
    // Never shown, and never a target of its buttons' mnemonics either.
    gtk_widget_set_sensitive(placeholder, FALSE);
    gtk_stack_add_named(strip, placeholder, "height");
    gtk_widget_show_all(strip_.get());
    gtk_stack_set_visible_child(strip, empty);

    // A saved bar's time runs only while the keyboard is elsewhere.
    focusHandler_ = g_signal_connect_after(window, "set-focus", G_CALLBACK(onFocusSet), this);
    activeHandler_ = g_signal_connect_after(window, "notify::is-active", G_CALLBACK(onActiveChanged), this);
}

// The window may be destroyed by now (closed), which disconnected its
// handlers and destroyed the strip's bars with it; the references held keep
// both objects themselves.
DownloadMessages::~DownloadMessages() {
    for (const gulong handler : {focusHandler_, activeHandler_}) {
        if (g_signal_handler_is_connected(window_.get(), handler)) g_signal_handler_disconnect(window_.get(), handler);
    }
    stopTimer();
    Handle<GList, g_list_free> bars(gtk_container_get_children(GTK_CONTAINER(strip_.get())));
    if (bar_ && g_list_find(bars.get(), bar_)) g_signal_handlers_disconnect_by_data(bar_, this);
}

void DownloadMessages::tell(const DownloadOutcome& outcome) { add({.downloads = {outcome}, .problems = {}}); }

void DownloadMessages::add(DownloadNews news) {
    if (!bar_) {
        bar_ = newBar(&text_, &dismissButton_);
        openButton_ = nullptr;
        g_signal_connect(bar_, "response", G_CALLBACK(onResponse), this);
        gtk_container_add(GTK_CONTAINER(strip_.get()), bar_);
    }
    for (DownloadOutcome& outcome : news.downloads) news_.downloads.push_back(std::move(outcome));
    for (std::string& problem : news.problems) news_.problems.push_back(std::move(problem));
    message_ = downloadMessage(news_, g_get_home_dir());
    show();
}

// The bar as its news stand now.
void DownloadMessages::show() {
    const bool saved = message_.kind == DownloadMessage::Kind::Saved;
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), saved ? GTK_MESSAGE_INFO : GTK_MESSAGE_ERROR);
    gtk_label_set_text(GTK_LABEL(text_), message_.text.c_str());
    gtk_widget_set_tooltip_text(text_, message_.text.c_str());
    if (!message_.folder.empty() && !openButton_) openButton_ = addOpenFolder(bar_);
    gtk_widget_show_all(bar_);
    gtk_stack_set_visible_child(GTK_STACK(strip_.get()), bar_);
    stopTimer();
    if (saved && !focusInside()) startTimer();
}

void DownloadMessages::leave(bool focusBack) {
    if (!bar_) return;
    const bool hadFocus = focusInside() && focusBack;
    stopTimer();
    GtkWidget* bar = bar_;
    bar_ = text_ = openButton_ = dismissButton_ = nullptr;
    news_ = {};
    gtk_stack_set_visible_child_name(GTK_STACK(strip_.get()), kEmpty);
    gtk_widget_destroy(bar);
    // The keyboard goes back to the page rather than to nowhere.
    if (hadFocus && back_) gtk_widget_grab_focus(back_);
}

bool DownloadMessages::focusInside() const {
    GtkWidget* focus = gtk_window_get_focus(window_.get());
    return bar_ && focus && gtk_window_is_active(window_.get()) && (focus == bar_ || gtk_widget_is_ancestor(focus, bar_));
}

void DownloadMessages::startTimer() {
    if (timer_ == 0) {
        timer_ = g_timeout_add_seconds(static_cast<guint>(kSavedMessageTime.count()), onSavedTimeUp, this);
    }
}

void DownloadMessages::stopTimer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
}

void DownloadMessages::onFocusSet(GtkWindow*, GtkWidget*, gpointer self) {
    static_cast<DownloadMessages*>(self)->focusMoved();
}

void DownloadMessages::onActiveChanged(GtkWindow*, GParamSpec*, gpointer self) {
    static_cast<DownloadMessages*>(self)->focusMoved();
}

void DownloadMessages::focusMoved() {
    guarded([&] {
        if (!bar_ || message_.kind != DownloadMessage::Kind::Saved) return;
        // Its whole time again once the keyboard leaves it.
        if (focusInside()) stopTimer();
        else startTimer();
    });
}

gboolean DownloadMessages::onSavedTimeUp(gpointer data) {
    auto* self = static_cast<DownloadMessages*>(data);
    guarded([&] {
        self->timer_ = 0;  // this source ends by returning
        if (!self->focusInside()) self->leave(true);
    });
    return G_SOURCE_REMOVE;
}

void DownloadMessages::onResponse(GtkInfoBar*, gint response, gpointer data) {
    auto* self = static_cast<DownloadMessages*>(data);
    guarded([&] {
        const std::filesystem::path folder = self->message_.folder;
        const bool hadFocus = self->focusInside();
        // Gone first: opening the folder may add a message of its own, which
        // then takes the keyboard from the bar that asked.
        self->leave(false);
        if (response == kOpenFolder) self->openFolder(folder);
        if (hadFocus) gtk_widget_grab_focus(self->bar_ ? self->dismissButton_ : self->back_);
    });
}

// The desktop's default handler for folders (the file manager), through GIO.
// Asked for by hand rather than through gtk_show_uri_on_window: where no
// application takes folders, that hands the address on to a desktop portal
// and reports success whether or not anything answers, so the user would see
// nothing and hear nothing.
void DownloadMessages::openFolder(const std::filesystem::path& folder) {
    ObjectRef<GFile> file(g_file_new_for_path(folder.c_str()));
    GError* raw = nullptr;
    ObjectRef<GAppInfo> handler(g_file_query_default_handler(file.get(), nullptr, &raw));
    ErrorHandle unknown(raw);
    std::string reason = "no application is set to open folders";
    if (handler) {
        ObjectRef<GdkAppLaunchContext> context(
            gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window_.get()))));
        gdk_app_launch_context_set_timestamp(context.get(), gtk_get_current_event_time());
        GList files{file.get(), nullptr, nullptr};
        raw = nullptr;
        if (g_app_info_launch(handler.get(), &files, G_APP_LAUNCH_CONTEXT(context.get()), &raw)) return;
        ErrorHandle error(raw);
        reason = error && error->message ? error->message : "its application could not be started";
    }
    add({.downloads = {}, .problems = {folderNotOpenedMessage(folder, g_get_home_dir(), reason).text}});
}

}  // namespace sheetcleave::shell
