#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "tests/net/stream/sources/FlvFixtures.h"

#include "api/natives/net/NetStreamObject.h"
#include "net/p2p/RtmfpConnection.h"
#include "net/p2p/RtmfpFlowMessage.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"
#include "net/stream/NetStreamCore.h"
#include "platform/host/core/Clock.h"
#include "player/core/CorePlayer.h"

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
using net::rtmp::RtmpCommandCodec;

// A server for "rtmfp://" connections, played by an engine of the test on loopback: it takes the
// connection's command flow, answers the connect command on a flow back (a keepalive setting
// first, then `_result` or `_error`) and keeps every command it hears. It answers the calls
// "echo" (its first argument after "echo:") and "refuse" (`_error`), and once told the
// connection's addresses calls the client's "greet" (transaction 7) and "absent" (8). It numbers
// the streams it is asked for from 1 and keeps what comes on their flows; a stream that plays
// hears Stream Begin, "NetStream.Play.Start" and the data message "onText" "hello" on a flow back
// (with `syncedPlay`, "first" and "second" on two flows meeting at a sync), one that publishes
// "NetStream.Publish.Start".
struct ServerSide : net::RtmfpFlowListener {
    ServerSide()
    {
        EXPECT_TRUE(host.open(0, 0));
        provider = net::RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = net::RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
    }
    ~ServerSide() override
    {
        closeFlows();
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(2);
        engine->release();
        provider->release();
    }
    std::string url() const { return "rtmfp://127.0.0.1:" + std::to_string(host.localPort(net::RtmfpUdpHost::IPv4Interface)) + "/app"; }
    void closeFlows()
    {
        if (answers) {
            answers->close();
            answers->release();
            answers = nullptr;
        }
        if (commands) {
            commands->release();
            commands = nullptr;
        }
        for (auto& [flow, back] : streamFlows) {
            if (back) {
                back->close();
                back->release();
            }
            flow->release();
        }
        streamFlows.clear();
        for (net::RtmfpSendFlow* back : moreBacks) {
            back->close();
            back->release();
        }
        moreBacks.clear();
    }

