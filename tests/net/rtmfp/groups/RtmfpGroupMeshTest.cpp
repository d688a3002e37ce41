#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpGroupNeighbor.h"
#include "net/rtmfp/groups/RtmfpMediaLink.h"
#include "net/rtmfp/groups/RtmfpMediaMessages.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/rtmfp/groups/RtmfpPeerList.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace net;

std::vector<uint8_t> loopback(uint16_t port)
{
    std::vector<uint8_t> s(16, 0);
    s[0] = 16;
    s[1] = RtmfpSocketAddress::FamilyIPv4;
    s[2] = static_cast<uint8_t>(port >> 8);
    s[3] = static_cast<uint8_t>(port);
    s[4] = 127, s[7] = 1;
    return s;
}

// One engine on loopback and what its group delivered.
struct Member : RtmfpFlowListener, RtmfpGroupListener {
    Member()
    {
        EXPECT_TRUE(host.open(0, 0));
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
        provider->peerIdOfCertificate(provider->ownCertificateObject(), &epd);
        provider->ownRingId(&ring);
    }
    ~Member() override
    {
        if (mesh) {
            mesh->close();
            mesh->release();
        }
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(2);
        engine->release();
        provider->release();
    }
    bool join(const char* id, const char* auth = nullptr)
    {
        mesh = joinGroup(engine, id, auth, this, this);
        return mesh != nullptr;
    }
    std::vector<uint8_t> address() const { return loopback(host.localPort(RtmfpUdpHost::IPv4Interface)); }
    void learn(const Member& other, int type = 0)
    {
        std::vector<uint8_t> where = other.address();
        const uint8_t* addresses[] = {where.data()};
        EXPECT_TRUE(mesh->learnPeer(other.epd.data(), other.epd.length(), addresses, 1, type));
    }

    // The application takes every flow of its own it is offered, and counts its flows' ends.
    void onReceiveFlow(RtmfpRecvFlow* flow) override { flow->accept(65536, nullptr, RtmfpRecvFlow::InOrder); }
    void onSendFlowException(RtmfpSendFlow*, void*, uint64_t) override { ++flowExceptions; }

