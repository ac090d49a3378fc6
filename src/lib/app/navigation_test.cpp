/*
 * Checks both navigation decisions as pure functions, with neither a window nor a web view. Page
 * loads are a table of addresses and expected verdicts run against one fixed origin, and new
 * windows are checked by direct calls that vary address and gesture.
 */
#include "app/navigation.hpp"

#include <gtest/gtest.h>

namespace sheetcleave {
namespace {

// Kept without a trailing slash, because the check looks at the character right after the origin.
// With a slash here, the rest of the asset row would begin with 'a' and be refused.
constexpr std::string_view kOrigin = "sheetcleave://localhost";

struct NavigationCase {
    // Becomes the suffix of the generated test's name, so it has to be unique in the table and
    // hold letters, digits and underscores only.
    const char* name;
    const char* address;
    NavigationVerdict expected;
};

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, StaysOnTheApplicationOrigin) {
    EXPECT_EQ(decideNavigation(GetParam().address, kOrigin), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Policy, Navigation,
    ::testing::Values(
        NavigationCase{"root", "sheetcleave://localhost/", NavigationVerdict::Allow},
        NavigationCase{"origin_without_slash", "sheetcleave://localhost", NavigationVerdict::Allow},
        NavigationCase{"asset", "sheetcleave://localhost/assets/index.js?v=2", NavigationVerdict::Allow},
        NavigationCase{"blob_of_the_page", "blob:sheetcleave://localhost/0d9c-41", NavigationVerdict::Allow},
        NavigationCase{"dropped_file", "file:///home/user/scan.pdf", NavigationVerdict::Refuse},
        NavigationCase{"other_host_same_prefix", "sheetcleave://localhost.example/", NavigationVerdict::Refuse},
        NavigationCase{"web", "https://example.org/", NavigationVerdict::Refuse},
        NavigationCase{"blob_of_another_origin", "blob:https://example.org/0d9c", NavigationVerdict::Refuse},
        NavigationCase{"data", "data:text/html,<p>hi</p>", NavigationVerdict::Refuse},
        NavigationCase{"about_blank", "about:blank", NavigationVerdict::Refuse}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(NewWindow, OpensOnlyWebAddressesTheUserClicked) {
    EXPECT_EQ(decideNewWindow("https://example.org/help", true), NewWindowVerdict::OpenInBrowser);
    EXPECT_EQ(decideNewWindow("http://example.org/", true), NewWindowVerdict::OpenInBrowser);
    // The same address as in the first check, so only the missing gesture can change the verdict.
    EXPECT_EQ(decideNewWindow("https://example.org/help", false), NewWindowVerdict::Ignore);
    EXPECT_EQ(decideNewWindow("file:///etc/passwd", true), NewWindowVerdict::Ignore);
    // A click is not enough: the application's own scheme is not http(s).
    EXPECT_EQ(decideNewWindow("sheetcleave://localhost/", true), NewWindowVerdict::Ignore);
    EXPECT_EQ(decideNewWindow("javascript:alert(1)", true), NewWindowVerdict::Ignore);
}

}  // namespace
}  // namespace sheetcleave
