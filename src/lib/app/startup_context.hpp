#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/configuration.hpp"
#include "assets/asset_table.hpp"

namespace sheetcleave {

// The default window icon: 32 by 32 pixels of 8-bit RGBA, alpha not
// premultiplied, rows from the top; pixel for pixel icons/32x32.png.
struct WindowIcon {
    static constexpr int kSide = 32;
    std::span<const std::uint8_t> rgba;  // kSide * kSide * 4 bytes
};

// The icon compiled into the executable (from icons/32x32.rgba).
WindowIcon defaultWindowIcon();

// What the program tells about itself; the test driver matches the name.
struct PackageInfo {
    std::string_view name;
    std::string_view version;
};

// What start-up hands to the platform shell. Everything in it is fixed when the
// executable is built and lives as long as the process; the record only refers
// to it. There is no permission set: the shell offers the page no commands.
struct StartupContext {
    const AppConfig* config = nullptr;
    const AssetTable* assets = nullptr;
    WindowIcon icon;
    PackageInfo package;
};

}  // namespace sheetcleave
