#include "tests/api/natives/net/NetClassesFixture.h"
#include "tests/api/natives/net/RtmpCommandPeer.h"

#include "PlayerApiFixtureBlock.h"

#include "display/ScriptPlayer.h"
#include "net/rtmp/RtmpConnection.h"
#include "net/rtmp/RtmptTunnel.h"
#include "platform/ios/app/DeviceHttpPosts.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/Host.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/testing/LoopbackNginx.h"
#include "platform/host/testing/LoopbackSocat.h"
#include "platform/host/testing/LoopbackTinyproxy.h"
#include "player/core/script/PlayerCodeContext.h"
#include "legacy/HeldValue.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"

#include "tests/support/TemporaryFolder.h"
#include "vm/core/MethodFrame.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// nginx's access log, which has the session once nginx sees it end.
std::string sessionLog(const platform::host::testing::LoopbackNginx& nginx)
{
    std::string log;
    for (int attempt = 0; attempt < 200 && log.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = nginx.accessLog();
    }
    return log;
}

class RtmpConnectionTest : public NetClassesTest {
protected:
    void SetUp() override
    {
        NetClassesTest::SetUp();
        net.contentUrl = "http://games.example.com/room.swf";
    }
    vm::VMObject* connection()
    {
        vm::VMObject* target = make(Block::ClassId::NetConnection);
        listen(target, {"netStatus"}, [this](vm::VMObject* event) {
            auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info")));
            const std::string description = textOf(get(info, "description"));
            return getText(info, "code") + (description == "undefined" ? "" : " " + description);
        });
        return target;
    }
    // Services the connections, as frames do, until done holds; servers answer in real time.
    bool serviceUntil(const std::function<bool()>& done)
    {
        return pollUntil([&] { net.rtmp.service(); }, done);
    }
    bool sawStatus(const std::string& status)
    {
        return std::find(seen.begin(), seen.end(), "netStatus:" + status) != seen.end();
    }
};

TEST_F(RtmpConnectionTest, ConnectsToNginxAndCloses)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    vm::VMObject* target = connection();
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    invoke(target, "connect", {str(url.c_str())});
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    // nginx's own info object, passed on unchanged.
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success Connection succeeded."}));
    EXPECT_EQ(getText(target, "connected"), "true");
    EXPECT_EQ(getText(target, "uri"), url);
    EXPECT_EQ(getText(target, "protocol"), "rtmp");
    invoke(target, "close");
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], "netStatus:NetConnection.Connect.Closed");
    EXPECT_EQ(getText(target, "connected"), "false");
    EXPECT_EQ(sessionLog(nginx), "app=live tcUrl=" + url + " swfUrl=http://games.example.com/room.swf\n");
}

// Connections close one after the other; the first one's transport has ended by the frame the
// others' are still ending in: the engine lets go of it and keeps the others until they end.
TEST_F(RtmpConnectionTest, ConnectionsThatCloseTogetherEndOneByOne)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    vm::VMObject* connections[4];
    for (vm::VMObject*& target : connections) {
        target = connection();
        invoke(target, "connect", {str(url.c_str())});
    }
    ASSERT_TRUE(serviceUntil([&] { return std::count(seen.begin(), seen.end(), "netStatus:NetConnection.Connect.Success Connection succeeded.") == 4; }));
    invoke(connections[0], "close");
    // The first transport's threads end meanwhile; no frame takes it from the engine yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int32_t i = 1; i < 4; ++i)
        invoke(connections[i], "close");
    ASSERT_TRUE(serviceUntil([this] { return net.rtmp.endingTransports() == 0; }));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "netStatus:NetConnection.Connect.Closed"), 4) << ::testing::PrintToString(seen);
}

TEST_F(RtmpConnectionTest, AServerThatGoesEndsTheConnectionAsClosed)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    vm::VMObject* target = connection();
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live").c_str())});
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    nginx.stop();
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success Connection succeeded.",
                                               "netStatus:NetConnection.Connect.Closed"}));
}

TEST_F(RtmpConnectionTest, AResponderThatClosesTheConnectionEndsItOnce)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    vm::VMObject* target = connection();
    int32_t results = 0;
    vm::VMObject* responder = make(Block::ClassId::Responder, {scriptFunction([&](int32_t, vm::Atom*) {
                                                                   ++results;
                                                                   invoke(target, "close");
                                                               })->toAtom()});
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live").c_str())});
    // nginx answers each with a _result: the first closes the connection in the midst of the tick's commands.
    invoke(target, "call", {str("createStream"), responder->toAtom()});
    invoke(target, "call", {str("createStream"), responder->toAtom()});
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
    for (int frame = 0; frame < 20; ++frame) {
        net.rtmp.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(results, 1);
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success Connection succeeded.",
                                               "netStatus:NetConnection.Connect.Closed"}));
    EXPECT_EQ(getText(target, "connected"), "false");
}

TEST_F(RtmpConnectionTest, NoServerFailsTheConnect)
{
    vm::VMObject* target = connection();
    const RefusingPort refusing;
    ASSERT_NE(refusing.port, 0);
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(refusing.port) + "/live").c_str())});
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Failed"}));
    EXPECT_EQ(getText(target, "connected"), "false");
}

TEST_F(RtmpConnectionTest, ConnectWithNullSucceedsAtOnce)
{
    vm::VMObject* target = connection();
    invoke(target, "connect", {vm::kNullStringAtom});
    EXPECT_EQ(getText(target, "connected"), "true");
    net.rtmp.service();
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success"}));
}

