#pragma once

#include <gtk/gtk.h>

#include "app/download_message.hpp"
#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {

// The messages about ended downloads, in the window itself: bars in a strip
// of their own below the web view, which gives up that height while they
// show. Laid over the view they would cover whatever the page has there, the
// Download button among others, for as long as they show. A saved file's
// message offers to open its folder and leaves on its own after
// kSavedMessageTime; a failure's stays until dismissed. Newer messages stack
// under older ones, a few at most.
//
// Main thread only. Every GTK callback runs under guarded().
class DownloadMessages {
public:
    // `window` is the top-level window (the folder opens on its screen).
    explicit DownloadMessages(GtkWindow* window);
    DownloadMessages(const DownloadMessages&) = delete;
    DownloadMessages& operator=(const DownloadMessages&) = delete;

    // The widget to put below the view; owned by this object.
    GtkWidget* widget() const { return box_.get(); }

    void show(const DownloadMessage& message);

private:
    static void onResponse(GtkInfoBar* bar, gint response, gpointer self);
    static void onRemoved(GtkContainer* box, GtkWidget* bar, gpointer);
    static gboolean onSavedTimeUp(gpointer bar);
    void openFolder(const std::filesystem::path& folder);

    GtkWindow* window_;
    ObjectRef<GtkWidget> box_;
};

}  // namespace sheetcleave::shell
