#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/ZeroCountTable.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyRuntime.h"
#include "tests/player/core/LegacyStageFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace player {
namespace {

using display::SObject;
using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

// Each tracked object carries its number as native data; the releaser counts how often each went.
std::vector<int> g_heldReleases;

void countHeldRelease(void* data)
{
    ++g_heldReleases[reinterpret_cast<std::uintptr_t>(data) - 1];
}

// The runtime a native collects in while it still reads its arguments.
LegacyRuntime* g_collectingRuntime = nullptr;
int g_argumentSeen = -2;

void collectThenReadArgument(legacy::LegacyNativeCall& call)
{
    g_collectingRuntime->context().collector().collect(false);
    g_collectingRuntime->context().collector().zeroCountTable().reap(false);
    ScriptObject* argument = LegacyContext::asObject(call.arguments[0]);
    g_argumentSeen = argument ? static_cast<int>(reinterpret_cast<std::uintptr_t>(argument->aux().nativeData)) - 1 : -1;
}

gc::CollectorSettings collectingSettings()
{
    gc::CollectorSettings settings;
    settings.mode = gc::CollectorSettings::kNonIncremental;
    return settings;
}

// A runtime whose context collects: what the runtime keeps outside the collector's memory must
// survive collections and reaps that scan no native stack.
class LegacyHeldValuesTest : public ::testing::Test {
protected:
    LegacyHeldValuesTest() : runtime(stage, 7, collectingSettings()), scope(&runtime.context().collector())
    {
        g_heldReleases.clear();
        level0 = stage.level(0);
        b = stage.add(level0, "b", 1);
        a = stage.add(b, "a", 1);
    }

    ScriptObject* tracked()
    {
        ScriptObject* object = runtime.newScriptObject();
        g_heldReleases.push_back(0);
        object->setNativeData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(g_heldReleases.size())), &countHeldRelease);
        return object;
    }
    static int numberOf(ScriptAtom value)
    {
        ScriptObject* object = LegacyContext::asObject(value);
        return object ? static_cast<int>(reinterpret_cast<std::uintptr_t>(object->aux().nativeData)) - 1 : -1;
    }
    void collectAll()
    {
        runtime.context().collector().collect(false);
        runtime.context().collector().zeroCountTable().reap(false);
    }

    testing::LegacyStageFixture stage;
    LegacyRuntime runtime;
    gc::GCEnterScope scope;
    SObject* level0;
    SObject* b;
    SObject* a;
};

TEST_F(LegacyHeldValuesTest, WhatTheRuntimeHoldsOutsideTheHeapSurvivesCollectionsAndWhatItDropsGoes)
{
    runtime.getGlobalObject()->setMemberByName("kept", LegacyRuntime::objectValue(tracked()));
    ScriptObject* classFunction = runtime.newScriptObject();
    classFunction->setMemberByName("kept", LegacyRuntime::objectValue(tracked()));
    runtime.registerClass("Kept", classFunction);
    runtime.clipObject(a)->setMemberByName("kept", LegacyRuntime::objectValue(tracked()));

    auto code = std::make_unique<LegacyFunctionCode>();
    code->version = 7;
    code->registerCount = 2;
    code->flags = LegacyFunctionCode::kPreloadThis;
    code->definingClip = runtime.displayObjectValue(a);
    ScriptObject* function = runtime.newScriptFunction(std::move(code));
    ASSERT_TRUE(runtime.callLegacyFunction(tracked(), nullptr, ScriptAtom::undefined(), 0, false, function));
    runtime.pop();
    runtime.queuedCalls.at(0).activation->setMemberByName("kept", LegacyRuntime::objectValue(tracked()));

    runtime.deferCalls = true;
    runtime.push(LegacyRuntime::objectValue(tracked()));
    runtime.callLegacyFunction(nullptr, nullptr, ScriptAtom::undefined(), 1, false, function);
    runtime.pop();
    runtime.deferCalls = false;

    runtime.actionScope.push_back(tracked());
    // A clip that goes lets go of its object.
    runtime.clipObject(b)->setMemberByName("dropped", LegacyRuntime::objectValue(tracked()));
    runtime.forgetClip(b);

    collectAll();
    collectAll();
    ASSERT_EQ(g_heldReleases.size(), 8u);
    for (std::size_t i = 0; i + 1 < g_heldReleases.size(); ++i)
        EXPECT_EQ(g_heldReleases[i], 0) << "object " << i << " is held";
    EXPECT_EQ(g_heldReleases.back(), 1) << "the forgotten clip's object went";

    EXPECT_EQ(numberOf(runtime.getGlobalObject()->getMember("kept")), 0) << "the global object";
    EXPECT_EQ(runtime.registeredClass("Kept"), classFunction);
    EXPECT_EQ(numberOf(classFunction->getMember("kept")), 1) << "the class registry";
    EXPECT_EQ(numberOf(runtime.clipObject(a)->getMember("kept")), 2) << "the clip's object";
    const QueuedLegacyCall& queued = runtime.queuedCalls.at(0);
    EXPECT_EQ(numberOf(queued.thisValue), 3) << "the queued call's this";
    EXPECT_EQ(numberOf(queued.registers.at(1)), 3) << "its registers";
    EXPECT_EQ(numberOf(queued.activation->getMember("kept")), 4) << "its activation";
    EXPECT_EQ(numberOf(runtime.deferredCalls.at(0).arguments.at(0)), 5) << "the deferred call's arguments";
    EXPECT_EQ(numberOf(LegacyRuntime::objectValue(runtime.actionScope.at(0))), 6) << "the action scope";
}

TEST_F(LegacyHeldValuesTest, AFunctionsScopeLivesWhileTheFunctionIsReached)
{
    auto code = std::make_unique<LegacyFunctionCode>();
    code->version = 7;
    code->scope = {tracked()};
    runtime.getGlobalObject()->setMemberByName("f", LegacyRuntime::objectValue(runtime.newScriptFunction(std::move(code))));
    collectAll();
    EXPECT_EQ(g_heldReleases.at(0), 0) << "the scope of a function script reaches";
    runtime.getGlobalObject()->deleteMember(runtime.name("f"));
    collectAll();
    collectAll();
    EXPECT_EQ(g_heldReleases.at(0), 1) << "the scope of a function script dropped";
}

TEST_F(LegacyHeldValuesTest, ANativesArgumentsLiveWhileItCallsOut)
{
    // Taken off the action stack, the argument is held by nothing but the call.
    ScriptObject* native = runtime.newScriptObject();
    native->makeNativeFunction(&collectThenReadArgument, 0);
    g_collectingRuntime = &runtime;
    runtime.push(LegacyRuntime::objectValue(tracked()));
    runtime.callLegacyFunction(nullptr, nullptr, ScriptAtom::undefined(), 1, false, native);
    runtime.pop();
    EXPECT_EQ(g_argumentSeen, 0);
    EXPECT_EQ(g_heldReleases.at(0), 0);
    collectAll();
    EXPECT_EQ(g_heldReleases.at(0), 1) << "after the call nothing holds it";
}

}  // namespace
}  // namespace player
