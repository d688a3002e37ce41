#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/HeldObject.h"
#include "gc/ZeroCountTable.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/String.h"
#include "vm/objects/FunctionObject.h"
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

// A listener that hands each event it hears to the test.
class EventProbe final : public vm::FunctionObject {
public:
    static EventProbe* like(vm::FunctionObject* model, std::function<void(EventObject*)>* onEvent)
    {
        vm::VTable* vtable = model->vtable();
        void* memory = allocate(vtable->core()->collector(), sizeof(EventProbe), vtable->traits());
        return ::new (memory) EventProbe(vtable, model->callEnv(), onEvent);
    }

    vm::Atom call(int32_t argc, vm::Atom* argv) override
    {
        if (argc >= 1)
            (*onEvent_)(static_cast<EventObject*>(vm::atomPointer(argv[1])));
        return vm::kUndefinedAtom;
    }

private:
    EventProbe(vm::VTable* vtable, vm::MethodEnv* env, std::function<void(EventObject*)>* onEvent)
        : vm::FunctionObject(vtable, env), onEvent_(onEvent)
    {
    }

    std::function<void(EventObject*)>* onEvent_;
};

class EventBuildersTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        model_ = static_cast<vm::FunctionObject*>(vm::atomPointer(
            toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils.getTimer"))));
        // Nothing else keeps the two from the next reap or collection, such as the one making the
        // target.
        heldModel_.hold(model_);
        target = static_cast<EventDispatcherObject*>(vm::atomPointer(construct(Block::ClassId::EventDispatcher, {})));
        heldTarget_.hold(target);
    }
    void TearDown() override
    {
        heldModel_.release();
        heldTarget_.release();
        core->debugger = nullptr;
        SystemNativesTest::TearDown();
    }

    vm::VMObject* listen(const char* type, std::function<void(EventObject*)> onEvent = [](EventObject*) {})
    {
        handlers_.push_back(std::make_unique<std::function<void(EventObject*)>>(std::move(onEvent)));
        EventProbe* probe = EventProbe::like(model_, handlers_.back().get());
        target->addEventListener(text(type), probe, false, 0, false);
        return probe;
    }

    std::string field(EventObject* event, const char* name)
    {
        return textOf(toplevel->getPublicProperty(event->toAtom(), text(name)));
    }

    EventDispatcherObject* target = nullptr;

private:
    vm::FunctionObject* model_ = nullptr;
    gc::HeldObject heldModel_;
    gc::HeldObject heldTarget_;
    std::vector<std::unique_ptr<std::function<void(EventObject*)>>> handlers_;
};

TEST_F(EventBuildersTest, AnUnheardIOErrorIsReportedWithItsTextAndNeverItsUrl)
{
    struct Case {
        bool debugger;
        const char* report;
    };
    for (const Case& c : {Case {true, "Error #2044: Unhandled IOErrorEvent:. text=Error #2032: Stream Error."},
                          Case {false, "Error #2044 text=Error #2032"}}) {
        traces.clear();
        core->debugger = c.debugger ? &debugger : nullptr;
        EXPECT_FALSE(target->dispatchIOErrorEvent(text("ioError"), false, false, 2032, text("http://host/file")));
        EXPECT_EQ(traces, std::vector<std::string> {c.report});
    }
}

TEST_F(EventBuildersTest, AHeardIOErrorCarriesTheUrlOnlyWithADebugger)
{
    std::string heard;
    listen("ioError", [&](EventObject* event) { heard = field(event, "text") + " " + field(event, "errorID"); });
    core->debugger = &debugger;
    target->dispatchIOErrorEvent(text("ioError"), false, false, 2032, text("http://host/file"));
    EXPECT_EQ(heard, "Error #2032: Stream Error. URL: http://host/file 2032");
    core->debugger = nullptr;
    target->dispatchIOErrorEvent(text("ioError"), false, false, 2032, text("http://host/file"));
    EXPECT_EQ(heard, "Error #2032 2032");
    // A file's error names its path instead.
    core->debugger = &debugger;
    target->dispatchFileIOErrorEvent(text("ioError"), false, false, 2032, text("/data/saves/slot1"));
    EXPECT_EQ(heard, "Error #2032: Stream Error. file: /data/saves/slot1 2032");
    core->debugger = nullptr;
    target->dispatchFileIOErrorEvent(text("ioError"), false, false, 2032, text("/data/saves/slot1"));
    EXPECT_EQ(heard, "Error #2032 2032");
    EXPECT_TRUE(traces.empty());
}

