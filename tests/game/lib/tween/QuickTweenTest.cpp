#include "tests/game/lib/tween/TweenFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "game/ScriptCalls.h"

#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace game::testing {
namespace {

using Lines = std::vector<std::string>;

class QuickTweenTest : public TweenTest {
protected:
    vm::Atom quick() { return type("QuickTween"); }
    vm::Atom registryOf(vm::Atom target)
    {
        vm::VMObject* registry = static_cast<vm::VMObject*>(vm::atomPointer(get(quick(), "masterList")));
        return registry->getAtomProperty(target);
    }
};

TEST_F(QuickTweenTest, AZeroLengthTweenWritesItsEndAndCompletesBeforeItReturns)
{
    const vm::Atom o = object({{"x", num(1)}});
    to(o, 0, object({{"x", num(5)}, {"onComplete", recorder("complete")}, {"onStart", recorder("start")}}));
    EXPECT_EQ(number(o, "x"), 5);
    EXPECT_EQ(calls, (Lines {"complete"})) << "a zero-length tween never starts";
}

TEST_F(QuickTweenTest, EndValuesAreAbsoluteAsNumbersAndRelativeAsText)
{
    const struct {
        const char* name;
        vm::Atom end;
        double expected;
    } cases[] = {
        {"number", num(20), 20},
        {"text", str("20"), 30},
        {"negative text", str("-20"), -10},
    };
    for (const auto& c : cases) {
        const vm::Atom o = object({{"x", num(10)}});
        to(o, 0, object({{"x", c.end}}));
        EXPECT_EQ(number(o, "x"), c.expected) << c.name;
    }
}

TEST_F(QuickTweenTest, FromWritesTheGivenValuesAtConstructionThenReturns)
{
    const vm::Atom o = object({{"x", num(100)}});
    const vm::Atom vars = object({{"x", num(0)}});
    callStatic("QuickTween", "from", {o, num(1), vars});
    EXPECT_EQ(number(o, "x"), 0);
    EXPECT_EQ(get(vars, "immediateRender"), vm::kTrueAtom) << "the caller's vars are changed";
    frame(500);
    const double half = number(o, "x");
    EXPECT_NEAR(half, 100 * (1 - 0.5 * 0.5), 1e-9) << "eased out, 1 - (1 - t)^2";
    frame(600);
    EXPECT_EQ(number(o, "x"), 100);
}

TEST_F(QuickTweenTest, TheFirstFrameAfterStartUpIsFrameOneAndTheSweepRunsEverySixtyFrames)
{
    const vm::Atom o = object({{"x", num(0)}});
    to(o, 0, object({{"x", num(1)}}));
    EXPECT_EQ(number(quick(), "rootFrame"), 0);
    frame();
    EXPECT_EQ(number(quick(), "rootFrame"), 1);
    // The finished tween stays registered until the sweep of frame 60.
    frames(58);
    EXPECT_FALSE(vm::atomIsNullOrUndefined(registryOf(o)));
    frame();
    EXPECT_EQ(number(quick(), "rootFrame"), 60);
    EXPECT_TRUE(vm::atomIsNullOrUndefined(registryOf(o)));
}

TEST_F(QuickTweenTest, TweensMadeInOneFrameShareTheRootTimeOfThePreviousFrame)
{
    const vm::Atom a = object({{"x", num(0)}});
    to(a, 1, object({{"x", num(1)}}));
    frame(100);
    const double rootTime = number(get(quick(), "rootTimeline"), "cachedTotalTime");
    advanceMs(40);
    const vm::Atom first = to(object(), 1, object({{"y", num(1)}}));
    advanceMs(40);
    const vm::Atom second = to(object(), 1, object({{"y", num(1)}}));
    EXPECT_DOUBLE_EQ(number(first, "cachedStartTime"), rootTime);
    EXPECT_DOUBLE_EQ(number(second, "cachedStartTime"), rootTime);
    // The first render already sees the time since then.
    frame(20);
    EXPECT_NEAR(number(first, "cachedTime"), 0.1, 1e-9);
}

TEST_F(QuickTweenTest, CallbacksRunWithTheirParametersAtStartUpdateAndEnd)
{
    const vm::Atom o = object({{"x", num(0)}});
    to(o, 0.1, object({{"x", num(1)}}));
    const vm::Atom vars = object({{"x", num(10)},
                                  {"onStart", recorder("start")},
                                  {"onStartParams", array({str("s")})},
                                  {"onUpdate", recorder("update")},
                                  {"onComplete", recorder("complete")},
                                  {"onCompleteParams", array({str("done")})}});
    to(o, 0.1, vars);
    frame(50);
    frame(100);
    frame(100);
    EXPECT_EQ(calls, (Lines {"start s", "update", "update", "complete done"}));
    EXPECT_EQ(number(o, "x"), 10);
}

TEST_F(QuickTweenTest, ADelayedCallRunsAtTheNextFrameUnlessKilledFirst)
{
    callStatic("QuickTween", "delayedCall", {num(0), recorder("called"), array({str("a")})});
    EXPECT_TRUE(calls.empty());
    frame(1);
    EXPECT_EQ(calls, (Lines {"called a"}));

    calls.clear();
    const vm::Atom f = recorder("killed");
    callStatic("QuickTween", "delayedCall", {num(0), f});
    callStatic("QuickTween", "killTweensOf", {f});
    frame(1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(QuickTweenTest, KillingWithCompletionWritesTheEndsAndCallsOnComplete)
{
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    to(o, 2, object({{"x", num(4)}, {"overwrite", num(0)}, {"onComplete", recorder("x")}}));
    to(o, 2, object({{"y", num(8)}, {"overwrite", num(0)}, {"onComplete", recorder("y")}}));
    callStatic("QuickTween", "killTweensOf", {o, vm::kTrueAtom});
    EXPECT_EQ(number(o, "x"), 4);
    EXPECT_EQ(number(o, "y"), 8);
    EXPECT_EQ(calls, (Lines {"y", "x"})) << "walked from the last registered";
    EXPECT_TRUE(vm::atomIsNullOrUndefined(registryOf(o)));
}

TEST_F(QuickTweenTest, ReservedKeysAreNeverTweenedButReversedIs)
{
    const vm::Atom o = object({{"x", num(0)}, {"reversed", num(7)}, {"paused", num(5)}});
    to(o, 0, object({{"x", num(1)}, {"reversed", num(0)}, {"paused", num(0)}, {"data", num(9)}}));
    EXPECT_EQ(number(o, "x"), 1);
    EXPECT_EQ(number(o, "reversed"), 0) << "the direction key is tweened on the target too";
    EXPECT_EQ(number(o, "paused"), 5);
    EXPECT_TRUE(vm::atomIsNullOrUndefined(get(o, "data")));
}

TEST_F(QuickTweenTest, ReEnablingAppendsTheTweenTwiceToItsTargetsRegistry)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = to(o, 1, object({{"x", num(1)}}));
    callMember(tween, "setEnabled", {vm::kFalseAtom, vm::kFalseAtom});
    callMember(tween, "setEnabled", {vm::kTrueAtom, vm::kFalseAtom});
    EXPECT_EQ(number(registryOf(o), "length"), 3) << "once at construction, twice by the enabling";
}

TEST_F(QuickTweenTest, TheLastChildOfATimelineIsNeverSetByAddingChildren)
{
    to(object(), 1, object({{"x", num(1)}}));
    to(object(), 1, object({{"x", num(1)}}));
    vm::VMObject* root = static_cast<vm::VMObject*>(vm::atomPointer(get(quick(), "rootTimeline")));
    const vm::Atom last = root->getSlotAtom(ScriptCalls::slotNamed(root, "_lastChild"));
    EXPECT_TRUE(vm::atomIsNull(last));
    EXPECT_FALSE(vm::atomIsNull(root->getSlotAtom(ScriptCalls::slotNamed(root, "_firstChild"))));
}

// A display object's setters take the Numbers as they are, fractions included.
TEST_F(QuickTweenTest, ASpriteIsMovedThroughItsSetters)
{
    const vm::Atom sprite = construct(api::PlayerApiFixtureBlock::ClassId::Sprite, {});
    const vm::Atom tween = to(sprite, 1, object({{"x", num(10)}, {"y", num(-20)}, {"rotation", num(30)}}));
    frame(500);
    EXPECT_EQ(number(tween, "ratio"), 0.75);
    EXPECT_EQ(number(sprite, "x"), 7.5);
    EXPECT_EQ(number(sprite, "y"), -15);
    EXPECT_NEAR(number(sprite, "rotation"), 22.5, 1e-9);
    frame(500);
    EXPECT_EQ(number(sprite, "x"), 10);
}

TEST_F(QuickTweenTest, PausingKeepsThePositionAndResumingContinuesFromIt)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = to(o, 1, object({{"x", num(1)}, {"ease", get(type("Cubic"), "easeIn")}}));
    frame(250);
    callMember(tween, "pause", {});
    frame(500);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.25, 1e-9);
    callMember(tween, "resume", {});
    frame(250);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.5, 1e-9);
    EXPECT_NEAR(number(o, "x"), 0.125, 1e-9);
}

