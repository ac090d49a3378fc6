#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "assets/request_handler.hpp"
#include "shell/handed_file.hpp"

namespace sheetcleave::shell {

// Where the page asks for the file handed to the program on its command line
// or by a second start, on its own origin.
inline constexpr const char* kOpenedFilePath = "/opened-file";

// Serves the application origin in `context`: a request for the dropped file
// (kDroppedFilePath) or the opened file (kOpenedFilePath) takes that slot's
// file, every other request to `scheme` is answered by `assets`; all must
// outlive the context. The scheme is registered as secure (the page is a
// secure context) and CORS-enabled (fetch() and module scripts work on it). A
// custom scheme, as WebKitGTK cannot answer plain http requests itself.
struct OriginServer {
    const AssetRequestHandler* assets = nullptr;
    HandedFileSlot* dropped = nullptr;
    HandedFileSlot* opened = nullptr;
};
void serveApplicationOrigin(WebKitWebContext* context, const std::string& scheme, OriginServer& server);

}  // namespace sheetcleave::shell
