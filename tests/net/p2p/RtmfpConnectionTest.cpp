#include "net/p2p/GroupSpecifier.h"
#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "tests/net/p2p/RtmfpMember.h"
#include "tests/net/rtmfp/host/TurnServerFixture.h"

#include "platform/host/core/Clock.h"
#include "platform/host/core/ManualClock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

namespace net::p2p {
namespace {

// What a script NetConnection hears, as lines "code level".
class Listener final : public testing::SilentConnectionListener {
public:
    void status(const std::string& code, const std::string& level, const std::string&) override { heard.push_back(code + " " + level); }
    void connectionClosed() override { closed = true; }
    std::vector<std::string> heard;
    bool closed = false;
};

using testing::Member;

size_t entriesOf(const char* folder)
{
    size_t count = 0;
    if (DIR* directory = opendir(folder)) {
        while (readdir(directory))
            ++count;
        closedir(directory);
    }
    return count;
}

void sleepMs(uint64_t ms)
{
    platform::host::Clock::current().sleepFor(ms * 1000000);
}

TEST(RtmfpFlowMessage, FramesTypeTimestampAndPayloadAndIgnoresShortMessages)
{
    const uint8_t payload[] = {'a', 'b'};
    const std::vector<uint8_t> framed = frameFlowMessage(18, 0x01020304, payload, sizeof payload);
    EXPECT_EQ(framed, (std::vector<uint8_t> {18, 1, 2, 3, 4, 'a', 'b'}));
    const std::optional<FlowMessage> read = readFlowMessage(framed.data(), framed.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, 18);
    EXPECT_EQ(read->timestamp, 0x01020304u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->payload), read->length), "ab");
    for (size_t length = 0; length < 5; ++length)
        EXPECT_FALSE(readFlowMessage(framed.data(), length)) << length;
    EXPECT_TRUE(readFlowMessage(framed.data(), 5));
}

TEST(RtmfpFlowMessage, UserControlEventsNeedTenBytesAndKeepalivesAreHeldToFiveSecondsToFiveMinutes)
{
    EXPECT_EQ(flowSyncMessage(7, 3), (std::vector<uint8_t> {4, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 7, 0, 0, 0, 3}));
    const std::vector<uint8_t> sync = flowSyncMessage(7, 3);
    const std::optional<FlowControlEvent> event = readFlowControlEvent(*readFlowMessage(sync.data(), sync.size()));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, FlowControlEvent::kFlowSync);
    EXPECT_EQ(event->first, 7u);
    EXPECT_EQ(event->second, 3u);
    // One byte short, another event, a payload not beginning with 0, another type.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(sync.begin(), sync.end() - 1),
                                              std::vector<uint8_t> {4, 0, 0, 0, 0, 0, 0x07, 0, 0, 0, 7, 0, 0, 0, 3},
                                              std::vector<uint8_t> {4, 0, 0, 0, 0, 1, 0x22, 0, 0, 0, 7, 0, 0, 0, 3},
                                              std::vector<uint8_t> {8, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 7, 0, 0, 0, 3}})
        EXPECT_FALSE(readFlowControlEvent(*readFlowMessage(bytes.data(), bytes.size())));
    const struct {
        uint32_t asked;
        uint32_t kept;
    } kCases[] = {{0, 5000}, {1000, 5000}, {5000, 5000}, {20000, 20000}, {300000, 300000}, {600000, 300000}};
    for (const auto& c : kCases)
        EXPECT_EQ(clampKeepalive(c.asked), c.kept) << c.asked;
}

