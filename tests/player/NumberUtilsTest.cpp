#include "player/NumberUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/KeyEventRecord.h"
#include "player/TRandomFast.h"

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int32_t kDegree = 1 << 16;
}  // namespace

TEST(NumberUtils, SpecialValues)
{
    EXPECT_TRUE(player::isNaN(player::quietNaN()));
    EXPECT_FALSE(player::isNaN(kInfinity));
    EXPECT_FALSE(player::sameValue(kInfinity, -kInfinity));
    EXPECT_TRUE(player::sameValue(kInfinity, kInfinity));
    EXPECT_FALSE(player::sameValue(player::quietNaN(), player::quietNaN()));
    EXPECT_TRUE(std::isnan(player::moduloOrNaN(5, 0)));
    EXPECT_EQ(player::moduloOrNaN(5, 3), 2);
    EXPECT_EQ(player::infinitySign(-kInfinity), -1);
    EXPECT_EQ(player::infinitySign(1e308), 0);
    EXPECT_EQ(player::truncateToInteger(-2.7), -2);
    EXPECT_EQ(player::roundHalfUp(-2.5), -2);
    EXPECT_EQ(player::roundHalfUp(2.5), 3);
}

TEST(NumberUtils, PowersOfTwo)
{
    EXPECT_EQ(player::nextPowerOfTwo(0), 2u);
    EXPECT_EQ(player::nextPowerOfTwo(1), 2u);
    EXPECT_EQ(player::nextPowerOfTwo(2), 2u);
    EXPECT_EQ(player::nextPowerOfTwo(3), 4u);
    EXPECT_EQ(player::nextPowerOfTwo(1025), 2048u);
    EXPECT_EQ(player::nextPowerOfTwo(0x80000001u), 0x80000000u);
}

TEST(NumberUtils, FixedArcTangent)
{
    EXPECT_EQ(player::fixedAtan2(0, 0, 16, 16), 5898240);
    EXPECT_EQ(player::fixedAtan2(-3, 0, 16, 16), -90 * kDegree);
    EXPECT_EQ(player::fixedAtan2(0, -1, 16, 16), 180 * kDegree);
    EXPECT_EQ(player::fixedAtan2(0, 5, 16, 16), 0);
    const double tolerance = 0.01 * kDegree;
    struct Case {
        int y, x;
    } cases[] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {3, 4}, {4, 3}, {1000, 1}, {-7, 100}, {1, 100000}};
    for (const auto& c : cases) {
        double expected = std::atan2(c.y, c.x) * 180 / M_PI * kDegree;
        EXPECT_NEAR(player::fixedAtan2(c.y, c.x, 16, 16), expected, tolerance) << c.y << "," << c.x;
    }
}

TEST(NumberUtils, FixedSineAndCosineFollowTheCircle)
{
    EXPECT_EQ(player::fixedSin(0, 16, 16), 0);
    EXPECT_EQ(player::fixedSin(90 * kDegree, 16, 16), 65536);
    EXPECT_EQ(player::fixedSin(270 * kDegree, 16, 16), -65536);
    EXPECT_EQ(player::fixedCos(0, 16, 16), 65536);
    EXPECT_EQ(player::fixedCos(180 * kDegree, 16, 16), -65536);
    for (int angle = -720 * kDegree; angle <= 720 * kDegree; angle += 37 * kDegree / 7) {
        double radians = angle / double(kDegree) * M_PI / 180;
        EXPECT_NEAR(player::fixedSin(angle, 16, 16), std::sin(radians) * 65536, 2.0) << angle;
        EXPECT_NEAR(player::fixedCos(angle, 16, 16), std::cos(radians) * 65536, 2.0) << angle;
    }
}

TEST(NumberUtils, NoiseAndFastRandom)
{
    EXPECT_EQ(player::integerNoise(0), 1235843709);
    EXPECT_EQ(player::integerNoise(1), -288242957);
    EXPECT_EQ(player::integerNoise(-7), 39690513);
    player::TRandomFast random;
    random.seed = 12345;
    random.tapMask = 0x48000000;
    player::TRandomFast twin = random;
    for (int i = 0; i < 100; ++i) {
        std::uint32_t value = random.next();
        EXPECT_LE(value, 0x7FFFFFFFu);
        EXPECT_EQ(value, twin.next());
    }
    player::TRandomFast fresh;
    fresh.next();
    EXPECT_EQ(fresh.maximum, 0x7FFFFFFFu);
    EXPECT_EQ(fresh.tapMask, 0x48000000u);
}

TEST(KeyCodes, CharactersSpecialKeysAndNumpad)
{
    struct Case {
        int keyOrChar;
        bool special;
        bool numpad;
        int code;
    } cases[] = {
        {'a', false, false, 65}, {'A', false, false, 65}, {'!', false, false, 49}, {'5', false, true, 101},
        {'/', false, true, 111}, {'a', false, true, 0},   {'"', false, false, 222}, {'~', false, false, 192},
        {19, false, false, 19},  {200, false, false, 200}, {1, true, false, 37},    {41, true, false, 112},
        {59, true, false, 0x1000000}, {104, true, false, 18}, {9, true, false, -1},
    };
    for (const auto& c : cases) {
        player::KeyEventRecord record(c.keyOrChar, c.special, false, false, false, false, c.numpad, 0);
        EXPECT_EQ(player::keyCodeOf(record), c.code) << c.keyOrChar;
        EXPECT_EQ(player::keyCodeOf(record), c.code) << c.keyOrChar;
        EXPECT_EQ(record.cachedKeyCode, c.code) << c.keyOrChar;
    }
}

TEST(KeyCodes, ExtraFlagsComeFromBytesZeroOneAndFour)
{
    player::KeyEventRecord record('x', false, true, false, true, false, false, 0x0000000500000201ull);
    EXPECT_EQ(record.extraFlags[0], 1);
    EXPECT_EQ(record.extraFlags[1], 2);
    EXPECT_EQ(record.extraFlags[2], 5);
    EXPECT_EQ(record.flags[2], 1);
}
