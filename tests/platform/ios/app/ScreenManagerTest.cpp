#include "platform/ios/app/ScreenManager.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// xmin, ymin, width, height, as the Screen class's Rectangles read.
std::vector<int32_t> rectangle(const display::SRECT& r)
{
    return {r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin};
}

TEST(ScreenManagerTest, ThePhonesScreenInPixelsLosesTheStatusBarAtTheBottomEdge)
{
    const ScreenManager screens({0, 0, 320, 480}, {0, 20, 320, 460}, 2);
    const ScreenInfo main = screens.mainScreen();
    EXPECT_EQ(rectangle(main.bounds), (std::vector<int32_t> {0, 0, 640, 960}));
    EXPECT_EQ(rectangle(main.visibleBounds), (std::vector<int32_t> {0, 0, 640, 920}));
    EXPECT_EQ(main.colorDepth, 32);
    ASSERT_EQ(screens.screens().size(), 1u);
}

TEST(ScreenManagerTest, OnlyARectangleMeetingTheScreenListsIt)
{
    const ScreenManager screens({0, 0, 320, 480}, {0, 20, 320, 460}, 2);
    display::SRECT inside;
    inside.xmin = 10, inside.xmax = 20, inside.ymin = 10, inside.ymax = 20;
    EXPECT_EQ(screens.screensForRectangle(inside).size(), 1u);
    display::SRECT right;
    right.xmin = 400, right.xmax = 500, right.ymin = 0, right.ymax = 100;
    EXPECT_TRUE(screens.screensForRectangle(right).empty());
}

} // namespace
} // namespace platform
