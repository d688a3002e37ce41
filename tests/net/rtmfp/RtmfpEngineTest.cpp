#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlow.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpFlowSyncTable.h"
#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpPacketEndpoint.h"
#include "net/rtmfp/RtmfpPlatform.h"
#include "net/rtmfp/RtmfpRandomSource.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSessionCrypto.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/RtmfpTimer.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace net;

std::vector<uint8_t> ipv4Sockaddr(uint8_t last, uint16_t port)
{
    std::vector<uint8_t> s(16, 0);
    s[0] = 16;
    s[1] = 2;
    s[2] = static_cast<uint8_t>(port >> 8);
    s[3] = static_cast<uint8_t>(port);
    s[4] = 10;
    s[7] = last;
    return s;
}

struct FakeNetwork;

// One engine's host on the fake network: a queue for deferred work and a writable flag.
struct FakeHost : RtmfpPlatform, RtmfpFlowListener {
    FakeHost(FakeNetwork* network, uint8_t last);
    ~FakeHost() override;
    uint32_t now() override;
    void doLater(int32_t kind, RtmfpObject* item, void*) override { deferred.push_back({kind, item}); }
    void notifyWhenWritable(int32_t) override
    {
        writable = true;
        ++writableRequests;
    }
    void writePacket(const uint8_t* bytes, size_t length, const uint8_t* address, size_t addressLength,
                     int32_t) override;
    void onShutdownComplete() override { ++shutdownReports; }
    void onReceiveFlow(RtmfpRecvFlow* flow) override
    {
        if (acceptFlows)
            flow->accept(1 << 20, this, deliveryMode);
        ++flowsSeen;
        lastFlow = flow;
    }
    void onSendFlowException(RtmfpSendFlow*, void*, uint64_t code) override { exceptions.push_back(code); }
    bool onWritable(RtmfpSendFlow* flow, void*) override { return writableHook && writableHook(flow); }
    void onMessage(RtmfpRecvFlow*, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        messages.emplace_back(reinterpret_cast<const char*>(bytes), length);
    }
    void onForeignHello(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, int32_t) override
    {
        ++foreignHellos;
    }

    FakeNetwork* network;
    std::vector<uint8_t> address;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine = nullptr;
    std::deque<std::pair<int32_t, RtmfpObject*>> deferred;
    bool writable = false;
    int writableRequests = 0;
    bool acceptFlows = true;
    int32_t deliveryMode = 0;
    int shutdownReports = 0;
    int flowsSeen = 0;
    int foreignHellos = 0;
    RtmfpRecvFlow* lastFlow = nullptr;
    std::vector<uint64_t> exceptions;
    std::function<bool(RtmfpSendFlow*)> writableHook;
    std::vector<std::string> messages;
    // The chunks of every packet this host sent, in order, and the clock when each left.
    std::vector<std::vector<std::pair<uint8_t, std::vector<uint8_t>>>> sentChunks;
    std::vector<uint32_t> sentAt;
    std::vector<uint8_t> sentFlags;
    std::vector<std::vector<uint8_t>> sentTo;
};

std::vector<std::pair<uint8_t, std::vector<uint8_t>>> chunksOf(const uint8_t* area, uint32_t length)
{
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> chunks;
    for (uint32_t at = 0; at + 3 <= length;) {
        uint32_t size = uint32_t(area[at + 1]) << 8 | area[at + 2];
        chunks.push_back({area[at], std::vector<uint8_t>(area + at + 3, area + at + 3 + size)});
        at += 3 + size;
    }
    return chunks;
}

struct Datagram {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> from;
    std::vector<uint8_t> to;
};

// Two or more engines, a manual clock and a script that may drop datagrams.
struct FakeNetwork {
    uint32_t clock = 100000;
    std::vector<FakeHost*> hosts;
    std::deque<Datagram> inFlight;
    std::function<bool(const Datagram&)> drop;
    std::function<void(Datagram&)> rewrite;
    int sent = 0;

    FakeHost* hostAt(const std::vector<uint8_t>& address)
    {
        for (FakeHost* host : hosts)
            if (host->address == address)
                return host;
        return nullptr;
    }

    // One turn of every host's loop; true when anything happened.
    bool turn()
    {
        bool busy = false;
        for (FakeHost* host : hosts) {
            while (!host->deferred.empty()) {
                auto [kind, item] = host->deferred.front();
                host->deferred.pop_front();
                host->engine->dispatchDeferred(kind, item);
                busy = true;
            }
            while (host->writable) {
                host->writable = false;
                if (host->engine->onInterfaceWritable(1))
                    host->writable = true;
                busy = true;
            }
        }
        std::deque<Datagram> arriving;
        arriving.swap(inFlight);
        for (Datagram& d : arriving) {
            busy = true;
            if (rewrite)
                rewrite(d);
            if (drop && drop(d))
                continue;
            if (FakeHost* to = hostAt(d.to))
                to->engine->receivePacket(d.bytes.data(), d.bytes.size(), d.from.data(), 1);
        }
        for (FakeHost* host : hosts)
            if (host->engine->serviceTimers())
                busy = true;
        return busy;
    }

    void run(uint32_t milliseconds, uint32_t step = 1)
    {
        uint32_t end = clock + milliseconds;
        while (timeBefore(clock, end)) {
            for (int i = 0; i < 100 && turn(); ++i) {
            }
            clock += step;
        }
    }
};

FakeHost::FakeHost(FakeNetwork* network, uint8_t last) : network(network), address(ipv4Sockaddr(last, 1935))
{
    provider = RtmfpCryptoProvider::create(nullptr, nullptr);
    engine = RtmfpEngine::create(this, this, provider, &codec);
    engine->addInterface(1);
    network->hosts.push_back(this);
}

FakeHost::~FakeHost()
{
    for (auto& entry : deferred)
        engine->dispatchDeferred(entry.first, entry.second);
    engine->release();
    provider->release();
}

uint32_t FakeHost::now() { return network->clock; }

void FakeHost::writePacket(const uint8_t* bytes, size_t length, const uint8_t* to, size_t toLength, int32_t)
{
    ++network->sent;
    uint32_t chunkBytes = 0;
    const uint8_t* area = engine->builtChunks(&chunkBytes);
    sentChunks.push_back(chunksOf(area, chunkBytes));
    sentAt.push_back(network->clock);
    sentFlags.push_back(engine->packetFlags());
    sentTo.emplace_back(to, to + toLength);
    network->inFlight.push_back({std::vector<uint8_t>(bytes, bytes + length), address,
                                 std::vector<uint8_t>(to, to + toLength)});
}

RtmfpBuffer* peerEpd(FakeHost& host)
{
    auto* epd = new RtmfpBuffer();
    host.provider->peerIdOfCertificate(host.provider->ownCertificateObject(), epd);
    return epd;
}

RtmfpSendFlow* openTo(FakeHost& from, FakeHost& to, int priority = 3)
{
    RtmfpBuffer* epd = peerEpd(to);
    const uint8_t* addresses[] = {to.address.data()};
    RtmfpFlowMetadata descriptor(0, 1);
    RtmfpSendFlow* flow = from.engine->openFlowToEndpoint(addresses, 1, 0, epd->data(), epd->length(), &descriptor,
                                                          1 << 20, priority, nullptr);
    epd->release();
    return flow;
}

RtmfpSession* onlySession(FakeHost& host)
{
    auto sessions = host.engine->sessions();
    return sessions.size() == 1 ? sessions[0] : nullptr;
}

struct EngineFixture : ::testing::Test {
    FakeNetwork network;
    std::unique_ptr<FakeHost> a = std::make_unique<FakeHost>(&network, 1);
    std::unique_ptr<FakeHost> b = std::make_unique<FakeHost>(&network, 2);
    void TearDown() override
    {
        b.reset();
        a.reset();
    }
};

TEST_F(EngineFixture, HandshakeKeysBothEndsAndCarriesMessagesInOrder)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    ASSERT_NE(flow, nullptr);
    network.run(200);
    RtmfpSession* sa = onlySession(*a);
    RtmfpSession* sb = onlySession(*b);
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ(sa->state(), RtmfpSession::Open);
    EXPECT_EQ(sb->state(), RtmfpSession::Open);

    // A's encrypt key is B's decrypt key: a block sealed by one opens on the other.
    uint8_t plain[64] = {0x4d, 1, 2, 3};
    uint8_t sealed[128];
    uint8_t opened[128];
    size_t sealedLength = 0, openedLength = 0;
    ASSERT_TRUE(sa->sessionCrypto()->encryptPacket(plain, 4, sealed, sizeof sealed, &sealedLength));
    ASSERT_TRUE(sb->sessionCrypto()->decryptPacket(sealed, sealedLength, opened, sizeof opened, &openedLength));
    EXPECT_EQ(0, std::memcmp(opened, plain, 4));
    EXPECT_GE(sa->sessionCrypto()->sendHmacLength(), 16u);
    EXPECT_TRUE(sb->sessionCrypto()->expectsSequence());
    // The flow names its far end by the certificate its session keyed with.
    RtmfpEndpointDiscriminator far;
    ASSERT_TRUE(far.fromFlowSession(flow));
    RtmfpBuffer farBytes;
    ASSERT_TRUE(far.write(&farBytes));
    EXPECT_TRUE(b->provider->isOwnEpd(farBytes.data(), farBytes.length()));
    EXPECT_FALSE(far.fromFlowSession(nullptr));

    std::string big(70000, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("hello"), 5));
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
    network.run(3000);
    ASSERT_EQ(b->messages.size(), 2u);
    EXPECT_EQ(b->messages[0], "hello");
    EXPECT_EQ(b->messages[1], big);
    EXPECT_GT(sa->smoothedRtt(), 0u);
    // Each end's first nonce is the other's second, and the flow sees its far address.
    ASSERT_NE(b->lastFlow, nullptr);
    uint8_t nearNonce[32], farNonce[32];
    EXPECT_EQ(flow->firstNonce(nullptr, 0), 32u);
    ASSERT_EQ(flow->firstNonce(nearNonce, sizeof nearNonce), 32u);
    ASSERT_EQ(b->lastFlow->secondNonce(farNonce, sizeof farNonce), 32u);
    EXPECT_EQ(0, std::memcmp(nearNonce, farNonce, 32));
    ASSERT_EQ(b->lastFlow->firstNonce(nearNonce, sizeof nearNonce), 32u);
    ASSERT_EQ(flow->secondNonce(farNonce, sizeof farNonce), 32u);
    EXPECT_EQ(0, std::memcmp(nearNonce, farNonce, 32));
    uint8_t farAddress[28];
    size_t farLength = sizeof farAddress;
    ASSERT_TRUE(flow->farAddressBytes(farAddress, &farLength));
    EXPECT_EQ(std::vector<uint8_t>(farAddress, farAddress + farLength), b->address);
    flow->close();
    flow->release();
}

