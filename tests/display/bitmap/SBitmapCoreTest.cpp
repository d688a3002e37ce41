#include "display/bitmap/SBitmapCore.h"

#include "tests/display/bitmap/BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace display {
namespace {

TEST(SBitmapCore, RowBytesFollowTheFormat)
{
    struct Case {
        int32_t format;
        int32_t width;
        int32_t rowBytes;
    };
    const Case cases[] = {
        {SBitmapCore::Indexed1, 33, 8}, {SBitmapCore::Indexed1, 32, 4}, {SBitmapCore::Indexed2, 17, 8},
        {SBitmapCore::Indexed4, 9, 8},  {SBitmapCore::Indexed8, 5, 8},  {SBitmapCore::Rgb555, 3, 8},
        {SBitmapCore::Premultiplied32, 3, 12}, {SBitmapCore::External, 3, 12}, {7, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SBitmapCore::rowBytesFor(c.format, c.width), c.rowBytes) << c.format << " x " << c.width;
        SBitmapCore bitmap;
        if (c.format < 6) {
            ASSERT_TRUE(bitmap.createPixels(c.format, c.width, 2, nullptr, false, false));
            EXPECT_EQ(bitmap.rowBytes(), c.rowBytes);
        }
    }
    SBitmapCore aligned;
    ASSERT_TRUE(aligned.createPixels(SBitmapCore::Indexed8, 5, 2, nullptr, true, false));
    EXPECT_EQ(aligned.rowBytes(), 32);
}

TEST(SBitmapCore, BitmapsWithoutPixelsFetchOpaqueBlack)
{
    SBitmapCore empty;
    EXPECT_EQ(empty.fetch(0, 0), LanePixel::opaqueBlack());
    SBitmapCore noWidth;
    EXPECT_FALSE(noWidth.createPixels(SBitmapCore::Premultiplied32, 0, 10, nullptr, false, false));
    EXPECT_FALSE(noWidth.hasPixels());
    EXPECT_EQ(noWidth.fetch(0, 0), LanePixel::opaqueBlack());
    SBitmapCore badFormat;
    EXPECT_FALSE(badFormat.createPixels(7, 4, 4, nullptr, false, false));
    EXPECT_EQ(badFormat.fetch(1, 1), LanePixel::opaqueBlack());
}

TEST(SBitmapCore, TableAlphaDecidesHasAlpha)
{
    codecs::ColorTable table;
    table.count = 3;
    table.entries[0] = 0xFF102030;
    table.entries[1] = 0xFFFFFFFF;
    table.entries[2] = 0xFF000000;
    SBitmapCore opaque;
    ASSERT_TRUE(opaque.createPixels(SBitmapCore::Indexed8, 4, 4, &table, false, false));
    EXPECT_FALSE(opaque.hasAlpha());
    table.entries[1] = 0xFEFEFEFE;
    SBitmapCore translucent;
    ASSERT_TRUE(translucent.createPixels(SBitmapCore::Indexed8, 4, 4, &table, false, false));
    EXPECT_TRUE(translucent.hasAlpha());
}

TEST(SBitmapCore, FetchReadsEveryFormat)
{
    codecs::ColorTable table;
    table.count = 4;
    for (uint32_t i = 0; i < 4; ++i)
        table.entries[i] = 0xFF000000u | (i * 0x40);

    // Sub-byte indices are packed most significant first.
    SBitmapCore oneBit;
    ASSERT_TRUE(oneBit.createPixels(SBitmapCore::Indexed1, 10, 1, &table, false, false));
    oneBit.lockBits(true);
    oneBit.pixels()[0] = 0x40;
    oneBit.unlockBits();
    EXPECT_EQ(oneBit.fetch(1, 0).b, 0x40);
    EXPECT_EQ(oneBit.fetch(0, 0).b, 0);

    SBitmapCore twoBit;
    ASSERT_TRUE(twoBit.createPixels(SBitmapCore::Indexed2, 4, 1, &table, false, false));
    twoBit.lockBits(true);
    twoBit.pixels()[0] = 0x1B;  // 0, 1, 2, 3
    twoBit.unlockBits();
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(twoBit.fetch(x, 0).b, 0x40 * x);
    // Coordinates are clamped into the bitmap.
    EXPECT_EQ(twoBit.fetch(9, -3).b, 0xC0);

    SBitmapCore x555;
    ASSERT_TRUE(x555.createPixels(SBitmapCore::Rgb555, 2, 1, nullptr, false, false));
    x555.lockBits(true);
    const uint16_t words[2] = {0x7FFF, 0x0001};
    std::memcpy(x555.pixels(), words, 4);
    x555.unlockBits();
    EXPECT_EQ(x555.fetch(0, 0), (LanePixel{255, 255, 255, 255}));
    EXPECT_EQ(x555.fetch(1, 0), (LanePixel{15, 0, 0, 255}));
}

TEST(SBitmapCore, LockingHandsOutPixelsOnlyWhileLocked)
{
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.createPixels(SBitmapCore::Premultiplied32, 4, 4, nullptr, false, false));
    EXPECT_EQ(bitmap.pixels(), nullptr);
    bitmap.lockBits(false);
    bitmap.lockBits(true);
    EXPECT_NE(bitmap.pixels(), nullptr);
    EXPECT_EQ(bitmap.lockCount(), 2);
    bitmap.unlockBits();
    EXPECT_NE(bitmap.pixels(), nullptr);
    bitmap.unlockBits();
    EXPECT_EQ(bitmap.pixels(), nullptr);
    bitmap.unlockBits();
    EXPECT_EQ(bitmap.lockCount(), 0);
}

