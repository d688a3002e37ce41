#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "tests/api/natives/net/CameraStreamPictures.h"
#include "tests/api/natives/net/RtmfpScriptedServer.h"
#include "tests/net/stream/sources/FlvFixtures.h"

#include "api/natives/media/VideoObject.h"
#include "api/natives/net/NetStreamObject.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/VideoAttachment.h"
#include "display/bitmap/SBitmapCore.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"
#include "net/stream/NetStreamCore.h"
#include "platform/host/core/Clock.h"
#include "player/core/CorePlayer.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class RtmfpServerConnectionTest : public RtmfpNetClassesTest {
protected:
    // `closeOn`: the status whose handler closes the connection.
    vm::VMObject* connectTo(RtmfpScriptedServer& server, std::string closeOn = {})
    {
        vm::VMObject* connection = make(Block::ClassId::NetConnection);
        listen(connection, {"netStatus"}, [this, connection, closeOn](vm::VMObject* event) {
            const std::string code = textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code"));
            if (code == closeOn)
                invoke(connection, "close");
            return code;
        });
        invoke(connection, "connect", {str(server.url().c_str())});
        return connection;
    }
    // Services the player's connections and the server until `done` holds or the seconds pass.
    bool serviceUntil(RtmfpScriptedServer& server, const std::function<bool()>& done, uint64_t seconds = 20)
    {
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t deadline = clock.monotonicNanoseconds() + seconds * 1000000000ull;
        while (!done() && clock.monotonicNanoseconds() < deadline) {
            net.rtmp.service();
            player->captureDevices().tick();
            server.sendDueMedia();
            server.host.runOnce(5);
        }
        return done();
    }
    bool heard(const std::string& code) const { return std::find(seen.begin(), seen.end(), "netStatus:" + code) != seen.end(); }
    // A serverless connection publishing "live" on its direct stream.
    struct ServerlessPublisher {
        explicit ServerlessPublisher(RtmfpServerConnectionTest& test)
        {
            connection = test.make(Block::ClassId::NetConnection);
            test.invoke(connection, "connect", {test.str("rtmfp:")});
            stream = test.make(Block::ClassId::NetStream, {connection->toAtom(), test.str("directConnections")});
            test.invoke(stream, "publish", {test.str("live")});
        }
        vm::VMObject* connection = nullptr;
        vm::VMObject* stream = nullptr;
    };
};

