#include "app/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

namespace {

// Moves `from` to `to` unless `to` exists. Gives 0 or an errno value.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system cannot rename without replacing: a hard link fails just as
    // atomically on an existing name.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

Result<std::filesystem::path> publishDownload(const std::filesystem::path& temporary,
                                              const std::filesystem::path& folder, std::string_view fileName) {
    // Bounded so that a folder we cannot reason about ends the search.
    constexpr unsigned kMostTries = 10000;
    for (unsigned n = 0; n < kMostTries; ++n) {
        const std::filesystem::path candidate = folder / numberedFileName(fileName, n);
        const int error = moveWithoutReplacing(temporary, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) {
            return Error{"cannot save " + candidate.string() + ": " + std::strerror(error)};
        }
    }
    return Error{"cannot save " + std::string(fileName) + ": no free name in " + folder.string()};
}

}  // namespace sheetcleave
