#include "tests/api/natives/movie_clip/BoundMovie.h"
#include "tests/game/lib/tween/TweenFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "game/ScriptCalls.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace game::testing {
namespace {

// Ten frames; FrameLabel tags "open" on frame 4 and "shut" on frame 9.
const char* const kTenFramesMovie = R"(version 25
stage 100 100
rate 24
attributes script3
showframe
showframe
showframe
label open
showframe
showframe
showframe
showframe
showframe
label shut
showframe
showframe
)";

class PluginsTest : public TweenTest {
protected:
    void SetUp() override
    {
        TweenTest::SetUp();
        // Using the full tween registers every plugin.
        type("FullTween");
    }
    void TearDown() override
    {
        movie.unload();
        TweenTest::TearDown();
    }
    // A clip bound to the ten-frame movie, standing on its first frame.
    vm::Atom tenFrameClip()
    {
        auto* clip = static_cast<api::MovieClipObject*>(vm::atomPointer(construct(api::PlayerApiFixtureBlock::ClassId::MovieClip, {})));
        movie.load(core, kTenFramesMovie, clip);
        return clip->toAtom();
    }
    // The clip's frame after each of the steps of the engine's frame clock.
    std::vector<int> framesShown(vm::Atom clip, int steps)
    {
        std::vector<int> shown;
        for (int i = 0; i < steps; ++i) {
            frame();
            shown.push_back(int(number(clip, "currentFrame")));
        }
        return shown;
    }
    vm::Atom plugin(const char* name)
    {
        vm::Atom made = vm::kUndefinedAtom;
        run([&] {
            vm::Atom argv[1] = {type(name)};
            made = static_cast<vm::ClassClosure*>(vm::atomPointer(argv[0]))->construct(0, argv);
        });
        return made;
    }
    std::vector<double> numbers(vm::Atom list)
    {
        std::vector<double> out;
        for (int32_t i = 0, n = int32_t(number(list, "length")); i < n; ++i)
            out.push_back(number(list, std::to_string(i).c_str()));
        return out;
    }
    vm::Atom identity() { return array({num(1), num(0), num(0), num(0), num(0), num(0), num(1), num(0), num(0), num(0),
                                        num(0), num(0), num(1), num(0), num(0), num(0), num(0), num(0), num(1), num(0)}); }
    std::vector<double> matrix(const char* setter, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> all {identity()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        vm::Atom result = vm::kUndefinedAtom;
        run([&] {
            const vm::Atom owner = type("ColorMatrixFilterPlugin");
            std::vector<vm::Atom> argv {owner};
            argv.insert(argv.end(), all.begin(), all.end());
            result = toplevel->callValue(member(owner, setter), int32_t(all.size()), argv.data());
        });
        return numbers(result);
    }

    api::testing::BoundMovie movie;
};

TEST_F(PluginsTest, ShortRotationTurnsTheShortWayRound)
{
    const struct {
        double start, end, reached;
    } cases[] = {{10, 350, -10}, {0, 180, -180}, {0, -180, 180}, {0, 540, -180}, {0, 90, 90}};
    for (const auto& c : cases) {
        const vm::Atom o = object({{"rotation", num(c.start)}});
        to(o, 0, object({{"shortRotation", object({{"rotation", num(c.end)}})}}));
        EXPECT_EQ(number(o, "rotation"), c.reached) << c.start << " to " << c.end;
    }
    // The old form, a number, is declined and tweened as a plain property.
    const vm::Atom o = object({{"shortRotation", num(0)}});
    to(o, 0, object({{"shortRotation", num(90)}}));
    EXPECT_EQ(number(o, "shortRotation"), 90);
}

TEST_F(PluginsTest, PluginKeysArePlainPropertiesUntilTheFullTweenRegistersThem)
{
    TearDown();
    TweenTest::SetUp();
    const vm::Atom o = object({{"shortRotation", num(0)}});
    to(o, 0, object({{"shortRotation", num(350)}}));
    EXPECT_EQ(number(o, "shortRotation"), 350);
}

// No plugin here has enable hooks: the test gives one to a running tween's plugin.
TEST_F(PluginsTest, ReEnablingATweenSendsItsPluginsOnEnableTwice)
{
    const vm::Atom o = object({{"color", num(0)}});
    const vm::Atom tween = to(o, 1, object({{"hexColors", object({{"color", num(0xFF0000)}})}}));
    frame(100);
    const vm::Atom colours = get(get(tween, "cachedPT1"), "target");
    set(colours, "onEnable", listener("enable"));
    set(colours, "onDisable", listener("disable"));
    auto* running = static_cast<vm::VMObject*>(vm::atomPointer(tween));
    running->coerceAndSetSlot(ScriptCalls::slotNamed(running, "_notifyPluginsOfEnabled"), vm::kTrueAtom);
    run([&] {
        callMember(tween, "setEnabled", {vm::kFalseAtom, vm::kFalseAtom});
        callMember(tween, "setEnabled", {vm::kTrueAtom, vm::kFalseAtom});
    });
    EXPECT_EQ(calls, (std::vector<std::string> {"disable", "enable", "enable"}));
}

TEST_F(PluginsTest, HexColoursBlendEachChannelAndTruncate)
{
    const vm::Atom colours = plugin("HexColorsPlugin");
    const vm::Atom o = object({{"color", num(0)}, {"wide", num(0)}});
    callMember(colours, "initColor", {o, str("color"), num(0), num(0xFF0000)});
    set(colours, "changeFactor", num(0.5));
    EXPECT_EQ(number(o, "color"), 0x7F0000);
    // Red is shifted without a mask: a start above 0x7FFFFFFF gives a negative red.
    callMember(colours, "initColor", {o, str("wide"), num(0xFF000000u), num(0)});
    set(colours, "changeFactor", num(0));
    EXPECT_EQ(number(o, "wide"), -16777216);
}

TEST_F(PluginsTest, EndArraysTweenOnlyChangedEntriesAndRoundHalvesAway)
{
    const vm::Atom values = array({num(0), num(10), num(5)});
    const vm::Atom ends = plugin("EndArrayPlugin");
    callMember(ends, "init", {values, array({num(100), num(10), num(15)})});
    set(ends, "changeFactor", num(0.5));
    EXPECT_EQ(numbers(values), (std::vector<double> {50, 10, 10}));
    set(ends, "round", vm::kTrueAtom);
    set(ends, "changeFactor", num(0.25));
    EXPECT_EQ(numbers(values), (std::vector<double> {25, 10, 8}));
}

TEST_F(PluginsTest, RoundingTakesHalvesAwayFromZero)
{
    const vm::Atom rounder = plugin("RoundPropsPlugin");
    const vm::Atom o = object();
    const struct {
        const char* name;
        double change, written;
    } cases[] = {{"a", 2.5, 3}, {"b", -2.5, -3}, {"c", 0.4, 0}, {"d", -0.4, 0}};
    for (const auto& c : cases)
        callMember(rounder, "add", {o, str(c.name), num(0), num(c.change)});
    set(rounder, "changeFactor", num(1));
    for (const auto& c : cases)
        EXPECT_EQ(number(o, c.name), c.written) << c.name;
}

TEST_F(PluginsTest, FadingToZeroHidesAndShowsAgainAboveZero)
{
    const vm::Atom o = object({{"alpha", num(1)}, {"visible", vm::kTrueAtom}});
    const vm::Atom tween = fullTo(o, 1, object({{"autoAlpha", num(0)}, {"paused", vm::kTrueAtom}}));
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    EXPECT_EQ(number(o, "alpha"), 0);
    EXPECT_EQ(get(o, "visible"), vm::kFalseAtom);
    run([&] { callMember(tween, "renderTime", {num(0.5)}); });
    EXPECT_EQ(get(o, "visible"), vm::kTrueAtom);
}

TEST_F(PluginsTest, VisibilityChangesOnlyAtTheEnd)
{
    const vm::Atom o = object({{"visible", vm::kTrueAtom}});
    const vm::Atom tween = fullTo(o, 1, object({{"visible", vm::kFalseAtom}, {"paused", vm::kTrueAtom}}));
    run([&] { callMember(tween, "renderTime", {num(0.5)}); });
    EXPECT_EQ(get(o, "visible"), vm::kTrueAtom);
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    EXPECT_EQ(get(o, "visible"), vm::kFalseAtom);
}

TEST_F(PluginsTest, ColourMatrixSettersBuildTheirMatrices)
{
    const double lumR = 0.212671, lumG = 0.71516, lumB = 0.072169;
    const std::vector<double> contrast = matrix("setContrast", {num(1)});
    for (const int offset : {4, 9, 14})
        EXPECT_EQ(contrast[offset], -1) << "128 * (1 - 1.01) loses its fraction";
    const std::vector<double> threshold = matrix("setThreshold", {num(0.5)});
    for (const int row : {0, 5, 10}) {
        EXPECT_NEAR(threshold[row], 256 * lumR, 1e-9);
        EXPECT_NEAR(threshold[row + 1], 256 * lumG, 1e-9);
        EXPECT_NEAR(threshold[row + 2], 256 * lumB, 1e-9);
        EXPECT_EQ(threshold[row + 3], 0);
        EXPECT_EQ(threshold[row + 4], -128);
    }
    const std::vector<double> red = matrix("colorize", {num(0xFF0000)});
    EXPECT_EQ((std::vector<double>(red.begin(), red.begin() + 5)), (std::vector<double> {lumR, lumG, lumB, 0, 0}));
    EXPECT_EQ(matrix("setBrightness", {num(NAN)}), numbers(identity())) << "NaN changes nothing";
    EXPECT_EQ(matrix("setBrightness", {num(1.5)})[4], 50);
    EXPECT_EQ(matrix("setBrightness", {num(0.5)})[14], -50);
    const std::vector<double> half = matrix("colorize", {num(0xFF0000), num(0.5)});
    const double expected[10] = {0.5 + 0.5 * lumR, 0.5 * lumG, 0.5 * lumB, 0, 0, 0, 0.5, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(half[i], expected[i], 1e-12) << i;
}

TEST_F(PluginsTest, SaturationAndHueMatchTheStandardColourMatrices)
{
    // The feColorMatrix "saturate" (0.3) and "hueRotate" (40 degrees) matrices, from python3 math.
    const std::vector<double> saturate {0.4491, 0.5005, 0.0504, 0.1491, 0.8005, 0.0504, 0.1491, 0.5005, 0.3504};
    const std::vector<double> hue {0.6789632158714027, -0.29231491775594487, 0.613351701884542,
                                   0.14175116180083278, 1.0233129316450242, -0.16506409344585699,
                                   -0.4560413152076488, 0.6268713640958062, 0.8291699511118423};
    const struct {
        const char* setter;
        double n;
        const std::vector<double>& expected;
    } cases[] = {{"setSaturation", 0.3, saturate}, {"setHue", 40, hue}};
    for (const auto& c : cases) {
        const std::vector<double> m = matrix(c.setter, {num(c.n)});
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(m[row * 5 + column], c.expected[row * 3 + column], 1e-3) << c.setter << " " << row << "," << column;
    }
}

TEST_F(PluginsTest, ApplyingAMatrixTruncatesOnlyTheFirstMatricesOffsets)
{
    const vm::Atom first = identity();
    set(first, "4", num(-1.28));
    const vm::Atom second = identity();
    set(second, "4", num(0.5));
    vm::Atom result = vm::kUndefinedAtom;
    run([&] { result = callMember(type("ColorMatrixFilterPlugin"), "applyMatrix", {first, second}); });
    EXPECT_EQ(numbers(result)[4], -0.5);
}

TEST_F(PluginsTest, FramePluginsTakeOnlyMovieClipsAndUnknownLabelsMoveNothing)
{
    using ClassId = api::PlayerApiFixtureBlock::ClassId;
    // Not a clip: "frame" is declined and tweened as a plain property.
    const vm::Atom o = object({{"frame", num(1)}});
    to(o, 0, object({{"frame", num(5)}}));
    EXPECT_EQ(number(o, "frame"), 5);

    const vm::Atom clip = construct(ClassId::MovieClip, {});
    fullTo(clip, 0, object({{"frameLabel", str("nowhere")}}));
    EXPECT_EQ(number(clip, "currentFrame"), 1);
    EXPECT_EQ(callMember(clip, "hasOwnProperty", {str("frameLabel")}), vm::kFalseAtom) << "taken by the plugin";
    fullTo(clip, 0, object({{"frame", num(1)}}));
    EXPECT_EQ(number(clip, "currentFrame"), 1);
    EXPECT_EQ(callMember(clip, "hasOwnProperty", {str("frame")}), vm::kFalseAtom);
}

// Each step shows the default ease's frame rounded halves away from zero; python3, with
// r = lambda v: int(v + 0.5) if v > 0 else int(v - 0.5):
// [r(a + (b - a) * (1 - (1 - k / n) ** 2)) for k in range(1, n + 1)].
TEST_F(PluginsTest, FramesAndLabelsStepTheClipOneRoundedFrameAtEachRender)
{
    const vm::Atom clip = tenFrameClip();
    ASSERT_EQ(number(clip, "totalFrames"), 10);
    fullTo(clip, 9, object({{"frame", num(10)}, {"useFrames", vm::kTrueAtom}}));
    EXPECT_EQ(framesShown(clip, 9), (std::vector<int> {3, 5, 6, 7, 8, 9, 10, 10, 10}));
    EXPECT_FALSE(movie.timeline().playing()) << "every step stops the clip";

    // Back from the last frame to a label behind it, then on to one ahead.
    fullTo(clip, 4, object({{"frameLabel", str("open")}, {"useFrames", vm::kTrueAtom}}));
    EXPECT_EQ(framesShown(clip, 4), (std::vector<int> {7, 6, 4, 4}));
    fullTo(clip, 5, object({{"frameLabel", str("shut")}, {"useFrames", vm::kTrueAtom}}));
    EXPECT_EQ(framesShown(clip, 5), (std::vector<int> {6, 7, 8, 9, 9}));
    EXPECT_EQ(textOf(get(clip, "currentLabel")), "shut");
}

TEST_F(PluginsTest, VolumeTweensTheOwnSoundTransformAndAssignsItBack)
{
    using ClassId = api::PlayerApiFixtureBlock::ClassId;
    const vm::Atom sound = construct(ClassId::SoundTransform, {num(1)});
    const vm::Atom o = object({{"soundTransform", sound}});
    const vm::Atom tween = fullTo(o, 1, object({{"volume", num(0)}, {"paused", vm::kTrueAtom}}));
    run([&] { callMember(tween, "renderTime", {num(0.5)}); });
    const double halfway = number(get(o, "soundTransform"), "volume");
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    EXPECT_EQ(number(get(o, "soundTransform"), "volume"), 0);
    EXPECT_EQ(callMember(o, "hasOwnProperty", {str("volume")}), vm::kFalseAtom);

    // Without an own soundTransform the plugin declines: "volume" is a plain property.
    const vm::Atom plain = object({{"volume", num(1)}});
    to(plain, 0, object({{"volume", num(0.25)}}));
    EXPECT_EQ(number(plain, "volume"), 0.25);
}

TEST_F(PluginsTest, OneBezierPointWithoutEndValuesIsAStraightLine)
{
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom tween = fullTo(o, 1, object({{"bezier", array({object({{"x", num(450)}, {"y", num(217)}})})}, {"paused", vm::kTrueAtom}}));
    for (const double time : {0.2, 0.5, 0.9}) {
        run([&] { callMember(tween, "renderTime", {num(time)}); });
        EXPECT_NEAR(number(o, "y") / number(o, "x"), 217.0 / 450.0, 1e-12) << time;
    }
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    EXPECT_EQ(number(o, "x"), 450);
    EXPECT_EQ(number(o, "y"), 217);
}

TEST_F(PluginsTest, OrientationTurnsTheTargetAlongThePath)
{
    const double direction = std::atan2(217.0, 450.0) * 180 / M_PI;
    const struct {
        vm::Atom orient;
        double added;
    } cases[] = {{vm::kTrueAtom, 0}, {array({array({str("x"), str("y"), str("rotation"), num(90), num(0)})}), 90}};
    for (const auto& c : cases) {
        const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}, {"rotation", num(0)}});
        const vm::Atom tween = fullTo(o, 1, object({{"bezier", array({object({{"x", num(450)}, {"y", num(217)}})})},
                                                   {"orientToBezier", c.orient}, {"paused", vm::kTrueAtom}}));
        for (const double time : {0.2, 0.5}) {
            run([&] { callMember(tween, "renderTime", {num(time)}); });
            EXPECT_NEAR(number(o, "rotation"), direction + c.added, 1e-9) << time;
            EXPECT_NEAR(number(o, "y") / number(o, "x"), 217.0 / 450.0, 1e-12) << "the look-ahead leaves the position";
        }
    }
}

