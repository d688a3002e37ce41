#include "vm/exec/TRandomFast.h"

#include <gtest/gtest.h>

TEST(TRandomFastTest, SeedsItselfAndStaysInRange)
{
    vm::TRandomFast random;
    EXPECT_EQ(random.state, 0u);
    int32_t first = random.next();
    EXPECT_GE(first, 0);
    EXPECT_EQ(random.feedbackMask, 0x48000000u);
    EXPECT_EQ(random.range, 0x7fffffffu);
    for (int i = 0; i < 100000; ++i) {
        double d = random.nextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        int32_t below = random.nextBelow(7);
        ASSERT_GE(below, 0);
        ASSERT_LT(below, 7);
    }
}

TEST(TRandomFastTest, NextBelowOfNonPositiveDoesNotAdvance)
{
    vm::TRandomFast random;
    random.seed();
    random.state = 12345;
    EXPECT_EQ(random.nextBelow(0), 0);
    EXPECT_EQ(random.nextBelow(-5), 0);
    EXPECT_EQ(random.state, 12345u);
}

TEST(TRandomFastTest, ShiftRegisterStep)
{
    vm::TRandomFast random;
    random.seed();
    random.state = 3;
    random.next();
    EXPECT_EQ(random.state, (3u >> 1) ^ 0x48000000u);
    random.state = 2;
    random.next();
    EXPECT_EQ(random.state, 1u);
}
