#include "stage3d/PixelHelpers.h"
#include "stage3d/TextureFormat.h"
#include "tests/stage3d/gl/MesaDevice.h"

#include <gtest/gtest.h>

namespace stage3d::testing {
namespace {

TEST(TextureFormat, TableAndNames)
{
    EXPECT_EQ(textureFormatCode("bgraPacked4444"), 10);
    EXPECT_EQ(textureFormatCode("compressedYCoCgAlphaSRGB"), 15);
    EXPECT_EQ(textureFormatCode("BGRA"), 0);
    EXPECT_EQ(textureFormat(12).canonical, 6);
    EXPECT_FALSE(textureFormat(11).renderable);
    EXPECT_EQ(textureFormat(99).bytesPerUnit, 0);
    std::string dxt;
    for (int32_t code = 1; code < kTextureFormatCount; ++code)
        if (isDxtFormat(code))
            dxt += std::to_string(code) + " ";
    EXPECT_EQ(dxt, "6 8 12 13 ");
}

using TextureResourceOnMesa = MesaDeviceTest;

TEST_F(TextureResourceOnMesa, StreamingLevels)
{
    MesaDevice device;
    auto* texture = static_cast<Texture2DResource*>(device.createTexture(8, 4, 1, false, 2));
    EXPECT_EQ(texture->missingLevels(), 0xFu);
    EXPECT_EQ(texture->streamingBase, -1);
    texture->levelUploaded(3);
    EXPECT_EQ(texture->streamingBase, -1) << "level 2 must be present";
    texture->levelUploaded(2);
    EXPECT_EQ(texture->streamingBase, 2);
    EXPECT_EQ(texture->missingLevels(), 0x3u);
    EXPECT_TRUE(texture->isComplete(false));
    EXPECT_FALSE(texture->isComplete(true));
    texture->levelUploaded(1);
    EXPECT_EQ(texture->streamingBase, 1);
    texture->levelUploaded(0);
    EXPECT_EQ(texture->streamingBase, 0);
    EXPECT_TRUE(texture->isComplete(true));
    texture->release();

    auto* cube = static_cast<CubeTextureResource*>(device.createCubeTexture(4, 1, false, 0));
    for (int side = 0; side < 5; ++side)
        cube->markComplete(side);
    cube->markComplete(6);
    EXPECT_FALSE(cube->isComplete(false)) << "side 5 is still missing";
    cube->markComplete(5);
    EXPECT_TRUE(cube->isComplete(false));
    cube->release();
}

TEST_F(TextureResourceOnMesa, ChargeReleaseAndSubformat)
{
    MesaDevice device;
    auto* texture = device.createTexture(8, 8, 12, false, 0);
    texture->setMemoryEstimate(48);
    ASSERT_TRUE(device.chargeResource(kTextureKind, 48));
    texture->setSubformat(0);
    EXPECT_EQ(texture->currentFormat, 11) << "an sRGB block format falls back to bgraSRGB";
    texture->releaseCharge();
    EXPECT_EQ(device.chargedMemory(kTextureKind), 0u);
    EXPECT_EQ(device.compressedCount(0), 0) << "compressedSRGB keeps no compressed statistics";
    texture->release();
    EXPECT_EQ(device.resourceCount(), 0u);

    EXPECT_EQ(mipLevelCount(8, 4), 4);
    EXPECT_EQ(mipLevelCount(0, 0), 0);
    EXPECT_TRUE(isPowerOfTwo(0));
    EXPECT_FALSE(isPowerOfTwo(6));
}

TEST(MissingRangeList, RemoveUploaded)
{
    using Range = MissingRangeList::Range;
    MissingRangeList list;
    list.reset(10);
    EXPECT_FALSE(list.removeUploaded(8, 3));
    EXPECT_TRUE(list.removeUploaded(2, 3));
    EXPECT_EQ(list.ranges(), (std::vector<Range> {{0, 2}, {5, 10}}));
    EXPECT_TRUE(list.removeUploaded(1, 6));
    EXPECT_EQ(list.ranges(), (std::vector<Range> {{0, 1}, {7, 10}}));
    EXPECT_TRUE(list.removeUploaded(0, 10));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(list.removeUploaded(11, 0));
}

} // namespace
} // namespace stage3d::testing

namespace stage3d::testing {
namespace {

using PixelHelpersOnMesa = MesaDeviceTest;

TEST_F(PixelHelpersOnMesa, Conversions)
{
    MesaDevice device;
    auto* texture = device.createTexture(4, 4, 1, false, 0);
    std::vector<uint8_t> out;
    int32_t rowBytes = 0;
    const uint16_t packed[2] = {0xFFFF, 0x0000};
    ASSERT_TRUE(convertPixels(*texture, reinterpret_cast<const uint8_t*>(packed), 9, 4, 2, 1, 1, out, rowBytes));
    EXPECT_EQ(rowBytes, 8);
    EXPECT_EQ(out, (std::vector<uint8_t> {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF}));
    const uint16_t nibbles = 0x1234; // a r g b
    ASSERT_TRUE(convertPixels(*texture, reinterpret_cast<const uint8_t*>(&nibbles), 10, 2, 1, 1, 1, out, rowBytes));
    EXPECT_EQ(out, (std::vector<uint8_t> {0x40, 0x30, 0x20, 0x10}));

    const uint8_t bgra[4] = {0x10, 0x80, 0xF8, 0xFF};
    ASSERT_TRUE(convertPixels(*texture, bgra, 1, 4, 1, 1, 9, out, rowBytes));
    EXPECT_EQ(out[0] | out[1] << 8, 0xFC02);
    ASSERT_TRUE(convertPixels(*texture, bgra, 1, 4, 1, 1, 2, out, rowBytes));
    EXPECT_EQ(rowBytes, 8);
    EXPECT_EQ(out[6] | out[7] << 8, 0x3C00) << "alpha 255 is half 1.0";
    EXPECT_EQ(truncatedHalf(0.0f), 0);
    EXPECT_FALSE(convertPixels(*texture, bgra, 9, 4, 1, 1, 2, out, rowBytes)) << "no 565 to half float";
    EXPECT_FALSE(convertPixels(*texture, bgra, 1, 4, 1, 1, 6, out, rowBytes)) << "no block format chosen";

    texture->setSubformat(1);
    std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    ASSERT_TRUE(convertPixels(*texture, white.data(), 1, 16, 4, 4, 6, out, rowBytes));
    EXPECT_EQ(rowBytes, 8);
    EXPECT_EQ(out.size(), 8u);
    texture->release();
}

TEST(PixelHelpers, CopyRowsPadsAndSwaps)
{
    const uint8_t source[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    std::vector<uint8_t> out(3 * 8, 0xEE);
    copyRows(&source[0][0], 4, 4, 8, 1, 2, 1, 1, out.data(), true);
    EXPECT_EQ(out, (std::vector<uint8_t> {3, 2, 1, 4, 0, 0, 0, 0, 7, 6, 5, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace
} // namespace stage3d::testing