TEST_F(PluginsTest, ABezierThroughPathPassesThroughItsPoint)
{
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}});
    const vm::Atom tween = fullTo(o, 1, object({{"bezierThrough", array({object({{"x", num(100)}, {"y", num(100)}})})}, {"x", num(200)},
                                                {"y", num(0)}, {"ease", get(type("Cubic"), "easeInOut")}, {"paused", vm::kTrueAtom}}));
    // Segments x [0, 50, 100] [100, 150, 200] and y [0, 100, 100] [100, 100, 0]: the joint at progress 0.5.
    run([&] { callMember(tween, "renderTime", {num(0.5)}); });
    EXPECT_EQ(number(o, "x"), 100);
    EXPECT_EQ(number(o, "y"), 100);
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    EXPECT_EQ(number(o, "x"), 200);
    EXPECT_EQ(number(o, "y"), 0);
}

TEST_F(PluginsTest, ABezierEndValueBesideThePointsEndsThePath)
{
    const vm::Atom o = object({{"x", num(0)}, {"y", num(0)}, {"rotation", num(0)}});
    const vm::Atom vars = object({{"bezier", array({object({{"x", num(100)}, {"y", num(100)}})})}, {"x", num(200)}, {"y", num(0)},
                                  {"orientToBezier", vm::kTrueAtom}, {"paused", vm::kTrueAtom}});
    const vm::Atom tween = fullTo(o, 1, vars);
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    EXPECT_EQ(number(o, "x"), 200);
    EXPECT_EQ(number(o, "y"), 0);
    // Eased progress 0.75 on x = 200t, y = 200t(1 - t), facing the point at 0.76; python3:
    // math.atan2(200*.76*.24 - 200*.75*.25, 200*.76 - 200*.75) * 57.2957795130823
    run([&] { callMember(tween, "renderTime", {num(0.5)}); });
    EXPECT_NEAR(number(o, "x"), 150, 1e-9);
    EXPECT_NEAR(number(o, "y"), 37.5, 1e-9) << "the control point bends the path";
    EXPECT_NEAR(number(o, "rotation"), -27.0215815911771, 1e-9) << "turned along the curve";
}

