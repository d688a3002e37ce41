#include "net/rtmfp/RtmfpTurnClient.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpPlatform.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <string>
#include <vector>

using namespace net;

namespace {

using TurnBytes = std::vector<uint8_t>;

TurnBytes turnIpv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    TurnBytes s(16, 0);
    s[0] = 16, s[1] = 2, s[2] = static_cast<uint8_t>(port >> 8), s[3] = static_cast<uint8_t>(port);
    s[4] = a, s[5] = b, s[6] = c, s[7] = d;
    return s;
}

TurnBytes turnIpv6(uint8_t last, uint16_t port)
{
    TurnBytes s(28, 0);
    s[0] = 28, s[1] = 30, s[2] = static_cast<uint8_t>(port >> 8), s[3] = static_cast<uint8_t>(port);
    s[8] = 0x20, s[9] = 0x01, s[10] = 0x0d, s[11] = 0xb8, s[23] = last;
    return s;
}

uint16_t turnGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// A STUN message as a server writes it (written here by hand, from RFC 5389's layout).
struct StunWriter {
    TurnBytes bytes;
    StunWriter(uint16_t type, const uint8_t* transactionId)
    {
        bytes = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 0, 0x21, 0x12, 0xA4, 0x42};
        bytes.insert(bytes.end(), transactionId, transactionId + 12);
    }
    StunWriter& attribute(uint16_t type, const TurnBytes& value)
    {
        bytes.push_back(static_cast<uint8_t>(type >> 8));
        bytes.push_back(static_cast<uint8_t>(type));
        bytes.push_back(static_cast<uint8_t>(value.size() >> 8));
        bytes.push_back(static_cast<uint8_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
        size_t body = bytes.size() - 20;
        bytes[2] = static_cast<uint8_t>(body >> 8);
        bytes[3] = static_cast<uint8_t>(body);
        return *this;
    }
    StunWriter& lifetime(uint32_t seconds)
    {
        return attribute(0x000D, {static_cast<uint8_t>(seconds >> 24), static_cast<uint8_t>(seconds >> 16),
                                  static_cast<uint8_t>(seconds >> 8), static_cast<uint8_t>(seconds)});
    }
    // The XOR form of a platform-layout address; `cut` drops bytes from its end.
    StunWriter& xorAddress(uint16_t type, const TurnBytes& sockaddr, size_t cut = 0)
    {
        bool v6 = sockaddr[1] == 30;
        TurnBytes value = {0, static_cast<uint8_t>(v6 ? 2 : 1), static_cast<uint8_t>(sockaddr[2] ^ 0x21),
                       static_cast<uint8_t>(sockaddr[3] ^ 0x12)};
        const uint8_t* address = sockaddr.data() + (v6 ? 8 : 4);
        for (size_t i = 0; i < (v6 ? 16u : 4u); ++i)
            value.push_back(address[i] ^ bytes[4 + i]);
        value.resize(value.size() - cut);
        return attribute(type, value);
    }
};

struct TurnPlatform : RtmfpPlatform, RtmfpFlowListener {
    uint32_t time = 1000;
    uint32_t now() override { return time; }
    void doLater(int32_t, RtmfpObject*, void*) override {}
    void notifyWhenWritable(int32_t) override {}
    void writePacket(const uint8_t*, size_t, const uint8_t*, size_t, int32_t) override {}
};

struct RelayedDatagram {
    TurnBytes data;
    TurnBytes peer;
};