TEST_F(RtmpConnectionTest, ANetworkChangeReachesEveryConnectionAndKeepsIt)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    vm::VMObject* served = connection();
    invoke(served, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live").c_str())});
    vm::VMObject* serverless = connection();
    invoke(serverless, "connect", {vm::kNullStringAtom});
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
    seen.clear();
    // What the player runs when its network monitor reports a change.
    scriptApi->networkChanged();
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.NetworkChange", "netStatus:NetConnection.Connect.NetworkChange"}));
    for (int frame = 0; frame < 20; ++frame) {
        net.rtmp.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(getText(served, "connected"), "true");
    EXPECT_EQ(getText(serverless, "connected"), "true");
    invoke(served, "close");
}

TEST_F(RtmpConnectionTest, StoppingAMovieClosesTheConnectionsItsCodeMadeAndNoOthers)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    display::ScriptPlayer stopped(nullptr);
    vm::VMObject* childs = nullptr;
    {
        vm::MethodFrame frame;
        frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(25), vm::VMCore::kApiVersionCount - 1,
                                                            &stopped));
        childs = connection();
        invoke(childs, "connect", {str(url.c_str())});
        frame.exit(core);
    }
    vm::VMObject* roots = connection();
    invoke(roots, "connect", {str(url.c_str())});
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
    // What unloadAndStop does for each movie it stops.
    net.rtmp.closeForUnload(&stopped);
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], "netStatus:NetConnection.Connect.Closed");
    EXPECT_EQ(getText(childs, "connected"), "false");
    EXPECT_EQ(getText(roots, "connected"), "true");
    // nginx logs a session when it ends: only the child's has.
    std::string log;
    for (int attempt = 0; attempt < 200 && log.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        log = nginx.accessLog();
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    for (int frame = 0; frame < 10; ++frame) {
        net.rtmp.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(getText(roots, "connected"), "true");
    invoke(roots, "close");
}

TEST_F(RtmpConnectionTest, CommandsTheirIdsAndServerCalls)
{
    CommandPeer peer("commands");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connection();
    set(target, "objectEncoding", integer(0));
    std::vector<std::string> results;
    vm::VMObject* onResult = scriptFunction([&](int32_t, vm::Atom* argv) { results.push_back(textOf(argv[1])); });
    vm::VMObject* responder = make(Block::ClassId::Responder, {onResult->toAtom()});
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "greet", answeringFunction([&](int32_t, vm::Atom* argv) { return str(("hi " + textOf(argv[1])).c_str()); })->toAtom());
    std::vector<std::string> reservedCalls;
    for (const char* reserved : {"close", "send"})
        set(client, reserved, scriptFunction([&reservedCalls, reserved](int32_t, vm::Atom*) { reservedCalls.push_back(reserved); })->toAtom());
    set(target, "client", client->toAtom());
    // From content served by 127.0.0.1, "rtmp:/app" names that host.
    net.contentUrl = "http://127.0.0.1/room.swf";
    invoke(target, "connect", {str((std::string("rtmp::") + std::to_string(peer.port) + "/app").c_str()), str("extra")});
    EXPECT_EQ(getText(target, "uri"), "rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app");
    // Both calls are made before the connect reply.
    invoke(target, "call", {str("first"), responder->toAtom(), integer(1)});
    invoke(target, "call", {str("second"), vm::kNullObjectAtom});
    ASSERT_TRUE(serviceUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results, (std::vector<std::string> {"answer:first"}));
    EXPECT_TRUE(sawStatus("NetConnection.Connect.Success"));
    // The answers to the server's calls are on their way; a close now could drop them.
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("transaction": 8.0)"); })) << peer.log();
    // The server's "close" and "Send" reach neither the client's methods nor the connection.
    EXPECT_TRUE(reservedCalls.empty());
    EXPECT_EQ(getText(target, "connected"), "true");
    invoke(target, "close");
    const std::string log = peer.finish();
    EXPECT_TRUE(holds(log, R"("event": "c2", "sameAsS1": true)")) << log;
    EXPECT_TRUE(holds(log, R"("type": 20, "name": "connect", "transaction": 1.0)")) << log;
    EXPECT_TRUE(holds(log, R"("app": "app", "skellanVer": "IOS 19,0,0,169", "swfUrl": "http://127.0.0.1/room.swf")")) << log;
    EXPECT_TRUE(holds(log, R"("objectEncoding": 0.0}, "extra"])")) << log;
    EXPECT_TRUE(holds(log, R"("name": "first", "transaction": 2.0, "values": [null, 1.0], "afterReply": true)")) << log;
    EXPECT_TRUE(holds(log, R"("name": "second", "transaction": 0.0, "values": [null], "afterReply": true)")) << log;
    // The server's calls: "foo" has no client method, "greet" answers.
    EXPECT_TRUE(holds(log, R"("name": "_error", "transaction": 5.0, "values": [null, {"code": "NetConnection.Call.Failed", "level": "error"}])"))
        << log;
    EXPECT_TRUE(holds(log, R"("name": "_result", "transaction": 6.0, "values": [null, "hi hello"])")) << log;
    for (const char* id : {"7.0", "8.0"})
        EXPECT_TRUE(holds(log, std::string(R"("name": "_error", "transaction": )") + id +
                                   R"(, "values": [null, {"code": "NetConnection.Call.Failed", "level": "error"}])"))
            << log;
    // The server's ping of 12345 comes back as a pong of the same value.
    EXPECT_TRUE(holds(log, R"("event": "user control", "payload": "000700003039")")) << log;
}

TEST_F(RtmpConnectionTest, ServerCallsReachOnlyAnExplicitClient)
{
    // The peer calls greet 5, missing 6, /greet 7, call 8, play 9, PUBLISH 10, appendBytesAction 11,
    // fail 12 and Close 13, each with "hello".
    const auto failedCalls = [](const std::string& log, int from) {
        std::string failed;
        for (int id = from; id <= 13; ++id)
            if (!holds(log, R"("name": "_error", "transaction": )" + std::to_string(id) +
                                R"(.0, "values": [null, {"code": "NetConnection.Call.Failed", "level": "error"}])"))
                failed += " " + std::to_string(id);
        return failed;
    };
    const auto connectTo = [&](vm::VMObject* target, const CommandPeer& peer) {
        set(target, "objectEncoding", integer(0));
        invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
        return serviceUntil([&] { return holds(peer.log(), R"("transaction": 13.0)"); });
    };
    {
        // Without a client the server reaches none of the connection's methods, close neither.
        CommandPeer peer("servercalls");
        ASSERT_GT(peer.port, 0);
        vm::VMObject* target = connection();
        ASSERT_TRUE(connectTo(target, peer)) << peer.log();
        EXPECT_EQ(getText(target, "connected"), "true");
        invoke(target, "close");
        ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
        EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success", "netStatus:NetConnection.Connect.Closed"}));
        EXPECT_EQ(failedCalls(peer.finish(), 5), "");
    }
    seen.clear();
    CommandPeer peer("servercalls");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connection();
    EXPECT_NE(errorOf([&] { set(target, "client", vm::kNullObjectAtom); }).find("2004"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    EXPECT_EQ(get(target, "client"), target->toAtom());
    std::vector<std::string> calls;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "greet", answeringFunction([&](int32_t argc, vm::Atom* argv) {
                             calls.push_back(std::to_string(argc) + " " + textOf(argv[1]));
                             return integer(9);
                         })->toAtom());
    // The names of stream and connection methods reach no client method, whatever their case.
    for (const char* reserved : {"call", "play", "PUBLISH", "appendBytesAction", "close"})
        set(client, reserved, answeringFunction([&, reserved](int32_t, vm::Atom*) {
                                  calls.push_back(reserved);
                                  return integer(1);
                              })->toAtom());
    // A callback that throws reaches nobody's catch: the connection reports it once, as an asyncError.
    set(client, "fail", scriptFunction([&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); })->toAtom());
    set(target, "client", client->toAtom());
    EXPECT_EQ(get(target, "client"), client->toAtom());
    listen(target, {"asyncError"}, [&](vm::VMObject* event) {
        return textOf(get(event, "text")) + " | " + textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "error"))), "errorID"));
    });
    ASSERT_TRUE(connectTo(target, peer)) << peer.log();
    EXPECT_EQ(calls, (std::vector<std::string> {"1 hello"}));
    ASSERT_EQ(seen.size(), 2u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "netStatus:NetConnection.Connect.Success");
    EXPECT_NE(seen[1].find("asyncError:Error #2095"), std::string::npos) << seen[1];
    EXPECT_NE(seen[1].find("| 1034"), std::string::npos) << seen[1];
    EXPECT_EQ(getText(target, "connected"), "true") << "neither a failed callback nor the server's Close closes";
    invoke(target, "close");
    const std::string log = peer.finish();
    EXPECT_TRUE(holds(log, R"("name": "_result", "transaction": 5.0, "values": [null, 9.0])")) << log;
    EXPECT_EQ(failedCalls(log, 6), "") << log;
}

TEST_F(RtmpConnectionTest, ResultsReachTheResponderOnce)
{
    CommandPeer peer("commands");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connection();
    set(target, "objectEncoding", integer(0));
    std::vector<std::string> results;
    vm::VMObject* onResult = scriptFunction([&](int32_t, vm::Atom* argv) { results.push_back("result " + textOf(argv[1])); });
    vm::VMObject* onStatus = scriptFunction([&](int32_t, vm::Atom* argv) {
        results.push_back("status " + getText(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "code"));
    });
    vm::VMObject* responder = make(Block::ClassId::Responder, {onResult->toAtom(), onStatus->toAtom()});
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
    // The peer answers "twice" with a result and then an error for the same call.
    for (const char* name : {"f", "failg", "twice"})
        invoke(target, "call", {str(name), responder->toAtom()});
    ASSERT_TRUE(serviceUntil([&] { return results.size() == 3; }));
    for (int frame = 0; frame < 20; ++frame) {
        net.rtmp.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(results, (std::vector<std::string> {"result answer:f", "status Call.Refused.failg", "result 42"}));
    invoke(target, "close");
}

TEST_F(RtmpConnectionTest, MessagesTheConnectionDoesNotReadAreNotKept)
{
    // Its 12 MiB of audio on the connection's own stream would fill what the connection holds
    // unread and keep the server's calls behind them waiting.
    CommandPeer peer("flood");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connection();
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "greet", answeringFunction([&](int32_t, vm::Atom* argv) { return str(("hi " + textOf(argv[1])).c_str()); })->toAtom());
    set(target, "client", client->toAtom());
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), "hi hello"); })) << peer.log();
    EXPECT_EQ(getText(target, "connected"), "true");
    invoke(target, "close");
}

TEST_F(RtmpConnectionTest, TheRepliesOfTheCommandsRules)
{
    CommandPeer peer("oddreply");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connection();
    std::vector<std::string> greeted;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "greet", answeringFunction([&](int32_t, vm::Atom* argv) {
                             greeted.push_back(textOf(argv[1]));
                             return str("hi");
                         })->toAtom());
    set(target, "client", client->toAtom());
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("event": "sent")"); })) << peer.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Transaction 1 answers the connect, whatever the answer's name; an onStatus without an info
    // object ends the frame's commands, so the call behind it waits for the next frame.
    net.rtmp.service();
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success"}));
    EXPECT_EQ(getText(target, "connected"), "true");
    EXPECT_TRUE(greeted.empty());
    ASSERT_TRUE(serviceUntil([&] { return !greeted.empty(); }));
    EXPECT_EQ(greeted, (std::vector<std::string> {"hello"}));

    // A refusal is the connection's status too, unless the responder's handler failed on it.
    std::vector<std::string> refusals;
    const auto responder = [&](bool throws) {
        return make(Block::ClassId::Responder, {vm::kNullObjectAtom, scriptFunction([&, throws](int32_t, vm::Atom* argv) {
                                                    refusals.push_back(getText(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "code"));
                                                    if (throws)
                                                        toplevel->throwTypeError(1034);
                                                })->toAtom()});
    };
    invoke(target, "call", {str("failLoudly"), responder(true)->toAtom()});
    invoke(target, "call", {str("failQuietly"), responder(false)->toAtom()});
    ASSERT_TRUE(serviceUntil([&] { return refusals.size() == 2; }));
    net.rtmp.service();
    EXPECT_EQ(refusals, (std::vector<std::string> {"Call.Refused.failLoudly", "Call.Refused.failQuietly"}));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success", "netStatus:Call.Refused.failQuietly"}));
    invoke(target, "close");
}