TEST_F(PluginsTest, TintChangesTheColourOffsetsAndKeepsAlpha)
{
    const vm::Atom sprite = construct(api::PlayerApiFixtureBlock::ClassId::Sprite, {});
    set(sprite, "alpha", num(0.5));
    fullTo(sprite, 0, object({{"tint", num(0xFF0000)}}));
    const vm::Atom colours = get(get(sprite, "transform"), "colorTransform");
    EXPECT_EQ(number(colours, "redOffset"), 255);
    EXPECT_EQ(number(colours, "greenOffset"), 0);
    EXPECT_EQ(number(colours, "redMultiplier"), 0);
    EXPECT_EQ(number(colours, "alphaMultiplier"), 0.5);
    fullTo(sprite, 0, object({{"removeTint", vm::kTrueAtom}}));
    const vm::Atom cleared = get(get(sprite, "transform"), "colorTransform");
    EXPECT_EQ(number(cleared, "redOffset"), 0);
    EXPECT_EQ(number(cleared, "redMultiplier"), 1);
    EXPECT_EQ(number(cleared, "alphaMultiplier"), 0.5);
}

TEST_F(PluginsTest, ColourTransformSettingsBuildTheEndTransform)
{
    const struct {
        vm::Atom value;
        double offset, multiplier;
    } cases[] = {
        {object({{"exposure", num(2)}}), 255, 1},
        {object({{"exposure", num(0)}}), -255, 1},
        {object({{"brightness", num(0)}}), 0, 0},
        {object({{"brightness", num(2)}}), 255, 0},
        {object({{"redOffset", num(40)}, {"greenOffset", num(40)}, {"blueOffset", num(40)}}), 40, 1},
    };
    for (const auto& c : cases) {
        const vm::Atom sprite = construct(api::PlayerApiFixtureBlock::ClassId::Sprite, {});
        fullTo(sprite, 0, object({{"colorTransform", c.value}}));
        const vm::Atom colours = get(get(sprite, "transform"), "colorTransform");
        for (const char* channel : {"red", "green", "blue"}) {
            EXPECT_EQ(number(colours, (std::string(channel) + "Offset").c_str()), c.offset) << channel;
            EXPECT_EQ(number(colours, (std::string(channel) + "Multiplier").c_str()), c.multiplier) << channel;
        }
    }
    // Not a display object: the key is a plain property.
    const vm::Atom o = object({{"colorTransform", num(0)}});
    fullTo(o, 0, object({{"colorTransform", num(5)}}));
    EXPECT_EQ(number(o, "colorTransform"), 5);
}

