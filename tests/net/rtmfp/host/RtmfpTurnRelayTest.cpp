// Two engines open a session through a real TURN relay (coturn, started here on loopback).

#include "net/rtmfp/host/RtmfpUdpHost.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpTurnClient.h"
#include "platform/host/core/Clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace net;

std::vector<uint8_t> relayLoopback6(uint16_t port)
{
    std::vector<uint8_t> s(28, 0);
    s[0] = 28, s[1] = 30, s[2] = static_cast<uint8_t>(port >> 8), s[3] = static_cast<uint8_t>(port);
    s[23] = 1;
    return s;
}

std::vector<uint8_t> relayLoopback(uint16_t port)
{
    std::vector<uint8_t> s(16, 0);
    s[0] = 16, s[1] = 2, s[2] = static_cast<uint8_t>(port >> 8), s[3] = static_cast<uint8_t>(port);
    s[4] = 127, s[7] = 1;
    return s;
}

uint16_t freeTurnPort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// coturn on 127.0.0.1 at a free port, in a temporary folder of its own; stopped and removed at
// the end.
struct TurnServer {
    bool start(const std::vector<std::string>& extra)
    {
        char folder[] = "/tmp/ravelmoor-turn-XXXXXX";
        if (!mkdtemp(folder))
            return false;
        dir = folder;
        port = freeTurnPort();
        std::vector<std::string> args = {"turnserver", "-n", "--no-cli", "--no-tls", "--no-dtls",
                                         "-L", "127.0.0.1", "-E", "127.0.0.1", "-p", std::to_string(port),
                                         "--allow-loopback-peers", "--pidfile", dir + "/turn.pid",
                                         "--userdb", dir + "/turndb", "--log-file", dir + "/turn.log",
                                         "--no-stdout-log", "--min-port", "40000", "--max-port", "60000"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int spawned = posix_spawnp(&pid, "turnserver", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid = -1;
            return false;
        }
        return answersBinding();
    }
    // A Binding request answered means the server listens.
    bool answersBinding()
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint8_t binding[20] = {0, 1, 0, 0, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        bool answered = false;
        for (int i = 0; i < 100 && !answered; ++i) {
            sendto(fd, binding, sizeof binding, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd p = {fd, POLLIN, 0};
            answered = poll(&p, 1, 100) == 1;
        }
        ::close(fd);
        return answered;
    }
    std::string logTail() const
    {
        int status;
        std::string text = pid > 0 && waitpid(pid, &status, WNOHANG) == pid ? "exited; " : "running; ";
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".log")
                continue;
            FILE* file = fopen(entry.path().c_str(), "r");
            char line[512];
            std::vector<std::string> lines;
            while (file && fgets(line, sizeof line, file))
                lines.emplace_back(line);
            if (file)
                fclose(file);
            for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
                text += lines[i];
        }
        return text;
    }
    ~TurnServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
                usleep(100000);
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    pid_t pid = -1;
    uint16_t port = 0;
    std::string dir;
};

