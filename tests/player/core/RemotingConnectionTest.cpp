#include "player/core/RemotingConnection.h"

#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "net/url/PlayerNetworkServices.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/PlayerSecurityContexts.h"
#include "player/core/URLRequest.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/core/TrustedHeadlessPlayer.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace player {
namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;

// The python3 AMF gateway of the network tests, in one of its modes; it logs every request it
// reads as a JSON line and ends when its standard input closes.
class Gateway
{
public:
    explicit Gateway(const char* mode)
    {
        std::string logPattern = tests::temporaryPattern("ravelmoor-gateway-log");
        std::string portPattern = tests::temporaryPattern("ravelmoor-gateway-port");
        const int logFile = mkstemp(logPattern.data());
        const int portFile = mkstemp(portPattern.data());
        if (logFile == -1 || portFile == -1)
            return;
        ::close(logFile);
        ::close(portFile);
        log_ = logPattern;
        portPath_ = portPattern;
        input_ = popen(("python3 " RAVELMOOR_AMF_GATEWAY " " + log_ + " " + mode + " > " + portPath_).c_str(), "w");
        for (int attempt = 0; input_ && port == 0 && attempt < 500; ++attempt) {
            std::ifstream file(portPath_);
            file >> port;
            if (port == 0)
                usleep(10000);
        }
    }
    ~Gateway()
    {
        if (input_)
            pclose(input_);
        std::remove(log_.c_str());
        std::remove(portPath_.c_str());
    }
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/gateway"; }
    std::vector<std::string> requests() const
    {
        std::ifstream file(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    int port = 0;

private:
    FILE* input_ = nullptr;
    std::string log_;
    std::string portPath_;
};

std::vector<std::string>* remotingHeard = nullptr;

// A script remotingHandler: writes down its name (by word) and its arguments, an object as its level,
// code and description.
void remotingHandler(LegacyNativeCall& call)
{
    static const char* const kNames[] = {"onStatus", "onResult", "greet", "responder.onStatus", "System.onStatus", "close"};
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    std::string line = kNames[call.word];
    for (int i = 0; i < call.argumentCount; ++i) {
        std::string text;
        if (ScriptObject* object = LegacyContext::asObject(call.arguments[i])) {
            for (const char* member : {"level", "code", "description"}) {
                ScriptAtom value;
                text += (text.empty() ? "" : " ") + (runtime.getMemberByName(object, member, value) ? runtime.toText(value) : std::string("-"));
            }
        } else {
            text = runtime.toText(call.arguments[i]);
        }
        line += (i ? "," : ":") + text;
    }
    remotingHeard->push_back(line);
}

class RemotingConnectionTest : public platform::host::testing::WithLoopbackServer<platform::host::testing::HeapHostTest>
{
protected:
    void SetUp() override
    {
        WithLoopbackServer::SetUp();
        remotingHeard = &seen;
        player.network = &streams;
        std::string error;
        ASSERT_TRUE(player.playRootMovie("version 10\nstage 100 80\nrate 30\nshowframe\n", error)) << error;
    }
    void TearDown() override
    {
        player.processUrlRequests(true);
        player.network = nullptr;
        remotingHeard = nullptr;
        WithLoopbackServer::TearDown();
    }

    LegacyRuntime& runtime() { return player.movieContent().legacyRuntime(); }
    ScriptObject* function(int32_t word)
    {
        ScriptObject* made = runtime().newScriptObject();
        made->makeNativeFunction(&remotingHandler, word);
        return made;
    }
    // A NetConnection as content makes one, with the class's methods and a recording onStatus.
    ScriptObject* netConnection()
    {
        ScriptAtom constructor;
        ScriptAtom prototype;
        EXPECT_TRUE(runtime().getMemberByName(runtime().getGlobalObject(), "NetConnection", constructor));
        EXPECT_TRUE(runtime().getMemberByName(LegacyContext::asObject(constructor), "prototype", prototype));
        ScriptObject* connection = runtime().newPlainObject();
        runtime().callLegacyFunction(connection, nullptr, ScriptAtom::undefined(), 0, true, LegacyContext::asObject(constructor));
        runtime().pop();
        for (const char* method : {"connect", "close", "call", "addHeader"}) {
            ScriptAtom native;
            runtime().getMemberByName(LegacyContext::asObject(prototype), method, native);
            connection->setMemberByName(method, native, 1);
        }
        connection->setMemberByName("onStatus", LegacyRuntime::objectValue(function(0)), 1);
        return connection;
    }
    ScriptObject* responder(bool withStatus = false)
    {
        ScriptObject* object = runtime().newPlainObject();
        object->setMemberByName("onResult", LegacyRuntime::objectValue(function(1)));
        if (withStatus)
            object->setMemberByName("onStatus", LegacyRuntime::objectValue(function(3)));
        return object;
    }
    ScriptAtom call(ScriptObject* self, const char* method, std::initializer_list<ScriptAtom> arguments)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime().push(*argument);
        runtime().callMethodByName(self, method, int(arguments.size()));
        return runtime().pop();
    }
    ScriptAtom text(const std::string& value) { return runtime().string(value.c_str()); }
    ScriptAtom object(ScriptObject* value) { return LegacyRuntime::objectValue(value); }
    size_t queued()
    {
        size_t count = 0;
        for (URLRequest* request = player.urlRequestHead; request; request = request->next)
            ++count;
        return count;
    }
    // The end of a frame: its remoting calls leave, the player sends its requests, the answers come.
    bool endFrame()
    {
        runtime().flushRemoting();
        player.processUrlRequests(false);
        return platform::host::testing::runMainLoopUntil([&] { return streams.openStreamCount() == 0; });
    }

    ASyncManager manager;
    testing::TrustedHeadlessPlayer player {manager};
    net::PlayerNetworkServices streams {player, [](net::URLStreamProvider::Callback* client, const URLStreamStart&) {
                                            return std::make_unique<platform::CocoaURLStreamProvider>(client, 10);
                                        }};
    std::vector<std::string> seen;
};

TEST_F(RemotingConnectionTest, AFramesCallsGoInOnePostAndTheAnswersReachTheirResponders)
{
    Gateway gateway("results");
    ASSERT_GT(gateway.port, 0);
    ScriptObject* connection = netConnection();
    EXPECT_EQ(call(connection, "connect", {text(gateway.url())}), ScriptAtom::makeBool(true));
    // No call, no request.
    runtime().flushRemoting();
    EXPECT_EQ(queued(), 0u);

    // A header added again under another case goes once, with its last value; an undefined value removes one.
    call(connection, "addHeader", {text("Credentials"), ScriptAtom::makeBool(false), text("first")});
    call(connection, "addHeader", {text("CREDENTIALS"), ScriptAtom::makeBool(true), text("second")});
    call(connection, "addHeader", {text("Gone"), ScriptAtom::makeBool(false), text("x")});
    call(connection, "addHeader", {text("gone"), ScriptAtom::makeBool(false), ScriptAtom::undefined()});
    ScriptObject* first = responder();
    ScriptObject* third = responder();
    call(connection, "call", {text("svc.one"), object(first), runtime().number(1)});
    call(connection, "call", {text("svc.two"), ScriptAtom::null(), text("x")});
    call(connection, "call", {text("svc.three"), object(third)});
    runtime().flushRemoting();
    EXPECT_EQ(queued(), 1u);
    ASSERT_TRUE(endFrame());
    const std::vector<std::string> requests = gateway.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], R"({"path": "/gateway", "type": "application/x-amf", "version": 0, "headers": [["CREDENTIALS", 1, "second"]], )"
                           R"("bodies": [["svc.one", "/1", [1.0]], ["svc.two", "/", ["x"]], ["svc.three", "/2", []]]})");
    EXPECT_EQ(seen, (std::vector<std::string> {"onResult:answer:svc.one", "onResult:answer:svc.three"}));
}

