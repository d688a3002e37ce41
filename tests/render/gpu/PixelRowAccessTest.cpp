#include "render/gpu/PixelRowAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace render {
namespace {

using PixelBytes = std::vector<uint8_t>;

// One pixel of the format written from an R, G, B, A pixel, then read back.
PixelBytes roundTrip(int32_t format, PixelBytes rgba)
{
    uint8_t stored[64] = {};
    auto access = PixelRowAccess::make(format, stored, 64, 8, 1);
    EXPECT_TRUE(access);
    access->writeRow(0, 0, rgba.data(), 1);
    PixelBytes read(4);
    access->readRow(0, 0, read.data(), 1);
    return read;
}

TEST(PixelRowAccessTest, FormatsRoundTripWithTheirPrecision)
{
    struct Case
    {
        int32_t format;
        PixelBytes in, out;
    } cases[] = {
        {4, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {5, {0xFF, 0x80, 0x08, 0x80}, {0xFF, 0x80, 0x09, 0xFF}},
        {6, {0x10, 0x20, 0x30, 0x7F}, {0x12, 0x24, 0x36, 0x00}},
        {7, {0xFF, 0x80, 0x08, 0x00}, {0xFF, 0x80, 0x09, 0xFF}},
        {8, {0xFF, 0x84, 0x08, 0x00}, {0xFF, 0x85, 0x09, 0xFF}},
        {9, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {10, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {11, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {13, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {14, {9, 2, 3, 4}, {9, 9, 9, 9}},
        {15, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundTrip(c.format, c.in), c.out) << "format " << c.format;
}

TEST(PixelRowAccessTest, StoredLayouts)
{
    uint8_t stored[8] = {};
    auto rgba4444 = PixelRowAccess::make(4, stored, 8, 4, 1);
    const uint8_t white[4] = {255, 255, 255, 255};
    // Dithering saturates at 255: opaque white stays all ones.
    rgba4444->writeRow(1, 0, white, 1);
    uint16_t value;
    std::memcpy(&value, stored + 2, 2);
    EXPECT_EQ(value, 0xFFFF);

    uint8_t bgrx[4] = {0, 0, 0, 0};
    auto spare = PixelRowAccess::make(10, bgrx, 4, 1, 1);
    const uint8_t colour[4] = {0x11, 0x22, 0x33, 0x00};
    spare->writeRow(0, 0, colour, 1);
    // GL takes the row as RGBA: the spare byte is opaque.
    EXPECT_EQ(PixelBytes(bgrx, bgrx + 4), (PixelBytes{0x33, 0x22, 0x11, 0xFF}));

    uint8_t rgb[3] = {};
    auto packed = PixelRowAccess::make(9, rgb, 3, 1, 1);
    packed->writeRow(0, 0, colour, 1);
    EXPECT_EQ(PixelBytes(rgb, rgb + 3), (PixelBytes{0x11, 0x22, 0x33}));

    EXPECT_FALSE(PixelRowAccess::make(16, stored, 8, 4, 1));
    EXPECT_FALSE(PixelRowAccess::make(2, stored, 8, 4, 1));
}

TEST(PixelRowAccessTest, PaletteIndexesReadLeftmostFirst)
{
    uint8_t palette[256 * 4] = {};
    for (int i = 0; i < 256; ++i) {
        palette[i * 4] = uint8_t(i);  // blue
        palette[i * 4 + 2] = uint8_t(i * 2);  // red
        palette[i * 4 + 3] = 255;
    }
    uint8_t nibbles[2] = {0x12, 0x12};
    auto access = PixelRowAccess::make(2, nibbles, 2, 4, 1, palette);
    uint8_t read[16];
    access->readRow(0, 0, read, 4);
    // Entries 1, 2, 1, 2, each turned to R, G, B, A.
    EXPECT_EQ(PixelBytes(read, read + 16), (PixelBytes{2, 0, 1, 255, 4, 0, 2, 255, 2, 0, 1, 255, 4, 0, 2, 255}));

    uint8_t bits[1] = {0xA0};
    auto oneBit = PixelRowAccess::make(0, bits, 1, 4, 1, palette);
    oneBit->readRow(0, 0, read, 4);
    EXPECT_EQ(read[2], 1);
    EXPECT_EQ(read[6], 0);
    EXPECT_EQ(read[10], 1);

    uint8_t pairs[1] = {0x1B};
    auto twoBit = PixelRowAccess::make(1, pairs, 1, 4, 1, palette);
    twoBit->readRow(0, 0, read, 4);
    EXPECT_EQ((PixelBytes{read[2], read[6], read[10], read[14]}), (PixelBytes{0, 1, 2, 3}));
}

TEST(PixelRowAccessTest, ResamplingTakesEverySecondRowAndColumn)
{
    constexpr int32_t kSource = 2048, kDestination = 1024;
    std::vector<uint8_t> source(size_t(kSource) * kSource);
    for (int32_t y = 0; y < kSource; ++y)
        for (int32_t x = 0; x < kSource; ++x)
            source[size_t(y) * kSource + x] = uint8_t((x * 7 + y * 13) & 0xFF);
    std::vector<uint8_t> destination(size_t(kDestination) * kDestination * 4);
    auto from = PixelRowAccess::make(14, source.data(), kSource, kSource, kSource);
    auto to = PixelRowAccess::make(15, destination.data(), kDestination * 4, kDestination, kDestination);
    copyPixelRows(*from, *to);
    for (int32_t y : {0, 1, 511, 1023})
        for (int32_t x : {0, 1, 300, 1023})
            EXPECT_EQ(destination[(size_t(y) * kDestination + x) * 4], uint8_t((2 * x * 7 + 2 * y * 13) & 0xFF)) << x << "," << y;

    // Equal widths copy whole rows in chunks; only rows are picked.
    std::vector<uint8_t> tall(size_t(300) * 4 * 4);
    for (size_t i = 0; i < tall.size(); ++i)
        tall[i] = uint8_t(i / (300 * 4));
    std::vector<uint8_t> half(size_t(300) * 4 * 2);
    auto rows = PixelRowAccess::make(15, tall.data(), 300 * 4, 300, 4);
    auto picked = PixelRowAccess::make(15, half.data(), 300 * 4, 300, 2);
    copyPixelRows(*rows, *picked);
    EXPECT_EQ(half[299 * 4], 0);
    EXPECT_EQ(half[300 * 4 + 299 * 4], 2);
}

TEST(PixelRowAccessTest, DitherThresholdsFollowTheOrderedTable)
{
    uint8_t row[16] = {};
    ditherRow4444(row, 1, 2, 4);
    // Row 2 of the table: 3, 11, 1, 9 from column 1 on, wrapping.
    EXPECT_EQ((PixelBytes{row[0], row[4], row[8], row[12]}), (PixelBytes{11, 1, 9, 3}));
    EXPECT_EQ(row[1], 11);
}

} // namespace
} // namespace render
