#include "platform/ios/base/SocketPrimitives.h"

#include "platform/host/testing/LoopbackSocat.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using host::testing::LoopbackSocat;

// A listening socket on 127.0.0.1 at a port the kernel picks.
struct Listener
{
    explicit Listener(int backlog = 16)
    {
        descriptor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(descriptor, backlog);
        socklen_t length = sizeof address;
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(descriptor); }
    int descriptor;
    int port;
};

TEST(SocketAddressTest, HoldsDeviceLayoutsAndComparesThem)
{
    SocketAddress holder;
    std::vector<uint8_t> tooLong(129, 7);
    holder.setFromSockaddr(tooLong.data(), 129);
    EXPECT_FALSE(holder.isValid());
    EXPECT_EQ(holder.length(), 0);
    EXPECT_EQ(holder.storage()[0], 0);

    SocketAddress none;
    EXPECT_TRUE(SocketAddress::equals(holder, none)) << "two invalid holders are equal";

    SocketAddress v4, v6;
    v4.setAny(kFamilyInet);
    v6.setAny(kFamilyInet6);
    EXPECT_EQ(v4.length(), 16);
    EXPECT_EQ(v6.length(), 28);
    EXPECT_FALSE(SocketAddress::equals(v4, v6));
    EXPECT_FALSE(SocketAddress::equals(v4, none));

    SocketAddress other;
    other.setAny(1);
    EXPECT_FALSE(other.isValid());

    const SocketAddress v4At80 = v4.withPort(80);
    EXPECT_EQ(v4At80.storage()[2], 0);
    EXPECT_EQ(v4At80.storage()[3], 80);
    EXPECT_FALSE(SocketAddress::equals(v4, v4At80));
    EXPECT_TRUE(SocketAddress::equalsIgnoringPort(v4, v4At80));
}

TEST(SocketAddressTest, ResolvesBracketedHostsWithDeviceCodes)
{
    addrinfo* list = nullptr;
    EXPECT_EQ(resolveHostPort("[::1", 80, 0, true, &list), kResolveFail);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(resolveHostPort("::1", 80, 0, true, nullptr), kResolveFail);
    ASSERT_EQ(resolveHostPort("[::1]", 8080, 0, true, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ai_family, AF_INET6);
    EXPECT_EQ(list->ai_socktype, SOCK_STREAM);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in6*>(list->ai_addr)->sin6_port), 8080);
    freeaddrinfo(list);
    list = nullptr;
    // A numeric-host request for a name: the device's NONAME.
    EXPECT_EQ(resolveHostPort("not-a-number.invalid", 80, 4, false, &list), 8);
    EXPECT_EQ(list, nullptr);
}

