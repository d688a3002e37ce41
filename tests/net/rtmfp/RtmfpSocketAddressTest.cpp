#include "net/rtmfp/RtmfpSocketAddress.h"
#include "platform/host/darwin/SocketAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <netinet/in.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace net;

namespace {

// A device-layout address from text and port.
struct Address : RtmfpSocketAddress {
    Address(const char* text, uint16_t port);
};

Address::Address(const char* text, uint16_t port)
{
    uint8_t raw[28];
    EXPECT_TRUE(platform::darwin::fromNumericHost(text, port, raw)) << text;
    setSockaddr(raw);
}

std::string textOf(const RtmfpSocketAddress& a, bool bare = false)
{
    char text[RtmfpSocketAddress::TextMaxBytes];
    a.toText(text, bare);
    return text;
}

} // namespace

TEST(RtmfpSocketAddressTest, WireFormAndText)
{
    Address v4("192.0.2.1", 1935);
    v4.setOrigin(2);
    uint8_t wire[19];
    ASSERT_EQ(v4.encode(wire), 7u);
    EXPECT_EQ(std::vector<uint8_t>(wire, wire + 7), (std::vector<uint8_t>{0x02, 0xC0, 0x00, 0x02, 0x01, 0x07, 0x8F}));
    RtmfpSocketAddress back;
    EXPECT_EQ(back.decode(wire, wire + 7), 7u);
    EXPECT_TRUE(back.equals(&v4));
    EXPECT_EQ(back.origin(), 2u);
    const uint8_t shortV6[10] = {0x81};
    EXPECT_EQ(back.decode(shortV6, shortV6 + 10), 0u);

    struct Case {
        const char* address;
        const char* text;
    } cases[] = {
        {"2001:db8::1", "[2001:db8::1]:80"},     {"::", "[::]:80"},
        {"1:0:0:2:0:0:0:3", "[1:0:0:2::3]:80"},  {"1:0:0:2:0:0:3:4", "[1::2:0:0:3:4]:80"},
        {"::ffff:192.0.2.1", "[::ffff:192.0.2.1]:80"}, {"192.0.2.1", "192.0.2.1:80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(Address(c.address, 80)), c.text) << c.address;
    EXPECT_EQ(textOf(Address("2001:db8::1", 80), true), "2001:db8::1");
    uint8_t raw[28];
    for (const char* text : {"localhost", "192.0.2", "", "[::1]"})
        EXPECT_FALSE(platform::darwin::fromNumericHost(text, 80, raw)) << text;
}

TEST(RtmfpSocketAddressTest, FamiliesConvertAndScopeIsIgnored)
{
    Address plain("2001:db8::1", 5);
    EXPECT_FALSE(plain.setFamily(RtmfpSocketAddress::FamilyIPv4, true));
    Address mapped("::ffff:10.0.0.1", 5);
    ASSERT_TRUE(mapped.setFamily(RtmfpSocketAddress::FamilyIPv4, true));
    EXPECT_EQ(textOf(mapped), "10.0.0.1:5");
    ASSERT_TRUE(mapped.setFamily(RtmfpSocketAddress::FamilyIPv6, true));
    EXPECT_EQ(textOf(mapped), "[::ffff:10.0.0.1]:5");

    uint8_t raw[28];
    size_t length = sizeof raw;
    ASSERT_TRUE(plain.getSockaddr(raw, &length));
    raw[24] = 9; // scope identifier
    RtmfpSocketAddress scoped;
    scoped.setSockaddr(raw);
    EXPECT_TRUE(scoped.equals(&plain));
    EXPECT_EQ(scoped.hash(), plain.hash());
}

TEST(RtmfpSocketAddressTest, LoopbackDatagramsCrossTheLinuxConversion)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        bool v6 = std::strchr(host, ':');
        int receiver = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        int sender = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(receiver, 0);
        Address bound(host, 0);
        sockaddr_storage linuxAddress;
        socklen_t length;
        ASSERT_TRUE(platform::darwin::toLinuxSockaddr(bound.sockaddrPointer(), &linuxAddress, &length));
        if (bind(receiver, reinterpret_cast<sockaddr*>(&linuxAddress), length) != 0) {
            close(receiver);
            close(sender);
            GTEST_SKIP() << "no " << host << " here";
        }
        length = sizeof linuxAddress;
        getsockname(receiver, reinterpret_cast<sockaddr*>(&linuxAddress), &length);
        uint8_t darwin[28];
        ASSERT_TRUE(platform::darwin::fromLinuxSockaddr(reinterpret_cast<sockaddr*>(&linuxAddress), length, darwin));
        RtmfpSocketAddress target;
        ASSERT_TRUE(target.setSockaddr(darwin));
        EXPECT_NE(target.port(), 0);

        ASSERT_TRUE(platform::darwin::toLinuxSockaddr(target.sockaddrPointer(), &linuxAddress, &length));
        ASSERT_EQ(sendto(sender, "ping", 4, 0, reinterpret_cast<sockaddr*>(&linuxAddress), length), 4);
        char buffer[8];
        sockaddr_storage from;
        socklen_t fromLength = sizeof from;
        ASSERT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 4);
        ASSERT_TRUE(platform::darwin::fromLinuxSockaddr(reinterpret_cast<sockaddr*>(&from), fromLength, darwin));
        RtmfpSocketAddress peer;
        ASSERT_TRUE(peer.setSockaddr(darwin));
        EXPECT_EQ(textOf(peer, true), host);
        close(receiver);
        close(sender);
    }
}
