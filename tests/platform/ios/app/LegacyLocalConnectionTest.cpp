#include "platform/ios/base/LocalConnectionArea.h"

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "platform/host/core/Host.h"
#include "player/core/LegacyLocalConnections.h"
#include "player/core/LegacyRuntime.h"
#include "tests/platform/ios/app/LegacyNetworkStage.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using player::LegacyLocalConnections;
using player::LegacyRuntime;
using R = net::LocalConnectionRegistry;

std::vector<std::string>* connectionHeard = nullptr;
bool allowAnswer = true;

// The receivers' and senders' script methods: each call is written down with its arguments.
void connectionHandler(LegacyNativeCall& call)
{
    static const char* const kNames[] = {"run", "onStatus", "allowDomain"};
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    std::string line = std::string(kNames[call.word]) + ":";
    for (int i = 0; i < call.argumentCount; ++i) {
        ScriptAtom value = call.arguments[i];
        ScriptAtom level;
        if (call.word == 1 && runtime.getMemberByName(LegacyContext::asObject(value), "level", level))
            value = level;
        line += (i ? "," : "") + runtime.toText(value);
    }
    connectionHeard->push_back(line);
    if (call.word == 2)
        call.result = ScriptAtom::makeBool(allowAnswer);
}

// One player of the device: its content, its first-generation runtime, its objects.
struct Player
{
    Player(R& area, const char* url)
    {
        stage.areas[0] = &area;
        stage.url = url;
        runtime = std::make_unique<LegacyRuntime>(stage, 9);
    }
    // A LocalConnection as content makes one, with the methods it may be called on.
    ScriptObject* make(std::initializer_list<int32_t> handlers = {0, 1})
    {
        ScriptObject* object = runtime->newScriptObject();
        ScriptAtom construct;
        runtime->makeNativeFunction(LegacyLocalConnections::kClassNumber, LegacyLocalConnections::kConstruct, false, construct);
        runtime->callLegacyFunction(object, nullptr, ScriptAtom::undefined(), 0, true, LegacyContext::asObject(construct));
        runtime->pop();
        const char* const methods[] = {"connect", "send", "close", "domain", "getIsPerUser", "setIsPerUser"};
        for (int32_t i = 0; i < 6; ++i) {
            ScriptAtom native;
            runtime->makeNativeFunction(LegacyLocalConnections::kClassNumber, uint32_t(i), false, native);
            object->setMemberByName(methods[i], native);
        }
        static const char* const kHandlers[] = {"run", "onStatus", "allowDomain"};
        for (int32_t word : handlers) {
            ScriptObject* function = runtime->newScriptObject();
            function->makeNativeFunction(&connectionHandler, word);
            object->setMemberByName(kHandlers[word], LegacyRuntime::objectValue(function));
        }
        return object;
    }
    ScriptAtom call(ScriptObject* object, const char* method, std::initializer_list<ScriptAtom> arguments)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime->push(*argument);
        runtime->callMethodByName(object, method, int(arguments.size()));
        return runtime->pop();
    }
    bool yes(ScriptAtom value) { return value == ScriptAtom::makeBool(true); }
    bool connect(ScriptObject* object, const std::string& name) { return yes(call(object, "connect", {text(name)})); }
    ScriptAtom text(const std::string& value) { return runtime->string(value.c_str()); }
    ScriptAtom number(double value) { return runtime->number(value); }

    testing::LegacyNetworkStage stage;
    std::unique_ptr<LegacyRuntime> runtime;
};

class LegacyLocalConnectionTest : public ::testing::Test
{
protected:
    LegacyLocalConnectionTest() { connectionHeard = &seen; }
    ~LegacyLocalConnectionTest() override { connectionHeard = nullptr; }
    // Both players' network ticks, a few times over: the sender writes, the receiver takes.
    void tick()
    {
        for (int round = 0; round < 3; ++round) {
            sender.runtime->networkTick();
            receiver.runtime->networkTick();
        }
    }

    host::Host host_{host::HostConfig::forTests()};
    LocalConnectionArea area{false, 0};
    Player receiver{area, "http://a.b.c/receiver.swf"};
    Player sender{area, "http://game.b.c/sender.swf"};
    std::vector<std::string> seen;
};

TEST_F(LegacyLocalConnectionTest, NamesAreQualifiedByTheSuperdomainAndTakenOnce)
{
    ASSERT_TRUE(area.available());
    ScriptObject* listener = receiver.make();
    EXPECT_FALSE(receiver.connect(listener, "a:x"));
    EXPECT_TRUE(receiver.connect(listener, "x"));
    EXPECT_FALSE(receiver.connect(listener, "y")) << "an object connects once until it closes";
    ScriptObject* underscored = receiver.make();
    EXPECT_TRUE(receiver.connect(underscored, "_x"));
    EXPECT_EQ(area.listNames("", ""), (std::vector<std::string>{"b.c:x", "_x"}));

    ScriptObject* rival = sender.make();
    EXPECT_FALSE(sender.connect(rival, "X")) << "the other player's b.c:x is visible to it";
    EXPECT_TRUE(receiver.yes(receiver.call(listener, "close", {})));
    EXPECT_TRUE(sender.connect(rival, "x"));
    EXPECT_EQ(receiver.runtime->toText(receiver.call(listener, "domain", {})), "a.b.c");
}

