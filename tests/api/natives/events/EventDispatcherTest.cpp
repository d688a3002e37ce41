#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/FrameContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class Heard;

// A script function standing for a compiled listener: it reports its calls to the test.
class Listener final : public vm::FunctionObject {
public:
    static Listener* like(vm::FunctionObject* model, Heard* heard, int id)
    {
        vm::VTable* vtable = model->vtable();
        void* memory = allocate(vtable->core()->collector(), sizeof(Listener), vtable->traits());
        return ::new (memory) Listener(vtable, model->callEnv(), heard, id);
    }

    vm::Atom call(int32_t argc, vm::Atom* argv) override;

private:
    Listener(vm::VTable* vtable, vm::MethodEnv* env, Heard* heard, int id) : vm::FunctionObject(vtable, env), heard_(heard), id_(id) {}

    Heard* heard_;
    int id_;
};

// What the listeners heard, and what each does when called.
class Heard {
public:
    std::vector<std::string> calls;
    std::vector<std::function<void(EventObject*)>> actions;
    std::vector<std::string> names;

    void hear(int id, EventObject* event)
    {
        calls.push_back(names[size_t(id)] + ":" + std::to_string(event->eventPhase()));
        if (actions[size_t(id)])
            actions[size_t(id)](event);
    }
};

vm::Atom Listener::call(int32_t argc, vm::Atom* argv)
{
    if (argc >= 1)
        heard_->hear(id_, static_cast<EventObject*>(vm::atomPointer(argv[1])));
    return vm::kUndefinedAtom;
}

class EventDispatcherTest : public SystemNativesTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        // Collections at every allocation flush out references the dispatcher fails to keep.
        if (GetParam())
            collector->setGreedy();
        enterMovieCode();
    }

    Listener* listener(const std::string& name, std::function<void(EventObject*)> action = {})
    {
        heard.names.push_back(name);
        heard.actions.push_back(std::move(action));
        // Resolved at each use: a model kept in the fixture, which the collector does not scan,
        // could be collected between two listeners.
        auto* model = static_cast<vm::FunctionObject*>(
            vm::atomPointer(toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils.getTimer"))));
        return Listener::like(model, &heard, int(heard.names.size() - 1));
    }

    // A listener that dispatches again on its own target goes as deep as the player allows; the
    // dispatch one deeper raises 2094, once, and every level unwinds.
    void expectNestingLimit(int limit)
    {
        DisplayObject* target = displayObject("target");
        int depth = 0;
        std::vector<std::string> errors;
        EventObject* first = event("again");
        add(target, "again", listener("again", [&](EventObject*) {
                ++depth;
                const std::string error = errorOf([&] { target->dispatchEventFunction(event("again")); });
                if (!error.empty())
                    errors.push_back(error);
            }));
        target->dispatchEventFunction(first);
        EXPECT_EQ(depth, limit);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("2094"), std::string::npos) << errors[0];
        EXPECT_EQ(target->dispatchDepth(), 0);
    }

    EventDispatcherObject* dispatcher()
    {
        return static_cast<EventDispatcherObject*>(vm::atomPointer(construct(Block::ClassId::EventDispatcher, {})));
    }

    // A display object bound to a new node below the parent's node.
    DisplayObject* displayObject(const std::string& name, DisplayObject* parent = nullptr)
    {
        auto* object = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::DisplayObject, {})));
        object->bindNode(node(name, parent ? parent->node() : nullptr));
        return object;
    }

    EventObject* event(const char* type, bool bubbles = false, bool cancelable = false)
    {
        return static_cast<EventObject*>(vm::atomPointer(construct(
            Block::ClassId::Event, {text(type)->toAtom(), bubbles ? vm::kTrueAtom : vm::kFalseAtom,
                                    cancelable ? vm::kTrueAtom : vm::kFalseAtom})));
    }

    void add(EventDispatcherObject* target, const char* type, vm::VMObject* function, bool capture = false,
             int32_t priority = 0, bool weak = false)
    {
        target->addEventListener(text(type), function, capture, priority, weak);
    }

    std::string calls() const
    {
        std::string joined;
        for (const std::string& call : heard.calls)
            joined += (joined.empty() ? "" : " ") + call;
        return joined;
    }

    Heard heard;

