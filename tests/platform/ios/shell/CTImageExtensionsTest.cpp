#include "platform/ios/shell/CTImageExtensions.h"

#include "platform/host/uikit/Image.h"
#include "platform/ios/shell/CTUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace platform {
namespace {

// A 4 x 2 image whose every pixel has its own colour: red is the column, green the row.
std::shared_ptr<ui::Image> numberedImage()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x)
            rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), 7, 255});
    }
    return ui::Image::fromRgba(4, 2, std::move(rgba), 1);
}

// Each orientation redraws the image turned or mirrored as the platform's image orientations
// mean: where each output point's colour comes from in the 4 x 2 source (W = 4, H = 2).
TEST(CTImageExtensionsTest, EachOrientationTurnsOrMirrorsTheImage)
{
    struct Case
    {
        int64_t orientation;
        int pointWidth, pointHeight;
        std::function<std::pair<int, int>(int x, int y)> source;
    };
    const Case cases[] = {
        {1, 4, 2, [](int x, int y) { return std::pair {3 - x, 1 - y}; }},  // half a turn
        {2, 2, 4, [](int x, int y) { return std::pair {3 - y, x}; }},      // a quarter anticlockwise
        {3, 2, 4, [](int x, int y) { return std::pair {y, 1 - x}; }},      // a quarter clockwise
        {4, 4, 2, [](int x, int y) { return std::pair {3 - x, y}; }},      // mirrored left to right
        {5, 4, 2, [](int x, int y) { return std::pair {x, 1 - y}; }},      // mirrored top to bottom
        {6, 2, 4, [](int x, int y) { return std::pair {3 - y, 1 - x}; }},  // anticlockwise, mirrored
        {7, 2, 4, [](int x, int y) { return std::pair {y, x}; }},          // clockwise, mirrored
    };
    const std::shared_ptr<ui::Image> image = numberedImage();
    const double scale = CTUtilities::scale();
    for (const Case& c : cases) {
        std::shared_ptr<ui::Image> turned = CTImageExtensions::imageRotatedToOrientation(image, c.orientation);
        ASSERT_TRUE(turned) << c.orientation;
        EXPECT_EQ(turned->scale(), scale);
        ASSERT_EQ(turned->width(), std::lround(c.pointWidth * scale)) << c.orientation;
        ASSERT_EQ(turned->height(), std::lround(c.pointHeight * scale)) << c.orientation;
        for (int y = 0; y < turned->height(); ++y) {
            for (int x = 0; x < turned->width(); ++x) {
                const auto [sourceX, sourceY] = c.source(int(x / scale), int(y / scale));
                const uint8_t* pixel = turned->rgba().data() + (size_t(y) * size_t(turned->width()) + size_t(x)) * 4;
                EXPECT_EQ(pixel[0], sourceX) << "orientation " << c.orientation << " at " << x << ", " << y;
                EXPECT_EQ(pixel[1], sourceY) << "orientation " << c.orientation << " at " << x << ", " << y;
                EXPECT_EQ(pixel[3], 255);
            }
        }
    }
}

TEST(CTImageExtensionsTest, UpIsTheImageItselfUnknownOrientationsNothingAndSizesAreInPoints)
{
    const std::shared_ptr<ui::Image> image = ui::Image::fromRgba(200, 100, std::vector<uint8_t>(200 * 100 * 4, 9), 2);
    EXPECT_EQ(CTImageExtensions::imageRotatedToOrientation(image, 0), image);
    EXPECT_EQ(CTImageExtensions::imageRotatedToOrientation(image, 8), nullptr);
    // 100 x 50 points.
    const std::shared_ptr<ui::Image> right = CTImageExtensions::imageRotatedToOrientation(image, 3);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->width() / right->scale(), 50);
    EXPECT_EQ(right->height() / right->scale(), 100);
    const std::shared_ptr<ui::Image> down = CTImageExtensions::imageRotatedToOrientation(image, 1);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->width() / down->scale(), 100);
    EXPECT_EQ(down->height() / down->scale(), 50);
    EXPECT_DOUBLE_EQ(CTImageExtensions::degreesToRadians(90), 3.141592653589793 / 2);
    EXPECT_DOUBLE_EQ(CTImageExtensions::degreesToRadians(-180), -3.141592653589793);
}

} // namespace
} // namespace platform