TEST_F(PluginsTest, AGlowIsAddedTweenedAndItsSwitchesSetAtOnce)
{
    const vm::Atom o = object({{"filters", array({})}});
    const vm::Atom tween = fullTo(o, 1,
                                  object({{"glowFilter", object({{"color", num(0xFF0000)},
                                                                 {"alpha", num(1)},
                                                                 {"blurX", num(10)},
                                                                 {"quality", num(3)},
                                                                 {"inner", vm::kTrueAtom},
                                                                 {"remove", vm::kTrueAtom}})},
                                          {"paused", vm::kTrueAtom}}));
    run([&] { callMember(tween, "renderTime", {num(0.5)}); });
    const vm::Atom glow = get(get(o, "filters"), "0");
    ASSERT_FALSE(vm::atomIsNullOrUndefined(glow));
    EXPECT_EQ(number(glow, "quality"), 3) << "never tweened";
    EXPECT_EQ(get(glow, "inner"), vm::kTrueAtom);
    EXPECT_EQ(number(glow, "strength"), 1);
    EXPECT_NEAR(number(glow, "blurX"), 7.5, 1e-9);
    EXPECT_EQ(number(glow, "color"), 0xFF3F3F) << "each channel blended and truncated";
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    EXPECT_EQ(number(get(o, "filters"), "length"), 0) << "removed at the end";
}

