#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace sheetcleave::shell {

// Keeps `view` on the page's origin: navigations elsewhere (a link, a
// file:// address, a file dropped on the view) are refused, and a link meant
// for a new window opens in the desktop's browser when app/navigation.hpp
// says so, never in a window of ours. `pageOrigin` must outlive the view.
void keepOnPageOrigin(WebKitWebView* view, const std::string& pageOrigin);

}  // namespace sheetcleave::shell
