#include "app/geometry.hpp"

#include <gtest/gtest.h>

namespace sheetcleave {
namespace {

struct CentringCase {
    const char* name;
    Rect area;
    Size client;
    FrameExtents frame;
    Rect expected;
};

class Centring : public ::testing::TestWithParam<CentringCase> {};

TEST_P(Centring, PlacesTheOuterRectangleInTheMiddleOfTheArea) {
    const auto& c = GetParam();
    EXPECT_EQ(centredOuterRect(c.area, c.client, c.frame), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, Centring,
    ::testing::Values(
        CentringCase{"no_frame", {0, 0, 1920, 1080}, {800, 600}, {}, {560, 240, 800, 600}},
        // Openbox-like frame: 1 px sides, a 22 px title bar, 4 px bottom handle.
        CentringCase{"frame_counts", {0, 0, 1920, 1080}, {800, 600}, {1, 1, 22, 4}, {559, 227, 802, 626}},
        // 1365 - 800 = 565 and 767 - 600 = 167: both halves truncate.
        CentringCase{"odd_difference_truncates", {0, 0, 1365, 767}, {800, 600}, {}, {282, 83, 800, 600}},
        // A panel on the left and one at the top move the work area.
        CentringCase{"work_area_offset", {64, 32, 1856, 1048}, {800, 600}, {}, {592, 256, 800, 600}},
        // Larger than the area: -225 / 2 and -101 / 2 truncate toward zero.
        CentringCase{"larger_than_area", {0, 0, 575, 499}, {800, 600}, {}, {-112, -50, 800, 600}},
        CentringCase{"larger_than_offset_area", {100, 50, 575, 499}, {800, 600}, {}, {-12, 0, 800, 600}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PlacementArea, PrefersThePrimaryWorkAreaThenFallsBack) {
    const MonitorAreas withWorkArea{{0, 0, 1920, 1080}, Rect{0, 27, 1920, 1053}};
    const MonitorAreas withoutWorkArea{{1920, 0, 1280, 1024}, std::nullopt};

    EXPECT_EQ(placementArea(withWorkArea, withoutWorkArea), (Rect{0, 27, 1920, 1053}));
    // No primary monitor: the first one is used.
    EXPECT_EQ(placementArea(std::nullopt, withWorkArea), (Rect{0, 27, 1920, 1053}));
    // Work area unreadable: the monitor's full area.
    EXPECT_EQ(placementArea(withoutWorkArea, withWorkArea), (Rect{1920, 0, 1280, 1024}));
    EXPECT_EQ(placementArea(std::nullopt, std::nullopt), std::nullopt);
}

TEST(InitialClientSize, IsTheConfiguredSizeWithinTheMinimum) {
    EXPECT_EQ(initialClientSize(kBuiltInConfiguration.window), (Size{800, 600}));
    WindowConfig small = kBuiltInConfiguration.window;
    small.width = 200;
    small.height = 900;
    EXPECT_EQ(initialClientSize(small), (Size{375, 900}));
}

}  // namespace
}  // namespace sheetcleave