TEST_F(EngineFixture, MessagesSurviveScriptedLoss)
{
    int counter = 0;
    network.drop = [&](const Datagram&) { return ++counter % 7 == 3; };
    RtmfpSendFlow* flow = openTo(*a, *b);
    ASSERT_NE(flow, nullptr);
    network.run(5000);
    ASSERT_TRUE(flow->session() && flow->session()->isOpen());
    for (int i = 0; i < 40; ++i) {
        std::string m = "message " + std::to_string(i) + std::string(static_cast<size_t>(i) * 97, '.');
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>(m.data()), m.size()));
    }
    network.run(30000, 5);
    ASSERT_EQ(b->messages.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(b->messages[i].rfind("message " + std::to_string(i), 0), 0u);
    flow->release();
}

TEST_F(EngineFixture, SimultaneousOpenEndsWithOneSession)
{
    RtmfpSendFlow* ab = openTo(*a, *b);
    RtmfpSendFlow* ba = openTo(*b, *a);
    ASSERT_TRUE(ab && ba);
    network.run(3000);
    int openA = 0, openB = 0;
    for (RtmfpSession* s : a->engine->sessions())
        openA += s->isOpen();
    for (RtmfpSession* s : b->engine->sessions())
        openB += s->isOpen();
    EXPECT_EQ(openA, 1);
    EXPECT_EQ(openB, 1);
    ASSERT_TRUE(ab->session() && ba->session());
    EXPECT_TRUE(ab->write(reinterpret_cast<const uint8_t*>("ab"), 2));
    EXPECT_TRUE(ba->write(reinterpret_cast<const uint8_t*>("ba"), 2));
    network.run(1000);
    EXPECT_EQ(b->messages, std::vector<std::string>{"ab"});
    EXPECT_EQ(a->messages, std::vector<std::string>{"ba"});
    ab->release();
    ba->release();
}

// An end that knows the peer only by its ID has nowhere to send a hello. Its attempt is the one the
// certificate order favours, yet it must not count as the rival of the peer's, or neither ever opens.
TEST_F(EngineFixture, OpeningWithoutAddressGivesWayToThePeersAttempt)
{
    bool aWins = a->provider->compareWithOwnCertificate(b->provider->ownCertificateObject()) <= 0;
    FakeHost& blind = aWins ? *a : *b;
    FakeHost& seeing = aWins ? *b : *a;
    RtmfpBuffer* epd = peerEpd(seeing);
    RtmfpFlowMetadata descriptor(0, 1);
    RtmfpSendFlow* fromBlind =
        blind.engine->openFlowToEndpoint(nullptr, 0, 0, epd->data(), epd->length(), &descriptor, 1 << 20, 3, nullptr);
    epd->release();
    RtmfpSendFlow* fromSeeing = openTo(seeing, blind);
    ASSERT_TRUE(fromBlind && fromSeeing);
    network.run(3000);
    ASSERT_TRUE(fromBlind->session() && fromSeeing->session());
    EXPECT_TRUE(fromBlind->write(reinterpret_cast<const uint8_t*>("to"), 2));
    EXPECT_TRUE(fromSeeing->write(reinterpret_cast<const uint8_t*>("fro"), 3));
    network.run(1000);
    EXPECT_EQ(seeing.messages, std::vector<std::string>{"to"});
    EXPECT_EQ(blind.messages, std::vector<std::string>{"fro"});
    fromBlind->release();
    fromSeeing->release();
}

TEST_F(EngineFixture, RefusedFlowAnswersExceptionThenAcknowledgement)
{
    b->acceptFlows = false;
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(500);
    ASSERT_TRUE(flow->session());
    b->sentChunks.clear();
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("no"), 2));
    network.run(2000);
    EXPECT_TRUE(b->messages.empty());
    EXPECT_FALSE(flow->isOpen());
    EXPECT_EQ(a->exceptions, std::vector<uint64_t>{0}) << "the far end's code, reported once";
    EXPECT_EQ(b->flowsSeen, 1);
    auto answer = std::find_if(b->sentChunks.begin(), b->sentChunks.end(),
                               [](const auto& chunks) { return !chunks.empty() && chunks[0].first == 0x5E; });
    ASSERT_NE(answer, b->sentChunks.end());
    ASSERT_EQ(answer->size(), 2u);
    EXPECT_EQ((*answer)[1].first, 0x51);
    flow->release();
}

// A startup packet carrying one chunk, as any peer would send it.
std::vector<uint8_t> startupPacket(RtmfpCryptoProvider* provider, uint8_t type, const std::vector<uint8_t>& payload,
                                   uint8_t flags = 0x0B)
{
    std::vector<uint8_t> plain = {flags, 0x00, 0x01, type, static_cast<uint8_t>(payload.size() >> 8),
                                  static_cast<uint8_t>(payload.size())};
    plain.insert(plain.end(), payload.begin(), payload.end());
    size_t length = plain.size();
    plain.resize(length + 16);
    std::vector<uint8_t> datagram(4 + length + 32);
    size_t sealed = 0;
    EXPECT_TRUE(provider->encryptPacket(nullptr, plain.data(), length, datagram.data() + 4, datagram.size() - 4, &sealed));
    datagram.resize(4 + sealed);
    for (int i = 0; i < 4; ++i)
        datagram[i] = static_cast<uint8_t>(datagram[4 + i] ^ datagram[8 + i]);
    return datagram;
}

TEST_F(EngineFixture, RedirectsComeOnlyFromWhereTheHelloWentOncePerSecondAndNeverToAGroupAddress)
{
    std::vector<std::vector<uint8_t>> helloTargets;
    network.drop = [&](const Datagram& d) {
        if (d.from == a->address)
            helloTargets.push_back(d.to);
        return true;
    };
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(10);
    ASSERT_FALSE(a->sentChunks.empty());
    ASSERT_EQ(a->sentChunks.back()[0].first, 0x30);
    // The hello's tag: after the EPD field, the last 16 bytes.
    std::vector<uint8_t> hello = a->sentChunks.back()[0].second;
    std::vector<uint8_t> tagField = {16};
    tagField.insert(tagField.end(), hello.end() - 16, hello.end());

    auto redirect = [&](const std::vector<uint8_t>& from, std::initializer_list<std::vector<uint8_t>> targets) {
        std::vector<uint8_t> payload = tagField;
        for (const std::vector<uint8_t>& target : targets) {
            RtmfpSocketAddress address;
            address.setSockaddr(target.data());
            uint8_t encoded[32];
            payload.insert(payload.end(), encoded, encoded + address.encode(encoded));
        }
        std::vector<uint8_t> datagram = startupPacket(b->provider, 0x71, payload);
        a->engine->receivePacket(datagram.data(), datagram.size(), from.data(), 1);
        helloTargets.clear();
        network.run(20);
    };
    auto helloWentTo = [&](const std::vector<uint8_t>& target) {
        return std::find(helloTargets.begin(), helloTargets.end(), target) != helloTargets.end();
    };
    std::vector<uint8_t> broadcast = ipv4Sockaddr(0, 1935), multicast = ipv4Sockaddr(0, 1935);
    for (int i = 4; i < 8; ++i)
        broadcast[i] = 255;
    multicast[4] = 224;
    multicast[7] = 1;
    std::vector<uint8_t> first = ipv4Sockaddr(31, 1935), second = ipv4Sockaddr(32, 1935),
                         third = ipv4Sockaddr(33, 1935), stranger = ipv4Sockaddr(77, 1935);

    redirect(stranger, {first});
    EXPECT_FALSE(helloWentTo(first)) << "a redirect from an address no hello went to";
    redirect(b->address, {broadcast, multicast, first});
    EXPECT_TRUE(helloWentTo(first));
    EXPECT_FALSE(helloWentTo(broadcast));
    EXPECT_FALSE(helloWentTo(multicast));
    redirect(b->address, {second});
    EXPECT_FALSE(helloWentTo(second)) << "a second redirect within the same second";
    network.run(1000);
    redirect(first, {third});
    EXPECT_TRUE(helloWentTo(third)) << "the redirected-to address, a second later";
    network.run(1000);
    redirect(b->address, {});
    EXPECT_TRUE(helloWentTo(b->address)) << "a redirect naming nobody retries its sender";

    // Candidates stop at 24: b, first and third, then 21 of these 30.
    network.run(1000);
    std::vector<std::vector<uint8_t>> many;
    for (uint8_t last = 100; last < 130; ++last)
        many.push_back(ipv4Sockaddr(last, 1935));
    std::vector<uint8_t> payload = tagField;
    for (const std::vector<uint8_t>& target : many) {
        RtmfpSocketAddress address;
        address.setSockaddr(target.data());
        uint8_t encoded[32];
        payload.insert(payload.end(), encoded, encoded + address.encode(encoded));
    }
    std::vector<uint8_t> datagram = startupPacket(b->provider, 0x71, payload);
    a->engine->receivePacket(datagram.data(), datagram.size(), b->address.data(), 1);
    helloTargets.clear();
    network.run(3000);
    size_t reached = std::count_if(many.begin(), many.end(), helloWentTo);
    EXPECT_EQ(reached, 21u);
    flow->close();
    flow->release();
}

TEST_F(EngineFixture, AHelloForAnotherEndpointIsReportedAndOneOutsideStartupModeIgnored)
{
    std::vector<uint8_t> hello = {34, 33, 15};
    hello.insert(hello.end(), 32, 0x42);
    hello.insert(hello.end(), 16, 0x07);
    std::vector<uint8_t> datagram = startupPacket(a->provider, 0x30, hello);
    b->engine->receivePacket(datagram.data(), datagram.size(), a->address.data(), 1);
    network.run(500);
    EXPECT_EQ(b->foreignHellos, 1);
    EXPECT_TRUE(b->sentChunks.empty());

    // Its own peer ID draws a Responder Hello.
    std::vector<uint8_t> own = {34};
    RtmfpBuffer* epd = peerEpd(*b);
    own.insert(own.end(), epd->data(), epd->data() + epd->length());
    epd->release();
    own.insert(own.end(), 16, 0x07);
    // Not in startup mode (flags 0x09: initiator mode): ignored whole.
    datagram = startupPacket(a->provider, 0x30, own, 0x09);
    b->engine->receivePacket(datagram.data(), datagram.size(), a->address.data(), 1);
    network.run(500);
    EXPECT_TRUE(b->sentChunks.empty());
    datagram = startupPacket(a->provider, 0x30, own);
    b->engine->receivePacket(datagram.data(), datagram.size(), a->address.data(), 1);
    network.run(500);
    EXPECT_EQ(b->foreignHellos, 1);
    ASSERT_EQ(b->sentChunks.size(), 1u);
    EXPECT_EQ(b->sentChunks[0][0].first, 0x70);
}

