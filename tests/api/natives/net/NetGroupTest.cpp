#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/net/NetConnectionObject.h"
#include "api/natives/net/NetGroupObject.h"
#include "net/rtmp/RtmpConnection.h"
#include "tests/net/p2p/RtmfpMember.h"
#include "platform/host/core/Clock.h"
#include "vm/core/HeldAtoms.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Routing, posting and object replication; posting alone.
constexpr const char* kFullGroup = "G:010001030102";
constexpr const char* kPostingGroup = "G:0103";

std::string pythonLine(const std::string& program)
{
    std::string out;
    if (FILE* pipe = popen(("python3 -c '" + program + "'").c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// NetGroups on a serverless "rtmfp:" connection of the real connection core, one player alone.
class NetGroupTest : public RtmfpNetClassesTest {
protected:
    void TearDown() override
    {
        kept_.reset();
        RtmfpNetClassesTest::TearDown();
    }
    // Connections, groups and streams made here live until the test ends: a test may drop one that
    // still has to meet its peers, and the collector would take it.
    vm::VMObject* kept(vm::VMObject* object)
    {
        if (!kept_)
            kept_ = std::make_unique<vm::HeldAtoms>(collector);
        kept_->push_back(object->toAtom());
        return object;
    }
    vm::VMObject* peerConnection()
    {
        vm::VMObject* connection = kept(make(Block::ClassId::NetConnection));
        listen(connection, {"netStatus"}, [&](vm::VMObject* event) { return code(event); });
        invoke(connection, "connect", {str("rtmfp:")});
        net.rtmp.service();
        return connection;
    }
    vm::VMObject* group(const char* specifier, vm::VMObject* connection = nullptr)
    {
        vm::VMObject* target =
            kept(make(Block::ClassId::NetGroup, {(connection ? connection : peerConnection())->toAtom(), str(specifier)}));
        listen(target, {"netStatus"}, [&](vm::VMObject* event) { return code(event); });
        net.rtmp.service();
        return target;
    }
    std::string code(vm::VMObject* event)
    {
        return textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code"));
    }
    // A stream whose statuses are seen as "netStatus:ROLE CODE".
    vm::VMObject* stream(vm::VMObject* connection, vm::Atom peerID, const std::string& role)
    {
        vm::VMObject* made = kept(make(Block::ClassId::NetStream, {connection->toAtom(), peerID}));
        listen(made, {"netStatus"}, [this, role](vm::VMObject* event) { return role + " " + code(event); });
        return made;
    }
    bool heard(const std::string& entry) const { return std::find(seen.begin(), seen.end(), "netStatus:" + entry) != seen.end(); }
    // The group on `connection` learns the member on `other` at its loopback port.
    static void meet(vm::VMObject* connection, vm::VMObject* joined, vm::VMObject* other)
    {
        net::p2p::testing::learnMember(rtmfpOf(connection), *static_cast<net::p2p::RtmfpNetGroup*>(static_cast<NetGroupObject*>(joined)->peer()),
                                       rtmfpOf(other));
    }
    // Three connections whose groups met: A knows B and C, which can reach A by its peer ID. Null
    // connections when A never counted both as neighbours.
    std::array<vm::VMObject*, 3> threePeers()
    {
        std::array<vm::VMObject*, 3> peers {peerConnection(), peerConnection(), peerConnection()};
        vm::VMObject* groupA = group(kFullGroup, peers[0]);
        meet(peers[1], group(kFullGroup, peers[1]), peers[0]);
        meet(peers[2], group(kFullGroup, peers[2]), peers[0]);
        if (!serviceUntil([&] { return getText(groupA, "neighborCount") == "2"; }))
            return {};
        return peers;
    }
    // Services the connections, as frames do, until `done` holds or the seconds pass.
    bool serviceUntil(const std::function<bool()>& done, uint64_t seconds = 20)
    {
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t deadline = clock.monotonicNanoseconds() + seconds * 1000000000ull;
        while (!done() && clock.monotonicNanoseconds() < deadline) {
            net.rtmp.service();
            clock.sleepFor(5000000);
        }
        return done();
    }

private:
    std::unique_ptr<vm::HeldAtoms> kept_;
};

TEST_F(NetGroupTest, JoiningNeedsAPeerToPeerConnection)
{
    vm::VMObject* server = make(Block::ClassId::NetConnection);
    EXPECT_NE(errorOf([&] { make(Block::ClassId::NetGroup, {server->toAtom(), str("G:00")}); }).find("2126"), std::string::npos);
    invoke(server, "connect", {vm::kNullStringAtom});
    EXPECT_NE(errorOf([&] { make(Block::ClassId::NetGroup, {server->toAtom(), str(kFullGroup)}); }).find("2129"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    // The message leaves out the specifier's clear-text posting password ("abc").
    EXPECT_EQ(messageOf([&] { make(Block::ClassId::NetGroup, {server->toAtom(), str("G:010001030102000417616263")}); }),
              "Error #2129: Connection to G:01000103010200 failed.");
    seen.clear();
    vm::VMObject* connection = peerConnection();
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success"}));
    EXPECT_EQ(getText(connection, "nearID").size(), 64u);
    group(kFullGroup, connection);
    EXPECT_EQ(seen.back(), "netStatus:NetGroup.Connect.Success");
}

TEST_F(NetGroupTest, SendsWithoutRoutingOrWithAnotherModeAnswerError)
{
    vm::VMObject* posting = group(kPostingGroup);
    EXPECT_EQ(invokeText(posting, "sendToNeighbor", {str("m"), str("nextIncreasing")}), "error");
    EXPECT_EQ(invokeText(posting, "sendToAllNeighbors", {str("m")}), "error");
    EXPECT_EQ(invokeText(posting, "sendToNearest", {str("m"), str("ab12")}), "error");
    vm::VMObject* full = group(kFullGroup);
    for (vm::Atom mode : {str("sideways"), str("NextIncreasing"), str(""), vm::kNullStringAtom})
        EXPECT_EQ(invokeText(full, "sendToNeighbor", {str("m"), mode}), "error");
    // Alone in the group: nobody to send to, nothing sent.
    EXPECT_EQ(invokeText(full, "sendToNeighbor", {str("m"), str("nextDecreasing")}), "no route");
    auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(full, "info")));
    EXPECT_EQ(getText(info, "routingSendBytesPerSecond"), "0");
}

// A post answers the SHA-256 of the message's encoded bytes; a group without posting answers null.
TEST_F(NetGroupTest, APostAnswersItsMessageID)
{
    vm::VMObject* full = group(kFullGroup);
    EXPECT_EQ(invokeText(full, "post", {str("hello")}), pythonLine("import hashlib; print(hashlib.sha256(bytes([2, 0, 5]) + b\"hello\").hexdigest())"));
    EXPECT_EQ(invoke(group("G:0100"), "post", {str("hello")}), vm::kNullStringAtom);
}

TEST_F(NetGroupTest, ModesAndStrategiesTakeTheirWordsAlone)
{
    vm::VMObject* target = group(kFullGroup);
    EXPECT_EQ(getText(target, "receiveMode"), "exact");
    set(target, "receiveMode", str("nearest"));
    EXPECT_EQ(getText(target, "receiveMode"), "nearest");
    set(target, "receiveMode", str("closest"));
    EXPECT_EQ(getText(target, "receiveMode"), "nearest");
    set(target, "replicationStrategy", str("rarestFirst"));
    EXPECT_EQ(getText(target, "replicationStrategy"), "rarestFirst");
    set(target, "replicationStrategy", str("fastestFirst"));
    EXPECT_EQ(getText(target, "replicationStrategy"), "rarestFirst");
    set(target, "replicationStrategy", str("lowestFirst"));
    EXPECT_EQ(getText(target, "replicationStrategy"), "lowestFirst");
    EXPECT_EQ(getText(target, "neighborCount"), "0");
}

TEST_F(NetGroupTest, ObjectRangesStayWithinTwoToThe53)
{
    vm::VMObject* target = group(kFullGroup);
    const double kLimit = 9007199254740992.0;
    const struct {
        double start;
        double end;
        bool passes;
    } kCases[] = {{-1, 5, false}, {0, kLimit, true}, {0, kLimit + 2, false}, {kLimit + 2, 0, false}, {std::nan(""), 1, true}};
    for (const auto& c : kCases) {
        const std::string error = errorOf([&] { invoke(target, "addHaveObjects", {core->doubleToAtom(c.start), core->doubleToAtom(c.end)}); });
        EXPECT_EQ(error.empty(), c.passes) << c.start << " " << c.end;
        if (!c.passes) {
            EXPECT_NE(error.find("2006"), std::string::npos);
            EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));
        }
    }
    EXPECT_EQ(errorOf([&] { invoke(target, "removeWantObjects", {integer(1), integer(2)}); }), "");
}

// A stream named by a specifier joins the group: its multicast settings live in the group layer,
// kept in ms and read back in seconds.
TEST_F(NetGroupTest, AGroupStreamKeepsItsMulticastSettings)
{
    vm::VMObject* stream = make(Block::ClassId::NetStream, {peerConnection()->toAtom(), str("G:010001010103")});
    const struct {
        const char* name;
        double value;
        const char* read;
    } kCases[] = {{"multicastWindowDuration", -3, "0"},        {"multicastWindowDuration", 2.5, "2.5"},
                  {"multicastFetchPeriod", 0.0004, "0"},        {"multicastPushNeighborLimit", 6, "6"},
                  {"multicastAvailabilitySendToAll", 0.5, "true"}};
    for (const auto& c : kCases) {
        set(stream, c.name, core->doubleToAtom(c.value));
        EXPECT_EQ(getText(stream, c.name), c.read) << c.name << " " << c.value;
    }
}

TEST_F(NetGroupTest, APeerToPeerConnectionsStreamsNameDirectConnectionsAPeerOrAGroupButNeverNull)
{
    vm::VMObject* connection = peerConnection();
    EXPECT_NE(errorOf([&] { make(Block::ClassId::NetStream, {connection->toAtom(), vm::kNullStringAtom}); }).find("2129"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    const std::string peerID(64, 'a');
    for (const char* name : {"directConnections", peerID.c_str(), "G:010001010103"}) {
        vm::VMObject* made = nullptr;
        EXPECT_EQ(errorOf([&] { made = make(Block::ClassId::NetStream, {connection->toAtom(), str(name)}); }), "") << name;
        // Each has an engine of the peer-to-peer core.
        EXPECT_EQ(errorOf([&] { get(made, "info"); }), "") << name;
    }
}

TEST_F(NetGroupTest, InfoCoverageAndAddressesComeFromTheJoinedGroup)
{
    vm::VMObject* connection = peerConnection();
    vm::VMObject* target = group(kFullGroup, connection);
    auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(target, "info")));
    EXPECT_EQ(invokeText(info, "toString").substr(0, 66), "postingSendDataBytesPerSecond=0 postingSendControlBytesPerSecond=0");
    // Alone, the group covers the whole ring.
    EXPECT_EQ(getText(target, "localCoverageFrom").size(), 64u);
    const std::string nearID = getText(connection, "nearID");
    EXPECT_EQ(invokeText(target, "convertPeerIDToGroupAddress", {str(nearID.c_str())}),
              pythonLine("import hashlib; print(hashlib.sha256(bytes([0x21, 0x0F]) + bytes.fromhex(\"" + nearID + "\")).hexdigest())"));
    EXPECT_EQ(invokeText(target, "convertPeerIDToGroupAddress", {str("xyz")}), "");

    // The error number of what a read raises.
    auto errorOfReading = [&](const char* name) {
        const std::string error = errorOf([&] { get(target, name); });
        const size_t mark = error.find('#');
        return mark == std::string::npos ? error : error.substr(mark + 1, 4);
    };
    // Closing the connection closes the group: from then on the group is missing.
    seen.clear();
    invoke(connection, "close");
    EXPECT_EQ(errorOfReading("localCoverageTo"), "2126");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    net.rtmp.service();
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Closed"}));
    for (const char* name : {"info", "localCoverageFrom"})
        EXPECT_EQ(errorOfReading(name), "2154") << name;
}

// A direct publisher only publishes and a stream named by a peer's ID only plays; each status
// says what it is about.
TEST_F(NetGroupTest, ADirectStreamAnswersWhatItsKindCannotDo)
{
    vm::VMObject* connection = peerConnection();
    const std::string peerID(64, 'a');
    vm::VMObject* publisher = stream(connection, str("directConnections"), "A");
    vm::VMObject* player = stream(connection, str(peerID.c_str()), "P");
    std::vector<std::string> said;
    vm::VMObject* descriptions = scriptFunction([&](int32_t, vm::Atom* argv) {
        const vm::Atom description = get(static_cast<vm::VMObject*>(vm::atomPointer(get(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "info"))), "description");
        if (description != vm::kUndefinedAtom)
            said.push_back(textOf(description));
    });
    for (vm::VMObject* target : {publisher, player})
        invoke(target, "addEventListener", {str("netStatus"), descriptions->toAtom()});
    const struct {
        vm::VMObject* target;
        const char* command;
        vm::Atom name;
        std::vector<std::string> heard;
        const char* said;
    } kCases[] = {
        {publisher, "play", str("live"), {"A NetStream.Play.Failed"}, nullptr},
        {player, "publish", str("live"), {"P NetStream.Publish.Failed"}, nullptr},
        {publisher, "publish", str(""), {"A NetStream.Publish.BadName"}, nullptr},
        // Null publishes nothing and unpublishes nothing.
        {publisher, "publish", vm::kNullObjectAtom, {}, nullptr},
        {publisher, "publish", str("live"), {"A NetStream.Publish.Start"}, "live is now published."},
        {publisher, "close", vm::kUndefinedAtom, {"A NetStream.Unpublish.Success"}, "live is now unpublished."},
        {player, "close", vm::kUndefinedAtom, {"P NetStream.Play.Stop"}, nullptr},
    };
    for (const auto& c : kCases) {
        seen.clear();
        said.clear();
        if (std::string(c.command) == "close")
            invoke(c.target, "close");
        else
            invoke(c.target, c.command, {c.name});
        net.rtmp.service();
        std::vector<std::string> expected;
        for (const std::string& entry : c.heard)
            expected.push_back("netStatus:" + entry);
        EXPECT_EQ(seen, expected) << c.command;
        EXPECT_EQ(said, c.said ? std::vector<std::string> {c.said} : std::vector<std::string> {}) << c.command;
    }
}

// B and C meet A in a group; B plays A's direct stream by A's peer ID and gets A's sends in
// order, each end reading the other's nearID as the stream's farID; with maxPeerConnections 1,
// C is refused.
TEST_F(NetGroupTest, APeerMetInAGroupPlaysADirectPublisher)
{
    auto [a, b, c] = threePeers();
    ASSERT_TRUE(a);
    const std::string nearA = getText(a, "nearID"), nearB = getText(b, "nearID");
    ASSERT_EQ(nearA.size(), 64u);
    EXPECT_EQ(nearA.find_first_not_of("0123456789abcdef"), std::string::npos) << nearA;

    EXPECT_EQ(getText(a, "maxPeerConnections"), "8");
    set(a, "maxPeerConnections", integer(1));
    vm::VMObject* publisher = stream(a, str("directConnections"), "A");
    invoke(publisher, "publish", {str("live")});
    net.rtmp.service();
    EXPECT_TRUE(heard("A NetStream.Publish.Start"));

    vm::VMObject* player = stream(b, str(nearA.c_str()), "B");
    std::vector<std::string> texts;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onText", scriptFunction([&](int32_t, vm::Atom* argv) { texts.push_back(textOf(argv[1])); })->toAtom());
    // Neither a stream's own method nor the publisher's sample access is a handler a peer calls.
    for (const char* name : {"close", "Play", "|RtmpSampleAccess"})
        set(client, name, scriptFunction([&texts, name](int32_t, vm::Atom*) { texts.push_back(name); })->toAtom());
    set(player, "client", client->toAtom());
    // The publisher keeps its sample access; a peer it accepts hears it first.
    set(publisher, "audioSampleAccess", vm::kTrueAtom);
    EXPECT_EQ(getText(publisher, "audioSampleAccess"), "true");
    EXPECT_EQ(getText(publisher, "videoSampleAccess"), "false");
    // A direct stream is live: only a start of -1 or -2 and a length of -1 are played.
    for (const std::vector<vm::Atom>& bad : {std::vector<vm::Atom> {str("live"), integer(0)}, {str("live"), integer(-1), integer(5)}}) {
        vm::VMObject* badPlayer = stream(c, str(nearA.c_str()), "C bad");
        invoke(badPlayer, "play", bad);
        ASSERT_TRUE(serviceUntil([&] { return heard("C bad NetConnection.Call.BadValue"); })) << ::testing::PrintToString(seen);
        seen.clear();
    }
    // The name goes as script gives it, and the publisher plays "live" as "/live".
    invoke(player, "play", {str("live"), integer(-2), integer(-1)});
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    EXPECT_TRUE(heard("B NetStream.Play.Reset"));
    EXPECT_EQ(getText(player, "farID"), nearA);
    auto* peers = static_cast<vm::VMObject*>(vm::atomPointer(get(publisher, "peerStreams")));
    ASSERT_EQ(getText(peers, "length"), "1");
    EXPECT_EQ(getText(static_cast<vm::VMObject*>(vm::atomPointer(get(peers, "0"))), "farID"), nearB);

    // While B pauses, A holds back what it sends B.
    invoke(player, "pause");
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Pause.Notify"); })) << ::testing::PrintToString(seen);
    invoke(publisher, "send", {str("onText"), str("held")});
    seen.clear();
    invoke(player, "resume");
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    EXPECT_TRUE(heard("B NetStream.Unpause.Notify"));
    invoke(publisher, "send", {str("close")});
    invoke(publisher, "send", {str("Play"), str("x")});
    for (int i = 0; i < 5; ++i)
        invoke(publisher, "send", {str("onText"), str(("m" + std::to_string(i)).c_str())});
    ASSERT_TRUE(serviceUntil([&] { return texts.size() >= 5; }));
    EXPECT_EQ(texts, (std::vector<std::string> {"m0", "m1", "m2", "m3", "m4"}));

    vm::VMObject* refused = stream(c, str(nearA.c_str()), "C");
    invoke(refused, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("C NetStream.Connect.Closed"); }));
    EXPECT_FALSE(heard("C NetStream.Play.Start"));
    EXPECT_EQ(getText(static_cast<vm::VMObject*>(vm::atomPointer(get(publisher, "peerStreams"))), "length"), "1");

    // B stops playing: A's stream of B is closed, and A's sends reach nobody.
    vm::VMObject* ofB = static_cast<vm::VMObject*>(vm::atomPointer(get(peers, "0")));
    listen(ofB, {"netStatus"}, [this](vm::VMObject* event) { return "A of B " + code(event); });
    invoke(player, "close");
    ASSERT_TRUE(serviceUntil([&] { return heard("A of B NetStream.Connect.Closed"); }));
    EXPECT_EQ(getText(static_cast<vm::VMObject*>(vm::atomPointer(get(publisher, "peerStreams"))), "length"), "0");
    invoke(publisher, "send", {str("onText"), str("late")});
    serviceUntil([] { return false; }, 1);
    EXPECT_EQ(texts.size(), 5u);
}

