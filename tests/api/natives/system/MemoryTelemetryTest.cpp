// Memory telemetry of a player's script core, as the profiling tool receives it.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "diagnostics/sampler/TelemetrySampler.h"
#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "player/core/PlayerTelemetry.h"
#include "tests/diagnostics/telemetry/TelemetryListener.h"

#include "gc/GC.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using diag::testing::jsonField;

class MemoryTelemetryTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        // The session finds its script core through the player.
        player->adoptQvmCore(core);
        listener = std::make_unique<diag::testing::TelemetryListener>();
        ASSERT_NE(listener->port(), 0);
        diag::TelemetryConfig config;
        config.scriptObjectAllocationTraces = true;
        config.allGCAllocationTraces = true;
        player->attachTelemetry(new diag::SocketTransport(manager, player.get(), "127.0.0.1", listener->port()), config);
        session = player->telemetrySession();
        ASSERT_NE(session, nullptr);
        session->startDetailedMetrics(nullptr);
        sampler = core->telemetrySampler();
        ASSERT_NE(sampler, nullptr);
        ASSERT_TRUE(sampler->allocationTracesActive());
        // Two methods of the block to stand on the stack: StackFrame's constructor and toString.
        vm::ClassClosure* frames = toplevel->playerClass(int32_t(Block::ClassId::StackFrame));
        constructor = frames->instanceVTable()->init();
        vm::Atom argv[1] = {frames->toAtom()};
        const vm::Atom frame = frames->construct(0, argv);
        method = static_cast<vm::VMObject*>(vm::atomPointer(toplevel->getPublicProperty(frame, text("toString"))))->functionCallEnv();
        ASSERT_NE(method, nullptr);
        enterMovieCode();
        // What setting up made (the package's classes) goes before the test's own.
        flushed();
    }
    void TearDown() override
    {
        listener.reset();
        leaveMovieCode();
        player->adoptQvmCore(nullptr);
        core = nullptr;
        SystemNativesTest::TearDown();
    }

    // The session's update sends what is pending; the marker says everything before it arrived.
    std::vector<std::string> flushed(bool update = true)
    {
        if (update)
            session->update();
        player->telemetry()->sendValue(".test.end", true);
        std::vector<std::string> lines;
        listener->waitFor(
            [&](const std::string& line) {
                const std::string name = jsonField(line, "name");
                if (name == ".test.end")
                    return true;
                if (name.rfind(".memory.", 0) == 0 || name.rfind(".sampler.", 0) == 0)
                    lines.push_back(line);
                return false;
            },
            [this] {
                player->serviceTelemetry();
                player->telemetry()->flush();
            });
        return lines;
    }
    static std::vector<std::string> named(const std::vector<std::string>& lines, const std::string& name)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            if (jsonField(line, "name") == name)
                out.push_back(line);
        }
        return out;
    }

    std::unique_ptr<diag::testing::TelemetryListener> listener;
    player::PlayerTelemetry* session = nullptr;
    diag::MemoryTelemetrySampler* sampler = nullptr;
    vm::MethodEnv* constructor = nullptr;
    vm::MethodEnv* method = nullptr;
};

// The value of a record as the listener describes it.
std::string valueText(const std::string& line)
{
    const std::string hex = jsonField(line, "valuehex");
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return text;
}

// A uint vector as the listener describes it, "v14f<>(a,b,)", as its words.
std::vector<uint32_t> words(const std::string& text)
{
    std::vector<uint32_t> out;
    size_t at = text.find('(');
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] != ')') {
        const size_t end = text.find(',', at + 1);
        out.push_back(uint32_t(std::stoul(text.substr(at + 1, end - at - 1))));
        at = end;
    }
    return out;
}

// The member of a record's described value, e.g. "size=i1024" for "size".
std::string member(const std::string& text, const std::string& name)
{
    const size_t at = text.find(name + "=");
    return at == std::string::npos ? std::string() : text.substr(at, text.find(',', at) - at);
}

