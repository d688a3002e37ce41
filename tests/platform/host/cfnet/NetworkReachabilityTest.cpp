#include "platform/host/cfnet/NetworkReachability.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/un.h>

#include <cstdint>
#include <vector>

namespace platform::cfnet {
namespace {

using host::testing::runMainLoopUntil;

class NetworkReachabilityTest : public host::testing::HostTest
{
};

TEST_F(NetworkReachabilityTest, OnlyInternetAddressesHaveAReachability)
{
    sockaddr_in v4 {};
    v4.sin_family = AF_INET;
    sockaddr_in6 v6 {};
    v6.sin6_family = AF_INET6;
    sockaddr_un local {};
    local.sun_family = AF_UNIX;
    EXPECT_NE(NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&v4)), nullptr);
    EXPECT_NE(NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&v6)), nullptr);
    EXPECT_EQ(NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&local)), nullptr);
    EXPECT_EQ(NetworkReachability::createWithAddress(nullptr), nullptr);
}

TEST_F(NetworkReachabilityTest, AChangeIsReportedOnTheScheduledLoopUntilUnscheduled)
{
    sockaddr_in any {};
    any.sin_family = AF_INET;
    auto reachability = NetworkReachability::createWithAddress(reinterpret_cast<sockaddr*>(&any));
    ns::RunLoop& loop = ns::RunLoop::main();
    EXPECT_FALSE(reachability->schedule(loop, ns::RunLoop::kDefaultMode)) << "scheduled without a callback";
    std::vector<uint32_t> reports;
    ASSERT_TRUE(reachability->setCallback([&](uint32_t flags) { reports.push_back(flags); }));
    ASSERT_TRUE(reachability->schedule(loop, ns::RunLoop::kDefaultMode));
    EXPECT_FALSE(reachability->schedule(loop, ns::RunLoop::kDefaultMode));

    NetworkReachability::simulateChangeForTests();
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports[0], NetworkReachability::currentFlags());

    NetworkReachability::simulateChangeForTests();
    reachability->unschedule();
    loop.runMode(ns::RunLoop::kDefaultMode, 0);
    EXPECT_EQ(reports.size(), 1u);
}

} // namespace
} // namespace platform::cfnet