TEST_F(RemotingConnectionTest, AnErrorStatusWithoutAResponderHandlerGoesToTheConnectionThenToSystem)
{
    Gateway gateway("status");
    ASSERT_GT(gateway.port, 0);
    ScriptObject* connection = netConnection();
    call(connection, "connect", {text(gateway.url())});
    call(connection, "call", {text("svc"), object(responder(true))});
    call(connection, "call", {text("svc"), object(responder())});
    ASSERT_TRUE(endFrame());
    EXPECT_EQ(seen, (std::vector<std::string> {"responder.onStatus:error Gateway.Refused -", "onStatus:error Gateway.Refused -"}));

    // Without the connection's own remotingHandler, System's hears it.
    seen.clear();
    connection->deleteMember(runtime().name("onStatus"));
    ScriptAtom system;
    ASSERT_TRUE(runtime().getMemberByName(runtime().getGlobalObject(), "System", system));
    LegacyContext::asObject(system)->setMemberByName("onStatus", object(function(4)));
    call(connection, "call", {text("svc"), object(responder())});
    ASSERT_TRUE(endFrame());
    EXPECT_EQ(seen, (std::vector<std::string> {"System.onStatus:error Gateway.Refused -"}));
}

TEST_F(RemotingConnectionTest, AnswersThatCannotBeTakenAreReportedAndReachNoResponder)
{
    const struct {
        const char* mode;
        std::vector<std::string> remotingHeard;
    } kCases[] = {
        {"version3", {"onStatus:error NetConnection.Call.BadVersion "}},
        {"short", {}},
        {"header", {"onStatus:error Client.Header.MustUnderstand Credentials"}},
        {"fail", {"onStatus:error NetConnection.Call.Failed HTTP: Status 500"}},
    };
    for (const auto& c : kCases) {
        Gateway gateway(c.mode);
        ASSERT_GT(gateway.port, 0) << c.mode;
        seen.clear();
        ScriptObject* connection = netConnection();
        call(connection, "connect", {text(gateway.url())});
        call(connection, "call", {text("svc"), object(responder())});
        ASSERT_TRUE(endFrame()) << c.mode;
        EXPECT_EQ(seen, c.remotingHeard) << c.mode;
        call(connection, "close", {});
    }
}

