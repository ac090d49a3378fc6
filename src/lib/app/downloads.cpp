/*
 * Takes a download from the name a page suggests to a file in a folder, and then to the JSON that
 * tells how it ended. downloadFileName cuts the suggestion down to one name, publishDownload tries
 * the numberedFileName sequence until a move succeeds, and downloadEndedJson turns the outcome
 * into text. No state is kept between calls.
 */
#include "app/downloads.hpp"

#include <system_error>

#include "app/handed_files.hpp"
#include "platform/files.hpp"

namespace sheetcleave {

std::filesystem::path pathOfUtf8(std::string_view text) {
    // The char8_t string is what makes the path constructor read the bytes as UTF-8; a plain
    // std::string would be read in the system's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string downloadFileName(std::string_view suggested) {
    const auto separator = suggested.find_last_of("/\\");
    const std::string_view last = separator == std::string_view::npos ? suggested : suggested.substr(separator + 1);
    // Tested after the cut, so "dir/.." is caught as well as "..".
    if (last == "." || last == "..") return "download";
    std::string name = platform::safeFileName(last);
    return name.empty() ? "download" : name;
}

std::string numberedFileName(std::string_view name, unsigned n) {
    if (n == 0) return std::string(name);
    const auto dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = hasExtension ? name.substr(0, dot) : name;
    const std::string_view extension = hasExtension ? name.substr(dot) : std::string_view{};
    return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(extension);
}

Result<std::filesystem::path> publishDownload(const std::filesystem::path& temporary,
                                              const std::filesystem::path& folder, std::string_view fileName) {
    // Bounded so that a folder we cannot reason about ends the search.
    constexpr unsigned kMostTries = 10000;
    for (unsigned n = 0; n < kMostTries; ++n) {
        const std::filesystem::path candidate = folder / pathOfUtf8(numberedFileName(fileName, n));
        // A taken name is learned from the move itself: file_exists leads to the next number, and
        // any other error ends the search at once.
        const std::error_code error = platform::moveWithoutReplacing(temporary, candidate);
        if (!error) return candidate;
        if (error != std::errc::file_exists) return Error{"cannot move the finished file to " + utf8Of(candidate) + ": " + error.message()};
    }
    return Error{"no free name for it in " + utf8Of(folder)};
}

std::string downloadEndedJson(const DownloadOutcome& outcome) {
    const std::string told = outcome.saved ? ",\"saved\":" + jsonString(utf8Of(outcome.saved.value().filename()))
                                           : ",\"failure\":" + jsonString(outcome.saved.error().message);
    return "{\"address\":" + jsonString(outcome.address) + told + "}";
}

}  // namespace sheetcleave
