#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/downloads.hpp"
#include "protocol/strings.hpp"

namespace sheetcleave {

// What the window tells about one ended download: a small message in the
// window itself, never a dialog.
struct DownloadMessage {
    enum class Kind {
        Saved,   // offers to open the folder and leaves on its own
        Failed,  // stays until the user dismisses it
    };
    Kind kind;
    std::string text;
    // The folder of the (last) saved file, which the message offers to open;
    // empty when nothing was saved.
    std::filesystem::path folder;
};

// How long a message about a saved file stays before it leaves on its own.
inline constexpr std::chrono::seconds kSavedMessageTime{6};

// A folder as the user reads it: a folder inside `home` starts with "~"
// ("~/Downloads"), any other is its full path. An empty `home` (a system
// without that convention) always gives the full path. UTF-8, with the
// system's own separators.
std::string folderForDisplay(const std::filesystem::path& folder, const std::filesystem::path& home);

// "Saved scan_A4 (2).pdf in ~/Downloads", naming the file as it was saved (a
// numbered name when the name was taken), or "Could not save scan_A4.pdf:
// <reason>".
DownloadMessage downloadMessage(const DownloadOutcome& outcome, const std::filesystem::path& home);

// What one message tells: every download that ended while it showed (a stack
// of files saved together is one message, not one each), and what else went
// wrong meanwhile (a folder that could not be opened), each as its own text.
struct DownloadNews {
    std::vector<DownloadOutcome> downloads;
    std::vector<std::string> problems;
};

// The one message for `news`: what failed first, since that needs the user,
// then what was saved. Failures of one reason share it ("Could not save a.pdf
// and b.pdf: <reason>"); several saved files are counted ("Saved 10 files in
// ~/Downloads"), one is named as it was saved. A Failed message when anything
// failed (it stays until dismissed); its folder is the last saved file's, empty
// when none was saved (then it offers no folder).
DownloadMessage downloadMessage(const DownloadNews& news, const std::filesystem::path& home);

// Where the page tells the shell of a save that failed before any download
// started (the file changed on disk, the library could not write it, the
// pieces of a file written whole were refused), so that every failure to save
// is told in the same bar and words as a download that failed:
// POST /save-failed?name=<the name it was to be saved under>&reason=<why>.
inline constexpr std::string_view kSaveFailedPath = protocol::kSaveFailedRoute;

// The outcome a request to kSaveFailedPath tells, from its query ("?name=...
// &reason=..."), to be saved in `folder`: the name made a download's name
// (downloadFileName), the reason read as UTF-8 and cut to kMostReasonBytes.
// Nothing without a name.
std::optional<DownloadOutcome> failedSaveOf(std::string_view query, const std::filesystem::path& folder);
inline constexpr std::size_t kMostReasonBytes = 400;

// The message when the folder of a saved file cannot be opened.
DownloadMessage folderNotOpenedMessage(const std::filesystem::path& folder, const std::filesystem::path& home,
                                       const std::string& reason);

}  // namespace sheetcleave
