/*
 * Copies a file and a tail into a new file through Win32 handles, and reads the size and time that
 * identify a source. copyToNewFile compares the source with the expected state before and after
 * the copy, both times through the one open handle, so a change in between is noticed. Reads and
 * writes move each handle's own file pointer, so the order of the calls alone decides where the
 * bytes land.
 */
#include <windows.h>

#include <memory>

#include "platform/file_copy.hpp"

namespace sheetcleave::platform {
namespace {

std::error_code lastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// Closes a handle when the copy ends, however it ends.
struct Handle {
    // Must not be copied: both copies would close the same handle.
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// FILETIME counts 100 ns steps since 1601.
constexpr std::int64_t kEpochDifferenceMicros = 11644473600LL * 1000000;

bool stateOf(HANDLE file, FileState& state) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    const auto written = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
    state.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Tenths of a microsecond become microseconds, then the start moves to 1970:
    // 116444736000000000 gives 11644473600000000, less the same number, 0.
    state.modifiedMicros = static_cast<std::int64_t>(written / 10) - kEpochDifferenceMicros;
    return true;
}

// Sharing everything lets other programs write, rename or delete the file during the copy; the
// second state check is there for that.
HANDLE openToRead(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::error_code writeAll(HANDLE file, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit length, so larger sizes go in steps of 1 GiB.
        const DWORD chunk = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr)) return lastError();
        bytes += written;
        size -= written;
    }
    return {};
}

// The plain way: the file's bytes read and written through a buffer.
std::error_code readAndWrite(HANDLE in, HANDLE out, std::uint64_t size) {
    constexpr DWORD kBuffer = DWORD{1} << 20;
    const auto buffer = std::make_unique<std::uint8_t[]>(kBuffer);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(in, buffer.get(), kBuffer, &got, nullptr)) return lastError();
        if (got == 0) return {};  // shrunk: the check after the copy says so
        if (std::error_code error = writeAll(out, buffer.get(), got)) return error;
        // A source that has grown can give more than was left, say 150 bytes for 100; stopping at
        // zero keeps the unsigned count from wrapping.
        size -= got < size ? got : size;
    }
    return {};
}

}  // namespace

std::error_code fileStateOf(const std::filesystem::path& path, FileState& state) noexcept {
    Handle file{openToRead(path)};
    // The error is read before `file` is destroyed, so closing the handle cannot overwrite it.
    if (file.handle == INVALID_HANDLE_VALUE || !stateOf(file.handle, state)) return lastError();
    return {};
}

// Windows has block cloning only on ReFS; every file here takes the plain way.
CopyResult copyToNewFile(const std::filesystem::path& source, const FileState& expected,
                         std::span<const std::uint8_t> tail, const std::filesystem::path& target,
                         CopyWay) noexcept {
    CopyResult result;
    Handle in{openToRead(source)};
    FileState before;
    if (in.handle == INVALID_HANDLE_VALUE || !stateOf(in.handle, before) || !(before == expected)) {
        result.changed = true;
        return result;
    }
    Handle out{CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
    // Returns without deleting: CREATE_NEW also fails on an existing file, which is not ours to
    // remove.
    if (out.handle == INVALID_HANDLE_VALUE) {
        result.error = lastError();
        return result;
    }
    result.error = readAndWrite(in.handle, out.handle, expected.size);
    if (!result.error) result.error = writeAll(out.handle, tail.data(), tail.size());
    FileState after;
    if (!result.error && (!stateOf(in.handle, after) || !(after == expected))) result.changed = true;
    // The target was opened with no sharing, so it must be closed before DeleteFileW can remove
    // it. Resetting the handle keeps the destructor from closing it twice.
    CloseHandle(out.handle);
    out.handle = INVALID_HANDLE_VALUE;
    if (!result.ok()) DeleteFileW(target.c_str());
    return result;
}

}  // namespace sheetcleave::platform
