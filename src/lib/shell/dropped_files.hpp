#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {

// Where the page asks for the file of a drop, on its own origin.
inline constexpr const char* kDroppedFilePath = "/dropped-file";
// The response header that carries the file's name, percent-encoded.
inline constexpr const char* kDroppedFileNameHeader = "X-Dropped-File-Name";

// Files dropped on the window from other programs, handed to the page.
//
// A workaround: WebKitGTK (2.50.6 with the fix for CVE-2025-13947) gives a
// page none of the files of a drop (dataTransfer.files stays empty on every
// port but Apple's), so the page cannot open a dropped file by itself. The
// view still receives the drag's address list from GTK, and a drag that
// started in another program is the user's own choice of file: its first
// local file is kept, and served once at kDroppedFilePath, where the page
// asks for it when a drop without files reaches it. A drag that started in
// this program (from the page, whose address list the page may have written
// itself) keeps nothing. Can go once WebKitGTK gives pages the files of a
// drop again (https://bugs.webkit.org/show_bug.cgi?id=323277).
// A kept file, open for reading.
struct DroppedFile {
    ObjectRef<GInputStream> body;
    gint64 size = 0;
    std::string name;  // the file's own name, percent-encoded
};

class DroppedFiles {
public:
    // Keeps the file of every drag from another program that comes over `view`.
    void watch(WebKitWebView* view);

    // The kept file, opened to be streamed from disk (a scan may be hundreds
    // of megabytes), after which it is kept no longer; nothing when none is
    // kept or it is no longer a readable file.
    std::optional<DroppedFile> take();

private:
    static void onDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                               gpointer self);

    std::optional<std::string> kept_;  // a local path, as GLib names it
};

}  // namespace sheetcleave::shell
