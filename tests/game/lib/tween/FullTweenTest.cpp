#include "tests/game/lib/tween/TweenFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/VMCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace game::testing {
namespace {

using Lines = std::vector<std::string>;

class FullTweenTest : public TweenTest {
protected:
    void render(vm::Atom tween, double time) { run([&] { callMember(tween, "renderTime", {num(time)}); }); }
    // Duration 1, repeat 2, repeat delay 0.5, reporting its repeats and its end.
    vm::Atom cycling(vm::Atom target, bool yoyo)
    {
        return fullTo(target, 1,
                      object({{"x", num(10)},
                              {"repeat", num(2)},
                              {"repeatDelay", num(0.5)},
                              {"yoyo", yoyo ? vm::kTrueAtom : vm::kFalseAtom},
                              {"ease", get(type("Cubic"), "easeIn")},
                              {"onRepeat", recorder("repeat")},
                              {"onRepeatListener", listener("REPEAT")},
                              {"onComplete", recorder("complete")},
                              {"paused", vm::kTrueAtom}}));
    }
};

TEST_F(FullTweenTest, RepeatsWithDelaysPlaceTheTimeInTheRightCycle)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = cycling(o, false);
    EXPECT_EQ(number(tween, "totalDuration"), 4);
    render(tween, 1.2);
    EXPECT_EQ(number(tween, "ratio"), 1) << "the pause after the first cycle shows the end";
    EXPECT_EQ(number(o, "x"), 10);
    render(tween, 1.7);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.2, 1e-9);
    EXPECT_NEAR(number(o, "x"), 10 * 0.2 * 0.2 * 0.2, 1e-9);
    render(tween, 4);
    EXPECT_EQ(number(o, "x"), 10);
    EXPECT_EQ(calls, (Lines {"repeat", "REPEAT", "complete"}));
}

TEST_F(FullTweenTest, AYoyoCycleRunsBackwardsAndHoldsItsStartInThePause)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = cycling(o, true);
    render(tween, 1.7);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.8, 1e-9);
    render(tween, 2.7);
    EXPECT_EQ(number(tween, "ratio"), 0);
    EXPECT_EQ(number(o, "x"), 0);
    render(tween, 4);
    EXPECT_EQ(number(o, "x"), 10) << "repeat 2 is even: the last cycle runs forwards";
}

TEST_F(FullTweenTest, AFirstRenderPastSeveralCyclesReportsOneRepeat)
{
    for (const double time : {1.5, 2.7, 3.2}) {
        calls.clear();
        const vm::Atom tween = cycling(object({{"x", num(0)}}), false);
        render(tween, time);
        EXPECT_EQ(calls, (Lines {"repeat", "REPEAT"})) << time;
    }
}

TEST_F(FullTweenTest, AYoyoTweenWithAnOddRepeatCountEndsAtItsStartAndReportsItsEnd)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = fullTo(o, 1,
                                  object({{"x", num(10)},
                                          {"repeat", num(1)},
                                          {"yoyo", vm::kTrueAtom},
                                          {"onComplete", recorder("complete")},
                                          {"onCompleteListener", listener("COMPLETE")},
                                          {"paused", vm::kTrueAtom}}));
    render(tween, 0.5);
    render(tween, 2.5);
    EXPECT_EQ(number(o, "x"), 0);
    EXPECT_EQ(number(tween, "ratio"), 0);
    EXPECT_EQ(calls, (Lines {"complete", "COMPLETE"}));
}

TEST_F(FullTweenTest, InvalidatingReadsYoyoByLooseEqualityUnlikeTheConstructor)
{
    const struct {
        const char* name;
        vm::Atom yoyo;
        bool constructed, invalidated;
    } cases[] = {
        {"true", vm::kTrueAtom, true, true},
        {"1", num(1), true, true},
        {"text 1", str("1"), true, true},
        {"2", num(2), true, false},
        {"text", str("yes"), true, false},
    };
    for (const auto& c : cases) {
        const vm::Atom tween = fullTo(object({{"x", num(0)}}), 1, object({{"x", num(1)}, {"yoyo", c.yoyo}}));
        EXPECT_EQ(get(tween, "yoyo") == vm::kTrueAtom, c.constructed) << c.name;
        run([&] { callMember(tween, "invalidate", {}); });
        EXPECT_EQ(get(tween, "yoyo") == vm::kTrueAtom, c.invalidated) << c.name;
    }
}

