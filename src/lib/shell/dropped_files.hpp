#pragma once

#include <webkit2/webkit2.h>

#include "app/handed_files.hpp"

namespace sheetcleave::shell {

// Files dropped on the window from other programs, handed to the page.
//
// A workaround: WebKitGTK (2.50.6 with the fix for CVE-2025-13947) gives a
// page none of the files of a drop (dataTransfer.files stays empty on every
// port but Apple's), so the page cannot open a dropped file by itself. The
// view still receives the drag's address list from GTK, and a drag that
// started in another program is the user's own choice of files: its local
// files are handed as a stack (HandedRoad::Dropped), which the page takes
// when a drop without files reaches it. A drag that started in this program
// (from the page, whose address list the page may have written itself) hands
// nothing. Can go once WebKitGTK gives pages the files of a drop again
// (https://bugs.webkit.org/show_bug.cgi?id=323277).
class DroppedFiles {
public:
    // Hands `handed` the files of every drag from another program that comes
    // over `view`; `handed` must outlive the view.
    void watch(WebKitWebView* view, HandedFiles& handed);

private:
    static void onDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                               gpointer self);

    HandedFiles* handed_ = nullptr;
};

}  // namespace sheetcleave::shell