TEST_F(QuickTweenTest, RestartingStartsNowOrAfterTheDelay)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = to(o, 1, object({{"x", num(1)}, {"delay", num(0.5)}}));
    frames(3, 250);
    EXPECT_EQ(number(o, "x"), 1 - 0.75 * 0.75);
    const double now = number(get(quick(), "rootTimeline"), "cachedTotalTime");
    callMember(tween, "restart", {vm::kTrueAtom});
    EXPECT_EQ(number(tween, "startTime"), now + 0.5);
    EXPECT_EQ(number(o, "x"), 0) << "back at the start, waiting out the delay";
    callMember(tween, "restart", {});
    EXPECT_EQ(number(tween, "startTime"), now);
}

TEST_F(QuickTweenTest, ReversingKeepsTheTotalTimeAndRunsBackToTheStart)
{
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom tween = to(o, 1, object({{"x", num(1)}, {"onReverseComplete", recorder("back")}}));
    frame(400);
    callMember(tween, "reverse", {});
    EXPECT_NEAR(number(tween, "cachedTotalTime"), 0.4, 1e-9);
    frame(200);
    EXPECT_NEAR(number(tween, "cachedTime"), 0.2, 1e-9);
    frame(300);
    EXPECT_EQ(number(o, "x"), 0);
    EXPECT_EQ(calls, (Lines {"back"}));
}