// An unheard error event is first offered to the running content's uncaught-error dispatcher on
// its loader info: a listener there hears the event itself, and one that prevents its default
// keeps the report off the console.
TEST_F(EventBuildersTest, UncaughtErrorListenersHearUnhandledEventsAndMaySilenceThem)
{
    EventDispatcherObject* dispatcher = target;
    const vm::Atom info = scriptApi->loaderInfoOf(&movie)->toAtom();
    target = static_cast<EventDispatcherObject*>(vm::atomPointer(toplevel->getPublicProperty(info, text("uncaughtErrorEvents"))));
    std::vector<std::string> heard;
    bool silence = false;
    listen("uncaughtError", [&](EventObject* event) {
        const vm::Atom error = toplevel->getPublicProperty(event->toAtom(), text("error"));
        heard.push_back(textOf(toplevel->getPublicProperty(error, text("type"))) + " " +
                        textOf(toplevel->getPublicProperty(error, text("errorID"))));
        if (silence)
            event->preventDefault();
    });
    EXPECT_TRUE(core->hasUncaughtErrorListeners());

    silence = true;
    dispatcher->dispatchIOErrorEvent(text("ioError"), false, false, 2032, nullptr);
    EXPECT_EQ(heard, std::vector<std::string> {"ioError 2032"});
    EXPECT_TRUE(traces.empty());
    silence = false;
    dispatcher->dispatchIOErrorEvent(text("ioError"), false, false, 2032, nullptr);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(traces, std::vector<std::string> {"Error #2044 text=Error #2032"});
}

TEST_F(EventBuildersTest, StatusEventsAreReportedOnlyAtTheErrorLevel)
{
    EXPECT_FALSE(target->dispatchStatusEvent(text("status"), false, false, text("Some.Code"), text("status")));
    EXPECT_TRUE(traces.empty());
    target->dispatchStatusEvent(text("status"), false, false, text("Some.Failed"), text("error"));
    EXPECT_EQ(traces, std::vector<std::string> {"Error #2044 level=error, code=Some.Failed"});
}

TEST_F(EventBuildersTest, AnErrorEventDispatchedByScriptToNobodyIsReportedUnderItsType)
{
    core->debugger = &debugger;
    const vm::Atom event = construct(Block::ClassId::ErrorEvent, {text("loadFailed")->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                                                                  text("gone")->toAtom()});
    EXPECT_TRUE(target->dispatchEventFunction(static_cast<vm::VMObject*>(vm::atomPointer(event))));
    EXPECT_EQ(traces, std::vector<std::string> {"Error #2044: Unhandled loadFailed:. text=gone"});
}

TEST_F(EventBuildersTest, RedirectionComparesTheUrlsBeforeTheirQueries)
{
    struct Case {
        const char* request;
        const char* response;
        bool redirected;
    };
    for (const Case& c : {Case {"http://a/x?1", "http://a/x?2", false}, Case {"http://a/x", "http://a/y", true},
                          Case {"http://a/x?1", "http://a/y?1", true}, Case {"http://a/x", nullptr, false},
                          Case {nullptr, "http://a/x", false}})
        EXPECT_EQ(EventDispatcherObject::isRedirected(c.request, c.response), c.redirected)
            << (c.request ? c.request : "null") << " " << (c.response ? c.response : "null");
    bool redirected = false;
    std::string status;
    listen("httpStatus", [&](EventObject* event) {
        status = field(event, "status");
        redirected = field(event, "redirected") == "true";
    });
    target->dispatchHTTPStatusEvent(text("httpStatus"), false, false, 200, "http://a/x?q", "http://a/z?q");
    EXPECT_EQ(status, "200");
    EXPECT_TRUE(redirected);
}

