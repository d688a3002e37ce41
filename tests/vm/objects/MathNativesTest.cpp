#include "vm/objects/MathNatives.h"
#include "vm/objects/MathUtils.h"

#include "support/TestCore.h"
#include "support/TestObjects.h"

#include <cmath>

using namespace vm;

namespace {
class MathNativesTest : public vmtest::CoreTest {};

// Counts the conversions asked of it.
struct CountingObject : vmtest::ValueObject {
    explicit CountingObject(Atom value) : ValueObject(value) {}
    Atom defaultValue() override
    {
        ++conversions;
        return value;
    }
    int conversions = 0;
};
} // namespace

TEST_F(MathNativesTest, MinAndMax)
{
    EXPECT_TRUE(isNegativeZero(mathMin(core, 0.0, -0.0, nullptr, 0)));
    EXPECT_TRUE(isNegativeZero(mathMin(core, -0.0, 0.0, nullptr, 0)));
    EXPECT_FALSE(isNegativeZero(mathMax(core, -0.0, 0.0, nullptr, 0)));
    Atom two = integerAtom(2);
    EXPECT_TRUE(std::isnan(mathMin(core, 1, vmNaN(), &two, 1)));
    Atom rest[] = {integerAtom(-3), core->newStringLatin1("-7")->toAtom(), integerAtom(4)};
    EXPECT_EQ(mathMin(core, 1, 2, rest, 3), -7);
    EXPECT_EQ(mathMax(core, 1, 2, rest, 3), 4);
}

TEST_F(MathNativesTest, ANaNStopsTheConversions)
{
    auto* later = new (collector) CountingObject(integerAtom(1));
    Atom rest[] = {kUndefinedAtom, later->toAtom()};
    EXPECT_TRUE(std::isnan(mathMax(core, 1, 2, rest, 2)));
    EXPECT_EQ(later->conversions, 0);
    Atom converted[] = {later->toAtom()};
    EXPECT_EQ(mathMax(core, -1, -2, converted, 1), 1);
    EXPECT_EQ(later->conversions, 1);
}
