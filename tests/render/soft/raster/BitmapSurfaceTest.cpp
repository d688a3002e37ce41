#include "render/soft/raster/BitmapSurface.h"

#include <gtest/gtest.h>

#include <vector>

namespace render {
namespace {

TEST(BitmapSurfaceTest, ACopyOwnsItsPixelsUnlessTheSurfaceIsAView)
{
    BitmapSurface original(1, 4, 2);
    original.fill(0xFF112233);
    BitmapSurface copy(original);
    copy.setPixel(0, 0, 0xFF445566);
    EXPECT_EQ(original.pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(copy.pixel(1, 1), 0xFF112233u);

    BitmapSurface assigned(1, 1, 1);
    assigned = original;
    original.setPixel(3, 1, 0);
    EXPECT_EQ(assigned.pixel(3, 1), 0xFF112233u);
    EXPECT_EQ(assigned.width(), 4);

    std::vector<uint8_t> pixels(4 * 4 * 2, 0);
    BitmapSurface view(1, 4, 2, pixels.data(), 16);
    BitmapSurface viewCopy(view);
    viewCopy.setPixel(2, 1, 0xFFFFFFFF);
    EXPECT_EQ(view.pixel(2, 1), 0xFFFFFFFFu) << "a view's copy writes the caller's pixels";
}

} // namespace
} // namespace render