// --- Overwrite modes ---

TEST_F(QuickTweenTest, BeforeTheManagerIsInitialisedEveryModeAboveOneActsAsOne)
{
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom old = to(o, 1, object({{"y", num(1)}}));
    to(o, 1, object({{"x", num(1)}, {"overwrite", num(2)}}));
    EXPECT_EQ(get(old, "gc"), vm::kTrueAtom);
    const vm::Atom kept = to(o, 1, object({{"y", num(1)}, {"overwrite", num(0)}}));
    to(o, 1, object({{"x", num(2)}, {"overwrite", num(0)}}));
    EXPECT_EQ(get(kept, "gc"), vm::kFalseAtom);
}

TEST_F(QuickTweenTest, AutoOverwriteTakesOnlyTheNewTweensPropertiesFromOverlappingTweens)
{
    EXPECT_EQ(core->atomToInt32(callStatic("OverwriteManager", "init", {num(2)})), 2);
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom both = to(o, 1, object({{"x", num(10)}, {"y", num(10)}}));
    const vm::Atom onlyX = to(o, 1, object({{"x", num(10)}}));
    frame(100);
    const vm::Atom newer = to(o, 1, object({{"x", num(-10)}}));
    frame(100);
    EXPECT_EQ(get(newer, "gc"), vm::kFalseAtom);
    EXPECT_EQ(get(onlyX, "gc"), vm::kTrueAtom) << "its only property was taken";
    EXPECT_EQ(get(both, "gc"), vm::kFalseAtom);
    const double y = number(o, "y");
    frame(100);
    EXPECT_GT(number(o, "y"), y) << "the older tween keeps writing y";
    EXPECT_LT(number(o, "x"), 0) << "only the newer tween writes x";
}

