#include "tests/api/natives/net/NetClassesFixture.h"

#include "player/core/PolicyFileManager.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/net/ScriptCalls.h"
#include "platform/host/testing/LoopbackSocat.h"

#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerCodeContext.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Commands = std::vector<std::string>;
using platform::host::testing::LoopbackSocat;

class SocketsTest : public NetClassesTest {
protected:
    std::string errorText(vm::VMObject* event) { return getText(event, "errorID") + " " + getText(event, "text"); }
};

TEST_F(SocketsTest, TimeoutKeepsAFloorOf250Milliseconds)
{
    vm::VMObject* socket = make(Block::ClassId::Socket);
    EXPECT_EQ(getText(socket, "timeout"), "20000");
    const struct {
        int32_t set;
        const char* stored;
    } kCases[] = {{100, "250"}, {0, "250"}, {249, "250"}, {250, "250"}, {30000, "30000"}};
    for (const auto& c : kCases) {
        set(socket, "timeout", integer(c.set));
        EXPECT_EQ(getText(socket, "timeout"), c.stored) << c.set;
    }
}

TEST_F(SocketsTest, MoviesBelowFormatVersion10DoNotSeeTheTimeout)
{
    const struct {
        uint8_t version;
        const char* read;
    } kCases[] = {{9, "ReferenceError: Error #1069"}, {10, "20000"}, {25, "20000"}};
    // Alive to the end, so that no movie takes the address of one before it.
    std::vector<std::unique_ptr<display::ScriptPlayer>> children;
    for (const auto& c : kCases) {
        // A child movie: its header's version is all the player knows of it yet.
        display::ScriptPlayer* child = children.emplace_back(std::make_unique<display::ScriptPlayer>(nullptr)).get();
        const uint8_t header[8] = {'F', 'W', 'S', c.version, 100, 0, 0, 0};
        child->pushData(header, 8, true);
        ASSERT_EQ(child->swfVersion(), c.version);
        auto* scriptCore = static_cast<player::PlayerQvmCore*>(core);
        player::PlayerToplevel* childToplevel = scriptCore->getToplevel(child);
        vm::MethodFrame running;
        running.enter(core, static_cast<vm::CodeContext*>(scriptCore->codeContextOf(child)));
        vm::ClassClosure* socketClass = childToplevel->playerClass(int32_t(Block::ClassId::Socket));
        vm::Atom argv[1] = {socketClass->toAtom()};
        const vm::Atom socket = socketClass->construct(0, argv);
        std::string read;
        const std::string thrown = errorOf([&] { read = textOf(childToplevel->getPublicProperty(socket, text("timeout"))); });
        running.exit(core);
        EXPECT_EQ(thrown.empty() ? read : thrown, c.read) << int(c.version);
    }
}