TEST_F(MemoryTelemetryTest, AllocationsAtTheThresholdAreTracedWithOneIdPerStack)
{
    vm::MethodFrame outer;
    vm::MethodFrame inner;
    outer.enter(core, constructor);
    inner.enter(core, method);
    gc::GC* heap = core->collector();
    void* small = heap->alloc(1023, 0);
    void* large = heap->alloc(1024, 0);
    void* again = heap->alloc(2048, 0);
    inner.exit(core);
    outer.exit(core);
    const std::vector<std::string> lines = flushed();
    std::vector<std::string> internal;
    for (const std::string& line : named(lines, ".memory.newObject")) {
        if (valueText(line).find("[Internal Object]") != std::string::npos)
            internal.push_back(valueText(line));
    }
    ASSERT_EQ(internal.size(), 2u) << "1023 bytes are below the threshold, whatever block holds them";
    EXPECT_EQ(member(internal[0], "size"), "size=i1024");
    EXPECT_EQ(member(internal[1], "size"), "size=i2048");
    EXPECT_EQ(member(internal[0], "stackid"), member(internal[1], "stackid")) << "one stack, one id";
    EXPECT_NE(member(internal[0], "stackid"), "stackid=i0");
    // The stack went once: [depth, inner method, outer method], each method named once.
    const std::vector<std::string> maps = named(lines, ".memory.stackIdMap");
    ASSERT_EQ(maps.size(), 1u);
    const std::vector<uint32_t> map = words(valueText(maps[0]));
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0], 2u);
    EXPECT_NE(map[1], map[2]);
    ASSERT_EQ(named(lines, ".sampler.methodNameMap").size(), 1u);
    heap->free(small);
    heap->free(large);
    heap->free(again);
}

TEST_F(MemoryTelemetryTest, ADeepStackEndsInTheMarkAndADeathGoesAtOnce)
{
    std::vector<vm::MethodFrame> frames(200);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].enter(core, i % 2 ? method : constructor);
    EXPECT_EQ(sampler->callDepth(), 129u) << "counting stops past the deepest stack kept";
    // Script's spans tell the depth they ended at.
    vm::ClassClosure* telemetryClass = toplevel->playerClass(int32_t(Block::ClassId::Telemetry));
    vm::Atom spanArgv[3] = {telemetryClass->toAtom(), text("deep")->toAtom(), core->doubleToAtom(0)};
    toplevel->callValue(toplevel->getPublicProperty(telemetryClass->toAtom(), text("sendSpanMetric")), 2, spanArgv);
    void* block = core->collector()->alloc(4096, 0);
    for (size_t i = frames.size(); i-- > 0;)
        frames[i].exit(core);
    core->collector()->free(block);
    const std::vector<std::string> lines = flushed();
    // The strings the span made have stacks of their own; the deep one is the stack of 128.
    std::vector<uint32_t> map;
    for (const std::string& line : named(lines, ".memory.stackIdMap")) {
        const std::vector<uint32_t> stacks = words(valueText(line));
        for (size_t at = 0; at < stacks.size(); at += stacks[at] + 1) {
            if (stacks[at] == 128)
                map.assign(stacks.begin() + long(at), stacks.begin() + long(std::min(stacks.size(), at + 129)));
        }
    }
    ASSERT_EQ(map.size(), 129u);
    EXPECT_EQ(map[128], diag::TelemetrySampler::kDeeperStack);
    // The block's death went at once, before the flush sent its allocation.
    std::vector<size_t> internal;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (jsonField(lines[i], "name") == ".memory.newObject" && valueText(lines[i]).find("[Internal Object]") != std::string::npos)
            internal.push_back(i);
    }
    ASSERT_EQ(internal.size(), 1u) << "the allocation still goes";
    const std::string id = member(valueText(lines[internal[0]]), "id");
    size_t deaths = 0;
    for (size_t i = 0; i < internal[0]; ++i)
        deaths += jsonField(lines[i], "name") == ".memory.deleteObject" && member(valueText(lines[i]), "id") == id;
    EXPECT_EQ(deaths, 1u) << id;
    const std::vector<std::string> depths = named(lines, ".sampler.calldepth");
    ASSERT_EQ(depths.size(), 1u);
    EXPECT_EQ(jsonField(depths[0], "value"), "129");
}

TEST_F(MemoryTelemetryTest, ACollectionSendsThePendingRecordsFirst)
{
    vm::MethodFrame frame;
    frame.enter(core, method);
    void* block = core->collector()->alloc(4096, 0);
    frame.exit(core);
    core->collector()->collect();
    const std::vector<std::string> lines = flushed(false);
    ASSERT_EQ(named(lines, ".memory.newObject").size(), 1u) << "sent before the sweep, with no update";
    EXPECT_EQ(named(lines, ".memory.stackIdMap").size(), 1u);
    core->collector()->free(block);
}

