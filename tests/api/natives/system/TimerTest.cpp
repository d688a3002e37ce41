#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/events/EventObject.h"
#include "api/natives/system/TimerObject.h"

#include "PlayerApiFixtureBlock.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class TimerTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    vm::VMObject* function(TestFunction::Body body) { return scriptFunction(std::move(body)); }

    TimerObject* timer(double delay, int32_t repeatCount = 0)
    {
        return static_cast<TimerObject*>(
            vm::atomPointer(construct(Block::ClassId::Timer, {core->doubleToAtom(delay), core->intToAtom(repeatCount)})));
    }

    vm::Atom get(vm::VMObject* object, const char* name)
    {
        return toplevel->getPublicProperty(object->toAtom(), text(name));
    }
    void set(vm::VMObject* object, const char* name, vm::Atom value)
    {
        toplevel->setPublicProperty(object->toAtom(), text(name), value);
    }
    vm::Atom invoke(vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    int32_t count(vm::VMObject* timer) { return core->atomToInt32(get(timer, "currentCount")); }

    // Records each event's type with the timer's count at that moment.
    void listen(TimerObject* target, const char* type, std::vector<std::string>& heard)
    {
        target->addEventListener(text(type), function([this, target, &heard](int32_t, vm::Atom* argv) {
                                     auto* event = static_cast<EventObject*>(vm::atomPointer(argv[1]));
                                     heard.push_back(textOf(event->type()->toAtom()) + " " + std::to_string(count(target)));
                                 }),
                                 false, 0, false);
    }

    void runFor(int32_t ms) { runTimersFor(ms); }

    uint32_t setTimeout(vm::VMObject* closure, double delay, std::initializer_list<vm::Atom> rest = {})
    {
        // Held where the collector looks: the closure and arguments may be fresh, and finding the
        // function allocates.
        vm::HeldAtoms arguments(collector, {closure->toAtom(), core->doubleToAtom(delay)});
        arguments.insert(rest.begin(), rest.end());
        vm::Atom id = vm::kUndefinedAtom;
        const vm::Atom function = toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils::setTimeout"));
        vm::HeldAtoms argv(collector, {vm::kNullObjectAtom});
        argv.insert(arguments.data(), arguments.data() + arguments.size());
        id = toplevel->callValue(function, int32_t(arguments.size()), argv.data());
        return uint32_t(core->atomToNumber(id));
    }
};

TEST_F(TimerTest, DelaysOutsideZeroToFiniteAreRangeErrors)
{
    const double infinity = std::numeric_limits<double>::infinity();
    for (double delay : {-1.0, std::nan(""), infinity, -infinity}) {
        EXPECT_NE(errorOf([&] { timer(delay); }).find("2066"), std::string::npos) << delay;
        EXPECT_TRUE(lastThrownIs(vm::kClassRangeError));
        EXPECT_NE(errorOf([&] { setTimeout(function([](int32_t, vm::Atom*) {}), delay); }).find("2066"), std::string::npos);
    }
    TimerObject* valid = timer(0);
    EXPECT_NE(errorOf([&] { set(valid, "delay", core->doubleToAtom(-1)); }).find("2066"), std::string::npos);
    EXPECT_EQ(core->atomToNumber(get(valid, "delay")), 0);
    // A rejected delay took no id.
    EXPECT_EQ(setTimeout(function([](int32_t, vm::Atom*) {}), 10), 1u);
}

TEST_F(TimerTest, ARepeatCountOfThreeTicksThreeTimesThenCompletesOnce)
{
    TimerObject* three = timer(100, 3);
    std::vector<std::string> heard;
    listen(three, "timer", heard);
    listen(three, "timerComplete", heard);
    invoke(three, "start");
    invoke(three, "start");
    EXPECT_EQ(get(three, "running"), vm::kTrueAtom);
    runFor(1000);
    EXPECT_EQ(heard, (std::vector<std::string> {"timer 1", "timer 2", "timer 3", "timerComplete 3"}));
    EXPECT_EQ(get(three, "running"), vm::kFalseAtom);
    EXPECT_EQ(count(three), 3);
}

TEST_F(TimerTest, LoweringTheRepeatCountToTheCountStopsWithoutCompleting)
{
    TimerObject* endless = timer(100);
    std::vector<std::string> heard;
    listen(endless, "timer", heard);
    listen(endless, "timerComplete", heard);
    invoke(endless, "start");
    runFor(250);
    set(endless, "repeatCount", core->intToAtom(2));
    EXPECT_EQ(get(endless, "running"), vm::kFalseAtom);
    runFor(500);
    EXPECT_EQ(heard, (std::vector<std::string> {"timer 1", "timer 2"}));
    invoke(endless, "reset");
    EXPECT_EQ(count(endless), 0);
}

TEST_F(TimerTest, SettingTheDelayRestartsTheRunningPeriod)
{
    TimerObject* ticking = timer(100);
    std::vector<std::string> heard;
    listen(ticking, "timer", heard);
    invoke(ticking, "start");
    runFor(90);
    set(ticking, "delay", core->doubleToAtom(100));
    runFor(90);
    EXPECT_TRUE(heard.empty());
    runFor(20);
    EXPECT_EQ(heard, std::vector<std::string> {"timer 1"});
}

