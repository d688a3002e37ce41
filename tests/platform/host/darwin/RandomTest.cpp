#include "platform/host/darwin/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace platform::darwin {
namespace {

TEST(Random, WordsDiffer)
{
    std::set<uint32_t> words;
    for (int i = 0; i < 64; ++i)
        words.insert(arc4random());
    EXPECT_GT(words.size(), 60u);
}

} // namespace
} // namespace platform::darwin
