#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/result.hpp"

namespace sheetcleave {

// Names are UTF-8 throughout (the web view gives them so); paths are made from
// them and told in UTF-8 with these, never through the system's narrow
// encoding, which on Windows is a code page.
std::filesystem::path pathOfUtf8(std::string_view text);
std::string utf8Of(const std::filesystem::path& path);

// The file name a download is saved under, from the name the page suggested.
// The page names only a file, never a folder, so anything up to the last "/"
// or "\" is dropped: a suggestion like "../../.profile" or "..\..\x" must
// not leave the downloads folder. What is left is made a name this system
// keeps as a file of the folder (platform::safeFileName). A suggestion with no
// usable name left ("", ".", "..") becomes "download".
std::string downloadFileName(std::string_view suggested);

// The n-th name tried for a download when earlier ones exist: n = 0 is the name
// itself, then "report (1).pdf", "report (2).pdf", ... The number goes before
// the last extension; a leading dot (".config") does not start an extension.
std::string numberedFileName(std::string_view name, unsigned n);

// Moves a finished download from its temporary file in `folder` to the first
// free name of the numberedFileName sequence there, without ever replacing an
// existing file (the check and the move are one atomic step, so two downloads
// finishing together cannot take the same name). Gives the path it was saved as.
// On failure the temporary file is left for the caller to remove.
Result<std::filesystem::path> publishDownload(const std::filesystem::path& temporary,
                                              const std::filesystem::path& folder, std::string_view fileName);

// How one download ended. A shell tells each download's outcome exactly once,
// to one place, so that neither a saved file nor a failure goes unreported.
struct DownloadOutcome {
    std::string fileName;          // the name it was to be saved under (downloadFileName)
    std::filesystem::path folder;  // the folder it was to be saved in
    // The path it was saved as (a numbered name when the name was taken), or
    // why nothing was saved. No partial or temporary file is left in either case.
    Result<std::filesystem::path> saved;
    // The address the page downloaded, by which it knows which download this was.
    std::string address = {};
};

// What the page is told of a download's end, so that its row names the file
// on disk: {"address":"…","saved":"scan_A4 (1).pdf"} with the name it was
// saved under, or {"address":"…","failure":"why"}.
std::string downloadEndedJson(const DownloadOutcome& outcome);

}  // namespace sheetcleave