TEST_F(TimerTest, AThrowingListenerIsReportedAndTheNextTickStillFires)
{
    TimerObject* ticking = timer(50);
    std::vector<std::string> heard;
    ticking->addEventListener(text("timer"), function([&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); }), false, 1,
                              false);
    listen(ticking, "timer", heard);
    invoke(ticking, "start");
    runFor(120);
    EXPECT_EQ(heard, (std::vector<std::string> {"timer 1", "timer 2"}));
    EXPECT_EQ(traces.size(), 2u);
    EXPECT_NE(traces[0].find("1034"), std::string::npos);
}

TEST_F(TimerTest, TimeoutIdsCountFromOneAndAreNeverReused)
{
    int calls = 0;
    vm::VMObject* counting = function([&](int32_t, vm::Atom*) { ++calls; });
    EXPECT_EQ(setTimeout(counting, 10), 1u);
    runFor(50);
    EXPECT_EQ(calls, 1) << (traces.empty() ? "" : traces[0]);
    EXPECT_EQ(setTimeout(counting, 10), 2u);
    call("skellan.utils::clearTimeout", {core->uintToAtom(2)});
    call("skellan.utils::clearTimeout", {core->uintToAtom(0)});
    call("skellan.utils::clearInterval", {core->uintToAtom(77)});
    runFor(50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(setTimeout(counting, 10), 3u);
}

TEST_F(TimerTest, TimeoutsPassTheirArgumentsWithANullReceiver)
{
    std::vector<vm::Atom> seen;
    vm::VMObject* f = function([&](int32_t argc, vm::Atom* argv) { seen.assign(argv, argv + argc + 1); });
    setTimeout(f, 10, {text("a")->toAtom(), core->intToAtom(2)});
    runFor(20);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(vm::atomIsNull(seen[0]) || seen[0] == vm::kUndefinedAtom);
    EXPECT_EQ(textOf(seen[1]), "a");
    EXPECT_EQ(core->atomToInt32(seen[2]), 2);
}

TEST_F(TimerTest, EqualDeadlinesFireInCreationOrder)
{
    std::vector<std::string> order;
    setTimeout(function([&](int32_t, vm::Atom*) { order.push_back("first"); }), 5000);
    setTimeout(function([&](int32_t, vm::Atom*) { order.push_back("second"); }), 5000);
    runFor(4999);
    EXPECT_TRUE(order.empty());
    runFor(2);
    EXPECT_EQ(order, (std::vector<std::string> {"first", "second"}));
}

TEST_F(TimerTest, IntervalsRepeatUntilClearedAndAThrowingTimeoutLeavesNothingBehind)
{
    int ticks = 0;
    const vm::Atom function = toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils::setInterval"));
    vm::Atom argv[3] = {vm::kNullObjectAtom, this->function([&](int32_t, vm::Atom*) { ++ticks; })->toAtom(), core->doubleToAtom(20)};
    const vm::Atom id = toplevel->callValue(function, 2, argv);
    runFor(100);
    EXPECT_EQ(ticks, 5);
    call("skellan.utils::clearTimeout", {id});
    runFor(100);
    EXPECT_EQ(ticks, 5);

    const uint32_t throwing = setTimeout(this->function([&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); }), 10);
    runFor(20);
    EXPECT_EQ(traces.size(), 1u);
    vm::ClassClosure* timers = toplevel->playerClass(Block::ClassId::SetIntervalTimer);
    vm::VMObject* live = timers->getSlotObject(
        vm::TraitsBindings::idOf(timers->traits()->getBindings()->findByName(core->internConstantString("intervals"))));
    EXPECT_FALSE(live->hasUintProperty(throwing));
    runFor(50);
    EXPECT_EQ(traces.size(), 1u) << "a one-shot whose function threw has stopped";
}

TEST_F(TimerTest, AThrowingIntervalIsReportedAtEveryFireAndKeepsRunning)
{
    int fires = 0;
    const vm::Atom function = toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils::setInterval"));
    vm::Atom argv[3] = {vm::kNullObjectAtom, this->function([&](int32_t, vm::Atom*) {
                            ++fires;
                            core->player().updateAfterEventRequested = true;
                            toplevel->throwTypeError(1034);
                        })->toAtom(),
                        core->doubleToAtom(20)};
    const vm::Atom id = toplevel->callValue(function, 2, argv);
    runFor(100);
    EXPECT_EQ(fires, 5);
    EXPECT_FALSE(core->player().updateAfterEventRequested) << "the update request ends with the fire, as after a listener";
    ASSERT_EQ(traces.size(), 5u);
    EXPECT_NE(traces[4].find("1034"), std::string::npos);
    call("skellan.utils::clearInterval", {id});
    runFor(100);
    EXPECT_EQ(fires, 5);
}

} // namespace
} // namespace api::testing
