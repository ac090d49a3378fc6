#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk_handles.hpp"

namespace sheetcleave::shell {

// The web view's settings: developer tools in a build that asks for them, the
// page's console on standard output under the test driver (`automation`),
// and WebKit's compositing off on a machine without a GPU that renders.
ObjectRef<WebKitSettings> webViewSettings(bool automation);

}  // namespace sheetcleave::shell
