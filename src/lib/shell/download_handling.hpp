#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/downloads.hpp"
#include "shell/gtk_handles.hpp"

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
// A download the shell makes itself, from a stream of its own: the body, or
// why there is none, and the name the page suggested.
// A file written already (see app/written_files.hpp) is not copied: it lies in
// the downloads folder and is moved to its name.
struct ShellDownload {
    ObjectRef<GInputStream> body;
    std::filesystem::path written;
    std::string suggestedName;
    std::optional<std::string> failure;
};
// Gives the shell's own download for a download's address, or nothing to leave
// it to WebKit. WebKitGTK's network process cannot download an address of the
// application's custom scheme ("The URL can't be shown"), so such downloads
// are cancelled there and saved by the shell on the same road.
using DownloadTakeOver = std::function<std::optional<ShellDownload>(const std::string& address)>;

// The user's downloads folder (XDG), or the home folder when none is set.
std::filesystem::path downloadsFolder();

// Every download, saved or not, ends in one call of `report`; the context
// keeps its own copy of it and of `takeOver`.
void handleDownloads(WebKitWebContext* context, DownloadReport report, DownloadTakeOver takeOver = {});

}  // namespace sheetcleave::shell
