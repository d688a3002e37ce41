#include "net/rtmfp/groups/RtmfpGroupManager.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroup.h"
#include "net/rtmfp/groups/RtmfpGroupHandle.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpGroupPeer.h"
#include "net/rtmfp/groups/RtmfpGroupSpecifier.h"
#include "net/rtmfp/groups/RtmfpMediaMessages.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/rtmfp/groups/RtmfpMulticastDatagram.h"
#include "net/rtmfp/groups/RtmfpServerStreamLink.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"
#include "platform/host/core/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace net;

struct Bus;

// One engine on loopback with a group manager. Its multicast sockets are the test's bus, which
// hands each datagram to every member joined to the address, the sender among them, with the
// sender's unicast address as the source.
struct Node : RtmfpFlowListener, RtmfpMulticastSocketListener, RtmfpGroupHandleListener {
    explicit Node(Bus* bus) : bus(bus)
    {
        EXPECT_TRUE(host.open(0, 0));
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
        manager = new RtmfpGroupManager(engine, this, this);
    }
    ~Node() override
    {
        for (RtmfpGroupHandle* handle : handles) {
            handle->close();
            handle->release();
        }
        manager->shutdown();
        manager->release();
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(2);
        engine->release();
        provider->release();
    }
    RtmfpGroupHandle* join(const std::string& specifier)
    {
        RtmfpGroupHandle* handle = manager->joinGroup(specifier, this, this);
        if (handle)
            handles.push_back(handle);
        return handle;
    }
    RtmfpAddressValue unicast() const
    {
        uint8_t s[16] = {16, RtmfpSocketAddress::FamilyIPv4};
        uint16_t port = host.localPort(RtmfpUdpHost::IPv4Interface);
        s[2] = static_cast<uint8_t>(port >> 8);
        s[3] = static_cast<uint8_t>(port);
        s[4] = 127, s[7] = 1;
        RtmfpAddressValue address;
        address.value.setSockaddr(s);
        return address;
    }

    int32_t openMulticast(RtmfpGroupManager*, void*, const RtmfpSocketAddress& address, const RtmfpSocketAddress*,
                          int32_t index) override
    {
        joined.push_back({RtmfpAddressValue(address), index});
        return static_cast<int32_t>(joined.size());
    }
    void closeMulticast(RtmfpGroupManager*, void*, int32_t socket) override { joined[size_t(socket) - 1].index = -1; }
    // A flow from the test's server side becomes the manager's server flow.
    void onReceiveFlow(RtmfpRecvFlow* flow) override
    {
        if (acceptServer && flow->accept(65536, nullptr, RtmfpRecvFlow::InOrder))
            manager->setServerFlow(flow);
    }
    void sendMulticast(RtmfpGroupManager*, void*, const uint8_t* bytes, size_t length,
                       const RtmfpSocketAddress& address) override;

    void onNeighborConnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string& peer) override
    {
        neighbors.push_back(address + "/" + peer);
    }
    // A neighbor may go and come back while the mesh settles: the list holds those connected.
    void onNeighborDisconnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string& peer) override
    {
        const auto gone = std::find(neighbors.begin(), neighbors.end(), address + "/" + peer);
        if (gone != neighbors.end())
            neighbors.erase(gone);
    }
    void onPosting(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length) override
    {
        postings.emplace_back(reinterpret_cast<const char*>(bytes), length);
    }
    // What the handles hear of streams, in order.
    void onStreamPublished(RtmfpGroupHandle*, void*, const std::string& name) override
    {
        streamLog.push_back("published " + name);
    }
    void onStreamUnpublished(RtmfpGroupHandle*, void*, const std::string& name) override
    {
        streamLog.push_back("unpublished " + name);
    }
    void onStreamReset(RtmfpGroupHandle*, void*) override { streamLog.push_back("reset"); }
    void onStreamEvent(RtmfpGroupHandle*, void*, int64_t value) override
    {
        streamLog.push_back("event " + std::to_string(value));
    }
    void onStreamMessage(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length, uint64_t, uint64_t) override
    {
        streamLog.push_back("message " + std::string(reinterpret_cast<const char*>(bytes), length));
        ++messages;
    }

    struct Joined {
        RtmfpAddressValue address;
        int32_t index;
    };
    Bus* bus;
    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine = nullptr;
    RtmfpGroupManager* manager = nullptr;
    std::vector<RtmfpGroupHandle*> handles;
    std::vector<Joined> joined;
    std::vector<std::string> neighbors;
    std::vector<std::string> postings;
    std::vector<std::string> streamLog;
    size_t messages = 0;
    size_t sent = 0;
    bool acceptServer = false;
};