private:
};

TEST_P(EventDispatcherTest, PrioritiesRunHighestFirstAndARegistrationKeepsItsFirstPriority)
{
    EventDispatcherObject* target = dispatcher();
    Listener* a = listener("a");
    Listener* b = listener("b");
    Listener* c = listener("c");
    Listener* d = listener("d");
    add(target, "t", a, false, 5);
    add(target, "t", b, false, -1);
    add(target, "t", a, false, 5);
    add(target, "t", c, false, 0);
    add(target, "t", a, false, 3);
    add(target, "t", d, false, 0);
    EXPECT_TRUE(target->dispatchEventFunction(event("t")));
    EXPECT_EQ(calls(), "a:2 c:2 d:2 b:2");
}

TEST_P(EventDispatcherTest, TheOtherPhaseIsASecondRegistrationRemovedOnlyWithItsOwnFlag)
{
    EventDispatcherObject* target = dispatcher();
    Listener* a = listener("a");
    add(target, "t", a, true);
    target->removeEventListener(text("t"), a, false);
    EXPECT_TRUE(target->hasEventListener(text("t")));
    add(target, "t", a, false);
    target->removeEventListener(text("t"), a, true);
    target->dispatchEventFunction(event("t"));
    EXPECT_EQ(calls(), "a:2");
    target->removeEventListener(text("t"), a, false);
    EXPECT_FALSE(target->hasEventListener(text("t")));
}

TEST_P(EventDispatcherTest, ABucketAddedDuringDispatchShiftsTheVisitOfTheBucketsAbove)
{
    EventDispatcherObject* target = dispatcher();
    Listener* late = listener("late");
    Listener* high = listener("high", [&](EventObject*) { add(target, "t", late, false, -5); });
    add(target, "t", high, false, 10);
    add(target, "t", listener("zero"), false, 0);
    add(target, "t", listener("low"), false, -10);
    target->dispatchEventFunction(event("t"));
    EXPECT_EQ(calls(), "high:2 late:2 low:2");
}

TEST_P(EventDispatcherTest, ListenersAddedOrRemovedInTheRunningBucketDoNotChangeItsRun)
{
    EventDispatcherObject* target = dispatcher();
    Listener* second = listener("second");
    Listener* added = listener("added");
    Listener* lower = listener("lower");
    add(target, "t", listener("first", [&](EventObject*) {
            add(target, "t", added);
            target->removeEventListener(text("t"), second, false);
            target->removeEventListener(text("t"), lower, false);
        }));
    add(target, "t", second);
    add(target, "t", lower, false, -1);
    target->dispatchEventFunction(event("t"));
    EXPECT_EQ(calls(), "first:2 second:2");
}

TEST_P(EventDispatcherTest, CaptureTargetAndBubblePhasesVisitTheChainInOrder)
{
    DisplayObject* top = displayObject("top");
    DisplayObject* middle = displayObject("middle", top);
    DisplayObject* leaf = displayObject("leaf", middle);
    for (DisplayObject* object : {top, middle, leaf}) {
        const std::string name(object->node()->name);
        add(object, "t", listener(name + "-capture"), true);
        add(object, "t", listener(name));
    }
    leaf->dispatchEventFunction(event("t", true));
    EXPECT_EQ(calls(), "top-capture:1 middle-capture:1 leaf:2 middle:3 top:3");

    heard.calls.clear();
    leaf->dispatchEventFunction(event("t", false));
    EXPECT_EQ(calls(), "top-capture:1 middle-capture:1 leaf:2");
}

