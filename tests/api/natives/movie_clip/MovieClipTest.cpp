// Movie clip natives on fixture movies: the clip is bound to a loaded movie's main timeline, and
// its frame scripts run through the script core's frame queue.

#include "tests/api/natives/movie_clip/BoundMovie.h"
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/display/SimpleButtonObject.h"
#include "api/natives/movie_clip/MovieClipObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayTree.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// Six frames in two scenes, "Intro" (frames 1-3) and "Main" (4-6); labels "start" on frame 1,
// "middle" on 2 and "top" on 5 (the scene's second frame).
const char* const kScenesMovie = R"(version 25
stage 100 100
rate 24
attributes script3
scene 0 "Intro"
scene 3 "Main"
scenelabel 0 start
scenelabel 1 middle
scenelabel 4 top
showframe
showframe
showframe
showframe
showframe
showframe
)";

// Six frames without a scene record; FrameLabel tags "lab" on frame 3 and "end" on frame 6.
const char* const kLabelsMovie = R"(version 25
stage 100 100
rate 24
attributes script3
showframe
showframe
label lab
showframe
showframe
showframe
label end
showframe
)";

const char* const kOneFrameMovie = R"(version 25
stage 100 100
rate 24
attributes script3
showframe
)";

// A triangle with corners at (0, 0), (40, 0) and (0, 40) pixels, placed at (100, 50) as "tri".
const char* const kTriangleMovie = R"(version 25
stage 400 300
rate 24
attributes script3
shape tri
  fill solid #ff0000
  use fill1 1
  move 0 0
  line 800 0
  line -800 800
  line 0 -800
end
place tri 1 name "tri" at 2000 1000
showframe
)";

// A button (id 2) whose records place the square (id 1) for up and over at depth 1, name the
// button itself for up at depth 2, and place the square again for up at depth 3.
const char* const kButtonMovie = R"(version 25
stage 400 300
rate 24
attributes script3
shape square
  fill solid #ff0000
  use fill1 1
  move 0 0
  line 200 0
  line 0 200
  line -200 0
  line 0 -200
end
button push version 2
  state up square 3 matrix 1 0 0 1 400 0
  state up,over square 1
  state up 2 2
end
place push 1 name "push"
showframe
)";

// A button (id 3) whose over state is a three-frame clip of the square.
const char* const kAnimatedButtonMovie = R"(version 25
stage 400 300
rate 24
attributes script3
shape square
  fill solid #ff0000
  use fill1 1
  move 0 0
  line 200 0
  line 0 200
  line -200 0
  line 0 -200
end
sprite blink frames 3
  place square 1
  showframe
  showframe
  showframe
end
button push version 2
  state up square 1
  state over blink 1
end
place push 1 name "push"
showframe
)";

class MovieClipTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        // Without a movie frame the calls see the newest API, where isPlaying lives.
        core->player().apiVersion = vm::VMCore::kApiVersionCount - 1;
    }
    void TearDown() override
    {
        core->debugger = nullptr;
        unload();
        SystemNativesTest::TearDown();
    }

    // Loads the movie, binds a MovieClip to its main timeline on the first frame and lets the
    // player run that clip's frame scripts.
    MovieClipObject* load(const char* description)
    {
        auto* clip = static_cast<MovieClipObject*>(vm::atomPointer(construct(Block::ClassId::MovieClip, {})));
        movie_.load(core, description, clip);
        return clip;
    }
    void unload() { movie_.unload(); }
    void runFrame() { core->executeQueued({}); }
    display::ScriptPlayer& timeline() { return movie_.timeline(); }

    vm::Atom call(MovieClipObject* clip, const char* method, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {clip->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const vm::Atom function = toplevel->getPublicProperty(clip->toAtom(), text(method));
        return toplevel->callValue(function, int32_t(arguments.size()), argv.data());
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    int32_t number(vm::Atom value) { return int32_t(core->atomToNumber(value)); }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }

private:
    BoundMovie movie_;
};