// B plays false: A lets B go but keeps its link, both hear "NetStream.Play.Stop", the time of
// each end's stream stands from then, and with maxPeerConnections 1 C takes B's place.
TEST_F(NetGroupTest, APeerThatPlaysFalseStopsAndLeavesItsPlace)
{
    auto [a, b, c] = threePeers();
    ASSERT_TRUE(a);
    const std::string nearA = getText(a, "nearID"), nearC = getText(c, "nearID");
    set(a, "maxPeerConnections", integer(1));
    vm::VMObject* publisher = stream(a, str("directConnections"), "A");
    listen(publisher, {"netStatus"}, [this](vm::VMObject* event) {
        return "A said " + textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "description"));
    });
    invoke(publisher, "publish", {str("live")});
    // The publisher's time must be ahead of its stream of B by more than the times' millisecond.
    platform::host::Clock::current().sleepFor(20000000);
    vm::VMObject* player = stream(b, str(nearA.c_str()), "B");
    int texts = 0;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onText", scriptFunction([&](int32_t, vm::Atom*) { ++texts; })->toAtom());
    set(player, "client", client->toAtom());
    EXPECT_EQ(getText(player, "time"), "0");
    invoke(player, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    const auto peersOf = [&] { return static_cast<vm::VMObject*>(vm::atomPointer(get(publisher, "peerStreams"))); };
    vm::VMObject* ofB = static_cast<vm::VMObject*>(vm::atomPointer(get(peersOf(), "0")));
    listen(ofB, {"netStatus"}, [this](vm::VMObject* event) { return "A of B " + code(event); });

    // A's stream of B counts from B's subscription, as B's own stream counts from its play.
    const auto secondsOf = [&](vm::VMObject* target) { return core->atomToNumber(get(target, "time")); };
    const double subscribed = secondsOf(ofB);
    EXPECT_GE(subscribed, 0);
    EXPECT_LT(subscribed, secondsOf(publisher));
    platform::host::Clock::current().sleepFor(30000000);
    EXPECT_GT(secondsOf(ofB), subscribed);
    EXPECT_GT(secondsOf(player), 0);

    invoke(player, "play", {vm::kFalseAtom});
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Stop") && heard("A NetStream.Play.Stop"); }))
        << ::testing::PrintToString(seen);
    EXPECT_TRUE(heard("A said Stopped playing live"));
    EXPECT_EQ(getText(peersOf(), "length"), "0");
    const double stoodB = secondsOf(player), stoodOfB = secondsOf(ofB);
    invoke(publisher, "send", {str("onText"), str("after")});
    serviceUntil([] { return false; }, 1);
    EXPECT_EQ(texts, 0);
    EXPECT_EQ(secondsOf(player), stoodB);
    EXPECT_EQ(secondsOf(ofB), stoodOfB);
    EXPECT_GT(secondsOf(publisher), stoodOfB);
    // The link stays: neither end heard it close.
    EXPECT_FALSE(heard("A of B NetStream.Connect.Closed"));
    EXPECT_FALSE(heard("B NetStream.Connect.Closed"));

    vm::VMObject* next = stream(c, str(nearA.c_str()), "C");
    invoke(next, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("C NetStream.Play.Start") || heard("C NetStream.Connect.Closed"); }));
    EXPECT_TRUE(heard("C NetStream.Play.Start")) << ::testing::PrintToString(seen);
    ASSERT_EQ(getText(peersOf(), "length"), "1");
    EXPECT_EQ(getText(static_cast<vm::VMObject*>(vm::atomPointer(get(peersOf(), "0"))), "farID"), nearC);
}

