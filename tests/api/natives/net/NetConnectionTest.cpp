#include "tests/api/natives/net/NetClassesFixture.h"
#include "tests/api/natives/net/RtmpCommandPeer.h"

#include "net/NetConnectionUrl.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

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
    EXPECT_EQ(getText(target, "uri"), "null") << "the engine saw no connect";
    // Nothing listens there: a connect that passes is refused later, in a service this test does not run.
    const RefusingPort refusing;
    ASSERT_NE(refusing.port, 0);
    const std::string server = "127.0.0.1:" + std::to_string(refusing.port) + "/app";
    net.schemeCode = 3;
    EXPECT_NE(connectError(target, str(("rtmp://" + server).c_str())), "");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_EQ(getText(target, "uri"), "null");
    net.schemeCode = 1;
    const struct {
        std::string url;
        std::string uri;
    } kPassing[] = {{"rtmfp:", "rtmfp:"}, {"RTMFP:", ""}, {"rtmp://" + server, "rtmp://" + server}, {"RTMPS://" + server, "rtmps://" + server}};
    for (const auto& c : kPassing) {
        EXPECT_EQ(connectError(target, str(c.url.c_str())), "") << c.url;
        if (!c.uri.empty()) {
            EXPECT_EQ(getText(target, "uri"), c.uri) << c.url;
        }
    }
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
        const std::optional<std::string> whole = net::NetConnectionUrl::normalise(c.url, c.content);
        EXPECT_EQ(whole.value_or("(none)"), c.whole ? c.whole : "(none)") << c.url << " from " << c.content;
    }
}

TEST_F(NetConnectionTest, ConnectAnswersOfTheEngine)
{
    vm::VMObject* target = connection();
    invoke(target, "connect", {vm::kNullStringAtom, integer(7)});
    EXPECT_EQ(getText(target, "connected"), "true");
    // A connect from the handler of one of its statuses is refused.
    std::string inside;
    invoke(target, "addEventListener", {str("netStatus"), scriptFunction([&](int32_t, vm::Atom*) {
                                            inside = connectError(target, vm::kNullStringAtom);
                                        })->toAtom()});
    net.rtmp.service();
    EXPECT_EQ(inside, "2132");
    // Once the player closes its connections nothing connects.
    net.rtmp.shutdownAll();
    const std::string refused = errorOf([&] { invoke(target, "connect", {vm::kNullStringAtom}); });
    EXPECT_NE(refused.find("2129"), std::string::npos);
    EXPECT_EQ(messageOf([&] { invoke(target, "connect", {vm::kNullStringAtom}); }), "Error #2129: Connection to null failed.");
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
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
    ASSERT_EQ(getText(target, "connected"), "true");
    EXPECT_NE(errorOf([&] { set(target, "objectEncoding", integer(1)); }).find("2008"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(target, "objectEncoding", integer(3)); }).find("1074"), std::string::npos);
    EXPECT_NE(errorOf([&] { set(target, "objectEncoding", integer(0)); }).find("1074"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassReferenceError));
    // A new connection starts with the class's default.
    set(classObject(Block::ClassId::NetConnection), "defaultObjectEncoding", integer(0));
    EXPECT_EQ(getText(connection(), "objectEncoding"), "0");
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

    // Without a server: plain RTMP, no TLS, and no peer-to-peer session to give the far ID.
    invoke(target, "connect", {vm::kNullStringAtom});
    EXPECT_EQ(getText(target, "protocol"), "rtmp");
    EXPECT_EQ(get(target, "usingTLS"), vm::kFalseAtom);
    EXPECT_EQ(getText(target, "farID"), "");
    EXPECT_EQ(getText(target, "unconnectedPeerStreams"), "");
}

} // namespace
} // namespace api::testing
