#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "app/downloads.hpp"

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
    // Saved: the folder the file is in, which the message offers to open.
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

// The message when the folder of a saved file cannot be opened.
DownloadMessage folderNotOpenedMessage(const std::filesystem::path& folder, const std::filesystem::path& home,
                                       const std::string& reason);

}  // namespace sheetcleave
