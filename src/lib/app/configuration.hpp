#pragma once

#include <array>
#include <string_view>

#include "app/version.hpp"

namespace sheetcleave {

// The one window of the program. Sizes are logical pixels: the toolkit
// multiplies them by the monitor's scale factor. Every key here is read by the
// shell; what the program leaves to the toolkit's default (maximizing and
// minimizing, full screen, zoom keys, drops into the page) has no key.
struct WindowConfig {
    std::string_view title;
    int width;
    int height;
    int minWidth;
    int minHeight;
    bool center;
    bool resizable;
    bool closable;
    bool decorations;
    bool visible;
    bool focus;
};

// Everything the program is configured with. It is fixed when the executable
// is built: no configuration file, environment variable or command-line
// argument changes it.
struct AppConfig {
    std::string_view productName;
    std::string_view version;
    // Reverse-domain identifier; names the web view's data and cache folders,
    // the program's window class, which the desktop entry and the installed
    // icon match, and its name on the session bus. A development build has an
    // id of its own (the installed one with ".Devel").
    std::string_view identifier;
    WindowConfig window;  // the program's one window
    // Scheme and host the page is served from, no path and no final "/". The
    // web view opens the origin's root, which serves the page document.
    std::string_view appOrigin;
};

inline constexpr AppConfig kBuiltInConfiguration{
    .productName = "sheetcleave",
    .version = kVersion,
    .identifier = kApplicationId,
    .window =
        {
            .title = "Cleavio",
            .width = 800,
            .height = 600,
            .minWidth = 375,
            .minHeight = 500,
            .center = true,
            .resizable = true,
            .closable = true,
            .decorations = true,
            .visible = true,
            .focus = true,
        },
    .appOrigin = "sheetcleave://localhost",
};

#ifdef SHEETCLEAVE_DEV_SERVER
// Builds configured for live page work (-DSHEETCLEAVE_DEV_SERVER=ON) load the
// page from `npm run dev` here instead of the asset table. Other builds do not
// hold the address at all.
inline constexpr std::string_view kDevServerUrl = "http://localhost:4000/";
#endif

// The scheme part of the application origin ("sheetcleave").
std::string_view appScheme(const AppConfig& config);

// Major, minor and patch of a "major.minor.patch" version; missing or
// unreadable parts are 0.
std::array<unsigned, 3> versionNumbers(std::string_view version);

}  // namespace sheetcleave