TEST_F(LegacyLocalConnectionTest, ACallReachesTheOtherPlayerWithItsArgumentsInOrder)
{
    ScriptObject* listener = receiver.make({0, 2});
    ASSERT_TRUE(receiver.connect(listener, "x"));
    ScriptObject* caller = sender.make();
    EXPECT_TRUE(sender.yes(sender.call(caller, "send", {sender.text("x"), sender.text("run"), sender.number(1), sender.number(2), sender.number(3)})));
    tick();
    EXPECT_EQ(seen, (std::vector<std::string>{"onStatus:status", "allowDomain:game.b.c", "run:1,2,3"}));

    seen.clear();
    EXPECT_TRUE(sender.yes(sender.call(caller, "send", {sender.text("nobody"), sender.text("run")})));
    tick();
    EXPECT_EQ(seen, std::vector<std::string>{"onStatus:error"}) << "no such name";
}

TEST_F(LegacyLocalConnectionTest, ReservedMethodsAndOversizedMessagesAreNotSent)
{
    ScriptObject* listener = receiver.make();
    ASSERT_TRUE(receiver.connect(listener, "_r"));
    ScriptObject* caller = sender.make();
    for (const char* method : {"onStatus", "ONSTATUS", "connect", "allowInsecureDomain", ""})
        EXPECT_FALSE(sender.yes(sender.call(caller, "send", {sender.text("_r"), sender.text(method)}))) << method;
    // Target 5 bytes, the exact domain "game.b.c" 11, two Booleans 4, sandbox and version 18,
    // method 4, then the string's 3 bytes of marker and length.
    const size_t fits = R::kMaxMessageLength - 45;
    EXPECT_TRUE(sender.yes(sender.call(caller, "send", {sender.text("_r"), sender.text("m"), sender.text(std::string(fits, 'z'))})));
    EXPECT_FALSE(sender.yes(sender.call(caller, "send", {sender.text("_r"), sender.text("m"), sender.text(std::string(fits + 1, 'z'))})));
    tick();
    EXPECT_EQ(seen, std::vector<std::string>{"onStatus:status"});
    // The object used its transport: it stays on it.
    sender.call(caller, "setIsPerUser", {ScriptAtom::makeBool(true)});
    EXPECT_FALSE(sender.yes(sender.call(caller, "getIsPerUser", {})));
}

TEST_F(LegacyLocalConnectionTest, AReceiverHearsOnlyTheDomainsItAllows)
{
    Player stranger{area, "http://other.test/m.swf"};
    ScriptObject* guarded = receiver.make({0, 2});
    ScriptObject* open = receiver.make({0});
    ASSERT_TRUE(receiver.connect(guarded, "_guarded"));
    ASSERT_TRUE(receiver.connect(open, "_open"));
    auto sendFrom = [&](Player& from, const char* name) {
        ScriptObject* caller = from.make({});
        ASSERT_TRUE(from.yes(from.call(caller, "send", {from.text(name), from.text("run"), from.number(7)})));
        for (int round = 0; round < 3; ++round) {
            from.runtime->networkTick();
            receiver.runtime->networkTick();
        }
    };
    allowAnswer = false;
    sendFrom(stranger, "_guarded");
    EXPECT_EQ(seen, std::vector<std::string>{"allowDomain:other.test"});
    allowAnswer = true;
    seen.clear();
    sendFrom(stranger, "_guarded");
    EXPECT_EQ(seen, (std::vector<std::string>{"allowDomain:other.test", "run:7"}));
    // Without allowDomain only the receiver's own domain gets through.
    seen.clear();
    sendFrom(stranger, "_open");
    EXPECT_TRUE(seen.empty());
    Player sibling{area, "http://a.b.c/other.swf"};
    sendFrom(sibling, "_open");
    EXPECT_EQ(seen, std::vector<std::string>{"run:7"});
}

TEST_F(LegacyLocalConnectionTest, HandWrittenHeadersGrantNoMoreThanTheyShow)
{
    // Application content without allowDomain, and messages written into the slot by hand as
    // another player could: the domain's "app#" makes no sender application content, and a
    // reserved method is never called, whatever the header claims.
    receiver.stage.sandbox = R::kApplication;
    ScriptObject* listener = receiver.make({0, 1});
    ASSERT_TRUE(receiver.connect(listener, "_app"));
    auto deliver = [&](const char* domain, double sandbox, const char* method) {
        legacy::LegacyAmfCodec writer(sender.runtime->context(), false);
        for (ScriptAtom value : {sender.text("_app"), sender.text(domain), ScriptAtom::makeBool(true), ScriptAtom::makeBool(false),
                                 sender.number(sandbox), sender.number(10), sender.text(method), sender.number(1)})
            writer.writeValue(value, false);
        ASSERT_EQ(area.writeMessage(writer.stream().data(), size_t(writer.stream().position()), 10, 3, R::kRemote), R::kWritten);
        receiver.runtime->networkTick();
        EXPECT_TRUE(area.peekMessage().empty()) << "taken";
    };
    deliver("app#evil", R::kRemote, "run");
    EXPECT_TRUE(seen.empty());
    deliver("app#evil", R::kApplication, "onStatus");
    EXPECT_TRUE(seen.empty());
    deliver("app#evil", R::kApplication, "run");
    EXPECT_EQ(seen, std::vector<std::string>{"run:1"});
}

} // namespace
} // namespace platform