TEST_F(MovieClipTest, AGotoInsideItsOwnFrameScriptMovesThePlayheadOnlyAfterTheScriptReturns)
{
    MovieClipObject* clip = load(kLabelsMovie);
    int32_t seenInside = 0;
    std::vector<int32_t> scriptFrames;
    vm::VMObject* first = scriptFunction([&](int32_t, vm::Atom*) {
        call(clip, "gotoAndStop", {core->intToAtom(3)});
        seenInside = number(get(clip->toAtom(), "currentFrame"));
        scriptFrames.push_back(1);
    });
    vm::VMObject* third = scriptFunction([&](int32_t, vm::Atom*) { scriptFrames.push_back(3); });
    call(clip, "addFrameScript", {core->intToAtom(0), first->toAtom(), core->intToAtom(2), third->toAtom()});
    runFrame();

    EXPECT_EQ(seenInside, 1);
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 3);
    // The target frame's script ran at once, after the first one returned.
    EXPECT_EQ(scriptFrames, (std::vector<int32_t> {1, 3}));
    EXPECT_FALSE(timeline().playing());

    // Outside frame scripts the goto is immediate, and runs the target's script too.
    call(clip, "gotoAndStop", {core->intToAtom(2)});
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 2);
    EXPECT_EQ(scriptFrames.size(), 2u);
    call(clip, "gotoAndStop", {core->intToAtom(3)});
    EXPECT_EQ(scriptFrames, (std::vector<int32_t> {1, 3, 3}));
}

TEST_F(MovieClipTest, GotoTakesNumericTextAsAFrameAndOtherTextAsALabel)
{
    MovieClipObject* clip = load(kLabelsMovie);
    runFrame();
    call(clip, "gotoAndPlay", {string("5")});
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 5);
    EXPECT_EQ(get(clip->toAtom(), "isPlaying"), vm::kTrueAtom);
    EXPECT_TRUE(timeline().playing());

    call(clip, "gotoAndStop", {string("lab")});
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 3);
    EXPECT_EQ(textOf(get(clip->toAtom(), "currentLabel")), "lab");
    EXPECT_EQ(textOf(get(clip->toAtom(), "currentFrameLabel")), "lab");
    call(clip, "gotoAndStop", {core->doubleToAtom(4.0)});
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 4);
    EXPECT_EQ(textOf(get(clip->toAtom(), "currentLabel")), "lab");
    EXPECT_TRUE(vm::atomIsNull(get(clip->toAtom(), "currentFrameLabel")));

    EXPECT_EQ(messageOf([&] { call(clip, "gotoAndStop", {string("nowhere")}); }),
              "Error #2109: Frame label nowhere not found in scene .");
    EXPECT_EQ(messageOf([&] { call(clip, "gotoAndStop", {core->intToAtom(1), string("Main")}); }),
              "Error #2108: Scene Main was not found.");
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 4);

    // Without a scene record the one scene holds the labels the tags give.
    const vm::Atom scene = get(clip->toAtom(), "currentScene");
    EXPECT_EQ(textOf(get(scene, "name")), "");
    EXPECT_EQ(number(get(scene, "numFrames")), 6);
    const vm::Atom labels = get(clip->toAtom(), "currentLabels");
    ASSERT_EQ(number(get(labels, "length")), 2);
    const vm::Atom end = toplevel->getPublicProperty(labels, text("1"));
    EXPECT_EQ(textOf(get(end, "name")), "end");
    EXPECT_EQ(number(get(end, "frame")), 6);
}

TEST_F(MovieClipTest, AddFrameScriptWantsPairs)
{
    MovieClipObject* clip = load(kOneFrameMovie);
    vm::VMObject* script = scriptFunction([](int32_t, vm::Atom*) {});
    EXPECT_EQ(messageOf([&] { call(clip, "addFrameScript", {core->intToAtom(0)}); }),
              "Error #2001: Too few arguments were specified; got 1, 2 expected.");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(messageOf([&] { call(clip, "addFrameScript", {}); }),
              "Error #2001: Too few arguments were specified; got 0, 1 expected.");
    EXPECT_EQ(messageOf([&] {
                  call(clip, "addFrameScript", {core->intToAtom(0), script->toAtom(), core->intToAtom(1)});
              }),
              "Error #2001: Too few arguments were specified; got 3, 4 expected.");
    EXPECT_FALSE(clip->hasFrameScript(0));

    call(clip, "addFrameScript", {core->intToAtom(0), script->toAtom()});
    EXPECT_TRUE(clip->hasFrameScript(0));
    call(clip, "addFrameScript", {core->intToAtom(0), vm::kNullObjectAtom});
    EXPECT_FALSE(clip->hasFrameScript(0));
}