TEST_F(RtmpConnectionTest, AnObjectEncodingTheConnectionDoesNotSpeakFailsIt)
{
    CommandPeer peer("encoding3");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connection();
    set(target, "objectEncoding", integer(0));
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], "netStatus:NetConnection.Connect.Failed objectEncoding error");
    EXPECT_EQ(getText(target, "connected"), "false");
    // The transport's end tells nothing more, and the server's calls that followed are dropped.
    for (int frame = 0; frame < 30; ++frame) {
        net.rtmp.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Failed objectEncoding error", "netStatus:NetConnection.Connect.Closed"}));
}

TEST_F(RtmpConnectionTest, AmfThreeCommandsCarryTheirLeadingZero)
{
    CommandPeer peer("commands");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connection();
    std::vector<std::string> results;
    vm::VMObject* responder = make(Block::ClassId::Responder, {scriptFunction([&](int32_t, vm::Atom* argv) {
                                                                   results.push_back(textOf(argv[1]));
                                                               })->toAtom()});
    invoke(target, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
    invoke(target, "call", {str("third"), responder->toAtom(), str("text")});
    ASSERT_TRUE(serviceUntil([&] { return results.size() == 1 && holds(peer.log(), R"("transaction": 8.0)"); })) << peer.log();
    EXPECT_EQ(results[0], "answer:third");
    // Without a client the server's "close" does not close the connection either.
    EXPECT_EQ(getText(target, "connected"), "true");
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success"}));
    invoke(target, "close");
    const std::string log = peer.finish();
    EXPECT_TRUE(holds(log, R"("objectEncoding": 3.0})")) << log;
    EXPECT_TRUE(holds(log, R"("type": 17, "name": "third", "transaction": 2.0, "values": [null, "text"])")) << log;
}

} // namespace
} // namespace api::testing

namespace api::testing {
namespace {

using platform::host::testing::LoopbackNginx;

// Runs the calling thread, and the threads and processes it starts, in a network of its own
// with only loopback up, until destroyed: there every port of 127.0.0.1 is free to take.
class PrivateNetwork {
public:
    PrivateNetwork()
    {
        original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0 || ::unshare(CLONE_NEWNET) != 0)
            return;
        const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request {};
        std::strcpy(request.ifr_name, "lo");
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        entered_ = socket >= 0 && ::ioctl(socket, SIOCSIFFLAGS, &request) == 0;
        if (socket >= 0)
            ::close(socket);
    }
    ~PrivateNetwork()
    {
        if (original_ >= 0) {
            ::setns(original_, CLONE_NEWNET);
            ::close(original_);
        }
    }
    bool entered() const { return entered_; }
    // Broadcasts to 255.255.255.255 loop back on lo, as on a network with a broadcast domain.
    bool routeBroadcastsToLoopback()
    {
        const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        rtentry route {};
        auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
        destination->sin_family = AF_INET;
        destination->sin_addr.s_addr = INADDR_BROADCAST;
        auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
        mask->sin_family = AF_INET;
        mask->sin_addr.s_addr = INADDR_BROADCAST;
        route.rt_flags = RTF_UP | RTF_HOST;
        char device[] = "lo";
        route.rt_dev = device;
        const bool added = socket >= 0 && ::ioctl(socket, SIOCADDRT, &route) == 0;
        if (socket >= 0)
            ::close(socket);
        return added;
    }

private:
    int original_ = -1;
    bool entered_ = false;
};

// Test certificates of a CA of their own, made for one test and removed after it.
class Certificates {
public:
    Certificates()
    {
        std::string pattern = tests::temporaryPattern("ravelmoor-certificates");
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        made = std::system(("python3 " RAVELMOOR_MAKE_CERTIFICATES " " + folder).c_str()) == 0;
    }
    ~Certificates()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    std::string path(const char* name) const { return folder + "/" + name; }
    std::string folder;
    bool made = false;
};

class RtmpTransportTest : public RtmpConnectionTest {
protected:
    std::string rtmpUrl(const char* scheme, const char* host, uint16_t port) { return std::string(scheme) + "://" + host + ":" + std::to_string(port) + "/live"; }
    vm::VMObject* connectTo(const std::string& url, const char* proxyType = nullptr)
    {
        vm::VMObject* target = connection();
        if (proxyType)
            set(target, "proxyType", str(proxyType));
        invoke(target, "connect", {str(url.c_str())});
        return target;
    }
    std::string attempts() { return net.rtmp.connections().empty() ? std::string() : net.rtmp.connections().back()->transportAttempts(); }
    // The tunnel's HTTP client waits in real time; `caFile` names the test CA.
    void useSystemClock(const std::string& caFile = {})
    {
        platform::host::HostConfig config = platform::host::HostConfig::forTests();
        config.clock = platform::host::HostConfig::ClockKind::system;
        config.caFile = caFile;
        // One host at a time: a host going clears the current one.
        host_.reset();
        host_ = std::make_unique<platform::host::Host>(config);
        // The fixture's host installed a manual clock; the system one serves until the test ends.
        if (!manualClock_)
            manualClock_ = &platform::host::Clock::current();
        platform::host::Clock::setCurrent(nullptr);
    }
    void TearDown() override
    {
        if (manualClock_) {
            // Their transports end on the clock they started on.
            for (net::rtmp::RtmpConnection* connection : net.rtmp.connections())
                connection->command(1, nullptr, 0);
            serviceUntil([this] { return net.rtmp.endingTransports() == 0; });
            platform::host::Clock::setCurrent(manualClock_);
        }
        RtmpConnectionTest::TearDown();
    }
    // Outlive the connections, which go with the script core in TearDown.
    std::unique_ptr<platform::host::Host> host_;
    platform::host::Clock* manualClock_ = nullptr;
};

TEST_F(RtmpTransportTest, APortlessUriTriesTheOtherPortsInTurn)
{
    useSystemClock();
    // The process's one HTTP thread starts here, outside the private network, so that the
    // tunnels of later tests reach their servers.
    const uint8_t zero = 0;
    platform::deviceHttpPosts([] { return int64_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000); })()->post(
        "127.0.0.1", platform::host::testing::freeLoopbackPort(), "/", &zero, 1, false, {});
    PrivateNetwork network;
    ASSERT_TRUE(network.entered()) << "a network namespace of its own needs root";
    LoopbackNginx::Options options;
    options.port = 80;
    LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* target = connectTo("rtmp://127.0.0.1/live");
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success Connection succeeded."}));
    EXPECT_EQ(attempts(), "1935 443 80");
    invoke(target, "close");
    // Its "Closed" goes out before the next connection is watched.
    net.rtmp.service();
    nginx.stop();
    // With nothing there, a tunnel on 80 is the last try.
    seen.clear();
    connectTo("rtmp://127.0.0.1/live");
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Failed"}));
    EXPECT_EQ(attempts(), "1935 443 80 rtmpt:80");
}

