#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace sheetcleave::platform {

// What says a file is still the one it was: its size and its last
// modification, in microseconds since the Unix epoch, as the system reports
// them for the open file.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t modifiedMicros = 0;
    bool operator==(const FileState&) const = default;
};

// The state of the file at `path`; an error when it cannot be read.
std::error_code fileStateOf(const std::filesystem::path& path, FileState& state) noexcept;

// How a copy's bytes were written, from the cheapest: the file system made the
// new file share the source's extents (a clone: nothing is copied), the kernel
// copied them without passing them through the process, or the process read
// and wrote them.
enum class CopyWay { Clone, Kernel, ReadWrite };

struct CopyResult {
    // The source is not `expected` (another size or time, or gone), before or
    // after the copy; nothing is left at the target.
    bool changed = false;
    // Why the copy failed; nothing is left at the target either.
    std::error_code error;
    // The way the file's bytes were written, when it succeeded.
    CopyWay way = CopyWay::ReadWrite;
    bool ok() const { return !changed && !error; }
};

// Makes the file `target`, which must not exist (it is never replaced), holding
// the whole of the file `source` followed by `tail`, provided the source is
// `expected` when opened and still is once copied. The new file gets the
// permissions any new file gets (0666 less the umask on POSIX systems). Ways
// faster than `fastest` are not tried (tests use it to take each way); each
// way falls back to the next where the file systems do not offer it. On any
// failure the target is removed: no partial file is ever left.
CopyResult copyToNewFile(const std::filesystem::path& source, const FileState& expected,
                         std::span<const std::uint8_t> tail, const std::filesystem::path& target,
                         CopyWay fastest = CopyWay::Clone) noexcept;

}  // namespace sheetcleave::platform