    void onReceiveFlow(net::RtmfpRecvFlow* flow) override
    {
        if (!flow->accept(65536, nullptr, net::RtmfpRecvFlow::InOrder))
            return;
        if (!commands)
            commands = static_cast<net::RtmfpRecvFlow*>(flow->retain());
        else
            streamFlows.emplace_back(static_cast<net::RtmfpRecvFlow*>(flow->retain()), nullptr);
    }
    void onMessage(net::RtmfpRecvFlow* flow, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        if (std::any_of(streamFlows.begin(), streamFlows.end(), [flow](const auto& entry) { return entry.first == flow; })) {
            onStreamMessage(flow, std::vector<uint8_t>(bytes, bytes + length));
            return;
        }
        heard.emplace_back(bytes, bytes + length);
        if (heard.size() == 1) {
            answer(flow);
            return;
        }
        const std::optional<Command> command = read(heard.back());
        // Nothing more is said once the server closed its side.
        if (!command || !answers)
            return;
        const auto call = [this](const char* name, double transaction, const char* text) {
            std::vector<uint8_t> values;
            RtmpCommandCodec::writeString(values, name);
            RtmpCommandCodec::writeNumber(values, transaction);
            RtmpCommandCodec::writeNull(values);
            if (text)
                RtmpCommandCodec::writeString(values, text);
            write(20, values);
        };
        if (command->name == "echo" && !command->texts.empty())
            call("_result", command->transaction, ("echo:" + command->texts[0]).c_str());
        if (command->name == "refuse")
            status("_error", command->transaction, "error", "NetConnection.Call.Failed");
        if (command->name == "createStream") {
            std::vector<uint8_t> values;
            RtmpCommandCodec::writeString(values, "_result");
            RtmpCommandCodec::writeNumber(values, command->transaction);
            RtmpCommandCodec::writeNull(values);
            RtmpCommandCodec::writeNumber(values, ++streamsMade);
            write(20, values);
        }
        if (command->name == "setPeerInfo") {
            call("greet", 7, "server");
            call("absent", 8, nullptr);
        }
    }
    void onReceiveFlowClosed(net::RtmfpRecvFlow* flow, void*, bool) override
    {
        if (flow == commands)
            commandsClosed = true;
        else
            ++streamFlowsClosed;
    }
    void onStreamMessage(net::RtmfpRecvFlow* flow, std::vector<uint8_t> message)
    {
        uint64_t number = 0;
        EXPECT_TRUE(flow->metadata() && flow->metadata()->streamNumber(&number));
        EXPECT_EQ(flow->session(), commands->session());
        const std::optional<Command> command = message[0] == 17 || message[0] == 20 ? read(message) : std::nullopt;
        streamHeard.push_back({number, flow, std::move(message)});
        if (!command || (command->name != "play" && command->name != "publish"))
            return;
        auto entry = std::find_if(streamFlows.begin(), streamFlows.end(), [flow](const auto& e) { return e.first == flow; });
        ASSERT_NE(entry, streamFlows.end());
        const net::RtmfpFlowMetadata descriptor(0, number);
        entry->second = engine->openReturnFlow(flow, &descriptor, 65536, 5, nullptr);
        ASSERT_NE(entry->second, nullptr);
        const bool play = command->name == "play";
        // Stream Begin, as a server starts a stream's messages.
        writeOn(entry->second, 4, {0, 0, 0, 0, 0, uint8_t(number)});
        writeOn(entry->second, 20, statusValues("onStatus", 0, "status", play ? "NetStream.Play.Start" : "NetStream.Publish.Start"));
        if (!play)
            return;
        if (!syncedPlay) {
            writeOn(entry->second, 18, text("hello"));
            return;
        }
        // "first" and "second" on two flows back, the second's flow ahead of the first's at a
        // sync the first's reaches only after its text: the client must hold the second back.
        net::RtmfpSendFlow* other = engine->openReturnFlow(flow, &descriptor, 65536, 5, nullptr);
        ASSERT_NE(other, nullptr);
        moreBacks.push_back(other);
        const std::vector<uint8_t> sync = net::p2p::flowSyncMessage(1, 2);
        EXPECT_TRUE(other->write(sync.data(), sync.size()));
        writeOn(other, 18, text("second"));
        for (int i = 0; i < 20; ++i)
            host.runOnce(1);
        writeOn(entry->second, 18, text("first"));
        EXPECT_TRUE(entry->second->write(sync.data(), sync.size()));
    }
    static std::vector<uint8_t> text(const char* words)
    {
        std::vector<uint8_t> data;
        RtmpCommandCodec::writeString(data, "onText");
        RtmpCommandCodec::writeString(data, words);
        return data;
    }
    // Whether the stream numbered `number` sent a message of the type (20: a command of either
    // encoding) whose bytes hold `text`.
    bool streamSent(uint64_t number, uint8_t type, const std::string& text) const
    {
        return std::any_of(streamHeard.begin(), streamHeard.end(), [&](const Heard& entry) {
            return entry.number == number && (entry.bytes[0] == type || (type == 20 && entry.bytes[0] == 17)) &&
                   std::search(entry.bytes.begin(), entry.bytes.end(), text.begin(), text.end()) != entry.bytes.end();
        });
    }

    void answer(net::RtmfpRecvFlow* flow)
    {
        const net::RtmfpFlowMetadata descriptor(0, 0);
        answers = engine->openReturnFlow(flow, &descriptor, 65536, 7, nullptr);
        ASSERT_NE(answers, nullptr);
        std::vector<uint8_t> keepalive {0, 0x29};
        for (uint32_t value : {1000u, 600000u})
            for (int shift = 24; shift >= 0; shift -= 8)
                keepalive.push_back(uint8_t(value >> shift));
        write(4, keepalive);
        status(accept ? "_result" : "_error", 1, accept ? "status" : "error", accept ? "NetConnection.Connect.Success" : "NetConnection.Connect.Rejected");
    }
    void status(const char* name, double transaction, const char* level, const char* code)
    {
        write(20, statusValues(name, transaction, level, code));
    }
    static std::vector<uint8_t> statusValues(const char* name, double transaction, const char* level, const char* code)
    {
        std::vector<uint8_t> values;
        RtmpCommandCodec::writeString(values, name);
        RtmpCommandCodec::writeNumber(values, transaction);
        RtmpCommandCodec::writeNull(values);
        RtmpCommandCodec::beginObject(values);
        for (const auto& [member, text] : {std::pair<const char*, const char*>("level", level), {"code", code}}) {
            RtmpCommandCodec::writeName(values, member);
            RtmpCommandCodec::writeString(values, text);
        }
        RtmpCommandCodec::endObject(values);
        return values;
    }
    void write(uint8_t type, const std::vector<uint8_t>& payload) { writeOn(answers, type, payload); }
    static void writeOn(net::RtmfpSendFlow* flow, uint8_t type, const std::vector<uint8_t>& payload)
    {
        const std::vector<uint8_t> message = net::p2p::frameFlowMessage(type, 0, payload.data(), payload.size());
        EXPECT_TRUE(flow->write(message.data(), message.size()));
    }
    // A command as the connection sends it (type 20, or 17 after its 0 byte): its name, its
    // transaction and the texts after its null.
    struct Command {
        std::string name;
        double transaction = 0;
        std::vector<std::string> texts;
    };
    static std::optional<Command> read(const std::vector<uint8_t>& message)
    {
        size_t at = message[0] == 17 ? 6 : 5;
        const auto text = [&](std::string& out) {
            if (at + 3 > message.size() || message[at] != 2)
                return false;
            const size_t length = size_t(message[at + 1]) << 8 | message[at + 2];
            if (at + 3 + length > message.size())
                return false;
            out.assign(message.begin() + long(at) + 3, message.begin() + long(at + 3 + length));
            at += 3 + length;
            return true;
        };
        Command command;
        if (!text(command.name) || at + 10 > message.size() || message[at] != 0)
            return std::nullopt;
        uint64_t bits = 0;
        for (size_t i = 1; i <= 8; ++i)
            bits = bits << 8 | message[at + i];
        std::memcpy(&command.transaction, &bits, sizeof bits);
        at += 10;
        for (std::string next; text(next);)
            command.texts.push_back(next);
        return command;
    }
    std::optional<Command> command(const std::string& name) const
    {
        for (const std::vector<uint8_t>& message : heard)
            if (std::optional<Command> command = read(message); command && command->name == name)
                return command;
        return std::nullopt;
    }
    bool heardText(const std::string& text) const
    {
        return std::any_of(heard.begin(), heard.end(), [&](const std::vector<uint8_t>& message) {
            return std::search(message.begin(), message.end(), text.begin(), text.end()) != message.end();
        });
    }