TEST_F(EngineFixture, AcknowledgementRangesNameTheHolesAndRunsAfterTheCumulativeNumber)
{
    RtmfpSession* session = b->engine->createSession();
    auto* flow = new RtmfpRecvFlow(session, 7, nullptr, nullptr, false);
    ASSERT_TRUE(flow->accept(1 << 16, nullptr, 1));
    for (uint64_t sequence : {1, 2, 3, 5, 6, 9})
        flow->onData(reinterpret_cast<const uint8_t*>("f"), 1, 0x00, sequence, 0, network.clock);
    ASSERT_TRUE(b->engine->beginPacket(1195, false));
    ASSERT_TRUE(flow->writeAck());
    uint32_t length = 0;
    const uint8_t* area = b->engine->builtChunks(&length);
    auto chunks = chunksOf(area, length);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].first, 0x51);
    // Flow 7, 64 KiB free, cumulative 3, then (hole 4, run 5-6) and (holes 7-8, run 9).
    EXPECT_EQ(chunks[0].second, (std::vector<uint8_t>{7, 64, 3, 0, 1, 1, 0}));
    flow->close();
    flow->release();
    session->close(RtmfpSession::AbortKind);
}

TEST_F(EngineFixture, ShutdownReportsOnceOnALaterTurn)
{
    a->engine->shutdown();
    EXPECT_EQ(a->shutdownReports, 0);
    network.run(10);
    EXPECT_EQ(a->shutdownReports, 1);
    a->engine->shutdown();
    network.run(10);
    EXPECT_EQ(a->shutdownReports, 1);
}

TEST_F(EngineFixture, AbortOfOpenSessionSendsCloseAcknowledgement)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* sa = onlySession(*a);
    ASSERT_TRUE(sa && sa->isOpen());
    sa->retain();
    a->sentChunks.clear();
    sa->close(RtmfpSession::AbortKind);
    EXPECT_EQ(sa->state(), RtmfpSession::Closed);
    network.run(300);
    ASSERT_FALSE(a->sentChunks.empty());
    ASSERT_EQ(a->sentChunks[0].size(), 1u);
    EXPECT_EQ(a->sentChunks[0][0].first, 0x4C);
    EXPECT_TRUE(a->sentChunks[0][0].second.empty());
    EXPECT_TRUE(b->engine->sessions().empty());
    sa->release();
    flow->release();
}

TEST_F(EngineFixture, FragmentsMessagesByFragmentSize)
{
    // The flow's metadata option (6 bytes) takes its room from every fragment: 1163 - 6.
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    ASSERT_TRUE(flow->session());
    network.run(300);
    b->messages.clear();
    struct Case {
        size_t length;
        size_t fragments;
    } cases[] = {{1157, 1}, {1158, 2}, {2314, 2}, {2315, 3}};
    for (const Case& c : cases) {
        std::string m(c.length, 'm');
        size_t before = flow->queuedFragments();
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>(m.data()), m.size()));
        EXPECT_EQ(flow->queuedFragments() - before, c.fragments) << c.length;
        network.run(500);
    }
    EXPECT_EQ(b->messages.size(), 4u);

    // Without options a fragment holds 1164 bytes; 10 bytes of options leave 1153.
    network.drop = [](const Datagram&) { return true; };
    const uint8_t seven[7] = {};
    for (size_t optionBytes : {0u, 10u}) {
        auto* bare = new RtmfpSendFlow(a->engine, nullptr, nullptr, 1 << 20, 3);
        if (optionBytes) { // length 1, type 8192 in two bytes, seven bytes of value
            ASSERT_TRUE(bare->addOption(8192, seven, sizeof seven));
        }
        bare->bindSession(flow->session());
        size_t room = optionBytes ? 1153 : 1164;
        std::string m(room + 1, 'm');
        ASSERT_TRUE(bare->write(reinterpret_cast<const uint8_t*>(m.data()), room));
        EXPECT_EQ(bare->queuedFragments(), 1u) << optionBytes;
        ASSERT_TRUE(bare->write(reinterpret_cast<const uint8_t*>(m.data()), room + 1));
        EXPECT_EQ(bare->queuedFragments(), 3u) << optionBytes;
        EXPECT_EQ(bare->queuedBytes(), 2 * room + 1);
        bare->close();
        bare->release();
    }
    flow->release();
}

// Gives a set number of draws, then fails every one.
struct RationedRandom : RtmfpRandomSource {
    explicit RationedRandom(int draws) : left(draws) {}
    bool randomBytes(void* buffer, size_t count) override
    {
        return left-- > 0 && RtmfpRandomSource::randomBytes(buffer, count);
    }
    int left;
};

TEST(RtmfpEngineCreation, AFailedRandomDrawFailsCreationWithoutEndingTheProcess)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    RtmfpSignatureCodec codec;
    for (int draws : {0, 1}) {
        auto* random = new RationedRandom(draws);
        EXPECT_EQ(RtmfpCryptoProvider::create(nullptr, random), nullptr) << draws;
        random->release();
    }
    // The provider's two draws succeed; the engine's cookie secret or tag does not.
    for (int draws : {2, 3}) {
        auto* random = new RationedRandom(draws);
        RtmfpCryptoProvider* provider = RtmfpCryptoProvider::create(nullptr, random);
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(RtmfpEngine::create(&host, &host, provider, &codec), nullptr) << draws;
        provider->release();
        random->release();
    }
    auto* random = new RationedRandom(4);
    RtmfpCryptoProvider* provider = RtmfpCryptoProvider::create(nullptr, random);
    RtmfpEngine* engine = RtmfpEngine::create(&host, &host, provider, &codec);
    EXPECT_NE(engine, nullptr);
    engine->shutdown();
    engine->release();
    provider->release();
    random->release();
}

TEST(RtmfpEngineTimeout, NextTimeoutIsBoundedByTheEarliestTimer)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    EXPECT_EQ(host.engine->nextTimeout(false), 1000u);
    network.clock += 980;
    EXPECT_EQ(host.engine->nextTimeout(false), 20u);
    network.clock += 50;
    EXPECT_EQ(host.engine->nextTimeout(false), 0u);
    host.engine->setRetransmitLimit(0);
    host.engine->setKeepaliveInterval(0);
    EXPECT_EQ(host.engine->retransmitLimit(), 120000u);
    EXPECT_EQ(host.engine->keepaliveInterval(), 3600000u);
}

TEST(RtmfpSessionFigures, RoundTripSamplesSetTheTimeouts)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    struct Case {
        uint32_t sample, srtt, variance, rto, erto;
    } cases[] = {{128, 128, 64, 585, 585}, {0, 1, 0, 202, 250}};
    for (const Case& c : cases) {
        RtmfpSession* session = host.engine->createSession();
        session->takeRttSample(c.sample);
        EXPECT_EQ(session->smoothedRtt(), c.srtt);
        EXPECT_EQ(session->rttVariance(), c.variance);
        EXPECT_EQ(session->rto(), c.rto);
        EXPECT_EQ(session->erto(), c.erto);
        session->close(RtmfpSession::AbortKind);
    }
}

TEST(RtmfpSessionFigures, LossSetsTheWindowFromTheBytesInFlight)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    struct Case {
        uint64_t inFlight, window;
    } cases[] = {{10000, 5000}, {80000, 70000}, {4000, 3072}};
    for (const Case& c : cases) {
        RtmfpSession* session = host.engine->createSession();
        ASSERT_TRUE(session->mayGrow());
        session->updateWindow(true, c.inFlight);
        EXPECT_EQ(session->congestionWindow(), c.window) << c.inFlight;
        EXPECT_EQ(session->slowStartThreshold(), c.window);
        session->close(RtmfpSession::AbortKind);
    }
}

TEST(RtmfpSessionFigures, AcknowledgementsGrowTheWindowByItsRules)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    // Congestion avoidance at 64000 (step 4000): 48 bytes per 4000 acknowledged.
    RtmfpSession* session = host.engine->createSession();
    session->updateWindow(true, 73143);
    ASSERT_EQ(session->congestionWindow(), 64000u);
    session->updateWindow(false, 64000);
    EXPECT_EQ(session->congestionWindow(), 64768u);
    session->close(RtmfpSession::AbortKind);

    // Slow start takes what was acknowledged, at most 1500 at once; while another session sent
    // time-critical data it earns only 24 bytes per min(step, 4800).
    for (bool otherSentTimeCritical : {false, true}) {
        RtmfpSession* starting = host.engine->createSession();
        host.engine->timeCriticalSenders() = otherSentTimeCritical ? 1 : 0;
        EXPECT_EQ(starting->mayGrow(), !otherSentTimeCritical);
        starting->updateWindow(false, 3072);
        EXPECT_EQ(starting->congestionWindow(), otherSentTimeCritical ? 3072u + 16 * 24 : 3072u + 1500);
        starting->close(RtmfpSession::AbortKind);
    }
    host.engine->timeCriticalSenders() = 0;
}

TEST(RtmfpMetadata, SignatureCodecRoundTrips)
{
    RtmfpSignatureCodec codec;
    RtmfpFlowMetadata tc(1, 3);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    ASSERT_TRUE(codec.encodeMetadata(&tc, &bytes, &length));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), (std::vector<uint8_t>{0x54, 0x43, 0x05, 0x03}));
    free(bytes);
    RtmfpFlowMetadata* decoded = nullptr;
    const uint8_t gr[] = {0x47, 0x52, 0x1C};
    ASSERT_TRUE(codec.decodeMetadata(gr, 3, &decoded));
    uint64_t type = 0;
    EXPECT_EQ(decoded->metadataKind(), -1);
    EXPECT_TRUE(codec.groupFlowType(decoded, &type));
    EXPECT_EQ(type, 28u);
    codec.releaseMetadata(decoded);
    const uint8_t truncated[] = {0x54, 0x43, 0x04};
    EXPECT_FALSE(codec.decodeMetadata(truncated, 3, &decoded));
    RtmfpSignatureCodec noGroups(0);
    const uint8_t gc[] = {0x47, 0x43};
    EXPECT_FALSE(noGroups.decodeMetadata(gc, 2, &decoded));
    ASSERT_TRUE(codec.decodeMetadata(gc, 2, &decoded));
    EXPECT_EQ(decoded->metadataKind(), RtmfpFlowMetadata::GroupControl);
    codec.releaseMetadata(decoded);

    RtmfpFlowMetadata bare;
    EXPECT_FALSE(bare.setMetadataKind(RtmfpFlowMetadata::MessageFlow)) << "a TC descriptor is made with its value";
    bare.forceKind(RtmfpFlowMetadata::MessageFlow);
    ASSERT_TRUE(codec.encodeMetadata(&bare, &bytes, &length));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), (std::vector<uint8_t>{0x54, 0x43, 0x00}));
    free(bytes);
    const uint8_t noValue[] = {0x54, 0x43, 0x02};
    ASSERT_TRUE(codec.decodeMetadata(noValue, 3, &decoded));
    EXPECT_EQ(decoded->metadataKind(), RtmfpFlowMetadata::MessageFlow);
    EXPECT_FALSE(decoded->hasValue());
    EXPECT_EQ(decoded->optionBit(), 0u);
    codec.releaseMetadata(decoded);
}

