#include "app/configuration.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sheetcleave {
namespace {

// The values other parts rely on: the test driver's browser name, the page's
// origin and the window the desktop tests measure.
TEST(BuiltInConfiguration, HoldsTheValuesOtherPartsRelyOn) {
    const AppConfig& c = kBuiltInConfiguration;
    EXPECT_EQ(c.productName, "sheetcleave");
    EXPECT_TRUE(c.identifier == "org.sheetcleave.sheetcleave" || c.identifier == "org.sheetcleave.sheetcleave.Devel")
        << c.identifier;
    EXPECT_EQ(c.appOrigin, "sheetcleave://localhost");
    EXPECT_EQ(appScheme(c), "sheetcleave");

    const WindowConfig& w = c.window;
    EXPECT_EQ(w.title, "Cleavio");
    EXPECT_EQ((std::array{w.width, w.height, w.minWidth, w.minHeight}), (std::array{800, 600, 375, 500}));
    EXPECT_TRUE(w.center && w.resizable && w.closable && w.decorations && w.visible && w.focus);
}

TEST(VersionNumbers, ReadsMajorMinorPatch) {
    // The program's own version is a whole major.minor.patch.
    EXPECT_EQ(kBuiltInConfiguration.version, kVersion);
    const auto own = versionNumbers(kVersion);
    EXPECT_EQ(std::to_string(own[0]) + "." + std::to_string(own[1]) + "." + std::to_string(own[2]), kVersion);
    EXPECT_EQ(versionNumbers("2.10.33"), (std::array<unsigned, 3>{2, 10, 33}));
    EXPECT_EQ(versionNumbers("3.1"), (std::array<unsigned, 3>{3, 1, 0}));
    EXPECT_EQ(versionNumbers("3.x.1"), (std::array<unsigned, 3>{3, 0, 0}));
    EXPECT_EQ(versionNumbers(""), (std::array<unsigned, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace sheetcleave
