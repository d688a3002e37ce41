#include "PointerFixtures.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

using display::DisplayList;

struct FocusStage : PointerStage {
    explicit FocusStage(const std::string& placements, bool script3 = false) : PointerStage(placements, 10, script3)
    {
        player.events.log.clear();
    }
    std::string position() { return list().lastFocusObject ? list().lastFocusObject->name : "none"; }
    std::string tab(bool backward = false)
    {
        list().tabToNext(backward, nullptr);
        return position();
    }
    bool logged(const std::string& line)
    {
        const auto& log = player.events.log;
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // The focus events and notices logged since the last call; button transitions left out.
    std::vector<std::string> notices()
    {
        std::vector<std::string> out;
        for (const std::string& line : player.events.log) {
            if (line.find("focus") != std::string::npos || line.find("Focus") != std::string::npos)
                out.push_back(line);
        }
        player.events.log.clear();
        return out;
    }
};

// Device units are 5 twips: the buttons start at (0, 0), (3000, 0) and (0, 100), keys 0, 1000, 200.
const char* threeButtons = "place push 1 name \"first\" at 0 0\nplace push 2 name \"second\" at 15000 0\n"
                           "place push 3 name \"third\" at 0 500\n";

TEST(FocusNavigation, TabFollowsTheKeysAndWrapsOnlyWithoutAnOutValue)
{
    FocusStage s(threeButtons);
    EXPECT_EQ(s.tab(), "first");
    EXPECT_EQ(s.tab(), "third");
    EXPECT_EQ(s.tab(), "second");
    int32_t out = 5;
    s.list().tabToNext(false, &out);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(s.position(), "second") << "ran off the end: nothing chosen";
    EXPECT_EQ(s.tab(), "first") << "no out value: wraps";
    EXPECT_EQ(s.tab(true), "second") << "backward from the first wraps to the last";
    EXPECT_EQ(s.tab(true), "third");
    s.list().tabToNext(true, nullptr);
    s.list().tabToNext(true, &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(s.position(), "first");
}

TEST(FocusNavigation, NoTabObjectsLetsTheFocusLeaveBothWays)
{
    FocusStage s("place box 1 name \"shape\" at 0 0\n");
    int32_t out = 0;
    s.list().tabToNext(false, &out);
    EXPECT_EQ(out, 1);
    s.list().tabToNext(true, &out);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(s.list().lastFocusObject, nullptr);
}

TEST(FocusNavigation, ACancelledKeyFocusChangeKeepsTheFocus)
{
    FocusStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 2000 0\n", true);
    s.script(s.named("a"));
    s.script(s.named("b"));
    // Script buttons show no state objects yet, so they have no bounds: tab indexes order them.
    s.named("a")->setTabIndex(1);
    s.named("b")->setTabIndex(2);
    EXPECT_EQ(s.tab(), "a");
    s.player.events.cancelFocus = [](display::SObject*, const char* type) { return std::string(type) == "keyFocusChange"; };
    s.notices();
    int32_t out = 7;
    s.list().handleFocusKey(9, false, &out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(s.position(), "a");
    EXPECT_EQ(s.list().legacyFocusObject, s.named("a"));
    EXPECT_EQ(s.notices(), (std::vector<std::string> {"keyFocusChange a related b"}));
    s.player.events.cancelFocus = nullptr;
    EXPECT_EQ(s.tab(), "b");
    EXPECT_TRUE(s.logged("focusOut a related b"));
    EXPECT_TRUE(s.logged("focusIn b related a"));
}

TEST(FocusNavigation, ArrowPrefersTheObjectThatOverlapsAcrossTheMove)
{
    // "near" lies right and below, out of the row; "far" lies right in the same row.
    FocusStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"near\" at 600 800\nplace push 3 name \"far\" at 3000 0\n");
    EXPECT_EQ(s.tab(), "a");
    EXPECT_TRUE(s.list().handleFocusKey(39, false, nullptr));
    EXPECT_EQ(s.position(), "far");
    EXPECT_TRUE(s.list().handleFocusKey(40, false, nullptr));
    EXPECT_EQ(s.position(), "near");
    EXPECT_TRUE(s.list().handleFocusKey(38, false, nullptr));
    EXPECT_EQ(s.position(), "a") << "up, neither in the column: the nearer";
    EXPECT_FALSE(s.list().handleFocusKey(65, false, nullptr));
}

TEST(FocusNavigation, EnterPressesOnlyAButton)
{
    FocusStage s("place push 1 name \"b\" at 0 0\nplace holder 2 name \"plain\" at 2000 0\n");
    s.script(s.named("b"));
    s.list().lastFocusObject = s.named("plain");
    s.player.tree.pointer.pointerState = 1;
    EXPECT_FALSE(s.list().activateFocused());
    EXPECT_EQ(s.player.tree.pointer.pointerState, -1);

    EXPECT_EQ(s.tab(), "b");
    s.player.events.log.clear();
    EXPECT_TRUE(s.list().handleFocusKey(13, false, nullptr));
    EXPECT_TRUE(s.logged("click b"));
    EXPECT_EQ(s.position(), "b") << "the resync finds the same bounds";
}

TEST(FocusNavigation, NoticesGoOnceAndNeverToAnObjectItsPredecessorRemoved)
{
    FocusStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 2000 0\n");
    s.list().setFocus(s.named("a"), DisplayList::FocusByScript);
    EXPECT_EQ(s.notices(), (std::vector<std::string> {"legacy focus none to a"}));
    s.list().setFocus(s.named("a"), DisplayList::FocusByScript);
    EXPECT_TRUE(s.notices().empty()) << "focusing the focused object";

    // a's "onKillFocus" removes b.
    s.player.events.onLegacyFocus = [&s](display::SObject* old, display::SObject*) {
        if (old)
            s.player.tree.removeObjectAtDepth(s.root(), 2, nullptr);
    };
    s.list().setFocus(s.named("b"), DisplayList::FocusByScript);
    EXPECT_EQ(s.notices(), (std::vector<std::string> {"legacy focus a to b"}));
    EXPECT_EQ(s.list().legacyFocusObject, nullptr);
    EXPECT_EQ(s.list().lastFocusObject, nullptr);
    EXPECT_EQ(s.player.tree.pointer.focusTarget, nullptr);
}

// The view keeps the object that lost the focus as the soft keyboard's last user.
TEST(FocusNavigation, EachObjectThatLosesTheFocusIsReportedOnce)
{
    FocusStage s("place push 1 name \"a\" at 0 0\nplace push 2 name \"b\" at 2000 0\n");
    s.list().setFocus(s.named("a"), DisplayList::FocusByScript);
    s.list().setFocus(s.named("a"), DisplayList::FocusByScript);
    s.list().setFocus(s.named("b"), DisplayList::FocusByScript);
    s.list().setFocus(nullptr, DisplayList::FocusByScript);
    EXPECT_EQ(s.player.events.focusLeavers, (std::vector<std::string> {"a", "b"}));
}

} // namespace
} // namespace displaytest
