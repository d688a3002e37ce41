#include "player/core/ApplicationIds.h"

#include <gtest/gtest.h>

#include <string>

namespace player {
namespace {

TEST(ApplicationIds, ApplicationAndPublisherIdRules)
{
    EXPECT_TRUE(isValidApplicationId("com.example.escape-room"));
    EXPECT_FALSE(isValidApplicationId(""));
    EXPECT_FALSE(isValidApplicationId("com.example_room"));
    EXPECT_FALSE(isValidApplicationId("caf\xC3\xA9"));
    EXPECT_TRUE(isValidApplicationId(std::string(212, 'a')));
    EXPECT_FALSE(isValidApplicationId(std::string(213, 'a')));

    std::string digits = "0123456789abcdefABCDEF0123456789abcdef01";
    EXPECT_TRUE(isValidPublisherId(""));
    EXPECT_TRUE(isValidPublisherId(digits + ".1"));
    EXPECT_FALSE(isValidPublisherId(digits + ".2"));
    EXPECT_FALSE(isValidPublisherId("g" + digits.substr(1) + ".1"));
    EXPECT_FALSE(isValidPublisherId(digits + ".1x"));
}

} // namespace
} // namespace player
