#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "app/downloads.hpp"

namespace sheetcleave::shell {

// Where a download's outcome goes; called on the main thread, once per download.
using DownloadReport = std::function<void(const DownloadOutcome&)>;

// Takes over the downloads of `context` from WebKitGTK's default, which saves
// under the suggested name and replaces a file of that name. Instead each
// download is written to a hidden temporary file in the user's downloads
// folder (made when missing) and moved to the first free name ("name (1).pdf",
// ...) only once it is complete, so an earlier file is never replaced and an
// unfinished or failed download never sits under the final name.
//
// Every download, saved or not, ends in one call of `report`; the context
// keeps its own copy of it.
void handleDownloads(WebKitWebContext* context, DownloadReport report);

}  // namespace sheetcleave::shell
