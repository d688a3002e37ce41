#include "tests/api/natives/net/NetClassesFixture.h"

#include "api/natives/net/NetConnectionUrl.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Answer = net::ConnectionPeer::ConnectAnswer;

class NetConnectionTest : public NetClassesTest {
protected:
    vm::VMObject* connection() { return make(Block::ClassId::NetConnection); }
    // The error of a connect as "id" (the number in the message) and whether the class matches.
    std::string connectError(vm::VMObject* target, vm::Atom url)
    {
        const std::string error = errorOf([&] { invoke(target, "connect", {url}); });
        const size_t mark = error.find('#');
        return mark == std::string::npos ? error : error.substr(mark + 1, 4);
    }
    std::vector<std::string> argumentTexts(const net::fakes::RecordingConnectionEngine::Command& command)
    {
        std::vector<std::string> texts;
        for (vm::Atom value : command.arguments)
            texts.push_back(textOf(value));
        return texts;
    }
};

TEST_F(NetConnectionTest, ConnectChecksTheURLBeforeTheEngineSeesIt)
{
    vm::VMObject* target = connection();
    EXPECT_EQ(connectError(target, str("ASFUNCTION:x")), "2157");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_NE(messageOf([&] { invoke(target, "connect", {str("ASFUNCTION:x")}); }).find("Rejecting URL ASFUNCTION:x because"),
              std::string::npos);
    EXPECT_EQ(connectError(target, str("rtmp:app")), "2004");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_TRUE(connections.commands.empty());
    net.schemeCode = 3;
    EXPECT_NE(connectError(target, str("rtmp://media.example.com/app")), "");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_TRUE(connections.commands.empty());
    net.schemeCode = 1;
    for (const char* url : {"rtmfp:", "RTMFP:", "rtmp://media.example.com/app", "RTMPS://media.example.com/app"})
        EXPECT_EQ(connectError(target, str(url)), "") << url;
    ASSERT_EQ(connections.commands.size(), 4u);
    EXPECT_EQ(connections.commands[0].method, 300);
    EXPECT_EQ(connections.commands[0].url, "rtmfp:");
    EXPECT_EQ(connections.commands[2].url, "rtmp://media.example.com/app");
    EXPECT_EQ(getText(target, "uri"), "rtmps://media.example.com/app");
}

TEST(NetConnectionUrlTest, AUrlIsMadeWholeAgainstTheContentsUrl)
{
    const char* const kRemote = "http://user@media.example.com:8080/games/room.swf";
    const char* const kLocal = "file:///home/player/room.swf";
    const struct {
        const char* url;
        const char* content;
        const char* whole; // null: not usable
    } kCases[] = {
        {"RTMP://host/app", kRemote, "rtmp://host/app"},
        {"rtmp:/app", kRemote, "rtmp://media.example.com/app"},
        {"rtmp::1935/app", kRemote, "rtmp://media.example.com:1935/app"},
        {"rtmp:/app", kLocal, "rtmp://localhost/app"},
        {"rtmp:/app", "http://[::1]:8080/room.swf", "rtmp://[::1]/app"},
        {"gateway.php", kRemote, "http://user@media.example.com:8080/games/gateway.php"},
        {"gateway.php", kLocal, nullptr},
        {"rtmp:app", kRemote, nullptr},
        {"rtmp::1935", kRemote, nullptr},
        {"https:", kRemote, nullptr},
    };
    for (const auto& c : kCases) {
        const std::optional<std::string> whole = NetConnectionUrl::normalise(c.url, c.content);
        EXPECT_EQ(whole.value_or("(none)"), c.whole ? c.whole : "(none)") << c.url << " from " << c.content;
    }
}

TEST_F(NetConnectionTest, ConnectAnswersOfTheEngine)
{
    vm::VMObject* target = connection();
    invoke(target, "connect", {vm::kNullStringAtom, integer(7)});
    ASSERT_EQ(connections.commands.size(), 1u);
    EXPECT_FALSE(connections.commands[0].url.has_value());
    EXPECT_EQ(argumentTexts(connections.commands[0]), (std::vector<std::string> {"7"}));
    connections.connectAnswer = Answer::kRefused;
    const std::string refused = errorOf([&] { invoke(target, "connect", {vm::kNullStringAtom}); });
    EXPECT_NE(refused.find("2129"), std::string::npos);
    EXPECT_EQ(messageOf([&] { invoke(target, "connect", {vm::kNullStringAtom}); }), "Error #2129: Connection to null failed.");
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
    connections.connectAnswer = Answer::kInsideStatusDispatch;
    EXPECT_EQ(connectError(target, vm::kNullStringAtom), "2132");
}