TEST_F(RtmpTransportTest, AnAppOnTheContentsHostReachesItsServer)
{
    PrivateNetwork network;
    ASSERT_TRUE(network.entered()) << "a network namespace of its own needs root";
    CommandPeer peer("commands", 1935);
    ASSERT_EQ(peer.port, 1935);
    // From content served by 127.0.0.1, "rtmp:/app" is that host's app on the standard port.
    net.contentUrl = "http://127.0.0.1/room.swf";
    vm::VMObject* target = connectTo("rtmp:/app");
    EXPECT_EQ(getText(target, "uri"), "rtmp://127.0.0.1/app");
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0], "netStatus:NetConnection.Connect.Success");
    EXPECT_EQ(attempts(), "1935");
    invoke(target, "close");
    const std::string log = peer.finish();
    EXPECT_TRUE(holds(log, R"("tcUrl": "rtmp://127.0.0.1/app")")) << log;
}

TEST_F(RtmpTransportTest, APeersNarrowBandwidthSpreadsWhatIsSent)
{
    useSystemClock();
    CommandPeer peer("narrow");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* target = connectTo("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app");
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    // 3000 bytes at about 1000 a second (and no sooner than time allows) take seconds, not a moment.
    invoke(target, "call", {str("bulk"), vm::kNullObjectAtom, str(std::string(3000, 'x').c_str())});
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("event": "bulk")"); })) << peer.log();
    const std::string log = peer.log();
    const size_t at = log.find(R"("event": "bulk", "seconds": )");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GE(std::atof(log.c_str() + at + std::strlen(R"("event": "bulk", "seconds": )")), 1.0) << log;
    invoke(target, "close");
}

TEST_F(RtmpTransportTest, ThroughAConnectProxy)
{
    LoopbackNginx nginx;
    platform::host::testing::LoopbackTinyproxy proxy;
    ASSERT_TRUE(nginx.running() && proxy.running());
    net.proxyPort = proxy.port();
    vm::VMObject* target = connectTo(rtmpUrl("rtmp", "127.0.0.1", nginx.port()), "CONNECTOnly");
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success Connection succeeded."}));
    EXPECT_EQ(getText(target, "connectedProxyType"), "CONNECT");
    EXPECT_EQ(attempts(), "proxy:" + std::to_string(nginx.port()));
    EXPECT_TRUE(holds(proxy.log(), "CONNECT 127.0.0.1:" + std::to_string(nginx.port()))) << proxy.log();
    invoke(target, "close");
}

TEST_F(RtmpTransportTest, ProxiesThatRefuse)
{
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const std::string url = rtmpUrl("rtmp", "127.0.0.1", nginx.port());
    {
        // A proxy that wants a login fails the attempt without a word of its own.
        platform::host::testing::LoopbackTinyproxy proxy("user", "secret");
        ASSERT_TRUE(proxy.running());
        net.proxyPort = proxy.port();
        connectTo(url, "CONNECTOnly");
        ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
        EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Failed"}));
    }
    std::string log = tests::temporaryPattern("ravelmoor-proxy-request");
    const int file = mkstemp(log.data());
    ASSERT_NE(file, -1);
    ::close(file);
    // A proxy that answers 401; it keeps the request line it got.
    auto proxy = platform::host::testing::LoopbackSocat::serving(std::string("IFS= read -r line; printf '%s|' \"$line\" > ") + log +
                                                                 "; printf 'HTTP/1.1 401 Unauthorized\\r\\nContent-Length: 0\\r\\n\\r\\n'; sleep 1\n");
    ASSERT_TRUE(proxy->running());
    net.proxyPort = proxy->port();
    const std::string requestLine = "CONNECT 127.0.0.1:" + std::to_string(nginx.port()) + " HTTP/1.1";
    // The fixture's movie is of a version from 17 on; content before it ends the line with a space.
    ASSERT_GE(movie.swfVersion(), 17);
    for (const char* ending : {"\r|", " \r|"}) {
        seen.clear();
        connectTo(url, "CONNECTOnly");
        ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
        EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.ProxyAuthFailed", "netStatus:NetConnection.Connect.Failed"}));
        std::ifstream request(log);
        std::stringstream line;
        line << request.rdbuf();
        EXPECT_EQ(line.str(), requestLine + ending);
        const uint8_t header[] = {'F', 'W', 'S', 16, 100, 0, 0, 0};
        movie.parseData(header, int32_t(sizeof header), nullptr, false);
        ASSERT_EQ(movie.swfVersion(), 16);
    }
    std::remove(log.c_str());
}

TEST_F(RtmpTransportTest, SecureConnectionsCheckTheServersCertificate)
{
    Certificates certificates;
    ASSERT_TRUE(certificates.made);
    useSystemClock(certificates.path("ca.pem"));
    const struct {
        const char* certificate;
        const char* host;
        std::vector<std::string> statuses;
    } cases[] = {
        {"localhost", "localhost", {"netStatus:NetConnection.Connect.Success Connection succeeded."}},
        {"localhost", "127.0.0.1", {"netStatus:NetConnection.Connect.Success Connection succeeded."}},
        {"other", "localhost", {"netStatus:NetConnection.Connect.CertificatePrincipalMismatch", "netStatus:NetConnection.Connect.Failed"}},
        {"expired", "localhost", {"netStatus:NetConnection.Connect.CertificateExpired", "netStatus:NetConnection.Connect.Failed"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.certificate) + " for " + entry.host);
        LoopbackNginx::Options options;
        options.tlsCertificate = certificates.path((std::string(entry.certificate) + ".pem").c_str());
        options.tlsKey = certificates.path((std::string(entry.certificate) + ".key").c_str());
        LoopbackNginx nginx(options);
        ASSERT_TRUE(nginx.running());
        seen.clear();
        // With a proxy type that prefers it, "rtmps:" speaks TLS on the TCP stream.
        vm::VMObject* target = connectTo(rtmpUrl("rtmps", entry.host, nginx.tlsPort()), "best");
        ASSERT_TRUE(serviceUntil([&] { return seen.size() == entry.statuses.size(); }));
        EXPECT_EQ(seen, entry.statuses);
        if (getText(target, "connected") == "true") {
            EXPECT_EQ(getText(target, "usingTLS"), "true");
        }
        invoke(target, "close");
        // Its "Closed" goes out before the next case looks.
        net.rtmp.service();
    }
}

// A python3 server of this folder, given its log file first; it prints its port and ends when
// its standard input closes, at the latest on destruction.
class PythonServer {
public:
    PythonServer(const char* script, std::vector<std::string> arguments)
    {
        std::string pattern = tests::temporaryPattern("ravelmoor-rtmpt-relay");
        const int file = mkstemp(pattern.data());
        if (file == -1)
            return;
        ::close(file);
        log_ = pattern;
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0)
            return;
        if (pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return;
        }
        std::vector<std::string> words = {"python3", script, log_};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        FILE* answer = fdopen(output[0], "r");
        char line[32] = {};
        if (answer && std::fgets(line, sizeof line, answer))
            port = uint16_t(std::atoi(line));
        if (answer)
            std::fclose(answer);
    }
    ~PythonServer()
    {
        if (input_ >= 0)
            ::close(input_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!log_.empty())
            std::remove(log_.c_str());
    }
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;
    // The log's text.
    std::string log() const
    {
        std::ifstream file(log_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    struct Request {
        int64_t ms = 0;
        std::string path;
        std::string contentType;
    };
    std::vector<Request> requests() const
    {
        std::ifstream file(log_);
        std::vector<Request> list;
        Request request;
        while (file >> request.ms >> request.path) {
            std::getline(file, request.contentType);
            request.contentType.erase(0, request.contentType.find_first_not_of(' '));
            list.push_back(request);
        }
        return list;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> list;
        for (const Request& request : requests())
            list.push_back(request.path);
        return list;
    }
    uint16_t port = 0;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string log_;
};

// The tunnel server, relaying each session to an RTMP server on 127.0.0.1.
class TunnelRelay : public PythonServer {
public:
    explicit TunnelRelay(uint16_t upstream, std::vector<std::string> options = {})
        : PythonServer(RAVELMOOR_RTMPT_RELAY, withUpstream(upstream, std::move(options)))
    {
    }

private:
    static std::vector<std::string> withUpstream(uint16_t upstream, std::vector<std::string> options)
    {
        options.insert(options.begin(), std::to_string(upstream));
        return options;
    }
};

class RtmptTest : public RtmpTransportTest {
protected:
    void SetUp() override
    {
        RtmpTransportTest::SetUp();
        useSystemClock();
    }
    // The gaps between idle polls that came one after another once the connection was up.
    static std::vector<int64_t> idleGaps(const std::vector<TunnelRelay::Request>& requests, int64_t from)
    {
        std::vector<int64_t> gaps;
        const TunnelRelay::Request* previous = nullptr;
        for (const TunnelRelay::Request& request : requests) {
            const bool idle = request.path.rfind("/idle/", 0) == 0;
            if (idle && previous && request.ms >= from)
                gaps.push_back(request.ms - previous->ms);
            previous = idle ? &request : nullptr;
        }
        return gaps;
    }
    static std::string joined(const std::vector<std::string>& list)
    {
        std::string text;
        for (const std::string& item : list)
            text += item + "\n";
        return text;
    }
    static int64_t clockMs() { return int64_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000); }
};

TEST_F(RtmptTest, ConnectsThroughTheTunnelAndCloses)
{
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    TunnelRelay relay(nginx.port());
    ASSERT_GT(relay.port, 0);
    const std::string url = rtmpUrl("rtmpt", "127.0.0.1", relay.port);
    vm::VMObject* target = connectTo(url);
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success Connection succeeded."})) << joined(relay.paths()) << attempts();
    EXPECT_EQ(getText(target, "connectedProxyType"), "HTTP");
    EXPECT_EQ(getText(target, "protocol"), "rtmpt");
    EXPECT_EQ(getText(target, "usingTLS"), "false");
    invoke(target, "close");
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], "netStatus:NetConnection.Connect.Closed");
    ASSERT_TRUE(serviceUntil([&] { return !nginx.accessLog().empty(); })) << joined(relay.paths());
    EXPECT_EQ(nginx.accessLog(), "app=live tcUrl=" + url + " swfUrl=http://games.example.com/room.swf\n");
    const std::vector<TunnelRelay::Request> requests = relay.requests();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/qfv/ident2");
    EXPECT_EQ(requests[1].path, "/open/1");
    // Every request of the session is numbered from 0 on, the last one closes it.
    std::vector<int64_t> numbers;
    bool sent = false;
    for (size_t i = 2; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].contentType, "application/x-qfv");
        const std::string& path = requests[i].path;
        sent = sent || path.rfind("/send/s1/", 0) == 0;
        EXPECT_TRUE(path.rfind("/send/s1/", 0) == 0 || path.rfind("/idle/s1/", 0) == 0 || path.rfind("/close/s1/", 0) == 0) << path;
        numbers.push_back(std::stoll(path.substr(path.rfind('/') + 1)));
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(requests.back().path.rfind("/close/s1/", 0), 0u);
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int64_t(i));
}