// Which messages may expire: voice sound (Nellymoser and G.711 in 0x40-0x8F, Speex 0xB_) unless
// script asked for reliable sound, or left it unsettled with a buffer time; Sorenson and AVC
// pictures and data only when the stream turned their reliability off; other codecs never.
TEST(RtmfpFlowMessage, WhatMayExpireFollowsTheCodecAndTheStreamsSettings)
{
    StreamReliability unsettled;
    StreamReliability buffered;
    buffered.bufferTime = 100;
    StreamReliability reliableSound = buffered;
    reliableSound.audioGiven = true;
    reliableSound.bufferTime = 0;
    StreamReliability unreliable;
    unreliable.audio = unreliable.video = unreliable.data = false;
    unreliable.audioGiven = true;
    unreliable.bufferTime = 100;
    const struct {
        uint8_t type;
        std::vector<uint8_t> payload;
        const StreamReliability* stream;
        bool expires;
    } kCases[] = {
        {8, {0x66}, nullptr, true},           // Nellymoser without a stream
        {8, {0x66}, &unsettled, true},        // no buffer time
        {8, {0x76}, &buffered, false},        // G.711 with a buffer time
        {8, {0xB2}, &unreliable, true},       // Speex, reliability off
        {8, {0x8F}, &reliableSound, false},   // asked for
        {8, {0x3F}, &unreliable, false},      // ADPCM/MP3 formats stay reliable
        {8, {0x90}, &unreliable, false},
        {8, {0xA2}, &unreliable, false},      // AAC
        {8, {}, &unreliable, false},
        {9, {0x22}, &unreliable, true},       // Sorenson
        {9, {0x17}, &unreliable, true},       // AVC
        {9, {0x17}, &unsettled, false},
        {9, {0x14}, &unreliable, false},      // VP6
        {9, {0x22}, nullptr, false},
        {18, {2}, &unreliable, true},
        {18, {2}, &buffered, false},
        {4, {0, 3}, &unreliable, true},
        {18, {2}, nullptr, false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(expires(c.type, c.payload.data(), c.payload.size(), c.stream), c.expires)
            << int(c.type) << " " << (c.payload.empty() ? -1 : c.payload[0]) << " " << (c.stream == &unreliable);
    EXPECT_EQ(expiringLifetime(0), 1000);
    EXPECT_EQ(expiringLifetime(1500), 1500);
}

// Flows back of one stream (a server's, or a direct publisher's sound, pictures and data) meet at
// their far end's syncs: a flow that reached sync 1 of 2 holds what follows until the other flow
// reaches it too; a flow that ends gives up what it held at once.
TEST(FlowSyncMeeting, AFlowAtASyncWaitsForTheOthersOrItsOwnEnd)
{
    // Flows are only compared, never used.
    const auto* data = reinterpret_cast<const RtmfpFlow*>(uintptr_t(16));
    const auto* pictures = reinterpret_cast<const RtmfpFlow*>(uintptr_t(32));
    std::vector<uint32_t> delivered;
    const FlowSyncMeeting::Deliver deliver = [&](const FlowMessage& message) { delivered.push_back(message.timestamp); };
    const auto send = [&](FlowSyncMeeting& meeting, const RtmfpFlow* flow, const std::vector<uint8_t>& bytes) {
        meeting.receive(flow, bytes.data(), bytes.size(), deliver);
    };
    const auto at = [](uint32_t time) { return frameFlowMessage(9, time, nullptr, 0); };

    FlowSyncMeeting meeting;
    send(meeting, data, at(10));
    send(meeting, data, flowSyncMessage(1, 2));
    send(meeting, data, at(30));
    send(meeting, pictures, at(20));
    EXPECT_EQ(delivered, (std::vector<uint32_t> {10, 20})) << "30 waits for the pictures at sync 1";
    send(meeting, pictures, flowSyncMessage(1, 2));
    send(meeting, pictures, at(40));
    EXPECT_EQ(delivered, (std::vector<uint32_t> {10, 20, 30, 40}));

    send(meeting, pictures, flowSyncMessage(2, 2));
    send(meeting, pictures, at(50));
    EXPECT_EQ(delivered.size(), 4u);
    meeting.ended(pictures, deliver);
    EXPECT_EQ(delivered.back(), 50u) << "an ended flow waits for no sync";
}

TEST(GroupSpecifier, GroupNamesAndMulticastSettings)
{
    const struct {
        const char* text;
        bool group;
    } kNames[] = {{"G:0100", true}, {"g:0100", true}, {"G:", true}, {":G0100", false}, {"G", false}, {"", false}, {"Gx0100", false},
                  {"H:0100", false}};
    for (const auto& c : kNames) {
        EXPECT_EQ(isGroupSpecifier(c.text), c.group) << c.text;
        GroupSpecifierHolder holder;
        holder.set(c.text);
        EXPECT_EQ(holder.isGroup(), c.group) << c.text;
        EXPECT_EQ(holder.text(), c.text);
    }
    const struct {
        int32_t kind;
        double value;
        uint32_t kept;
    } kSettings[] = {{1, -3, 0}, {1, 2.5, 2500}, {4, 0.0004, 0}, {2, 5e6, UINT32_MAX}, {0, 6, 6}, {0, -1, 0}, {0, 1e10, UINT32_MAX},
                     {5, 0.5, 1}, {5, 0, 0}, {3, std::nan(""), 0}};
    for (const auto& c : kSettings)
        EXPECT_EQ(multicastSettingValue(c.kind, c.value), c.kept) << c.kind << " " << c.value;
    EXPECT_EQ(multicastSettingOf(1, 2500), 2.5);
    EXPECT_EQ(multicastSettingOf(0, 6), 6);
    EXPECT_EQ(multicastSettingOf(5, 1), 1);
    const struct {
        int strategy;
        const char* name;
    } kStrategies[] = {{0, "lowestFirst"}, {2, "rarestFirst"}, {1, "error"}, {3, "error"}, {-1, "error"}};
    for (const auto& c : kStrategies)
        EXPECT_STREQ(replicationStrategyName(c.strategy), c.name) << c.strategy;
}

// "rtmfp:" alone succeeds at once without a datagram; the peer ID is the engine's.
TEST(RtmfpConnection, ServerlessConnectsWithoutTrafficAndClosesLeavingNoThreadOrSocket)
{
    const size_t threads = entriesOf("/proc/self/task"), files = entriesOf("/proc/self/fd");
    {
        Listener listener;
        RtmfpConnection connection(listener);
        const std::string url = "RTMFP:";
        EXPECT_EQ(connection.connect(&url, nullptr, 0), ConnectionPeer::ConnectAnswer::kStarted);
        EXPECT_TRUE(connection.isConnected());
        EXPECT_TRUE(connection.isPeerToPeer());
        EXPECT_FALSE(connection.hasServer());
        connection.service();
        EXPECT_EQ(listener.heard, (std::vector<std::string> {"NetConnection.Connect.Success status"}));
        const std::string nearId = connection.query(7).text;
        ASSERT_EQ(nearId.size(), 64u);
        EXPECT_EQ(nearId.find_first_not_of("0123456789abcdef"), std::string::npos) << nearId;
        EXPECT_EQ(connection.query(8).text, "");
        sleepMs(300);
        EXPECT_EQ(connection.datagramsSent(), 0u);
        EXPECT_GT(entriesOf("/proc/self/task"), threads);

        connection.command(1, nullptr, 0);
        connection.service();
        EXPECT_EQ(listener.heard.back(), "NetConnection.Connect.Closed status");
        EXPECT_TRUE(listener.closed);
        EXPECT_FALSE(connection.isConnected());
        EXPECT_EQ(connection.query(7).text, "");
        EXPECT_EQ(entriesOf("/proc/self/task"), threads);
        EXPECT_EQ(entriesOf("/proc/self/fd"), files);
        EXPECT_EQ(connection.datagramsSent(), 0u);
    }
    EXPECT_EQ(entriesOf("/proc/self/fd"), files);
}

// A server URL without a host, or whose host does not resolve, fails the connect; its thread and
// sockets go with it.
TEST(RtmfpConnection, AServerThatCannotBeNamedFailsTheConnect)
{
    const size_t threads = entriesOf("/proc/self/task"), files = entriesOf("/proc/self/fd");
    for (const char* url : {"rtmfp://", "rtmfp:app", "rtmfp://host:0/app", "rtmfp://no-such-host.invalid/app"}) {
        Listener listener;
        RtmfpConnection connection(listener);
        const std::string text = url;
        connection.connect(&text, nullptr, 0);
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t deadline = clock.monotonicNanoseconds() + 20000000000ull;
        while (listener.heard.empty() && clock.monotonicNanoseconds() < deadline) {
            connection.service();
            sleepMs(5);
        }
        EXPECT_EQ(listener.heard, (std::vector<std::string> {"NetConnection.Connect.Failed error"})) << url;
        EXPECT_FALSE(connection.isConnected()) << url;
        EXPECT_TRUE(connection.hasServer()) << url;
        EXPECT_EQ(entriesOf("/proc/self/task"), threads) << url;
        EXPECT_EQ(entriesOf("/proc/self/fd"), files) << url;
    }
}

// A server that never answers: the session gives up after 95 s and the connect fails, leaving no
// thread or socket.
TEST(RtmfpConnection, AServerThatNeverAnswersFailsTheConnect)
{
    const size_t threads = entriesOf("/proc/self/task");
    // A socket that takes the handshake's datagrams and never reads them.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const size_t files = entriesOf("/proc/self/fd");
    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    {
        Listener listener;
        RtmfpConnection connection(listener);
        const std::string url = "rtmfp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/app";
        connection.connect(&url, nullptr, 0);
        uint32_t seconds = 0;
        for (; listener.heard.empty() && seconds < 120; ++seconds) {
            connection.service();
            EXPECT_FALSE(connection.isConnected());
            clock.advance(1000000000ull);
            // The network thread takes its turn at the new time (a timed wait here would move the
            // clock on by itself).
            auto turned = std::make_shared<std::atomic<bool>>(false);
            connection.queueOnNetworkThread([turned] { *turned = true; });
            while (!*turned && connection.state() == RtmfpConnection::kOpen)
                clock.sleepFor(1000000);
        }
        for (int turn = 0; turn < 100 && listener.heard.empty(); ++turn) {
            connection.service();
            clock.sleepFor(1000000);
        }
        EXPECT_EQ(listener.heard, (std::vector<std::string> {"NetConnection.Connect.Failed error"}));
        EXPECT_GE(seconds, 95u);
        EXPECT_EQ(entriesOf("/proc/self/task"), threads);
        EXPECT_EQ(entriesOf("/proc/self/fd"), files);
    }
    platform::host::Clock::setCurrent(nullptr);
    close(silent);
}

TEST(RtmfpConnection, KeepaliveTimersAreClampedAndShortMessagesIgnored)
{
    Listener listener;
    RtmfpConnection connection(listener);
    const std::string url = "rtmfp:";
    connection.connect(&url, nullptr, 0);
    ASSERT_TRUE(connection.isConnected());
    EXPECT_EQ(connection.serverKeepalive(), RtmfpConnection::kInitialServerKeepalive);
    const auto keepalive = [](uint32_t server, uint32_t peer) {
        std::vector<uint8_t> payload {0, 0x29};
        for (uint32_t value : {server, peer})
            for (int shift = 24; shift >= 0; shift -= 8)
                payload.push_back(uint8_t(value >> shift));
        return frameFlowMessage(4, 0, payload.data(), payload.size());
    };
    RtmfpConnection::Received received = RtmfpConnection::Received::kDropped;
    uint32_t peerKeepalive = 0;
    const std::vector<uint8_t> message = keepalive(1000, 600000);
    ASSERT_TRUE(connection.callOnNetworkThread([&] {
        received = connection.receiveFlowMessage(nullptr, message.data(), message.size());
        peerKeepalive = connection.engine()->keepaliveInterval();
    }));
    EXPECT_EQ(received, RtmfpConnection::Received::kKeepalive);
    EXPECT_EQ(connection.serverKeepalive(), 5000u);
    EXPECT_EQ(peerKeepalive, 300000u);
    ASSERT_TRUE(connection.callOnNetworkThread([&] { received = connection.receiveFlowMessage(nullptr, message.data(), 4); }));
    EXPECT_EQ(received, RtmfpConnection::Received::kIgnored);
    EXPECT_EQ(connection.serverKeepalive(), 5000u);
}

// A flow a peer opens to ask for a stream is taken with a small window until the publisher's
// script has answered, not the 16 MiB window of an accepted stream: the asking end sees it.
TEST(RtmfpConnection, APeersRequestFlowWaitsWithASmallWindow)
{
    Listener heardByPublisher, heardByPeer;
    RtmfpConnection publisher(heardByPublisher), peer(heardByPeer);
    const std::string url = "rtmfp:";
    publisher.connect(&url, nullptr, 0);
    peer.connect(&url, nullptr, 0);
    ASSERT_TRUE(publisher.isConnected() && peer.isConnected());
    std::vector<uint8_t> id;
    for (size_t i = 0; i + 1 < publisher.nearId().size(); i += 2)
        id.push_back(uint8_t(std::stoul(publisher.nearId().substr(i, 2), nullptr, 16)));
    RtmfpBuffer epd;
    appendOption(15, id.data(), uint32_t(id.size()), &epd);
    const uint16_t port = publisher.localPort(RtmfpUdpHost::IPv4Interface);
    const uint8_t address[16] = {16, 2, uint8_t(port >> 8), uint8_t(port), 127, 0, 0, 1};
    RtmfpSendFlow* flow = nullptr;
    ASSERT_TRUE(peer.callOnNetworkThread([&] {
        const uint8_t* where[] = {address};
        const RtmfpFlowMetadata descriptor(0, 1);
        flow = peer.engine()->openFlowToEndpoint(where, 1, 0, epd.data(), epd.length(), &descriptor, 65536, 5, nullptr);
    }));
    ASSERT_NE(flow, nullptr);
    // Not a play command: the publisher keeps waiting for one, and acknowledges what came.
    const std::vector<uint8_t> message = frameFlowMessage(18, 0, reinterpret_cast<const uint8_t*>("waiting"), 7);
    bool written = false;
    uint64_t window = 0;
    for (int i = 0; i < 500 && window != RtmfpConnection::kRequestWindow; ++i) {
        ASSERT_TRUE(peer.callOnNetworkThread([&] {
            if (!written && flow->isWritable())
                written = flow->write(message.data(), message.size());
            window = flow->farWindow();
        }));
        sleepMs(10);
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(window, RtmfpConnection::kRequestWindow);
    peer.callOnNetworkThread([&] {
        flow->close();
        flow->release();
    });
}

// A network thread that stops answering: the call gives up after 5 s and its work never runs.
TEST(RtmfpConnection, ACallIntoAThreadThatNoLongerAnswersFailsAfterFiveSeconds)
{
    Listener listener;
    RtmfpConnection connection(listener);
    const std::string url = "rtmfp:";
    connection.connect(&url, nullptr, 0);
    std::atomic<bool> release {false};
    connection.queueOnNetworkThread([&] {
        while (!release)
            sleepMs(5);
    });
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t start = clock.monotonicNanoseconds();
    bool ran = false;
    EXPECT_FALSE(connection.callOnNetworkThread([&] { ran = true; }));
    const uint64_t waited = (clock.monotonicNanoseconds() - start) / 1000000;
    EXPECT_GE(waited, RtmfpConnection::kCallLimitMs);
    EXPECT_LT(waited, RtmfpConnection::kCallLimitMs + 2000);
    release = true;
    EXPECT_TRUE(connection.callOnNetworkThread([] {}));
    EXPECT_FALSE(ran);
}

// Services both members, as frames do, until `done` holds or the seconds pass.
bool serviceUntil(Member& a, Member& b, const std::function<bool()>& done, uint64_t seconds)
{
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t deadline = clock.monotonicNanoseconds() + seconds * 1000000000ull;
    while (!done() && clock.monotonicNanoseconds() < deadline) {
        a.connection.service();
        b.connection.service();
        sleepMs(5);
    }
    return done();
}

TEST(RtmfpConnection, AProxyThatDoesNotResolveLeavesTheConnectionWithoutTurn)
{
    Member member("no-such-host.invalid:3478");
    EXPECT_TRUE(member.connection.isConnected());
    RtmfpTurnClient* relay = reinterpret_cast<RtmfpTurnClient*>(1);
    member.connection.callOnNetworkThread([&] { relay = member.connection.relay(); });
    EXPECT_EQ(relay, nullptr);
}

// coturn relays one member's sessions: the two exchange postings both ways through it.
TEST(RtmfpConnection, TwoMembersPostBothWaysThroughTheTurnProxy)
{
    net::testing::TurnServer server;
    if (!server.start({"--no-auth"})) {
        if (server.pid < 0)
            GTEST_SKIP() << "turnserver is not installed";
        FAIL() << "turnserver did not answer on port " << server.port << ": " << server.logTail();
    }
    Member a("127.0.0.1:" + std::to_string(server.port)), b;
    ASSERT_TRUE(serviceUntil(a, b, [&] { return a.relayed(); }, 10)) << server.logTail();
    // Only the relayed member reaches out: its packets leave through the relay.
    a.learn(b);
    ASSERT_TRUE(serviceUntil(a, b, [&] { return a.neighbors && b.neighbors; }, 20)) << server.logTail();
    a.post("from the relayed member");
    b.post("to the relayed member");
    ASSERT_TRUE(serviceUntil(a, b, [&] { return !a.postings.empty() && !b.postings.empty(); }, 20));
    EXPECT_EQ(b.postings, (std::vector<std::string> {"from the relayed member"}));
    EXPECT_EQ(a.postings, (std::vector<std::string> {"to the relayed member"}));
}

} // namespace
} // namespace net::p2p
