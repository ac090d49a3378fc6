#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/files.hpp"

namespace sheetcleave::platform {

std::error_code moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) noexcept {
    // Without MOVEFILE_REPLACE_EXISTING the file system refuses an existing
    // name in the same step as the rename itself. No MOVEFILE_COPY_ALLOWED:
    // a copy to another volume would not be one atomic step.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return std::make_error_code(std::errc::file_exists);
    }
    return {static_cast<int>(error), std::system_category()};
}

namespace {

// Names that open a device in any folder, with or without an extension.
bool isDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    static constexpr std::array<std::string_view, 4> kNames{"CON", "PRN", "AUX", "NUL"};
    if (std::find(kNames.begin(), kNames.end(), upper) != kNames.end()) return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

}  // namespace

std::string safeFileName(std::string_view name) {
    constexpr std::string_view kForbidden = "<>:\"/\\|?*";
    std::string safe;
    safe.reserve(name.size() + 1);
    for (const char c : name) {
        const bool control = static_cast<unsigned char>(c) < 0x20;
        safe += control || kForbidden.find(c) != std::string_view::npos ? '_' : c;
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) safe.pop_back();
    if (isDeviceName(safe)) safe.insert(safe.begin(), '_');
    return safe;
}

}  // namespace sheetcleave::platform
