#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.hpp"

namespace sheetcleave::platform {

std::error_code moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    // renameat2 is Linux's; other systems would take the hard-link path below.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
    // The file system cannot rename without replacing: a hard link fails just as
    // atomically on an existing name.
    if (link(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
    unlink(from.c_str());
    return {};
}

std::string safeFileName(std::string_view name) { return std::string(name); }

}  // namespace sheetcleave::platform
