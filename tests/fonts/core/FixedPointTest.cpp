#include "fonts/core/EngineError.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/core/TextRotation.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace fonts {
namespace {

TEST(FixedPoint, ProductsAndQuotientsRoundAndSaturate)
{
    struct Case
    {
        const char* what;
        int32_t got;
        int32_t want;
    };
    const Case cases[] = {
        {"mul one", FixedMul(0x10000, 0x10000), 0x10000},
        {"mul max", FixedMul(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF},
        {"mul min", FixedMul(INT32_MIN, 0x7FFFFFFF), INT32_MIN},
        {"mul half rounds up", FixedMul(1, 0x8000), 1},
        {"mul negative half rounds up", FixedMul(-1, 0x8000), 0},
        {"div by zero", FixedDiv(1, 0), 0x7FFFFFFF},
        {"div negative by zero", FixedDiv(-1, 0), INT32_MIN},
        {"div zero by zero", FixedDiv(0, 0), 0x7FFFFFFF},
        {"div third", FixedDiv(0x10000, 0x30000), 0x5555},
        {"div negative third", FixedDiv(-0x10000, 0x30000), -0x5555},
        {"div overflow", FixedDiv(0x7FFFFFFF, 1), 0x7FFFFFFF},
        {"div negative overflow", FixedDiv(INT32_MIN, 1), INT32_MIN},
        {"11 div", Fixed11Div(3, 2), 3072},
        {"11 mul", Fixed11Mul(2048 * 3, 1024), 3072},
        {"muldiv by zero", FixedMulDiv(-2, 3, 0), INT32_MIN},
        {"muldiv", FixedMulDiv(1000 * 2048, 12 * 2048, 2048 * 2048), 12000},
        {"muldiv halves up", FixedMulDiv(3, 1, 2), 2},
        {"muldiv negative halves up", FixedMulDiv(-3, 1, 2), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FixedPoint, MulDivByTheShiftDivisorMatchesTheGeneralDivision)
{
    const int32_t values[] = {0, 1, -1, 7, -7, 0x400000, -0x400000, 123456789, -98765432, 0x7FFFFFFF, INT32_MIN};
    for (int32_t a : values) {
        for (int32_t b : values) {
            const int64_t p = int64_t{a} * b;
            const int64_t n = p < 0 ? 1 : 0;
            const uint64_t q = (uint64_t(p < 0 ? -p : p) + ((0x400000 - n) >> 1)) / 0x400000;
            const int32_t want = q >= (uint64_t{1} << 31) ? (n ? INT32_MIN : 0x7FFFFFFF)
                                                           : (n ? -int32_t(q) : int32_t(q));
            EXPECT_EQ(FixedMulDiv(a, b, 0x400000), want) << a << " " << b;
        }
    }
}

TEST(FixedPoint, ScriptNumbersConvertTo2048ths)
{
    EXPECT_EQ(toFixed11(1.0), 2048);
    EXPECT_EQ(toFixed11(-1.2), -2457);
    EXPECT_EQ(toFixed11(NAN), 0);
    EXPECT_EQ(toFixed11(1e300), 0x7FFFFFFF);
    EXPECT_EQ(toFixed11(-1e300), INT32_MIN);
    EXPECT_DOUBLE_EQ(fromFixed11(3072), 1.5);
}

TEST(EngineErrorCell, KeepsTheFirstError)
{
    EngineError cell = 0;
    setEngineError(&cell, ErrorKind::truncatedData, EngineModule::table, 3);
    setEngineError(&cell, ErrorKind::outOfMemory, EngineModule::face, 1);
    EXPECT_EQ(errorKind(cell), ErrorKind::truncatedData);
    EXPECT_EQ(cell, 6u | (2u << 8) | (3u << 16));
}

TEST(TextRotation, CombinesAndRotatesExtents)
{
    EXPECT_EQ(combineTextRotation(3, 2), 1u);
    EXPECT_TRUE(isSidewaysRotation(1));
    EXPECT_FALSE(isSidewaysRotation(2));
    int32_t a = 1, b = 2, c = 3, d = 4;
    rotateExtents(1, a, b, c, d);
    EXPECT_EQ((std::array{a, b, c, d}), (std::array{-3, -4, 2, 1}));
    a = 1, b = 2, c = 3, d = 4;
    rotateExtents(3, a, b, c, d);
    EXPECT_EQ((std::array{a, b, c, d}), (std::array{4, 3, -1, -2}));
    a = 1, b = INT32_MIN, c = 3, d = 4;
    rotateExtents(2, a, b, c, d);
    rotateExtents(2, a, b, c, d);
    EXPECT_EQ((std::array{a, b, c, d}), (std::array{1, INT32_MIN, 3, 4}));
}

} // namespace
} // namespace fonts