// A dynamic object's table stands for it once its allocation went, whether the table was made
// before or after: the table's growth is sent as an update of the object with its new size.
TEST_F(MemoryTelemetryTest, AGrowingTableUpdatesItsSentOwner)
{
    vm::MethodFrame frame;
    frame.enter(core, method);
    vm::ClassClosure* objectClass = toplevel->objectClass();
    vm::Atom argv[1] = {objectClass->toAtom()};
    vm::VMObject* owners[2];
    for (vm::VMObject*& owner : owners) {
        owner = static_cast<vm::VMObject*>(vm::atomPointer(objectClass->construct(0, argv)));
        owner->incrementRef();
    }
    auto setProperties = [&](vm::VMObject* owner, int from, int to) {
        for (int i = from; i < to; ++i)
            owner->setAtomProperty(text(("p" + std::to_string(i)).c_str())->toAtom(), vm::VMCore::intToAtom(i));
    };
    setProperties(owners[0], 0, 1);
    std::vector<std::string> lines = flushed();
    std::vector<std::string> ids;
    for (const std::string& line : named(lines, ".memory.newObject")) {
        if (valueText(line).find("[object Object]") != std::string::npos)
            ids.push_back(member(valueText(line), "id"));
    }
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(named(lines, ".memory.updateObject").empty());

    setProperties(owners[1], 0, 1);
    setProperties(owners[0], 1, 20);
    setProperties(owners[1], 1, 20);
    frame.exit(core);
    lines = flushed();
    const std::vector<std::string> updates = named(lines, ".memory.updateObject");
    for (int which = 0; which < 2; ++which) {
        std::vector<std::string> sizes;
        for (const std::string& line : updates) {
            if (member(valueText(line), "id") == ids[size_t(which)])
                sizes.push_back(member(valueText(line), "size"));
        }
        ASSERT_GE(sizes.size(), 2u) << "object " << which << " grew from 2 entries to 32";
        EXPECT_EQ(sizes.back(), "size=i" + std::to_string(owners[which]->bytesUsed())) << "object " << which;
        EXPECT_NE(sizes.front(), sizes.back());
    }
    size_t others = 0;
    for (const std::string& line : updates)
        others += std::find(ids.begin(), ids.end(), member(valueText(line), "id")) == ids.end();
    EXPECT_EQ(others, 0u) << "no other table was told of";
    for (vm::VMObject* owner : owners)
        owner->decrementRef();
}

TEST_F(MemoryTelemetryTest, TheListenerClosingStopsTheTraces)
{
    listener.reset();
    for (int i = 0; i < 5000 && player->telemetry()->isConnected(); ++i) {
        player->serviceTelemetry();
        usleep(1000);
    }
    ASSERT_FALSE(player->telemetry()->isConnected());
    EXPECT_FALSE(sampler->allocationTracesActive());
}

// Stack samples on the host's clock, which moves when the test says; the sampler ticks when told.
class StackSamplerTest : public MemoryTelemetryTest {
protected:
    void SetUp() override
    {
        MemoryTelemetryTest::SetUp();
        if (HasFatalFailure())
            return;
        // Memory telemetry would send a method-name map of its own.
        sampler->stop();
        stacks = std::make_unique<diag::TelemetrySampler>(core, 0);
        stacks->start(player->telemetry());
        ASSERT_TRUE(stacks->started());
    }
    void TearDown() override
    {
        stacks.reset();
        MemoryTelemetryTest::TearDown();
    }
    std::vector<std::string> sent()
    {
        stacks->flush();
        return flushed();
    }
    static std::string value(const std::vector<std::string>& lines, const std::string& name)
    {
        const std::vector<std::string> found = named(lines, name);
        return found.size() == 1 ? jsonField(found[0], "value") : "count " + std::to_string(found.size());
    }
    static std::string bitsOf(uint64_t micros)
    {
        const double time = double(micros);
        uint64_t bits;
        std::memcpy(&bits, &time, sizeof bits);
        return std::to_string(bits);
    }

    // Microseconds on the connection's clock, which stamps ticks and samples.
    uint64_t now() const { return player->telemetry()->now(); }
    void tickAfter(uint64_t micros)
    {
        clock().advance(micros * 1000);
        stacks->tick();
    }