// The player's NetConnection reaches a server by URL: the connect command goes on the session's
// command flow and the server's `_result` connects it. The server's keepalive setting is held to
// 5 s (its session) and 5 min (the peers'); the server's ID is the connection's farID, the
// session's nonces its own, each side's far nonce the other's near one. Once accepted the
// connection names its addresses to the server and hands the group layer the server's flow;
// closing it ends the flow at the server.
TEST_F(RtmfpServerConnectionTest, ConnectsToItsServerExchangesWhatTheSessionNeedsAndCloses)
{
    RtmfpScriptedServer server;
    vm::VMObject* connection = connectTo(server);
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Success"); })) << ::testing::PrintToString(seen);
    EXPECT_EQ(getText(connection, "connected"), "true");
    EXPECT_EQ(getText(connection, "protocol"), "rtmfp");
    ASSERT_TRUE(server.command("connect"));
    EXPECT_TRUE(server.heardText(server.url()));
    EXPECT_TRUE(server.heardText("app"));

    net::p2p::RtmfpConnection& rtmfp = rtmfpOf(connection);
    EXPECT_TRUE(rtmfp.hasServer());
    uint32_t sessionKeepalive = 0, peerKeepalive = 0, flowLimit = 0;
    bool groupsHaveTheServer = false;
    ASSERT_TRUE(rtmfp.callOnNetworkThread([&] {
        sessionKeepalive = rtmfp.serverSession()->keepaliveInterval();
        flowLimit = rtmfp.serverSession()->retransmitLimit();
        peerKeepalive = rtmfp.engine()->keepaliveInterval();
        net::RtmfpSocketAddress address;
        groupsHaveTheServer = rtmfp.groupManager()->serverAddress(&address);
    }));
    EXPECT_EQ(rtmfp.serverKeepalive(), 5000u);
    EXPECT_EQ(sessionKeepalive, 5000u);
    EXPECT_EQ(peerKeepalive, 300000u);
    EXPECT_EQ(flowLimit, net::p2p::RtmfpConnection::kServerFlowLimit);
    EXPECT_TRUE(groupsHaveTheServer);

    EXPECT_EQ(getText(connection, "farID"), server.provider->ownPeerIdHex());
    const std::string nearNonce = getText(connection, "nearNonce"), farNonce = getText(connection, "farNonce");
    EXPECT_EQ(nearNonce.size(), 64u);
    EXPECT_EQ(nearNonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nearNonce;
    EXPECT_NE(nearNonce, farNonce);
    uint8_t serverNear[32], serverFar[32];
    ASSERT_EQ(server.commands->firstNonce(serverNear, sizeof serverNear), 32u);
    ASSERT_EQ(server.commands->secondNonce(serverFar, sizeof serverFar), 32u);
    const auto hex = [](const uint8_t* bytes) {
        std::string text;
        for (int i = 0; i < 32; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
            text += pair;
        }
        return text;
    };
    EXPECT_EQ(farNonce, hex(serverNear));
    EXPECT_EQ(nearNonce, hex(serverFar));

    // "setPeerInfo" with every usable address at the port of its family's socket.
    ASSERT_TRUE(serviceUntil(server, [&] { return server.command("setPeerInfo").has_value(); }));
    const std::string v4Port = ":" + std::to_string(rtmfp.localPort(net::RtmfpUdpHost::IPv4Interface));
    const std::string v6Port = "]:" + std::to_string(rtmfp.localPort(net::RtmfpUdpHost::IPv6Interface));
    const std::vector<std::string> addresses = server.command("setPeerInfo")->texts;
    for (const std::string& address : addresses) {
        const bool v6 = address[0] == '[';
        EXPECT_EQ(address.substr(address.size() - (v6 ? v6Port : v4Port).size()), v6 ? v6Port : v4Port) << address;
        for (const char* local : {"127.", "169.254.", "[::1]", "[fe8", "[fe9", "[fea", "[feb"})
            EXPECT_NE(address.rfind(local, 0), 0u) << address;
    }

    invoke(connection, "close");
    net.rtmp.service();
    EXPECT_TRUE(heard("NetConnection.Connect.Closed"));
    EXPECT_EQ(getText(connection, "connected"), "false");
    EXPECT_TRUE(serviceUntil(server, [&] { return server.commandsClosed; }));
}

// Once connected, script's calls reach the server and its answers their responders (a failure
// also the connection); the server's calls run the client's methods and hear what they returned,
// or NetConnection.Call.Failed for a method the client lacks.
TEST_F(RtmfpServerConnectionTest, CallsGoBothWaysOnceConnected)
{
    RtmfpScriptedServer server;
    vm::VMObject* connection = connectTo(server);
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "greet", answeringFunction([&](int32_t, vm::Atom* argv) { return str(("hi " + textOf(argv[1])).c_str()); })->toAtom());
    set(connection, "client", client->toAtom());
    std::vector<std::string> results;
    vm::VMObject* onResult = scriptFunction([&](int32_t, vm::Atom* argv) { results.push_back("result " + textOf(argv[1])); });
    vm::VMObject* onStatus = scriptFunction([&](int32_t, vm::Atom* argv) {
        results.push_back("status " + getText(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "code"));
    });
    vm::VMObject* responder = make(Block::ClassId::Responder, {onResult->toAtom(), onStatus->toAtom()});
    // Before the server accepts, a call goes nowhere.
    invoke(connection, "call", {str("early"), responder->toAtom()});
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Success"); })) << ::testing::PrintToString(seen);
    invoke(connection, "call", {str("echo"), responder->toAtom(), str("one")});
    invoke(connection, "call", {str("refuse"), responder->toAtom()});
    invoke(connection, "call", {str("unanswered"), vm::kNullObjectAtom, str("two")});
    ASSERT_TRUE(serviceUntil(server, [&] {
        return results.size() == 2 && server.command("_result") && server.command("_error") && server.command("unanswered");
    })) << ::testing::PrintToString(results);
    EXPECT_EQ(results, (std::vector<std::string> {"result echo:one", "status NetConnection.Call.Failed"}));
    EXPECT_TRUE(heard("NetConnection.Call.Failed"));
    EXPECT_FALSE(server.command("early"));
    EXPECT_EQ(server.command("unanswered")->transaction, 0);
    EXPECT_EQ(server.command("unanswered")->texts, (std::vector<std::string> {"two"}));
    EXPECT_NE(server.command("echo")->transaction, server.command("refuse")->transaction);
    EXPECT_EQ(server.command("_result")->transaction, 7);
    EXPECT_EQ(server.command("_result")->texts, (std::vector<std::string> {"hi server"}));
    EXPECT_EQ(server.command("_error")->transaction, 8);
    EXPECT_TRUE(server.heardText("NetConnection.Call.Failed"));
}

