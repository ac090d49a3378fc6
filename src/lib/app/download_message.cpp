/*
 * Words the outcomes of saves as the single message the window shows. Saved paths and failures are
 * sorted into separate lists, failures are grouped by reason, and the parts are joined with
 * failures first. A save that failed on the page's side enters through failedSaveOf, which turns
 * its query into a failed DownloadOutcome, so that downloadMessage can word it like any other.
 */
#include "app/download_message.hpp"

#include <algorithm>
#include <utility>

#include "assets/request_path.hpp"
#include "protocol/strings.hpp"

namespace sheetcleave {

namespace {

// The path without "." and ".." steps and without a final separator.
std::filesystem::path normalised(const std::filesystem::path& path) {
    // Works on the text of the path alone: the folder need not exist, and symbolic links are not
    // followed.
    std::filesystem::path normal = path.lexically_normal();
    // "/home/ana/" has an empty filename, so its parent is "/home/ana". The root "/" has no
    // relative part and keeps its separator.
    if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
    return normal;
}

}  // namespace

std::string folderForDisplay(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::filesystem::path normal = normalised(folder);
    if (!home.empty()) {
        // Compares whole steps, not characters: "/home/anabel" against "/home/ana" gives
        // "../anabel", whose first step ".." marks it as outside. The result is empty when no
        // relative path exists, as between two drives, and the full path is shown.
        const std::filesystem::path relative = normal.lexically_relative(normalised(home));
        if (relative == ".") return "~";
        if (!relative.empty() && *relative.begin() != "..") {
            return "~" + utf8Of(std::filesystem::path::string_type(1, std::filesystem::path::preferred_separator)) +
                   utf8Of(relative);
        }
    }
    return utf8Of(normal);
}

DownloadMessage downloadMessage(const DownloadOutcome& outcome, const std::filesystem::path& home) {
    // One outcome is treated as news of one, so that both overloads share their wording.
    return downloadMessage(DownloadNews{.downloads = {outcome}, .problems = {}}, home);
}

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// "Saved scan_A4.pdf in ~/Downloads", "Saved 10 files in ~/Downloads", or
// with the folders listed when they differ.
std::string savedText(const std::vector<std::filesystem::path>& saved, const std::filesystem::path& home) {
    std::vector<std::string> folders;
    for (const auto& path : saved) {
        std::string folder = folderForDisplay(path.parent_path(), home);
        bool known = false;
        for (const auto& seen : folders) known = known || seen == folder;
        if (!known) folders.push_back(std::move(folder));
    }
    // Needs at least one saved path, since front() of an empty list is undefined; the caller
    // checks this.
    const std::string what = saved.size() == 1 ? utf8Of(saved.front().filename())
                                               : std::to_string(saved.size()) + " files";
    return "Saved " + what + " in " + listed(folders);
}

}  // namespace

DownloadMessage downloadMessage(const DownloadNews& news, const std::filesystem::path& home) {
    std::vector<std::filesystem::path> saved;
    // Each reason once, in the order first met, with the files it stopped.
    std::vector<std::pair<std::string, std::vector<std::string>>> failures;
    for (const DownloadOutcome& outcome : news.downloads) {
        if (outcome.saved) {
            saved.push_back(outcome.saved.value());
            continue;
        }
        const std::string& reason = outcome.saved.error().message;
        // A linear search over a list keeps the reasons in the order first met, which a sorted map
        // would lose.
        auto same = failures.begin();
        while (same != failures.end() && same->first != reason) ++same;
        if (same == failures.end()) {
            failures.push_back({reason, {outcome.fileName}});
        } else if (std::find(same->second.begin(), same->second.end(), outcome.fileName) == same->second.end()) {
            // The same file failing again for the same reason (Download pressed twice) is told once.
            same->second.push_back(outcome.fileName);
        }
    }

    std::vector<std::string> parts = news.problems;
    for (const auto& [reason, names] : failures) parts.push_back("Could not save " + listed(names) + ": " + reason);
    // Must be read before the saved text is added: until then, parts holds only problems and
    // failures.
    const bool failed = !parts.empty();
    if (!saved.empty()) parts.push_back(savedText(saved, home));
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ". ") + part;
    return {failed ? DownloadMessage::Kind::Failed : DownloadMessage::Kind::Saved, std::move(text),
            saved.empty() ? std::filesystem::path() : saved.back().parent_path()};
}

std::optional<DownloadOutcome> failedSaveOf(std::string_view query, const std::filesystem::path& folder) {
    const std::optional<std::string> name = queryParameter(query, protocol::kNameParameter);
    if (!name || name->empty()) return std::nullopt;
    // Repaired before it is measured, so the cut below steps back over well-formed characters.
    std::string reason = utf8Lossy(queryParameter(query, protocol::kReasonParameter).value_or(""));
    if (reason.size() > kMostReasonBytes) {
        // Cut at the start of a character, never inside one.
        std::size_t end = kMostReasonBytes;
        while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xC0) == 0x80) --end;
        // With 399 one-byte letters and then a two-byte character, end steps from 400 back to 399
        // and the character is dropped whole. The ellipsis adds three bytes beyond the limit.
        reason = reason.substr(0, end) + "\xE2\x80\xA6";
    }
    // A missing reason and an empty one both end here, so the message never stops after its colon.
    if (reason.empty()) reason = "the file could not be written";
    return DownloadOutcome{.fileName = downloadFileName(utf8Lossy(*name)), .folder = folder, .saved = Error{reason}};
}

DownloadMessage folderNotOpenedMessage(const std::filesystem::path& folder, const std::filesystem::path& home,
                                       const std::string& reason) {
    // Unlike a failed save with nothing saved, this failure still carries a folder.
    return {DownloadMessage::Kind::Failed, "Could not open " + folderForDisplay(folder, home) + ": " + reason, folder};
}

}  // namespace sheetcleave
