/*
 * Writes the messages the window shows after a download. Both message functions send the folder
 * they name through folderForDisplay, which compares normalised paths by their text alone and
 * never touches the disk, so links are not followed and the folder need not exist.
 */
#include "app/download_message.hpp"

namespace sheetcleave {

namespace {

// The path without "." and ".." steps and without a final separator.
std::filesystem::path normalised(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    // "/home/ana/" has an empty last component, and its parent is "/home/ana". The root also has
    // no file name but must stay whole, hence the first condition.
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

}  // namespace

std::string folderForDisplay(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::filesystem::path normal = normalised(folder);
    if (!home.empty()) {
        const std::filesystem::path relative = normal.lexically_relative(normalised(home));
        if (relative == ".") return "~";
        // Components are compared, not characters: "/home/anabel/Downloads" seen from "/home/ana"
        // is "../anabel/Downloads", so it is outside. The result is empty when no relative path
        // exists, as between an absolute and a relative one.
        if (!relative.empty() && *relative.begin() != "..") {
            return "~" + utf8Of(std::filesystem::path::string_type(1, std::filesystem::path::preferred_separator)) +
                   utf8Of(relative);
        }
    }
    return utf8Of(normal);
}

DownloadMessage downloadMessage(const DownloadOutcome& outcome, const std::filesystem::path& home) {
    if (outcome.saved) {
        const std::filesystem::path& saved = outcome.saved.value();
        return {DownloadMessage::Kind::Saved,
                "Saved " + utf8Of(saved.filename()) + " in " + folderForDisplay(saved.parent_path(), home),
                saved.parent_path()};
    }
    return {DownloadMessage::Kind::Failed, "Could not save " + outcome.fileName + ": " + outcome.saved.error().message,
            outcome.folder};
}

DownloadMessage folderNotOpenedMessage(const std::filesystem::path& folder, const std::filesystem::path& home,
                                       const std::string& reason) {
    return {DownloadMessage::Kind::Failed, "Could not open " + folderForDisplay(folder, home) + ": " + reason, folder};
}

}  // namespace sheetcleave