TEST_F(MovieClipTest, ScenesCountFramesFromTheirStartAndNextSceneOnTheLastRestartsIt)
{
    MovieClipObject* clip = load(kScenesMovie);
    runFrame();
    call(clip, "gotoAndStop", {core->intToAtom(2), string("Main")});
    EXPECT_EQ(timeline().currentFrame(), 4);
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 2);
    EXPECT_EQ(textOf(get(get(clip->toAtom(), "currentScene"), "name")), "Main");
    EXPECT_EQ(textOf(get(clip->toAtom(), "currentLabel")), "top");

    call(clip, "nextScene", {});
    EXPECT_EQ(timeline().currentFrame(), 3);
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 1);
    EXPECT_EQ(get(clip->toAtom(), "isPlaying"), vm::kTrueAtom);

    // Labels are looked up in the current scene only.
    call(clip, "gotoAndStop", {string("top")});
    EXPECT_EQ(timeline().currentFrame(), 4);
    EXPECT_EQ(messageOf([&] { call(clip, "gotoAndStop", {string("middle")}); }),
              "Error #2109: Frame label middle not found in scene Main.");
    call(clip, "prevScene", {});
    EXPECT_EQ(timeline().currentFrame(), 0);
    EXPECT_EQ(textOf(get(clip->toAtom(), "currentLabel")), "start");
    call(clip, "prevScene", {});
    EXPECT_EQ(timeline().currentFrame(), 0);

    const vm::Atom scenes = get(clip->toAtom(), "scenes");
    ASSERT_EQ(number(get(scenes, "length")), 2);
    const vm::Atom main = toplevel->getPublicProperty(scenes, text("1"));
    EXPECT_EQ(number(get(main, "numFrames")), 3);
    const vm::Atom labels = get(main, "labels");
    ASSERT_EQ(number(get(labels, "length")), 1);
    EXPECT_EQ(number(get(toplevel->getPublicProperty(labels, text("0")), "frame")), 2);
    // Every read builds new records.
    EXPECT_NE(get(clip->toAtom(), "scenes"), scenes);
}

TEST_F(MovieClipTest, AFrameLabelIsCurrentWhileItsClipStandsOnItsFrame)
{
    MovieClipObject* clip = load(kScenesMovie);
    runFrame();
    const vm::Atom scenes = get(clip->toAtom(), "scenes");
    const vm::Atom intro = toplevel->getPublicProperty(scenes, text("0"));
    const vm::Atom main = toplevel->getPublicProperty(scenes, text("1"));
    auto labelAt = [&](vm::Atom scene, const char* index) {
        return static_cast<vm::VMObject*>(vm::atomPointer(toplevel->getPublicProperty(get(scene, "labels"), text(index))));
    };
    vm::VMObject* start = labelAt(intro, "0");
    vm::VMObject* top = labelAt(main, "0");
    EXPECT_TRUE(scriptApi->isCurrentFrameLabel(start));
    EXPECT_FALSE(scriptApi->isCurrentFrameLabel(top));
    // "top" is the second frame of the second scene: frame 5 of the timeline.
    call(clip, "gotoAndStop", {core->intToAtom(2), string("Main")});
    EXPECT_FALSE(scriptApi->isCurrentFrameLabel(start));
    EXPECT_TRUE(scriptApi->isCurrentFrameLabel(top));
    EXPECT_FALSE(scriptApi->isCurrentFrameLabel(clip)) << "only FrameLabel objects";
}