TEST_F(PluginsTest, AColourMatrixFilterBlendsTowardsTheAdjustedMatrix)
{
    const vm::Atom blur = construct(api::PlayerApiFixtureBlock::ClassId::BlurFilter, {num(4), num(4), num(1)});
    const vm::Atom o = object({{"filters", array({blur})}});
    fullTo(o, 0, object({{"colorMatrixFilter", object({{"contrast", num(1)}})}}));
    const vm::Atom filters = get(o, "filters");
    ASSERT_EQ(number(filters, "length"), 2);
    EXPECT_EQ(get(filters, "0"), blur) << "other filters stay";
    const std::vector<double> m = numbers(get(get(filters, "1"), "matrix"));
    EXPECT_EQ(m[4], -1);
    EXPECT_EQ(m[0], double(1.01f)) << "the filter keeps single precision";
}

// On a display object the list goes in and out as copies: each update assigns the whole list again.
TEST_F(PluginsTest, ABlurIsAppendedToASpriteAndRisesToItsEnd)
{
    using ClassId = api::PlayerApiFixtureBlock::ClassId;
    const vm::Atom sprite = construct(ClassId::Sprite, {});
    const vm::Atom tween = fullTo(sprite, 1, object({{"blurFilter", object({{"blurX", num(10)}, {"blurY", num(10)}})},
                                                     {"paused", vm::kTrueAtom}}));
    run([&] { callMember(tween, "renderTime", {num(0.5)}); });
    const vm::Atom blur = get(get(sprite, "filters"), "0");
    EXPECT_EQ(number(blur, "quality"), 2) << "quality 0 or absent gives 2";
    const double halfway = number(blur, "blurX");
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 10);
    run([&] { callMember(tween, "renderTime", {num(1)}); });
    const vm::Atom filters = get(sprite, "filters");
    EXPECT_EQ(number(filters, "length"), 1);
    EXPECT_EQ(number(get(filters, "0"), "blurX"), 10);
    EXPECT_EQ(number(get(filters, "0"), "blurY"), 10);
}