    std::unique_ptr<diag::TelemetrySampler> stacks;
};

TEST_F(StackSamplerTest, ASafePointAfterTicksSendsOneSampleWithTheirTimesAndTheStack)
{
    vm::MethodFrame outer;
    vm::MethodFrame inner;
    outer.enter(core, constructor);
    inner.enter(core, method);
    std::vector<uint64_t> times;
    for (int i = 0; i < 3; ++i) {
        tickAfter(1000);
        times.push_back(now());
    }
    EXPECT_EQ(core->sampleRequested.load(), 1) << "the ticker asks the core";
    clock().advance(250000);
    core->takeDueSamples();
    EXPECT_EQ(core->sampleRequested.load(), 0);
    tickAfter(1000);
    times.push_back(now());
    core->takeDueSamples();
    inner.exit(core);
    outer.exit(core);
    // An idle core takes no sample and drops the ticks.
    tickAfter(1000);
    core->takeDueSamples();

    const std::vector<std::string> lines = sent();
    const std::vector<std::string> samples = named(lines, ".sampler.sample");
    ASSERT_EQ(samples.size(), 2u);
    const std::string first = valueText(samples[0]);
    EXPECT_EQ(member(first, "time"), "time=i" + std::to_string(times[2] + 250));
    EXPECT_EQ(member(first, "numticks"), "numticks=i3");
    EXPECT_NE(first.find("ticktimes=v15<>(" + bitsOf(times[0]) + "," + bitsOf(times[1]) + "," + bitsOf(times[2]) + ",)"),
              std::string::npos) << first;
    const std::string second = valueText(samples[1]);
    EXPECT_EQ(member(second, "numticks"), "numticks=i1");
    EXPECT_NE(second.find("ticktimes=v15<>(" + bitsOf(times[3]) + ",)"), std::string::npos) << second;
    // Innermost first, each method with its id, each id named once.
    const size_t stack = first.find("callstack=");
    ASSERT_NE(stack, std::string::npos);
    const std::vector<uint32_t> ids = words(first.substr(stack));
    ASSERT_EQ(ids.size(), 2u) << first;
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(second.substr(second.find("callstack=")), first.substr(stack));
    EXPECT_EQ(named(lines, ".sampler.methodNameMap").size(), 1u);
}

TEST_F(StackSamplerTest, TheIntervalFiguresFollowTheTicks)
{
    // Fewer than 101 ticks report the median 1000, whatever they were.
    for (int i = 0; i < 50; ++i)
        tickAfter(3000);
    std::vector<std::string> lines = sent();
    EXPECT_EQ(value(lines, ".sampler.medianInterval"), "1000");
    EXPECT_EQ(value(lines, ".sampler.averageInterval"), "3000");
    EXPECT_EQ(value(lines, ".sampler.maxInterval"), "3000");

    // The median is the bin where half the ticks are reached; an unchanged median is not sent again.
    for (int i = 0; i < 100; ++i)
        tickAfter(1500);
    lines = sent();
    EXPECT_EQ(value(lines, ".sampler.medianInterval"), "1500");
    EXPECT_EQ(value(lines, ".sampler.averageInterval"), "1500");
    EXPECT_EQ(value(lines, ".sampler.maxInterval"), "1500") << "the maximum restarts at each flush";
    for (int i = 0; i < 100; ++i)
        tickAfter(1500);
    lines = sent();
    EXPECT_EQ(value(lines, ".sampler.medianInterval"), "count 0");

    stacks->stop();
    EXPECT_FALSE(stacks->started());
    EXPECT_EQ(static_cast<vm::VMCore*>(core)->telemetrySampler, nullptr) << "the core's hook goes with the sampler";
}

TEST_F(StackSamplerTest, TheTickerThreadAsksTheCoreUntilStopped)
{
    stacks.reset();
    diag::TelemetrySampler ticking(core);
    ticking.start(player->telemetry());
    for (int i = 0; i < 2000 && core->sampleRequested.load() == 0; ++i) {
        clock().advance(1000000);
        usleep(1000);
    }
    EXPECT_EQ(core->sampleRequested.load(), 1);
    ticking.stop();
    EXPECT_EQ(core->sampleRequested.load(), 0);
    clock().advance(3000000);
    usleep(3000);
    EXPECT_EQ(core->sampleRequested.load(), 0) << "no tick after the stop";
}

} // namespace
} // namespace api::testing