TEST(RtmfpPacketBuffer, ChunkFramingLimitsAndHeaderOrder)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    RtmfpEngine* engine = host.engine;
    EXPECT_FALSE(engine->beginChunk(0x10)) << "not building";
    ASSERT_TRUE(engine->beginPacket(1195, false));
    EXPECT_FALSE(engine->beginChunk(256));
    ASSERT_TRUE(engine->beginChunk(0x10));
    ASSERT_TRUE(engine->appendChunkBytes("abcde", 5));
    EXPECT_EQ(engine->chunkPayloadLength(), 5u);
    uint32_t length = 0;
    const uint8_t* area = engine->builtChunks(&length);
    EXPECT_EQ(std::vector<uint8_t>(area, area + 3), (std::vector<uint8_t>{0x10, 0x00, 0x05}));
    EXPECT_EQ(engine->roomLeft(), 1195u - 8);
    std::vector<uint8_t> big(1200, 1);
    EXPECT_FALSE(engine->appendChunkBytes(big.data(), 1188)) << "past the session's packet capacity";
    // A startup packet takes 5000 chunk bytes whatever limit is passed.
    ASSERT_TRUE(engine->beginPacket(100, true));
    EXPECT_EQ(engine->roomLeft(), 5000u);

    // Datagrams too short to be packets reach no chunk handler.
    const uint8_t zeros[8] = {};
    engine->receivePacket(zeros, 4, host.address.data(), 1);
    engine->receivePacket(zeros, 8, host.address.data(), 1);
    network.run(10);
    EXPECT_EQ(network.sent, 0);

    // A flow whose metadata cannot fit one option is refused.
    struct LongCodec : RtmfpSignatureCodec {
        bool encodeMetadata(const RtmfpFlowMetadata*, uint8_t** output, size_t* size) override
        {
            *size = 513;
            *output = static_cast<uint8_t*>(rtmfpAllocateZeroed(513));
            return true;
        }
    } longCodec;
    RtmfpCryptoProvider* provider = RtmfpCryptoProvider::create(nullptr, nullptr);
    RtmfpEngine* other = RtmfpEngine::create(&host, &host, provider, &longCodec);
    other->addInterface(1);
    const uint8_t* addresses[] = {host.address.data()};
    RtmfpFlowMetadata descriptor(0, 1);
    EXPECT_EQ(other->openFlow(addresses, 1, 0, nullptr, &descriptor, 1 << 16, 3, nullptr), nullptr);
    other->shutdown();
    other->release();
    provider->release();
}

TEST(RtmfpFlowFigures, RateMeterBlendsTheWindowBefore)
{
    RtmfpRateMeter meter(1000);
    meter.addBytes(10000, 1000);
    EXPECT_DOUBLE_EQ(meter.rateAt(2000), 2000.0);
    EXPECT_DOUBLE_EQ(meter.rateAt(1000 + 10001), 0.0);

    FakeNetwork network;
    FakeHost host(&network, 1);
    RtmfpSession* session = host.engine->createSession();
    auto* flow = new RtmfpRecvFlow(session, 1, nullptr, nullptr, false);
    uint32_t start = network.clock;
    EXPECT_DOUBLE_EQ(flow->deliveryRatioAt(start), 1.0);
    EXPECT_DOUBLE_EQ(flow->sendRateAt(start), 0.0);
    flow->countTraffic(0, 9, 1, start);
    EXPECT_DOUBLE_EQ(flow->deliveryRatioAt(start + flow->rateWindow()), 0.9);
    EXPECT_DOUBLE_EQ(flow->deliveryRatioAt(start + 10001), 1.0) << "idle: the flow's idle value";
    flow->setRateWindow(0);
    EXPECT_EQ(flow->rateWindow(), 1u);
    RtmfpFlowListener* before = flow->listener();
    EXPECT_FALSE(flow->setListener(nullptr));
    EXPECT_EQ(flow->listener(), before);
    flow->release();
    session->close(RtmfpSession::AbortKind);
}

// A sender that always has more to send and counts its turns.
struct CountingSender : RtmfpPacketEndpoint {
    CountingSender(RtmfpEngine* engine, std::vector<int>* log, int id) : RtmfpPacketEndpoint(engine), log(log), id(id) {}
    int serviceInterface(int32_t, int32_t, int) override
    {
        log->push_back(id);
        return SentMore;
    }
    RtmfpSessionCrypto* cryptoContext(uint32_t) override { return nullptr; }
    void onPacket(const RtmfpSocketAddress&, uint32_t, int32_t) override {}
    std::vector<int>* log;
    int id;
};

TEST(RtmfpEngineSenders, PrioritiesAreServedHighestFirstAndRoundRobinWithin)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    std::vector<int> log;
    auto* first = new CountingSender(host.engine, &log, 1);
    auto* second = new CountingSender(host.engine, &log, 2);
    auto* urgent = new CountingSender(host.engine, &log, 5);
    EXPECT_FALSE(host.engine->enqueueSender(first, 8, 1));
    EXPECT_FALSE(host.engine->enqueueSender(first, -1, 1));
    EXPECT_FALSE(host.writable);
    EXPECT_FALSE(host.engine->onInterfaceWritable(7));
    EXPECT_EQ(host.writableRequests, 0);
    EXPECT_TRUE(host.engine->enqueueSender(first, 3, 1));
    EXPECT_TRUE(host.engine->enqueueSender(first, 3, 1));
    EXPECT_EQ(host.writableRequests, 2) << "queued once, asked for twice";
    EXPECT_TRUE(host.engine->enqueueSender(second, 3, 1));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(host.engine->onInterfaceWritable(1));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_TRUE(host.engine->enqueueSender(urgent, 5, 1));
    host.engine->onInterfaceWritable(1);
    EXPECT_EQ(log.back(), 5);
    host.engine->shutdown();
    first->release();
    second->release();
    urgent->release();
}

TEST(RtmfpEngineCookies, ACookieServesItsBucketAndTheNext)
{
    FakeNetwork network;
    FakeHost host(&network, 1);
    RtmfpSocketAddress address;
    address.setSockaddr(ipv4Sockaddr(9, 4000).data());
    network.run(2000, 100);
    uint8_t issued[64], current[64], previous[64];
    host.engine->makeCookie(address, false, issued);
    EXPECT_TRUE(host.engine->isOwnCookie(issued, 64));
    EXPECT_FALSE(host.engine->isOwnCookie(issued, 63));
    network.run(75000, 100);
    host.engine->makeCookie(address, false, current);
    host.engine->makeCookie(address, true, previous);
    EXPECT_NE(0, std::memcmp(issued, current, 32));
    EXPECT_EQ(0, std::memcmp(issued, previous, 32));
    network.run(75000, 100);
    host.engine->makeCookie(address, true, previous);
    EXPECT_NE(0, std::memcmp(issued, previous, 32));
    EXPECT_TRUE(host.engine->isOwnCookie(issued, 64));
}

TEST_F(EngineFixture, DeliveryModeZeroHoldsOutOfOrderAndModeOneDelivers)
{
    for (int32_t mode : {0, 1}) {
        RtmfpSession* session = b->engine->createSession();
        auto* flow = new RtmfpRecvFlow(session, 1, nullptr, nullptr, false);
        ASSERT_TRUE(flow->accept(1 << 16, nullptr, mode));
        b->messages.clear();
        const uint8_t two[] = "two";
        const uint8_t one[] = "one";
        flow->onData(two, 3, 0x00, 2, 0, network.clock);
        EXPECT_EQ(b->messages.size(), mode == 0 ? 0u : 1u) << mode;
        flow->onData(one, 3, 0x00, 1, 0, network.clock);
        if (mode == 0)
            EXPECT_EQ(b->messages, (std::vector<std::string>{"one", "two"}));
        else
            EXPECT_EQ(b->messages, (std::vector<std::string>{"two", "one"}));
        EXPECT_EQ(flow->cumulative(), 2u);
        flow->release();
        session->close(RtmfpSession::AbortKind);
    }
}

TEST_F(EngineFixture, FragmentsPastTheReceiveBufferAreDropped)
{
    RtmfpSession* session = b->engine->createSession();
    auto* flow = new RtmfpRecvFlow(session, 1, nullptr, nullptr, false);
    ASSERT_TRUE(flow->accept(2048, nullptr, RtmfpRecvFlow::InOrder));
    std::vector<uint8_t> piece(1000, 7);
    for (uint64_t s = 2; s <= 4; ++s)
        flow->onData(piece.data(), 1000, 0x00, s, 0, network.clock);
    EXPECT_EQ(flow->storedBytes(), 2000u);
    EXPECT_EQ(flow->windowKiB(), 1u);
    flow->onData(piece.data(), 1000, 0x00, 1, 0, network.clock);
    EXPECT_EQ(b->messages.size(), 3u);
    EXPECT_EQ(flow->cumulative(), 3u);
    flow->release();
    session->close(RtmfpSession::AbortKind);
}

