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

}  // namespace
}  // namespace sheetcleave
