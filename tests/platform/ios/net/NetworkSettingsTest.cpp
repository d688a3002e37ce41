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
    const int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    const int32_t port = ntohs(address.sin_port);

    std::vector<SocketAddress> addresses;
    ASSERT_TRUE(listLocalAddresses(descriptor, kFamilyInet, &addresses));
    bool loopback = false;
    for (const SocketAddress& entry : addresses) {
        EXPECT_EQ(entry.family(), kFamilyInet);
        EXPECT_EQ(entry.port(), port);
        loopback = loopback || (entry.storage()[4] == 127 && entry.storage()[7] == 1);
    }
    EXPECT_TRUE(loopback);
    ::close(descriptor);

    ASSERT_TRUE(listLocalAddresses(-1, 0, &addresses));
    for (const SocketAddress& entry : addresses) {
        EXPECT_TRUE(entry.family() == kFamilyInet || entry.family() == kFamilyInet6);
        EXPECT_EQ(entry.port(), 0) << "no socket, no port";
    }
}

} // namespace
} // namespace platform
