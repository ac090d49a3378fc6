#include "app/downloads.hpp"

#include <system_error>

#include "platform/files.hpp"

namespace sheetcleave {

std::string downloadFileName(std::string_view suggested) {
    const auto slash = suggested.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "download";
    return std::string(name);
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
        const std::filesystem::path candidate = folder / numberedFileName(fileName, n);
        const std::error_code error = platform::moveWithoutReplacing(temporary, candidate);
        if (!error) return candidate;
        if (error != std::errc::file_exists) return Error{"cannot save " + candidate.string() + ": " + error.message()};
    }
    return Error{"cannot save " + std::string(fileName) + ": no free name in " + folder.string()};
}

}  // namespace sheetcleave