TEST_F(EventBuildersTest, AGestureDispatchesOneEventPerPhaseInOrderToInteractiveObjectsOnly)
{
    std::vector<std::string> phases;
    const auto hearPhases = [&](EventObject* event) { phases.push_back(field(event, "phase")); };
    listen("gesturePan", hearPhases);
    EventDispatcherObject::GestureRecord record;
    record.gesture.phases = EventDispatcherObject::GestureRecord::kEnd | EventDispatcherObject::GestureRecord::kBegin;
    EXPECT_FALSE(target->dispatchGestureEvent(text("gesturePan"), record));
    EXPECT_TRUE(phases.empty()) << "a plain dispatcher is no interactive object";

    auto* sprite = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
    sprite->bindNode(node("sprite"));
    target = sprite;
    listen("gesturePan", hearPhases);
    sprite->dispatchGestureEvent(text("gesturePan"), record);
    EXPECT_EQ(phases, (std::vector<std::string> {"begin", "end"}));
    phases.clear();
    sprite->dispatchGestureEvent(text("gesturePan"), {});
    EXPECT_EQ(phases, std::vector<std::string> {"null"});
    sprite->unbindNode();
}

TEST_F(EventBuildersTest, AThrottleEventCarriesItsStateAndFrameRate)
{
    std::vector<std::string> heard;
    listen("throttle", [&](EventObject* event) { heard.push_back(field(event, "state") + " " + field(event, "targetFrameRate")); });
    target->dispatchThrottleEvent(text("pause"), 0);
    target->dispatchThrottleEvent(text("resume"), 60);
    EXPECT_EQ(heard, (std::vector<std::string> {"pause 0", "resume 60"}));
}

TEST_F(EventBuildersTest, AFullScreenChangeArrivesAsAFullScreenEventWithBothFlags)
{
    std::vector<std::string> heard;
    listen("fullScreen", [&](EventObject* event) {
        EXPECT_TRUE(EventDispatcherObject::isInstanceOfClassNamed(event, "skellan.events.FullScreenEvent"));
        heard.push_back(field(event, "fullScreen") + " " + field(event, "interactive"));
    });
    core->dispatchFullScreenEvent(target, true, false);
    core->dispatchFullScreenEvent(target, false, true);
    EXPECT_EQ(heard, (std::vector<std::string> {"true false", "false true"}));
}

// An event the engine built goes before any collection once the dispatch is over, unless a count
// (a field that stored it) or a word on the stack still reaches it; a weak reference to it never
// keeps it and reads null once it is gone.
TEST_F(EventBuildersTest, AnEngineBuiltEventGoesEarlyOnlyWhenNothingCountsOrPointsToIt)
{
    // The reaps below look at counts alone: the dispatcher is counted as a field holding it would.
    target->incrementRef();
    gc::GCWeakRef* weak = nullptr;
    bool store = false;
    EventObject* stored = nullptr;
    listen("select", [&](EventObject* event) {
        weak = collector->weakRefFor(event);
        if (store) {
            event->incrementRef();
            stored = event;
        }
    });
    target->dispatchSimpleEvent(text("select"), false, false);
    ASSERT_NE(weak->target(), nullptr) << "not freed during its own dispatch";
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(weak->target(), nullptr);

    store = true;
    target->dispatchSimpleEvent(text("select"), false, false);
    collector->zeroCountTable().reap(false);
    EXPECT_EQ(weak->target(), stored);
    EXPECT_EQ(textOf(stored->type()->toAtom()), "select");
    stored->decrementRef();

    store = false;
    target->dispatchSimpleEvent(text("select"), false, false);
    EventObject* volatile onStack = static_cast<EventObject*>(weak->target());
    collector->zeroCountTable().reap(true);
    EXPECT_EQ(weak->target(), onStack);
    target->decrementRef();
}