TEST_F(FullTweenTest, EndlessRepeatsHaveAFixedTotalDuration)
{
    const vm::Atom tween = fullTo(object({{"x", num(0)}}), 1, object({{"x", num(1)}, {"repeat", num(-1)}}));
    EXPECT_EQ(number(tween, "totalDuration"), 999999999999.0);
    set(tween, "totalDuration", num(5));
    EXPECT_EQ(number(tween, "totalDuration"), 999999999999.0);
    EXPECT_EQ(number(tween, "duration"), 1);
}

TEST_F(FullTweenTest, ListenerVarsOfAZeroLengthTweenHearUpdateThenComplete)
{
    fullTo(object({{"x", num(0)}}), 0, object({{"x", num(1)}, {"onCompleteListener", listener("complete")},
                                               {"onUpdateListener", listener("update")}}));
    EXPECT_EQ(calls, (Lines {"update", "complete"}));
}

TEST_F(FullTweenTest, EventMethodsWithoutADispatcherAnswerFalse)
{
    const vm::Atom tween = fullTo(object({{"x", num(0)}}), 1, object({{"x", num(1)}}));
    EXPECT_EQ(callMember(tween, "hasEventListener", {str("change")}), vm::kFalseAtom);
    EXPECT_EQ(callMember(tween, "willTrigger", {str("change")}), vm::kFalseAtom);
    std::vector<vm::Atom> targets;
    callMember(tween, "addEventListener", {str("change"), function([&](int32_t, vm::Atom* argv) { targets.push_back(get(argv[1], "target")); })});
    EXPECT_EQ(callMember(tween, "hasEventListener", {str("change")}), vm::kTrueAtom);
    frame(100);
    EXPECT_EQ(targets, (std::vector<vm::Atom> {tween})) << "the tween is the events' target";
}

TEST_F(FullTweenTest, ItsClassInitialiserSwitchesEveryLaterTweenToAutoOverwrite)
{
    // Before FullTween is first used, a plain tween disables every other tween of its target.
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom moving = to(o, 1, object({{"y", num(1)}}));
    to(o, 1, object({{"x", num(1)}}));
    EXPECT_EQ(get(moving, "gc"), vm::kTrueAtom);

    EXPECT_EQ(core->atomToInt32(get(type("OverwriteManager"), "mode")), 0);
    type("FullTween");
    EXPECT_EQ(core->atomToInt32(get(type("OverwriteManager"), "mode")), 2);
    const vm::Atom p = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom keeps = to(p, 1, object({{"y", num(1)}}));
    to(p, 1, object({{"x", num(1)}}));
    frame(100);
    EXPECT_EQ(get(keeps, "gc"), vm::kFalseAtom);
    EXPECT_GT(number(p, "y"), 0);
}

TEST_F(FullTweenTest, UpdatingARunningTweenContinuesFromTheCurrentValues)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom linear = function([](int32_t, vm::Atom*) {});
    (void)linear;
    const vm::Atom tween = fullTo(o, 1, object({{"x", num(10)}, {"ease", get(type("Cubic"), "easeIn")}, {"paused", vm::kTrueAtom}}));
    render(tween, 0.5);
    EXPECT_NEAR(number(o, "x"), 1.25, 1e-9);
    run([&] { callMember(tween, "setDestination", {str("x"), num(20)}); });
    render(tween, 0.5);
    EXPECT_NEAR(number(o, "x"), 1.25, 1e-9) << "no jump at the moment of the change";
    render(tween, 1);
    EXPECT_EQ(number(o, "x"), 20);
}

TEST_F(FullTweenTest, UpdatingATweenAtItsEndWritesNoNaN)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = fullTo(o, 1, object({{"x", num(10)}, {"paused", vm::kTrueAtom}}));
    render(tween, 1);
    run([&] { callMember(tween, "setDestination", {str("x"), num(20)}); });
    render(tween, 0.5);
    EXPECT_FALSE(std::isnan(number(o, "x")));
    EXPECT_TRUE(std::isfinite(number(o, "x")));
}

TEST_F(FullTweenTest, FromToStartsFromTheFromValuesAtItsFirstRender)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = callStatic("FullTween", "fromTo", {o, num(1), object({{"x", num(5)}}), object({{"x", num(10)}, {"paused", vm::kTrueAtom}})});
    EXPECT_EQ(number(o, "x"), 0) << "nothing before the first render";
    render(tween, 0.5);
    EXPECT_EQ(number(o, "x"), 5 + 5 * 0.75);

    // Rendered at once when the from values ask for it.
    const vm::Atom now = object({{"x", num(0)}});
    callStatic("FullTween", "fromTo", {now, num(1), object({{"x", num(5)}, {"immediateRender", vm::kTrueAtom}}), object({{"x", num(10)}})});
    EXPECT_EQ(number(now, "x"), 5);
}