TEST_F(EngineFixture, DuplicatesForwardSkipsAndPausedWindows)
{
    RtmfpSession* session = b->engine->createSession();
    auto* flow = new RtmfpRecvFlow(session, 1, nullptr, nullptr, false);
    ASSERT_TRUE(flow->accept(1 << 16, nullptr, RtmfpRecvFlow::InOrder));
    const uint8_t one[] = "one";
    flow->onData(one, 3, 0x00, 1, 0, network.clock);
    ASSERT_EQ(b->messages.size(), 1u);
    EXPECT_FALSE(session->flags() & RtmfpSession::AcknowledgeNow);
    flow->onData(one, 3, 0x00, 1, 0, network.clock);
    EXPECT_EQ(b->messages.size(), 1u) << "a duplicate never reaches the listener";
    EXPECT_TRUE(session->flags() & RtmfpSession::AcknowledgeNow) << "and is acknowledged at once";

    // A message begun at 3 can no longer complete once the forward number passes 5.
    const uint8_t part[] = "par";
    flow->onData(part, 3, RtmfpSendFlow::Begin, 3, 0, network.clock);
    EXPECT_EQ(flow->storedBytes(), 3u);
    const uint8_t six[] = "six";
    flow->onData(six, 3, 0x00, 6, 5, network.clock);
    EXPECT_EQ(flow->cumulative(), 6u);
    EXPECT_EQ(flow->storedBytes(), 0u);
    ASSERT_EQ(b->messages.size(), 2u);
    EXPECT_EQ(b->messages[1], "six");
    flow->release();

    // A full buffer advertises 1 KiB while delivery may still drain it, 0 when paused.
    for (int32_t mode : {RtmfpRecvFlow::InOrder, RtmfpRecvFlow::Paused}) {
        auto* held = new RtmfpRecvFlow(session, 10 + static_cast<uint64_t>(mode), nullptr, nullptr, false);
        ASSERT_TRUE(held->accept(2048, nullptr, mode));
        std::vector<uint8_t> piece(1024, 7);
        for (uint64_t sequence : {1, 2})
            held->onData(piece.data(), 1024, 0x00, mode == RtmfpRecvFlow::Paused ? sequence : sequence + 1, 0,
                         network.clock);
        EXPECT_EQ(held->storedBytes(), 2048u) << mode;
        EXPECT_EQ(held->windowKiB(), mode == RtmfpRecvFlow::Paused ? 0u : 1u) << mode;
        held->release();
    }
    session->close(RtmfpSession::AbortKind);
}

TEST_F(EngineFixture, AForwardNumberPastALostMessageStartReleasesItsRestAndTheWindow)
{
    RtmfpSession* session = b->engine->createSession();
    auto* flow = new RtmfpRecvFlow(session, 1, nullptr, nullptr, false);
    ASSERT_TRUE(flow->accept(4096, nullptr, RtmfpRecvFlow::InOrder));
    // The message at 1-3 loses its first fragment; the rest and the next message wait behind it.
    std::vector<uint8_t> piece(1024, 7);
    flow->onData(piece.data(), 1024, RtmfpSendFlow::Middle, 2, 0, network.clock);
    flow->onData(piece.data(), 1024, RtmfpSendFlow::End, 3, 0, network.clock);
    const uint8_t next[] = "next";
    flow->onData(next, 4, 0x00, 4, 0, network.clock);
    EXPECT_TRUE(b->messages.empty());
    EXPECT_EQ(flow->storedBytes(), 2052u);
    EXPECT_EQ(flow->windowKiB(), 2u);

    // The sender abandons it: the lost first fragment comes back abandoned, with the forward number on it.
    flow->onData(nullptr, 0, RtmfpSendFlow::AbandonChunk | RtmfpSendFlow::Begin, 1, 1, network.clock);
    EXPECT_EQ(flow->cumulative(), 4u);
    EXPECT_EQ(b->messages, (std::vector<std::string>{"next"}));
    EXPECT_EQ(flow->storedBytes(), 0u);
    EXPECT_EQ(flow->windowKiB(), 4u);

    // A middle fragment whose start and end are both lost goes once the forward number passes them.
    flow->onData(piece.data(), 1024, RtmfpSendFlow::Middle, 6, 4, network.clock);
    EXPECT_EQ(flow->storedBytes(), 1024u);
    const uint8_t nine[] = "nine";
    flow->onData(nine, 4, 0x00, 9, 8, network.clock);
    EXPECT_EQ(b->messages, (std::vector<std::string>{"next", "nine"}));
    EXPECT_EQ(flow->storedBytes(), 0u);
    flow->release();

    // As soon as complete, fragments at or below the cumulative number still belong to a live message.
    b->messages.clear();
    auto* eager = new RtmfpRecvFlow(session, 2, nullptr, nullptr, false);
    ASSERT_TRUE(eager->accept(4096, nullptr, RtmfpRecvFlow::AsComplete));
    const uint8_t text[] = "abcd";
    eager->onData(text, 1, RtmfpSendFlow::End, 10, 0, network.clock);
    eager->onData(text, 1, RtmfpSendFlow::Begin, 1, 0, network.clock);
    eager->onData(text + 1, 1, RtmfpSendFlow::Middle, 2, 0, network.clock);
    eager->onData(text + 2, 1, RtmfpSendFlow::Middle, 3, 0, network.clock);
    EXPECT_EQ(eager->storedBytes(), 4u);
    eager->onData(text + 3, 1, RtmfpSendFlow::End, 4, 0, network.clock);
    EXPECT_EQ(b->messages, (std::vector<std::string>{"abcd"}));
    EXPECT_EQ(eager->storedBytes(), 1u);
    eager->release();
    session->close(RtmfpSession::AbortKind);
}

TEST_F(EngineFixture, BitmapAcknowledgementRemovesTheFragmentsItNames)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    ASSERT_TRUE(flow->session());
    network.drop = [](const Datagram&) { return true; };
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("x"), 1));
    ASSERT_EQ(flow->queuedFragments(), 15u);
    const uint8_t bitmap[] = {0x05};
    uint64_t highest = 0;
    ASSERT_TRUE(flow->onAck(0x50, 65536, 10, bitmap, bitmap + 1, &highest));
    EXPECT_EQ(flow->queuedFragments(), 3u);
    EXPECT_FALSE(flow->onAck(0x50, 65536, 16, bitmap, bitmap, &highest));
    // Ranges (0, 1) and (1, 0) after cumulative 11 name 13-14 and 16: only 15 stays queued.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("y"), 1));
    const uint8_t ranges[] = {0x00, 0x01, 0x01, 0x00};
    ASSERT_TRUE(flow->onAck(0x51, 65536, 11, ranges, ranges + 4, &highest));
    EXPECT_EQ(flow->queuedFragments(), 2u);
    flow->release();
}

TEST_F(EngineFixture, ZeroWindowSendsBufferProbesAtGrowingIntervals)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("rtt"), 3));
    network.run(300);
    ASSERT_TRUE(flow->session());
    ASSERT_LT(flow->session()->erto(), 1000u);
    // Only probes leave A once the far window is 0; B's answers are lost.
    std::vector<uint32_t> sentAt;
    network.drop = [&](const Datagram& d) {
        if (d.from == a->address)
            sentAt.push_back(network.clock);
        return d.from == b->address;
    };
    uint64_t highest = 0;
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("x"), 1));
    flow->onAck(0x51, 0, 0, nullptr, nullptr, &highest);
    network.run(7300);
    std::vector<uint32_t> intervals;
    for (size_t i = 1; i < sentAt.size(); ++i)
        intervals.push_back(sentAt[i] - sentAt[i - 1]);
    EXPECT_EQ(intervals, (std::vector<uint32_t>{1000, 1414, 1999, 2826}));
    flow->release();
}

TEST_F(EngineFixture, TimeoutCollapsesTheWindowAndBacksOffTheTimeout)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* session = flow->session();
    ASSERT_TRUE(session);
    network.drop = [](const Datagram&) { return true; };
    std::string m(3000, 'q');
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>(m.data()), m.size()));
    network.run(1);
    // No round trip has been measured yet: the first timeout takes erto from 3000 to 4243.
    ASSERT_EQ(session->erto(), 3000u);
    EXPECT_GT(session->bytesInFlight(), 0u);
    network.run(3005);
    EXPECT_EQ(session->congestionWindow(), 1024u);
    EXPECT_EQ(session->erto(), 4243u);
    // Each further timeout grows it by x1.414 + 1 until max(rto, 10000).
    network.run(4243);
    EXPECT_EQ(session->erto(), 6000u);
    network.run(6000);
    EXPECT_EQ(session->erto(), 8485u);
    network.run(8485);
    EXPECT_EQ(session->erto(), 10000u);
    flow->release();
}

uint32_t sessionIdOf(const std::vector<uint8_t>& datagram)
{
    uint8_t w[12] = {};
    std::memcpy(w, datagram.data(), std::min<size_t>(12, datagram.size()));
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i)
        id |= uint32_t(w[i] ^ w[4 + i] ^ w[8 + i]) << (8 * i);
    return id;
}

TEST_F(EngineFixture, RepeatedKeyingRequestIsAnsweredWithoutASecondSession)
{
    std::vector<Datagram> startup;
    network.drop = [&](const Datagram& d) {
        if (d.from == a->address && sessionIdOf(d.bytes) == 0)
            startup.push_back(d);
        return false;
    };
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* sb = onlySession(*b);
    ASSERT_TRUE(sb && sb->isOpen());
    ASSERT_GE(startup.size(), 2u);
    network.drop = nullptr;
    int before = network.sent;
    for (const Datagram& d : startup)
        b->engine->receivePacket(d.bytes.data(), d.bytes.size(), d.from.data(), 1);
    network.run(300);
    EXPECT_EQ(onlySession(*b), sb);
    EXPECT_TRUE(sb->isOpen());
    EXPECT_GT(network.sent, before);
    // Every answer is the same RIKeying, byte for byte.
    std::vector<std::vector<uint8_t>> keyings;
    for (const auto& chunks : b->sentChunks)
        for (const auto& [type, body] : chunks)
            if (type == 0x78)
                keyings.push_back(body);
    ASSERT_GE(keyings.size(), 2u);
    for (const auto& keying : keyings)
        EXPECT_EQ(keying, keyings[0]);
    ASSERT_TRUE(onlySession(*a) && onlySession(*a)->isOpen());
    EXPECT_EQ(onlySession(*a)->farSessionId(), sb->sessionId());
    flow->release();
}

TEST_F(EngineFixture, AFragmentIsLostOnTheThirdLaterAcknowledgement)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* session = flow->session();
    ASSERT_TRUE(session);
    network.drop = [](const Datagram&) { return true; };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("0123456789"), 10));
        network.run(1);
    }
    uint64_t inFlight = session->bytesInFlight();
    ASSERT_GT(inFlight, 0u);
    uint64_t firstMark = session->transmissionNumber() - 3;
    session->detectLoss(firstMark, inFlight);
    session->detectLoss(firstMark, inFlight);
    EXPECT_EQ(session->bytesInFlight(), inFlight);
    session->detectLoss(firstMark, inFlight);
    EXPECT_EQ(session->bytesInFlight(), inFlight - 10);
    EXPECT_EQ(session->congestionWindow(), 3072u);
    flow->release();
}

TEST_F(EngineFixture, PacketsFromANewAddressDrawOneAddressPingPerSecond)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* session = onlySession(*a);
    ASSERT_TRUE(session && session->isOpen());
    // Checks are counted by engine seconds, and the first second has none.
    network.run(1000);
    std::vector<uint8_t> moved = ipv4Sockaddr(99, 2000);
    int pings = 0;
    network.rewrite = [&](Datagram& d) {
        if (d.from == b->address)
            d.from = moved;
    };
    network.drop = [&](const Datagram& d) {
        pings += d.to == moved;
        return false;
    };
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("ping?"), 5));
        network.run(100);
    }
    EXPECT_GE(pings, 1);
    EXPECT_LE(pings, 2);
    RtmfpSocketAddress original;
    original.setSockaddr(b->address.data());
    EXPECT_TRUE(session->farAddress().equals(&original));
    flow->release();
}