TEST(SBitmapCore, TextureFlagsMarkEvenSizesAndAlpha)
{
    struct Case {
        int32_t width;
        int32_t height;
        bool noMips;
        uint32_t flags;
    };
    const Case cases[] = {{64, 64, false, 0x20}, {64, 63, false, 0}, {63, 63, false, 0}, {64, 64, true, 0}};
    for (const Case& c : cases) {
        SBitmapCore bitmap;
        ASSERT_TRUE(bitmap.createPixels(SBitmapCore::Premultiplied32, c.width, c.height, nullptr, false, c.noMips));
        EXPECT_EQ(bitmap.textureFlags(0), c.flags) << c.width << " x " << c.height;
    }
    SBitmapCore alpha;
    ASSERT_TRUE(alpha.createPixels(SBitmapCore::Premultiplied32, 64, 64, nullptr, false, false));
    alpha.setHasAlpha(true);
    EXPECT_EQ(alpha.textureFlags(0x20), SBitmapCore::textureAlpha);
    EXPECT_EQ(SBitmapCore::gpuFormatCode(SBitmapCore::Rgb555), 7);
}

TEST(SBitmapCore, TransparentBorderFetchesClearOutsideTheInterior)
{
    SBitmapCore bitmap;
    ASSERT_TRUE(bitmap.createPixels(SBitmapCore::Premultiplied32, 4, 4, nullptr, false, false));
    bitmap.lockBits(true);
    const uint32_t red = 0xFFFF0000;
    for (int32_t y = 1; y < 3; ++y)
        for (int32_t x = 1; x < 3; ++x)
            std::memcpy(bitmap.pixels() + y * bitmap.rowBytes() + 4 * x, &red, 4);
    bitmap.unlockBits();
    bitmap.checkTransparentBorder();
    EXPECT_TRUE(bitmap.transparentBorder());
    EXPECT_EQ(bitmap.fetch(1, 1).packed(), red);
    EXPECT_EQ(bitmap.fetch(-5, 2), LanePixel{});

    // An opaque border pixel, found after a write lock starts a new check.
    bitmap.lockBits(true);
    std::memcpy(bitmap.pixels() + 4 * 3, &red, 4);
    bitmap.unlockBits();
    bitmap.checkTransparentBorder();
    EXPECT_FALSE(bitmap.transparentBorder());
}

TEST(BitmapHandle, LastReleaseFreesAndSharedUseDropsPixels)
{
    auto* bitmap = new SBitmapCore;
    ASSERT_TRUE(bitmap->createPixels(SBitmapCore::Premultiplied32, 4, 4, nullptr, false, false));
    auto* handle = new BitmapHandle(bitmap);
    EXPECT_EQ(bitmap->handle(), handle);
    handle->retain();
    handle->retain();
    bitmap->markLevelsReleasable();
    handle->release(false);
    EXPECT_TRUE(bitmap->hasPixels());
    handle->release(false);
    EXPECT_FALSE(bitmap->hasPixels());
    // The last release with keepBitmap leaves the bitmap to its owner.
    handle->release(true);
    EXPECT_EQ(bitmap->handle(), nullptr);
    delete bitmap;
}

} // namespace
} // namespace display