TEST_F(NetConnectionTest, WithoutAnEngineThePeerIsMissing)
{
    net.withConnections = false;
    vm::VMObject* target = connection();
    EXPECT_EQ(connectError(target, vm::kNullStringAtom), "2158");
    EXPECT_NE(errorOf([&] { get(target, "connected"); }).find("2158"), std::string::npos);
    EXPECT_EQ(errorOf([&] { invoke(target, "close"); }), "");
}

TEST_F(NetConnectionTest, ObjectEncodingAcceptsZeroOrThreeAndOnlyWhileUnconnected)
{
    vm::VMObject* target = connection();
    EXPECT_EQ(getText(target, "objectEncoding"), "3");
    set(target, "objectEncoding", integer(0));
    EXPECT_EQ(getText(target, "objectEncoding"), "0");
    EXPECT_NE(errorOf([&] { set(target, "objectEncoding", integer(1)); }).find("2008"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    invoke(target, "connect", {vm::kNullStringAtom});
    connections.peer()->connected = true;
    EXPECT_NE(errorOf([&] { set(target, "objectEncoding", integer(1)); }).find("2008"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(target, "objectEncoding", integer(3)); }).find("1074"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(target, "objectEncoding", integer(0)); }).find("1074"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassReferenceError));
    // A new connection starts with the class's default.
    set(classObject(Block::ClassId::NetConnection), "defaultObjectEncoding", integer(0));
    EXPECT_EQ(getText(connection(), "objectEncoding"), "0");
}

TEST_F(NetConnectionTest, CommandsReachTheEngineNumbered)
{
    vm::VMObject* target = connection();
    vm::VMObject* responder = make(Block::ClassId::Responder, {scriptFunction([](int32_t, vm::Atom*) {})->toAtom()});
    invoke(target, "call", {str("f"), responder->toAtom(), integer(1)});
    invoke(target, "call", {str("g"), vm::kNullObjectAtom});
    invoke(target, "addHeader", {str("credentials")});
    invoke(target, "close");
    ASSERT_EQ(connections.commands.size(), 4u);
    EXPECT_EQ(connections.commands[0].nativeClass, 2100);
    EXPECT_EQ(connections.commands[0].method, 2);
    ASSERT_EQ(connections.commands[0].arguments.size(), 3u);
    EXPECT_EQ(connections.commands[0].arguments[1], responder->toAtom());
    EXPECT_EQ(argumentTexts(connections.commands[0])[0], "f");
    EXPECT_EQ(argumentTexts(connections.commands[0])[2], "1");
    EXPECT_EQ(argumentTexts(connections.commands[1]), (std::vector<std::string> {"g", "null"}));
    EXPECT_EQ(connections.commands[2].method, 3);
    EXPECT_EQ(argumentTexts(connections.commands[2]), (std::vector<std::string> {"credentials", "false", "null"}));
    EXPECT_EQ(connections.commands[3].method, 1);
    EXPECT_TRUE(connections.commands[3].arguments.empty());
}

TEST_F(NetConnectionTest, ResultsReachTheResponderOnce)
{
    vm::VMObject* target = connection();
    std::vector<std::string> results;
    vm::VMObject* onResult = scriptFunction([&](int32_t, vm::Atom* argv) { results.push_back("result " + textOf(argv[1])); });
    vm::VMObject* onStatus = scriptFunction([&](int32_t, vm::Atom* argv) { results.push_back("status " + textOf(argv[1])); });
    vm::VMObject* responder = make(Block::ClassId::Responder, {onResult->toAtom(), onStatus->toAtom()});
    invoke(target, "call", {str("f"), responder->toAtom()});
    invoke(target, "call", {str("g"), responder->toAtom()});
    net::ConnectionListener& listener = connections.peer()->listener();
    listener.respond(responder->toAtom(), false, integer(42));
    listener.respond(responder->toAtom(), true, str("failed"));
    // Both calls are answered: a third answer has no call left.
    listener.respond(responder->toAtom(), false, integer(43));
    EXPECT_EQ(results, (std::vector<std::string> {"result 42", "status failed"}));
}