TEST_P(EventDispatcherTest, StopPropagationFinishesTheNodeAndStopImmediatePropagationDoesNot)
{
    DisplayObject* parent = displayObject("parent");
    DisplayObject* child = displayObject("child", parent);
    add(child, "stop", listener("first", [](EventObject* e) { e->stopPropagation(); }));
    add(child, "stop", listener("second"));
    add(parent, "stop", listener("parent"));
    add(child, "now", listener("first", [](EventObject* e) { e->stopImmediatePropagation(); }));
    add(child, "now", listener("second"), false, -1);
    add(parent, "now", listener("parent"));
    child->dispatchEventFunction(event("stop", true));
    EXPECT_EQ(calls(), "first:2 second:2");
    heard.calls.clear();
    child->dispatchEventFunction(event("now", true));
    EXPECT_EQ(calls(), "first:2");
}

TEST_P(EventDispatcherTest, PreventDefaultCountsOnlyOnCancelableEvents)
{
    EventDispatcherObject* target = dispatcher();
    add(target, "t", listener("a", [](EventObject* e) { e->preventDefault(); }));
    EXPECT_TRUE(target->dispatchEventFunction(event("t", false, false)));
    EXPECT_FALSE(target->dispatchEventFunction(event("t", false, true)));
}

TEST_P(EventDispatcherTest, ADispatchedEventIsNotDispatchedAgainByTheNative)
{
    EventDispatcherObject* target = dispatcher();
    add(target, "t", listener("a"));
    EventObject* once = event("t");
    target->dispatchEventFunction(once);
    EXPECT_TRUE(target->dispatchEventFunction(once));
    EXPECT_EQ(calls(), "a:2");
    EXPECT_EQ(once->target(), target);
}

TEST_P(EventDispatcherTest, ScriptDispatchOfAnEventThatTravelledAlreadySendsACopy)
{
    EventDispatcherObject* target = dispatcher();
    std::vector<EventObject*> received;
    add(target, "t", listener("a", [&](EventObject* e) { received.push_back(e); }));
    EventObject* original = event("t", true, true);
    vm::Multiname name;
    toplevel->publicName(core->internStringLatin1("dispatchEvent"), name);
    vm::VTable* vtable = toplevel->vtableOfAtom(target->toAtom());
    const auto dispatch = [&] {
        vm::Atom argv[2] = {target->toAtom(), original->toAtom()};
        return toplevel->callBoundProperty(target->toAtom(), &name, 1, argv, vtable,
                                           toplevel->lookupBinding(vtable->traits(), &name));
    };
    EXPECT_EQ(dispatch(), vm::kTrueAtom);
    EXPECT_EQ(dispatch(), vm::kTrueAtom);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], original);
    EXPECT_NE(received[1], original);
    EXPECT_EQ(received[1]->type(), original->type());
    EXPECT_TRUE(received[1]->bubbles() && received[1]->cancelable());
}

TEST_P(EventDispatcherTest, ADispatcherWithATargetReportsThatTargetWhileItsOwnListenersRun)
{
    EventDispatcherObject* standIn = dispatcher();
    EventDispatcherObject* target = static_cast<EventDispatcherObject*>(
        vm::atomPointer(construct(Block::ClassId::EventDispatcher, {standIn->toAtom()})));
    vm::VMObject* seenTarget = nullptr;
    vm::VMObject* seenCurrent = nullptr;
    add(target, "t", listener("a", [&](EventObject* e) {
            seenTarget = e->target();
            seenCurrent = e->currentTarget();
        }));
    target->dispatchEventFunction(event("t"));
    EXPECT_EQ(seenTarget, standIn);
    EXPECT_EQ(seenCurrent, standIn);
}