struct RelayPeer : RtmfpFlowListener {
    RelayPeer()
    {
        EXPECT_TRUE(host.open(0, 0));
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
    }
    ~RelayPeer() override
    {
        if (relay) {
            relay->close();
            host.setRelay(nullptr);
            relay->release();
        }
        RtmfpObject::release(answer);
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(2);
        engine->release();
        provider->release();
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override
    {
        flow->accept(1 << 20, this, RtmfpRecvFlow::InOrder);
        if (answers && !answer) {
            RtmfpFlowMetadata descriptor(0, 2);
            answer = engine->openReturnFlow(flow, &descriptor, 1 << 16, 3, nullptr);
            uint8_t far[28];
            size_t length = sizeof far;
            if (flow->farAddressBytes(far, &length))
                farAddress.assign(far, far + length);
        }
    }
    void onMessage(RtmfpRecvFlow*, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        messages.emplace_back(reinterpret_cast<const char*>(bytes), length);
        if (answer)
            answer->write(reinterpret_cast<const uint8_t*>("back"), 4);
    }

    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine = nullptr;
    RtmfpTurnClient* relay = nullptr;
    RtmfpSendFlow* answer = nullptr;
    bool answers = false;
    std::vector<uint8_t> farAddress;
    std::vector<std::string> messages;
};

struct RelayAuth {
    const char* name;
    std::vector<std::string> serverOptions;
    const char* user;
    const char* password;
    // The family of the relayed address and of the peer reached through it.
    bool ipv6 = false;
};

class RtmfpTurnRelay : public ::testing::TestWithParam<RelayAuth> {};

TEST_P(RtmfpTurnRelay, TwoEnginesTalkThroughTheRelayAndStopDeallocates)
{
    const RelayAuth& auth = GetParam();
    TurnServer server;
    if (!server.start(auth.serverOptions)) {
        if (server.pid < 0)
            GTEST_SKIP() << "turnserver is not installed";
        FAIL() << "turnserver did not answer on port " << server.port << ": " << server.logTail();
    }
    RelayPeer a, b;
    b.answers = true;
    a.relay = new RtmfpTurnClient(a.engine, &a.host, nullptr);
    a.relay->setSoftware("ravelmoor");
    a.relay->setCredentials(auth.user, auth.password);
    a.host.setRelay(a.relay);
    std::vector<uint8_t> serverAddress = relayLoopback(server.port);

    platform::host::Clock& clock = platform::host::Clock::current();
    auto spin = [&](auto done, uint64_t seconds) {
        const uint64_t deadline = clock.monotonicNanoseconds() + seconds * 1'000'000'000ull;
        while (!done() && clock.monotonicNanoseconds() < deadline) {
            a.host.runOnce(1);
            b.host.runOnce(1);
        }
        return done();
    };
    uint8_t family = auth.ipv6 ? RtmfpSocketAddress::FamilyIPv6 : RtmfpSocketAddress::FamilyIPv4;
    uint16_t bPort = b.host.localPort(auth.ipv6 ? RtmfpUdpHost::IPv6Interface : RtmfpUdpHost::IPv4Interface);
    if (!bPort)
        GTEST_SKIP() << "no loopback socket for this family";
    ASSERT_TRUE(a.relay->start(serverAddress.data(), family));
    ASSERT_TRUE(spin([&] { return a.relay->isAllocated(); }, 10)) << "no allocation";
    uint8_t relayed[28];
    size_t relayedLength = sizeof relayed;
    size_t expectedLength = auth.ipv6 ? 28 : 16;
    ASSERT_EQ(a.relay->relayedAddress(relayed, &relayedLength), expectedLength);
    std::vector<uint8_t> relayedAddress(relayed, relayed + expectedLength);
    EXPECT_EQ(relayedAddress[1], family);
    uint16_t ownPort = a.host.localPort(RtmfpUdpHost::IPv4Interface);
    EXPECT_NE(relayedAddress[2] << 8 | relayedAddress[3], ownPort);

    std::vector<uint8_t> bAddress = auth.ipv6 ? relayLoopback6(bPort) : relayLoopback(bPort);
    const uint8_t* addresses[] = {bAddress.data()};
    RtmfpBuffer epd;
    b.provider->peerIdOfCertificate(b.provider->ownCertificateObject(), &epd);
    RtmfpFlowMetadata descriptor(0, 1);
    RtmfpSendFlow* flow = a.engine->openFlowToEndpoint(addresses, 1, 0, epd.data(), epd.length(), &descriptor, 1 << 16,
                                                       3, nullptr);
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(spin([&] { return flow->isWritable(); }, 15)) << "no session through the relay";
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>(text), std::strlen(text)));
    ASSERT_TRUE(spin([&] { return b.messages.size() == 3 && a.messages.size() == 3; }, 15));
    EXPECT_EQ(b.messages, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(a.messages, (std::vector<std::string>{"back", "back", "back"}));
    // B knows A only by its relayed address.
    EXPECT_EQ(b.farAddress, relayedAddress);
    flow->close();
    flow->release();

    // A second allocation on the same socket is granted only once the first is gone: the server
    // answers one that still exists (it would for 600 s) with a mismatch, and drops a released
    // one about a second after its Refresh of lifetime 0.
    a.relay->stop();
    EXPECT_FALSE(a.relay->isAllocated());
    spin([] { return false; }, 3);
    ASSERT_TRUE(a.relay->start(serverAddress.data(), family));
    EXPECT_TRUE(spin([&] { return a.relay->isAllocated(); }, 4)) << "the first allocation was not released";
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, RtmfpTurnRelay,
    ::testing::Values(RelayAuth{"open", {"--no-auth"}, "", ""},
                      RelayAuth{"longTerm", {"--lt-cred-mech", "--user", "alice:secret", "--realm", "ravelmoor.test"},
                           "alice", "secret"},
                      // An IPv6 relayed address asked of an IPv4 server (RFC 6156).
                      RelayAuth{"ipv6Relay", {"--no-auth", "-E", "::1"}, "", "", true}),
    [](const ::testing::TestParamInfo<RelayAuth>& info) { return std::string(info.param.name); });

} // namespace
