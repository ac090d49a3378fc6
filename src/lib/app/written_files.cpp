/*
 * Keeps the table of files being written and does the disk work behind it. A request path is
 * parsed into an id and name, create makes an empty file, and each piece goes through beginAppend,
 * appendToWritten and endAppend, of which only the middle one leaves the table alone. The
 * `appending` flag guards an entry in between: take and find refuse it, create passes over it when
 * making room, and drop only marks it.
 */
#include "app/written_files.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/downloads.hpp"
#include "assets/request_path.hpp"

namespace sheetcleave {

std::optional<WrittenTarget> parseWrittenTarget(std::string_view path) {
    if (path == kWrittenPath) return WrittenTarget{};
    // The size is tested before the character after the prefix is read; that character must be a
    // slash, so "/writtenx" is no match.
    if (!path.starts_with(kWrittenPath) || path.size() <= kWrittenPath.size() || path[kWrittenPath.size()] != '/') {
        return std::nullopt;
    }
    path.remove_prefix(kWrittenPath.size() + 1);
    const auto slash = path.find('/');
    // Without a second slash, substr takes all that is left: "/written/ab" gives the id "ab" and
    // no name.
    const std::string_view id = path.substr(0, slash);
    if (id.empty()) return std::nullopt;
    if (slash == std::string_view::npos) return WrittenTarget{std::string(id), std::nullopt};
    const std::string_view name = path.substr(slash + 1);
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    return WrittenTarget{std::string(id), percentDecode(name)};
}

Result<std::uint64_t> appendToWritten(const std::filesystem::path& path, std::uint64_t size,
                                      std::span<const std::uint8_t> bytes) {
    // Subtracting keeps the sum from overflowing, and relies on `size` being within the limit.
    // With 10 bytes left, a piece of 10 is taken and one of 11 refused.
    if (bytes.size() > kMaxWrittenBytes - size) {
        return Error{"the file would be larger than " + std::to_string(kMaxWrittenBytes >> 20) + " MiB"};
    }
    std::ofstream file(path, std::ios::binary | std::ios::app);
    if (!file) return Error{"the file being written cannot be opened"};
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so a full disk may show only now; the state is checked
    // afterwards for that reason.
    file.close();
    if (!file) return Error{"the file being written cannot take more (is the disk full?)"};
    return size + bytes.size();
}

WrittenFiles::WrittenFiles(std::filesystem::path folder, std::function<std::string()> newId)
    : folder_(std::move(folder)), newId_(std::move(newId)) {}

WrittenFiles::~WrittenFiles() {
    for (auto& [id, file] : files_) {
        // The overload with an error code is used because a throw from a destructor would end the
        // process.
        std::error_code ignored;
        std::filesystem::remove(file.path, ignored);
    }
}

Result<std::string> WrittenFiles::create() {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return Error{error.message()};
    // The page writes one file at a time; older ones are saves it gave up.
    while (files_.size() >= kMaxWrittenFiles) {
        auto oldest = files_.end();
        for (auto file = files_.begin(); file != files_.end(); ++file) {
            // Picks the lowest `made` among files not being appended to, with end() standing for
            // none found yet. If files 1 to 4 exist and 1 is being appended to, 2 goes.
            if (!file->second.appending && (oldest == files_.end() || file->second.made < oldest->second.made)) {
                oldest = file;
            }
        }
        if (oldest == files_.end()) return Error{"too many files are being written"};
        remove(oldest);
    }
    std::string id = newId_();
    const std::filesystem::path path = folder_ / pathOfUtf8(".sheetcleave-written-" + id);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        // Read at once, before another call can overwrite errno.
        const int code = errno;
        return Error{std::generic_category().message(code)};
    }
    files_.emplace(id, File{path, 0, ++made_, false, false});
    return id;
}

Result<WrittenFiles::Append> WrittenFiles::beginAppend(std::string_view id) {
    const auto file = files_.find(id);
    if (file == files_.end()) return Error{"no such file is being written"};
    if (file->second.appending) return Error{"a piece is being written to the file already"};
    file->second.appending = true;
    // Path and size are copied out, so the append can run on another thread without touching the
    // table.
    return Append{file->second.path, file->second.size};
}

void WrittenFiles::endAppend(std::string_view id, const Result<std::uint64_t>& outcome) {
    const auto file = files_.find(id);
    if (file == files_.end()) return;
    file->second.appending = false;
    // A drop that came during the append is carried out here, even if the append succeeded.
    if (file->second.dropped || !outcome) {
        remove(file);
        return;
    }
    file->second.size = outcome.value();
}

std::optional<std::filesystem::path> WrittenFiles::take(std::string_view id) {
    const auto file = files_.find(id);
    if (file == files_.end() || file->second.appending) return std::nullopt;
    std::filesystem::path path = std::move(file->second.path);
    // With the entry gone, the destructor no longer removes the file, which now belongs to the
    // caller.
    files_.erase(file);
    return path;
}

std::optional<std::filesystem::path> WrittenFiles::find(std::string_view id) const {
    const auto file = files_.find(id);
    if (file == files_.end() || file->second.appending) return std::nullopt;
    return file->second.path;
}

void WrittenFiles::drop(std::string_view id) {
    const auto file = files_.find(id);
    if (file == files_.end()) return;
    if (file->second.appending) {
        file->second.dropped = true;
        return;
    }
    remove(file);
}

// Forgets the entry even when the file cannot be deleted. The iterator is invalid afterwards, so
// callers must not use it again.
void WrittenFiles::remove(std::map<std::string, File, std::less<>>::iterator file) {
    std::error_code ignored;
    std::filesystem::remove(file->second.path, ignored);
    files_.erase(file);
}

}  // namespace sheetcleave
