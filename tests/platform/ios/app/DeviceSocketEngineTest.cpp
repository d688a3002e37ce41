#include "platform/ios/app/DeviceSocketEngine.h"

#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

struct AcceptedConnections final : net::ListeningClient
{
    void accepted(std::unique_ptr<net::SocketConnection> connection) override { connections.push_back(std::move(connection)); }
    std::vector<std::unique_ptr<net::SocketConnection>> connections;
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The accept thread enters the runtime: a heap must exist.
using DeviceSocketEngineTest = host::testing::HeapHostTest;

// A listener that cannot take a connection for want of descriptors pauses between attempts
// instead of spinning on its ready socket, and takes the connection once descriptors are free.
TEST_F(DeviceSocketEngineTest, AnAcceptOutOfDescriptorsWaitsAndTakesTheConnectionLater)
{
    DeviceSocketEngine engine([] { return 40; });
    net::SocketEngine::BindFailure why = net::SocketEngine::BindFailure::none;
    std::unique_ptr<net::ListeningSocket> listening = engine.bind("127.0.0.1", 0, &why);
    ASSERT_NE(listening, nullptr);
    AcceptedConnections client;
    ASSERT_TRUE(listening->listen(0, client));

    const int peer = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(peer, -1);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ASSERT_NE(lowestFree, -1);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(listening->localPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double spent = cpuSeconds() - before;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(connected);
    EXPECT_LT(spent, 0.2) << "the accept thread spun on its ready listener";

    for (int attempt = 0; attempt < 400 && client.connections.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.service();
    }
    ASSERT_EQ(client.connections.size(), 1u);
    sockaddr_in local {};
    socklen_t length = sizeof local;
    ASSERT_EQ(getsockname(peer, reinterpret_cast<sockaddr*>(&local), &length), 0);
    EXPECT_EQ(client.connections[0]->remotePort(), ntohs(local.sin_port));
    ::close(peer);
}

} // namespace
} // namespace platform
