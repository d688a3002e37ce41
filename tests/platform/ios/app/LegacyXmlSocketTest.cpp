#include "platform/ios/app/DeviceSocketEngine.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "platform/host/core/Host.h"
#include "net/XmlSocketReceiver.h"
#include "platform/host/testing/LoopbackSocat.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/LegacyXmlSockets.h"
#include "player/core/PolicyFileManager.h"
#include "tests/platform/ios/app/LegacyNetworkStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using host::testing::LoopbackSocat;
using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using player::LegacyRuntime;
using player::LegacyXmlSockets;

std::vector<std::string>* socketHeard = nullptr;

// The script handlers: each call is written down with its argument.
void socketHandler(LegacyNativeCall& call)
{
    static const char* const kNames[] = {"onConnect", "onData", "onClose"};
    std::string line = kNames[call.word];
    if (call.argumentCount > 0)
        line += ":" + static_cast<LegacyRuntime*>(call.player)->toText(call.arguments[0]);
    socketHeard->push_back(line);
}

class LegacyXmlSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host_ = std::make_unique<host::Host>(host::HostConfig::forTests());
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        engine = std::make_unique<DeviceSocketEngine>([] { return 8; });
        stage.engine = engine.get();
        runtime = std::make_unique<LegacyRuntime>(stage, 7);
        socketHeard = &seen;
    }
    void TearDown() override
    {
        runtime.reset();
        policies.reset();
        engine.reset();
        socketHeard = nullptr;
        if (gc::GCHeap::instance())
            gc::GCHeap::destroy();
        host_.reset();
    }

    void usePolicies(int32_t masterPort)
    {
        policies = std::make_unique<player::PolicyFileManager>(nullptr, engine.get(), [this] { return uint32_t(stage.clock); });
        policies->masterSocketPort = masterPort;
        stage.policies = policies.get();
    }
    // An object made the way content makes an XMLSocket: the class's natives by number, its
    // handlers as members.
    ScriptObject* makeSocket()
    {
        ScriptObject* socket = runtime->newScriptObject();
        const char* const methods[] = {"connect", "send", "close"};
        for (int32_t i = 0; i < 3; ++i) {
            ScriptAtom native;
            runtime->makeNativeFunction(LegacyXmlSockets::kClassNumber, uint32_t(i), false, native);
            socket->setMemberByName(methods[i], native);
        }
        const char* const handlers[] = {"onConnect", "onData", "onClose"};
        for (int32_t i = 0; i < 3; ++i) {
            ScriptObject* function = runtime->newScriptObject();
            function->makeNativeFunction(&socketHandler, i);
            socket->setMemberByName(handlers[i], LegacyRuntime::objectValue(function));
        }
        return socket;
    }
    ScriptAtom call(ScriptObject* socket, const char* method, std::initializer_list<ScriptAtom> arguments)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime->push(*argument);
        runtime->callMethodByName(socket, method, int(arguments.size()));
        return runtime->pop();
    }
    bool connect(ScriptObject* socket, int32_t port, const char* host = "127.0.0.1")
    {
        return call(socket, "connect", {runtime->string(host), runtime->number(port)}) == ScriptAtom::makeBool(true);
    }
    // The engine, the policies and the player's network tick, serviced until done holds.
    bool serviceUntil(const std::function<bool()>& done, int rounds = 2000)
    {
        for (int round = 0; round < rounds; ++round) {
            engine->service();
            if (policies)
                policies->service();
            runtime->networkTick();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void serviceFor(int rounds) { serviceUntil([] { return false; }, rounds); }
    bool heardLine(const std::string& line) const { return std::find(seen.begin(), seen.end(), line) != seen.end(); }

    std::unique_ptr<host::Host> host_;
    std::unique_ptr<DeviceSocketEngine> engine;
    std::unique_ptr<player::PolicyFileManager> policies;
    testing::LegacyNetworkStage stage;
    std::unique_ptr<LegacyRuntime> runtime;
    std::vector<std::string> seen;
};

TEST_F(LegacyXmlSocketTest, ArgumentsThatCannotConnectReturnFalseAndCallNothing)
{
    ScriptObject* socket = makeSocket();
    EXPECT_EQ(call(socket, "connect", {runtime->string("127.0.0.1")}), ScriptAtom::makeBool(false));
    EXPECT_FALSE(connect(socket, 65536));
    EXPECT_EQ(runtime->xmlSockets().pendingAttempts(), 0u);
    stage.clock += 700000;
    runtime->networkTick();
    EXPECT_TRUE(seen.empty());
}

TEST_F(LegacyXmlSocketTest, AnUnansweredConnectFailsWhenItsTimeOutPasses)
{
    host::testing::FullBacklogListener unanswered;
    ASSERT_NE(unanswered.port(), 0);
    const struct {
        bool set;
        double timeout;
        int32_t milliseconds;
    } kCases[] = {{false, 0, 20000}, {true, 100, 250}, {true, 1000000, 600000}, {true, -1, 600000}};
    for (const auto& c : kCases) {
        seen.clear();
        ScriptObject* socket = makeSocket();
        if (c.set)
            socket->setMemberByName("timeout", runtime->number(c.timeout));
        const int32_t start = stage.clock;
        ASSERT_TRUE(connect(socket, unanswered.port()));
        stage.clock = start + c.milliseconds;
        serviceFor(2);
        EXPECT_TRUE(seen.empty()) << c.timeout;
        stage.clock = start + c.milliseconds + 1;
        runtime->networkTick();
        EXPECT_EQ(seen, std::vector<std::string>{"onConnect:false"}) << c.timeout;
        EXPECT_EQ(runtime->xmlSockets().pendingAttempts(), 0u);
    }
}

TEST_F(LegacyXmlSocketTest, ARefusedPolicyIsToldOnlyAtTheDeadline)
{
    const std::string policy = "<cross-domain-policy><allow-access-from domain=\"other.test\" to-ports=\"*\"/></cross-domain-policy>";
    std::unique_ptr<LoopbackSocat> master = LoopbackSocat::serving("head -c 23 >/dev/null\nprintf '%s\\000' '" + policy + "'\n");
    ASSERT_TRUE(master->running());
    usePolicies(master->port());
    ScriptObject* socket = makeSocket();
    ASSERT_TRUE(connect(socket, 5000));
    EXPECT_FALSE(connect(socket, 5000)) << "the policy check is still pending";
    ASSERT_TRUE(serviceUntil([&] { return !policies->files().empty() && policies->socketLoadsInProgress() == 0; }));
    serviceFor(5);
    EXPECT_TRUE(seen.empty());
    stage.clock += net::kDefaultXmlSocketTimeoutMs + 1;
    runtime->networkTick();
    EXPECT_EQ(seen, std::vector<std::string>{"onConnect:false"});
}

TEST_F(LegacyXmlSocketTest, MessagesGoOutAndComeBackEndedByZeroBytes)
{
    LoopbackSocat peer(LoopbackSocat::echo());
    ASSERT_TRUE(peer.running());
    ScriptObject* socket = makeSocket();
    ASSERT_TRUE(connect(socket, peer.port()));
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"onConnect:true"});
    call(socket, "send", {runtime->number(1), runtime->string("x")});
    call(socket, "send", {runtime->string("<a/>")});
    ASSERT_TRUE(serviceUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"onConnect:true", "onData:1x", "onData:<a/>"}));
    call(socket, "close", {});
    serviceFor(20);
    EXPECT_EQ(seen.size(), 3u) << "a script close calls no onClose";
}