// One chunk (type, length, payload) sealed with the startup key as a packet for `sessionId`.
std::vector<uint8_t> startupPacket(FakeHost& from, const std::vector<uint8_t>& chunk, uint32_t sessionId)
{
    std::vector<uint8_t> plain = {0x0B, 0x00, 0x00};
    plain.insert(plain.end(), chunk.begin(), chunk.end());
    plain.resize(plain.size() + 16);
    std::vector<uint8_t> datagram(4 + plain.size() + 16);
    size_t sealed = 0;
    from.provider->encryptPacket(nullptr, plain.data(), plain.size() - 16, datagram.data() + 4, datagram.size() - 4,
                                 &sealed);
    datagram.resize(4 + sealed);
    for (int i = 0; i < 4; ++i)
        datagram[i] = static_cast<uint8_t>(sessionId >> (8 * i)) ^ datagram[4 + i] ^ datagram[8 + i];
    return datagram;
}

// An IIKeying with the given cookie, sealed as a startup packet from `from`.
std::vector<uint8_t> keyingWithCookie(FakeHost& from, const uint8_t cookie[64], uint32_t initiatorId)
{
    std::vector<uint8_t> chunk = {0x38, 0x00, 0x00};
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<uint8_t>(initiatorId >> (8 * i)));
    chunk.push_back(64);
    chunk.insert(chunk.end(), cookie, cookie + 64);
    chunk.push_back(0);
    chunk.push_back(0);
    size_t payload = chunk.size() - 3;
    chunk[1] = static_cast<uint8_t>(payload >> 8);
    chunk[2] = static_cast<uint8_t>(payload);
    return startupPacket(from, chunk, 0);
}

TEST_F(EngineFixture, StaleOwnCookieDrawsCookieChangeAndForeignCookieNothing)
{
    RtmfpSocketAddress source;
    source.setSockaddr(a->address.data());
    uint8_t own[64];
    b->engine->makeCookie(source, false, own);
    own[3] ^= 0x40;
    uint8_t foreign[64];
    std::memset(foreign, 0x77, sizeof foreign);
    std::vector<uint32_t> answeredIds;
    network.drop = [&](const Datagram& d) {
        if (d.from == b->address)
            answeredIds.push_back(sessionIdOf(d.bytes));
        return true;
    };
    std::vector<uint8_t> packet = keyingWithCookie(*a, foreign, 0x1234);
    b->engine->receivePacket(packet.data(), packet.size(), a->address.data(), 1);
    network.run(50);
    EXPECT_TRUE(answeredIds.empty());
    packet = keyingWithCookie(*a, own, 0x1234);
    b->engine->receivePacket(packet.data(), packet.size(), a->address.data(), 1);
    network.run(50);
    EXPECT_EQ(answeredIds, std::vector<uint32_t>{0x1234});
    EXPECT_TRUE(b->engine->sessions().empty());
}

TEST_F(EngineFixture, CookieOfThePreviousBucketIsTakenAndAnOlderOneRenewed)
{
    for (uint32_t holdSeconds : {10u, 80u}) {
        SCOPED_TRACE(holdSeconds);
        // The hello is answered near a bucket's end, so holding the keying moves it one or two buckets on.
        while (a->engine->seconds() % 75 != 73 || b->engine->seconds() % 75 != 73)
            network.run(500, 50);
        bool hold = true;
        network.drop = [&](const Datagram& d) {
            return hold && d.from == a->address && sessionIdOf(d.bytes) == 0 && d.bytes.size() > 200;
        };
        RtmfpSendFlow* flow = openTo(*a, *b);
        network.run(holdSeconds * 1000, 5);
        EXPECT_TRUE(b->engine->sessions().empty());
        hold = false;
        network.run(6000, 5);
        ASSERT_TRUE(flow->session());
        EXPECT_TRUE(flow->session()->isOpen());
        flow->close();
        flow->release();
        for (RtmfpSession* s : a->engine->sessions())
            s->close(RtmfpSession::AbortKind);
        network.run(500, 5);
    }
}

TEST_F(EngineFixture, OnlyAVerifiedKeyingReplyFromTheResponderOpensTheSession)
{
    bool hold = true;
    std::vector<Datagram> replies;
    network.drop = [&](const Datagram& d) {
        if (!hold || d.from != b->address || sessionIdOf(d.bytes) == 0)
            return false;
        replies.push_back(d);
        return true;
    };
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* session = onlySession(*a);
    ASSERT_TRUE(session && session->state() == RtmfpSession::Keying);
    ASSERT_FALSE(replies.empty());
    // A responder session ID, a 32-byte component and a signature nobody made.
    std::vector<uint8_t> forged = {0x78, 0x00, 4 + 1 + 32 + 64, 0x55, 0x55, 0x00, 0x00, 32};
    forged.resize(forged.size() + 32, 0x22);
    forged.resize(forged.size() + 64, 0x33);
    std::vector<uint8_t> forgedPacket = startupPacket(*a, forged, session->sessionId());
    auto arrive = [&](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& from) {
        a->engine->receivePacket(bytes.data(), bytes.size(), from.data(), 1);
    };

    arrive(forgedPacket, b->address);
    network.run(50);
    EXPECT_EQ(session->state(), RtmfpSession::Keying);
    arrive(replies[0].bytes, ipv4Sockaddr(99, 1935));
    network.run(50);
    EXPECT_EQ(session->state(), RtmfpSession::Keying);
    // A forgery just behind the real reply changes nothing either.
    hold = false;
    arrive(replies[0].bytes, b->address);
    arrive(forgedPacket, b->address);
    network.run(300);
    ASSERT_TRUE(session->isOpen());
    ASSERT_TRUE(onlySession(*b));
    EXPECT_EQ(session->farSessionId(), onlySession(*b)->sessionId());
    EXPECT_EQ(flow->session(), session);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("after"), 5));
    network.run(300);
    EXPECT_EQ(b->messages, std::vector<std::string>{"after"});
    flow->release();
}

TEST_F(EngineFixture, SyncGroupHoldsInOrderFlowsUntilItIsFull)
{
    RtmfpSession* session = b->engine->createSession();
    auto* first = new RtmfpRecvFlow(session, 1, nullptr, nullptr, false);
    auto* second = new RtmfpRecvFlow(session, 2, nullptr, nullptr, false);
    auto* eager = new RtmfpRecvFlow(session, 3, nullptr, nullptr, false);
    first->accept(1 << 16, nullptr, RtmfpRecvFlow::InOrder);
    second->accept(1 << 16, nullptr, RtmfpRecvFlow::InOrder);
    eager->accept(1 << 16, nullptr, RtmfpRecvFlow::AsComplete);
    auto* table = new RtmfpFlowSyncTable();
    ASSERT_TRUE(table->addToSyncGroup(first, 7, 2));
    EXPECT_EQ(first->deliveryMode(), RtmfpRecvFlow::Paused);
    ASSERT_TRUE(table->addToSyncGroup(eager, 8, 2));
    EXPECT_EQ(eager->deliveryMode(), RtmfpRecvFlow::AsComplete);
    ASSERT_TRUE(table->addToSyncGroup(second, 7, 2));
    EXPECT_EQ(first->deliveryMode(), RtmfpRecvFlow::InOrder);
    EXPECT_EQ(second->deliveryMode(), RtmfpRecvFlow::InOrder);
    table->release();
    network.run(10);
    for (RtmfpRecvFlow* flow : {first, second, eager})
        flow->release();
    session->close(RtmfpSession::AbortKind);
}

TEST_F(EngineFixture, NoMoreThanSixDataPacketsGoOutWithoutAnAcknowledgement)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* session = flow->session();
    ASSERT_TRUE(session);
    // Mid-transfer the window has room for more than six packets; an idle timeout would reset it.
    std::string warmup(400000, 'w');
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>(warmup.data()), warmup.size()));
    for (int i = 0; i < 100 && session->congestionWindow() <= 6u * 1195; ++i)
        network.turn();
    ASSERT_GT(session->congestionWindow(), 6u * 1195);
    ASSERT_GT(flow->queuedBytes(), 100000u);
    int dataPackets = 0;
    network.drop = [&](const Datagram& d) {
        dataPackets += d.from == a->address && d.bytes.size() > 1000;
        return true;
    };
    network.run(session->erto() - 10);
    EXPECT_EQ(dataPackets, 6);
    EXPECT_EQ(session->burstCount(), 6u);
    flow->release();
}

// A session packet of `from` as its far end reads it: header, then the chunks, sealed with the
// session's own keys.
using ChunkList = std::vector<std::pair<uint8_t, std::vector<uint8_t>>>;
std::vector<uint8_t> sessionPacket(FakeHost& host, RtmfpSession* from, const ChunkList& chunks, bool ownMode = true)
{
    bool initiatorMode = ((from->flags() & RtmfpSession::IsInitiator) != 0) == ownMode;
    std::vector<uint8_t> plain = {static_cast<uint8_t>(initiatorMode ? 0x09 : 0x0A), 0x00, 0x01};
    for (const auto& [type, body] : chunks) {
        plain.push_back(type);
        plain.push_back(static_cast<uint8_t>(body.size() >> 8));
        plain.push_back(static_cast<uint8_t>(body.size()));
        plain.insert(plain.end(), body.begin(), body.end());
    }
    size_t length = plain.size();
    plain.resize(length + 16);
    std::vector<uint8_t> datagram(4 + length + 64);
    size_t sealed = 0;
    EXPECT_TRUE(host.provider->encryptPacket(from->sessionCrypto(), plain.data(), length, datagram.data() + 4,
                                             datagram.size() - 4, &sealed));
    datagram.resize(4 + sealed);
    for (int i = 0; i < 4; ++i)
        datagram[i] = static_cast<uint8_t>(from->farSessionId() >> (8 * i)) ^ datagram[4 + i] ^ datagram[8 + i];
    return datagram;
}

void appendVluTo(uint64_t value, std::vector<uint8_t>* out)
{
    uint8_t bytes[10];
    out->insert(out->end(), bytes, bytes + writeVlu(value, bytes));
}

