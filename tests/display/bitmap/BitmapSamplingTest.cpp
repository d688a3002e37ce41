#include "display/bitmap/BitmapSampling.h"
#include "display/bitmap/ScaleRecord.h"

#include "display/bitmap/SBitmapCore.h"

#include <gtest/gtest.h>

#include <cstring>

namespace display {
namespace {

// A 4 x 4 premultiplied bitmap: the left half opaque red and green stripes, the right half clear.
class SamplingBitmap : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bitmap.createPixels(SBitmapCore::Premultiplied32, 4, 4, nullptr, false, false));
        bitmap.lockBits(true);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 2; ++x) {
                const uint32_t word = x == 0 ? 0xFFFF0000u : 0xFF00FF00u;
                std::memcpy(bitmap.pixels() + y * bitmap.rowBytes() + 4 * x, &word, 4);
            }
        bitmap.unlockBits();
    }
    SBitmapCore bitmap;
};

TEST_F(SamplingBitmap, BilinearBetweenFourPixels)
{
    SamplingContext unscaled;
    // On a pixel's corner: that pixel.
    EXPECT_EQ(sampleSmoothed(bitmap, 0, 0x10000, unscaled).packed(), 0xFFFF0000u);
    // Halfway between red and green.
    const LanePixel mid = sampleSmoothed(bitmap, 0x8000, 0, unscaled);
    EXPECT_EQ(mid, (LanePixel{0, 127, 127, 255}));
    // Negative coordinates count as 0; the last column has no right neighbour.
    EXPECT_EQ(sampleSmoothed(bitmap, -0x50000, -1, unscaled).packed(), 0xFFFF0000u);
    EXPECT_EQ(sampleSmoothed(bitmap, 0x3C000, 0, unscaled).packed(), 0u);
}

TEST_F(SamplingBitmap, ReductionAveragesTheFootprint)
{
    SamplingContext half{0x20000, 0, 0, 0x20000, false};
    // Columns 0..2 of rows 0..2 weigh 255, 256, 0 each way: red 509, green 511 of 1020, and the
    // division by a reciprocal truncates.
    EXPECT_EQ(sampleSmoothed(bitmap, 0, 0, half), (LanePixel{0, 127, 127, 254}));
    // A fully transparent footprint: transparent when transparent pixels count, else the nearest pixel.
    EXPECT_EQ(sampleSmoothed(bitmap, 0x28000, 0, half), (LanePixel{0, 0, 0, 0}));
    half.countTransparent = true;
    EXPECT_EQ(sampleSmoothed(bitmap, 0x28000, 0, half), LanePixel{});
    // Counting transparent pixels in darkens the average.
    const LanePixel counted = sampleSmoothed(bitmap, 0x10000, 0, half);
    EXPECT_LT(counted.a, 255);
}

TEST(BitmapSampling, EmptyBitmapsSampleOpaqueBlack)
{
    SBitmapCore empty;
    EXPECT_EQ(sampleSmoothed(empty, 0, 0, SamplingContext{}), LanePixel::opaqueBlack());
}

TEST(ScaleRecord, FactorsAndRounding)
{
    ScaleRecord record;
    EXPECT_FALSE(scaleRecordSet(record, 2, 3.0f));
    EXPECT_FALSE(scaleRecordSet(record, 0, 0.0f));
    EXPECT_FALSE(scaleRecordSet(record, 1, -2.0f));
    EXPECT_FALSE(scaleRecordSet(record, 0, 1.0f));
    EXPECT_EQ(scaleRecordGet(record, 2), 1.0f);
    EXPECT_TRUE(scaleRecordSet(record, 0, 2.0f));
    EXPECT_TRUE(scaleRecordSet(record, 1, 1.5f));
    EXPECT_EQ(scaleRecordGet(record, 2), 3.0f);
    EXPECT_EQ(scaleRecordGet(record, 3), 0.0f);
    EXPECT_EQ(scaleRecordToDevice(record, 10), 30);
    EXPECT_EQ(scaleRecordFromDevice(record, 31), 10);
    SRECT device;
    device.xmin = 31;
    device.xmax = 32;
    device.ymin = -31;
    device.ymax = 0;
    const SRECT stage = scaleRecordRectFromDevice(record, device);
    EXPECT_EQ(stage.xmin, 10);
    EXPECT_EQ(stage.xmax, 11);
    EXPECT_EQ(stage.ymin, -10);
    ScaleRecord copy;
    EXPECT_TRUE(scaleRecordDiffers(copy, record));
    scaleRecordCopy(copy, record);
    EXPECT_FALSE(scaleRecordDiffers(copy, record));
}

} // namespace
} // namespace display