TEST_F(LegacyXmlSocketTest, ThePeerSplitsMessagesAnywhereAndItsCloseIsToldOnce)
{
    // Bytes after a zero byte wait for the next one; UTF-16 with either mark; then the peer leaves.
    std::unique_ptr<LoopbackSocat> peer =
        LoopbackSocat::serving("printf 'a\\000bc'\nsleep 0.3\nprintf 'd\\000\\376\\377\\116\\055\\000\\377\\376\\055\\116\\000'\n");
    ASSERT_TRUE(peer->running());
    ScriptObject* socket = makeSocket();
    ASSERT_TRUE(connect(socket, peer->port()));
    ASSERT_TRUE(serviceUntil([&] { return heardLine("onData:a"); }));
    ASSERT_TRUE(serviceUntil([&] { return heardLine("onClose"); }));
    serviceFor(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"onConnect:true", "onData:a", "onData:bcd", "onData:\xE4\xB8\xAD", "onData:\xE4\xB8\xAD", "onClose"}));
}

TEST_F(LegacyXmlSocketTest, AMessageThatNeverEndsClosesTheSocketAtItsCap)
{
    // Past 16 MiB without a zero byte while the peer stays: the close is the player's own.
    std::unique_ptr<LoopbackSocat> peer = LoopbackSocat::serving("head -c 16777300 /dev/zero | tr '\\000' x\nsleep 60\n");
    ASSERT_TRUE(peer->running());
    engine = std::make_unique<DeviceSocketEngine>([] { return 10; });
    stage.engine = engine.get();
    ScriptObject* socket = makeSocket();
    ASSERT_TRUE(connect(socket, peer->port()));
    ASSERT_TRUE(serviceUntil([&] { return heardLine("onClose"); }));
    EXPECT_EQ(seen, (std::vector<std::string>{"onConnect:true", "onClose"}));
}

} // namespace
} // namespace platform
