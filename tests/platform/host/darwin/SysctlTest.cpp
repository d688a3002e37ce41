#include "platform/host/darwin/Sysctl.h"

#include <gtest/gtest.h>

namespace platform::darwin {
namespace {

TEST(Sysctl, KernelReleaseFromTheProfile)
{
    std::string value;
    ASSERT_TRUE(sysctlString("kern.osrelease", value));
    EXPECT_EQ(value, "14.0.0");
    setOsRelease("8.0.0");
    ASSERT_TRUE(sysctlString("kern.osrelease", value));
    EXPECT_EQ(value, "8.0.0");
    setOsRelease("14.0.0");
    EXPECT_FALSE(sysctlString("kern.unknown", value));
}

} // namespace
} // namespace platform::darwin
