#include "tests/api/natives/net/NetClassesFixture.h"

#include "player/core/PolicyFileManager.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using Commands = std::vector<std::string>;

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

TEST_F(SocketsTest, AHostInTheConstructorConnectsAtOnce)
{
    make(Block::ClassId::Socket);
    EXPECT_TRUE(sockets.commands.empty());
    make(Block::ClassId::Socket, {str("example.com"), integer(843)});
    EXPECT_EQ(sockets.commands, (Commands {"connect example.com:843"}));
}

TEST_F(SocketsTest, BytesFlowBothWaysWhileConnected)
{
    vm::VMObject* socket = make(Block::ClassId::Socket);
    listen(socket, {"connect", "socketData", "close"}, [&](vm::VMObject* event) {
        return getText(event, "type") == "socketData" ? getText(event, "bytesLoaded") + "/" + getText(socket, "bytesAvailable")
                                                       : getText(socket, "connected");
    });
    EXPECT_NE(errorOf([&] { invoke(socket, "readByte"); }).find("2002"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));

    invoke(socket, "connect", {str("example.com"), integer(5000)});
    sockets.accept();
    sockets.deliver(std::string("\x01\x02hi", 4));
    EXPECT_EQ(invokeText(socket, "readShort"), "258");
    sockets.deliver("!");
    EXPECT_EQ(invokeText(socket, "readUTFBytes", {integer(3)}), "hi!");
    EXPECT_EQ(getText(socket, "bytesAvailable"), "0");

    invoke(socket, "writeUTFBytes", {str("ping")});
    invoke(socket, "writeByte", {integer(0)});
    EXPECT_EQ(getText(socket, "bytesPending"), "5");
    EXPECT_TRUE(sockets.sent.empty());
    invoke(socket, "flush");
    EXPECT_EQ(sockets.sent, std::string("ping\0", 5));

    sockets.closeFromPeer();
    EXPECT_EQ(seen, (std::vector<std::string> {"connect:true", "socketData:4/4", "socketData:1/3", "close:false"}));
    EXPECT_NE(errorOf([&] { invoke(socket, "close"); }).find("2002"), std::string::npos);
}

TEST_F(SocketsTest, APolicyRefusalReachesNoEngineAndLeavesNoTimeOut)
{
    net.schemeCode = 2;
    net.sandbox = RecordingSystemServices::kRemote;
    vm::VMObject* socket = make(Block::ClassId::Socket);
    listen(socket, {"securityError"});
    EXPECT_NE(errorOf([&] { invoke(socket, "connect", {str("example.com"), integer(80)}); }), "");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_TRUE(sockets.commands.empty());
    runTimersFor(20001);
    EXPECT_TRUE(seen.empty());
}

TEST_F(SocketsTest, ATimeOutClosesTheAttemptThenRaisesTheSandboxError)
{
    net.sandbox = RecordingSystemServices::kRemote;
    vm::VMObject* socket = make(Block::ClassId::Socket);
    set(socket, "timeout", integer(300));
    listen(socket, {"securityError", "ioError"}, [&](vm::VMObject* event) {
        return errorText(event) + (sockets.open() ? " open" : " closed");
    });
    invoke(socket, "connect", {str("example.com"), integer(843)});
    runTimersFor(299);
    EXPECT_TRUE(seen.empty());
    runTimersFor(2);
    EXPECT_EQ(seen, (std::vector<std::string> {"securityError:0 Error #2048 closed"}));
    // The timer does not fire again.
    runTimersFor(1000);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SocketsTest, AConnectionInTimeStopsTheTimer)
{
    net.sandbox = RecordingSystemServices::kRemote;
    vm::VMObject* socket = make(Block::ClassId::Socket);
    set(socket, "timeout", integer(300));
    listen(socket, {"securityError", "connect"});
    invoke(socket, "connect", {str("example.com"), integer(843)});
    runTimersFor(100);
    sockets.accept();
    runTimersFor(1000);
    EXPECT_EQ(seen, (std::vector<std::string> {"connect"}));
}

TEST_F(SocketsTest, ApplicationContentTimesOutAsAnIOError)
{
    vm::VMObject* socket = make(Block::ClassId::Socket);
    set(socket, "timeout", integer(250));
    listen(socket, {"securityError", "ioError"}, [&](vm::VMObject* event) { return getText(event, "errorID"); });
    invoke(socket, "connect", {str("example.com"), integer(843)});
    runTimersFor(251);
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError:2031"}));
    EXPECT_FALSE(sockets.open());
}

TEST_F(SocketsTest, SecureSocketStatusFollowsTheHandshakeResult)
{
    vm::VMObject* socket = make(Block::ClassId::SecureSocket);
    EXPECT_EQ(getText(socket, "serverCertificateStatus"), "unknown");
    invoke(socket, "connect", {str("example.com"), integer(443)});
    EXPECT_EQ(sockets.commands, (Commands {"connect secure example.com:443"}));
    EXPECT_EQ(getText(socket, "serverCertificateStatus"), "unknown");
    const struct {
        int32_t result;
        const char* status;
    } kCases[] = {{0, "trusted"},   {1, "invalid"},      {5, "expired"},     {6, "principalMismatch"},
                  {10, "invalidChain"}, {11, "notYetValid"}, {12, "invalid"}, {40, "invalid"}};
    for (const auto& c : kCases) {
        sockets.secureResult = c.result;
        EXPECT_EQ(getText(socket, "serverCertificateStatus"), c.status) << c.result;
    }
}