// The shadow and the bevel start from their own invisible filters when the object has none.
TEST_F(PluginsTest, AShadowAndABevelAreAppendedFromTheirStartFilters)
{
    const vm::Atom sprite = construct(api::PlayerApiFixtureBlock::ClassId::Sprite, {});
    fullTo(sprite, 0, object({{"dropShadowFilter", object({{"distance", num(10)}, {"color", num(0x0000FF)}, {"hideObject", vm::kTrueAtom}})}}));
    fullTo(sprite, 0, object({{"bevelFilter", object({{"distance", num(5)}, {"highlightColor", num(0x00FF00)}, {"strength", num(2)}})}}));
    const vm::Atom filters = get(sprite, "filters");
    ASSERT_EQ(number(filters, "length"), 2);
    const vm::Atom shadow = get(filters, "0");
    EXPECT_EQ(number(shadow, "distance"), 10);
    EXPECT_EQ(number(shadow, "color"), 0x0000FF);
    EXPECT_EQ(number(shadow, "angle"), 45);
    EXPECT_EQ(number(shadow, "alpha"), 0) << "not tweened, so as created";
    EXPECT_EQ(get(shadow, "hideObject"), vm::kTrueAtom);
    const vm::Atom bevel = get(filters, "1");
    EXPECT_EQ(number(bevel, "distance"), 5);
    EXPECT_EQ(number(bevel, "highlightColor"), 0x00FF00);
    EXPECT_EQ(number(bevel, "strength"), 2);
    EXPECT_EQ(number(bevel, "blurX"), 2);
    EXPECT_EQ(number(bevel, "angle"), 0);
    EXPECT_EQ(textOf(get(bevel, "type")), "inner");
}