    void onNeighborConnected(RtmfpGroupMesh*, void*, const RtmfpRingId&, const RtmfpCertificate*) override
    {
        ++connected;
    }
    bool onPosting(RtmfpGroupMesh* m, void* c, const uint8_t* bytes, size_t length) override
    {
        ++postings[std::string(reinterpret_cast<const char*>(bytes), length)];
        return RtmfpGroupListener::onPosting(m, c, bytes, length);
    }
    // Routed messages carry their key first; a hop that is not the owner routes them on.
    void onSendToMessage(RtmfpGroupMesh* m, void*, const RtmfpRingId&, bool fromLocal, const uint8_t* bytes,
                         size_t length) override
    {
        if (fromLocal) {
            delivered.emplace_back(reinterpret_cast<const char*>(bytes), length);
            return;
        }
        RtmfpRingId key, low, high;
        key.fromBytes(bytes);
        low.setZero();
        high.setMax();
        m->sendToNearest(key, low, high, bytes, length);
    }
    void onObjectRequested(RtmfpGroupMesh* m, void* c, uint64_t index, RtmfpObjectRequest* request) override
    {
        ++requestsSeen;
        askedFor.push_back(index);
        if (holdRequests) {
            held.push_back(request);
            return;
        }
        if (!objects.count(index)) {
            RtmfpGroupListener::onObjectRequested(m, c, index, request);
            return;
        }
        const std::string& data = objects[index];
        m->writeRequestedObject(request, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    bool onObjectReceived(RtmfpGroupMesh* m, void*, uint64_t index, const uint8_t* bytes, size_t length) override
    {
        objects[index].assign(reinterpret_cast<const char*>(bytes), length);
        m->addHaveRanges(index, index);
        return true;
    }

    void onStreamAnnounced(RtmfpGroupMesh*, void*, RtmfpMediaSubscriber* stream) override
    {
        stream->start(this, 0);
        ++announced;
    }
    void onStreamMessage(RtmfpGroupMesh*, void*, RtmfpMediaStream*, const uint8_t* bytes, size_t length, uint64_t first,
                         uint64_t) override
    {
        streamed.emplace_back(reinterpret_cast<const char*>(bytes), length);
        firsts.push_back(first);
    }
    void onServerFetch(RtmfpGroupMesh*, void*, RtmfpMediaStream*, uint64_t sequence) override
    {
        serverFetches.push_back(sequence);
    }
    void onStreamEnded(RtmfpGroupMesh*, void*, RtmfpMediaStream*, int reason) override { endings.push_back(reason); }

    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine = nullptr;
    RtmfpGroupMesh* mesh = nullptr;
    int announced = 0;
    std::vector<std::string> streamed;
    std::vector<uint64_t> firsts;
    std::vector<uint64_t> serverFetches;
    std::vector<int> endings;
    RtmfpBuffer epd;
    RtmfpRingId ring;
    int flowExceptions = 0;
    int connected = 0;
    std::map<std::string, int> postings;
    std::vector<std::string> delivered;
    std::map<uint64_t, std::string> objects;
    bool holdRequests = false;
    std::vector<RtmfpObjectRequest*> held;
    int requestsSeen = 0;
    std::vector<uint64_t> askedFor;
};

using Members = std::vector<std::unique_ptr<Member>>;

Members makeMembers(size_t count)
{
    Members members;
    for (size_t i = 0; i < count; ++i)
        members.push_back(std::make_unique<Member>());
    return members;
}

// Runs every member's engine until `done` or the deadline (seconds).
template<typename Done> bool spin(Members& members, double seconds, Done done)
{
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t deadline = clock.monotonicNanoseconds() + uint64_t(seconds * 1e9);
    while (!done()) {
        if (clock.monotonicNanoseconds() >= deadline)
            return false;
        for (auto& member : members)
            member->host.runOnce(0);
    }
    return true;
}

// Every member joins `id` and learns the ones before it, until each has all the others as neighbors.
void joinAll(Members& members, const char* id)
{
    for (auto& member : members)
        ASSERT_TRUE(member->join(id));
    for (size_t i = 1; i < members.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            members[i]->learn(*members[j]);
    ASSERT_TRUE(spin(members, 40, [&] {
        for (auto& member : members)
            if (member->mesh->neighborCount() != members.size() - 1)
                return false;
        return true;
    }));
}

RtmfpSendFlow* openGroupTypeFlow(Member& from, const Member& to, uint64_t type)
{
    RtmfpFlowMetadata* descriptor = nullptr;
    from.codec.makeGroupDescriptor(type, &descriptor);
    std::vector<uint8_t> where = to.address();
    const uint8_t* addresses[] = {where.data()};
    RtmfpSendFlow* flow = from.engine->openFlowToEndpoint(addresses, 1, 0, to.epd.data(), to.epd.length(), descriptor,
                                                          65536, 1, nullptr);
    from.codec.releaseMetadata(descriptor);
    return flow;
}

TEST(RtmfpGroupDirectoryTest, JoinRefusesASecondMeshOfOneIdAndANullListener)
{
    Member a;
    ASSERT_TRUE(a.join("group-one"));
    EXPECT_EQ(joinGroup(a.engine, "group-one", nullptr, &a, nullptr), nullptr);
    EXPECT_EQ(joinGroup(a.engine, "group-two", nullptr, nullptr, nullptr), nullptr);
    RtmfpGroupMesh* other = joinGroup(a.engine, "group-two", nullptr, &a, nullptr);
    ASSERT_NE(other, nullptr);
    other->close();
    other->release();
    // A closed mesh leaves its id free again.
    other = joinGroup(a.engine, "group-two", nullptr, &a, nullptr);
    EXPECT_NE(other, nullptr);
    other->close();
    other->release();
}

std::vector<uint8_t> handshake(uint8_t first, const std::string& group, const RtmfpBuffer* target)
{
    RtmfpBuffer message;
    message.append(&first, 1);
    if (!group.empty())
        appendOption(0, group.data(), static_cast<uint32_t>(group.size()), &message);
    if (target)
        appendOption(3, target->data(), target->length(), &message);
    return std::vector<uint8_t>(message.data(), message.data() + message.length());
}

// What the far end's directory makes of a group flow and its first message: kept open, or closed
// (which the opener hears as an exception).
TEST(RtmfpGroupDirectoryTest, HandshakeFlowsAreKeptOnlyWhenTheyNameAJoinedGroupAndThisEnd)
{
    struct Case {
        const char* what;
        uint64_t type;
        uint8_t first;
        const char* group;
        bool toSelf;
        bool kept;
    };
    const Case cases[] = {
        {"type 28 naming the group and this end", 28, 0x01, "joined", true, true},
        {"type 30", 30, 0x01, "joined", true, false},
        {"first byte 0x02", 28, 0x02, "joined", true, false},
        {"a group never joined", 28, 0x01, "never", true, false},
        {"no group id", 28, 0x01, "", true, false},
        {"meant for another peer", 28, 0x01, "joined", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Members members = makeMembers(2);
        Member& a = *members[0];
        Member& b = *members[1];
        ASSERT_TRUE(a.join("joined"));
        RtmfpSendFlow* flow = openGroupTypeFlow(b, a, c.type);
        ASSERT_NE(flow, nullptr);
        ASSERT_TRUE(spin(members, 10, [&] { return flow->isWritable(); }));
        std::vector<uint8_t> message = handshake(c.first, c.group, c.toSelf ? &a.epd : &b.epd);
        ASSERT_TRUE(flow->write(message.data(), message.size()));
        bool excepted = spin(members, c.kept ? 1.5 : 10, [&] { return b.flowExceptions > 0; });
        EXPECT_EQ(excepted, !c.kept);
        flow->close();
        flow->release();
    }
}

TEST(RtmfpGroupMeshTest, RoutingWithoutNeighborsDependsOnTheReceiveMode)
{
    Member a;
    ASSERT_TRUE(a.join("alone"));
    RtmfpRingId key, low, high;
    key.setHalf();
    low.setZero();
    high.setMax();
    const uint8_t bytes[32] = {};
    EXPECT_EQ(a.mesh->sendToNearest(key, low, high, bytes, sizeof bytes), 1);
    EXPECT_EQ(a.delivered.size(), 1u);
    a.mesh->setReceiveMode(0);
    EXPECT_EQ(a.mesh->sendToNearest(key, low, high, bytes, sizeof bytes), -1);
    EXPECT_EQ(a.mesh->sendToNearest(a.ring, low, high, bytes, sizeof bytes), 1);
    EXPECT_EQ(a.mesh->sendToNeighbor(0, bytes, sizeof bytes), -1);
    a.mesh->close();
    EXPECT_EQ(a.mesh->sendToNearest(a.ring, low, high, bytes, sizeof bytes), -2);
    EXPECT_FALSE(a.mesh->post(bytes, sizeof bytes, false));
}

// Numbers made wanted leave the held ranges and numbers made held leave the wanted ones.
TEST(RtmfpGroupMeshTest, WantedAndHeldRangesGiveUpEachOthersNumbers)
{
    Member a;
    ASSERT_TRUE(a.join("ranges"));
    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    auto ranges = [](const RtmfpRangeSet& set) {
        Ranges out;
        set.forEachRange(
            [](uint64_t start, uint64_t end, void* data) {
                static_cast<Ranges*>(data)->emplace_back(start, end);
                return true;
            },
            &out);
        return out;
    };
    a.mesh->addHaveRanges(1, 10);
    a.mesh->addWantRanges(5, 9);
    EXPECT_EQ(ranges(a.mesh->haveRanges()), (Ranges{{1, 4}, {10, 10}}));
    EXPECT_EQ(ranges(a.mesh->wantRanges()), (Ranges{{5, 9}}));
    a.mesh->addHaveRanges(9, 12);
    EXPECT_EQ(ranges(a.mesh->haveRanges()), (Ranges{{1, 4}, {9, 12}}));
    EXPECT_EQ(ranges(a.mesh->wantRanges()), (Ranges{{5, 8}}));
}

TEST(RtmfpGroupMeshTest, MembersFindEachOtherThroughPeerListsAndPostingsReachEveryoneOnce)
{
    Members members = makeMembers(3);
    for (auto& member : members)
        ASSERT_TRUE(member->join("peer lists"));
    // The third knows only the first, whose peer list names the second.
    members[1]->learn(*members[0]);
    ASSERT_TRUE(spin(members, 10, [&] { return members[1]->mesh->neighborCount() == 1; }));
    members[2]->learn(*members[0]);
    ASSERT_TRUE(spin(members, 30, [&] {
        for (auto& member : members)
            if (member->mesh->neighborCount() != 2)
                return false;
        return true;
    })) << members[0]->mesh->neighborCount() << " " << members[1]->mesh->neighborCount() << " "
        << members[2]->mesh->neighborCount();
    // Sixteen bytes or fewer go whole; longer postings are announced and fetched.
    const std::string small = "sixteen or less";
    const std::string large(3000, 'p');
    ASSERT_TRUE(members[0]->mesh->post(reinterpret_cast<const uint8_t*>(small.data()), small.size(), false));
    ASSERT_TRUE(members[2]->mesh->post(reinterpret_cast<const uint8_t*>(large.data()), large.size(), false));
    ASSERT_TRUE(spin(members, 20, [&] {
        return members[1]->postings.size() == 2 && members[2]->postings.count(small)
            && members[0]->postings.count(large);
    }));
    // Time for the relays of the relays to arrive, which must deliver nothing again.
    spin(members, 1.5, [] { return false; });
    EXPECT_EQ(members[0]->postings, (std::map<std::string, int>{{large, 1}}));
    EXPECT_EQ(members[1]->postings, (std::map<std::string, int>{{small, 1}, {large, 1}}));
    EXPECT_EQ(members[2]->postings, (std::map<std::string, int>{{small, 1}}));
}

// A neighbor's peer list makes records only of the peers it heard of within the mesh's record age,
// taken in whole seconds rounded up (360,001 ms keeps an age of 361 s, not 362).
TEST(RtmfpGroupMeshTest, PeerListEntriesOlderThanTheRecordAgeMakeNoRecord)
{
    Members members = makeMembers(2);
    ASSERT_NO_FATAL_FAILURE(joinAll(members, "record age"));
    Member& a = *members[0];
    a.mesh->setPeerRecordAge(360001);
    const struct {
        uint8_t fill;
        uint64_t age;
        bool recorded;
    } kEntries[] = {{0x51, 0, true}, {0x52, 361, true}, {0x53, 362, false}, {0x54, 100000, false}};
    RtmfpPeerList list;
    for (const auto& e : kEntries)
        list.entries.push_back({std::vector<uint8_t>(34, e.fill), e.age, {}});
    RtmfpBuffer message;
    ASSERT_TRUE(list.write(&message));
    RtmfpGroupNeighbor* neighbor = a.mesh->ring().front();
    neighbor->onMainMessage(neighbor->mainReceive(), message.data(), message.length());
    for (const auto& e : kEntries) {
        RtmfpBuffer id(std::vector<uint8_t>(34, e.fill).data(), 34);
        EXPECT_EQ(a.mesh->findOrCreatePeer(id, false) != nullptr, e.recorded) << e.age;
    }
}

// A posting a neighbor brings is delivered whatever its size, but the default answer relays it only
// up to 16,384 bytes: the other members hear the one and never the other.
TEST(RtmfpGroupMeshTest, ThePostingsRelayedByDefaultAreThoseOfAtMost16384Bytes)
{
    Members members = makeMembers(3);
    ASSERT_NO_FATAL_FAILURE(joinAll(members, "posting sizes"));
    Member& relay = *members[1];
    RtmfpGroupNeighbor* fromFirst = nullptr;
    for (RtmfpGroupNeighbor* neighbor : relay.mesh->ring())
        if (RtmfpRingId::equals(neighbor->ringId(), members[0]->ring))
            fromFirst = neighbor;
    ASSERT_NE(fromFirst, nullptr);
    const std::string relayed(16384, 'r'), kept(16385, 'k');
    for (const std::string* posting : {&relayed, &kept})
        relay.mesh->receivePosting(reinterpret_cast<const uint8_t*>(posting->data()), posting->size(), fromFirst);
    EXPECT_EQ(relay.postings, (std::map<std::string, int>{{relayed, 1}, {kept, 1}}));
    // The first member, which never posted it, hears the relayed one back from the third.
    ASSERT_TRUE(spin(members, 10, [&] {
        return members[0]->postings.count(relayed) && members[2]->postings.count(relayed);
    }));
    // Long enough for the other's announcement and fetch, had it been relayed.
    spin(members, 1.5, [] { return false; });
    for (size_t i : {size_t(0), size_t(2)})
        EXPECT_EQ(members[i]->postings, (std::map<std::string, int>{{relayed, 1}})) << i;
}

// An announced posting is taken for fetching once it is 350 ms old, also when it was queued while
// the fetch timer ran for an older one (not at that timer's next full delay).
TEST(RtmfpGroupMeshTest, AnnouncedPostingsAreTakenForFetchingAsEachComesDue)
{
    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    {
        Member member;
        ASSERT_TRUE(member.join("fetch timing"));
        member.host.runOnce(0);
        const auto after = [&](uint32_t ms) {
            clock.advance(ms * 1000000ull);
            member.host.runOnce(0);
        };
        const auto queued = [](const RtmfpGroupPosting* posting) { return (posting->flags & RtmfpGroupPosting::QueuedForFetch) != 0; };
        const uint8_t firstId[RtmfpGroupPosting::IdBytes] = {1}, secondId[RtmfpGroupPosting::IdBytes] = {2};
        RtmfpGroupPosting* first = member.mesh->findOrCreatePosting(firstId, sizeof firstId, true);
        member.mesh->queueFetch(first);
        after(200);
        RtmfpGroupPosting* second = member.mesh->findOrCreatePosting(secondId, sizeof secondId, true);
        member.mesh->queueFetch(second);
        const struct {
            uint32_t step;
            bool first;
            bool second;
        } kSteps[] = {{149, true, true}, {2, false, true}, {198, false, true}, {2, false, false}};
        uint32_t at = 200;
        for (const auto& c : kSteps) {
            after(c.step);
            at += c.step;
            EXPECT_EQ(queued(first), c.first) << at << " ms";
            EXPECT_EQ(queued(second), c.second) << at << " ms";
        }
    }
    platform::host::Clock::setCurrent(nullptr);
}

// A posting record is forgotten 300 s after it was made, each by its own age, and its id then
// makes a new record that knows no data.
TEST(RtmfpGroupMeshTest, PostingRecordsAreForgottenEachAt300Seconds)
{
    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    {
        Member member;
        ASSERT_TRUE(member.join("posting ages"));
        member.host.runOnce(0);
        const auto after = [&](uint32_t ms) {
            clock.advance(ms * 1000000ull);
            member.host.runOnce(0);
        };
        const uint8_t posted[] = {'o', 'l', 'd'};
        ASSERT_TRUE(member.mesh->post(posted, sizeof posted, true));
        uint8_t digest[32];
        sha256(posted, sizeof posted, digest);
        const uint8_t laterId[RtmfpGroupPosting::IdBytes] = {9};
        after(200000);
        ASSERT_NE(member.mesh->findOrCreatePosting(laterId, sizeof laterId, true), nullptr);
        const auto known = [&](const uint8_t* id) {
            return member.mesh->findOrCreatePosting(id, RtmfpGroupPosting::IdBytes, false);
        };
        after(99999);
        EXPECT_TRUE(known(digest) && known(laterId));
        after(1);
        EXPECT_FALSE(known(digest));
        EXPECT_TRUE(known(laterId));
        after(200000);
        EXPECT_FALSE(known(laterId));
        RtmfpGroupPosting* again = member.mesh->findOrCreatePosting(digest, RtmfpGroupPosting::IdBytes, true);
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->flags & RtmfpGroupPosting::HasData);
    }
    platform::host::Clock::setCurrent(nullptr);
}

TEST(RtmfpGroupMeshTest, AuthenticatedGroupsAdmitOnlyPeersWithTheSameValue)
{
    Members members = makeMembers(3);
    ASSERT_TRUE(members[0]->join("locked", "secret"));
    ASSERT_TRUE(members[1]->join("locked", "secret"));
    ASSERT_TRUE(members[2]->join("locked", "wrong"));
    members[1]->learn(*members[0]);
    members[2]->learn(*members[0]);
    ASSERT_TRUE(spin(members, 20, [&] { return members[1]->connected == 1 && members[0]->connected == 1; }));
    spin(members, 2, [] { return false; });
    EXPECT_EQ(members[0]->connected, 1);
    EXPECT_EQ(members[2]->connected, 0);
}

// A holder that keeps every request to itself: the requester has at most four out at once; the
// holder's third refusal deselects the requester.
TEST(RtmfpGroupMeshTest, RequestsStayWithinFourAndTheThirdRefusalDeselects)
{
    Members members = makeMembers(2);
    Member& holder = *members[0];
    Member& wanter = *members[1];
    ASSERT_TRUE(holder.join("objects"));
    ASSERT_TRUE(wanter.join("objects"));
    holder.holdRequests = true;
    holder.mesh->addHaveRanges(1, 10);
    wanter.mesh->addWantRanges(1, 10);
    wanter.learn(holder);
    // The holder's application hears of one request at a time.
    ASSERT_TRUE(spin(members, 20, [&] { return wanter.mesh->requestedObjects().valueCount() == 4; }));
    spin(members, 1, [] { return false; });
    EXPECT_EQ(wanter.mesh->requestedObjects().valueCount(), 4u);
    EXPECT_EQ(holder.held.size(), 1u);
    ASSERT_EQ(wanter.mesh->ring().size(), 1u);
    RtmfpGroupNeighbor* towardHolder = wanter.mesh->ring().front();
    EXPECT_TRUE(towardHolder->flags() & RtmfpGroupNeighbor::SelectedByPeer);

    // One answer lets one more request out, and the next reaches the application.
    RtmfpObjectRequest* answered = holder.held.front();
    holder.held.clear();
    holder.mesh->writeRequestedObject(answered, reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_TRUE(spin(members, 10, [&] { return holder.held.size() == 1 && wanter.objects.size() == 1; }));
    spin(members, 0.5, [] { return false; });
    EXPECT_EQ(wanter.mesh->requestedObjects().valueCount(), 4u);

    RtmfpGroupNeighbor* towardWanter = holder.mesh->ring().front();
    for (int refusal = 1; refusal <= 3; ++refusal) {
        ASSERT_TRUE(spin(members, 10, [&] { return !holder.held.empty(); }));
        EXPECT_TRUE(towardWanter->flags() & RtmfpGroupNeighbor::SelectedPeer) << refusal;
        RtmfpObjectRequest* request = holder.held.front();
        holder.held.clear();
        holder.mesh->denyRequestedObject(request);
    }
    EXPECT_FALSE(towardWanter->flags() & RtmfpGroupNeighbor::SelectedPeer);
    ASSERT_TRUE(spin(members, 10, [&] { return !(towardHolder->flags() & RtmfpGroupNeighbor::SelectedByPeer); }));
}

// The first number a wanter asks of a holder follows its strategy: the lowest (0), the highest
// (1), or one the fewest neighbors hold (2: 6-10, which only the wide holder has). The narrow
// holder, with 1-5, may be asked first and take four numbers, so under 0 the wide one may see 5.
TEST(RtmfpGroupMeshTest, TheStrategyPicksTheFirstNumberAsked)
{
    const struct {
        int strategy;
        std::set<uint64_t> first;
    } kCases[] = {{0, {1, 5}}, {1, {10}}, {2, {6}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.strategy);
        Members members = makeMembers(3);
        Member& wide = *members[0];
        Member& narrow = *members[1];
        Member& wanter = *members[2];
        for (auto& member : members)
            ASSERT_TRUE(member->join("strategies"));
        wide.holdRequests = narrow.holdRequests = true;
        wide.mesh->addHaveRanges(1, 10);
        narrow.mesh->addHaveRanges(1, 5);
        wanter.learn(wide);
        wanter.learn(narrow);
        // The wanter knows what each holds before it counts holders.
        ASSERT_TRUE(spin(members, 20, [&] {
            if (wanter.mesh->ring().size() != 2)
                return false;
            for (RtmfpGroupNeighbor* neighbor : wanter.mesh->ring())
                if (neighbor->peerHave().isEmpty())
                    return false;
            return true;
        }));
        wanter.mesh->setReplicationStrategy(c.strategy);
        wanter.mesh->addWantRanges(1, 10);
        ASSERT_TRUE(spin(members, 30, [&] { return !wide.askedFor.empty(); }));
        EXPECT_TRUE(c.first.count(wide.askedFor.front())) << wide.askedFor.front();
    }
}

// Eight engines on loopback in one group: a posting reaches all, a routed message the member
// nearest its key, and 64 objects held by one member end up with every member.
TEST(RtmfpGroupMeshTest, EightMembersPostRouteAndReplicate)
{
    const size_t count = 8;
    Members members = makeMembers(count);
    ASSERT_NO_FATAL_FAILURE(joinAll(members, "eight"));

    const std::string posting = "to everyone in the group";
    members[3]->mesh->post(reinterpret_cast<const uint8_t*>(posting.data()), posting.size(), false);
    ASSERT_TRUE(spin(members, 20, [&] {
        for (size_t i = 0; i < count; ++i)
            if (i != 3 && !members[i]->postings.count(posting))
                return false;
        return true;
    }));

    // The key is member 5's own ring id plus one: its owner is member 5 unless another lies
    // nearer, which the ring order decides.
    RtmfpRingId key, one, low, high;
    one.setOne();
    RtmfpRingId::add(members[5]->ring, one, key);
    low.setZero();
    high.setMax();
    size_t owner = 0;
    RtmfpRingId best;
    best.setMax();
    for (size_t i = 0; i < count; ++i) {
        RtmfpRingId d;
        RtmfpRingId::ringDistance(key, members[i]->ring, d);
        if (RtmfpRingId::less(d, best)) {
            best.copyFrom(d);
            owner = i;
        }
    }
    uint8_t message[40];
    key.toBytes(message);
    std::memcpy(message + 32, "routed!!", 8);
    ASSERT_GE(members[0]->mesh->sendToNearest(key, low, high, message, sizeof message), 0);
    ASSERT_TRUE(spin(members, 10, [&] { return !members[owner]->delivered.empty(); })) << [&] {
        std::string text;
        for (auto& member : members)
            text += std::to_string(member->mesh->neighborCount()) + "/" + std::to_string(member->delivered.size()) + " ";
        return text;
    }();
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(members[i]->delivered.size(), i == owner ? 1u : 0u) << i;

    for (uint64_t i = 1; i <= 64; ++i)
        members[0]->objects[i] = "object " + std::to_string(i);
    members[0]->mesh->addHaveRanges(1, 64);
    for (size_t i = 1; i < count; ++i)
        members[i]->mesh->addWantRanges(1, 64);
    ASSERT_TRUE(spin(members, 90, [&] {
        for (auto& member : members)
            if (member->objects.size() != 64)
                return false;
        return true;
    })) << [&] {
        std::string text;
        for (auto& member : members)
            text += std::to_string(member->objects.size()) + "/" + std::to_string(member->requestsSeen) + " ";
        return text;
    }();
    for (auto& member : members)
        EXPECT_EQ(member->objects, members[0]->objects);
}

// Eight engines: one publishes; once every other member plays the opening message, 300
// one-fragment messages follow at 5 ms intervals and every member plays all of them, in order.
TEST(RtmfpMediaStreamTest, EightMembersPlayAPublishedStreamInOrder)
{
    const size_t count = 8;
    Members members = makeMembers(count);
    ASSERT_NO_FATAL_FAILURE(joinAll(members, "stream"));
    const std::string key = "live";
    std::unique_ptr<RtmfpMediaStream, void (*)(RtmfpMediaStream*)> stream(
        members[0]->mesh->createStream(reinterpret_cast<const uint8_t*>(key.data()), key.size()),
        [](RtmfpMediaStream* s) { s->release(); });
    ASSERT_NE(stream, nullptr);
    RtmfpMediaPublisher* publisher = stream->asPublisher();
    ASSERT_NE(publisher, nullptr);
    const std::string opening = "opening";
    ASSERT_TRUE(publisher->publish(reinterpret_cast<const uint8_t*>(opening.data()), opening.size()));
    auto played = [&](size_t n) {
        for (size_t i = 1; i < count; ++i)
            if (members[i]->streamed.size() < n)
                return false;
        return true;
    };
    auto counts = [&] {
        std::string text;
        for (auto& member : members)
            text += std::to_string(member->streamed.size()) + " ";
        return text;
    };
    ASSERT_TRUE(spin(members, 20, [&] { return played(1); })) << counts();
    std::vector<std::string> sent{opening};
    platform::host::Clock& clock = platform::host::Clock::current();
    for (int n = 0; n < 300; ++n) {
        std::string message = "message " + std::to_string(n) + std::string(90, char('a' + n % 26));
        sent.push_back(message);
        ASSERT_TRUE(publisher->publish(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
        uint64_t until = clock.monotonicNanoseconds() + 5'000'000;
        spin(members, 1, [&] { return clock.monotonicNanoseconds() >= until; });
    }
    ASSERT_TRUE(spin(members, 30, [&] { return played(sent.size()); })) << counts();
    for (size_t i = 1; i < count; ++i) {
        EXPECT_EQ(members[i]->announced, 1) << i;
        EXPECT_EQ(members[i]->streamed, sent) << i;
        EXPECT_TRUE(std::is_sorted(members[i]->firsts.begin(), members[i]->firsts.end())) << i;
    }
    publisher->unpublish();
}

// A subscriber whose first availability names 100 to 180 starts at 180; a descriptor's window
// and idle limit are held to 40 ms and 450,000 ms.
TEST(RtmfpMediaStreamTest, ASubscriberStartsAtTheNewestAdvertisedFragment)
{
    Member a;
    ASSERT_TRUE(a.join("late"));
    RtmfpBuffer descriptor;
    uint8_t type = media::Descriptor;
    descriptor.append(&type, 1);
    uint8_t id[32];
    std::memset(id, 7, sizeof id);
    appendOption(1, id, sizeof id, &descriptor);
    uint8_t value[10];
    appendOption(3, value, static_cast<uint32_t>(writeVlu(10, value)), &descriptor);
    appendOption(4, value, static_cast<uint32_t>(writeVlu(600000, value)), &descriptor);
    RtmfpMediaSubscriber* stream = a.mesh->onStreamAnnouncedBy(descriptor.data(), descriptor.length())->asSubscriber();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(a.announced, 1);
    EXPECT_EQ(stream->windowDuration(), 40u);
    EXPECT_EQ(stream->idleLimit(), 450000u);
    stream->setWindowDuration(60000);
    RtmfpRangeSet offered;
    offered.addRange(100, 180);
    stream->onAvailability(nullptr, offered);
    auto fragment = [&](uint64_t n) {
        RtmfpBuffer message;
        std::string data = "fragment " + std::to_string(n);
        media::writeFragment(media::FirstFragment, n, 0, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                             &message);
        return stream->onFragmentMessage(nullptr, message.data(), message.length());
    };
    EXPECT_EQ(fragment(100), -1);
    EXPECT_EQ(fragment(179), -1);
    EXPECT_EQ(fragment(180), 0);
    EXPECT_EQ(fragment(180), 1);
    EXPECT_EQ(fragment(181), 0);
    EXPECT_EQ(a.streamed, (std::vector<std::string>{"fragment 180", "fragment 181"}));
    EXPECT_EQ(a.firsts, (std::vector<uint64_t>{180, 181}));
}

// Six members ask every neighbor to push every fragment; the publisher, with its push limit of
// 4, sends each new fragment to five of them.
TEST(RtmfpMediaStreamTest, APushLimitOfFourReachesFiveInterestedNeighbors)
{
    Members members = makeMembers(7);
    ASSERT_NO_FATAL_FAILURE(joinAll(members, "push"));
    std::unique_ptr<RtmfpMediaStream, void (*)(RtmfpMediaStream*)> stream(members[0]->mesh->createStream(nullptr, 0),
                                                                          [](RtmfpMediaStream* s) { s->release(); });
    ASSERT_NE(stream, nullptr);
    RtmfpMediaPublisher* publisher = stream->asPublisher();
    ASSERT_EQ(publisher->pushNeighborLimit(), 4u);
    const uint8_t first[] = {1};
    ASSERT_TRUE(publisher->publish(first, sizeof first));
    auto subscriberLinksUp = [&] {
        for (size_t i = 1; i < members.size(); ++i) {
            RtmfpMediaSubscriber* s = members[i]->mesh->findStream(publisher->streamId(), 32);
            if (!s || s->linkCount() != members.size() - 1)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(spin(members, 20, subscriberLinksUp));
    for (size_t i = 1; i < members.size(); ++i) {
        RtmfpMediaSubscriber* s = members[i]->mesh->findStream(publisher->streamId(), 32);
        for (RtmfpGroupNeighbor* neighbor : members[i]->mesh->ring()) {
            RtmfpMediaLink* link = s->linkFor(neighbor, false);
            ASSERT_NE(link, nullptr);
            for (uint64_t residue = 0; residue < 8; ++residue)
                link->setOwnPushBit(residue);
        }
    }
    // The masks are on their way once every subscriber's control flow has reached the publisher.
    spin(members, 1, [] { return false; });
    uint64_t before = publisher->counters[1];
    const uint8_t next[] = {2};
    ASSERT_TRUE(publisher->publish(next, sizeof next));
    EXPECT_EQ(publisher->counters[1] - before, 5u);
}

// The stream a neighbor would announce with a descriptor naming it by 32 bytes of `fill`; the
// member's listener starts it.
RtmfpMediaSubscriber* announceStream(Member& member, uint8_t fill)
{
    RtmfpBuffer descriptor;
    uint8_t type = media::Descriptor;
    descriptor.append(&type, 1);
    uint8_t id[32];
    std::memset(id, fill, sizeof id);
    appendOption(1, id, sizeof id, &descriptor);
    RtmfpMediaStream* stream = member.mesh->onStreamAnnouncedBy(descriptor.data(), descriptor.length());
    return stream ? stream->asSubscriber() : nullptr;
}

// A fragment nobody supplies is given up once its window passes; the ones after it play in order.
TEST(RtmfpMediaStreamTest, AFragmentNobodySuppliesIsSkippedAfterItsWindow)
{
    Member a;
    ASSERT_TRUE(a.join("gap"));
    RtmfpMediaSubscriber* stream = announceStream(a, 9);
    ASSERT_NE(stream, nullptr);
    stream->setWindowDuration(50);
    auto fragment = [&](uint64_t n) {
        RtmfpBuffer message;
        std::string data = "fragment " + std::to_string(n);
        media::writeFragment(media::FirstFragment, n, 0, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                             &message);
        return stream->onFragmentMessage(nullptr, message.data(), message.length());
    };
    ASSERT_EQ(fragment(1), 0);
    ASSERT_EQ(fragment(3), 0);
    ASSERT_EQ(fragment(4), 0);
    EXPECT_EQ(a.streamed, (std::vector<std::string>{"fragment 1"}));
    platform::host::Clock& clock = platform::host::Clock::current();
    uint64_t until = clock.monotonicNanoseconds() + 2'000'000'000;
    while (a.streamed.size() < 3 && clock.monotonicNanoseconds() < until)
        a.host.runOnce(5);
    EXPECT_EQ(a.streamed, (std::vector<std::string>{"fragment 1", "fragment 3", "fragment 4"}));
    EXPECT_EQ(fragment(2), -1);
    // A fragment claiming more followers than a stream keeps, or numbered at the very end, is
    // refused (delivery stepping over its message would run round the numbers).
    for (std::pair<uint64_t, uint64_t> claim : {std::pair<uint64_t, uint64_t>{5, UINT64_MAX}, {5, 32769},
                                                {UINT64_MAX - 1, 0}}) {
        RtmfpBuffer message;
        const uint8_t data[] = {1};
        media::writeFragment(0, claim.first, claim.second, data, sizeof data, &message);
        EXPECT_EQ(stream->onFragmentMessage(nullptr, message.data(), message.length()), -1) << claim.first;
    }
    EXPECT_EQ(fragment(5), 0);
    // Once everything held was handed on and aged, a new gap is still given up in its window.
    until = clock.monotonicNanoseconds() + 200'000'000;
    while (clock.monotonicNanoseconds() < until)
        a.host.runOnce(5);
    ASSERT_EQ(fragment(7), 0);
    until = clock.monotonicNanoseconds() + 2'000'000'000;
    while (a.streamed.size() < 5 && clock.monotonicNanoseconds() < until)
        a.host.runOnce(5);
    EXPECT_EQ(a.streamed.back(), "fragment 7");
    EXPECT_EQ(stream->nextToDeliver(), 8u);
}

// A started stream that hears nothing for its idle limit ends as idle, once, and takes no more data.
TEST(RtmfpMediaStreamTest, AStreamSilentForItsIdleLimitEndsAsIdle)
{
    Member a;
    ASSERT_TRUE(a.join("idle"));
    RtmfpMediaSubscriber* stream = announceStream(a, 11);
    ASSERT_NE(stream, nullptr);
    stream->setIdleLimit(60);
    auto fragment = [&](uint64_t n) {
        RtmfpBuffer message;
        const uint8_t data[] = {1};
        media::writeFragment(media::FirstFragment, n, 0, data, sizeof data, &message);
        return stream->onFragmentMessage(nullptr, message.data(), message.length());
    };
    ASSERT_EQ(fragment(1), 0);
    platform::host::Clock& clock = platform::host::Clock::current();
    uint64_t until = clock.monotonicNanoseconds() + 2'000'000'000;
    while (a.endings.empty() && clock.monotonicNanoseconds() < until)
        a.host.runOnce(5);
    until = clock.monotonicNanoseconds() + 100'000'000;
    while (clock.monotonicNanoseconds() < until)
        a.host.runOnce(5);
    EXPECT_EQ(a.endings, std::vector<int>{1});
    EXPECT_FALSE(stream->acceptsDataLinks());
    EXPECT_EQ(fragment(2), -1);
}

// The store ages by the spans in force: fragments handed on are dropped once the window and the
// relay margin have passed, and a window widened later makes a fragment that had aged fresh again,
// so the gap before it is waited for rather than given up.
TEST(RtmfpMediaStreamTest, FragmentsAgeByTheSpansInForce)
{
    Member a;
    ASSERT_TRUE(a.join("ages"));
    RtmfpMediaSubscriber* stream = announceStream(a, 5);
    ASSERT_NE(stream, nullptr);
    stream->setWindowDuration(40);
    stream->setRelayMargin(20);
    auto fragment = [&](uint64_t n) {
        RtmfpBuffer message;
        std::string data = "fragment " + std::to_string(n);
        media::writeFragment(media::FirstFragment, n, 0, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                             &message);
        return stream->onFragmentMessage(nullptr, message.data(), message.length());
    };
    platform::host::Clock& clock = platform::host::Clock::current();
    auto runFor = [&](uint64_t ms) {
        uint64_t until = clock.monotonicNanoseconds() + ms * 1'000'000;
        while (clock.monotonicNanoseconds() < until)
            a.host.runOnce(5);
    };
    // The first availability is where a subscriber starts.
    stream->announceAvailable(1);
    ASSERT_EQ(fragment(1), 0);
    ASSERT_EQ(fragment(2), 0);
    stream->announceAvailable(4);
    runFor(200);
    EXPECT_FALSE(stream->haveSet().contains(1));
    EXPECT_FALSE(stream->haveSet().contains(2));
    EXPECT_EQ(stream->nextToDeliver(), 3u);
    stream->setWindowDuration(5000);
    ASSERT_EQ(fragment(4), 0);
    // Set again, the window timer runs at once.
    stream->setWindowDuration(5000);
    runFor(100);
    EXPECT_EQ(a.streamed, (std::vector<std::string>{"fragment 1", "fragment 2"}));
    EXPECT_EQ(stream->nextToDeliver(), 3u);
}

// A fragment more than the window and the relay margin old is gone for the next message that
// reads the store, though no timer of the stream is due in the turn it comes in: the relay pass
// that fell due is made first.
TEST(RtmfpMediaStreamTest, TheStoreIsReadAsTheRelayTimerWouldHaveLeftIt)
{
    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    {
        Member a;
        ASSERT_TRUE(a.join("relay"));
        a.host.runOnce(0);
        RtmfpMediaSubscriber* stream = announceStream(a, 7);
        ASSERT_NE(stream, nullptr);
        stream->setWindowDuration(40);
        stream->setRelayMargin(1000);
        auto fragment = [&](uint64_t n) {
            RtmfpBuffer message;
            const uint8_t data[] = {uint8_t(n)};
            media::writeFragment(media::FirstFragment, n, 0, data, sizeof data, &message);
            return stream->onFragmentMessage(nullptr, message.data(), message.length());
        };
        stream->announceAvailable(1);
        ASSERT_EQ(fragment(1), 0);
        ASSERT_EQ(fragment(2), 0);
        ASSERT_EQ(stream->nextToDeliver(), 3u);
        // At 1040 ms both are exactly the span old and still held; 1 ms later both are gone.
        const auto turnAfter = [&](uint64_t ms) {
            clock.advance(ms * 1000000ull);
            a.host.runOnce(0);
        };
        turnAfter(1040);
        EXPECT_EQ(fragment(1), 1);
        turnAfter(1);
        EXPECT_EQ(fragment(2), -1);
        EXPECT_TRUE(stream->haveSet().isEmpty());
        EXPECT_EQ(fragment(3), 0);
    }
    platform::host::Clock::setCurrent(nullptr);
}

// A stopped stream lingers for 900 s and is then torn down: the mesh no longer knows it.
TEST(RtmfpMediaStreamTest, AStoppedStreamIsForgottenAfterItsLinger)
{
    platform::host::ManualClock clock;
    platform::host::Clock::setCurrent(&clock);
    {
        Member a;
        ASSERT_TRUE(a.join("linger"));
        a.host.runOnce(0);
        RtmfpMediaSubscriber* stream = announceStream(a, 6);
        ASSERT_NE(stream, nullptr);
        uint8_t id[32];
        std::memset(id, 6, sizeof id);
        stream->stop();
        const auto turnAfter = [&](uint64_t ms) {
            clock.advance(ms * 1000000ull);
            a.host.runOnce(0);
        };
        turnAfter(RtmfpMediaStream::Linger - 1);
        EXPECT_EQ(a.mesh->findStream(id, sizeof id), stream);
        turnAfter(1);
        EXPECT_EQ(a.mesh->findStream(id, sizeof id), nullptr);
    }
    platform::host::Clock::setCurrent(nullptr);
}

// A number only the server side holds and no neighbor can supply is asked of the server side
// once its fetch is due, and only while a server margin is set.
TEST(RtmfpMediaStreamTest, AFragmentOnlyTheServerHoldsIsAskedOfTheServer)
{
    Member a;
    ASSERT_TRUE(a.join("server"));
    RtmfpMediaSubscriber* stream = announceStream(a, 3);
    ASSERT_NE(stream, nullptr);
    stream->setFetchPeriod(30);
    stream->setWindowDuration(5000);
    stream->setServerMargin(2000);
    stream->announceAvailable(5);
    platform::host::Clock& clock = platform::host::Clock::current();
    auto runFor = [&](uint64_t ms) {
        uint64_t until = clock.monotonicNanoseconds() + ms * 1'000'000;
        while (clock.monotonicNanoseconds() < until)
            a.host.runOnce(5);
    };
    runFor(200);
    EXPECT_EQ(a.serverFetches, (std::vector<uint64_t>{5}));
    stream->setServerMargin(0);
    stream->announceAvailable(6);
    runFor(200);
    EXPECT_EQ(a.serverFetches, (std::vector<uint64_t>{5}));
}

// A media link's own operations: no round trip before its control flow (131,072 ms), push bits
// by number modulo the mask, an empty availability, and a fetch for a number not held.
TEST(RtmfpMediaStreamTest, ALinksPushBitsAvailabilityAndFetches)
{
    Members members = makeMembers(2);
    ASSERT_NO_FATAL_FAILURE(joinAll(members, "link"));
    std::unique_ptr<RtmfpMediaStream, void (*)(RtmfpMediaStream*)> stream(members[0]->mesh->createStream(nullptr, 0),
                                                                          [](RtmfpMediaStream* s) { s->release(); });
    ASSERT_NE(stream, nullptr);
    RtmfpGroupNeighbor* neighbor = members[0]->mesh->ring().front();
    auto* unopened = new RtmfpMediaLink(stream.get(), neighbor);
    EXPECT_EQ(unopened->roundTripTime(), RtmfpMediaLink::NoRoundTrip);
    EXPECT_FALSE(unopened->setOwnPushBit(13));
    unopened->release();

    const uint8_t first[] = {1};
    ASSERT_TRUE(stream->asPublisher()->publish(first, sizeof first));
    RtmfpMediaLink* link = stream->linkFor(neighbor, false);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->hasControlOut());
    EXPECT_TRUE(link->setOwnPushBit(13));
    EXPECT_TRUE(link->ownPushMask().testBit(5));
    EXPECT_FALSE(link->setOwnPushBit(13));
    EXPECT_TRUE(link->clearOwnPushBit(5));
    EXPECT_FALSE(link->clearOwnPushBit(5));

    // The subscriber's link to the publisher, once it has one.
    ASSERT_TRUE(spin(members, 10, [&] {
        RtmfpMediaSubscriber* s = members[1]->mesh->findStream(stream->streamId(), 32);
        RtmfpMediaLink* toPublisher = s ? s->linkFor(members[1]->mesh->ring().front(), false) : nullptr;
        return toPublisher && !toPublisher->peerAvailability().isEmpty();
    }));
    RtmfpMediaSubscriber* subscriber = members[1]->mesh->findStream(stream->streamId(), 32);
    RtmfpMediaLink* back = subscriber->linkFor(members[1]->mesh->ring().front(), false);
    const uint8_t empty[] = {media::Availability};
    back->onControlMessage(empty, sizeof empty);
    EXPECT_TRUE(back->peerAvailability().isEmpty());
    uint64_t answered = stream->counters[3];
    const uint8_t fetchUnheld[] = {media::FetchRequest, 99};
    link->onControlMessage(fetchUnheld, sizeof fetchUnheld);
    EXPECT_EQ(stream->counters[3], answered);
    const uint8_t fetchHeld[] = {media::FetchRequest, 1};
    link->onControlMessage(fetchHeld, sizeof fetchHeld);
    EXPECT_EQ(stream->counters[3], answered + 1);
}

} // namespace