    net::RtmfpUdpHost host;
    net::RtmfpCryptoProvider* provider = nullptr;
    net::RtmfpSignatureCodec codec;
    net::RtmfpEngine* engine = nullptr;
    net::RtmfpRecvFlow* commands = nullptr;
    net::RtmfpSendFlow* answers = nullptr;
    bool accept = true;
    bool syncedPlay = false;
    bool commandsClosed = false;
    std::vector<std::vector<uint8_t>> heard;
    // The streams' flows with the flow back of each that played or published, what came on them
    // with the stream number of its flow, and how many closed.
    std::vector<std::pair<net::RtmfpRecvFlow*, net::RtmfpSendFlow*>> streamFlows;
    std::vector<net::RtmfpSendFlow*> moreBacks;
    struct Heard {
        uint64_t number;
        net::RtmfpRecvFlow* flow;
        std::vector<uint8_t> bytes;
    };
    std::vector<Heard> streamHeard;
    int streamFlowsClosed = 0;
    double streamsMade = 0;
};

class RtmfpServerConnectionTest : public RtmfpNetClassesTest {
protected:
    // `closeOn`: the status whose handler closes the connection.
    vm::VMObject* connectTo(ServerSide& server, std::string closeOn = {})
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
    bool serviceUntil(ServerSide& server, const std::function<bool()>& done, uint64_t seconds = 20)
    {
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t deadline = clock.monotonicNanoseconds() + seconds * 1000000000ull;
        while (!done() && clock.monotonicNanoseconds() < deadline) {
            net.rtmp.service();
            player->captureDevices().tick();
            server.host.runOnce(5);
        }
        return done();
    }
    bool heard(const std::string& code) const { return std::find(seen.begin(), seen.end(), "netStatus:" + code) != seen.end(); }
};