TEST(SocketAddressTest, DeviceFamiliesReachLinuxAndReadBack)
{
    const int32_t descriptor = openSocketPreferIPv6(kFamilyInet6, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(descriptor, -1);
    int domain = 0;
    socklen_t length = sizeof domain;
    ASSERT_EQ(getsockopt(descriptor, SOL_SOCKET, SO_DOMAIN, &domain, &length), 0);
    EXPECT_EQ(domain, AF_INET6);
    sockaddr_in6 loopback {};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    std::string text;
    int32_t port = -1, family = -1;
    EXPECT_TRUE(socketLocalAddress(descriptor, &text, &port, &family));
    EXPECT_EQ(family, kFamilyInet6);
    EXPECT_EQ(text, "::1");
    EXPECT_GT(port, 0);
    ::close(descriptor);

    EXPECT_FALSE(socketLocalAddress(-1, &text, &port, &family));
    const uint8_t localFamily[16] = {16, 1};
    EXPECT_TRUE(formatSockaddr(localFamily, &text, &port, &family));
    EXPECT_EQ(text, "");
    EXPECT_EQ(family, 0);
}

TEST(TcpSocketTest, APeerCloseReadsAsMinusOneWhileBlockingAndZeroAfter)
{
    // socat answers each connection with one byte and closes.
    LoopbackSocat peer({"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "SYSTEM:printf x"});
    ASSERT_TRUE(peer.running());
    for (bool nonBlocking : {false, true}) {
        TcpSocket socket;
        ASSERT_TRUE(socket.connectHost("127.0.0.1", peer.port(), 0));
        EXPECT_EQ(socket.peer().family(), kFamilyInet);
        EXPECT_EQ(socket.peer().port(), peer.port());
        EXPECT_EQ(socket.local().family(), kFamilyInet);
        EXPECT_EQ(socket.peerPort(), peer.port());
        uint8_t byte = 0;
        ASSERT_EQ(socket.receive(&byte, 1), 1);
        EXPECT_EQ(byte, 'x');
        if (nonBlocking) {
            EXPECT_TRUE(socket.setNonBlocking());
            pollfd wait {socket.descriptor(), POLLIN, 0};
            ASSERT_EQ(poll(&wait, 1, 10000), 1);
        }
        EXPECT_EQ(socket.receive(&byte, 1), nonBlocking ? 0 : -1);
        // Writing to the closed connection fails instead of ending the process by SIGPIPE, once
        // socat has let go of its end (it lingers half a second) and reset the connection.
        int32_t sent = 0;
        for (int attempt = 0; attempt < 100 && sent != -1; ++attempt) {
            sent = socket.send(&byte, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(sent, -1);
        EXPECT_TRUE(socket.close());
        EXPECT_FALSE(socket.isOpen());
        EXPECT_TRUE(socket.close()) << "closing a closed socket succeeds";
    }
}

TEST(TcpSocketTest, EchoesThroughAKnownAddressAndReportsReadability)
{
    LoopbackSocat peer(LoopbackSocat::echo());
    ASSERT_TRUE(peer.running());
    uint8_t bytes[16] = {16, uint8_t(kFamilyInet), uint8_t(peer.port() >> 8), uint8_t(peer.port()), 127, 0, 0, 1};
    SocketAddress address;
    address.setFromSockaddr(bytes, 16);
    TcpSocket socket;
    ASSERT_TRUE(socket.connectAddress(address));
    EXPECT_EQ(socket.readableNow(), 0);
    EXPECT_EQ(socket.pendingError(), 0);
    EXPECT_EQ(socket.send(reinterpret_cast<const uint8_t*>("ping"), 4), 4);
    char reply[4] = {};
    int32_t got = 0;
    while (got < 4) {
        const int32_t count = socket.receive(reinterpret_cast<uint8_t*>(reply) + got, 4 - got);
        ASSERT_GT(count, 0);
        got += count;
    }
    EXPECT_EQ(std::string(reply, 4), "ping");
    std::string text;
    int32_t family = 0;
    EXPECT_TRUE(socket.peerAddressText(&text, &family));
    EXPECT_EQ(text, "127.0.0.1");
}

TEST(SelectSetTest, TimesOutOrAnswersTheWokenEntry)
{
    WakePipe first, second;
    SelectEntry empty;
    Listener listener;
    SelectEntry socketEntry;
    socketEntry.descriptor = listener.descriptor;
    // Entry numbers skip the entry without a descriptor: first 1, second 2, socket 3.
    first.next = &empty;
    empty.next = &second;
    second.next = &socketEntry;
    SelectSet set;
    set.head = &first;
    bool failed = true;
    EXPECT_EQ(set.wait(10, &failed), 0);
    EXPECT_FALSE(failed);

    ASSERT_TRUE(second.wake());
    EXPECT_EQ(set.wait(1000, &failed), 2);
    EXPECT_FALSE(failed);
    EXPECT_EQ(set.wait(0, &failed), 0) << "the wake's byte was consumed";

    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(listener.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(set.wait(1000, &failed), 3);
    ::close(client);
}

// python3's UDP socket for one test. An echo peer binds the host on a kernel-chosen port, prints
// it, and sends the first datagram back reversed to where it came from; a sender sends one datagram
// to the address it was given for each line the test writes.
class PythonUdpPeer
{
public:
    static std::unique_ptr<PythonUdpPeer> echo(const char* family, const char* host)
    {
        const std::string script = std::string("import socket\n") + "s = socket.socket(socket." + family
            + ", socket.SOCK_DGRAM)\n" + "s.bind((\"" + host + "\", 0))\n" + "s.settimeout(20)\n"
            + "print(s.getsockname()[1], flush=True)\n" + "data, source = s.recvfrom(2048)\n"
            + "s.sendto(data[::-1], source)\n";
        auto peer = std::unique_ptr<PythonUdpPeer>(new PythonUdpPeer(script, "r"));
        char line[32] = {};
        if (peer->pipe_ && std::fgets(line, sizeof line, peer->pipe_))
            peer->port_ = std::atoi(line);
        return peer;
    }
    static std::unique_ptr<PythonUdpPeer> sender(const char* family, const std::string& host, int32_t port)
    {
        const std::string script = std::string("import socket, sys\n") + "s = socket.socket(socket." + family
            + ", socket.SOCK_DGRAM)\n" + "for line in sys.stdin:\n" + "    s.sendto(line.strip().encode(), (\"" + host + "\", "
            + std::to_string(port) + "))\n";
        return std::unique_ptr<PythonUdpPeer>(new PythonUdpPeer(script, "w"));
    }
    ~PythonUdpPeer()
    {
        if (pipe_)
            pclose(pipe_);
        std::remove(path_.c_str());
    }

    int32_t port() const { return port_; }
    bool send(const char* text) { return pipe_ && std::fprintf(pipe_, "%s\n", text) > 0 && std::fflush(pipe_) == 0; }

private:
    PythonUdpPeer(const std::string& script, const char* mode)
    {
        std::string path = tests::temporaryPattern("udp-peer");
        const int file = mkstemp(path.data());
        if (file == -1)
            return;
        path_ = path;
        (void)!write(file, script.data(), script.size());
        ::close(file);
        // The echo peer ends after its one answer, a sender when its input ends; both within 30 s.
        pipe_ = popen(("exec timeout 30 python3 " + path_).c_str(), mode);
    }

    FILE* pipe_ = nullptr;
    std::string path_;
    int32_t port_ = 0;
};

// Waits for a datagram on the socket; its bytes as text, empty after the time-out.
std::string awaitDatagram(UdpSocket& socket, SocketAddress* from, int timeoutMs = 5000)
{
    pollfd wait {socket.descriptor(), POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) != 1)
        return std::string();
    uint8_t bytes[256];
    const int32_t count = socket.receiveFrom(bytes, sizeof bytes, from);
    return count > 0 ? std::string(reinterpret_cast<char*>(bytes), size_t(count)) : std::string();
}

SocketAddress deviceAddress(int32_t family, const char* text, int32_t port)
{
    uint8_t bytes[28] = {};
    bytes[1] = uint8_t(family);
    bytes[2] = uint8_t(port >> 8);
    bytes[3] = uint8_t(port);
    if (family == kFamilyInet6) {
        bytes[0] = 28;
        inet_pton(AF_INET6, text, bytes + 8);
    } else {
        bytes[0] = 16;
        inet_pton(AF_INET, text, bytes + 4);
    }
    SocketAddress address;
    address.setFromSockaddr(bytes, bytes[0]);
    return address;
}

TEST(UdpSocketTest, ExchangesDatagramsWithAnotherProgramInEitherFamily)
{
    struct Case {
        int32_t family;
        const char* pythonFamily;
        const char* host;
    };
    for (const Case& c : {Case {kFamilyInet, "AF_INET", "127.0.0.1"}, Case {kFamilyInet6, "AF_INET6", "::1"}}) {
        std::unique_ptr<PythonUdpPeer> peer = PythonUdpPeer::echo(c.pythonFamily, c.host);
        ASSERT_NE(peer->port(), 0) << c.host;
        UdpSocket socket;
        EXPECT_EQ(socket.localPort(), 0);
        ASSERT_TRUE(socket.open(c.family));
        EXPECT_FALSE(socket.blocking());
        int domain = 0;
        socklen_t length = sizeof domain;
        ASSERT_EQ(getsockopt(socket.descriptor(), SOL_SOCKET, SO_DOMAIN, &domain, &length), 0);
        EXPECT_EQ(domain, c.family == kFamilyInet6 ? AF_INET6 : AF_INET);
        SocketAddress any;
        any.setAny(c.family);
        ASSERT_TRUE(socket.bind(any));
        EXPECT_NE(socket.localPort(), 0);

        const SocketAddress to = deviceAddress(c.family, c.host, peer->port());
        EXPECT_EQ(socket.sendTo(reinterpret_cast<const uint8_t*>("ping"), 4, to), 4);
        SocketAddress from;
        EXPECT_EQ(awaitDatagram(socket, &from), "gnip") << c.host;
        EXPECT_EQ(from.family(), c.family);
        EXPECT_EQ(from.port(), peer->port());
        EXPECT_TRUE(SocketAddress::equalsIgnoringPort(from, to)) << "the sender reads back as the address sent to";
        EXPECT_EQ(socket.receiveFrom(reinterpret_cast<uint8_t*>(&domain), 4, &from), -1) << "nothing waiting";
        EXPECT_TRUE(socket.close());
        EXPECT_TRUE(socket.close());
    }
}

TEST(UdpSocketTest, BroadcastsOnlyFromASocketWithoutADescriptor)
{
    UdpSocket receiver;
    ASSERT_TRUE(receiver.open(kFamilyInet));
    SocketAddress any;
    any.setAny(kFamilyInet);
    ASSERT_TRUE(receiver.bind(any));
    EXPECT_EQ(receiver.broadcast(reinterpret_cast<const uint8_t*>("x"), 1, receiver.localPort(), kFamilyInet), 0)
        << "an open socket sends nothing";

    UdpSocket sender;
    const int32_t sent = sender.broadcast(reinterpret_cast<const uint8_t*>("hello"), 5, receiver.localPort(), kFamilyInet);
    if (sent == 0)
        GTEST_SKIP() << "this machine has no route for 255.255.255.255";
    EXPECT_EQ(sent, 5);
    EXPECT_TRUE(sender.isOpen()) << "the socket keeps the descriptor it sent from";
    EXPECT_EQ(sender.broadcast(reinterpret_cast<const uint8_t*>("x"), 1, receiver.localPort(), kFamilyInet), 0);
    SocketAddress from;
    EXPECT_EQ(awaitDatagram(receiver, &from), "hello");
    EXPECT_EQ(from.family(), kFamilyInet);
}

// The device's membership options reach Linux as its own: the kernel refuses a second join and a
// leave of a group not joined, which a mistaken option number would not.
TEST(UdpSocketTest, MembershipsJoinAndLeaveTheKernelsGroups)
{
    struct Case {
        int32_t family;
        const char* group;
    };
    for (const Case& c : {Case {kFamilyInet, "239.255.41.7"}, Case {kFamilyInet6, "ff15::4107"}}) {
        UdpSocket socket;
        ASSERT_TRUE(socket.open(c.family));
        const SocketAddress group = deviceAddress(c.family, c.group, 0);
        const SocketAddress otherFamily = deviceAddress(c.family == kFamilyInet ? kFamilyInet6 : kFamilyInet,
                                                        c.family == kFamilyInet ? "ff15::4107" : "239.255.41.7", 0);
        EXPECT_FALSE(socket.setGroupMembership(true, otherFamily)) << c.group;
        if (!socket.setGroupMembership(true, group)) {
            EXPECT_EQ(errno, ENODEV) << c.group;
            continue; // no interface routes multicast here
        }
        EXPECT_FALSE(socket.setGroupMembership(true, group)) << "already a member of " << c.group;
        EXPECT_TRUE(socket.setGroupMembership(false, group)) << c.group;
        EXPECT_FALSE(socket.setGroupMembership(false, group)) << "no longer a member of " << c.group;
    }
    UdpSocket closed;
    EXPECT_FALSE(closed.setGroupMembership(true, deviceAddress(kFamilyInet, "239.255.41.7", 0)));
    EXPECT_FALSE(closed.setReuse(true));
}

// Another program's datagrams to a group reach a member, and a source-specific member hears that
// sender: the device's packed request reaches Linux as its own.
TEST(UdpSocketTest, GroupMembersHearAnotherProgramsDatagrams)
{
    UdpSocket member, sourceMember;
    SocketAddress any;
    any.setAny(kFamilyInet);
    ASSERT_TRUE(member.open(kFamilyInet));
    ASSERT_TRUE(member.setReuse(true));
    ASSERT_TRUE(member.bind(any));
    const int32_t port = member.localPort();
    ASSERT_TRUE(sourceMember.open(kFamilyInet));
    ASSERT_TRUE(sourceMember.setReuse(true));
    ASSERT_TRUE(sourceMember.bind(any.withPort(port)));
    // Linux otherwise hands a wildcard-bound socket the groups that any socket joined.
    const int own = 0;
    ASSERT_EQ(setsockopt(sourceMember.descriptor(), IPPROTO_IP, IP_MULTICAST_ALL, &own, sizeof own), 0);
    const SocketAddress group = deviceAddress(kFamilyInet, "239.255.41.8", 0);
    if (!member.setGroupMembership(true, group))
        GTEST_SKIP() << "no interface routes multicast here";

    std::unique_ptr<PythonUdpPeer> sender = PythonUdpPeer::sender("AF_INET", "239.255.41.8", port);
    ASSERT_TRUE(sender->send("one"));
    SocketAddress source;
    ASSERT_EQ(awaitDatagram(member, &source), "one");
    EXPECT_EQ(awaitDatagram(sourceMember, nullptr, 200), "") << "not a member yet";

    EXPECT_FALSE(sourceMember.joinSourceGroup(true, group, deviceAddress(kFamilyInet6, "::1", 0)));
    ASSERT_TRUE(sourceMember.joinSourceGroup(true, group, source.withPort(0)));
    ASSERT_TRUE(sender->send("two"));
    EXPECT_EQ(awaitDatagram(member, nullptr), "two");
    EXPECT_EQ(awaitDatagram(sourceMember, nullptr), "two");
}

TEST(ServerHelpersTest, BindListenAcceptAndClose)
{
    addrinfo* holder = nullptr;
    ASSERT_NE(resolvePassive(&holder, "127.0.0.1", 0, 0, kFamilyInet, SOCK_STREAM, IPPROTO_TCP), nullptr);
    int32_t server = -1;
    ASSERT_TRUE(serverSocketBind(&server, holder));
    EXPECT_FALSE(serverSocketBind(&server, holder)) << "a second bind on an open descriptor";
    freeaddrinfo(holder);
    // Backlog 0 listens with 128: several connections complete before any accept.
    ASSERT_TRUE(serverSocketListen(&server, 0));
    std::string text;
    int32_t port = 0, family = 0;
    ASSERT_TRUE(socketLocalAddress(server, &text, &port, &family));
    std::vector<int> clients;
    for (int at = 0; at < 6; ++at) {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        clients.push_back(client);
    }
    for (int client : clients) {
        pollfd wait {client, POLLOUT, 0};
        ASSERT_EQ(poll(&wait, 1, 5000), 1);
        int error = -1;
        socklen_t length = sizeof error;
        getsockopt(client, SOL_SOCKET, SO_ERROR, &error, &length);
        EXPECT_EQ(error, 0);
    }
    const int32_t accepted = serverSocketAccept(&server);
    ASSERT_NE(accepted, -1);
    TcpSocket adopted;
    adopted.adopt(accepted);
    EXPECT_EQ(adopted.localPort(), port);
    EXPECT_EQ(adopted.local().family(), kFamilyInet);
    EXPECT_TRUE(serverSocketClose(&server));
    EXPECT_EQ(server, -1);
    EXPECT_EQ(serverSocketAccept(&server), -1);
    EXPECT_FALSE(serverSocketListen(&server, 1));
    for (int client : clients)
        ::close(client);
}

} // namespace
} // namespace platform