// A server that refuses (whether or not the refusal's handler closes the connection itself), or
// one that ends the session it accepted: the script side hears its word and then the connection's
// end, once.
TEST_F(RtmfpServerConnectionTest, ARefusalOrTheServersCloseEndsTheConnection)
{
    const struct {
        bool accept;
        const char* first;
        bool handlerCloses;
    } kCases[] = {{false, "NetConnection.Connect.Rejected", false},
                  {false, "NetConnection.Connect.Rejected", true},
                  {true, "NetConnection.Connect.Success", false}};
    for (const auto& c : kCases) {
        seen.clear();
        RtmfpScriptedServer server;
        server.accept = c.accept;
        vm::VMObject* connection = connectTo(server, c.handlerCloses ? c.first : "");
        ASSERT_TRUE(serviceUntil(server, [&] { return heard(c.first); })) << ::testing::PrintToString(seen);
        if (c.accept)
            server.closeFlows();
        ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Closed"); })) << ::testing::PrintToString(seen);
        serviceUntil(server, [] { return false; }, 1);
        EXPECT_EQ(seen, (std::vector<std::string> {std::string("netStatus:") + c.first, "netStatus:NetConnection.Connect.Closed"}))
            << c.first << " " << c.handlerCloses;
        EXPECT_EQ(getText(connection, "connected"), "false");
    }
}

// A NetStream through the server asks it for a stream on the command flow and, once numbered,
// talks to it on flows of the server's session carrying the stream's number: a player's "play"
// goes on one and the server's status and data messages come back on a flow answering it; a
// publisher's "publish" and the data it sends go the same way. Closing a stream tells the server
// "closeStream" on its flow; closing the connection ends the streams' flows too.
TEST_F(RtmfpServerConnectionTest, StreamsThroughTheServerPlayPublishAndClose)
{
    RtmfpScriptedServer server;
    vm::VMObject* connection = connectTo(server);
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Success"); })) << ::testing::PrintToString(seen);
    const auto stream = [&](const std::string& role) {
        vm::VMObject* made = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
        listen(made, {"netStatus"}, [this, role](vm::VMObject* event) {
            return role + " " + textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code"));
        });
        return made;
    };
    const auto streamHeard = [&](const std::string& entry) { return std::find(seen.begin(), seen.end(), "netStatus:" + entry) != seen.end(); };

    vm::VMObject* player = stream("player");
    std::vector<std::string> texts;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onText", scriptFunction([&](int32_t, vm::Atom* argv) { texts.push_back(textOf(argv[1])); })->toAtom());
    set(player, "client", client->toAtom());
    ASSERT_TRUE(serviceUntil(server, [&] { return server.streamsMade == 1; }));
    invoke(player, "play", {str("room")});
    ASSERT_TRUE(serviceUntil(server, [&] { return streamHeard("player NetStream.Play.Start") && !texts.empty(); }))
        << ::testing::PrintToString(seen);
    EXPECT_EQ(texts, (std::vector<std::string> {"hello"}));
    EXPECT_TRUE(server.streamSent(1, 20, "room"));
    EXPECT_FALSE(server.command("play")) << "the stream's commands are not the connection's";

    vm::VMObject* publisher = stream("publisher");
    ASSERT_TRUE(serviceUntil(server, [&] { return server.streamsMade == 2; }));
    invoke(publisher, "publish", {str("live")});
    ASSERT_TRUE(serviceUntil(server, [&] { return streamHeard("publisher NetStream.Publish.Start"); })) << ::testing::PrintToString(seen);
    invoke(publisher, "send", {str("onText"), str("from the publisher")});
    ASSERT_TRUE(serviceUntil(server, [&] { return server.streamSent(2, 15, "from the publisher"); }));
    EXPECT_TRUE(server.streamSent(2, 20, "live"));

    invoke(player, "close");
    EXPECT_TRUE(serviceUntil(server, [&] { return server.streamSent(1, 20, "closeStream"); }));
    invoke(connection, "close");
    EXPECT_TRUE(serviceUntil(server, [&] { return server.commandsClosed && server.streamFlowsClosed == 2; })) << server.streamFlowsClosed;
}

