#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace sheetcleave::platform {

// Moves the file `from` to `to` unless something already has the name `to`;
// never replaces an existing file. The check and the move are one atomic step,
// so two processes (or threads) moving to the same name cannot both succeed.
// Both paths must be in the same folder or at least on the same volume.
//
// Gives no error on success. When `to` exists, gives an error equal to
// std::errc::file_exists (the caller tries another name on exactly that);
// otherwise the system's reason. On failure `from` is left where it was.
std::error_code moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

// `name`, one path component in UTF-8 with no separator in it, made into a
// name that this system keeps as a file of that folder. On POSIX systems that
// is every such name, unchanged. Windows forbids some characters in names and
// gives others a meaning ("C:name" is relative to drive C, "name:x" is a
// stream of the file "name", "NUL.pdf" is a device): there each character it
// forbids becomes "_", trailing dots and spaces (which it would drop) go, and
// a device name gets a "_" in front. The result may be empty.
std::string safeFileName(std::string_view name);

}  // namespace sheetcleave::platform
