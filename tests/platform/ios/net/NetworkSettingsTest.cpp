#include "platform/ios/net/LocalAddresses.h"
#include "platform/ios/net/ProxyServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Sets http_proxy for the test and puts back what was there.
class ProxySetting
{
public:
    explicit ProxySetting(const char* value)
    {
        if (const char* old = std::getenv("http_proxy"))
            saved_ = old, had_ = true;
        value ? setenv("http_proxy", value, 1) : unsetenv("http_proxy");
    }
    ~ProxySetting() { had_ ? setenv("http_proxy", saved_.c_str(), 1) : unsetenv("http_proxy"); }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(ProxyServerTest, AnswersTheHttpProxyForPlainRequestsOnly)
{
    const struct {
        const char* setting;
        bool found;
        const char* host;
        int32_t port;
    } kCases[] = {
        {"http://user:secret@proxy.test:3128/", true, "proxy.test", 3128},
        {"proxy.test", true, "proxy.test", 80},
        {"http://proxy.test:0", false, "", 0},
        {nullptr, false, "", 0},
    };
    for (const auto& c : kCases) {
        ProxySetting setting(c.setting);
        CocoaProxyServer server;
        std::string host;
        int32_t port = 0;
        EXPECT_EQ(server.getProxy("example.com", 443, false, &host, &port), c.found) << (c.setting ? c.setting : "none");
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_FALSE(server.getProxy("example.com", 443, true, &host, &port)) << "a secure request never gets one";
    }
}

TEST(LocalAddressesTest, ListsLoopbackWithTheSocketsPort)
{
    UdpSocket socket;
    ASSERT_TRUE(socket.open(kFamilyInet));
    uint8_t loopbackBytes[16] = {16, uint8_t(kFamilyInet), 0, 0, 127, 0, 0, 1};
    SocketAddress loopbackAddress;
    loopbackAddress.setFromSockaddr(loopbackBytes, 16);
    ASSERT_TRUE(socket.bind(loopbackAddress));
    const int32_t port = socket.localPort();
    ASSERT_NE(port, 0);

    std::vector<SocketAddress> addresses;
    ASSERT_TRUE(listLocalAddresses(&socket, kFamilyInet, &addresses));
    bool loopback = false;
    for (const SocketAddress& entry : addresses) {
        EXPECT_EQ(entry.family(), kFamilyInet);
        EXPECT_EQ(entry.port(), port);
        loopback = loopback || (entry.storage()[4] == 127 && entry.storage()[7] == 1);
    }
    EXPECT_TRUE(loopback);

    socket.close();
    for (const UdpSocket* without : {static_cast<const UdpSocket*>(&socket), static_cast<const UdpSocket*>(nullptr)}) {
        ASSERT_TRUE(listLocalAddresses(without, 0, &addresses));
        for (const SocketAddress& entry : addresses) {
            EXPECT_TRUE(entry.family() == kFamilyInet || entry.family() == kFamilyInet6);
            EXPECT_EQ(entry.port(), 0) << "no socket, no port";
        }
    }
}

} // namespace
} // namespace platform
