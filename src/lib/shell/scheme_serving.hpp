#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "assets/request_handler.hpp"

namespace sheetcleave::shell {

// Serves the application origin in `context`: every request to `scheme` is
// answered by `handler`, which must outlive the context. The scheme is
// registered as secure (the page is a secure context) and CORS-enabled
// (fetch() and module scripts work on it). A custom scheme, as WebKitGTK
// cannot answer plain http requests itself.
void serveApplicationOrigin(WebKitWebContext* context, const std::string& scheme, const AssetRequestHandler& handler);

}  // namespace sheetcleave::shell