TEST_F(QuickTweenTest, AutoOverwriteLeavesATweenThatEndsWhereTheNewOneStarts)
{
    callStatic("OverwriteManager", "init", {num(2)});
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom old = to(o, 1, object({{"x", num(10)}, {"overwrite", num(0)}}));
    const vm::Atom later = to(o, 1, object({{"x", num(20)}, {"delay", num(1)}}));
    frame(1100);
    EXPECT_EQ(get(old, "gc"), vm::kTrueAtom) << "it finished";
    EXPECT_EQ(get(later, "gc"), vm::kFalseAtom);
    callMember(old, "setEnabled", {vm::kTrueAtom, vm::kFalseAtom});
    // Exactly adjacent in time: the new tween starts where the old one ends.
    EXPECT_DOUBLE_EQ(number(old, "startTime") + number(old, "totalDuration"), number(later, "startTime"));
    EXPECT_EQ(get(old, "propTweenLookup") != vm::kUndefinedAtom, true);
    EXPECT_FALSE(vm::atomIsNullOrUndefined(get(get(old, "propTweenLookup"), "x")));
}

TEST_F(QuickTweenTest, PreexistingModeDisablesOnlyTweensRegisteredBefore)
{
    callStatic("OverwriteManager", "init", {num(2)});
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom before = to(o, 1, object({{"x", num(1)}, {"overwrite", num(0)}}));
    const vm::Atom tween = to(o, 1, object({{"x", num(2)}, {"overwrite", num(5)}}));
    const vm::Atom after = to(o, 1, object({{"y", num(1)}, {"overwrite", num(0)}}));
    frame(10);
    EXPECT_EQ(get(before, "gc"), vm::kTrueAtom);
    EXPECT_EQ(get(tween, "gc"), vm::kFalseAtom);
    EXPECT_EQ(get(after, "gc"), vm::kFalseAtom);
}

TEST_F(QuickTweenTest, APausedTweenIsNeverOverwritten)
{
    callStatic("OverwriteManager", "init", {num(3)});
    const vm::Atom o = object({{"x", num(0)}});
    const vm::Atom paused = to(o, 1, object({{"x", num(1)}, {"paused", vm::kTrueAtom}}));
    const vm::Atom running = to(o, 1, object({{"x", num(1)}}));
    to(o, 1, object({{"x", num(2)}}));
    frame(10);
    EXPECT_EQ(get(paused, "gc"), vm::kFalseAtom);
    EXPECT_EQ(get(running, "gc"), vm::kTrueAtom);
}

// --- Eases ---

TEST_F(QuickTweenTest, EasesFollowTheirFormulas)
{
    // Expected values from python3 math on the same formulas.
    const struct {
        const char* type;
        const char* ease;
        double t, expected;
    } cases[] = {
        {"Sine", "easeIn", 1, 1.0000000000000036},  // the constant rounds above half of pi
        {"Sine", "easeIn", 0.25, 0.0761204674887136},
        {"Sine", "easeOut", 0.5, 0.7071067811865488},
        {"Sine", "easeInOut", 0.3, 0.20610737385376343},
        {"Sine", "easeInOut", 0.5, 0.5},
        {"Cubic", "easeIn", 0.3, 0.026999999999999996},
        {"Cubic", "easeOut", 0.3, 0.657},
        {"Cubic", "easeInOut", 0.3, 0.10799999999999998},
        {"Cubic", "easeInOut", 0.5, 0.5},
        {"Cubic", "easeInOut", 0.8, 0.968},
        {"Cubic", "easeOut", 1, 1},
        {"Cubic", "easeIn", 0, 0},
    };
    for (const auto& c : cases) {
        const double got = core->atomToNumber(callStatic(c.type, c.ease, {num(c.t), num(0), num(1), num(1)}));
        EXPECT_DOUBLE_EQ(got, c.expected) << c.type << "." << c.ease << "(" << c.t << ")";
    }
    EXPECT_EQ(core->atomToNumber(callStatic("Cubic", "easeIn", {num(2), num(10), num(5), num(2)})), 15);
}

// Any function can ease: one that is no compiled body of four Numbers hears them as values.
TEST_F(QuickTweenTest, AScriptEaseHearsTheTimeBeginChangeAndDuration)
{
    std::vector<double> heard;
    const vm::Atom ease = function([&](int32_t argc, vm::Atom* argv) {
        for (int32_t i = 1; i <= argc; ++i)
            heard.push_back(core->atomToNumber(argv[i]));
    });
    to(object({{"x", num(0)}}), 2, object({{"x", num(1)}, {"ease", ease}}));
    frame(500);
    EXPECT_EQ(heard, (std::vector<double> {0.5, 0, 1, 2}));
}

} // namespace
} // namespace game::testing