// The player's NetConnection reaches a server by URL: the connect command goes on the session's
// command flow and the server's `_result` connects it. The server's keepalive setting is held to
// 5 s (its session) and 5 min (the peers'); the server's ID is the connection's farID, the
// session's nonces its own, each side's far nonce the other's near one. Once accepted the
// connection names its addresses to the server and hands the group layer the server's flow;
// closing it ends the flow at the server.
TEST_F(RtmfpServerConnectionTest, ConnectsToItsServerExchangesWhatTheSessionNeedsAndCloses)
{
    ServerSide server;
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
    ServerSide server;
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
        ServerSide server;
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
    ServerSide server;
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
    ServerSide server;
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
// stream's data flow, both carrying the stream's number and meeting at a sync counting the two
// before the first picture. The pictures the server gets are the Sorenson frames ffmpeg decodes,
// in time order, as many as the stream sent.
TEST_F(RtmfpServerConnectionTest, ACameraPublishedThroughTheServerSendsItsPicturesOnTheirOwnFlow)
{
    ServerSide server;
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
        return size_t(std::count_if(server.streamHeard.begin(), server.streamHeard.end(), [](const ServerSide::Heard& entry) { return entry.bytes[0] == 9; }));
    };
    ASSERT_TRUE(serviceUntil(server, [&] { return pictures() >= 20; })) << pictures();
    auto* engine = static_cast<net::stream::NetStreamCore*>(static_cast<NetStreamObject*>(stream)->peer());
    EXPECT_EQ(engine->skippedVideoFrames(), 0);
    invoke(stream, "attachCamera", {vm::kNullObjectAtom});
    serviceUntil(server, [] { return false; }, 1);

    // The flows: data (publish first) and pictures, each with the sync {1, 2} before the first picture.
    net::RtmfpRecvFlow* dataFlow = nullptr;
    net::RtmfpRecvFlow* pictureFlow = nullptr;
    const std::vector<uint8_t> sync = net::p2p::flowSyncMessage(1, 2);
    std::map<net::RtmfpRecvFlow*, std::vector<const std::vector<uint8_t>*>> byFlow;
    for (const ServerSide::Heard& entry : server.streamHeard) {
        EXPECT_EQ(entry.number, 1u);
        byFlow[entry.flow].push_back(&entry.bytes);
        if (entry.bytes[0] == 9)
            pictureFlow = entry.flow;
        else if (entry.bytes[0] == 20 || entry.bytes[0] == 17)
            dataFlow = entry.flow;
    }
    ASSERT_NE(dataFlow, nullptr);
    ASSERT_NE(pictureFlow, nullptr);
    ASSERT_NE(dataFlow, pictureFlow);
    EXPECT_EQ(byFlow.size(), 2u);
    EXPECT_EQ(*byFlow[pictureFlow].front(), sync);
    EXPECT_EQ(std::count_if(byFlow[pictureFlow].begin(), byFlow[pictureFlow].end(), [](const auto* bytes) { return (*bytes)[0] != 9; }), 1);
    const auto& data = byFlow[dataFlow];
    const auto syncAt = std::find_if(data.begin(), data.end(), [&](const auto* bytes) { return *bytes == sync; });
    ASSERT_NE(syncAt, data.end());
    const std::string name = "desk";
    EXPECT_TRUE(std::any_of(data.begin(), syncAt, [&](const auto* bytes) { return std::search(bytes->begin(), bytes->end(), name.begin(), name.end()) != bytes->end(); }));

    // The pictures as an FLV file for ffmpeg.
    char pattern[] = "/tmp/rtmfp-camera-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, file = folder + "/desk.flv";
    std::vector<uint8_t> flv {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    std::vector<uint32_t> times;
    size_t frames = 0;
    for (const std::vector<uint8_t>* bytes : byFlow[pictureFlow]) {
        const std::optional<net::p2p::FlowMessage> message = net::p2p::readFlowMessage(bytes->data(), bytes->size());
        if (message->type != 9)
            continue;
        EXPECT_EQ(message->payload[0] & 0x0F, 2) << "Sorenson";
        times.push_back(message->timestamp);
        // The codec's notice is no frame (ffmpeg's decoder then drops the frame after it).
        if (message->length == 1)
            continue;
        ++frames;
        const auto size = uint32_t(message->length), time = message->timestamp;
        const uint8_t header[11] = {9, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16), uint8_t(time >> 8), uint8_t(time), uint8_t(time >> 24), 0, 0, 0};
        flv.insert(flv.end(), header, header + 11);
        flv.insert(flv.end(), message->payload, message->payload + message->length);
        const uint32_t tag = 11 + size;
        flv.insert(flv.end(), {uint8_t(tag >> 24), uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)});
    }
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(flv.data()), std::streamsize(flv.size()));
    const std::string probed = net::flvtest::run("ffprobe -v error -select_streams v -count_packets -show_entries stream=codec_name,width,height,nb_read_packets -of default=nw=1 " + file + " 2>&1");
    const std::string decoded = net::flvtest::run("ffmpeg -v error -i " + file + " -fps_mode passthrough -f framemd5 - 2>&1");
    const std::string errors = net::flvtest::run("ffmpeg -v error -i " + file + " -f null - 2>&1");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(probed, "codec_name=flv1\nwidth=160\nheight=120\nnb_read_packets=" + std::to_string(frames) + "\n");
    EXPECT_EQ(errors, "");
    // ffmpeg shows every frame but the one after the first key frame.
    std::istringstream lines(decoded);
    size_t shown = 0;
    for (std::string line; std::getline(lines, line);)
        shown += line.rfind("0,", 0) == 0;
    EXPECT_GE(shown, frames - 1) << decoded;
    invoke(connection, "close");
}

} // namespace
} // namespace api::testing