TEST_F(RtmptTest, TheIntervalByteSetsTheNextPoll)
{
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    // 9 asks for 128 ms between polls, 1 for none.
    for (const char* interval : {"9", "1"}) {
        SCOPED_TRACE(interval);
        TunnelRelay relay(nginx.port(), {"--interval", interval});
        ASSERT_GT(relay.port, 0);
        seen.clear();
        vm::VMObject* target = connectTo(rtmpUrl("rtmpt", "127.0.0.1", relay.port));
        ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
        ASSERT_EQ(seen[0], "netStatus:NetConnection.Connect.Success Connection succeeded.");
        const std::vector<TunnelRelay::Request> before = relay.requests();
        const int64_t upAt = before.empty() ? 0 : before.back().ms;
        const int64_t until = clockMs() + 900;
        serviceUntil([&] { return clockMs() > until; });
        std::vector<int64_t> gaps = idleGaps(relay.requests(), upAt);
        ASSERT_GE(gaps.size(), 3u);
        std::sort(gaps.begin(), gaps.end());
        if (std::string(interval) == "9")
            EXPECT_GE(gaps.front(), 125);
        else
            // Below the 128 ms that 9 asks for: the server's own 20 ms wait and the client's poll step.
            EXPECT_LT(gaps[gaps.size() / 2], 125);
        invoke(target, "close");
        net.rtmp.service();
    }
}

TEST_F(RtmptTest, AnswersThatBreakTheRulesFailTheConnect)
{
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const struct {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        // An even interval byte ends the tunnel.
        {"interval 2", {"--end-after", "1"}},
        {"a session id of 32 characters", {"--session", std::string(32, 'x'), "--no-line-feed"}},
        {"a session id without its line feed", {"--session", "abc", "--no-line-feed"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TunnelRelay relay(nginx.port(), entry.options);
        ASSERT_GT(relay.port, 0);
        seen.clear();
        connectTo(rtmpUrl("rtmpt", "127.0.0.1", relay.port));
        ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
        EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Failed"}));
    }
}

TEST_F(RtmptTest, TheTunnelsSessionAndItsLimits)
{
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const auto posts = platform::deviceHttpPosts([] { return clockMs(); });
    const auto tunnel = [&] {
        return std::make_unique<net::rtmp::RtmptTunnel>([] { return uint32_t(clockMs()); }, posts, [] { return false; }, [] {});
    };
    {
        TunnelRelay relay(nginx.port(), {"--pipelined", "4", "--ident", "127.0.0.1"});
        ASSERT_GT(relay.port, 0);
        auto session = tunnel();
        // The server's own address is taken: localhost resolves to it.
        ASSERT_TRUE(session->open("localhost", relay.port, false));
        EXPECT_EQ(session->host(), "127.0.0.1");
        // Sent as "x-rtmpt-max-pipelined-requests:  4".
        EXPECT_EQ(session->pipeliningLimit(), 4);
        session->close();
        EXPECT_FALSE(session->hasSession());
        EXPECT_EQ(session->pipeliningLimit(), 1);
        const uint8_t zero = 0;
        EXPECT_EQ(session->request("/idle", &zero, 1), -1);
        EXPECT_EQ(relay.paths(), (std::vector<std::string> {"/qfv/ident2", "/open/1", "/close/s1/0"}));
    }
    {
        // An address the host name does not resolve to is not taken, and no header leaves the limit at 1.
        TunnelRelay relay(nginx.port(), {"--ident", "10.9.8.7"});
        ASSERT_GT(relay.port, 0);
        auto session = tunnel();
        ASSERT_TRUE(session->open("127.0.0.1", relay.port, false));
        EXPECT_EQ(session->host(), "127.0.0.1");
        EXPECT_EQ(session->pipeliningLimit(), 1);
    }
}

TEST_F(RtmptTest, RequestsWaitWhileTheServersLimitIsUnanswered)
{
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const auto posts = platform::deviceHttpPosts([] { return clockMs(); });
    TunnelRelay relay(nginx.port(), {"--pipelined", "2"});
    ASSERT_GT(relay.port, 0);
    net::rtmp::RtmptTunnel session([] { return uint32_t(clockMs()); }, posts, [] { return false; }, [] {});
    ASSERT_TRUE(session.open("127.0.0.1", relay.port, false));
    const auto sends = [&] {
        const std::vector<std::string> paths = relay.paths();
        return std::count_if(paths.begin(), paths.end(), [](const std::string& path) { return path.rfind("/send/", 0) == 0; });
    };
    const uint8_t c0 = 3;
    EXPECT_EQ(session.request("/send", &c0, 1), 1);
    EXPECT_EQ(session.request("/send", &c0, 1), 1);
    // Two answers are unread: the third request waits for the first to be read.
    std::thread third([&] { EXPECT_EQ(session.request("/send", &c0, 1), 1); });
    usleep(300000);
    EXPECT_EQ(sends(), 2);
    std::thread reader([&] {
        uint8_t buffer[64];
        while (session.read(buffer, sizeof buffer) >= 0) {
        }
    });
    third.join();
    EXPECT_EQ(sends(), 3);
    session.markFailed();
    reader.join();
    session.close();
}

TEST_F(RtmptTest, SecureTunnelsSkipTheIdentification)
{
    Certificates certificates;
    ASSERT_TRUE(certificates.made);
    useSystemClock(certificates.path("ca.pem"));
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    TunnelRelay relay(nginx.port(), {"--tls", certificates.path("localhost.pem"), certificates.path("localhost.key")});
    ASSERT_GT(relay.port, 0);
    // "rtmps:" without a proxy type that prefers TLS on the stream is a tunnel over HTTPS.
    vm::VMObject* target = connectTo(rtmpUrl("rtmps", "localhost", relay.port));
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success Connection succeeded."}));
    EXPECT_EQ(getText(target, "connectedProxyType"), "HTTPS");
    EXPECT_EQ(getText(target, "protocol"), "rtmps");
    EXPECT_EQ(getText(target, "usingTLS"), "true");
    EXPECT_EQ(attempts(), "rtmpt-tls:" + std::to_string(relay.port));
    invoke(target, "close");
    net.rtmp.service();
    const std::vector<std::string> paths = relay.paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0], "/open/1");
}

// The script side of a connection whose object carries proxy discovery settings.
class DiscoveringScript final : public net::ConnectionListener {
public:
    DiscoveringScript(net::ConnectionScript script, std::function<std::string(vm::Atom)> codeOf)
        : script_(std::move(script)), codeOf_(std::move(codeOf))
    {
    }
    net::ConnectionScript connectionScript() override { return script_; }
    void status(const std::string& code, const std::string&, const std::string&) override { statuses.push_back(code); }
    void statusInfo(vm::Atom info) override { statuses.push_back(codeOf_(info)); }
    bool serverCall(const std::string&, const vm::Atom*, int32_t, vm::Atom&) override { return false; }
    bool respond(vm::Atom, bool, vm::Atom) override { return false; }
    void sharedObjectMessage(int32_t, const uint8_t*, size_t) override {}
    void connectionClosed() override {}
    void routeTaken(const std::string& ip, int32_t port, const std::vector<std::pair<std::string, std::string>>& pairs) override
    {
        route = ip + ":" + std::to_string(port);
        for (const auto& [name, value] : pairs)
            route += ";" + name + "=" + value;
    }
    std::vector<std::string> statuses;
    std::string route;

private:
    net::ConnectionScript script_;
    std::function<std::string(vm::Atom)> codeOf_;
};

