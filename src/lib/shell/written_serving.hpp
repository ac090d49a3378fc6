#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

#include "app/written_files.hpp"
#include "shell/download_handling.hpp"

namespace sheetcleave::shell {

// The routes of downloads the page writes in pieces (see
// app/written_files.hpp). Only the page of the application's own origin
// (`origin`) makes or appends to a file: a request that names another
// origin is refused. A piece is written on one of GLib's worker threads.
void answerWritten(WebKitURISchemeRequest* request, WrittenFiles& written, const WrittenTarget& target,
                   std::string_view method, std::string_view origin);

// A download of a written file (an <a download> of /written/<id>/<name> on
// `origin`), which the shell saves itself (see DownloadTakeOver) by moving
// the file to its name; or why not (an unknown file, or one still being
// written). Nothing for any other address.
std::optional<ShellDownload> takeWrittenDownload(WrittenFiles& written, std::string_view origin,
                                                 std::string_view address);

}  // namespace sheetcleave::shell
