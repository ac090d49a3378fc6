#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/startup_context.hpp"

namespace sheetcleave::shell {

// The test driver (WebKitWebDriver) and what it may do with the window. Only
// development builds (SHEETCLEAVE_AUTOMATION) compile this in; in every other
// build the program cannot be driven, whatever its environment says.
#ifdef SHEETCLEAVE_AUTOMATION

// Whether WebKitWebDriver started the program.
bool startedByDriver();

// Lets the driver take `view` in `window`: automation in `context`, the
// program's name and version for its capability match, every browsing
// context it asks for being the one view, and the window closing when the
// driver closes the view.
void allowAutomation(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window, const PackageInfo& package);

#else

inline bool startedByDriver() { return false; }
inline void allowAutomation(WebKitWebContext*, WebKitWebView*, GtkWindow*, const PackageInfo&) {}

#endif

}  // namespace sheetcleave::shell
