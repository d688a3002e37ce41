#include "PointerFixtures.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

using display::PointerInput;
using display::ScriptObjectQueries;

struct InputStage : PointerStage {
    explicit InputStage(const std::string& placements, int version = 10) : PointerStage(placements, version)
    {
        player.events.log.clear();
    }

    PointerInput& input() { return player.tree.pointer; }
    void mouse(int32_t type, int x, int y, int64_t now = 0) { input().mouseEvent(list(), type, x, y, -1, now); }
    std::vector<std::string> events()
    {
        std::vector<std::string> out = player.events.log;
        player.events.log.clear();
        player.events.pointerDetails.clear();
        return out;
    }
    // The related objects, counts and touch points of the events since the last call.
    std::vector<std::string> details()
    {
        std::vector<std::string> out = player.events.pointerDetails;
        events();
        return out;
    }
};

TEST(PointerInput, SecondClickWithin499MsIsADoubleClickWhenEnabled)
{
    struct Case {
        int64_t after;
        bool enabled;
        const char* second;
    };
    for (const Case c : {Case {499, true, "doubleClick b"}, Case {499, false, "click b"}, Case {500, true, "click b"}}) {
        InputStage s("place push 1 name \"b\" at 0 0\n");
        s.script(s.named("b"), ScriptObjectQueries::defaultFlags | (c.enabled ? uint32_t(ScriptObjectQueries::DoubleClickEnabled) : 0u));
        s.mouse(PointerInput::Down, 5, 5, 1000);
        s.mouse(PointerInput::Up, 5, 5, 1000);
        EXPECT_EQ(s.events(), (std::vector<std::string> {"mouseDown b", "mouseUp b", "click b"}));
        s.mouse(PointerInput::Down, 5, 5, 1000 + c.after);
        s.mouse(PointerInput::Up, 5, 5, 1000 + c.after);
        const std::string count = std::string(c.second) == "doubleClick b" ? " count 2" : "";
        EXPECT_EQ(s.details(), (std::vector<std::string> {"mouseDown b related none", "mouseUp b related none" + count,
                                                          std::string(c.second) + " related none" + count}))
            << c.after;
    }
}

TEST(PointerInput, ReleaseOutsideFromVersion16AndNoClick)
{
    for (int version : {15, 16}) {
        InputStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 2000 0\n", version);
        s.script(s.named("a"));
        s.script(s.named("b"));
        s.mouse(PointerInput::Down, 5, 5);
        s.events();
        s.mouse(PointerInput::Up, 105, 5);
        std::vector<std::string> expected {"mouseUp b"};
        if (version >= 16)
            expected.push_back("releaseOutside a");
        EXPECT_EQ(s.events(), expected) << version;
    }
}

TEST(PointerInput, RightAndMiddleButtonsKeepTheirOwnClickCounts)
{
    InputStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 2000 0\n");
    s.script(s.named("a"));
    s.script(s.named("b"));
    auto press = [&s](int32_t down, int x, int32_t up, int toX, int32_t count) {
        s.input().mouseEvent(s.list(), down, x, 5, count, 0);
        s.input().mouseEvent(s.list(), up, toX, 5, count, 0);
        return s.details();
    };
    EXPECT_EQ(press(PointerInput::RightDown, 105, PointerInput::RightUp, 105, 2),
              (std::vector<std::string> {"rightMouseDown b related none count 1", "rightMouseUp b related none count 1",
                                         "rightClick b related none"}))
        << "a second click counts only on the object of the last one";
    EXPECT_EQ(press(PointerInput::RightDown, 105, PointerInput::RightUp, 105, 2),
              (std::vector<std::string> {"rightMouseDown b related none count 2", "rightMouseUp b related none count 2",
                                         "rightClick b related none"}));
    EXPECT_EQ(press(PointerInput::MiddleDown, 5, PointerInput::MiddleUp, 105, 1),
              (std::vector<std::string> {"middleMouseDown a related none count 1", "middleMouseUp b related none"}))
        << "released elsewhere: no count and no click";
}

TEST(PointerInput, AMenuButtonClicksAndTapsWhereverThePressBegan)
{
    InputStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"menu\" at 2000 0\n");
    s.script(s.named("a"));
    s.script(s.named("menu"));
    s.mouse(PointerInput::Down, 5, 5);
    s.events();
    s.mouse(PointerInput::Up, 105, 5);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"mouseUp menu"}));
    s.named("menu")->character->trackAsMenu = 1;
    s.mouse(PointerInput::Down, 5, 5);
    s.events();
    s.mouse(PointerInput::Up, 105, 5);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"mouseUp menu", "click menu"}));
    s.queries.properties["menu.trackAsMenu"] = false;
    s.mouse(PointerInput::Down, 5, 5);
    s.events();
    s.mouse(PointerInput::Up, 105, 5);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"mouseUp menu"})) << "the script's member outweighs the character";
    s.named("menu")->character->trackAsMenu = 0;
    s.queries.properties["menu.trackAsMenu"] = true;
    s.mouse(PointerInput::Down, 5, 5);
    s.events();
    s.mouse(PointerInput::Up, 105, 5);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"mouseUp menu", "click menu"}));

    PointerInput::TouchRecord touch;
    touch.id = 2;
    touch.x = 5;
    touch.y = 5;
    touch.phase = PointerInput::PhaseBegin;
    s.input().touchEvent(s.list(), touch);
    s.events();
    touch.x = 105;
    touch.phase = PointerInput::PhaseEnd;
    s.input().touchEvent(s.list(), touch);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"touchEnd menu", "touchTap menu"}));
}

