#include "tests/player/core/script/ScriptCoreFixture.h"

#include "player/core/script/PlayerConstantStrings.h"

#include "vm/core/VMDebugger.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using Log = std::vector<std::string>;

// Listener lists are keyed by display list; the core never looks inside one.
display::DisplayList* const kStageList = reinterpret_cast<display::DisplayList*>(uintptr_t(0x1000));

TEST_F(ScriptCoreTest, OneFrameRunsConstructionsLabelsScriptsExitAndInitInOrder)
{
    makeCore();
    display::SObject* root = node("main");
    display::SObject* clip = node("clip", root);
    display::SObject* placed = node("placed", clip);
    api.movieRoots.insert(root);
    api.frameScripts[clip] = [&] { core->enqueueConstruct(placed); };
    api.frameScripts[root] = [] {};
    vm::VMObject* constructed = newObject("watcher");
    vm::VMObject* label = newObject("label");
    vm::VMObject* otherLabel = newObject("other label");
    vm::VMObject* leaving = newObject("leaver");
    core->addFrameListener(kStageList, PlayerQvmCore::kFrameConstructed, constructed);
    core->addFrameListener(kStageList, PlayerQvmCore::kFrameLabel, label);
    core->addFrameListener(kStageList, PlayerQvmCore::kFrameLabel, otherLabel);
    core->addFrameListener(kStageList, PlayerQvmCore::kExitFrame, leaving);
    api.currentLabels.insert(label);
    api.log.clear();

    // Queued child first: construction still goes parent first.
    core->enqueueConstruct(clip);
    core->enqueueConstruct(root);
    core->enqueueFrameScript(clip);
    core->enqueueFrameScript(root);
    core->executeQueued({kStageList});

    const Log expected = {
        "construct main", "construct clip", "main.clip",  "frameConstructed watcher", "frameLabel label",
        "script main",    "script clip",    "construct placed", "clip.placed",   "exitFrame leaver",
        "init main",
    };
    EXPECT_EQ(api.log, expected);
    EXPECT_EQ(core->queuedConstructions(), 0u);
    EXPECT_FALSE(clip->flags & display::SObject::AwaitingConstruction);
}

TEST_F(ScriptCoreTest, AThrowingConstructorLeavesItsSiblingsBuilt)
{
    makeCore();
    display::SObject* parent = node("parent");
    display::SObject* first = node("first", parent);
    display::SObject* broken = node("broken", parent);
    display::SObject* last = node("last", parent);
    display::SObject* unnamed = node("unnamed", parent);
    unnamed->flags |= display::SObject::NameNotPublished;
    api.throwingConstructors.insert(broken);
    for (display::SObject* each : {parent, first, broken, last, unnamed})
        core->enqueueConstruct(each);
    core->executeQueued({});

    EXPECT_NE(first->scriptObject(), nullptr);
    EXPECT_EQ(broken->scriptObject(), nullptr);
    EXPECT_NE(last->scriptObject(), nullptr);
    const Log expected = {"construct parent", "construct first", "parent.first", "construct broken",
                          "construct last",   "parent.last",     "construct unnamed"};
    EXPECT_EQ(api.log, expected);
    EXPECT_EQ(api.traces.size(), 1u);
}

TEST_F(ScriptCoreTest, ANodeUnderAConstructionBoundaryIsBuiltInItsBoundarysPass)
{
    makeCore();
    display::SObject* outer = node("outer");
    display::SObject* boundary = node("boundary", outer);
    display::SObject* inner = node("inner", boundary);
    boundary->flags |= display::SObject::Detached;
    // Only what was queued is built, each by its own top in tree order.
    core->enqueueConstruct(inner);
    core->enqueueConstruct(outer);
    core->executeQueued({});
    const Log expected = {"construct inner", "construct outer"};
    EXPECT_EQ(api.log, expected);
}

TEST_F(ScriptCoreTest, EnterFrameReachesTheListenersOfWhenItStarted)
{
    makeCore();
    vm::VMObject* a = newObject("a");
    vm::VMObject* b = newObject("b");
    vm::VMObject* c = newObject("c");
    for (vm::VMObject* listener : {a, b})
        core->addFrameListener(kStageList, PlayerQvmCore::kEnterFrame, listener);
    api.onEvent = [&](vm::VMObject* target) {
        if (target == a) {
            core->removeFrameListener(kStageList, PlayerQvmCore::kEnterFrame, a);
            core->removeFrameListener(kStageList, PlayerQvmCore::kEnterFrame, b);
            core->addFrameListener(kStageList, PlayerQvmCore::kEnterFrame, c);
        }
    };
    core->dispatchFrameEvent(kStageList, PlayerQvmCore::kEnterFrame);
    core->dispatchFrameEvent(kStageList, PlayerQvmCore::kEnterFrame);
    const Log expected = {"enterFrame a", "enterFrame b", "enterFrame c"};
    EXPECT_EQ(api.log, expected);
}

