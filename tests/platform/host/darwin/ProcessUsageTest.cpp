#include "platform/host/darwin/ProcessUsage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace platform::darwin {
namespace {

TEST(ProcessUsage, ResidentBytesGrowWithTouchedMemory)
{
    constexpr size_t kTouched = 64u << 20;
    const uint64_t before = residentBytes();
    ASSERT_GT(before, 0u);
    auto block = std::make_unique<char[]>(kTouched);
    std::memset(block.get(), 1, kTouched);
    EXPECT_GE(residentBytes(), before + kTouched * 3 / 4);
    volatile char sink = block[kTouched - 1];
    (void)sink;
}

} // namespace
} // namespace platform::darwin
