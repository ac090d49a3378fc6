#pragma once

#include <array>
#include <string_view>

namespace sheetcleave {

// The one window of the program. Sizes are logical pixels: the toolkit
// multiplies them by the monitor's scale factor. Only the keys that change
// something on some platform are listed; unset keys (maximum size, fixed
// position, theme, user agent, ...) are simply absent.
struct WindowConfig {
    std::string_view label;
    // The page entry. It names the page document itself, so the web view opens
    // the root of the application origin, which serves that document.
    std::string_view url;
    std::string_view title;
    int width;
    int height;
    int minWidth;
    int minHeight;
    bool center;
    bool resizable;
    bool maximizable;
    bool minimizable;
    bool closable;
    bool decorations;
    bool visible;
    bool focus;
    bool fullscreen;
    bool maximized;
    bool dragDropEnabled;
    bool zoomHotkeysEnabled;
    bool incognito;
};

// Everything the program is configured with. It is fixed when the executable
// is built: no configuration file, environment variable or command-line
// argument changes it.
struct AppConfig {
    std::string_view productName;
    std::string_view version;
    // Reverse-domain identifier; names the web view's data and cache folders,
    // the desktop entry and the installed icon.
    std::string_view identifier;
    std::string_view description;
    std::string_view authors;
    WindowConfig window;  // the window list has exactly this one entry
    // Scheme and host the page is served from, no path and no final "/".
    std::string_view appOrigin;
    // Development builds configured for live page work load the page from here
    // instead of the asset table; no other build ever contacts it.
    std::string_view devServerUrl;
    // Build-time sources only: the page folder of the asset table and the icon
    // files, relative to the repository's src/ folder.
    std::string_view frontendDist;
    std::array<std::string_view, 5> iconFiles;
};

inline constexpr AppConfig kBuiltInConfiguration{
    .productName = "sheetcleave",
    .version = "0.1.0",
    .identifier = "org.sheetcleave.Sheetcleave",
    .description = "Crops A3 PDF sheets into A4 halves",
    .authors = "you",
    .window =
        {
            .label = "main",
            .url = "index.html",
            .title = "Cleavio",
            .width = 800,
            .height = 600,
            .minWidth = 375,
            .minHeight = 500,
            .center = true,
            .resizable = true,
            .maximizable = true,
            .minimizable = true,
            .closable = true,
            .decorations = true,
            .visible = true,
            .focus = true,
            .fullscreen = false,
            .maximized = false,
            .dragDropEnabled = true,
            .zoomHotkeysEnabled = false,
            .incognito = false,
        },
    .appOrigin = "sheetcleave://localhost",
    .devServerUrl = "http://localhost:4000/",
    .frontendDist = "../build",
    .iconFiles = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                  "icons/icon.ico"},
};

// The scheme part of the application origin ("sheetcleave").
std::string_view appScheme(const AppConfig& config);

// Major, minor and patch of a "major.minor.patch" version; missing or
// unreadable parts are 0.
std::array<unsigned, 3> versionNumbers(std::string_view version);

}  // namespace sheetcleave