struct Bus {
    struct Datagram {
        std::vector<uint8_t> bytes;
        RtmfpAddressValue to;
        RtmfpAddressValue from;
    };
    std::vector<std::unique_ptr<Node>> nodes;
    std::deque<Datagram> queue;

    Node& add()
    {
        nodes.push_back(std::make_unique<Node>(this));
        return *nodes.back();
    }
    void deliver()
    {
        while (!queue.empty()) {
            Datagram d = queue.front();
            queue.pop_front();
            for (auto& node : nodes)
                for (const Node::Joined& j : node->joined)
                    if (j.index > 0 && j.address.value.equals(&d.to.value))
                        node->manager->onMulticastDatagram(d.bytes.data(), d.bytes.size(), d.from.value, j.index);
        }
    }
    // Every member's first group has all the others as neighbors.
    bool meshed(double seconds)
    {
        return spin(seconds, [&] {
            for (auto& node : nodes)
                if (node->handles[0]->mesh()->neighborCount() != nodes.size() - 1)
                    return false;
            return true;
        });
    }
    template<typename Done> bool spin(double seconds, Done done)
    {
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t deadline = clock.monotonicNanoseconds() + uint64_t(seconds * 1e9);
        while (!done()) {
            if (clock.monotonicNanoseconds() >= deadline)
                return false;
            for (auto& node : nodes)
                node->host.runOnce(0);
            deliver();
        }
        return true;
    }
};

void Node::sendMulticast(RtmfpGroupManager*, void*, const uint8_t* bytes, size_t length,
                         const RtmfpSocketAddress& address)
{
    ++sent;
    bus->queue.push_back({std::vector<uint8_t>(bytes, bytes + length), RtmfpAddressValue(address),
                          unicast()});
}

// Routing, posting, member updates and the multicast address 239.1.2.3:30000.
const std::string kAnnounced = "G:01000103011b070aef0102037530";

TEST(RtmfpGroupManagerTest, SpecifiersThatDifferAfterTheSplitShareOneGroup)
{
    Bus bus;
    Node& node = bus.add();
    RtmfpGroupHandle* first = node.join("G:01000103000315aabb");
    RtmfpGroupHandle* second = node.join("G:01000103000315ccdd");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->group(), second->group());
    EXPECT_EQ(node.join("G:010"), nullptr);
    EXPECT_EQ(node.join("G:0100027f03"), nullptr);
    RtmfpGroup* group = first->group();
    group->retain();
    first->close();
    EXPECT_FALSE(group->hasLeft());
    second->close();
    EXPECT_TRUE(group->hasLeft());
    EXPECT_EQ(node.manager->group(group->groupIdText()), nullptr);
    group->release();
}

