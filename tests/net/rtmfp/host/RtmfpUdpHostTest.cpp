#include "net/rtmfp/host/RtmfpUdpHost.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "platform/host/core/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace net;

struct Peer : RtmfpFlowListener {
    Peer()
    {
        EXPECT_TRUE(host.open(0, 0));
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
    }
    ~Peer() override
    {
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(2);
        engine->release();
        provider->release();
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override { flow->accept(8 << 20, this, RtmfpRecvFlow::InOrder); }
    void onMessage(RtmfpRecvFlow*, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        uint8_t digest[32];
        sha256(bytes, length, digest);
        digests.emplace_back(reinterpret_cast<char*>(digest), 32);
    }

    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine = nullptr;
    std::vector<std::string> digests;
};

std::vector<uint8_t> loopback(bool ipv6, uint16_t port)
{
    std::vector<uint8_t> s(ipv6 ? 28 : 16, 0);
    s[0] = static_cast<uint8_t>(s.size());
    s[1] = ipv6 ? 30 : 2;
    s[2] = static_cast<uint8_t>(port >> 8);
    s[3] = static_cast<uint8_t>(port);
    if (ipv6)
        s[8 + 15] = 1;
    else
        s[4] = 127, s[7] = 1;
    return s;
}

class RtmfpLoopback : public ::testing::TestWithParam<bool> {};

TEST_P(RtmfpLoopback, TwoEnginesHandshakeAndMoveMessagesIntact)
{
    bool ipv6 = GetParam();
    Peer a, b;
    uint16_t port = b.host.localPort(ipv6 ? RtmfpUdpHost::IPv6Interface : RtmfpUdpHost::IPv4Interface);
    if (!port)
        GTEST_SKIP() << "no loopback socket for this family";
    std::vector<uint8_t> address = loopback(ipv6, port);
    const uint8_t* addresses[] = {address.data()};
    RtmfpBuffer epd;
    b.provider->peerIdOfCertificate(b.provider->ownCertificateObject(), &epd);
    RtmfpFlowMetadata descriptor(0, 1);
    RtmfpSendFlow* flow = a.engine->openFlowToEndpoint(addresses, 1, 0, epd.data(), epd.length(), &descriptor,
                                                       4 << 20, 3, nullptr);
    ASSERT_NE(flow, nullptr);
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t deadline = clock.monotonicNanoseconds() + 30'000'000'000ull;
    auto spin = [&](auto done) {
        while (!done() && clock.monotonicNanoseconds() < deadline) {
            a.host.runOnce(1);
            b.host.runOnce(1);
        }
    };
    spin([&] { return flow->isWritable(); });
    ASSERT_TRUE(flow->isWritable());
    std::vector<std::string> sent;
    for (size_t size : {size_t(1), size_t(64 << 10), size_t(1 << 20)}) {
        std::vector<uint8_t> message(size);
        for (size_t i = 0; i < size; ++i)
            message[i] = static_cast<uint8_t>(i * 131 + size);
        uint8_t digest[32];
        sha256(message.data(), size, digest);
        sent.emplace_back(reinterpret_cast<char*>(digest), 32);
        ASSERT_TRUE(flow->write(message.data(), size));
    }
    spin([&] { return b.digests.size() == sent.size(); });
    EXPECT_EQ(b.digests, sent);
    flow->close();
    flow->release();
}

INSTANTIATE_TEST_SUITE_P(Families, RtmfpLoopback, ::testing::Values(false, true));

} // namespace
