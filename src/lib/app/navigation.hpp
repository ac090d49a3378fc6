#pragma once

#include <string_view>

namespace sheetcleave {

// Whether the web view may load an address in place of the page.
enum class NavigationVerdict { Allow, Refuse };

// The page lives on the application origin, so only addresses on that origin
// and blob: addresses the page made there (what a download link points at) may
// load. Everything else is refused, among it a file dropped on the window,
// which the web view would otherwise open in place of the page.
NavigationVerdict decideNavigation(std::string_view address, std::string_view appOrigin);

// What to do with a request for a new window (a link with target "_blank").
enum class NewWindowVerdict { OpenInBrowser, Ignore };

// http(s) addresses open in the user's default browser, and only when the user
// clicked for it; no other address, and nothing a script asks for on its own,
// leaves the window.
NewWindowVerdict decideNewWindow(std::string_view address, bool userGesture);

}  // namespace sheetcleave