TEST_P(EventDispatcherTest, AThrowingListenerIsReportedAndTheNextOneStillRuns)
{
    EventDispatcherObject* target = dispatcher();
    add(target, "t", listener("thrower", [&](EventObject*) { toplevel->throwTypeError(1009); }));
    add(target, "t", listener("next"));
    target->dispatchEventFunction(event("t"));
    EXPECT_EQ(calls(), "thrower:2 next:2");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("TypeError"), std::string::npos) << traces[0];
}

TEST_P(EventDispatcherTest, ATerminatedScriptEndsTheWholeDispatch)
{
    DisplayObject* target = displayObject("target");
    add(target, "t", listener("stuck", [&](EventObject*) { core->terminateScript(toplevel); }));
    add(target, "t", listener("next"));
    EXPECT_NE(errorOf([&] { target->dispatchEventFunction(event("t")); }).find("1503"), std::string::npos);
    EXPECT_EQ(calls(), "stuck:2");
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(target->dispatchDepth(), 0);
}

TEST_P(EventDispatcherTest, AWeakListenerGoesWithItsFunctionAndAStrongOneStays)
{
    EventDispatcherObject* target = dispatcher();
    gc::GCRoot root(collector, &target, sizeof target);
    // A count, as a field holding it would: the collection without the stack may not reap it.
    target->incrementRef();
    add(target, "strong", listener("strong"));
    // Held where every collection sees it until the check: an optimised frame need not keep it.
    Listener* weak = listener("weak");
    gc::GCRoot weakRoot(collector, &weak, sizeof weak);
    add(target, "weak", weak, false, 0, true);
    EXPECT_TRUE(target->hasEventListener(text("weak")));
    weak = nullptr;
    // Without the stack: only what the dispatcher holds survives.
    collector->collect(false);
    EXPECT_FALSE(target->hasEventListener(text("weak")));
    EXPECT_TRUE(target->hasEventListener(text("strong")));
    target->decrementRef();
}

TEST_P(EventDispatcherTest, NestedDispatchBeyondThePlayersLimitRaisesError2094Once)
{
    // 175 in a player that is not the root player.
    expectNestingLimit(175);
}

TEST_P(EventDispatcherTest, ArgumentChecksRaiseBeforeAnythingIsRegistered)
{
    EventDispatcherObject* target = dispatcher();
    EXPECT_NE(errorOf([&] { target->addEventListener(nullptr, listener("a"), false, 0, false); }).find("2007"), std::string::npos);
    EXPECT_NE(errorOf([&] { target->addEventListener(text("t"), nullptr, false, 0, false); }).find("2007"), std::string::npos);
    EXPECT_NE(errorOf([&] { target->addEventListener(text("t"), toplevel->objectClass()->prototype(), false, 0, false); }).find("2005"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { target->addEventListener(text("frameLabel"), listener("b"), false, 0, false); }).find("3722"),
              std::string::npos);
    EXPECT_FALSE(target->hasEventListener(text("frameLabel")));
    EXPECT_NE(errorOf([&] { target->dispatchEventFunction(nullptr); }).find("2007"), std::string::npos);
}

TEST_P(EventDispatcherTest, EnterFrameJoinsTheFrameBroadcastOnTheFirstListenerAndLeavesOnTheLast)
{
    DisplayObject* object = displayObject("clip");
    Listener* a = listener("a");
    Listener* b = listener("b");
    add(object, "enterFrame", a);
    add(object, "enterFrame", b);
    // An object on no display list registers with the player's first list, if the player has any.
    player::FrameContent* content = player->frameContent;
    display::DisplayList* frames = content && !content->displayLists().empty() ? content->displayLists().front() : nullptr;
    core->dispatchFrameEvent(frames, player::PlayerQvmCore::kEnterFrame);
    EXPECT_EQ(calls(), "a:2 b:2");
    object->removeEventListener(text("enterFrame"), a, false);
    heard.calls.clear();
    core->dispatchFrameEvent(frames, player::PlayerQvmCore::kEnterFrame);
    EXPECT_EQ(calls(), "b:2");
    object->removeEventListener(text("enterFrame"), b, false);
    heard.calls.clear();
    core->dispatchFrameEvent(frames, player::PlayerQvmCore::kEnterFrame);
    EXPECT_EQ(calls(), "");
}

