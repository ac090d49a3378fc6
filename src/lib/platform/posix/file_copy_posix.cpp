#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/file_copy.hpp"

namespace sheetcleave::platform {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

FileState stateOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000 + status.st_mtim.tv_nsec / 1000};
}

// Closes a descriptor when the copy ends, however it ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Writes all of `bytes` at `offset`.
std::error_code writeAll(int fd, const std::uint8_t* bytes, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return {};
}

// Copies bytes [from, size) of `in` to the same place in `out` through a buffer.
std::error_code readAndWrite(int in, int out, off_t from, off_t size) {
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    const auto buffer = std::make_unique<std::uint8_t[]>(kBuffer);
    while (from < size) {
        const ssize_t got = pread(in, buffer.get(), kBuffer, from);
        if (got < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        // The file shrank under us: the check after the copy says so.
        if (got == 0) return {};
        if (std::error_code error = writeAll(out, buffer.get(), static_cast<std::size_t>(got), from)) return error;
        from += got;
    }
    return {};
}

// The kernel's copy of the first `size` bytes; where it cannot copy between
// these files at all (another kind of file system, an old kernel) the rest
// goes through readAndWrite, and `way` says so.
std::error_code kernelCopy(int in, int out, off_t size, CopyWay& way) {
    off_t inAt = 0;
    off_t outAt = 0;
    while (inAt < size) {
        const ssize_t copied =
            copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(size - inAt), 0);
        if (copied > 0) continue;
        if (copied == 0) return {};
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
            way = CopyWay::ReadWrite;
            return readAndWrite(in, out, inAt, size);
        }
        return lastError();
    }
    return {};
}

CopyResult copy(int in, const FileState& expected, std::span<const std::uint8_t> tail, int out, CopyWay fastest) {
    CopyResult result;
    const auto size = static_cast<off_t>(expected.size);
    // A clone makes the whole file at once and costs no space until either
    // side changes; file systems without shared extents refuse it.
    if (fastest == CopyWay::Clone && ioctl(out, FICLONE, in) == 0) {
        result.way = CopyWay::Clone;
    } else if (fastest != CopyWay::ReadWrite) {
        result.way = CopyWay::Kernel;
        result.error = kernelCopy(in, out, size, result.way);
    } else {
        result.error = readAndWrite(in, out, 0, size);
    }
    if (!result.error) result.error = writeAll(out, tail.data(), tail.size(), size);
    if (result.error) return result;
    struct stat after {};
    if (fstat(in, &after) != 0 || !(stateOf(after) == expected)) result.changed = true;
    return result;
}

}  // namespace

std::error_code fileStateOf(const std::filesystem::path& path, FileState& state) noexcept {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return lastError();
    state = stateOf(status);
    return {};
}

CopyResult copyToNewFile(const std::filesystem::path& source, const FileState& expected,
                         std::span<const std::uint8_t> tail, const std::filesystem::path& target,
                         CopyWay fastest) noexcept {
    CopyResult result;
    Descriptor in{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat before {};
    if (in.fd < 0 || fstat(in.fd, &before) != 0 || !(stateOf(before) == expected)) {
        result.changed = true;
        return result;
    }
    // 0666 as any program makes a new file: the umask takes away what the user wants taken.
    Descriptor out{open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (out.fd < 0) {
        result.error = lastError();
        return result;
    }
    result = copy(in.fd, expected, tail, out.fd, fastest);
    const int closed = close(out.fd);
    out.fd = -1;
    // Some file systems (NFS) tell a failed write only at close.
    if (closed != 0 && result.ok()) result.error = lastError();
    if (!result.ok()) unlink(target.c_str());
    return result;
}

}  // namespace sheetcleave::platform