TEST_F(MovieClipTest, AFrameLabelOfTheTagsCountsFramesFromOneAndNeedsItsClip)
{
    MovieClipObject* tagged = load(kLabelsMovie);
    runFrame();
    const vm::Atom labels = get(get(tagged->toAtom(), "currentScene"), "labels");
    auto* lab = static_cast<vm::VMObject*>(vm::atomPointer(toplevel->getPublicProperty(labels, text("0"))));
    EXPECT_FALSE(scriptApi->isCurrentFrameLabel(lab));
    call(tagged, "gotoAndStop", {string("lab")});
    EXPECT_TRUE(scriptApi->isCurrentFrameLabel(lab));
    // A label of a clip that left its node stands on no frame.
    tagged->unbindNode();
    EXPECT_FALSE(scriptApi->isCurrentFrameLabel(lab));
}

TEST_F(MovieClipTest, AOneFrameClipIsNeverPlaying)
{
    MovieClipObject* single = load(kOneFrameMovie);
    call(single, "play", {});
    EXPECT_EQ(get(single->toAtom(), "isPlaying"), vm::kFalseAtom);
    EXPECT_TRUE(timeline().playing());
}

TEST_F(MovieClipTest, PlayingEndsWithAStep)
{
    MovieClipObject* clip = load(kLabelsMovie);
    runFrame();
    call(clip, "play", {});
    EXPECT_EQ(get(clip->toAtom(), "isPlaying"), vm::kTrueAtom);
    call(clip, "nextFrame", {});
    EXPECT_EQ(get(clip->toAtom(), "isPlaying"), vm::kFalseAtom);
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 2);
    call(clip, "prevFrame", {});
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 1);
    EXPECT_EQ(number(get(clip->toAtom(), "totalFrames")), 6);
    EXPECT_EQ(number(get(clip->toAtom(), "framesLoaded")), 6);
}

TEST_F(MovieClipTest, StopAllMovieClipsStopsTheContainerToo)
{
    MovieClipObject* clip = load(kLabelsMovie);
    runFrame();
    call(clip, "play", {});
    call(clip, "stopAllMovieClips", {});
    EXPECT_EQ(get(clip->toAtom(), "isPlaying"), vm::kFalseAtom);
    EXPECT_FALSE(timeline().playing());
}

TEST_F(MovieClipTest, AThrowingFrameScriptStopsTheClip)
{
    MovieClipObject* clip = load(kLabelsMovie);
    vm::VMObject* failing = scriptFunction([&](int32_t, vm::Atom*) {
        call(clip, "gotoAndPlay", {core->intToAtom(5)});
        toplevel->throwTypeError(1009);
    });
    call(clip, "addFrameScript", {core->intToAtom(1), failing->toAtom()});
    runFrame();
    call(clip, "play", {});
    timeline().advance(1, false);
    runFrame();

    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].rfind("TypeError", 0), 0u) << traces[0];
    EXPECT_EQ(get(clip->toAtom(), "isPlaying"), vm::kFalseAtom);
    EXPECT_FALSE(timeline().playing());
    // The goto the script asked for before it failed is dropped.
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 2);
}

TEST_F(MovieClipTest, APlacedShapeAnswersGeometryAndHitsThroughScript)
{
    MovieClipObject* root = load(kTriangleMovie);
    display::SObject* placed = root->node()->firstChild;
    ASSERT_NE(placed, nullptr);
    auto* tri = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Shape, {})));
    tri->bindNode(placed);
    auto numberOf = [&](const char* name) { return core->atomToNumber(get(tri->toAtom(), name)); };
    auto invoke = [&](const char* method, std::initializer_list<vm::Atom> arguments) {
        std::vector<vm::Atom> argv {tri->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(tri->toAtom(), method), int32_t(arguments.size()), argv.data());
    };
    auto hits = [&](double x, double y, bool shape) {
        return invoke("hitTestPoint", {core->doubleToAtom(x), core->doubleToAtom(y), shape ? vm::kTrueAtom : vm::kFalseAtom}) == vm::kTrueAtom;
    };

    EXPECT_EQ(numberOf("x"), 100);
    // Extents within a twip: the engine's shape bounds may hold the closing twip.
    EXPECT_NEAR(numberOf("width"), 40, 0.05);
    const vm::Atom bounds = invoke("getBounds", {root->toAtom()});
    EXPECT_EQ(core->atomToNumber(get(bounds, "x")), 100);
    EXPECT_NEAR(core->atomToNumber(get(bounds, "height")), 40, 0.05);
    // (130, 80) lies in the bounds but beyond the long edge; (105, 55) inside the triangle.
    EXPECT_TRUE(hits(130, 80, false));
    EXPECT_FALSE(hits(130, 80, true));
    EXPECT_TRUE(hits(105, 55, true));
    toplevel->setPublicProperty(tri->toAtom(), text("x"), core->doubleToAtom(110));
    EXPECT_FALSE(hits(105, 55, true));
    tri->unbindNode();
}

