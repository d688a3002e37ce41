#include "platform/host/core/DeviceProfile.h"
#include "platform/host/darwin/Sysctl.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace platform::darwin {
namespace {

TEST(Sysctl, KeysAnswerTheDeviceProfile)
{
    std::string value;
    ASSERT_TRUE(sysctlString("kern.osrelease", value));
    EXPECT_EQ(value, "14.0.0");
    ASSERT_TRUE(sysctlString("hw.machine", value));
    EXPECT_EQ(value, "iPad2,1");
    host::DeviceProfile phone;
    ASSERT_TRUE(host::DeviceProfile::preset("iphone5-ios7", phone));
    phone.darwinRelease = "13.0.0";
    host::DeviceProfile::setCurrent(&phone);
    ASSERT_TRUE(sysctlString("kern.osrelease", value));
    EXPECT_EQ(value, "13.0.0");
    ASSERT_TRUE(sysctlString("hw.machine", value));
    EXPECT_EQ(value, "iPhone6,1");
    host::DeviceProfile::setCurrent(nullptr);
    EXPECT_FALSE(sysctlString("kern.unknown", value));
}

TEST(Sysctl, ProcessorCountIsTheMachinesUnlessOverridden)
{
    int32_t count = 0;
    ASSERT_TRUE(sysctlInt("hw.ncpu", count));
    EXPECT_EQ(count, int32_t(sysconf(_SC_NPROCESSORS_ONLN)));
    setCpuCount(3);
    ASSERT_TRUE(sysctlInt("hw.ncpu", count));
    EXPECT_EQ(count, 3);
    setCpuCount(-1);
    EXPECT_FALSE(sysctlInt("hw.ncpu", count));
    setCpuCount(0);
    EXPECT_FALSE(sysctlInt("hw.unknown", count));
}

} // namespace
} // namespace platform::darwin
