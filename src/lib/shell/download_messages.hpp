#pragma once

#include <gtk/gtk.h>

#include <filesystem>

#include "app/download_message.hpp"
#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {

// The messages about ended downloads, in the window itself: one bar at a
// time, in a strip of its own below the web view that keeps its height
// whether a bar shows or not. Laid over the view a bar would cover whatever
// the page has there (the Download button among others); a strip that grew
// and shrank with it moved the whole page under the pointer as bars came and
// went. Every download that ends while a bar shows joins it, so that a stack
// of files saved together is told in one bar ("Saved 10 files in
// ~/Downloads") and no outcome is pushed out by later ones. A bar of saved
// files offers to open their folder and leaves on its own kSavedMessageTime
// after its last news, but never while it has the keyboard focus; a bar that
// tells a failure stays until dismissed. Its text is one line; the whole of
// it is the label's accessible name and its tooltip.
//
// Main thread only. Every GTK callback runs under guarded().
class DownloadMessages {
public:
    // `window` is the top-level window (the folder opens on its screen, and
    // its focus is watched); `back` takes the keyboard focus when a bar that
    // had it goes.
    DownloadMessages(GtkWindow* window, GtkWidget* back);
    ~DownloadMessages();
    DownloadMessages(const DownloadMessages&) = delete;
    DownloadMessages& operator=(const DownloadMessages&) = delete;

    // The strip to put below the view; owned by this object.
    GtkWidget* widget() const { return strip_.get(); }

    // Tells `outcome` in the bar that shows, or in a new one.
    void tell(const DownloadOutcome& outcome);

private:
    static void onResponse(GtkInfoBar* bar, gint response, gpointer self);
    static gboolean onSavedTimeUp(gpointer self);
    static void onFocusSet(GtkWindow* window, GtkWidget* focus, gpointer self);
    static void onActiveChanged(GtkWindow* window, GParamSpec*, gpointer self);
    void focusMoved();

    void add(DownloadNews news);
    void show();
    // The bar goes; the keyboard goes back to the page if it was in the bar and `focusBack`.
    void leave(bool focusBack);
    bool focusInside() const;
    void startTimer();
    void stopTimer();
    void openFolder(const std::filesystem::path& folder);

    ObjectRef<GtkWindow> window_;
    GtkWidget* back_;
    ObjectRef<GtkWidget> strip_;
    // The bar that shows (owned by the strip), what it tells, and its parts.
    GtkWidget* bar_ = nullptr;
    GtkWidget* text_ = nullptr;
    GtkWidget* openButton_ = nullptr;
    GtkWidget* dismissButton_ = nullptr;
    DownloadNews news_;
    DownloadMessage message_{DownloadMessage::Kind::Saved, {}, {}};
    guint timer_ = 0;
    gulong focusHandler_ = 0;
    gulong activeHandler_ = 0;
};

}  // namespace sheetcleave::shell
