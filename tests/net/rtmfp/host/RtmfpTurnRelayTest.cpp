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
#include "tests/net/rtmfp/host/TurnServerFixture.h"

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
using net::testing::TurnServer;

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
