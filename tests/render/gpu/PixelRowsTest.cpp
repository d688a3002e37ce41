#include "render/gpu/PixelRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace render {
namespace {

// Lengths on both sides of the four-pixel step, copied apart and in place.
TEST(PixelRowsTest, EveryPixelHasItsRedAndBlueExchangedWhateverTheRowLength)
{
    for (int32_t pixels : {0, 1, 3, 4, 5, 8, 11}) {
        std::vector<uint8_t> row(size_t(pixels) * 4 + 4, 0xEE), expected(row.size(), 0xEE);
        for (int32_t i = 0; i < pixels * 4; ++i)
            row[size_t(i)] = uint8_t(i * 13 + 1);
        for (int32_t x = 0; x < pixels; ++x) {
            const uint8_t* p = &row[size_t(x) * 4];
            expected[size_t(x) * 4 + 0] = p[2];
            expected[size_t(x) * 4 + 1] = p[1];
            expected[size_t(x) * 4 + 2] = p[0];
            expected[size_t(x) * 4 + 3] = p[3];
        }
        std::vector<uint8_t> copied(row.size(), 0xEE);
        copyRowSwappingRedBlue(row.data(), copied.data(), pixels);
        EXPECT_EQ(copied, expected) << pixels << " pixels apart";
        copyRowSwappingRedBlue(row.data(), row.data(), pixels);
        EXPECT_EQ(row, expected) << pixels << " pixels in place";
    }
}

} // namespace
} // namespace render