TEST_F(MovieClipTest, APlacedButtonBuildsItsStatesFromItsRecords)
{
    MovieClipObject* root = load(kButtonMovie);
    display::SObject* placed = root->node()->firstChild;
    ASSERT_NE(placed, nullptr);
    // Movie code runs the construction: the state Sprites get nodes.
    enterMovieCode();
    auto* button = static_cast<SimpleButtonObject*>(vm::atomPointer(construct(Block::ClassId::SimpleButton, {})));
    button->bindNode(placed);
    button->construct(nullptr, nullptr, nullptr, nullptr);

    // Up holds two squares in depth order, its own id skipped; over its single square; the
    // states without records are empty Sprites.
    auto children = [&](vm::VMObject* state) {
        return state ? int32_t(core->atomToNumber(get(state->toAtom(), "numChildren"))) : -1;
    };
    ASSERT_NE(button->upState(), nullptr);
    EXPECT_EQ(children(button->upState()), 2);
    vm::Atom argv[2] = {button->upState()->toAtom(), core->intToAtom(1)};
    const vm::Atom top = toplevel->callValue(get(argv[0], "getChildAt"), 1, argv);
    EXPECT_EQ(core->atomToNumber(get(top, "x")), 20);
    ASSERT_NE(button->overState(), nullptr);
    EXPECT_NE(button->overState(), button->upState());
    EXPECT_EQ(static_cast<DisplayObject*>(button->overState())->node()->character->id, 1);
    EXPECT_EQ(children(button->downState()), 0);
    EXPECT_EQ(children(button->hitTestState()), 0);
    // The up state is shown as the button's only child.
    EXPECT_EQ(placed->firstChild, static_cast<DisplayObject*>(button->upState())->node());
    EXPECT_EQ(placed->firstChild->nextSibling, nullptr);
    // The state made by this test's player leaves the movie's tree before that player goes.
    player->movieContent().tree().removeObject(placed->firstChild, false);
    button->unbindNode();
}

TEST_F(MovieClipTest, AButtonStateShownAgainPlaysItsClipFromTheStart)
{
    MovieClipObject* root = load(kAnimatedButtonMovie);
    display::SObject* placed = root->node()->firstChild;
    ASSERT_NE(placed, nullptr);
    enterMovieCode();
    auto* button = static_cast<SimpleButtonObject*>(vm::atomPointer(construct(Block::ClassId::SimpleButton, {})));
    button->bindNode(placed);
    button->construct(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(button->overState(), nullptr);
    MovieClipObject* clip = MovieClipObject::ofNode(static_cast<DisplayObject*>(button->overState())->node());
    ASSERT_NE(clip, nullptr);
    display::DisplayTree& tree = player->movieContent().tree();

    call(clip, "gotoAndStop", {core->intToAtom(3)});
    tree.setButtonState(placed, 2, false);
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 1);
    // Movie code sees the API of its movie, which has no isPlaying.
    EXPECT_TRUE(clip->get_isPlaying());
    call(clip, "gotoAndStop", {core->intToAtom(2)});
    // Shown again after the up state: from the first frame, playing.
    tree.setButtonState(placed, 1, false);
    tree.setButtonState(placed, 2, false);
    EXPECT_EQ(number(get(clip->toAtom(), "currentFrame")), 1);
    EXPECT_TRUE(clip->get_isPlaying());

    tree.removeObject(placed->firstChild, false);
    button->unbindNode();
}

} // namespace
} // namespace api::testing