// What a stream's flows back bring passes no sync: a flow that reached one waits, holding what
// follows it, until every flow the sync counts has reached it too.
TEST_F(RtmfpServerConnectionTest, AStreamsFlowsBackMeetAtTheirSyncs)
{
    RtmfpScriptedServer server;
    server.syncedPlay = true;
    vm::VMObject* connection = connectTo(server);
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Success"); })) << ::testing::PrintToString(seen);
    vm::VMObject* stream = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
    std::vector<std::string> texts;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onText", scriptFunction([&](int32_t, vm::Atom* argv) { texts.push_back(textOf(argv[1])); })->toAtom());
    set(stream, "client", client->toAtom());
    ASSERT_TRUE(serviceUntil(server, [&] { return server.streamsMade == 1; }));
    invoke(stream, "play", {str("room")});
    ASSERT_TRUE(serviceUntil(server, [&] { return texts.size() == 2; })) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts, (std::vector<std::string> {"first", "second"}));
    invoke(connection, "close");
}

// A camera published through the server sends its pictures on a flow of their own beside the
// stream's data flow, both carrying the stream's number and meeting at syncs counting the two from
// the moment the second opened. The pictures the server gets are Sorenson frames ffmpeg reads and
// decodes, in time order.
TEST_F(RtmfpServerConnectionTest, ACameraPublishedThroughTheServerSendsItsPicturesOnTheirOwnFlow)
{
    RtmfpScriptedServer server;
    vm::VMObject* connection = connectTo(server);
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Success"); })) << ::testing::PrintToString(seen);
    vm::VMObject* stream = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
    listen(stream, {"netStatus"}, [this](vm::VMObject* event) { return textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code")); });
    ASSERT_TRUE(serviceUntil(server, [&] { return server.streamsMade == 1; }));
    auto* camera = static_cast<vm::VMObject*>(vm::atomPointer(invoke(toplevel->playerClass(int32_t(Block::ClassId::Camera)), "getCamera", {str("0")})));
    ASSERT_NE(camera, nullptr);
    invoke(camera, "setMode", {core->intToAtom(160), core->intToAtom(120), core->intToAtom(15)});
    invoke(stream, "attachCamera", {camera->toAtom()});
    invoke(stream, "publish", {str("desk")});
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetStream.Publish.Start"); })) << ::testing::PrintToString(seen);
    const auto pictures = [&] {
        return size_t(std::count_if(server.streamHeard.begin(), server.streamHeard.end(), [](const RtmfpScriptedServer::Heard& entry) { return entry.bytes[0] == 9; }));
    };
    ASSERT_TRUE(serviceUntil(server, [&] { return pictures() >= 20; })) << pictures();
    auto* engine = static_cast<net::stream::NetStreamCore*>(static_cast<NetStreamObject*>(stream)->peer());
    EXPECT_EQ(engine->skippedVideoFrames(), 0);
    invoke(stream, "attachCamera", {vm::kNullObjectAtom});
    serviceUntil(server, [] { return false; }, 1);

    // The flows: data (the publish) and pictures. Whichever opened second began with the sync {1, 2},
    // and both carry the same syncs, each counting the two.
    net::RtmfpRecvFlow* dataFlow = nullptr;
    net::RtmfpRecvFlow* pictureFlow = nullptr;
    std::map<net::RtmfpRecvFlow*, std::vector<const std::vector<uint8_t>*>> byFlow;
    std::map<net::RtmfpRecvFlow*, std::vector<uint32_t>> syncs;
    for (const RtmfpScriptedServer::Heard& entry : server.streamHeard) {
        EXPECT_EQ(entry.number, 1u);
        byFlow[entry.flow].push_back(&entry.bytes);
        if (entry.bytes[0] == 9)
            pictureFlow = entry.flow;
        else if (entry.bytes[0] == 20 || entry.bytes[0] == 17)
            dataFlow = entry.flow;
        const std::optional<net::p2p::FlowMessage> message = net::p2p::readFlowMessage(entry.bytes.data(), entry.bytes.size());
        if (const auto event = message ? net::p2p::readFlowControlEvent(*message) : std::nullopt) {
            EXPECT_EQ(event->kind, net::p2p::FlowControlEvent::kFlowSync);
            EXPECT_EQ(event->second, 2u);
            syncs[entry.flow].push_back(event->first);
        }
    }
    ASSERT_NE(dataFlow, nullptr);
    ASSERT_NE(pictureFlow, nullptr);
    ASSERT_NE(dataFlow, pictureFlow);
    EXPECT_EQ(byFlow.size(), 2u);
    ASSERT_FALSE(syncs[pictureFlow].empty());
    EXPECT_EQ(syncs[pictureFlow].front(), 1u);
    EXPECT_EQ(syncs[pictureFlow], syncs[dataFlow]);
    const std::vector<uint8_t> first = net::p2p::flowSyncMessage(1, 2);
    EXPECT_TRUE(*byFlow[pictureFlow].front() == first || *byFlow[dataFlow].front() == first);
    const std::string name = "desk";
    EXPECT_TRUE(std::any_of(byFlow[dataFlow].begin(), byFlow[dataFlow].end(), [&](const auto* bytes) {
        return std::search(bytes->begin(), bytes->end(), name.begin(), name.end()) != bytes->end();
    }));

    // The pictures as an FLV file for ffmpeg.
    std::string pattern = tests::temporaryPattern("rtmfp-camera");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern, file = folder + "/desk.flv";
    std::vector<StreamPicture> sent;
    std::vector<uint32_t> times;
    for (const std::vector<uint8_t>* bytes : byFlow[pictureFlow]) {
        const std::optional<net::p2p::FlowMessage> message = net::p2p::readFlowMessage(bytes->data(), bytes->size());
        if (message->type != 9)
            continue;
        EXPECT_EQ(message->payload[0] & 0x0F, 2) << "Sorenson";
        times.push_back(message->timestamp);
        // The codec's notice is no picture.
        if (message->length == 1)
            continue;
        sent.push_back({message->timestamp, std::vector<uint8_t>(message->payload, message->payload + message->length)});
    }
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    writeFlv(file, sent);
    const std::string probed = net::flvtest::run("ffprobe -v error -select_streams v -count_packets -show_entries stream=codec_name,width,height,nb_read_packets -of default=nw=1 " + file + " 2>&1");
    const std::string errors = net::flvtest::run("ffmpeg -v error -i " + file + " -f null - 2>&1");
    EXPECT_EQ(probed, "codec_name=flv1\nwidth=160\nheight=120\nnb_read_packets=" + std::to_string(sent.size()) + "\n");
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(everyPictureDecodes(sent, file));
    std::filesystem::remove_all(folder);
    invoke(connection, "close");
}

// Pictures the server plays reach a Video: ffmpeg's Sorenson file, its tags sent live as the
// messages of a flow back, shows at about 1 s the frame ffmpeg decodes for that time, at the
// file's size.
TEST_F(RtmfpServerConnectionTest, PicturesTheServerPlaysShowInAVideo)
{
    std::string pattern = tests::temporaryPattern("rtmfp-play");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern, file = folder + "/clip.flv";
    net::flvtest::run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 3 -g 10 -c:v flv1 " + file);
    const std::vector<uint8_t> flv = net::flvtest::fileBytes(file);
    constexpr size_t kPixels = 160 * 120;
    const std::vector<uint8_t> decoded = net::flvtest::bytesOf("ffmpeg -v error -i " + file + " -f rawvideo -pix_fmt bgra -");
    std::filesystem::remove_all(folder);
    ASSERT_EQ(decoded.size(), 30 * kPixels * 4);
    RtmfpScriptedServer server;
    for (size_t at = 13; at + 11 <= flv.size();) {
        const size_t size = size_t(flv[at + 1]) << 16 | size_t(flv[at + 2]) << 8 | flv[at + 3];
        const uint32_t time = uint32_t(flv[at + 7]) << 24 | uint32_t(flv[at + 4]) << 16 | uint32_t(flv[at + 5]) << 8 | flv[at + 6];
        ASSERT_LE(at + 11 + size, flv.size());
        server.media.push_back({flv[at], time, std::vector<uint8_t>(flv.begin() + long(at + 11), flv.begin() + long(at + 11 + size))});
        at += 11 + size + 4;
    }
    ASSERT_EQ(std::count_if(server.media.begin(), server.media.end(), [](const auto& tag) { return tag.type == 9; }), 30);

    vm::VMObject* connection = connectTo(server);
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Success"); })) << ::testing::PrintToString(seen);
    vm::VMObject* stream = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
    listen(stream, {"netStatus"}, [this](vm::VMObject* event) { return textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code")); });
    ASSERT_TRUE(serviceUntil(server, [&] { return server.streamsMade == 1; }));
    auto* video = static_cast<VideoObject*>(make(Block::ClassId::Video));
    ASSERT_NE(video->node(), nullptr);
    invoke(video, "attachNetStream", {stream->toAtom()});
    invoke(stream, "play", {str("clip")});
    const auto shown = [&]() -> display::SBitmapCore* {
        display::VideoAttachment* attachment = video->node()->aux().attachedVideo.get();
        display::SCharacter* frame = attachment ? attachment->frameBitmap(*video->node()) : nullptr;
        return frame ? frame->bitmapCore.get() : nullptr;
    };
    // The picture is kept and matched once taken, so the search leaves the playing alone.
    std::vector<uint8_t> pixels;
    double time = 0;
    ASSERT_TRUE(serviceUntil(server, [&] {
        time = core->atomToNumber(get(stream, "time"));
        display::SBitmapCore* bitmap = shown();
        if (!bitmap || time < 1)
            return false;
        bitmap->lockBits(false);
        if (bitmap->pixels() && bitmap->width() == 160 && bitmap->rowBytes() == 160 * 4)
            pixels.assign(bitmap->pixels(), bitmap->pixels() + kPixels * 4);
        bitmap->unlockBits();
        return true;
    })) << ::testing::PrintToString(seen) << " time " << getText(stream, "time");
    EXPECT_TRUE(heard("NetStream.Play.Start"));
    EXPECT_EQ(textOf(get(video, "videoWidth")), "160");
    EXPECT_EQ(textOf(get(video, "videoHeight")), "120");
    ASSERT_EQ(pixels.size(), kPixels * 4);
    size_t best = 0;
    double bestPsnr = 0;
    for (size_t i = 0; i < 30; ++i) {
        if (const double value = net::flvtest::psnr(pixels.data(), decoded.data() + i * kPixels * 4, kPixels); value > bestPsnr) {
            best = i;
            bestPsnr = value;
        }
    }
    EXPECT_GE(bestPsnr, 30);
    EXPECT_NEAR(double(best), time * 10, 3) << bestPsnr;
    invoke(stream, "close");
    invoke(connection, "close");
}

// A peer the connection knows only by its ID is reached through the server: the hello goes to the
// server as the redirector, the server's redirect names the peer's address, and the stream plays
// what the peer publishes on a session of the two.
TEST_F(RtmfpServerConnectionTest, APeerIsReachedThroughTheServersRedirect)
{
    ServerlessPublisher publisher(*this);
    RtmfpScriptedServer server;
    const uint16_t port = rtmfpOf(publisher.connection).localPort(net::RtmfpUdpHost::IPv4Interface);
    const uint8_t address[16] = {16, 2, uint8_t(port >> 8), uint8_t(port), 127, 0, 0, 1};
    server.redirectTo.emplace();
    ASSERT_TRUE(server.redirectTo->setSockaddr(address));
    vm::VMObject* connection = connectTo(server);
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("NetConnection.Connect.Success"); })) << ::testing::PrintToString(seen);

    const std::string nearA = getText(publisher.connection, "nearID");
    vm::VMObject* player = make(Block::ClassId::NetStream, {connection->toAtom(), str(nearA.c_str())});
    listen(player, {"netStatus"}, [this](vm::VMObject* event) { return "player " + textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code")); });
    std::vector<std::string> texts;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onText", scriptFunction([&](int32_t, vm::Atom* argv) { texts.push_back(textOf(argv[1])); })->toAtom());
    set(player, "client", client->toAtom());
    invoke(player, "play", {str("live")});
    ASSERT_TRUE(serviceUntil(server, [&] { return heard("player NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    EXPECT_GE(server.redirects, 1);
    EXPECT_EQ(getText(player, "farID"), nearA);
    invoke(publisher.stream, "send", {str("onText"), str("through the redirect")});
    ASSERT_TRUE(serviceUntil(server, [&] { return !texts.empty(); }));
    EXPECT_EQ(texts, (std::vector<std::string> {"through the redirect"}));
    invoke(player, "close");
    invoke(connection, "close");
}

} // namespace
} // namespace api::testing