struct TurnFixture : ::testing::Test, RtmfpTurnDelegate {
    void SetUp() override
    {
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&platform, &platform, provider, &codec);
        ASSERT_TRUE(engine);
        client = new RtmfpTurnClient(engine, this, nullptr);
    }
    void TearDown() override
    {
        client->close();
        client->release();
        engine->shutdown();
        engine->release();
        provider->release();
    }

    void onAllocated(RtmfpTurnClient*, void*) override { ++allocated; }
    void onAllocationFailed(RtmfpTurnClient*, void*) override { ++failed; }
    void onRelayData(RtmfpTurnClient*, void*, const uint8_t* data, size_t length, const uint8_t* peer, size_t peerLength,
                     int32_t) override
    {
        relayed.push_back({TurnBytes(data, data + length), TurnBytes(peer, peer + peerLength)});
    }
    void sendToServer(RtmfpTurnClient*, void*, const uint8_t* data, size_t length, const uint8_t* server,
                      size_t) override
    {
        EXPECT_EQ(TurnBytes(server, server + 16), this->server);
        sent.emplace_back(data, data + length);
    }

    void advanceTo(uint32_t time)
    {
        while (platform.time != time) {
            platform.time += 1000;
            engine->serviceTimers();
        }
    }
    uint16_t typeOf(const TurnBytes& message) const { return turnGet16(message.data()); }
    // The value of an attribute of a message, or none.
    static const uint8_t* find(const TurnBytes& message, uint16_t type, size_t* length)
    {
        for (size_t p = 20; p + 4 <= message.size();) {
            size_t l = turnGet16(message.data() + p + 2);
            if (turnGet16(message.data() + p) == type) {
                *length = l;
                return message.data() + p + 4;
            }
            p += 4 + ((l + 3) & ~size_t(3));
        }
        return nullptr;
    }
    void feed(const TurnBytes& message, const TurnBytes& from) { client->handleDatagram(message.data(), message.size(), from.data(), from.size(), 3); }
    // Starts and answers the first Allocate with the relayed address and a lifetime.
    void allocate(uint32_t lifetime = 600)
    {
        ASSERT_TRUE(client->start(server.data(), 2));
        engine->serviceTimers();
        ASSERT_EQ(sent.size(), 1u);
        feed(StunWriter(0x0103, sent[0].data() + 8).xorAddress(0x0016, relayedAddress).lifetime(lifetime).bytes, server);
        ASSERT_EQ(allocated, 1);
        sent.clear();
    }

    TurnPlatform platform;
    RtmfpSignatureCodec codec;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpEngine* engine = nullptr;
    RtmfpTurnClient* client = nullptr;
    TurnBytes server = turnIpv4(127, 0, 0, 1, 3478);
    TurnBytes relayedAddress = turnIpv4(192, 0, 2, 7, 50000);
    std::vector<TurnBytes> sent;
    std::vector<RelayedDatagram> relayed;
    int allocated = 0;
    int failed = 0;
};

} // namespace

TEST(RtmfpTurnClientFigures, RefreshComesAnEighthBeforeTheLifetimeEndsAndAtMostAfterAnHour)
{
    struct Case {
        uint32_t lifetime, delay;
    } cases[] = {{600, 526000}, {3600, 3151000}, {7200, 3151000}, {0, 1000}};
    for (const Case& c : cases)
        EXPECT_EQ(RtmfpTurnClient::refreshDelay(c.lifetime), c.delay) << c.lifetime;
}