// A closes its stream: B, still playing, hears UnpublishNotify and stays linked. A publishes the
// name again: its script decides on B's own stream, B hears PublishNotify, A's sends reach it
// again and the time of A's stream of B, which stamps them, runs on without the gap. C, which played false, is not
// asked; a refusal is B's Play.Failed.
TEST_F(NetGroupTest, APublisherThatPublishesAgainTakesBackThePeersItLetGo)
{
    auto [a, b, c] = threePeers();
    ASSERT_TRUE(a);
    const std::string nearA = getText(a, "nearID");
    vm::VMObject* publisher = stream(a, str("directConnections"), "A");
    // Held: A's stream of a peer that nothing holds is closed when it is collected.
    vm::HeldAtoms asked(collector);
    bool refuse = false;
    vm::VMObject* decider = toplevel->objectClass()->newPlainInstance();
    set(decider, "onPeerConnect", answeringFunction([&](int32_t, vm::Atom* argv) {
            asked.push_back(argv[1]);
            return refuse ? vm::kFalseAtom : vm::kTrueAtom;
        })->toAtom());
    set(publisher, "client", decider->toAtom());
    invoke(publisher, "publish", {str("live")});
    vm::VMObject* playerB = stream(b, str(nearA.c_str()), "B");
    vm::VMObject* playerC = stream(c, str(nearA.c_str()), "C");
    int texts = 0;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onText", scriptFunction([&](int32_t, vm::Atom*) { ++texts; })->toAtom());
    set(playerB, "client", client->toAtom());
    std::vector<double> stamps;
    listen(playerB, {"mediaTypeData"}, [&](vm::VMObject* event) {
        stamps.push_back(core->atomToNumber(get(event, "timestamp")));
        return std::string("B data");
    });
    invoke(playerB, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    invoke(playerC, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("C NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    ASSERT_EQ(asked.size(), 2u);
    const vm::Atom ofB = asked[0];
    invoke(playerC, "play", {vm::kFalseAtom});
    ASSERT_TRUE(serviceUntil([&] { return heard("C NetStream.Play.Stop"); }));

    const auto peers = [&] { return static_cast<vm::VMObject*>(vm::atomPointer(get(publisher, "peerStreams"))); };
    const auto secondsOfB = [&] { return core->atomToNumber(get(static_cast<vm::VMObject*>(vm::atomPointer(ofB)), "time")); };
    // B's data is stamped on the time of A's stream of B, from the subscription.
    invoke(publisher, "send", {str("onText"), str("before")});
    ASSERT_TRUE(serviceUntil([&] { return texts == 1; }));
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_GE(stamps[0], 0);
    EXPECT_LE(stamps[0], secondsOfB());
    invoke(publisher, "close");
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.UnpublishNotify"); })) << ::testing::PrintToString(seen);
    EXPECT_TRUE(heard("A NetStream.Unpublish.Success"));
    EXPECT_EQ(getText(peers(), "length"), "0");
    const double stood = secondsOfB();
    serviceUntil([] { return false; }, 2);
    EXPECT_EQ(secondsOfB(), stood);

    invoke(publisher, "publish", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.PublishNotify"); })) << ::testing::PrintToString(seen);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[asked.size() - 1], ofB);
    ASSERT_EQ(getText(peers(), "length"), "1");
    EXPECT_EQ(get(peers(), "0"), ofB);
    EXPECT_GE(secondsOfB(), stood);
    EXPECT_LT(secondsOfB(), stood + 1.5);
    invoke(publisher, "send", {str("onText"), str("again")});
    ASSERT_TRUE(serviceUntil([&] { return texts == 2; }));
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_GE(stamps[1], stood);
    EXPECT_LT(stamps[1], stood + 1.5);
    EXPECT_FALSE(heard("C NetStream.Play.PublishNotify"));

    refuse = true;
    invoke(publisher, "close");
    invoke(publisher, "publish", {str("live")});
    EXPECT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Failed"); })) << ::testing::PrintToString(seen);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(getText(peers(), "length"), "0");
    for (const char* end : {"B NetStream.Connect.Closed", "C NetStream.Connect.Closed"})
        EXPECT_FALSE(heard(end)) << end;
}

// B gives up while A's script decides on it: A still lets go of B, its stream of B hears it
// closed and, with maxPeerConnections 1, C is accepted after it.
TEST_F(NetGroupTest, APeerThatLeavesWhileThePublisherDecidesIsLetGo)
{
    auto [a, b, c] = threePeers();
    ASSERT_TRUE(a);
    const std::string nearA = getText(a, "nearID");
    set(a, "maxPeerConnections", integer(1));
    vm::VMObject* publisher = stream(a, str("directConnections"), "A");
    invoke(publisher, "publish", {str("live")});
    vm::VMObject* player = stream(b, str(nearA.c_str()), "B");

    bool asked = false;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onPeerConnect", scriptFunction([&](int32_t, vm::Atom* argv) {
            if (std::exchange(asked, true))
                return;
            listen(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), {"netStatus"}, [this](vm::VMObject* event) { return "A of B " + code(event); });
            // B's flow closes at A while this script still holds the player's thread.
            invoke(player, "close");
            platform::host::Clock::current().sleepFor(1000000000);
        })->toAtom());
    set(publisher, "client", client->toAtom());
    invoke(player, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return asked; }));
    EXPECT_TRUE(serviceUntil([&] { return heard("A of B NetStream.Connect.Closed"); }));

    vm::VMObject* next = stream(c, str(nearA.c_str()), "C");
    invoke(next, "play", {str("live")});
    EXPECT_TRUE(serviceUntil([&] { return heard("C NetStream.Play.Start") || heard("C NetStream.Connect.Closed"); }));
    EXPECT_TRUE(heard("C NetStream.Play.Start")) << ::testing::PrintToString(seen);
}

} // namespace
} // namespace api::testing
