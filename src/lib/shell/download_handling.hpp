#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/downloads.hpp"
#include "platform/file_copy.hpp"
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
// A download the shell makes itself: a copy of a file it holds followed by
// the page's update to it, or a file written already (see
// app/written_files.hpp), which lies in the downloads folder and is only moved
// to its name; or why there is none. The copy is the kernel's
// (platform/file_copy.hpp), made off the main thread into a hidden file of the
// downloads folder, and refused when the file changed since it was handed.
struct FileCopy {
    std::filesystem::path source;
    platform::FileState state;
    std::vector<std::uint8_t> update;
};
struct ShellDownload {
    std::optional<FileCopy> copy;
    std::filesystem::path written;
    std::string suggestedName;
    std::optional<std::string> failure;
};
// Gives the shell's own download for a download's address, or nothing to leave
// it to WebKit. WebKitGTK's network process cannot download an address of the
// application's custom scheme ("The URL can't be shown"), so such downloads
// are cancelled there and saved by the shell on the same road.
using DownloadTakeOver = std::function<std::optional<ShellDownload>(const std::string& address)>;

// Tells the page in `view` how a download ended (the event its workflow
// waits for, with app/downloads.hpp's downloadEndedJson), so that its rows
// name the files on disk.
void tellPageOfDownload(WebKitWebView* view, const DownloadOutcome& outcome);

// The user's downloads folder (XDG), or the home folder when none is set.
std::filesystem::path downloadsFolder();

// Every download, saved or not, ends in one call of `report`; the context
// keeps its own copy of it and of `takeOver`.
void handleDownloads(WebKitWebContext* context, DownloadReport report, DownloadTakeOver takeOver = {});

}  // namespace sheetcleave::shell