// A User Data chunk: flow, sequence number (forward number 0), options when given, then the data.
std::pair<uint8_t, std::vector<uint8_t>> userData(uint64_t flowId, uint64_t sequence, const std::string& data,
                                                  const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& options = {},
                                                  uint8_t type = 0x10)
{
    std::vector<uint8_t> body = {static_cast<uint8_t>(options.empty() ? 0x00 : 0x80)};
    if (type == 0x10) {
        appendVluTo(flowId, &body);
        appendVluTo(sequence, &body);
        appendVluTo(sequence, &body);
    }
    for (const auto& [optionType, value] : options) {
        std::vector<uint8_t> typed;
        appendVluTo(optionType, &typed);
        typed.insert(typed.end(), value.begin(), value.end());
        appendVluTo(typed.size(), &body);
        body.insert(body.end(), typed.begin(), typed.end());
    }
    if (!options.empty())
        body.push_back(0);
    body.insert(body.end(), data.begin(), data.end());
    return {type, body};
}

const std::vector<uint8_t> kMessageFlowMetadata = {0x54, 0x43, 0x04, 0x01};

// The flow IDs of the exception reports among a host's packets.
std::vector<uint8_t> exceptionFlows(const FakeHost& host)
{
    std::vector<uint8_t> flows;
    for (const auto& chunks : host.sentChunks)
        for (const auto& [type, body] : chunks)
            if (type == 0x5E && !body.empty())
                flows.push_back(body[0]);
    return flows;
}

TEST_F(EngineFixture, SessionChunksCreateRefuseAndEndFlowsByTheirOptions)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* sa = flow->session();
    ASSERT_TRUE(sa && onlySession(*b));
    int seen = b->flowsSeen;
    auto arrive = [&](const ChunkList& chunks) {
        std::vector<uint8_t> datagram = sessionPacket(*a, sa, chunks);
        b->engine->receivePacket(datagram.data(), datagram.size(), a->address.data(), 1);
        network.run(50);
    };
    auto meta = [](std::vector<std::pair<uint64_t, std::vector<uint8_t>>> more) {
        more.insert(more.begin(), {0, kMessageFlowMetadata});
        return more;
    };

    // A Next User Data with nothing before it ends the packet: the flow behind it never starts.
    arrive({userData(0, 0, "lost", {}, 0x11), userData(40, 1, "late", meta({}))});
    EXPECT_EQ(b->flowsSeen, seen);
    // An option this end does not know below 8192 makes the new flow refused; one from 8192 up is ignored.
    arrive({userData(41, 1, "odd", meta({{5, {}}}))});
    EXPECT_EQ(b->flowsSeen, seen);
    EXPECT_EQ(exceptionFlows(*b), std::vector<uint8_t>{41});
    arrive({userData(42, 1, "ok", meta({{9000, {1, 2}}}))});
    EXPECT_EQ(b->flowsSeen, seen + 1);
    ASSERT_FALSE(b->messages.empty());
    EXPECT_EQ(b->messages.back(), "ok");
    // A packet in the receiver's own mode is ignored whole.
    std::vector<uint8_t> mirrored = sessionPacket(*a, sa, {userData(43, 1, "mirror", meta({}))}, false);
    b->engine->receivePacket(mirrored.data(), mirrored.size(), a->address.data(), 1);
    network.run(50);
    EXPECT_EQ(b->flowsSeen, seen + 1);
    flow->release();
}

TEST_F(EngineFixture, DataIsAcknowledgedAtOnceWhenNewOrSecondElseAfter200Ms)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* sa = flow->session();
    ASSERT_TRUE(sa && onlySession(*b));
    // Returns the delay until B's first acknowledgement of flow 50 after the given packets.
    auto ackDelay = [&](std::vector<ChunkList> packets) -> int64_t {
        b->sentChunks.clear();
        b->sentAt.clear();
        uint32_t start = network.clock;
        for (const ChunkList& chunks : packets) {
            std::vector<uint8_t> datagram = sessionPacket(*a, sa, chunks);
            b->engine->receivePacket(datagram.data(), datagram.size(), a->address.data(), 1);
        }
        network.run(400);
        for (size_t i = 0; i < b->sentChunks.size(); ++i)
            for (const auto& [type, body] : b->sentChunks[i])
                if (type == 0x51 && !body.empty() && body[0] == 50)
                    return int64_t(b->sentAt[i] - start);
        return -1;
    };
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> meta = {{0, kMessageFlowMetadata}};
    EXPECT_EQ(ackDelay({{userData(50, 1, "first", meta)}}), 0) << "a new flow";
    EXPECT_EQ(ackDelay({{userData(50, 2, "single")}}), 200);
    EXPECT_EQ(ackDelay({{userData(50, 3, "one")}, {userData(50, 4, "two")}}), 0) << "the second in a row";
    EXPECT_EQ(b->messages.size(), 4u);
    flow->release();
}

TEST_F(EngineFixture, AKeyingSessionKeepsTheTwelveNewestEarlyPacketsAndReadsThemOnceOpen)
{
    a->deliveryMode = RtmfpRecvFlow::AsComplete;
    bool hold = true;
    std::vector<Datagram> replies;
    network.drop = [&](const Datagram& d) {
        if (!hold || d.from != b->address || sessionIdOf(d.bytes) == 0)
            return false;
        replies.push_back(d);
        return true;
    };
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* sa = onlySession(*a);
    RtmfpSession* sb = onlySession(*b);
    ASSERT_TRUE(sa && sb && sa->state() == RtmfpSession::Keying && sb->isOpen());
    // Thirteen packets of B's session arrive before A can read them.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> meta = {{0, kMessageFlowMetadata}};
    for (int i = 1; i <= 13; ++i) {
        std::vector<uint8_t> datagram = sessionPacket(*b, sb, {userData(70, uint64_t(i), "m" + std::to_string(i), meta)});
        a->engine->receivePacket(datagram.data(), datagram.size(), b->address.data(), 1);
    }
    EXPECT_TRUE(a->messages.empty());
    hold = false;
    for (const Datagram& d : replies)
        a->engine->receivePacket(d.bytes.data(), d.bytes.size(), d.from.data(), 1);
    network.run(300);
    ASSERT_TRUE(sa->isOpen());
    std::vector<std::string> expected;
    for (int i = 2; i <= 13; ++i)
        expected.push_back("m" + std::to_string(i));
    EXPECT_EQ(a->messages, expected);
    flow->release();
}

// The data chunks (type, flags, payload length) that A's packets carried for one flow.
struct DataChunk {
    uint8_t type, flags;
    size_t bytes;
};
std::vector<DataChunk> dataChunksOf(const FakeHost& host)
{
    std::vector<DataChunk> chunks;
    for (const auto& packet : host.sentChunks)
        for (const auto& [type, body] : packet)
            if ((type == 0x10 || type == 0x11) && !body.empty())
                chunks.push_back({type, body[0], body.size()});
    return chunks;
}

TEST_F(EngineFixture, TimeLimitsAbandonMessagesAndCloseMarksTheLastFragmentFinal)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("warm"), 4));
    network.run(300);
    ASSERT_EQ(b->messages, std::vector<std::string>{"warm"});

    // Not sent within its start limit: only an empty abandon chunk goes, carrying the forward number.
    a->sentChunks.clear();
    const int32_t startLimit[2] = {5, RtmfpSendMessage::NoLimit};
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("stale"), 5, startLimit));
    network.clock += 20;
    network.run(300);
    std::vector<DataChunk> sent = dataChunksOf(*a);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags & 0x02, 0x02) << "abandoned";
    EXPECT_EQ(b->messages.size(), 1u);

    // A finish limit of -1: sent once, then abandoned instead of sent again.
    a->sentChunks.clear();
    const int32_t once[2] = {RtmfpSendMessage::NoLimit, -1};
    bool lose = true;
    network.drop = [&](const Datagram& d) { return lose && d.from == a->address; };
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("once"), 4, once));
    network.run(10);
    lose = false;
    network.run(5000);
    sent = dataChunksOf(*a);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].flags & 0x02, 0x00);
    EXPECT_EQ(sent[1].flags & 0x02, 0x02);
    EXPECT_LT(sent[1].bytes, sent[0].bytes) << "without its data";
    EXPECT_EQ(b->messages.size(), 1u);

    // Closing before the last fragment left marks that fragment final instead of adding an empty one.
    a->sentChunks.clear();
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("last"), 4));
    flow->close();
    network.run(300);
    sent = dataChunksOf(*a);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].flags & 0x03, 0x01);
    EXPECT_EQ(b->messages.back(), "last");
    flow->release();
}

// A stream's Sorenson picture goes with the lifetime of every stream's expiring messages once
// the stream turned videoReliable off: held back past that lifetime by a dead path, it is given
// up and the flow carries on with what follows. With videoReliable on the same picture waits out
// the loss and arrives.
TEST_F(EngineFixture, AnExpiringPictureHeldPastItsLifetimeIsGivenUpAndAReliableOneArrives)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    ASSERT_TRUE(flow->session() && flow->session()->isOpen());
    const std::vector<uint8_t> picture {0x22, 0, 0, 0x84, 0, 1, 2, 3};
    const std::vector<uint8_t> sound {0x2f, 9, 9};
    for (const bool videoReliable : {false, true}) {
        b->messages.clear();
        net::p2p::StreamReliability stream;
        stream.video = videoReliable;
        const bool expiring = net::p2p::expires(9, picture.data(), picture.size(), &stream);
        EXPECT_EQ(expiring, !videoReliable);
        net::p2p::WaitingMessages waiting;
        const std::vector<uint8_t> framed = net::p2p::frameFlowMessage(9, 40, picture.data(), picture.size());
        const int32_t lifetime = net::p2p::expiringLifetime(flow->retransmissionTimeout());
        bool lose = true;
        network.drop = [&](const Datagram& d) { return lose && d.from == a->address; };
        net::p2p::writeOrWait(flow, waiting, framed, expiring);
        network.run(uint32_t(lifetime) + 500, 5);
        lose = false;
        const std::vector<uint8_t> after = net::p2p::frameFlowMessage(8, 80, sound.data(), sound.size());
        net::p2p::writeOrWait(flow, waiting, after);
        network.run(10000, 5);
        std::vector<std::string> expected;
        if (videoReliable)
            expected.emplace_back(framed.begin(), framed.end());
        expected.emplace_back(after.begin(), after.end());
        EXPECT_EQ(b->messages, expected) << "videoReliable " << videoReliable;
        EXPECT_TRUE(waiting.empty());
    }
    flow->release();
}

