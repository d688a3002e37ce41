#include "render/gpu/PlatformSurface.h"

#include <gtest/gtest.h>

#include <vector>

namespace render {
namespace {

// Pixels in memory, counting the subclass calls the lock protocol makes.
class MemorySurface final : public PlatformSurface
{
public:
    MemorySurface(int32_t width, int32_t height, int32_t format, bool bottomUp = false)
        : PlatformSurface(width, height, format, 0), memory(size_t(width) * height * pixelFormatBitDepth(format) / 8, 0xAB),
          bottomUp_(bottomUp)
    {
        rowBytes_ = width * pixelFormatBitDepth(format) / 8;
        pixels_ = memory.data();
    }
    bool hasContent() const override { return true; }
    bool isBottomUp() const override { return bottomUp_; }

    std::vector<uint8_t> memory;
    int prepares = 0;
    int commits = 0;
    bool lastDiscard = false;
    bool failPrepare = false;

protected:
    bool prepareLock(const SurfaceRect& rect) override
    {
        ++prepares;
        return !failPrepare && PlatformSurface::prepareLock(rect);
    }
    void commitUnlock(bool discard) override
    {
        ++commits;
        lastDiscard = discard;
    }

private:
    bool bottomUp_;
};

TEST(PlatformSurfaceTest, LocksClampAndCount)
{
    MemorySurface surface(10, 10, 2);
    EXPECT_EQ(surface.pixels(), nullptr);
    const SurfaceRect outside{-5, 20, -5, 20};
    ASSERT_TRUE(surface.lockPixels(&outside, 3));
    const SurfaceRect locked = surface.lockRect();
    EXPECT_EQ(locked.xMin, 0);
    EXPECT_EQ(locked.xMax, 10);
    EXPECT_EQ(locked.yMin, 0);
    EXPECT_EQ(locked.yMax, 10);
    EXPECT_EQ(surface.accessMode(), 3);
    const SurfaceRect other{2, 4, 2, 4};
    ASSERT_TRUE(surface.lockPixels(&other, 1));
    EXPECT_EQ(surface.lockRect().xMax, 10) << "a second lock keeps the first rectangle";
    EXPECT_EQ(surface.prepares, 1);
    surface.unlockPixels(true);
    EXPECT_EQ(surface.commits, 0);
    EXPECT_NE(surface.pixels(), nullptr);
    surface.unlockPixels(false);
    EXPECT_EQ(surface.commits, 1);
    EXPECT_FALSE(surface.lastDiscard);
    EXPECT_EQ(surface.pixels(), nullptr);
    surface.unlockPixels(false);
    EXPECT_EQ(surface.commits, 1) << "an unlock at count 0 is ignored";
    EXPECT_EQ(surface.lockCount(), 0);
}

TEST(PlatformSurfaceTest, FailedLocksLeaveTheCount)
{
    MemorySurface surface(10, 10, 2);
    const SurfaceRect empty{3, 3, 0, 10};
    EXPECT_FALSE(surface.lockPixels(&empty, 0));
    EXPECT_EQ(surface.lockCount(), 0);
    EXPECT_EQ(surface.prepares, 0);
    surface.failPrepare = true;
    EXPECT_FALSE(surface.lockPixels(nullptr, 0));
    EXPECT_EQ(surface.lockCount(), 0);
}

TEST(PlatformSurfaceTest, ClearZeroesTheRectangleByPixelSize)
{
    MemorySurface wide(4, 3, 2);
    const SurfaceRect middle{1, 3, 1, 2};
    wide.clearPixels(&middle);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(wide.memory[size_t(y) * 16 + size_t(x) * 4], (y == 1 && x >= 1 && x < 3) ? 0 : 0xAB) << x << "," << y;

    MemorySurface narrow(4, 3, 0);
    narrow.clearPixels(&middle);
    EXPECT_EQ(narrow.memory[8 + 2], 0) << "two bytes a pixel";
    EXPECT_EQ(narrow.memory[8 + 6], 0xAB);

    // Bottom-up rows: logical row 0 is stored last.
    MemorySurface bottomUp(4, 3, 2, true);
    const SurfaceRect top{0, 4, 0, 1};
    bottomUp.clearPixels(&top);
    EXPECT_EQ(bottomUp.memory[2 * 16], 0);
    EXPECT_EQ(bottomUp.memory[0], 0xAB);
}

TEST(PlatformSurfaceTest, SubSurfaceAddressesItsRectangle)
{
    MemorySurface parent(100, 10, 2);
    ASSERT_EQ(parent.rowBytes(), 400);
    const SurfaceRect rect{2, 6, 1, 3};
    {
        SubSurface view(parent, &rect);
        EXPECT_EQ(parent.lockCount(), 1) << "the parent stays locked while the view lives";
        EXPECT_EQ(view.width(), 4);
        EXPECT_EQ(view.height(), 2);
        EXPECT_EQ(view.flags(), SubSurface::kFlags);
        ASSERT_TRUE(view.lockPixels(nullptr, 0));
        EXPECT_EQ(view.pixels(), parent.memory.data() + 408);
        EXPECT_EQ(view.rowBytes(), 400);
        view.unlockPixels(false);
    }
    EXPECT_EQ(parent.lockCount(), 0);

    MemorySurface upsideDown(100, 10, 2, true);
    SubSurface whole(upsideDown, nullptr);
    ASSERT_TRUE(whole.lockPixels(nullptr, 0));
    EXPECT_EQ(whole.rowBytes(), -400);
    EXPECT_EQ(whole.pixels(), upsideDown.memory.data() + 9 * 400);
    whole.unlockPixels(false);
}

} // namespace
} // namespace render
