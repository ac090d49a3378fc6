#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

#include "app/handed_files.hpp"
#include "assets/request_handler.hpp"
#include "shell/download_handling.hpp"

namespace sheetcleave::shell {

// The routes of a handed file's updates (see app/handed_files.hpp): an update
// posted to be kept, and the file with the update after it, downloaded once.
void answerUpdate(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target);
void answerDownload(WebKitURISchemeRequest* request, HandedFiles& handed, const HandedTarget& target);

// The answer for a handed file that changed on disk since it was handed.
AssetResponse fileChangedAnswer();

// A download of a handed file with its update (an <a download> of
// /handed/<id>/download/<update id>?name=<suggested name> on `origin`), which
// the shell saves itself (see DownloadTakeOver): a copy of the file on disk
// with the update after it, or why not (changed on disk). Nothing for any
// other address; an unknown or already served update fails.
std::optional<ShellDownload> takeHandedDownload(HandedFiles& handed, std::string_view origin,
                                                std::string_view address);

}  // namespace sheetcleave::shell
