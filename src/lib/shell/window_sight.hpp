#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "protocol/strings.hpp"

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

inline constexpr const char* kWindowCoveredClass = protocol::kWindowCoveredClass;
inline constexpr const char* kWindowSightEvent = protocol::kWindowSeenEvent;

}  // namespace sheetcleave::shell