TEST_F(EngineFixture, AReturnFlowAnswersOnItsSessionAndAFailedOpenIsReported)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("q"), 1));
    network.run(300);
    ASSERT_NE(b->lastFlow, nullptr);
    RtmfpFlowMetadata descriptor(0, 2);
    RtmfpSendFlow* answer = b->engine->openReturnFlow(b->lastFlow, &descriptor, 1 << 16, 3, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->session(), b->lastFlow->session());
    ASSERT_TRUE(answer->write(reinterpret_cast<const uint8_t*>("a"), 1));
    network.run(300);
    EXPECT_EQ(a->messages, std::vector<std::string>{"a"});
    ASSERT_NE(a->lastFlow, nullptr);
    EXPECT_EQ(a->lastFlow->associatedSendFlow(), flow) << "the answer names the flow it answers";
    EXPECT_EQ(onlySession(*b)->state(), RtmfpSession::Open);
    answer->release();

    // A peer nobody answers for: after the open timeout the flow closes with code 0, once.
    RtmfpCryptoProvider* absent = RtmfpCryptoProvider::create(nullptr, nullptr);
    RtmfpBuffer epd;
    ASSERT_TRUE(absent->peerIdOfCertificate(absent->ownCertificateObject(), &epd));
    absent->release();
    std::vector<uint8_t> nowhere = ipv4Sockaddr(50, 1935);
    const uint8_t* addresses[] = {nowhere.data()};
    RtmfpSendFlow* lost = a->engine->openFlowToEndpoint(addresses, 1, 0, epd.data(), epd.length(), &descriptor,
                                                        1 << 16, 3, nullptr);
    ASSERT_NE(lost, nullptr);
    network.drop = [&](const Datagram& d) { return d.to == nowhere; };
    flow->close();
    network.run(94000, 100);
    EXPECT_TRUE(a->exceptions.empty());
    EXPECT_TRUE(lost->isOpen());
    network.run(2000, 100);
    EXPECT_EQ(a->exceptions, std::vector<uint64_t>{0});
    EXPECT_FALSE(lost->isOpen());
    lost->release();
    flow->release();
}

TEST_F(EngineFixture, TimeCriticalDataMarksPacketsAndHoldsTheSendersWindowFor800Ms)
{
    RtmfpSendFlow* urgent = openTo(*a, *b, 5);
    network.run(300);
    RtmfpSession* sa = urgent->session();
    RtmfpSession* sb = onlySession(*b);
    ASSERT_TRUE(sa && sb);
    ASSERT_TRUE(sa->mayGrow() && sb->mayGrow());
    a->sentFlags.clear();
    b->sentFlags.clear();
    ASSERT_TRUE(urgent->write(reinterpret_cast<const uint8_t*>("now"), 3));
    network.run(300);
    ASSERT_EQ(b->messages, std::vector<std::string>{"now"});
    auto any = [](const std::vector<uint8_t>& flags, uint8_t bit) {
        return std::any_of(flags.begin(), flags.end(), [bit](uint8_t f) { return f & bit; });
    };
    EXPECT_TRUE(any(a->sentFlags, 0x80)) << "the data packet is time critical";
    EXPECT_TRUE(any(b->sentFlags, 0x40)) << "the receiver answers time critical reverse";
    EXPECT_FALSE(sa->mayGrow()) << "the sender sent time-critical data";
    EXPECT_EQ(b->engine->timeCriticalReceivers(), 1);
    network.run(1000);
    EXPECT_TRUE(sa->mayGrow());
    EXPECT_EQ(b->engine->timeCriticalReceivers(), 0);
    EXPECT_EQ(a->engine->timeCriticalSenders(), 0);
    urgent->release();
}

TEST_F(EngineFixture, AForwardedHelloIsAnsweredAtItsReplyAddressOnlyWhenItNamesThisEnd)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* sa = flow->session();
    ASSERT_TRUE(sa && onlySession(*b));
    std::vector<uint8_t> third = ipv4Sockaddr(3, 1935);
    std::vector<std::vector<uint8_t>> answeredAt;
    network.drop = [&](const Datagram& d) {
        if (d.from == b->address && sessionIdOf(d.bytes) == 0)
            answeredAt.push_back(d.to);
        return d.to == third;
    };
    auto forward = [&](const std::vector<uint8_t>& epd) {
        std::vector<uint8_t> body;
        appendVluTo(epd.size(), &body);
        body.insert(body.end(), epd.begin(), epd.end());
        RtmfpSocketAddress reply;
        reply.setSockaddr(third.data());
        uint8_t encoded[32];
        body.insert(body.end(), encoded, encoded + reply.encode(encoded));
        body.insert(body.end(), 16, 0x3C);
        std::vector<uint8_t> datagram = sessionPacket(*a, sa, {{0x0F, body}});
        b->engine->receivePacket(datagram.data(), datagram.size(), a->address.data(), 1);
        network.run(50);
    };
    std::vector<uint8_t> foreign = {33, 15};
    foreign.insert(foreign.end(), 32, 0x42);
    forward(foreign);
    EXPECT_TRUE(answeredAt.empty());
    EXPECT_EQ(b->foreignHellos, 0) << "a forwarded hello for someone else is dropped unreported";
    RtmfpBuffer* own = peerEpd(*b);
    forward(std::vector<uint8_t>(own->data(), own->data() + own->length()));
    own->release();
    ASSERT_EQ(answeredAt.size(), 1u);
    EXPECT_EQ(answeredAt[0], third);
    ASSERT_FALSE(b->sentChunks.empty());
    EXPECT_EQ(b->sentChunks.back()[0].first, 0x70);
    flow->release();
}

TEST_F(EngineFixture, SilenceDrawsKeepalivePingsAndAnUnansweredOneEndsTheSession)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* session = flow->session();
    ASSERT_TRUE(session);
    session->retain();
    flow->setKeepaliveInterval(2000);
    flow->setRetransmitLimit(10000);
    auto pingsSince = [&](size_t from) {
        int pings = 0;
        for (size_t i = from; i < a->sentChunks.size(); ++i)
            for (const auto& [type, body] : a->sentChunks[i])
                pings += type == 0x01 && body.empty();
        return pings;
    };
    // Answered: after the interval of silence a ping, checked again every 5 s; the session stays.
    size_t mark = a->sentChunks.size();
    network.run(12500, 10);
    EXPECT_GE(pingsSince(mark), 2);
    EXPECT_TRUE(session->isOpen());
    EXPECT_FALSE(session->flags() & RtmfpSession::PingOutstanding);
    // Unanswered: pings repeat at each retransmission timeout (250, 354, 500 ms ...) until the first
    // expiry 10 s after the first unanswered one closes the session (within 5 + 13 s).
    network.drop = [&](const Datagram& d) { return d.from == b->address; };
    mark = a->sentChunks.size();
    network.run(9000, 10);
    EXPECT_TRUE(session->isOpen());
    EXPECT_GE(pingsSince(mark), 3);
    network.run(12000, 10);
    EXPECT_EQ(session->state(), RtmfpSession::NearClose);
    session->release();
    flow->release();
}

TEST_F(EngineFixture, WritableNotificationsFillTheBufferAndResumeAsAcknowledgementsDrainIt)
{
    RtmfpBuffer* epd = peerEpd(*b);
    const uint8_t* addresses[] = {b->address.data()};
    RtmfpFlowMetadata descriptor(0, 1);
    RtmfpSendFlow* flow = a->engine->openFlowToEndpoint(addresses, 1, 0, epd->data(), epd->length(), &descriptor,
                                                        64 << 10, 3, nullptr);
    epd->release();
    std::string piece(16 << 10, 'w');
    int written = 0, calledWhileFull = 0;
    a->writableHook = [&](RtmfpSendFlow* f) {
        calledWhileFull += !f->isWritable();
        std::string m = std::to_string(written) + piece;
        EXPECT_TRUE(f->write(reinterpret_cast<const uint8_t*>(m.data()), m.size()));
        return ++written < 40;
    };
    network.run(300);
    ASSERT_TRUE(flow->isWritable());
    // Without acknowledgements the calls stop once 64 KiB wait: four messages of 16 KiB and a bit.
    network.drop = [&](const Datagram& d) { return d.from == b->address; };
    flow->requestWritable();
    network.run(300);
    EXPECT_EQ(written, 4);
    network.drop = nullptr;
    network.run(10000);
    EXPECT_EQ(written, 40);
    EXPECT_EQ(calledWhileFull, 0);
    ASSERT_EQ(b->messages.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(b->messages[i].rfind(std::to_string(i) + "w", 0), 0u);
    flow->release();
}

TEST_F(EngineFixture, AnEngineSilentForAnHourPingsItsQuietestSession)
{
    // B answers two peers; A's session (first by address) is the one B sent on last.
    auto c = std::make_unique<FakeHost>(&network, 3);
    RtmfpSendFlow* fromA = openTo(*a, *b);
    RtmfpSendFlow* fromC = openTo(*c, *b);
    network.run(300);
    for (RtmfpSendFlow* flow : {fromA, fromC})
        ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("hold"), 4));
    network.run(300);
    for (FakeHost* host : {a.get(), b.get(), c.get()})
        for (RtmfpSession* s : host->engine->sessions())
            s->setKeepaliveInterval(40 * 3600 * 1000);
    network.run(600 * 1000, 500);
    ASSERT_TRUE(fromA->write(reinterpret_cast<const uint8_t*>("late"), 4));
    network.run(1000, 10);
    uint32_t lastSend = b->sentAt.back();
    // Nothing reaches B from now on, so nothing makes it answer: its silence runs the full hour.
    network.drop = [&](const Datagram& d) { return d.to == b->address; };
    size_t mark = b->sentChunks.size();
    network.run(3600 * 1000 + 10000, 500);
    size_t ping = mark;
    while (ping < b->sentChunks.size() &&
           !(b->sentChunks[ping].size() == 1 && b->sentChunks[ping][0].first == 0x01 && b->sentChunks[ping][0].second.empty()))
        ++ping;
    ASSERT_LT(ping, b->sentChunks.size());
    EXPECT_EQ(b->sentTo[ping], c->address) << "the session that sent least recently";
    EXPECT_GE(b->sentAt[ping] - lastSend, 3600u * 1000);
    fromA->release();
    fromC->release();
    network.hosts.erase(std::find(network.hosts.begin(), network.hosts.end(), c.get()));
}

TEST_F(EngineFixture, AnUnreferencedSessionClosesItsIdleLimitAfterItsLastFlowWent)
{
    RtmfpSendFlow* flow = openTo(*a, *b);
    network.run(300);
    RtmfpSession* session = flow->session();
    ASSERT_TRUE(session);
    session->retain();
    ASSERT_TRUE(flow->write(reinterpret_cast<const uint8_t*>("bye"), 3));
    flow->close();
    network.run(1000);
    ASSERT_EQ(b->messages, std::vector<std::string>{"bye"});
    // The closed flow lingers 130 s before its ID goes, but holds the session no longer.
    network.run(299000, 20);
    EXPECT_TRUE(session->isOpen());
    network.run(5000, 20);
    EXPECT_FALSE(session->isOpen());
    session->release();
    flow->release();
}

} // namespace