// A tunnel's requests carry the connection object's content type.
TEST_F(RtmptTest, TheTunnelPostsTheConnectionsContentType)
{
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    TunnelRelay relay(nginx.port());
    ASSERT_GT(relay.port, 0);
    net::ConnectionScript script {toplevel, 3, "http://games.example.com/room.swf", 19};
    script.contentType = "application/x-room";
    DiscoveringScript side(script, [this](vm::Atom info) { return getText(static_cast<vm::VMObject*>(vm::atomPointer(info)), "code"); });
    std::unique_ptr<net::ConnectionPeer> peer = net.rtmp.createPeer(side);
    const std::string url = rtmpUrl("rtmpt", "127.0.0.1", relay.port);
    peer->connect(&url, nullptr, 0);
    ASSERT_TRUE(serviceUntil([&] { return !side.statuses.empty(); })) << joined(relay.paths());
    EXPECT_EQ(side.statuses, (std::vector<std::string> {"NetConnection.Connect.Success"}));
    peer.reset();
    const std::vector<TunnelRelay::Request> requests = relay.requests();
    ASSERT_GE(requests.size(), 3u);
    for (const TunnelRelay::Request& request : requests)
        EXPECT_EQ(request.contentType, "application/x-room") << request.path;
}

TEST_F(RtmpTransportTest, AClosedConnectionDoesNotWaitForItsTransport)
{
    PrivateNetwork network;
    ASSERT_TRUE(network.entered()) << "a network namespace of its own needs root";
    ASSERT_TRUE(network.routeBroadcastsToLoopback());
    // The connect thread waits two seconds for proxy answers that never come.
    net::ConnectionScript script {toplevel, 3, "http://games.example.com/room.swf", 19};
    script.discoveryZone = 1;
    script.discoveryWaitMs = 2000;
    DiscoveringScript side(script, [](vm::Atom) { return std::string(); });
    std::unique_ptr<net::ConnectionPeer> peer = net.rtmp.createPeer(side);
    const std::string url = "rtmp://10.20.30.40/live";
    peer->connect(&url, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer->command(1, nullptr, 0);
    // The close returned while the transport's thread still waits; the frames go on meanwhile.
    EXPECT_EQ(net.rtmp.endingTransports(), 1u);
    net.rtmp.service();
    EXPECT_EQ(net.rtmp.endingTransports(), 1u);
    ASSERT_TRUE(serviceUntil([&] { return net.rtmp.endingTransports() == 0; }));
    EXPECT_TRUE(side.statuses.empty());
}

TEST_F(RtmpTransportTest, ExitWaitsABoundedTimeForATransportThatHangs)
{
    PrivateNetwork network;
    ASSERT_TRUE(network.entered()) << "a network namespace of its own needs root";
    ASSERT_TRUE(network.routeBroadcastsToLoopback());
    // The connect thread sleeps six seconds waiting for proxy answers, deaf to the close.
    net::ConnectionScript script {toplevel, 3, "http://games.example.com/room.swf", 19};
    script.discoveryZone = 1;
    script.discoveryWaitMs = 6000;
    DiscoveringScript side(script, [](vm::Atom) { return std::string(); });
    auto engine = std::make_unique<net::rtmp::RtmpConnectionEngine>([] { return uint32_t(0); }, "IOS 19,0,0,169");
    std::unique_ptr<net::ConnectionPeer> peer = engine->createPeer(side);
    const std::string url = "rtmp://10.20.30.40/live";
    peer->connect(&url, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::host::Clock& clock = platform::host::Clock::current();
    const uint64_t start = clock.monotonicNanoseconds();
    engine.reset();
    const int64_t waited = int64_t((clock.monotonicNanoseconds() - start) / 1000000);
    EXPECT_GE(waited, net::rtmp::RtmpConnectionEngine::kShutdownWaitMs - 20);
    EXPECT_LT(waited, net::rtmp::RtmpConnectionEngine::kShutdownWaitMs + 1000);
    // The connection outlives its engine: it connects no more and goes without reaching it.
    EXPECT_EQ(peer->connect(&url, nullptr, 0), net::ConnectionPeer::ConnectAnswer::kRefused);
    peer.reset();
    EXPECT_TRUE(side.statuses.empty());
}

TEST_F(RtmpTransportTest, ProxyDiscoveryFindsTheRouteOfTheSmallestAffinity)
{
    PrivateNetwork network;
    ASSERT_TRUE(network.entered()) << "a network namespace of its own needs root";
    ASSERT_TRUE(network.routeBroadcastsToLoopback());
    LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const uint16_t closed = platform::host::testing::freeLoopbackPort();
    std::string log = tests::temporaryPattern("ravelmoor-discovery");
    const int file = mkstemp(log.data());
    ASSERT_NE(file, -1);
    ::close(file);
    // scapy's answers, on the standard port: three routes, the one of affinity 2 to nginx.
    const std::string answers = " 'proxyinfo=127.0.0.1:" + std::to_string(closed) + ";affinity=5' 'proxyinfo=127.0.0.1:" +
                                std::to_string(nginx.port()) + ";affinity=2;region=test' 'proxyinfo=127.0.0.1:" + std::to_string(closed) +
                                ";affinity=9'";
    FILE* responder = popen(("/usr/bin/python3 " RAVELMOOR_DHCP_ORACLE " serve 67 " + std::string(log) + answers).c_str(), "r");
    ASSERT_TRUE(responder);
    char line[16] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, responder));
    net::ConnectionScript script {toplevel, 3, "http://games.example.com/room.swf", 19};
    script.discoveryZone = 1;
    script.discoveryWaitMs = 300;
    const auto codeOf = [this](vm::Atom info) { return getText(static_cast<vm::VMObject*>(vm::atomPointer(info)), "code"); };
    DiscoveringScript side(script, codeOf);
    std::unique_ptr<net::ConnectionPeer> peer = net.rtmp.createPeer(side);
    // An address no route of this network reaches: only the discovered route can.
    const std::string url = "rtmp://10.20.30.40/live";
    peer->connect(&url, nullptr, 0);
    ASSERT_TRUE(serviceUntil([&] { return !side.statuses.empty(); }));
    EXPECT_EQ(side.statuses, (std::vector<std::string> {"NetConnection.Connect.Success"}));
    EXPECT_EQ(attempts(), "route:127.0.0.1 " + std::to_string(nginx.port()));
    EXPECT_EQ(side.route, "127.0.0.1:" + std::to_string(nginx.port()) + ";region=test");
    peer->command(1, nullptr, 0);
    pclose(responder);
    std::ifstream written(log);
    std::stringstream text;
    text << written.rdbuf();
    std::remove(log.c_str());
    // The request names the target; the answering host hears nothing back.
    EXPECT_NE(text.str().find("request tag=qladreq;timestamp="), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(";zone=1;uri=rtmp://10.20.30.40/live\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("nothing back"), std::string::npos) << text.str();
    ASSERT_TRUE(serviceUntil([&] { return !nginx.accessLog().empty(); }));
    EXPECT_EQ(nginx.accessLog(), "app=live tcUrl=" + url + " swfUrl=http://games.example.com/room.swf\n");

    // Without an answer, a connection that may only take a route fails at once.
    script.discoveryOnly = true;
    script.discoveryWaitMs = 50;
    DiscoveringScript onlyRoutes(script, codeOf);
    peer = net.rtmp.createPeer(onlyRoutes);
    peer->connect(&url, nullptr, 0);
    ASSERT_TRUE(serviceUntil([&] { return !onlyRoutes.statuses.empty(); }));
    EXPECT_EQ(onlyRoutes.statuses, (std::vector<std::string> {"NetConnection.Connect.Failed"}));
    EXPECT_EQ(attempts(), "");
}

class RemotingTest : public RtmptTest {
protected:
    // A responder that records "result:<value>" or "status:<code>".
    vm::VMObject* recordingResponder(std::vector<std::string>& answers)
    {
        vm::VMObject* onResult = scriptFunction([this, &answers](int32_t, vm::Atom* argv) { answers.push_back("result:" + textOf(argv[1])); });
        vm::VMObject* onStatus = scriptFunction([this, &answers](int32_t, vm::Atom* argv) {
            answers.push_back("status:" + getText(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "code"));
        });
        return make(Block::ClassId::Responder, {onResult->toAtom(), onStatus->toAtom()});
    }
    std::string gatewayUrl(const PythonServer& gateway) { return "http://127.0.0.1:" + std::to_string(gateway.port) + "/gateway"; }
};

TEST_F(RemotingTest, AFramesCallsLeaveInOnePostAndTheirAnswersReachTheirResponders)
{
    PythonServer gateway(RAVELMOOR_AMF_GATEWAY, {"results"});
    ASSERT_GT(gateway.port, 0);
    vm::VMObject* target = connection();
    set(target, "objectEncoding", integer(0));
    invoke(target, "connect", {str(gatewayUrl(gateway).c_str())});
    // A header added twice, in another case, goes once with the second value; one set to null goes.
    invoke(target, "addHeader", {str("Credentials"), vm::kFalseAtom, str("first")});
    invoke(target, "addHeader", {str("credentials"), vm::kTrueAtom, str("second")});
    invoke(target, "addHeader", {str("Dropped"), vm::kFalseAtom, str("x")});
    invoke(target, "addHeader", {str("dropped")});
    std::vector<std::string> answers;
    vm::VMObject* responder = recordingResponder(answers);
    invoke(target, "call", {str("rooms.list"), responder->toAtom(), integer(1), str("two")});
    invoke(target, "call", {str("rooms.open"), responder->toAtom()});
    invoke(target, "call", {str("rooms.log"), vm::kNullObjectAtom, str("note")});
    ASSERT_TRUE(serviceUntil([&] { return answers.size() == 2; })) << gateway.log();
    EXPECT_EQ(answers, (std::vector<std::string> {"result:answer:rooms.list", "result:answer:rooms.open"}));
    // No status: a gateway is not connected to.
    EXPECT_TRUE(seen.empty());
    const std::string log = gateway.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(holds(log, R"("path": "/gateway", "type": "application/x-amf", "version": 0)")) << log;
    EXPECT_TRUE(holds(log, R"("headers": [["credentials", 1, "second"]])")) << log;
    EXPECT_TRUE(holds(log, R"("bodies": [["rooms.list", "/1", [1.0, "two"]], ["rooms.open", "/2", []], ["rooms.log", "/", ["note"]]])"))
        << log;
    // No call, no request.
    for (int frame = 0; frame < 5; ++frame)
        net.rtmp.service();
    EXPECT_EQ(gateway.log(), log);
}

TEST_F(RemotingTest, AnswersThatAreNotForTheCallsReachNoResponder)
{
    const struct {
        const char* mode;
        std::vector<std::string> answers;
        std::vector<std::string> statuses;
    } cases[] = {
        {"status", {"status:Gateway.Refused"}, {}},
        // A version the connection does not speak is reported and nothing is dispatched.
        {"version3", {}, {"netStatus:NetConnection.Call.BadVersion"}},
        // An answer of 6 bytes is no answer.
        {"short", {}, {}},
        // One too large to be read whole fails the call.
        {"huge", {}, {"netStatus:NetConnection.Call.Failed"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.mode);
        PythonServer gateway(RAVELMOOR_AMF_GATEWAY, {entry.mode});
        ASSERT_GT(gateway.port, 0);
        seen.clear();
        vm::VMObject* target = connection();
        set(target, "objectEncoding", integer(0));
        invoke(target, "connect", {str(gatewayUrl(gateway).c_str())});
        std::vector<std::string> answers;
        invoke(target, "call", {str("rooms.list"), recordingResponder(answers)->toAtom()});
        ASSERT_TRUE(serviceUntil([&] {
            return !net.rtmp.connections().empty() && net.rtmp.connections().back()->remotingRequestsOutstanding() == 0 && !gateway.log().empty();
        }));
        net.rtmp.service();
        EXPECT_EQ(answers, entry.answers);
        EXPECT_EQ(seen, entry.statuses);
        invoke(target, "close");
    }
}

TEST_F(RemotingTest, AGatewayThatIsNotThereFailsTheCall)
{
    vm::VMObject* target = connection();
    const RefusingPort refusing;
    ASSERT_NE(refusing.port, 0);
    invoke(target, "connect", {str(("http://127.0.0.1:" + std::to_string(refusing.port) + "/gateway").c_str())});
    invoke(target, "call", {str("rooms.list"), vm::kNullObjectAtom});
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Call.Failed"}));
}

// First-generation NetConnections reach the same servers through the connection core: the legacy
// runtime of the test's player makes them, the connection object is its own client.
class FirstGenerationConnectionTest : public RtmpConnectionTest {
protected:
    void SetUp() override
    {
        RtmpConnectionTest::SetUp();
        const uint8_t header[8] = {'F', 'W', 'S', 10, 0xff, 0, 0, 0};
        movie.pushData(header, 8, true);
        player->levels = &movie;
        player->systemServices = &net;
        player->adoptQvmCore(core);
        current = this;
    }
    void TearDown() override
    {
        current = nullptr;
        net.rtmp.shutdownAll();
        leaveMovieCode();
        player->adoptQvmCore(nullptr);
        player->systemServices = nullptr;
        player->levels = nullptr;
        core = nullptr;
        RtmpConnectionTest::TearDown();
    }

    using Body = std::function<legacy::ScriptAtom(legacy::LegacyNativeCall&)>;
    player::LegacyRuntime& runtime() { return player->movieContent().legacyRuntime(); }
    legacy::ScriptAtom text(const std::string& value) { return runtime().string(value.c_str()); }
    legacy::ScriptObject* function(Body body)
    {
        bodies.push_back(std::move(body));
        legacy::ScriptObject* made = runtime().newScriptObject();
        made->makeNativeFunction(&trampoline, int32_t(bodies.size() - 1));
        return made;
    }
    // A status handler that writes down "name:code description" of the info it gets.
    legacy::ScriptObject* statusRecorder(const std::string& name)
    {
        return function([this, name](legacy::LegacyNativeCall& call) {
            std::string line = name + ":";
            if (legacy::ScriptObject* info = call.argumentCount ? legacy::LegacyContext::asObject(call.arguments[0]) : nullptr) {
                legacy::ScriptAtom code;
                legacy::ScriptAtom description;
                runtime().getMemberByName(info, "code", code);
                line += runtime().toText(code);
                if (runtime().getMemberByName(info, "description", description))
                    line += " " + runtime().toText(description);
            }
            seen.push_back(line);
            return legacy::ScriptAtom::undefined();
        });
    }
    // A NetConnection as content makes one, with the class's methods and a recording onStatus.
    legacy::ScriptObject* legacyConnection()
    {
        legacy::ScriptAtom constructor;
        legacy::ScriptAtom prototype;
        EXPECT_TRUE(runtime().getMemberByName(runtime().getGlobalObject(), "NetConnection", constructor));
        EXPECT_TRUE(runtime().getMemberByName(legacy::LegacyContext::asObject(constructor), "prototype", prototype));
        legacy::ScriptObject* connection = runtime().newPlainObject();
        runtime().callLegacyFunction(connection, nullptr, legacy::ScriptAtom::undefined(), 0, true, legacy::LegacyContext::asObject(constructor));
        runtime().pop();
        for (const char* method : {"connect", "close", "call", "protocol", "usingTLS", "connectedProxyType"}) {
            legacy::ScriptAtom native;
            runtime().getMemberByName(legacy::LegacyContext::asObject(prototype), method, native);
            connection->setMemberByName(method, native, 1);
        }
        connection->setMemberByName("onStatus", player::LegacyRuntime::objectValue(statusRecorder("onStatus")), 1);
        held.emplace_back(connection);
        return connection;
    }
    legacy::ScriptAtom call(legacy::ScriptObject* self, const char* method, std::initializer_list<legacy::ScriptAtom> arguments)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime().push(*argument);
        runtime().callMethodByName(self, method, int(arguments.size()));
        return runtime().pop();
    }
    std::string member(legacy::ScriptObject* object, const char* name)
    {
        legacy::ScriptAtom value;
        return runtime().getMemberByName(object, name, value) ? runtime().toText(value) : "absent";
    }
    // The frames' service: the frame's flush of the first-generation connections, then the core's.
    bool serviceUntil(const std::function<bool()>& done)
    {
        return pollUntil(
            [&] {
                runtime().flushRemoting();
                net.rtmp.service();
            },
            done);
    }

    static void trampoline(legacy::LegacyNativeCall& call) { call.result = current->bodies[size_t(call.word)](call); }
    static FirstGenerationConnectionTest* current;
    std::vector<Body> bodies;
    std::vector<legacy::HeldScriptObject> held;
};

FirstGenerationConnectionTest* FirstGenerationConnectionTest::current = nullptr;

TEST_F(FirstGenerationConnectionTest, ConnectsToNginxAndCloses)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    legacy::ScriptObject* target = legacyConnection();
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    EXPECT_EQ(call(target, "connect", {text(url)}), legacy::ScriptAtom::makeBool(true));
    EXPECT_EQ(member(target, "uri"), url);
    EXPECT_EQ(member(target, "isConnected"), "false");
    EXPECT_EQ(call(target, "protocol", {}), legacy::ScriptAtom::undefined()) << "not connected yet";
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:NetConnection.Connect.Success Connection succeeded."}));
    EXPECT_EQ(member(target, "isConnected"), "true");
    EXPECT_EQ(runtime().toText(call(target, "protocol", {})), "rtmp");
    EXPECT_EQ(runtime().toText(call(target, "connectedProxyType", {})), "none");
    EXPECT_EQ(call(target, "usingTLS", {}), legacy::ScriptAtom::makeBool(false));
    call(target, "close", {});
    EXPECT_EQ(member(target, "uri"), "absent");
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], "onStatus:NetConnection.Connect.Closed");
    EXPECT_EQ(member(target, "isConnected"), "false");
    EXPECT_EQ(sessionLog(nginx), "app=live tcUrl=" + url + " swfUrl=http://games.example.com/room.swf\n");
}