TEST_F(RemotingConnectionTest, AGatewayOfAnotherDomainWithoutAPolicyFileIsProhibited)
{
    Gateway gateway("results");
    ASSERT_GT(gateway.port, 0);
    player.content = player.contexts.contextFor("http://example.test/room.swf", 10, 0);
    ScriptObject* connection = netConnection();
    EXPECT_EQ(call(connection, "connect", {text(gateway.url())}), ScriptAtom::makeBool(true));
    call(connection, "call", {text("svc"), object(responder())});
    ASSERT_TRUE(endFrame());
    EXPECT_TRUE(platform::host::testing::runMainLoopUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:error NetConnection.Call.Prohibited "}));
    EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(RemotingConnectionTest, AGatewayCallsOnlyTheConnectionsOwnMethodsAndNoReservedOne)
{
    Gateway gateway("calls");
    ASSERT_GT(gateway.port, 0);
    ScriptObject* connection = netConnection();
    connection->setMemberByName("greet", object(function(2)));
    call(connection, "connect", {text(gateway.url())});
    call(connection, "call", {text("svc"), ScriptAtom::null()});
    ASSERT_TRUE(endFrame());
    EXPECT_EQ(seen, (std::vector<std::string> {"greet:hello,2"}));
    // Its "close" closed nothing: calls still go out.
    call(connection, "call", {text("svc"), ScriptAtom::null()});
    ASSERT_TRUE(endFrame());
    EXPECT_EQ(gateway.requests().size(), 2u);
}

TEST_F(RemotingConnectionTest, CloseSendsWhatWasCalledReportsAndTakesNoMoreCalls)
{
    Gateway gateway("results");
    ASSERT_GT(gateway.port, 0);
    ScriptObject* connection = netConnection();
    call(connection, "connect", {text(gateway.url())});
    call(connection, "call", {text("svc.before"), object(responder())});
    call(connection, "close", {});
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:status  "}));
    call(connection, "call", {text("svc.after"), object(responder())});
    ASSERT_TRUE(endFrame());
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_NE(gateway.requests()[0].find("svc.before"), std::string::npos);
    // The answer to what was sent before the close still reaches its responder.
    EXPECT_EQ(seen, (std::vector<std::string> {"onStatus:status  ", "onResult:answer:svc.before"}));
}

} // namespace
} // namespace player
