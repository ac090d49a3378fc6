#include "app/configuration.hpp"

#include <gtest/gtest.h>

namespace sheetcleave {
namespace {

// The values other parts rely on: the page's origin, the window the tests
// measure, and the names of the data folders and desktop files.
TEST(BuiltInConfiguration, HoldsTheDocumentedValues) {
    const AppConfig& c = kBuiltInConfiguration;
    EXPECT_EQ(c.productName, "sheetcleave");
    EXPECT_EQ(c.version, "0.1.0");
    EXPECT_EQ(c.identifier, "org.sheetcleave.Sheetcleave");
    EXPECT_EQ(c.appOrigin, "sheetcleave://localhost");
    EXPECT_EQ(appScheme(c), "sheetcleave");
    EXPECT_EQ(c.devServerUrl, "http://localhost:4000/");
    EXPECT_EQ(c.iconFiles[0], "icons/32x32.png");

    const WindowConfig& w = c.window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Cleavio");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ((std::array{w.width, w.height, w.minWidth, w.minHeight}), (std::array{800, 600, 375, 500}));
    EXPECT_TRUE(w.center && w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations &&
                w.visible && w.focus && w.dragDropEnabled);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.zoomHotkeysEnabled || w.incognito);
}

TEST(VersionNumbers, ReadsMajorMinorPatch) {
    EXPECT_EQ(versionNumbers(kBuiltInConfiguration.version), (std::array<unsigned, 3>{0, 1, 0}));
    EXPECT_EQ(versionNumbers("2.10.33"), (std::array<unsigned, 3>{2, 10, 33}));
    EXPECT_EQ(versionNumbers("3.1"), (std::array<unsigned, 3>{3, 1, 0}));
    EXPECT_EQ(versionNumbers("3.x.1"), (std::array<unsigned, 3>{3, 0, 0}));
    EXPECT_EQ(versionNumbers(""), (std::array<unsigned, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace sheetcleave
