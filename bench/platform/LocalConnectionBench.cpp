// One local-connection call from one player to another: the send, the sender's network tick that
// writes it into the shared slot and the receiver's tick that takes it and calls the method. The
// goal is well within one 16.7 ms frame.
#include "platform/host/core/Host.h"
#include "platform/ios/base/LocalConnectionArea.h"

#include "display/SObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyLocalConnections.h"
#include "player/core/LegacyNetworkHost.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/LegacyStage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using player::LegacyLocalConnections;
using player::LegacyRuntime;

// A movie with no display tree of its own, on the shared global area.
class BenchStage final : public player::LegacyStage, public player::LegacyNetworkHost
{
public:
    explicit BenchStage(net::LocalConnectionRegistry& area) : area_(area) {}

    display::SObject* displayRoot() override { return &root_; }
    int32_t movieVersion(const display::SObject*) override { return 9; }
    int32_t currentFrame(const display::SObject*) override { return 0; }
    int32_t frameCount(const display::SObject*) override { return 1; }
    int32_t framesLoaded(const display::SObject*) override { return 1; }
    int32_t findLabel(const display::SObject*, const char*) override { return -1; }
    void setNumericProperty(display::SObject*, int, double) override {}
    const char* movieUrl(const display::SObject*) override { return "http://game.test/m.swf"; }
    void gotoRootFrame(int32_t) override {}
    display::SObject* duplicateClip(display::SObject*, const std::string&, int32_t) override { return nullptr; }
    void removeClip(display::SObject*) override {}
    player::LegacyNetworkHost* networkHost() override { return this; }

    net::SocketEngine* socketEngine() override { return nullptr; }
    player::PolicyFileManager* socketPolicies() override { return nullptr; }
    std::string contentUrl() override { return "http://game.test/m.swf"; }
    bool contentTrusted() override { return false; }
    bool schemeAllowed(const std::string&) override { return true; }
    bool socketsBarredTo(const std::string&) override { return false; }
    int32_t networkClockMs() override { return 0; }
    bool useCodepage() override { return false; }
    bool shuttingDown() override { return false; }
    net::LocalConnectionRegistry* localConnectionArea(bool perUser) override { return perUser ? nullptr : &area_; }
    int32_t localSandboxType() override { return 0; }
    std::string applicationDomain() override { return {}; }
    bool networkingBarred() override { return false; }

private:
    net::LocalConnectionRegistry& area_;
    display::SObject root_;
};

int64_t calls = 0;

void counted(LegacyNativeCall&)
{
    ++calls;
}

ScriptObject* makeConnection(LegacyRuntime& runtime)
{
    ScriptObject* object = runtime.newScriptObject();
    ScriptAtom construct;
    runtime.makeNativeFunction(LegacyLocalConnections::kClassNumber, LegacyLocalConnections::kConstruct, false, construct);
    runtime.callLegacyFunction(object, nullptr, ScriptAtom::undefined(), 0, true, LegacyContext::asObject(construct));
    runtime.pop();
    return object;
}

bool callNative(LegacyRuntime& runtime, ScriptObject* object, int32_t method, std::initializer_list<ScriptAtom> arguments)
{
    ScriptAtom native;
    runtime.makeNativeFunction(LegacyLocalConnections::kClassNumber, uint32_t(method), false, native);
    for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
        runtime.push(*argument);
    runtime.callLegacyFunction(object, nullptr, ScriptAtom::undefined(), int(arguments.size()), false, LegacyContext::asObject(native));
    return runtime.pop() == ScriptAtom::makeBool(true);
}

void BM_LocalConnectionCallBetweenPlayers(benchmark::State& state)
{
    platform::host::Host host(platform::host::HostConfig::forTests());
    platform::LocalConnectionArea area(false, 0);
    BenchStage receiverStage(area), senderStage(area);
    LegacyRuntime receiver(receiverStage, 9), sender(senderStage, 9);
    ScriptObject* listener = makeConnection(receiver);
    ScriptObject* method = receiver.newScriptObject();
    method->makeNativeFunction(&counted, 0);
    listener->setMemberByName("ping", LegacyRuntime::objectValue(method));
    callNative(receiver, listener, LegacyLocalConnections::kConnect, {receiver.string("_bench")});
    ScriptObject* caller = makeConnection(sender);
    calls = 0;
    for (auto _ : state) {
        callNative(sender, caller, LegacyLocalConnections::kSend,
                   {sender.string("_bench"), sender.string("ping"), sender.number(1), sender.string("two")});
        sender.networkTick();
        receiver.networkTick();
    }
    if (calls != int64_t(state.iterations()))
        state.SkipWithError("a call went missing");
}
BENCHMARK(BM_LocalConnectionCallBetweenPlayers)->Unit(benchmark::kMicrosecond);

} // namespace
