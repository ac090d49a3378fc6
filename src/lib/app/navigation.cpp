/*
 * Decides by prefix tests on the address text alone, without parsing it or keeping state, what the
 * web view may load and which new-window requests reach the browser. Both decisions are
 * case-sensitive and fall back to the refusing answer when nothing matches.
 */
#include "app/navigation.hpp"

namespace sheetcleave {

namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// True for the origin itself and for addresses below it; "sheetcleave://localhost.example"
// shares the prefix but is another host.
bool isOnOrigin(std::string_view address, std::string_view origin) {
    // An empty origin is a prefix of any address, so it is made to match none.
    if (origin.empty() || !startsWith(address, origin)) return false;
    const std::string_view rest = address.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

NavigationVerdict decideNavigation(std::string_view address, std::string_view appOrigin) {
    if (isOnOrigin(address, appOrigin)) return NavigationVerdict::Allow;
    constexpr std::string_view blob = "blob:";
    // The origin is tested again on what follows the five characters of "blob:", so a blob of
    // another origin is refused.
    if (startsWith(address, blob) && isOnOrigin(address.substr(blob.size()), appOrigin)) {
        return NavigationVerdict::Allow;
    }
    return NavigationVerdict::Refuse;
}

NewWindowVerdict decideNewWindow(std::string_view address, bool userGesture) {
    const bool web = startsWith(address, "https://") || startsWith(address, "http://");
    return web && userGesture ? NewWindowVerdict::OpenInBrowser : NewWindowVerdict::Ignore;
}

}  // namespace sheetcleave
