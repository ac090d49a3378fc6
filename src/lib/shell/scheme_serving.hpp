#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <optional>

#include "app/handed_files.hpp"
#include "app/written_files.hpp"
#include "assets/request_handler.hpp"
#include "shell/download_handling.hpp"

namespace sheetcleave::shell {

// Serves the application origin in `context`: the handed files' routes (see
// app/handed_files.hpp) from `handed` (handed_serving.hpp, their updates in
// update_serving.hpp, their pictures decoded in picture_serving.hpp), and every
// other request to `scheme` from `assets`; the downloads written in pieces
// (written_serving.hpp) in `written`; all must outlive the context. The scheme is
// registered as secure (the page is a secure context) and CORS-enabled
// (fetch() and module scripts work on it). A custom scheme, as WebKitGTK
// cannot answer plain http requests itself. A save the page tells has failed
// (app/download_message.hpp, kSaveFailedPath) goes to `report`, as a download
// that failed would.
struct OriginServer {
    const AssetRequestHandler* assets = nullptr;
    HandedFiles* handed = nullptr;
    WrittenFiles* written = nullptr;
    DownloadReport report;
};
void serveApplicationOrigin(WebKitWebContext* context, const std::string& scheme, OriginServer& server);

// A download of a handed file with its update (an <a download> of
// /handed/<id>/download/<update id>?name=<suggested name>), which the shell
// saves itself (see DownloadTakeOver): the file streamed from disk with the
// update after it, or why not (changed on disk). Nothing for any other
// address; an unknown or already served update fails.
std::optional<ShellDownload> takeHandedDownload(const OriginServer& server, std::string_view address);
// Or a download the page wrote in pieces (written_serving.hpp).
std::optional<ShellDownload> takeShellDownload(const OriginServer& server, std::string_view address);

}  // namespace sheetcleave::shell
