#include "platform/host/eagl/FlipRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platform::eagl {
namespace {

// Rows of two pixels and a padding word each: the rows trade places around the middle row and
// the padding stays where it was.
TEST(FlipRowsTest, RowsTradePlacesAndThePaddingStays)
{
    struct Case
    {
        int32_t rows;
        std::vector<uint32_t> before, after;
    };
    const Case cases[] = {
        {3, {1, 2, 0xA, 3, 4, 0xB, 5, 6, 0xC}, {5, 6, 0xA, 3, 4, 0xB, 1, 2, 0xC}},
        {2, {1, 2, 0xA, 3, 4, 0xB}, {3, 4, 0xA, 1, 2, 0xB}},
        {1, {1, 2, 0xA}, {1, 2, 0xA}},
        {0, {}, {}},
    };
    for (Case c : cases) {
        flipRowsVertically(c.before.data(), 2, c.rows, 12);
        EXPECT_EQ(c.before, c.after) << c.rows << " rows";
    }
}

} // namespace
} // namespace platform::eagl