TEST_F(ScriptCoreTest, ASecondResumeIsNotRepeated)
{
    makeCore();
    core->addThrottleListener(newObject("app"));
    core->dispatchThrottleEvent(kStrResume, 60);
    core->dispatchThrottleEvent(kStrResume, 60);
    core->dispatchThrottleEvent(kStrPause, 0);
    core->dispatchThrottleEvent(kStrResume, 60);
    const Log expected = {"throttle resume app", "throttle pause app", "throttle resume app"};
    EXPECT_EQ(api.log, expected);
}

// Security contexts are only compared: without system services a context trusts only itself.
SecurityContext* const kOurCode = reinterpret_cast<SecurityContext*>(uintptr_t(0x10));
SecurityContext* const kOtherCode = reinterpret_cast<SecurityContext*>(uintptr_t(0x20));

TEST_F(ScriptCoreTest, RenderReachesStagedListenersOfTrustedCodeOnceAndIsNeverNested)
{
    makeCore();
    vm::VMObject* ours = newObject("ours");
    vm::VMObject* theirs = newObject("theirs");
    vm::VMObject* away = newObject("away");
    core->addRenderListener(kStageList, ours, kOurCode);
    core->addRenderListener(kStageList, theirs, kOtherCode);
    core->addRenderListener(kStageList, away, kOurCode);
    api.offStage.insert(away);
    core->dispatchRenderEvent(kStageList);
    EXPECT_TRUE(api.log.empty()) << "nothing invalidated the stage";

    core->invalidateStage(kStageList, kOurCode);
    api.onEvent = [&](vm::VMObject*) {
        core->invalidateStage(kStageList, kOurCode);
        core->dispatchRenderEvent(kStageList);
    };
    core->dispatchRenderEvent(kStageList);
    api.onEvent = nullptr;
    EXPECT_EQ(api.log, Log {"render ours"}) << "the nested request is ignored";
    core->dispatchRenderEvent(kStageList);
    core->dispatchRenderEvent(kStageList);
    EXPECT_EQ(api.log, (Log {"render ours", "render ours"})) << "the listener's own invalidation counts once, next time";

    core->removeRenderListener(kStageList, ours);
    core->invalidateStage(kStageList, kOurCode);
    core->invalidateStage(kStageList, kOtherCode);
    core->dispatchRenderEvent(kStageList);
    EXPECT_EQ(api.log.back(), "render theirs");
}

TEST_F(ScriptCoreTest, AResizeRendersFromVersion12OnAndStageEventsServeTheirStage)
{
    makeCore();
    vm::VMObject* stage = newObject("stage");
    core->addRenderListener(kStageList, newObject("listener"), kOurCode);
    vm::VMObject* served = nullptr;
    api.onEvent = [&](vm::VMObject* target) {
        if (target == stage && !served)
            served = core->currentStage();
    };
    for (int32_t version : {11, 12}) {
        player->rootContentVersion = version;
        core->invalidateStage(kStageList, kOurCode);
        core->dispatchResize(stage, kStageList);
    }
    core->dispatchFullScreenEvent(stage, true, false);
    core->dispatchActivateTo(nullptr, true);
    core->dispatchActivateTo(stage, false);
    const Log expected = {"resize stage", "resize stage", "render listener", "fullScreen on stage", "deactivate stage"};
    EXPECT_EQ(api.log, expected);
    EXPECT_EQ(served, stage);
    EXPECT_EQ(core->currentStage(), nullptr);
}

TEST_F(ScriptCoreTest, AllCompleteIsHeardOnlyWithADebugger)
{
    class IdleDebugger final : public vm::VMDebugger {
        bool filterException(vm::Exception*, bool) override { return false; }
    } debugger;
    makeCore();
    vm::VMObject* early = newObject("early");
    vm::VMObject* late = newObject("late");
    vm::VMObject* loader = newObject("loader");
    core->addAllCompleteListener(early);
    core->dispatchAllComplete(loader);
    EXPECT_TRUE(api.log.empty());
    core->debugger = &debugger;
    core->addAllCompleteListener(late);
    core->dispatchAllComplete(loader);
    core->debugger = nullptr;
    EXPECT_EQ(api.log, Log {"allComplete late for loader"}) << "a registration without the debugger was not kept";
}

} // namespace
} // namespace player::testing
