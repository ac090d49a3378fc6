#pragma once

#include <webkit2/webkit2.h>

#include "shell/handed_file.hpp"

namespace sheetcleave::shell {

// Where the page asks for the file of a drop, on its own origin.
inline constexpr const char* kDroppedFilePath = "/dropped-file";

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
class DroppedFiles {
public:
    // Keeps the file of every drag from another program that comes over `view`.
    void watch(WebKitWebView* view);

    // The file of the last drop, served at kDroppedFilePath.
    HandedFileSlot& slot() { return kept_; }

private:
    static void onDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                               gpointer self);

    HandedFileSlot kept_;
};

}  // namespace sheetcleave::shell