TEST_F(FirstGenerationConnectionTest, CallsResultsAndTheServersCalls)
{
    CommandPeer peer("commands");
    ASSERT_GT(peer.port, 0);
    legacy::ScriptObject* target = legacyConnection();
    std::vector<std::string> results;
    legacy::ScriptObject* responder = runtime().newPlainObject();
    responder->setMemberByName("onResult", player::LegacyRuntime::objectValue(function([&](legacy::LegacyNativeCall& call) {
                                                 results.push_back(runtime().toText(call.arguments[0]));
                                                 return legacy::ScriptAtom::undefined();
                                             })));
    // The connection is its own client: its methods answer the server, its commands never do.
    target->setMemberByName("greet", player::LegacyRuntime::objectValue(function([&](legacy::LegacyNativeCall& call) {
                                         return text("hi " + runtime().toText(call.arguments[0]));
                                     })));
    net.contentUrl = "http://127.0.0.1/room.swf";
    call(target, "connect", {text("rtmp::" + std::to_string(peer.port) + "/app"), text("extra")});
    EXPECT_EQ(member(target, "uri"), "rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app");
    // Both calls are made before the connect reply.
    call(target, "call", {text("first"), player::LegacyRuntime::objectValue(responder), runtime().number(1)});
    call(target, "call", {text("second"), legacy::ScriptAtom::null()});
    ASSERT_TRUE(serviceUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results, (std::vector<std::string> {"answer:first"}));
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:NetConnection.Connect.Success"}));
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("transaction": 8.0)"); })) << peer.log();
    EXPECT_EQ(member(target, "isConnected"), "true") << "the server's close reached no command";
    call(target, "close", {});
    const std::string log = peer.finish();
    // AMF0 throughout, and the connect names no object encoding.
    EXPECT_TRUE(holds(log, R"("type": 20, "name": "connect", "transaction": 1.0)")) << log;
    EXPECT_TRUE(holds(log, R"x("videoFunction": 1.0, "pageUrl": "(undefined)"}, "extra"])x")) << log;
    EXPECT_FALSE(holds(log, "objectEncoding")) << log;
    EXPECT_TRUE(holds(log, R"("name": "first", "transaction": 2.0, "values": [null, 1.0], "afterReply": true)")) << log;
    EXPECT_TRUE(holds(log, R"("name": "second", "transaction": 0.0, "values": [null], "afterReply": true)")) << log;
    EXPECT_TRUE(holds(log, R"("name": "_error", "transaction": 5.0, "values": [null, {"code": "NetConnection.Call.Failed", "level": "error"}])"))
        << log;
    EXPECT_TRUE(holds(log, R"("name": "_result", "transaction": 6.0, "values": [null, "hi hello"])")) << log;
    for (const char* id : {"7.0", "8.0"})
        EXPECT_TRUE(holds(log, std::string(R"("name": "_error", "transaction": )") + id +
                                   R"(, "values": [null, {"code": "NetConnection.Call.Failed", "level": "error"}])"))
            << log;
}