TEST_F(NetConnectionTest, ServerCallsReachOnlyAnExplicitClient)
{
    vm::VMObject* target = connection();
    listen(target, {"netStatus"}, [&](vm::VMObject* event) { return textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code")); });
    net::ConnectionListener& listener = connections.peer()->listener();
    // Without a client the server reaches none of the connection's methods, close neither.
    vm::Atom result = vm::kUndefinedAtom;
    EXPECT_FALSE(listener.serverCall("connect", nullptr, 0, result));
    EXPECT_FALSE(listener.serverCall("call", nullptr, 0, result));
    EXPECT_FALSE(listener.serverCall("Close", nullptr, 0, result));
    EXPECT_TRUE(connections.commands.empty());

    EXPECT_NE(errorOf([&] { set(target, "client", vm::kNullObjectAtom); }).find("2004"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    EXPECT_EQ(get(target, "client"), target->toAtom());
    std::vector<std::string> calls;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "greet", answeringFunction([&](int32_t argc, vm::Atom* argv) {
                             calls.push_back(std::to_string(argc) + " " + textOf(argv[1]));
                             return integer(9);
                         })->toAtom());
    set(target, "client", client->toAtom());
    EXPECT_EQ(get(target, "client"), client->toAtom());
    const vm::Atom arguments[] = {str("hello")};
    EXPECT_TRUE(listener.serverCall("greet", arguments, 1, result));
    EXPECT_EQ(textOf(result), "9");
    EXPECT_FALSE(listener.serverCall("missing", arguments, 1, result));
    EXPECT_FALSE(listener.serverCall("/greet", arguments, 1, result)) << "no path reaches a method";
    // The names of stream and connection methods reach no client method, whatever their case.
    for (const char* reserved : {"close", "Send", "call", "play", "PUBLISH", "onStatus", "appendBytesAction"}) {
        set(client, reserved, answeringFunction([&, reserved](int32_t, vm::Atom*) {
                                  calls.push_back(reserved);
                                  return integer(1);
                              })->toAtom());
        EXPECT_FALSE(listener.serverCall(reserved, nullptr, 0, result)) << reserved;
    }
    EXPECT_EQ(calls, (std::vector<std::string> {"1 hello"}));

    // A callback that throws reaches nobody's catch: the connection reports it once, as an asyncError.
    set(client, "fail", scriptFunction([&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); })->toAtom());
    listen(target, {"asyncError"}, [&](vm::VMObject* event) {
        return textOf(get(event, "text")) + " | " + textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "error"))), "errorID"));
    });
    EXPECT_FALSE(listener.serverCall("fail", nullptr, 0, result));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("Error #2095"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("| 1034"), std::string::npos) << seen[0];
    EXPECT_TRUE(connections.commands.empty()) << "a failed callback is no close";
    seen.clear();

    listener.status("NetConnection.Connect.Success", "status", "");
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Success"}));
}

TEST_F(NetConnectionTest, PeerMembersAndQueries)
{
    vm::VMObject* target = connection();
    EXPECT_EQ(getText(target, "proxyType"), "none");
    set(target, "proxyType", str("best"));
    EXPECT_EQ(getText(target, "proxyType"), "best");
    EXPECT_NE(errorOf([&] { set(target, "proxyType", vm::kNullStringAtom); }).find("2007"), std::string::npos);
    EXPECT_EQ(getText(target, "maxPeerConnections"), "8");
    set(target, "maxPeerConnections", integer(0));
    EXPECT_EQ(getText(target, "maxPeerConnections"), "0");
    EXPECT_NE(errorOf([&] { get(target, "nearID"); }).find("2126"), std::string::npos);
    EXPECT_NE(errorOf([&] { get(target, "unconnectedPeerStreams"); }).find("2126"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(target, "httpIdleTimeout", integer(-1)); }).find("2006"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));
    set(target, "httpIdleTimeout", integer(0));
    EXPECT_EQ(getText(target, "httpIdleTimeout"), "0");

    invoke(target, "connect", {vm::kNullStringAtom});
    connections.peer()->connected = true;
    connections.queryAnswer = {false, "rtmfp", true};
    EXPECT_EQ(getText(target, "protocol"), "rtmfp");
    EXPECT_EQ(get(target, "usingTLS"), vm::kTrueAtom);
    connections.queryAnswer = {};
    EXPECT_EQ(getText(target, "farID"), "null");
    EXPECT_EQ(connections.queries, (std::vector<int32_t> {6, 5, 8}));
    EXPECT_EQ(getText(target, "unconnectedPeerStreams"), "");
}

} // namespace
} // namespace api::testing