TEST_F(FullTweenTest, KillingOnePropertyLeavesTheOthersTweening)
{
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom tween = fullTo(o, 1, object({{"x", num(10)}, {"y", num(10)}}));
    frame(100);
    run([&] { callMember(tween, "killProperties", {array({str("x")})}); });
    const double x = number(o, "x");
    frame(100);
    EXPECT_EQ(number(o, "x"), x);
    EXPECT_GT(number(o, "y"), 0);
}

TEST_F(FullTweenTest, RoundedPropertiesAreWrittenAsWholeNumbers)
{
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom tween = fullTo(o, 1, object({{"x", num(10)}, {"y", num(10)}, {"roundProps", array({str("x")})}, {"paused", vm::kTrueAtom}}));
    render(tween, 0.3);
    EXPECT_EQ(number(o, "x"), std::round(10 * (1 - 0.7 * 0.7)));
    EXPECT_NEAR(number(o, "y"), 10 * (1 - 0.7 * 0.7), 1e-9);
}

TEST_F(FullTweenTest, RegisteredPowerEasesAreComputedInline)
{
    callStatic("FastEase", "activate", {array({type("Cubic")})});
    const struct {
        const char* ease;
        double time, expected;
    } cases[] = {
        {"easeIn", 0.5, 0.125},
        {"easeOut", 0.25, 0.578125},
        {"easeInOut", 0.5, 0.5},
        {"easeInOut", 0.25, 0.0625},
    };
    for (const auto& c : cases) {
        const vm::Atom o = object({{"x", num(0)}});
        const vm::Atom tween = fullTo(o, 1, object({{"x", num(1)}, {"ease", get(type("Cubic"), c.ease)}, {"paused", vm::kTrueAtom}}));
        render(tween, c.time);
        EXPECT_DOUBLE_EQ(number(tween, "ratio"), c.expected) << c.ease << " " << c.time;
    }
}

TEST_F(FullTweenTest, CurrentProgressCountsWholeCyclesWithoutTheirDelays)
{
    const vm::Atom tween = fullTo(object({{"x", num(0)}}), 2,
                                  object({{"x", num(1)}, {"repeat", num(2)}, {"repeatDelay", num(1)}, {"paused", vm::kTrueAtom}}));
    render(tween, 3.5);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.5, 1e-9) << "half a second into the second cycle";
    set(tween, "currentProgress", num(0.5));
    EXPECT_EQ(number(tween, "cachedTotalTime"), 3);
}

TEST_F(FullTweenTest, TimeScaleZeroBecomesTheSmallestScale)
{
    const vm::Atom tween = fullTo(object({{"x", num(0)}}), 1, object({{"x", num(1)}}));
    set(tween, "timeScale", num(0));
    EXPECT_EQ(number(tween, "timeScale"), 0.0001);
}

// --- Batches and global controls ---

TEST_F(FullTweenTest, BatchesStaggerWholeStepsAndCallTheBatchCallbackOnce)
{
    const struct {
        double stagger;
        std::vector<double> delays;
        size_t proxied;
    } cases[] = {
        {2, {1, 3, 5}, 2},
        {0.5, {1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        const vm::Atom targets = array({object({{"x", num(0)}}), object({{"x", num(0)}}), object({{"x", num(0)}})});
        const vm::Atom vars = object({{"x", num(1)}, {"delay", num(1)}, {"onComplete", recorder("own")}});
        const vm::Atom made = callStatic("FullTween", "allTo", {targets, num(1), vars, num(c.stagger), recorder("all")});
        for (size_t i = 0; i < 3; ++i) {
            const vm::Atom tween = get(made, std::to_string(i).c_str());
            EXPECT_EQ(number(tween, "delay"), c.delays[i]) << c.stagger;
            const bool proxied = get(get(tween, "vars"), "onComplete") != get(vars, "onComplete");
            EXPECT_EQ(proxied, i == c.proxied) << c.stagger << " " << i;
        }
    }
    calls.clear();
    frames(1, 7000);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "all"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "own"), 6);
    EXPECT_EQ(number(callStatic("FullTween", "allTo", {array({}), num(1), object(), num(0), recorder("none")}), "length"), 0);
}

