#pragma once

#include <filesystem>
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

}  // namespace sheetcleave::platform