TEST_P(EventDispatcherTest, ALargeListenerListStillKeepsOneEntryPerListener)
{
    EventDispatcherObject* target = dispatcher();
    // On the stack, where the collector sees them before they are registered.
    Listener* listeners[60];
    for (int i = 0; i < 60; ++i)
        listeners[i] = listener("l" + std::to_string(i));
    // The membership hash takes over at the 50th entry: repeats before and after it are ignored.
    for (int i = 0; i < 60; ++i) {
        add(target, "t", listeners[i]);
        add(target, "t", listeners[i / 2]);
    }
    target->removeEventListener(text("t"), listeners[55], false);
    add(target, "t", listeners[55]);
    target->dispatchEventFunction(event("t"));
    ASSERT_EQ(heard.calls.size(), 60u);
    EXPECT_EQ(heard.calls.back(), "l55:2");
}

TEST_P(EventDispatcherTest, ChainQueriesAndListenerCounts)
{
    DisplayObject* parent = displayObject("parent");
    DisplayObject* child = displayObject("child", parent);
    Listener* touch = listener("touch");
    add(parent, "touchMove", touch);
    add(parent, "gestureZoom", listener("zoom"), true);
    EXPECT_TRUE(child->willTrigger(text("touchMove")));
    EXPECT_FALSE(child->hasEventListener(text("touchMove")));
    EXPECT_FALSE(parent->willTrigger(text("click")));
    EXPECT_EQ(parent->touchListenerCount(), 1);
    EXPECT_EQ(parent->gestureListenerCount(), 1);
    parent->removeEventListener(text("touchMove"), touch, false);
    EXPECT_EQ(parent->touchListenerCount(), 0);
    EXPECT_FALSE(child->willTrigger(text("touchMove")));
}

TEST_P(EventDispatcherTest, AnUnloadedMovieTakesItsCodesListenersAlong)
{
    EventDispatcherObject* target = dispatcher();
    add(target, "t", listener("movie code"));
    leaveMovieCode();
    add(target, "t", listener("player code"));
    target->removeListenersOfMovie(&movie);
    target->dispatchEventFunction(event("t"));
    EXPECT_EQ(calls(), "player code:2");
}

TEST_P(EventDispatcherTest, ASubtreeEventReachesParentsBeforeChildren)
{
    DisplayObject* top = displayObject("top");
    DisplayObject* first = displayObject("first", top);
    DisplayObject* leaf = displayObject("leaf", first);
    DisplayObject* second = displayObject("second", top);
    for (DisplayObject* object : {top, first, leaf, second})
        add(object, "addedToStage", listener(object->node()->name));
    top->dispatchSimpleEventToSubtree(text("addedToStage"), top->node());
    EXPECT_EQ(calls(), "top:2 first:2 leaf:2 second:2");
}

INSTANTIATE_TEST_SUITE_P(Collections, EventDispatcherTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "AtEveryAllocation" : "Normal"; });

class RootPlayerDispatcherTest : public EventDispatcherTest {
protected:
    void SetUp() override
    {
        rootPlayerCore = true;
        EventDispatcherTest::SetUp();
    }
};

TEST_P(RootPlayerDispatcherTest, TheRootPlayerNestsDispatchesDeeper)
{
    expectNestingLimit(256);
}

// Without collections at every allocation: the root player's script-timeout watchdog waits on the
// manual clock, whose own watchdog gives up after 10 s of real time with nobody advancing it, and
// that variant runs longer. The nesting under collections is the 175 case's.
INSTANTIATE_TEST_SUITE_P(Collections, RootPlayerDispatcherTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "Normal"; });

} // namespace
} // namespace api::testing