TEST_F(TurnFixture, AllocatesFromTheServerOnlyAndRefreshesOnItsLifetime)
{
    ASSERT_TRUE(client->start(server.data(), 2));
    engine->serviceTimers();
    ASSERT_EQ(sent.size(), 1u);
    const TurnBytes& request = sent[0];
    EXPECT_EQ(typeOf(request), 0x0003);
    size_t length;
    const uint8_t* transport = find(request, 0x0019, &length);
    ASSERT_TRUE(transport && length == 4);
    EXPECT_EQ(transport[0], 17);
    EXPECT_FALSE(find(request, 0x0017, &length)) << "no address family for IPv4";

    StunWriter success = StunWriter(0x0103, request.data() + 8).xorAddress(0x0016, relayedAddress).lifetime(600);
    feed(success.bytes, turnIpv4(127, 0, 0, 2, 3478));
    EXPECT_EQ(allocated, 0) << "an answer from another address";
    feed(success.bytes, server);
    ASSERT_EQ(allocated, 1);
    uint8_t address[28];
    size_t addressLength = sizeof address;
    ASSERT_EQ(client->relayedAddress(address, &addressLength), 16u);
    EXPECT_EQ(TurnBytes(address, address + 16), relayedAddress);
    feed(success.bytes, server);
    EXPECT_EQ(allocated, 1) << "the same transaction again";

    // The Refresh is due 526 s after the success, then every 5 s until answered.
    sent.clear();
    uint32_t granted = platform.time;
    advanceTo(granted + 525000);
    EXPECT_TRUE(sent.empty());
    advanceTo(granted + 526000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(typeOf(sent[0]), 0x0004);
    advanceTo(granted + 531000);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(TurnBytes(sent[0].begin() + 8, sent[0].begin() + 20), TurnBytes(sent[1].begin() + 8, sent[1].begin() + 20))
        << "every message has its own transaction";
    feed(StunWriter(0x0104, sent[0].data() + 8).lifetime(7200).bytes, server);
    sent.clear();
    advanceTo(platform.time + 3150000);
    EXPECT_TRUE(sent.empty());
    advanceTo(platform.time + 1000);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(failed, 0);
}

TEST_F(TurnFixture, AnUnansweredAllocationFailsOnceAfter39Seconds)
{
    ASSERT_TRUE(client->start(server.data(), 30));
    engine->serviceTimers();
    uint32_t started = platform.time;
    advanceTo(started + 38000);
    EXPECT_EQ(sent.size(), 8u) << "at 0, 5, ... 35 s";
    size_t length;
    const uint8_t* family = find(sent[0], 0x0017, &length);
    ASSERT_TRUE(family && length == 4);
    EXPECT_EQ(family[0], 2);
    EXPECT_EQ(failed, 0);
    advanceTo(started + 39000);
    EXPECT_EQ(failed, 1);
    size_t before = sent.size();
    advanceTo(started + 60000);
    EXPECT_EQ(sent.size(), before) << "stopped";
    EXPECT_EQ(failed, 1);
}

TEST_F(TurnFixture, StunIsToldFromDatagramsByItsHeader)
{
    allocate();
    uint8_t id[12] = {};
    TurnBytes header = StunWriter(0x0101, id).bytes;
    feed(header, turnIpv4(10, 0, 0, 9, 4000));
    EXPECT_TRUE(relayed.empty()) << "20 bytes with the cookie are STUN";
    TurnBytes short19(header.begin(), header.begin() + 19);
    TurnBytes oddLength = header;
    oddLength[3] = 2;
    TurnBytes highBits = header;
    highBits[0] = 0x40;
    for (const TurnBytes& datagram : {short19, oddLength, highBits})
        feed(datagram, turnIpv4(10, 0, 0, 9, 4000));
    ASSERT_EQ(relayed.size(), 3u);
    EXPECT_EQ(relayed[0].data, short19);
    EXPECT_EQ(relayed[0].peer, turnIpv4(10, 0, 0, 9, 4000));
}

TEST_F(TurnFixture, DataIndicationsComeOnlyFromTheServerWithWholeAddresses)
{
    allocate();
    uint8_t id[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    TurnBytes peer4 = turnIpv4(198, 51, 100, 4, 1935), peer6 = turnIpv6(9, 1936);
    TurnBytes payload = {0xAA, 0xBB, 0xCC};
    auto indication = [&](const TurnBytes& peer, size_t cut) {
        return StunWriter(0x0017, id).xorAddress(0x0012, peer, cut).attribute(0x0013, payload).bytes;
    };
    feed(indication(peer4, 0), server);
    feed(indication(peer6, 0), server);
    feed(indication(peer6, 1), server);                 // IPv6 value of 19 bytes: void
    feed(indication(peer4, 0), turnIpv4(198, 51, 100, 4, 1935)); // not from the relay
    TurnBytes overlong = indication(peer4, 0);
    overlong[3] += 4;                                  // length past the bytes
    feed(overlong, server);
    ASSERT_EQ(relayed.size(), 2u);
    EXPECT_EQ(relayed[0].data, payload);
    EXPECT_EQ(relayed[0].peer, peer4);
    EXPECT_EQ(relayed[1].peer, peer6);
}

TEST_F(TurnFixture, SendsAskForAPermissionFirstAndEvery240Seconds)
{
    TurnBytes peer = turnIpv4(198, 51, 100, 4, 1935);
    uint8_t byte = 7;
    EXPECT_FALSE(client->send(&byte, 1, peer.data())) << "no allocation yet";
    allocate();
    std::vector<uint8_t> big(65533, 1);
    EXPECT_FALSE(client->send(big.data(), big.size(), peer.data()));
    EXPECT_TRUE(sent.empty());
    ASSERT_TRUE(client->send(nullptr, 0, peer.data()));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(typeOf(sent[0]), 0x0008);
    EXPECT_EQ(typeOf(sent[1]), 0x0016);
    size_t length = 99;
    EXPECT_TRUE(find(sent[1], 0x0013, &length));
    EXPECT_EQ(length, 0u) << "an empty DATA attribute";
    const uint8_t* xorPeer = find(sent[1], 0x0012, &length);
    ASSERT_TRUE(xorPeer && length == 8);
    EXPECT_EQ(xorPeer[4] ^ 0x21, 198);
    EXPECT_EQ(turnGet16(xorPeer + 2) ^ 0x2112, 1935);

    ASSERT_TRUE(client->send(big.data(), 1200, turnIpv4(198, 51, 100, 4, 9999).data()));
    EXPECT_EQ(sent.size(), 3u) << "one permission covers every port of the peer";
    platform.time += 240000;
    ASSERT_TRUE(client->send(&byte, 1, peer.data()));
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(typeOf(sent[3]), 0x0008);
}

TEST_F(TurnFixture, StopDeallocatesWithOneRefreshOfLifetimeZero)
{
    allocate();
    client->stop();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(typeOf(sent[0]), 0x0004);
    size_t length;
    const uint8_t* lifetime = find(sent[0], 0x000D, &length);
    ASSERT_TRUE(lifetime && length == 4);
    EXPECT_EQ(TurnBytes(lifetime, lifetime + 4), TurnBytes(4, 0));
    EXPECT_FALSE(client->isAllocated());
    EXPECT_EQ(client->relayedAddress(nullptr, nullptr), 0u);
    advanceTo(platform.time + 20000);
    client->stop();
    EXPECT_EQ(sent.size(), 1u) << "no retransmission, no second deallocation";
}

TEST_F(TurnFixture, AChallengeIsAnsweredWithLongTermCredentials)
{
    client->setCredentials("alice", "secret");
    ASSERT_TRUE(client->start(server.data(), 2));
    engine->serviceTimers();
    ASSERT_EQ(sent.size(), 1u);
    TurnBytes challenge = StunWriter(0x0113, sent[0].data() + 8)
                          .attribute(0x0009, {0, 0, 4, 1})
                          .attribute(0x0014, {'r', 'e', 'a', 'l', 'm'})
                          .attribute(0x0015, {'n', '1'})
                          .bytes;
    feed(challenge, server);
    engine->serviceTimers();
    ASSERT_EQ(sent.size(), 2u) << "answered at once";
    const TurnBytes& request = sent[1];
    size_t length;
    const uint8_t* user = find(request, 0x0006, &length);
    ASSERT_TRUE(user);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(user), length), "alice");
    const uint8_t* integrity = find(request, 0x0008, &length);
    ASSERT_TRUE(integrity && length == 20);
    // libcrypto's HMAC-SHA1 keyed by MD5("alice:realm:secret") over the message up to the
    // attribute, its length counting the attribute.
    const char* keyText = "alice:realm:secret";
    uint8_t key[16];
    unsigned keyLength;
    EVP_Digest(keyText, std::strlen(keyText), key, &keyLength, EVP_md5(), nullptr);
    size_t covered = integrity - 4 - request.data();
    TurnBytes signedPart(request.begin(), request.begin() + static_cast<long>(covered));
    uint8_t mac[20];
    unsigned macLength;
    HMAC(EVP_sha1(), key, 16, signedPart.data(), signedPart.size(), mac, &macLength);
    EXPECT_EQ(TurnBytes(integrity, integrity + 20), TurnBytes(mac, mac + 20));
    EXPECT_EQ(turnGet16(request.data() + 2), request.size() - 20);

    // Answers to signed requests count only when signed alike.
    StunWriter success = StunWriter(0x0103, request.data() + 8).xorAddress(0x0016, relayedAddress).lifetime(600);
    feed(success.bytes, server);
    EXPECT_EQ(allocated, 0) << "an unsigned success";
    TurnBytes answer = success.bytes;
    answer[3] = static_cast<uint8_t>(answer[3] + 24);
    HMAC(EVP_sha1(), key, 16, answer.data(), answer.size(), mac, &macLength);
    TurnBytes wrong(mac, mac + 20);
    wrong[0] ^= 1;
    StunWriter forged = success;
    feed(forged.attribute(0x0008, wrong).bytes, server);
    EXPECT_EQ(allocated, 0) << "a wrong signature";
    feed(success.attribute(0x0008, TurnBytes(mac, mac + 20)).bytes, server);
    EXPECT_EQ(allocated, 1);
}

TEST_F(TurnFixture, TheSameNonceRefusedAgainIsNotRetried)
{
    client->setCredentials("alice", "wrong");
    ASSERT_TRUE(client->start(server.data(), 2));
    engine->serviceTimers();
    for (size_t round = 1; round <= 2; ++round) {
        ASSERT_EQ(sent.size(), round);
        feed(StunWriter(0x0113, sent.back().data() + 8)
                 .attribute(0x0009, {0, 0, 4, 1})
                 .attribute(0x0014, {'r', 'e', 'a', 'l', 'm'})
                 .attribute(0x0015, {'n', '1'})
                 .bytes,
             server);
        engine->serviceTimers();
    }
    EXPECT_EQ(sent.size(), 2u) << "one answer to the challenge, none to the refusal of the credentials";
}
