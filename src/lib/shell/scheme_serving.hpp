#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "assets/request_handler.hpp"
#include "shell/dropped_files.hpp"

namespace sheetcleave::shell {

// Serves the application origin in `context`: a request for the dropped file
// is answered by `dropped`, every other request to `scheme` by `handler`; both
// must outlive the context. The scheme is
// registered as secure (the page is a secure context) and CORS-enabled
// (fetch() and module scripts work on it). A custom scheme, as WebKitGTK
// cannot answer plain http requests itself.
struct OriginServer {
    const AssetRequestHandler* assets = nullptr;
    DroppedFiles* dropped = nullptr;
};
void serveApplicationOrigin(WebKitWebContext* context, const std::string& scheme, OriginServer& server);

}  // namespace sheetcleave::shell
