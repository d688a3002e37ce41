#include "PointerFixtures.h"

#include "display/SCharacter.h"
#include "display/SoundServices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace displaytest {
namespace {

// A button (id 11) showing box when up, big when over (and out-down), tiny when down, with release actions
// and a click sound (id 10) on roll-over.
const std::string kStatesButton = R"(
sound click raw 3 2 16 1 4 0000000000000000
button states version 2
  state up box 1
  state over big 1
  state down tiny 1
  state hit box 1
  action 8 0700
end
buttonsound states - click - -
)";

// Counts the sounds a button starts; the mixer behind the real services has its own tests.
struct StartedSounds : display::SoundServices {
    void defineSound(display::SCharacter*) override {}
    void startSound(display::ScriptPlayer*, display::SCharacter* sound, const display::SoundInfo&) override { ids.push_back(sound->id); }
    int startStreamChannel(display::ScriptThread*, uint8_t, int64_t) override { return 0; }
    void stopStreamChannel(int) override {}
    int32_t channelFrame(int) const override { return 0; }
    void decodeStreamBlock(int, const display::StreamBlock&) override {}
    size_t started(int id) const { return size_t(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int> ids;
};

struct ButtonStage : PointerStage {
    explicit ButtonStage(const std::string& placements) : PointerStage(kStatesButton + placements)
    {
        player.actions.clear();
        player.soundServices = &sounds;
    }
    ~ButtonStage() { player.soundServices = nullptr; }

    StartedSounds sounds;

    // The character shown inside the button (its one child), by name.
    std::string shown(display::SObject* button)
    {
        if (!button->firstChild || button->firstChild->nextSibling)
            return "?";
        switch (button->firstChild->character->id) {
        case 1: return "box";
        case 2: return "big";
        case 3: return "tiny";
        default: return "other";
        }
    }
    std::vector<std::string> clipEvents()
    {
        std::vector<std::string> out;
        for (const std::string& line : player.events.log) {
            if (line.rfind("clip event ", 0) == 0)
                out.push_back(line.substr(11));
        }
        player.events.log.clear();
        return out;
    }
    int actionsQueued() { return int(player.actions.size()); }
};

TEST(ButtonTracking, PressReleaseDragOutAndReleaseOutside)
{
    ButtonStage s("place states 1 name \"b\" at 0 0\n");
    display::SObject* b = s.named("b");
    display::DisplayList& list = s.list();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(display::DisplayTree::buttonState(b), 1);
    EXPECT_EQ(s.shown(b), "box");

    struct Step {
        display::SObject* over;
        bool down;
        int state;
        const char* shown;
        const char* clipEvent;
    };
    // Over (0), press (2), release (3), press again (2), drag out (4), release outside (6).
    const Step steps[] = {
        {b, false, 2, "big", "8192 b"},   {b, true, 3, "tiny", "1024 b"},     {b, false, 2, "big", "2048 b"},
        {b, true, 3, "tiny", "1024 b"},   {nullptr, true, 4, "big", "65536 b"}, {nullptr, false, 1, "box", "4096 b"},
    };
    for (const Step& step : steps) {
        const auto result = list.trackButton(step.over, step.down, 0);
        EXPECT_TRUE(result.handled) << step.clipEvent;
        EXPECT_EQ(display::DisplayTree::buttonState(b), step.state) << step.clipEvent;
        EXPECT_EQ(s.shown(b), step.shown) << step.clipEvent;
        EXPECT_EQ(s.clipEvents(), std::vector<std::string> {step.clipEvent});
    }
    EXPECT_EQ(s.actionsQueued(), 1) << "the release over the button runs its actions once";
    EXPECT_EQ(s.sounds.started(10), 1u) << "the roll-over sound";
    EXPECT_EQ(list.mouseButton, nullptr) << "state 1 empties the tracker";
    EXPECT_FALSE(list.trackButton(nullptr, false, 0).handled);
}

TEST(ButtonTracking, DisabledButtonReturnsToUpAndRunsNothing)
{
    ButtonStage s("place states 1 name \"b\" at 0 0\n");
    display::SObject* b = s.named("b");
    s.queries.properties["b.enabled"] = false;
    for (bool down : {false, true, false}) {
        s.list().trackButton(b, down, 0);
        EXPECT_EQ(display::DisplayTree::buttonState(b), 1);
    }
    EXPECT_TRUE(s.clipEvents().empty());
    EXPECT_EQ(s.actionsQueued(), 0);
    EXPECT_EQ(s.sounds.started(10), 0u);
}

TEST(ButtonTracking, AMenuButtonDraggedOutGoesUpAsItsScriptOrElseItsCharacterSays)
{
    struct Case {
        uint8_t characterFlag;
        int member;  // -1: the script sets none
        int stateAfterDragOut;
    };
    for (const Case& c : {Case {1, -1, 1}, Case {1, 0, 4}, Case {0, 1, 1}, Case {0, -1, 4}}) {
        ButtonStage s("place states 1 name \"b\" at 0 0\n");
        display::SObject* b = s.named("b");
        b->character->trackAsMenu = c.characterFlag;
        if (c.member >= 0)
            s.queries.properties["b.trackAsMenu"] = c.member == 1;
        s.list().trackButton(b, false, 0);
        s.list().trackButton(b, true, 0);
        ASSERT_EQ(display::DisplayTree::buttonState(b), 3);
        s.clipEvents();
        s.list().trackButton(nullptr, true, 0);
        EXPECT_EQ(display::DisplayTree::buttonState(b), c.stateAfterDragOut) << int(c.characterFlag) << " " << c.member;
        EXPECT_EQ(s.clipEvents(), std::vector<std::string> {"65536 b"});
    }
}

TEST(ButtonTracking, MovingFromOneButtonToAnotherLeavesAndEntersInOneCall)
{
    ButtonStage s("place states 1 name \"first\" at 0 0\nplace states 2 name \"second\" at 1000 0\n");
    display::SObject* first = s.named("first");
    display::SObject* second = s.named("second");
    s.list().trackButton(first, false, 0);
    s.clipEvents();
    const auto result = s.list().trackButton(second, false, 0);
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(result.next, second);
    EXPECT_EQ(s.clipEvents(), (std::vector<std::string> {"16384 first", "8192 second"}));
    EXPECT_EQ(display::DisplayTree::buttonState(first), 1);
    EXPECT_EQ(display::DisplayTree::buttonState(second), 2);
}

TEST(ButtonTracking, ShowingTheSameStateAgainChangesNothingUnlessForced)
{
    ButtonStage s("place states 1 name \"b\" at 0 0\n");
    display::SObject* b = s.named("b");
    display::SObject* child = b->firstChild;
    s.player.tree.setButtonState(b, 1, false);
    EXPECT_EQ(b->firstChild, child);
    s.player.tree.setButtonState(b, 3, false);
    EXPECT_EQ(s.shown(b), "tiny");
}

// A key press queues the condition records of a button that name its key (in the condition's top
// seven bits); a record naming no key never matches, and a button without one lets the key go.
TEST(ButtonTracking, AKeyPressQueuesTheButtonRecordsNamingItsKey)
{
    ButtonStage s("button keyed version 2\n  state up,over,down,hit box 1\n  action 8 0700\n  action 49664 0600\nend\n"
                  "place keyed 1 name \"keyed\" at 0 0\nplace states 2 name \"plain\" at 2000 0\n");
    struct Case
    {
        int32_t key;
        bool taken;
    };
    for (const Case& c : {Case {'a', true}, Case {'b', false}, Case {0, false}}) {
        s.player.actions.clear();
        EXPECT_EQ(s.list().pressButtonsForKey(c.key), c.taken) << c.key;
        EXPECT_EQ(s.actionsQueued(), c.taken ? 1 : 0) << c.key;
    }
}

} // namespace
} // namespace displaytest