// Only the cancelable "orientationChanging" can keep the device from turning.
TEST_F(EventBuildersTest, AnOrientationChangeReachesTheStageAndOnlyTheChangingOneCanBeCancelled)
{
    EXPECT_FALSE(core->dispatchStageOrientationEvent(target, "orientationChanging", true, "default", "rotatedLeft"))
        << "nobody listens";
    std::vector<std::string> heard;
    for (const char* type : {"orientationChanging", "orientationChange"})
        listen(type, [&](EventObject* event) {
            event->preventDefault();
            heard.push_back(textOf(event->type()->toAtom()) + " " + field(event, "beforeOrientation") + " " +
                            field(event, "afterOrientation"));
            EXPECT_TRUE(EventDispatcherObject::isInstanceOfClassNamed(event, "skellan.events.StageOrientationEvent"));
        });
    EXPECT_TRUE(core->dispatchStageOrientationEvent(target, "orientationChanging", true, "default", "rotatedLeft"));
    EXPECT_FALSE(core->dispatchStageOrientationEvent(target, "orientationChange", false, "default", "rotatedLeft"));
    EXPECT_FALSE(core->dispatchStageOrientationEvent(nullptr, "orientationChange", false, "default", "rotatedLeft"));
    EXPECT_EQ(heard, (std::vector<std::string> {"orientationChanging default rotatedLeft", "orientationChange default rotatedLeft"}));
}

TEST_F(EventBuildersTest, APlayerBroadcastReachesADispatcherOnceHoweverOftenItBeganToListen)
{
    for (const char* type : {"throttle", "activate"}) {
        int heard = 0;
        vm::VMObject* probe = listen(type, [&heard](EventObject*) { ++heard; });
        target->removeEventListener(text(type), probe, false);
        target->addEventListener(text(type), probe, false, 0, false);
        if (std::string(type) == "throttle")
            core->dispatchThrottleEvent(player::kStrPause, 0);
        else
            core->dispatchActivate(true);
        EXPECT_EQ(heard, 1) << type;
        target->removeEventListener(text(type), probe, false);
    }
}

TEST_F(EventBuildersTest, NothingIsBuiltForAnEventNobodyHears)
{
    EventDispatcherObject::GestureRecord record;
    record.gesture.phases = EventDispatcherObject::GestureRecord::kBegin;
    EXPECT_FALSE(target->dispatchGestureEvent(text("gestureZoom"), record));
    EXPECT_FALSE(target->dispatchProgressEvent(text("outputProgress"), false, false, 1, 2));
    EXPECT_TRUE(traces.empty());
    int heard = 0;
    listen("outputProgress", [&](EventObject*) { ++heard; });
    target->dispatchProgressEvent(text("outputProgress"), false, false, 1, 2);
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(heard, 1) << "an output-progress event is built once somebody listens";
}

TEST_F(EventBuildersTest, AProgressCountBeyond31BitsArrivesExactly)
{
    std::string loaded;
    listen("progress", [&](EventObject* event) { loaded = field(event, "bytesLoaded"); });
    target->dispatchProgressEvent(text("progress"), false, false, 5000000000ull, 6000000000ull);
    EXPECT_EQ(loaded, "5000000000");
}

TEST_F(EventBuildersTest, AThrowingListenerIsReportedAndTheBuilderAnswersNotPrevented)
{
    listen("complete", [&](EventObject* event) {
        event->preventDefault();
        toplevel->throwTypeError(1009);
    });
    EXPECT_FALSE(target->dispatchSimpleEvent(text("complete"), false, false));
    EXPECT_EQ(traces.size(), 1u);
}

} // namespace
} // namespace api::testing
