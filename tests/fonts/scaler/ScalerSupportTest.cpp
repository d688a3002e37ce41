#include "FontTestSupport.h"

#include "fonts/core/FontTable.h"
#include "fonts/scaler/CharstringStream.h"
#include "fonts/scaler/FixedBox.h"
#include "fonts/scaler/FontDataReader.h"
#include "fonts/scaler/ScalerArray.h"
#include "fonts/scaler/ScalerMath.h"

#include <gtest/gtest.h>

namespace fonts {
namespace {

// Counts reallocations of the block an array holds.
struct ReallocCounter : testing::CountingAllocator
{
    ReallocCounter()
    {
        reallocate = [](EngineAllocator* self, void* block, size_t size) -> void* {
            ++static_cast<ReallocCounter*>(self)->reallocations;
            return std::realloc(block, size);
        };
        allocate = [](EngineAllocator* self, size_t size) -> void* {
            ++static_cast<ReallocCounter*>(self)->reallocations;
            ++static_cast<ReallocCounter*>(self)->live;
            return std::malloc(size);
        };
    }
    int reallocations = 0;
};

TEST(ScalerArrayTest, GrowsByTenAndKeepsOrderThroughInsertAndRemove)
{
    ReallocCounter allocator;
    EngineError error = 0;
    ScalerArray array;
    array.init(&allocator, &error, sizeof(int32_t));
    for (int32_t i = 0; i < 11; ++i)
        array.append(&i);
    EXPECT_EQ(allocator.reallocations, 2);
    EXPECT_EQ(array.capacity, 20u);

    const int32_t marker = 99;
    array.insertAt(11, &marker);
    EXPECT_EQ(*array.item<int32_t>(11), 99) << "insert at the count appends";
    array.insertAt(13, &marker);
    EXPECT_EQ(errorKind(error), ErrorKind::indexOutOfRange);
    EXPECT_EQ(array.count(), 12u);

    error = 0;
    array.insertAt(0, &marker);
    array.removeAt(1);
    EXPECT_EQ(*array.item<int32_t>(0), 99);
    EXPECT_EQ(*array.item<int32_t>(1), 1);
    EXPECT_EQ(*array.item<int32_t>(11), 99);
    EXPECT_EQ(error, 0u);
    array.at(12);
    EXPECT_EQ(errorKind(error), ErrorKind::indexOutOfRange);
    array.release();
}

TEST(ScalerArrayTest, FailedGrowthKeepsTheArrayAndTheFirstError)
{
    testing::CountingAllocator allocator;
    EngineError error = 0;
    ScalerArray array;
    array.init(&allocator, &error, 8);
    array.setCount(3);
    allocator.failAfter = 0;
    array.setCount(40);
    EXPECT_EQ(errorKind(error), ErrorKind::outOfMemory);
    EXPECT_EQ(array.count(), 3u);
    array.removeAt(7);
    EXPECT_EQ(errorKind(error), ErrorKind::outOfMemory) << "the first error wins";
    array.release();
}

TEST(ScalerReaderTest, ReadsBigEndianAndZeroWidthOffsetsReadNothing)
{
    testing::CountingAllocator allocator;
    EngineError error = 0;
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde};
    FontTable* table = FontTable::createOverMemory(&allocator, &error, bytes, sizeof bytes);
    FontDataReader reader{table, &error, 1};
    EXPECT_EQ(reader.readOffset(0), 0u);
    EXPECT_EQ(reader.position(), 1u);
    EXPECT_EQ(reader.readOffset(3), 0x345678u);
    EXPECT_EQ(reader.readUInt16(), 0x9abcu);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(reader.readUInt32(), 0u);
    EXPECT_EQ(errorKind(error), ErrorKind::truncatedData);

    error = 0;
    CharstringStream stream;
    ASSERT_TRUE(stream.open(&error, table, 5, 2));
    EXPECT_EQ(stream.readByte(), 0xbcu);
    EXPECT_EQ(stream.readByte(), 0xdeu);
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(stream.readByte(), 0u);
    EXPECT_EQ(errorKind(error), ErrorKind::badFontData);
    stream.close();

    error = 0;
    EXPECT_FALSE(stream.open(&error, table, 5, 3)) << "the table maps only 2 of 3 bytes";
    EXPECT_EQ(errorKind(error), ErrorKind::badFontData);
    EXPECT_EQ(table->openBlocks, 0);
    FontTable::release(table);
}

TEST(ScalerMathTest, FractionsRoundAndSaturate)
{
    struct Case
    {
        int32_t got, want;
    };
    const Case cases[] = {
        {fractMul(0x7fffffff, 0x7fffffff), 0x7fffffff},
        {fractMul(1000, 1 << 29), 500},
        {fractMul(-3, 1 << 29), -1}, // -1.5 rounds up
        {fractDiv(-1, 0), INT32_MIN},
        {fractDiv(5, 0), 0x7fffffff},
        {fractDiv(1, 3), 357913941},
        {fractDiv(-1, 3), -357913941},
        {fractDiv(3, 1), 0x7fffffff},
        {fractSqrt(1 << 28), 1 << 29}, // sqrt(0.25) = 0.5
        {fractSqrt(-1), INT32_MIN},
        {wideDivRound(7, 2), 4},
        {wideDivRound(-7, 2), -4},
        {wideDivRound(int64_t{1} << 40, 2), 0x7fffffff},
        {wideDivRound(-5, 0), INT32_MIN},
        {wideSqrt(int64_t{3 << 16} * (4 << 16) * 3), 6 << 16},
        {wideSqrt(8), 3},
        {wideSqrt(-4), INT32_MIN},
        {wideSqrt(INT64_MAX), 0x7fffffff},
        {floorToThree(8), 6},
        {floorToThree(-1), -3},
        {ceilToThree(22), 24},
        {ceilToThree(-4), -3},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST(ScalerMathTest, BoxAndWinding)
{
    FixedBox box;
    box.reset();
    EXPECT_FALSE(box.isValid());
    box.addPoint(3, -2);
    EXPECT_TRUE(box.isValid());
    WindingAccumulator winding{0};
    const int32_t square[][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    for (int i = 0; i < 4; ++i)
        winding.addSegment(square[i][0], square[i][1], square[(i + 1) % 4][0], square[(i + 1) % 4][1]);
    EXPECT_EQ(winding.sum, -200) << "clockwise with y up";
}

} // namespace
} // namespace fonts