TEST_F(FullTweenTest, KillAllSelectsTweensDelayedCallsBothOrNothing)
{
    const struct {
        bool tweens, delayedCalls;
        bool tweenKilled, callKilled;
    } cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, false, true},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        const vm::Atom tween = fullTo(object({{"x", num(0)}}), 1, object({{"x", num(1)}}));
        const vm::Atom call = callStatic("FullTween", "delayedCall", {num(1), recorder("call")});
        callStatic("FullTween", "killAll", {vm::kFalseAtom, c.tweens ? vm::kTrueAtom : vm::kFalseAtom,
                                            c.delayedCalls ? vm::kTrueAtom : vm::kFalseAtom});
        EXPECT_EQ(get(tween, "gc") == vm::kTrueAtom, c.tweenKilled) << c.tweens << c.delayedCalls;
        EXPECT_EQ(get(call, "gc") == vm::kTrueAtom, c.callKilled) << c.tweens << c.delayedCalls;
        callStatic("FullTween", "killAll", {});
    }
    EXPECT_TRUE(calls.empty()) << "killing without finishing calls nothing";
    callStatic("FullTween", "delayedCall", {num(1), recorder("finished")});
    callStatic("FullTween", "killAll", {vm::kTrueAtom});
    EXPECT_EQ(calls, (Lines {"finished"}));
}

TEST_F(FullTweenTest, PauseAllAndResumeAllRestoreTheRunningSet)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = fullTo(o, 1, object({{"x", num(1)}}));
    frame(100);
    callStatic("FullTween", "pauseAll", {});
    EXPECT_EQ(get(tween, "paused"), vm::kTrueAtom);
    const double x = number(o, "x");
    frame(300);
    EXPECT_EQ(number(o, "x"), x);
    callStatic("FullTween", "resumeAll", {});
    frame(100);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.2, 1e-9);
    callStatic("FullTween", "pauseAll", {vm::kFalseAtom, vm::kFalseAtom});
    EXPECT_EQ(get(tween, "paused"), vm::kFalseAtom) << "neither kind asked for";
}

TEST_F(FullTweenTest, KillingChildTweensReachesGrandchildrenButNotTheContainer)
{
    using ApiClassId = api::PlayerApiFixtureBlock::ClassId;
    const vm::Atom container = construct(ApiClassId::Sprite, {});
    const vm::Atom child = construct(ApiClassId::Sprite, {});
    const vm::Atom grandchild = construct(ApiClassId::Sprite, {});
    run([&] {
        callMember(container, "addChild", {child});
        callMember(child, "addChild", {grandchild});
    });
    const vm::Atom own = fullTo(container, 1, object({{"x", num(10)}}));
    const vm::Atom childTween = fullTo(child, 1, object({{"x", num(10)}}));
    const vm::Atom grandchildTween = fullTo(grandchild, 1, object({{"x", num(10)}, {"onComplete", listener("done")}}));
    callStatic("FullTween", "killChildTweensOf", {container, vm::kTrueAtom});
    EXPECT_EQ(get(own, "gc"), vm::kFalseAtom);
    EXPECT_EQ(get(childTween, "gc"), vm::kTrueAtom);
    EXPECT_EQ(get(grandchildTween, "gc"), vm::kTrueAtom);
    EXPECT_EQ(number(grandchild, "x"), 10) << "completed, not only stopped";
    EXPECT_EQ(calls, (Lines {"done"}));
}

TEST_F(FullTweenTest, GettersOfTheRegistryFindLiveTweens)
{
    const vm::Atom o = object({{"x", num(0)}});
    EXPECT_EQ(callStatic("FullTween", "isTweening", {o}), vm::kFalseAtom);
    EXPECT_EQ(number(callStatic("FullTween", "getTweensOf", {o}), "length"), 0);
    const vm::Atom later = object({{"x", num(0)}});
    fullTo(later, 1, object({{"x", num(1)}, {"delay", num(1)}}));
    fullTo(o, 1, object({{"x", num(1)}}));
    EXPECT_EQ(callStatic("FullTween", "isTweening", {o}), vm::kTrueAtom) << "it starts on this frame";
    EXPECT_EQ(callStatic("FullTween", "isTweening", {later}), vm::kFalseAtom);
    EXPECT_EQ(number(callStatic("FullTween", "getAllTweens", {}), "length"), 2);
    EXPECT_EQ(number(callStatic("FullTween", "getTweensOf", {o}), "length"), 1);
}

TEST_F(FullTweenTest, TheGlobalTimeScaleSpeedsUpEveryTweenFromItsCurrentPosition)
{
    EXPECT_EQ(core->atomToNumber(get(type("FullTween"), "globalTimeScale")), 1);
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = fullTo(o, 1, object({{"x", num(1)}}));
    frame(200);
    set(type("FullTween"), "globalTimeScale", num(2));
    frame(100);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.4, 1e-9);
    set(type("FullTween"), "globalTimeScale", num(0));
    EXPECT_EQ(core->atomToNumber(get(type("FullTween"), "globalTimeScale")), 0.0001);
}

} // namespace
} // namespace game::testing