TEST_F(SocketsTest, XMLSocketDeliversEachZeroTerminatedMessage)
{
    vm::VMObject* socket = make(Block::ClassId::XMLSocket, {str("example.com"), integer(9000)});
    listen(socket, {"connect", "data", "close"}, [&](vm::VMObject* event) {
        return getText(event, "type") == "data" ? "[" + getText(event, "data") + "]" : std::string();
    });
    EXPECT_EQ(sockets.commands, (Commands {"connect example.com:9000"}));
    sockets.accept();
    EXPECT_EQ(get(socket, "connected"), vm::kTrueAtom);
    sockets.deliver(std::string("a\0b\0c", 5));
    sockets.deliver(std::string("d\0", 2));
    sockets.deliver(std::string("\0", 1));
    sockets.deliver(std::string("\xEF\xBB\xBFx\0", 5));
    EXPECT_EQ(seen, (std::vector<std::string> {"connect:", "data:[a]", "data:[b]", "data:[cd]", "data:[]", "data:[x]"}));

    invoke(socket, "send", {str("<hi/>")});
    EXPECT_EQ(sockets.sent, std::string("<hi/>\0", 6));
    errorOf([&] { invoke(socket, "send", {vm::kNullObjectAtom}); });
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    invoke(socket, "close");
    EXPECT_EQ(sockets.commands.back(), "close");
}

TEST_F(SocketsTest, XMLSocketClosesOnAMessageWithoutEnd)
{
    vm::VMObject* socket = make(Block::ClassId::XMLSocket, {str("example.com"), integer(9000)});
    listen(socket, {"ioError", "data"}, [&](vm::VMObject* event) { return getText(event, "type") == "data" ? "" : getText(event, "errorID"); });
    sockets.accept();
    const std::string megabyte(1u << 20, 'x');
    for (int i = 0; i < 16; ++i)
        sockets.deliver(megabyte);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(sockets.open());
    sockets.deliver("x");
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError:2031"}));
    EXPECT_FALSE(sockets.open());
    EXPECT_EQ(get(socket, "connected"), vm::kFalseAtom);
}

TEST_F(SocketsTest, ServerSocketBindsListensAndCloses)
{
    vm::VMObject* server = make(Block::ClassId::ServerSocket);
    EXPECT_EQ(get(server, "bound"), vm::kFalseAtom);
    invoke(server, "bind", {integer(0), vm::kNullObjectAtom});
    EXPECT_EQ(get(server, "bound"), vm::kTrueAtom);
    EXPECT_EQ(getText(server, "localAddress"), "0.0.0.0");
    invoke(server, "listen", {integer(5)});
    EXPECT_EQ(get(server, "listening"), vm::kTrueAtom);
    invoke(server, "close");
    EXPECT_EQ(get(server, "bound"), vm::kFalseAtom);
    EXPECT_EQ(sockets.commands, (Commands {"bind 0.0.0.0:0", "listen 5", "unbind"}));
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
        {"port 70000", [&](vm::VMObject* s) { invoke(s, "bind", {integer(70000)}); }, "#2003", vm::kClassRangeError},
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

// Remote content connects only where the host's socket policy, fetched from port 843 over its own
// connection, grants it.
TEST_F(SocketsTest, RemoteContentConnectsOnlyWhereTheSocketPolicyAllows)
{
    net::fakes::RecordingSocketEngine policySockets;
    net.sandbox = RecordingSystemServices::kRemote;
    net.contentUrl = "http://game.test/m.swf";
    for (const char* domain : {"*.game.test", "other.test"}) {
        player::PolicyFileManager policies {nullptr, &policySockets, [] { return 0u; }};
        net.policyManager = &policies;
        sockets.commands.clear();
        policySockets.commands.clear();
        policySockets.sent.clear();
        seen.clear();
        vm::VMObject* socket = make(Block::ClassId::Socket);
        listen(socket, {"connect", "securityError"}, [&](vm::VMObject* event) {
            return getText(event, "type") == "securityError" ? errorText(event) : std::string();
        });
        invoke(socket, "connect", {str("h.test"), integer(5000)});
        policies.service();
        EXPECT_EQ(policySockets.commands, (Commands {"connect h.test:843"}));
        EXPECT_TRUE(sockets.commands.empty()) << "nothing connects before the policy is known";
        policySockets.accept();
        EXPECT_EQ(policySockets.sent, std::string("<policy-file-request/>", 23));
        policySockets.deliver(std::string("<cross-domain-policy><allow-access-from domain=\"") + domain
                              + "\" to-ports=\"5000\"/></cross-domain-policy>" + '\0');
        policies.service();
        if (std::string(domain) == "other.test") {
            // The master grants nothing: the port's own policy is asked next, and cannot be had.
            policies.service();
            EXPECT_EQ(policySockets.commands.back(), "connect h.test:5000");
            policySockets.fail();
            EXPECT_TRUE(sockets.commands.empty());
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].rfind("securityError:2048 Error #2048", 0), 0u) << seen[0];
        } else {
            EXPECT_EQ(sockets.commands, (Commands {"connect h.test:5000"}));
            sockets.accept();
            EXPECT_EQ(seen, (std::vector<std::string> {"connect:"}));
            invoke(socket, "close");
        }
        net.policyManager = nullptr;
    }
}

} // namespace
} // namespace api::testing