TEST_F(SocketsTest, AHostInTheConstructorConnectsAtOnce)
{
    LoopbackSocat peer(LoopbackSocat::echo());
    ASSERT_TRUE(peer.running());
    make(Block::ClassId::Socket);
    EXPECT_EQ(sockets.streamCount(), 0u);
    vm::VMObject* socket = make(Block::ClassId::Socket, {str("127.0.0.1"), integer(peer.port())});
    EXPECT_EQ(sockets.streamCount(), 1u);
    listen(socket, {"connect"});
    ASSERT_TRUE(serviceSocketsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(getText(socket, "remotePort"), std::to_string(peer.port()));
    EXPECT_EQ(getText(socket, "localAddress"), "127.0.0.1");
}

TEST_F(SocketsTest, BytesFlowBothWaysUntilThePeerCloses)
{
    // The peer echoes six bytes, then ends the connection half a second later.
    LoopbackSocat peer({"TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "SYSTEM:head -c 6; sleep 0.5"});
    ASSERT_TRUE(peer.running());
    vm::VMObject* socket = make(Block::ClassId::Socket);
    listen(socket, {"connect", "socketData", "close"}, [&](vm::VMObject* event) {
        return getText(event, "type") == "socketData" ? std::string() : getText(socket, "connected");
    });
    EXPECT_NE(errorOf([&] { invoke(socket, "readByte"); }).find("2002"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));

    invoke(socket, "connect", {str("127.0.0.1"), integer(peer.port())});
    ASSERT_TRUE(serviceSocketsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"connect:true"}));
    invoke(socket, "writeShort", {integer(258)});
    invoke(socket, "writeUTFBytes", {str("hi!")});
    invoke(socket, "writeByte", {integer(0)});
    EXPECT_EQ(getText(socket, "bytesPending"), "6");
    invoke(socket, "flush");
    EXPECT_EQ(getText(socket, "bytesPending"), "0");
    ASSERT_TRUE(serviceSocketsUntil([&] { return getText(socket, "bytesAvailable") == "6"; }));
    EXPECT_EQ(invokeText(socket, "readShort"), "258");
    EXPECT_EQ(invokeText(socket, "readUTFBytes", {integer(3)}), "hi!");
    EXPECT_EQ(invokeText(socket, "readByte"), "0");
    ASSERT_TRUE(serviceSocketsUntil([&] { return seen.back() == "close:false"; }));
    for (size_t at = 1; at + 1 < seen.size(); ++at)
        EXPECT_EQ(seen[at], "socketData:") << at;
    EXPECT_NE(errorOf([&] { invoke(socket, "close"); }).find("2002"), std::string::npos);
}

TEST_F(SocketsTest, APolicyRefusalReachesNoEngineAndLeavesNoTimeOut)
{
    net.schemeCode = 2;
    net.sandbox = RecordingSystemServices::kRemote;
    vm::VMObject* socket = make(Block::ClassId::Socket);
    listen(socket, {"securityError"});
    EXPECT_NE(errorOf([&] { invoke(socket, "connect", {str("127.0.0.1"), integer(80)}); }), "");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_EQ(sockets.streamCount(), 0u);
    runTimersFor(20001);
    EXPECT_TRUE(seen.empty());
}

TEST_F(SocketsTest, ATimeOutClosesTheAttemptThenRaisesTheSandboxError)
{
    platform::host::testing::FullBacklogListener unanswered;
    ASSERT_NE(unanswered.port(), 0);
    net.sandbox = RecordingSystemServices::kRemote;
    vm::VMObject* socket = make(Block::ClassId::Socket);
    set(socket, "timeout", integer(300));
    listen(socket, {"securityError", "ioError"}, [&](vm::VMObject* event) {
        return errorText(event) + (getText(socket, "connected") == "true" ? " open" : " closed");
    });
    invoke(socket, "connect", {str("127.0.0.1"), integer(unanswered.port())});
    sockets.service();
    runTimersFor(299);
    EXPECT_TRUE(seen.empty());
    runTimersFor(2);
    EXPECT_EQ(seen, (std::vector<std::string> {"securityError:0 Error #2048 closed"}));
    sockets.service();
    EXPECT_EQ(sockets.streamCount(), 0u) << "the attempt went with the time-out";
    // The timer does not fire again.
    runTimersFor(1000);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SocketsTest, AConnectionInTimeStopsTheTimer)
{
    LoopbackSocat peer(LoopbackSocat::echo());
    ASSERT_TRUE(peer.running());
    net.sandbox = RecordingSystemServices::kRemote;
    vm::VMObject* socket = make(Block::ClassId::Socket);
    set(socket, "timeout", integer(300));
    listen(socket, {"securityError", "connect"});
    invoke(socket, "connect", {str("127.0.0.1"), integer(peer.port())});
    runTimersFor(100);
    ASSERT_TRUE(serviceSocketsUntil([&] { return !seen.empty(); }));
    runTimersFor(1000);
    EXPECT_EQ(seen, (std::vector<std::string> {"connect"}));
}

TEST_F(SocketsTest, ApplicationContentTimesOutAsAnIOError)
{
    platform::host::testing::FullBacklogListener unanswered;
    vm::VMObject* socket = make(Block::ClassId::Socket);
    set(socket, "timeout", integer(250));
    listen(socket, {"securityError", "ioError"}, [&](vm::VMObject* event) { return getText(event, "errorID"); });
    invoke(socket, "connect", {str("127.0.0.1"), integer(unanswered.port())});
    runTimersFor(251);
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError:2031"}));
    sockets.service();
    EXPECT_EQ(sockets.streamCount(), 0u);
}

TEST_F(SocketsTest, ARefusedConnectionIsAnIOError)
{
    // Bound, never listening: connects are refused at once.
    platform::DeviceSocketEngine::BindFailure why;
    auto holder = sockets.bind("127.0.0.1", 0, &why);
    ASSERT_TRUE(holder);
    vm::VMObject* socket = make(Block::ClassId::Socket);
    listen(socket, {"connect", "ioError"}, [&](vm::VMObject* event) { return getText(event, "errorID"); });
    invoke(socket, "connect", {str("127.0.0.1"), integer(holder->localPort())});
    ASSERT_TRUE(serviceSocketsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError:2031"}));
}

TEST_F(SocketsTest, SecureSocketIsNotOffered)
{
    EXPECT_EQ(get(classObject(Block::ClassId::SecureSocket), "isSupported"), vm::kFalseAtom);
    EXPECT_NE(errorOf([&] { make(Block::ClassId::SecureSocket); }).find("#2014"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
}

TEST_F(SocketsTest, XMLSocketDeliversEachZeroTerminatedMessage)
{
    std::unique_ptr<LoopbackSocat> peer = LoopbackSocat::serving("printf 'a\\0b\\0cd\\0\\0\\357\\273\\277x\\0'; cat\n");
    ASSERT_TRUE(peer->running());
    vm::VMObject* socket = make(Block::ClassId::XMLSocket, {str("127.0.0.1"), integer(peer->port())});
    listen(socket, {"connect", "data", "close"}, [&](vm::VMObject* event) {
        return getText(event, "type") == "data" ? "[" + getText(event, "data") + "]" : std::string();
    });
    ASSERT_TRUE(serviceSocketsUntil([&] { return seen.size() >= 6; }));
    EXPECT_EQ(get(socket, "connected"), vm::kTrueAtom);
    EXPECT_EQ(seen, (std::vector<std::string> {"connect:", "data:[a]", "data:[b]", "data:[cd]", "data:[]", "data:[x]"}));

    invoke(socket, "send", {str("<hi/>")});
    ASSERT_TRUE(serviceSocketsUntil([&] { return seen.size() >= 7; }));
    EXPECT_EQ(seen.back(), "data:[<hi/>]") << "the peer echoes what was sent, with its zero byte";
    errorOf([&] { invoke(socket, "send", {vm::kNullObjectAtom}); });
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    invoke(socket, "close");
    sockets.service();
    EXPECT_EQ(sockets.streamCount(), 0u);
}

TEST_F(SocketsTest, XMLSocketClosesOnAMessageWithoutEnd)
{
    // One byte past the 16 MiB a message may hold, with no zero byte; then the peer waits.
    std::unique_ptr<LoopbackSocat> peer = LoopbackSocat::serving("head -c 16777217 /dev/zero | tr '\\0' x; sleep 10\n");
    ASSERT_TRUE(peer->running());
    vm::VMObject* socket = make(Block::ClassId::XMLSocket, {str("127.0.0.1"), integer(peer->port())});
    listen(socket, {"ioError", "data"}, [&](vm::VMObject* event) { return getText(event, "type") == "data" ? "" : getText(event, "errorID"); });
    ASSERT_TRUE(serviceSocketsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError:2031"}));
    EXPECT_EQ(get(socket, "connected"), vm::kFalseAtom);
    sockets.service();
    EXPECT_EQ(sockets.streamCount(), 0u);
}

TEST_F(SocketsTest, ServerSocketAcceptsAPeerAsASocket)
{
    vm::VMObject* server = make(Block::ClassId::ServerSocket);
    EXPECT_EQ(get(server, "bound"), vm::kFalseAtom);
    invoke(server, "bind", {integer(0), vm::kNullObjectAtom});
    EXPECT_EQ(get(server, "bound"), vm::kTrueAtom);
    EXPECT_EQ(getText(server, "localAddress"), "0.0.0.0");
    const std::string port = getText(server, "localPort");
    EXPECT_NE(port, "0");
    invoke(server, "listen", {integer(0)});
    EXPECT_EQ(get(server, "listening"), vm::kTrueAtom);

    vm::VMObject* accepted = nullptr;
    std::string received;
    vm::VMObject* onConnect = scriptFunction([&](int32_t, vm::Atom* argv) {
        auto* event = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
        accepted = ScriptCalls::objectOf(get(event, "socket"));
        seen.push_back("connect");
    });
    invoke(server, "addEventListener", {str("connect"), onConnect->toAtom()});
    listen(server, {"close"});
    LoopbackSocat client({"SYSTEM:printf hello; sleep 5", "TCP:127.0.0.1:" + port}, false);
    ASSERT_TRUE(serviceSocketsUntil([&] { return accepted != nullptr; }));
    EXPECT_EQ(get(accepted, "connected"), vm::kTrueAtom);
    EXPECT_EQ(getText(accepted, "remoteAddress"), "127.0.0.1");
    ASSERT_TRUE(serviceSocketsUntil([&] { return getText(accepted, "bytesAvailable") == "5"; }));
    EXPECT_EQ(invokeText(accepted, "readUTFBytes", {integer(5)}), "hello");

    invoke(server, "close");
    EXPECT_EQ(get(server, "bound"), vm::kFalseAtom);
    sockets.service();
    EXPECT_EQ(seen, (std::vector<std::string> {"connect"})) << "a script close dispatches no close";
}

TEST_F(SocketsTest, ServerSocketRefusesCallsOutOfOrderAndBadNumbers)
{
    const struct {
        const char* call;
        std::function<void(vm::VMObject*)> steps;
        const char* error;
        int32_t errorClass;
    } cases[] = {
        {"listen before bind", [&](vm::VMObject* s) { invoke(s, "listen"); }, "#2002", vm::kClassIOError},
        {"close before bind", [&](vm::VMObject* s) { invoke(s, "close"); }, "#2002", vm::kClassIOError},
        {"second bind", [&](vm::VMObject* s) { invoke(s, "bind"); invoke(s, "bind", {integer(80)}); }, "#2002", vm::kClassIOError},
        {"bind after close", [&](vm::VMObject* s) { invoke(s, "bind"); invoke(s, "close"); invoke(s, "bind"); }, "#2002",
         vm::kClassIOError},
        {"port 65536", [&](vm::VMObject* s) { invoke(s, "bind", {integer(65536)}); }, "#2003", vm::kClassRangeError},
        {"a host name", [&](vm::VMObject* s) { invoke(s, "bind", {integer(0), str("localhost")}); }, "#2004",
         vm::kClassArgumentError},
        {"negative backlog", [&](vm::VMObject* s) { invoke(s, "bind"); invoke(s, "listen", {integer(-1)}); }, "#2006",
         vm::kClassRangeError},
    };
    for (const auto& row : cases) {
        vm::VMObject* server = make(Block::ClassId::ServerSocket);
        EXPECT_NE(errorOf([&] { row.steps(server); }).find(row.error), std::string::npos) << row.call;
        EXPECT_TRUE(lastThrownIs(row.errorClass)) << row.call;
    }

    net.sandbox = RecordingSystemServices::kRemote;
    EXPECT_NE(errorOf([&] { make(Block::ClassId::ServerSocket); }).find("#3205"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
}

} // namespace
} // namespace api::testing

namespace api::testing {
namespace {

// Remote content connects only where the host's socket policy, fetched over its own connection
// from the master port, grants it.
TEST_F(SocketsTest, RemoteContentConnectsOnlyWhereTheSocketPolicyAllows)
{
    LoopbackSocat target(LoopbackSocat::echo());
    ASSERT_TRUE(target.running());
    net.sandbox = RecordingSystemServices::kRemote;
    net.contentUrl = "http://game.test/m.swf";
    for (const char* domain : {"*.game.test", "other.test"}) {
        // The master answers the request only when it is exactly the 23 bytes of one.
        std::unique_ptr<LoopbackSocat> master = LoopbackSocat::serving(
            "request=$(head -c 22); head -c 1 > /dev/null\n"
            "if [ \"$request\" = '<policy-file-request/>' ]; then\n"
            "  printf '<cross-domain-policy><allow-access-from domain=\"" + std::string(domain) + "\" to-ports=\""
            + std::to_string(target.port()) + "\"/></cross-domain-policy>\\0'\nfi\n");
        ASSERT_TRUE(master->running());
        player::PolicyFileManager policies {nullptr, &sockets, [] { return 0u; }};
        policies.masterSocketPort = master->port();
        net.policyManager = &policies;
        seen.clear();
        vm::VMObject* socket = make(Block::ClassId::Socket);
        listen(socket, {"connect", "securityError"}, [&](vm::VMObject* event) {
            return getText(event, "type") == "securityError" ? errorText(event) : std::string();
        });
        invoke(socket, "connect", {str("127.0.0.1"), integer(target.port())});
        ASSERT_TRUE(serviceSocketsUntil([&] {
            policies.service();
            return !seen.empty();
        })) << domain;
        if (std::string(domain) == "other.test") {
            // The master grants nothing; the port's own answer (the echoed request) is no policy.
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].rfind("securityError:2048 Error #2048", 0), 0u) << seen[0];
        } else {
            EXPECT_EQ(seen, (std::vector<std::string> {"connect:"}));
            invoke(socket, "close");
        }
        net.policyManager = nullptr;
    }
}

} // namespace
} // namespace api::testing
