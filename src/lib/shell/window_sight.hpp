#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace sheetcleave::shell {

// Tells the page in `view` whether `window` is covered: fully hidden behind
// other windows, or taken off the screen (another workspace). The web view
// itself reports focus and minimising to the page (focus, blur,
// visibilitychange) but not these, and a page that keeps drawing frames
// nobody sees costs the processor as much as one in front. The page hears of
// each change through kWindowCoveredClass on its root element and the event
// kWindowSightEvent on its window (page/src/views/window-seen.ts).
//
// X11 reports covering only to windows that are not redirected; under a
// compositing window manager a covered window counts as seen. Call before
// the window is shown.
void tellPageWhenCovered(GtkWindow* window, WebKitWebView* view);

inline constexpr const char* kWindowCoveredClass = "window-covered";
inline constexpr const char* kWindowSightEvent = "sheetcleave-window-seen";

}  // namespace sheetcleave::shell