TEST_F(PluginsTest, AnExistingFilterOfTheClassIsTweenedInPlace)
{
    using ClassId = api::PlayerApiFixtureBlock::ClassId;
    const vm::Atom sprite = construct(ClassId::Sprite, {});
    set(sprite, "filters", array({construct(ClassId::BlurFilter, {num(1), num(1)}), construct(ClassId::GlowFilter, {}),
                                  construct(ClassId::BlurFilter, {num(2), num(2)})}));
    fullTo(sprite, 0, object({{"blurFilter", object({{"blurX", num(6)}, {"quality", num(3)}})}}));
    vm::Atom filters = get(sprite, "filters");
    ASSERT_EQ(number(filters, "length"), 3);
    EXPECT_EQ(number(get(filters, "0"), "blurX"), 1) << "the blur nearest the end is the one tweened";
    EXPECT_EQ(number(get(filters, "1"), "color"), 0xFF0000);
    EXPECT_EQ(number(get(filters, "2"), "blurX"), 6);
    EXPECT_EQ(number(get(filters, "2"), "quality"), 3);

    // A filter as the value: its properties are the ends.
    const vm::Atom ends = construct(ClassId::BlurFilter, {num(9), num(2), num(1)});
    fullTo(sprite, 0, object({{"blurFilter", ends}}));
    filters = get(sprite, "filters");
    ASSERT_EQ(number(filters, "length"), 3);
    EXPECT_EQ(number(get(filters, "2"), "blurX"), 9);
    EXPECT_EQ(number(get(filters, "2"), "quality"), 1);
}

} // namespace
} // namespace game::testing