TEST(PointerInput, ParentToChildSendsNoRollOutToTheCommonAncestor)
{
    InputStage s("place nest 1 name \"outer\" at 0 0\n");
    display::SObject* outer = s.named("outer");
    display::SObject* inner = outer->firstChild;
    inner->name = "inner";
    s.script(outer, ScriptObjectQueries::MouseEnabled);
    s.script(inner);
    s.list().markNeedsCalc();
    s.mouse(PointerInput::Move, 5, 5);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"mouseMove outer", "rollOver outer", "mouseOver outer"}));
    s.queries.flags[outer] = ScriptObjectQueries::defaultFlags;
    s.list().markNeedsCalc();
    s.mouse(PointerInput::Move, 6, 5);
    EXPECT_EQ(s.details(), (std::vector<std::string> {"mouseMove inner related none", "mouseOut outer related inner",
                                                      "rollOver inner related outer", "mouseOver inner related outer"}))
        << "leaving names where the pointer went, entering where it came from";
    s.mouse(PointerInput::LeftStage, 0, 0);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"mouseOut inner", "rollOut inner", "rollOut outer"}));
}

TEST(PointerInput, TouchEndWhereItBeganTapsAndUnknownTouchesSendNothing)
{
    InputStage s("place push 1 name \"b\" at 0 0\n");
    s.script(s.named("b"));
    PointerInput::TouchRecord touch;
    touch.id = 7;
    touch.x = 5;
    touch.y = 5;
    touch.phase = PointerInput::PhaseBegin | PointerInput::PhaseMove;
    EXPECT_TRUE(s.input().touchEvent(s.list(), touch));
    touch.phase = PointerInput::PhaseEnd;
    EXPECT_TRUE(s.input().touchEvent(s.list(), touch));
    EXPECT_EQ(s.details(), (std::vector<std::string> {"touchBegin b related none touch 7", "touchRollOver b related none touch 7",
                                                      "touchOver b related none touch 7", "touchEnd b related none touch 7",
                                                      "touchTap b related none touch 7", "touchOut b related none touch 7",
                                                      "touchRollOut b related b touch 7"}))
        << "the roll-outs of an ended touch name the object under it";
    touch.id = 8;
    EXPECT_TRUE(s.input().touchEvent(s.list(), touch));
    touch.phase = PointerInput::PhaseMove;
    EXPECT_TRUE(s.input().touchEvent(s.list(), touch));
    EXPECT_TRUE(s.events().empty());
    EXPECT_TRUE(s.input().touchPoints.empty());
}

TEST(PointerInput, StylusProximityHoversAndAPrimaryTouchTakesItsPlace)
{
    InputStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 2000 0\n");
    s.script(s.named("a"));
    s.script(s.named("b"));
    PointerInput::TouchRecord stylus;
    stylus.x = 5;
    stylus.y = 5;
    stylus.phase = PointerInput::PhaseProximityMove;
    EXPECT_TRUE(s.input().touchEvent(s.list(), stylus));
    EXPECT_TRUE(s.events().empty()) << "no proximity point yet";
    stylus.phase = PointerInput::PhaseProximityBegin | PointerInput::PhaseProximityMove;
    s.input().touchEvent(s.list(), stylus);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"proximityBegin a", "proximityMove a", "proximityRollOver a", "proximityOver a"}));

    // A primary touch moving from a to b: the stylus leaves a as well.
    PointerInput::TouchRecord touch = stylus;
    touch.id = 1;
    touch.primary = true;
    touch.phase = PointerInput::PhaseBegin | PointerInput::PhaseMove;
    s.input().touchEvent(s.list(), touch);
    s.events();
    touch.x = 105;
    touch.phase = PointerInput::PhaseMove;
    s.input().touchEvent(s.list(), touch);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"touchMove b", "proximityOut a", "touchOut a", "proximityRollOut a", "touchRollOut a",
                                                     "touchRollOver b", "touchOver b"}));
    EXPECT_EQ(s.input().proximityPoint->target, nullptr);

    stylus.phase = PointerInput::PhaseProximityEnd;
    s.input().touchEvent(s.list(), stylus);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"proximityEnd a"}));
    EXPECT_FALSE(s.input().proximityPoint.has_value());
}

TEST(PointerInput, AContinuingGestureKeepsItsTarget)
{
    InputStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 2000 0\n");
    s.script(s.named("a"));
    s.script(s.named("b"));
    PointerInput::GestureRecord zoom;
    zoom.name = "gestureZoom";
    zoom.x = 5;
    zoom.y = 5;
    s.input().gestureEvent(s.list(), zoom);
    zoom.x = 105;
    zoom.continues = true;
    s.input().gestureEvent(s.list(), zoom);
    zoom.continues = false;
    s.input().gestureEvent(s.list(), zoom);
    EXPECT_EQ(s.events(), (std::vector<std::string> {"gestureZoom a", "gestureZoom a", "gestureZoom b"}));
}

TEST(PointerInput, ARemovedObjectIsForgotten)
{
    InputStage s("place push 1 name \"b\" at 0 0\n");
    s.script(s.named("b"));
    s.mouse(PointerInput::Move, 5, 5);
    s.mouse(PointerInput::Down, 5, 5);
    ASSERT_EQ(s.input().hoverTarget, s.named("b"));
    s.player.tree.removeObjectAtDepth(s.root(), 1, nullptr);
    EXPECT_EQ(s.input().hoverTarget, nullptr);
    EXPECT_EQ(s.input().pressTarget, nullptr);
    EXPECT_TRUE(s.input().hoverChain.empty());
}

} // namespace
} // namespace displaytest