TEST_F(FirstGenerationConnectionTest, TheServerReachesOnlyTheConnectionsOwnMethodsByPlainName)
{
    // The peer calls greet 5, missing 6, /greet 7, call 8, play 9, PUBLISH 10, appendBytesAction 11,
    // fail 12 and Close 13, each with "hello".
    CommandPeer peer("servercalls");
    ASSERT_GT(peer.port, 0);
    legacy::ScriptObject* target = legacyConnection();
    std::vector<std::string> calls;
    target->setMemberByName("greet", player::LegacyRuntime::objectValue(function([&](legacy::LegacyNativeCall& call) {
                                         calls.push_back("greet " + runtime().toText(call.arguments[0]));
                                         return runtime().number(9);
                                     })));
    for (const char* reserved : {"play", "publish", "appendBytesAction"})
        target->setMemberByName(reserved, player::LegacyRuntime::objectValue(function([&calls, reserved](legacy::LegacyNativeCall&) {
                                              calls.push_back(reserved);
                                              return legacy::ScriptAtom::undefined();
                                          })));
    call(target, "connect", {text("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app")});
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("transaction": 13.0)"); })) << peer.log();
    EXPECT_EQ(calls, (std::vector<std::string> {"greet hello"}));
    EXPECT_EQ(member(target, "isConnected"), "true");
    call(target, "close", {});
    const std::string log = peer.finish();
    EXPECT_TRUE(holds(log, R"("name": "_result", "transaction": 5.0, "values": [null, 9.0])")) << log;
    for (int id = 6; id <= 13; ++id)
        EXPECT_TRUE(holds(log, R"("name": "_error", "transaction": )" + std::to_string(id) +
                                   R"(.0, "values": [null, {"code": "NetConnection.Call.Failed", "level": "error"}])"))
            << id << log;
}

TEST_F(FirstGenerationConnectionTest, NullSucceedsAndFailuresReachSystemToo)
{
    legacy::ScriptAtom system;
    ASSERT_TRUE(runtime().getMemberByName(runtime().getGlobalObject(), "System", system));
    legacy::LegacyContext::asObject(system)->setMemberByName("onStatus", player::LegacyRuntime::objectValue(statusRecorder("System")));
    legacy::ScriptObject* target = legacyConnection();
    EXPECT_EQ(call(target, "connect", {}), legacy::ScriptAtom::undefined());
    EXPECT_EQ(call(target, "connect", {legacy::ScriptAtom::null()}), legacy::ScriptAtom::makeBool(true));
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:NetConnection.Connect.Success"}));
    EXPECT_EQ(member(target, "isConnected"), "true");
    // Nor does a peer-to-peer connection to no server need one.
    seen.clear();
    EXPECT_EQ(call(target, "connect", {text("rtmfp:")}), legacy::ScriptAtom::makeBool(true));
    ASSERT_TRUE(serviceUntil([&] { return seen.size() >= 2; })) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:NetConnection.Connect.Closed", "onStatus:NetConnection.Connect.Success"}));
    EXPECT_EQ(runtime().toText(call(target, "protocol", {})), "rtmfp");
    // A relative server URL cannot be made whole: refused at once, also to System.
    seen.clear();
    EXPECT_EQ(call(target, "connect", {text("rtmp:live")}), legacy::ScriptAtom::makeBool(false));
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:NetConnection.Connect.Failed", "System:NetConnection.Connect.Failed"}));
    // A server that is not there fails later, the same way.
    seen.clear();
    const RefusingPort refusing;
    ASSERT_NE(refusing.port, 0);
    EXPECT_EQ(call(target, "connect", {text("rtmp://127.0.0.1:" + std::to_string(refusing.port) + "/app")}), legacy::ScriptAtom::makeBool(true));
    // The connection without a server ends first.
    ASSERT_TRUE(serviceUntil([&] { return seen.size() >= 3; })) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:NetConnection.Connect.Closed", "onStatus:NetConnection.Connect.Failed",
                                               "System:NetConnection.Connect.Failed"}));
    EXPECT_EQ(member(target, "isConnected"), "false");
}

} // namespace
} // namespace api::testing