TEST(RtmfpGroupManagerTest, HandleKeyTextsAndRights)
{
    Bus bus;
    Node& node = bus.add();
    RtmfpGroupHandle* routing = node.join("G:0100");
    RtmfpGroupHandle* silent = node.join("G:0103");
    ASSERT_NE(routing, nullptr);
    ASSERT_NE(silent, nullptr);
    const uint8_t bytes[] = {1, 2, 3};
    struct Case {
        const char* what;
        RtmfpGroupHandle* handle;
        const char* key;
        const char* low;
        const char* high;
        int result;
    };
    const Case cases[] = {
        {"a low text without a high one", routing, "00", "00", nullptr, -2},
        {"a high text without a low one", routing, "00", nullptr, "ff", -2},
        {"a key holding a g", routing, "0g", nullptr, nullptr, -2},
        {"no routing in the specifier", silent, "00", nullptr, nullptr, -2},
        {"the whole ring, no neighbors: the mesh takes it (exact mode, not own key)", routing, "00", nullptr,
         nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.handle->sendToNearest(bytes, sizeof bytes, c.key, c.low, c.high), c.result) << c.what;
    uint8_t address[32];
    std::string seventy(70, 'a');
    seventy[64] = 'f';
    ASSERT_TRUE(RtmfpGroupHandle::readGroupAddress(seventy.c_str(), address));
    EXPECT_EQ(std::vector<uint8_t>(address, address + 32), std::vector<uint8_t>(32, 0xaa));
    EXPECT_FALSE(routing->post(bytes, sizeof bytes, false));
    EXPECT_TRUE(silent->post(bytes, sizeof bytes, false));
    EXPECT_FALSE(routing->setWantRanges(1, 2, true));
}

// A handle keeps the window it is given; the stream it publishes holds at least 40 ms, whether the
// window was set before publishing or after.
TEST(RtmfpGroupManagerTest, AHandleKeepsItsWindowAndItsStreamAtLeastTheShortest)
{
    Bus bus;
    Node& node = bus.add();
    // Multicast enabled, so the handle may publish.
    RtmfpGroupHandle* handle = node.join("G:010001010103011b070aef0102037530");
    ASSERT_NE(handle, nullptr);
    handle->setWindowDuration(10);
    ASSERT_TRUE(handle->publish("short"));
    EXPECT_EQ(handle->windowDuration(), 10u);
    EXPECT_EQ(handle->publishedStream()->windowDuration(), 40u);
    handle->setWindowDuration(5000);
    EXPECT_EQ(handle->publishedStream()->windowDuration(), 5000u);
}

// Four members that know nothing of each other but the group's multicast address.
TEST(RtmfpGroupManagerTest, AnnouncementsAloneLetEveryMemberFindTheOthers)
{
    Bus bus;
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(bus.add().join(kAnnounced), nullptr);
    ASSERT_TRUE(bus.meshed(30));
    for (auto& node : bus.nodes) {
        ASSERT_EQ(node->joined.size(), 1u);
        EXPECT_EQ(node->neighbors.size(), 3u);
        // Each neighbor is named by its ring position and peer ID.
        for (const std::string& text : node->neighbors)
            EXPECT_EQ(text.size(), 64u + 1 + 64u) << text;
    }
    const std::string posting = "found by multicast";
    ASSERT_TRUE(bus.nodes[0]->handles[0]->post(reinterpret_cast<const uint8_t*>(posting.data()), posting.size(), false));
    ASSERT_TRUE(bus.spin(10, [&] {
        for (size_t i = 1; i < bus.nodes.size(); ++i)
            if (bus.nodes[i]->postings.empty())
                return false;
        return true;
    }));
}

// Eight members found by announcements; one posts to all and publishes "live", the other seven
// play it by name: each is told the name is published, hears a reset before its first message,
// then every message in order; silent heartbeats reach nobody, and the end of the stream is an
// event.
TEST(RtmfpGroupManagerTest, HandlesPlayByNameTheStreamAnotherPublishes)
{
    // Routing, multicast, posting, member updates and the multicast address 239.1.2.3:30000.
    const std::string streaming = "G:010001010103011b070aef0102037530";
    Bus bus;
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(bus.add().join(streaming), nullptr);
    // Eight need not all be neighbors of each other; the posting shows the mesh holds everyone.
    ASSERT_TRUE(bus.spin(30, [&] {
        for (auto& node : bus.nodes)
            if (node->handles[0]->mesh()->neighborCount() < 3)
                return false;
        return true;
    }));
    RtmfpGroupHandle* publisher = bus.nodes[0]->handles[0];
    const std::string posting = "to the players";
    ASSERT_TRUE(publisher->post(reinterpret_cast<const uint8_t*>(posting.data()), posting.size(), false));
    ASSERT_TRUE(bus.spin(20, [&] {
        for (size_t i = 1; i < bus.nodes.size(); ++i)
            if (bus.nodes[i]->postings != std::vector<std::string>{posting})
                return false;
        return true;
    }));
    RtmfpGroupHandle* without = bus.nodes[0]->join("G:0100");
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(without->publish("live"));
    EXPECT_FALSE(without->play("live"));
    ASSERT_TRUE(publisher->publish("live"));
    for (size_t i = 1; i < bus.nodes.size(); ++i)
        ASSERT_TRUE(bus.nodes[i]->handles[0]->play("live"));
    auto everyPlayer = [&](size_t count) {
        for (size_t i = 1; i < bus.nodes.size(); ++i)
            if (bus.nodes[i]->messages < count)
                return false;
        return true;
    };
    auto write = [&](const std::string& text) {
        return publisher->writePublished(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    // Openings until every player has started; a player joins at the newest fragment.
    for (int n = 0; !everyPlayer(1); ++n) {
        ASSERT_LT(n, 400);
        ASSERT_TRUE(write("opening"));
        bus.spin(0.05, [] { return false; });
    }
    publisher->publishedStream()->setHeartbeat(20, true);
    bus.spin(0.3, [] { return false; });
    std::vector<std::string> sent;
    for (int n = 0; n < 64; ++n) {
        sent.push_back(std::to_string(n));
        ASSERT_TRUE(write(sent.back()));
        bus.spin(0.005, [] { return false; });
    }
    ASSERT_TRUE(bus.spin(30, [&] {
        for (size_t i = 1; i < bus.nodes.size(); ++i) {
            const std::vector<std::string>& log = bus.nodes[i]->streamLog;
            if (log.empty() || log.back() != "message " + sent.back())
                return false;
        }
        return true;
    })) << [&] {
        std::string text;
        for (auto& node : bus.nodes)
            text += std::to_string(node->messages) + ": " + (node->streamLog.empty() ? "" : node->streamLog.back()) + "\n";
        return text;
    }();
    // Figures: the publisher sent fragments to peers, each player received them from peers.
    RtmfpStreamInfo info;
    EXPECT_FALSE(without->streamInfo(&info));
    ASSERT_TRUE(publisher->streamInfo(&info));
    EXPECT_GT(info.counters[1] + info.counters[3], 0u);
    EXPECT_GT(info.rates[0], 0);
    for (size_t i = 1; i < bus.nodes.size(); ++i) {
        ASSERT_TRUE(bus.nodes[i]->handles[0]->streamInfo(&info));
        EXPECT_GE(info.counters[5] + info.counters[7], sent.size()) << i;
        EXPECT_GT(info.rates[2], 0) << i;
    }
    publisher->stopPublishing();
    ASSERT_TRUE(bus.spin(20, [&] {
        for (size_t i = 1; i < bus.nodes.size(); ++i)
            if (bus.nodes[i]->streamLog.back() != "event 0")
                return false;
        return true;
    }));
    for (size_t i = 1; i < bus.nodes.size(); ++i) {
        std::vector<std::string> log = bus.nodes[i]->streamLog;
        ASSERT_GE(log.size(), 3u + sent.size() + 1) << i;
        EXPECT_EQ(log[0], "published live") << i;
        EXPECT_EQ(log[1], "reset") << i;
        std::vector<std::string> tail(log.end() - long(sent.size()) - 1, log.end() - 1);
        for (size_t k = 0; k < sent.size(); ++k)
            EXPECT_EQ(tail[k], "message " + sent[k]) << i;
        for (size_t k = 2; k < log.size() - sent.size() - 1; ++k)
            EXPECT_EQ(log[k], "message opening") << i << " " << k;
    }
}

// A player that hears nothing of its stream for the stream's window and five seconds more lets it
// go and waits for the name again: the stream's next message comes after a fresh reset.
TEST(RtmfpGroupManagerTest, APlayerSilentForItsWindowAndGraceWaitsForTheNameAgain)
{
    const std::string streaming = "G:010001010103011b070aef0102037530";
    Bus bus;
    RtmfpGroupHandle* publisher = bus.add().join(streaming);
    RtmfpGroupHandle* player = bus.add().join(streaming);
    ASSERT_TRUE(publisher && player);
    ASSERT_TRUE(bus.meshed(30));
    ASSERT_TRUE(publisher->publish("live"));
    ASSERT_TRUE(player->play("live"));
    Node& playing = *bus.nodes[1];
    auto write = [&](const std::string& text) {
        return publisher->writePublished(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    for (int n = 0; playing.messages == 0; ++n) {
        ASSERT_LT(n, 400);
        ASSERT_TRUE(write("opening"));
        bus.spin(0.05, [] { return false; });
    }
    // A short window, so the grace is mostly the five seconds, and fetches as soon as a number is heard of.
    player->setWindowDuration(100);
    player->setFetchPeriod(10);
    ASSERT_TRUE(write("last"));
    ASSERT_TRUE(bus.spin(5, [&] { return playing.streamLog.back() == "message last"; }));
    RtmfpMediaStream* played = player->playedStream();
    ASSERT_NE(played, nullptr);
    bus.spin(4.5, [] { return false; });
    EXPECT_EQ(player->playedStream(), played) << "still within the window and its grace";
    ASSERT_TRUE(bus.spin(2, [&] { return player->playedStream() == nullptr; }));
    EXPECT_EQ(playing.streamLog.back(), "message last") << "letting go is not reported by itself";

    ASSERT_TRUE(write("again"));
    ASSERT_TRUE(bus.spin(5, [&] { return playing.streamLog.back() == "message again"; }));
    EXPECT_EQ(player->playedStream(), played);
    ASSERT_GE(playing.streamLog.size(), 3u);
    EXPECT_EQ(playing.streamLog[playing.streamLog.size() - 2], "reset");
    EXPECT_EQ(playing.streamLog[playing.streamLog.size() - 3], "message last");
}

// Sealed as a member would: the group's keys from its specifier proper.
std::vector<uint8_t> sealed(const std::string& specifier, const RtmfpBuffer& options)
{
    RtmfpGroupSpecifier read;
    EXPECT_TRUE(read.read(specifier));
    uint8_t h1[32];
    read.digestOfProper(h1);
    RtmfpMulticastSeal seal;
    seal.setKeys(h1, read.proper);
    RtmfpBuffer out;
    EXPECT_TRUE(seal.seal(options.data(), options.length(), &out));
    return std::vector<uint8_t>(out.data(), out.data() + out.length());
}

TEST(RtmfpGroupManagerTest, AnnouncementPacingOwnDatagramsAndTheMemberHintLimit)
{
    Bus bus;
    Node& node = bus.add();
    RtmfpGroupHandle* handle = node.join(kAnnounced);
    ASSERT_NE(handle, nullptr);
    RtmfpGroup* group = handle->group();
    // Let the opening burst of two pass.
    ASSERT_TRUE(bus.spin(5, [&] { return node.sent >= 2; }));
    bus.queue.clear();
    uint32_t due = 0;
    ASSERT_TRUE(group->nextAnnouncement(&due));
    uint32_t now = node.engine->now();
    EXPECT_GE(due - now, 20000u);

    RtmfpAddressValue where = node.unicast();
    const RtmfpSocketAddress& source = where.value;
    auto send = [&](const RtmfpBuffer& options) {
        std::vector<uint8_t> datagram = sealed(kAnnounced, options);
        node.manager->onMulticastDatagram(datagram.data(), datagram.size(), source, 1);
    };
    // Its own announcement, asking for announcements soon, changes nothing.
    RtmfpBuffer own;
    appendOption(RtmfpMulticastSeal::MemberAnnouncement, node.manager->ownPeerId(), 32, &own);
    appendOption(RtmfpMulticastSeal::AnnounceSoon, nullptr, 0, &own);
    send(own);
    uint32_t after = 0;
    ASSERT_TRUE(group->nextAnnouncement(&after));
    EXPECT_EQ(after, due);
    EXPECT_EQ(group->memberHints(), 0);

    // Eleven others: ten are learned as kind 0, the eleventh as kind 2; the first asked for
    // announcements soon, which brings this end's next one to 125-499 ms.
    std::vector<RtmfpBuffer> epds(11);
    for (int i = 0; i < 11; ++i) {
        uint8_t peerId[32];
        std::memset(peerId, 0x40 + i, sizeof peerId);
        RtmfpBuffer options;
        appendOption(RtmfpMulticastSeal::MemberAnnouncement, peerId, 32, &options);
        if (i == 0)
            appendOption(RtmfpMulticastSeal::AnnounceSoon, nullptr, 0, &options);
        appendOption(15, peerId, 32, &epds[size_t(i)]);
        send(options);
        if (i == 0) {
            ASSERT_TRUE(group->nextAnnouncement(&after));
            now = node.engine->now();
            EXPECT_GE(after - now, 125u);
            EXPECT_LE(after - now, 499u);
        }
        // The five announcements after a request for soon ones leave the new time alone.
        if (i == 5) {
            uint32_t settled = 0;
            ASSERT_TRUE(group->nextAnnouncement(&settled));
            EXPECT_EQ(settled, after);
        }
    }
    EXPECT_EQ(group->memberHints(), 10);
    for (int i = 0; i < 11; ++i) {
        RtmfpGroupPeer* peer = handle->mesh()->findOrCreatePeer(epds[size_t(i)], false);
        ASSERT_NE(peer, nullptr) << i;
        EXPECT_EQ(bool(peer->flags() & RtmfpGroupPeer::AnnouncedType2First), i == 10) << i;
    }
    // Datagrams that are no whole sealed block are dropped unread.
    for (size_t length : {size_t(23), size_t(25), size_t(8200)}) {
        std::vector<uint8_t> junk(length, 0x5a);
        node.manager->onMulticastDatagram(junk.data(), junk.size(), source, 1);
    }
    EXPECT_EQ(group->memberHints(), 10);
}

// The descriptor of a stream named "tv" with that 32-byte id.
void tvDescriptor(const uint8_t id[32], RtmfpBuffer* descriptor)
{
    uint8_t type = media::Descriptor;
    descriptor->append(&type, 1);
    appendOption(0, reinterpret_cast<const uint8_t*>("tv"), 2, descriptor);
    appendOption(1, id, 32, descriptor);
}

// A stream known only from IP-multicast datagrams: its descriptor opens it, and fragments
// named by its stream ID reach the handle that plays its name; fragments of a stream not
// opened here are dropped.
TEST(RtmfpGroupManagerTest, IpMulticastDatagramsOpenAStreamAndCarryItsFragments)
{
    const std::string streaming = "G:010001010103011b070aef0102037530";
    Bus bus;
    Node& node = bus.add();
    RtmfpGroupHandle* handle = node.join(streaming);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(bus.spin(2, [&] { return bool(handle->flags() & RtmfpGroupHandle::JoinReported); }));
    ASSERT_TRUE(handle->play("tv"));
    RtmfpAddressValue where = node.unicast();
    auto send = [&](const RtmfpBuffer& options) {
        std::vector<uint8_t> datagram = sealed(streaming, options);
        node.manager->onMulticastDatagram(datagram.data(), datagram.size(), where.value, 1);
    };
    uint8_t id[32];
    std::memset(id, 0x77, sizeof id);
    RtmfpBuffer descriptor;
    tvDescriptor(id, &descriptor);
    RtmfpBuffer opening;
    appendOption(RtmfpMulticastSeal::StreamDescriptor, descriptor.data(), descriptor.length(), &opening);
    send(opening);
    ASSERT_NE(handle->mesh()->findStream(id, sizeof id), nullptr);
    auto data = [&](const uint8_t* streamId, std::initializer_list<std::pair<uint64_t, std::string>> pieces) {
        RtmfpBuffer options;
        appendOption(RtmfpMulticastSeal::StreamId, streamId, 32, &options);
        for (auto& piece : pieces) {
            RtmfpBuffer fragment;
            media::writeFragment(media::FirstFragment, piece.first, 0,
                                 reinterpret_cast<const uint8_t*>(piece.second.data()), piece.second.size(), &fragment);
            appendOption(RtmfpMulticastSeal::Fragment, fragment.data(), fragment.length(), &options);
        }
        send(options);
    };
    data(id, {{1, "one"}, {2, "two"}});
    uint8_t other[32];
    std::memset(other, 0x78, sizeof other);
    data(other, {{3, "elsewhere"}});
    data(id, {{3, "three"}});
    EXPECT_EQ(node.streamLog,
              (std::vector<std::string>{"published tv", "reset", "message one", "message two", "message three"}));
    RtmfpStreamInfo info;
    ASSERT_TRUE(handle->streamInfo(&info));
    EXPECT_EQ(info.multicastFragments, 3u);
    // Each fragment message: its flags, its number and its text.
    EXPECT_EQ(info.multicastBytes, 3u * 2 + 3 + 3 + 5);
    EXPECT_GT(info.multicastReceiveRate, 0);
    EXPECT_EQ(info.rates[2], info.multicastReceiveRate);
}

// Stream descriptors in the specifier (option 33) open their streams at the join, without an idle
// limit; two streams of one name are reported published once, and unpublished once both are gone.
TEST(RtmfpGroupManagerTest, ASpecifiersStreamDescriptorOpensItsStream)
{
    uint8_t id[32], other[32];
    std::memset(id, 0x55, sizeof id);
    std::memset(other, 0x56, sizeof other);
    RtmfpBuffer options;
    appendOption(0, nullptr, 0, &options);
    appendOption(1, nullptr, 0, &options);
    for (const uint8_t* named : {id, other}) {
        RtmfpBuffer descriptor;
        tvDescriptor(named, &descriptor);
        appendOption(33, descriptor.data(), descriptor.length(), &options);
    }
    std::string specifier = "G:";
    for (uint32_t i = 0; i < options.length(); ++i) {
        static const char digits[] = "0123456789abcdef";
        specifier += digits[options.data()[i] >> 4];
        specifier += digits[options.data()[i] & 15];
    }
    Bus bus;
    Node& node = bus.add();
    RtmfpGroupHandle* handle = node.join(specifier);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->mesh()->findStream(id, sizeof id), nullptr);
    ASSERT_TRUE(bus.spin(2, [&] {
        return handle->mesh()->findStream(id, sizeof id) && handle->mesh()->findStream(other, sizeof other);
    }));
    EXPECT_EQ(handle->mesh()->findStream(id, sizeof id)->idleLimit(), 0u);
    // The join's report names it once.
    EXPECT_EQ(node.streamLog, (std::vector<std::string>{"published tv"}));
    handle->mesh()->findStream(id, sizeof id)->close();
    EXPECT_EQ(node.streamLog, (std::vector<std::string>{"published tv"}));
    handle->mesh()->findStream(other, sizeof other)->close();
    EXPECT_EQ(node.streamLog, (std::vector<std::string>{"published tv", "unpublished tv"}));
}

// The server side of a member, played by an engine of the test: it opens a flow to the member,
// takes every flow the member opens back on it and keeps each message with its flow's kind.
struct ServerSide : RtmfpFlowListener {
    ServerSide()
    {
        EXPECT_TRUE(host.open(0, 0));
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
    }
    ~ServerSide() override
    {
        for (RtmfpSendFlow* flow : sent) {
            flow->close();
            flow->release();
        }
        for (RtmfpRecvFlow* flow : received)
            flow->release();
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(2);
        engine->release();
        provider->release();
    }
    void openTo(Node& member)
    {
        RtmfpAddressValue where = member.unicast();
        uint8_t address[RtmfpSocketAddress::StorageBytes];
        size_t length = sizeof address;
        ASSERT_TRUE(where.value.getSockaddr(address, &length));
        const uint8_t* addresses[] = {address};
        RtmfpBuffer epd;
        member.provider->peerIdOfCertificate(member.provider->ownCertificateObject(), &epd);
        RtmfpFlowMetadata descriptor(0, 1);
        RtmfpSendFlow* flow =
            engine->openFlowToEndpoint(addresses, 1, 0, epd.data(), epd.length(), &descriptor, 65536, 1, nullptr);
        ASSERT_NE(flow, nullptr);
        sent.push_back(flow);
    }
    // A flow back on the member's flow of `kind`, carrying `first` as its first message.
    RtmfpSendFlow* openBack(int32_t kind, int32_t onKind, const RtmfpBuffer& first)
    {
        for (RtmfpRecvFlow* on : received) {
            if (on->kind() != onKind)
                continue;
            RtmfpFlowMetadata descriptor;
            descriptor.setMetadataKind(kind);
            RtmfpSendFlow* flow = engine->openReturnFlow(on, &descriptor, 65536, 1, nullptr);
            if (!flow)
                return nullptr;
            sent.push_back(flow);
            flow->write(first.data(), first.length());
            return flow;
        }
        return nullptr;
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override
    {
        flow->setKind(flow->metadata() ? flow->metadata()->metadataKind() : 0);
        if (flow->accept(65536, nullptr, RtmfpRecvFlow::InOrder))
            received.push_back(static_cast<RtmfpRecvFlow*>(flow->retain()));
    }
    void onMessage(RtmfpRecvFlow* flow, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        heard.push_back({flow->kind(), std::vector<uint8_t>(bytes, bytes + length)});
    }
    // The first message of that kind that begins with `type`.
    const std::vector<uint8_t>* find(int64_t kind, uint8_t type) const
    {
        for (const auto& message : heard)
            if (message.first == kind && !message.second.empty() && message.second[0] == type)
                return &message.second;
        return nullptr;
    }

    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine = nullptr;
    std::vector<RtmfpSendFlow*> sent;
    std::vector<RtmfpRecvFlow*> received;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> heard;
};

// A group whose specifier enables the server channel opens it on the server flow's session and
// names the group there; the server's hints teach the mesh peers at the server's address; a data
// flow the server opens on the channel feeds a multicast stream over a link of its own, which
// counts what it brings, answers a duplicate with its number, asks the server for a fragment no
// neighbor has, reports its figures when asked, and goes with its flow.
TEST(RtmfpGroupManagerTest, TheServerChannelHintsAtMembersAndFeedsAStream)
{
    Bus bus;
    Node& node = bus.add();
    node.acceptServer = true;
    ServerSide server;
    server.openTo(node);
    auto spin = [&](double seconds, auto done) {
        return bus.spin(seconds, [&] {
            server.host.runOnce(0);
            return done();
        });
    };
    // A flow is announced with its first message.
    ASSERT_TRUE(spin(10, [&] { return server.sent[0]->isWritable(); }));
    const uint8_t hello[] = {'h', 'i'};
    ASSERT_TRUE(server.sent[0]->write(hello, sizeof hello));
    RtmfpSocketAddress serverAddress;
    ASSERT_TRUE(spin(10, [&] { return node.manager->serverAddress(&serverAddress); }));
    // Multicast and the server channel.
    RtmfpGroupHandle* handle = node.join("G:0101010c");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->group()->serverChannel(), nullptr);
    const std::vector<uint8_t>* opening = nullptr;
    ASSERT_TRUE(spin(10, [&] { return (opening = server.find(RtmfpFlowMetadata::GroupControl, 0x01)) != nullptr; }));
    std::string named;
    for (size_t i = 3; i < opening->size(); ++i) {
        static const char digits[] = "0123456789abcdef";
        named += digits[(*opening)[i] >> 4];
        named += digits[(*opening)[i] & 15];
    }
    EXPECT_EQ(opening->size(), 35u);
    EXPECT_EQ((std::vector<uint8_t>(opening->begin(), opening->begin() + 3)), (std::vector<uint8_t>{0x01, 33, 21}));
    EXPECT_EQ(named, handle->group()->groupIdText());

    // A member hint: the peer is heard of at the server's address.
    std::vector<uint8_t> hinted(32, 0x42);
    RtmfpBuffer hint;
    appendVlu(RtmfpGroup::ServerMemberHint, &hint);
    hint.append(hinted.data(), 32);
    ASSERT_NE(server.openBack(RtmfpFlowMetadata::GroupControl, RtmfpFlowMetadata::GroupControl, hint), nullptr);
    RtmfpBuffer epd;
    appendOption(15, hinted.data(), 32, &epd);
    ASSERT_TRUE(spin(10, [&] { return handle->mesh()->findOrCreatePeer(epd, false) != nullptr; }));

    // The stream's data flow.
    uint8_t id[32];
    std::memset(id, 0x66, sizeof id);
    RtmfpBuffer descriptor;
    tvDescriptor(id, &descriptor);
    RtmfpSendFlow* data = server.openBack(RtmfpFlowMetadata::SignatureFD, RtmfpFlowMetadata::GroupControl, descriptor);
    ASSERT_NE(data, nullptr);
    RtmfpMediaSubscriber* stream = nullptr;
    ASSERT_TRUE(spin(10, [&] {
        stream = handle->mesh()->findStream(id, sizeof id);
        return stream && handle->group()->serverLink(stream);
    }));
    RtmfpServerStreamLink* link = handle->group()->serverLink(stream);
    EXPECT_EQ(stream->serverMargin(), RtmfpGroup::ServerMargin);
    stream->setFetchPeriod(30);
    RtmfpBuffer fragment;
    fragment.append(reinterpret_cast<const uint8_t*>(" "), 1);
    media::writeFragment(media::FirstFragment, 1, 0, reinterpret_cast<const uint8_t*>("one"), 3, &fragment);
    data->write(fragment.data(), fragment.length());
    data->write(fragment.data(), fragment.length());
    RtmfpBuffer available;
    available.append(reinterpret_cast<const uint8_t*>("\""), 1);
    appendVlu(3, &available);
    data->write(available.data(), available.length());
    ASSERT_TRUE(spin(10, [&] {
        return server.find(RtmfpFlowMetadata::SignatureFC, RtmfpServerStreamLink::Duplicate)
               && server.find(RtmfpFlowMetadata::SignatureFC, RtmfpServerStreamLink::Request);
    }));
    EXPECT_EQ(*server.find(RtmfpFlowMetadata::SignatureFC, RtmfpServerStreamLink::Duplicate),
              (std::vector<uint8_t>{RtmfpServerStreamLink::Duplicate, 1}));
    EXPECT_EQ(*server.find(RtmfpFlowMetadata::SignatureFC, RtmfpServerStreamLink::Request),
              (std::vector<uint8_t>{RtmfpServerStreamLink::Request, 3}));
    // Highest notified, notified, their bytes, received over the link, their bytes.
    EXPECT_EQ((std::vector<uint64_t>(link->counters, link->counters + 5)), (std::vector<uint64_t>{1, 1, 3, 1, 5}));

    const uint8_t ask[] = {RtmfpServerStreamLink::Statistics};
    data->write(ask, sizeof ask);
    const std::vector<uint8_t>* asked = nullptr;
    ASSERT_TRUE(spin(10, [&] {
        return (asked = server.find(RtmfpFlowMetadata::SignatureFC, RtmfpServerStreamLink::Statistics)) != nullptr;
    }));
    const std::vector<uint8_t>& figures = *asked;
    std::map<uint64_t, uint64_t> values;
    const uint8_t* end = figures.data() + figures.size();
    for (const uint8_t* p = figures.data() + 1; p < end;) {
        uint64_t type, value;
        const uint8_t* bytes;
        uint32_t length;
        size_t used = readOption(p, end, &type, &bytes, &length);
        ASSERT_NE(used, 0u);
        p += used;
        if (type != UINT64_MAX && readVluChecked(bytes, &value, bytes + length))
            values[type] = value;
    }
    // The link's five, the stream's eight fragments first, and its IP-multicast figures.
    EXPECT_EQ(values.size(), 15u);
    EXPECT_EQ(values[3], 1u);
    EXPECT_EQ(values[13], 0u);

    // The server closes the data flow: the link goes.
    data->close();
    ASSERT_TRUE(spin(10, [&] { return handle->group()->serverLink(stream) == nullptr; }));
}

} // namespace
