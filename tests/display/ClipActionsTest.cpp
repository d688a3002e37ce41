#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include "display/ClipActions.h"

#include <gtest/gtest.h>

#include <string>

namespace displaytest {
namespace {

struct ClipMovie {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    ClipMovie() { player.root = &movie; }

    // Loads the description and runs the first frame; answers the sprite placed at depth 1.
    SObject* load(const std::string& description)
    {
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse(description, writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
        movie.advance(1, false);
        return childAt(1);
    }
    SObject* childAt(int32_t depth)
    {
        for (SObject* child = movie.displayObject() ? movie.displayObject()->firstChild : nullptr; child; child = child->nextSibling) {
            if (child->depth == depth)
                return child;
        }
        return nullptr;
    }
    // The first action byte of each queued clip-action run.
    std::vector<int> queuedOpcodes() const
    {
        std::vector<int> opcodes;
        for (const ActionRecord& action : player.actions) {
            if (action.eventIndex < 0 && action.length > 0)
                opcodes.push_back(action.movie->movieBytes()[action.position]);
        }
        return opcodes;
    }
};

// Enter frame runs action 0x81, mouse down 0x84, initialize 0x83 and (from version 6, whose
// flags are wide enough) key press 13 runs 0x82.
std::string heroMovie(int version)
{
    const std::string keyPress = version >= 6 ? " clipaction 131072 0d8200" : "";
    return "version " + std::to_string(version) + R"(
stage 100 100
sprite hero frames 1
  showframe
end
place hero 1 name "hero" at 20 40 clipdepth 3 clipaction 2 8100 clipaction 16 8400 clipaction 512 8300)" + keyPress + R"(
place hero 5 name "other"
showframe
)";
}

TEST(ClipActions, KeyHandlersListenOnlyWhileTheClipHasTheFocus)
{
    ClipMovie m;
    SObject* hero = m.load(heroMovie(6));
    ASSERT_NE(hero, nullptr);
    hero->timeline->setClipEventMask(ClipEventKeyDown | ClipEventKeyUp);
    DisplayList& list = *hero->displayList();
    m.player.actions.clear();
    EXPECT_FALSE(hero->timeline->dispatchClipEvent(ClipEventKeyDown));
    EXPECT_TRUE(m.player.actions.empty());
    list.legacyFocusObject = hero;
    // Enter frame starts a new round of events.
    hero->timeline->dispatchClipEvent(ClipEventEnterFrame);
    m.player.actions.clear();
    EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventKeyDown));
    EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventKeyUp));
    ASSERT_EQ(m.player.actions.size(), 2u);
    EXPECT_EQ(m.player.actions[0].eventIndex, 6);
    EXPECT_EQ(m.player.actions[1].eventIndex, 7);
}

TEST(ClipActions, BothFlagWidthsReadTheSameRecords)
{
    for (int version : {5, 6}) {
        ClipMovie m;
        SObject* hero = m.load(heroMovie(version));
        ASSERT_NE(hero, nullptr) << version;
        ASSERT_TRUE(hero->timeline && hero->timeline->hasClipActions()) << version;
        EXPECT_EQ(hero->timeline->clipActions().allEventBits() & 0xffff, 0x212u) << version;
        m.player.actions.clear();

        EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventEnterFrame)) << version;
        EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventMouseDown)) << version;
        EXPECT_EQ(m.queuedOpcodes(), (std::vector<int> {0x81, 0x84})) << version;
        ASSERT_EQ(m.player.actions.size(), 2u);
        EXPECT_EQ(m.player.actions[0].priority, 2) << "other events go to the third list";
    }
}

TEST(ClipActions, KeyPressMatchesItsKeyCodeAndInitializeGoesFirst)
{
    ClipMovie m;
    SObject* hero = m.load(heroMovie(6));
    ASSERT_NE(hero, nullptr);
    m.player.actions.clear();
    EXPECT_FALSE(hero->timeline->dispatchClipEvent(ClipEventKeyPress, 32));
    hero->timeline->dispatchClipEvent(ClipEventEnterFrame);
    EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventKeyPress, 13));
    EXPECT_EQ(m.queuedOpcodes(), (std::vector<int> {0x81, 0x82}));

    bool found = hero->timeline->clipActions().run(ClipEventInitialize, 0, false, nullptr, hero->timeline, &m.player);
    EXPECT_TRUE(found);
    EXPECT_EQ(m.player.actions.back().priority, 0) << "initialize goes to the first list";
    EXPECT_EQ(m.player.log.back(), "init event -1");
    hero->timeline->clipActions().run(ClipEventEnterFrame, 0, true, nullptr, hero->timeline, &m.player);
    EXPECT_EQ(m.player.actions.back().priority, 3) << "the flag picks the fourth list";
}

TEST(ClipActions, EnterFrameRunsEveryTimeOtherEventsOncePerFrame)
{
    ClipMovie m;
    SObject* hero = m.load(heroMovie(6));
    ASSERT_NE(hero, nullptr);
    m.player.actions.clear();
    EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventEnterFrame));
    EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventEnterFrame));
    EXPECT_TRUE(hero->timeline->dispatchClipEvent(ClipEventKeyPress, 13));
    EXPECT_FALSE(hero->timeline->dispatchClipEvent(ClipEventKeyPress, 13));
    EXPECT_EQ(m.queuedOpcodes(), (std::vector<int> {0x81, 0x81, 0x82}));
}

TEST(ClipActions, MalformedRecordSizeReportsBadContent)
{
    // Reserved word, all flags (enter frame), one record of size 0x80000000, then a good one.
    const uint8_t bytes[] = {0, 0, 2, 0, 2, 0, 0, 0, 0, 0x80, 0x81, 0, 0};
    ClipActions actions;
    actions.parse(bytes, 0, sizeof bytes, 100, 5, nullptr);
    RecordingPlayer player;
    EXPECT_FALSE(actions.run(ClipEventEnterFrame, 0, false, nullptr, nullptr, &player));
    EXPECT_EQ(player.badContent, 1);
    EXPECT_TRUE(player.actions.empty());

    const uint8_t shortRecord[] = {0, 0, 2, 0, 2, 0, 1, 0};
    ClipActions cut;
    cut.parse(shortRecord, 0, sizeof shortRecord, 0, 5, nullptr);
    EXPECT_FALSE(cut.run(ClipEventEnterFrame, 0, false, nullptr, nullptr, &player));
    EXPECT_EQ(player.badContent, 2);
}

TEST(ClipActions, EventNumbersAndLifecycleSets)
{
    EXPECT_EQ(clipEventNumber(0x40000), 18);
    EXPECT_EQ(clipEventNumber(0x1), 0);
    EXPECT_EQ(clipEventNumber(0x200000), 21);
    EXPECT_EQ(clipEventNumber(3), -1);
    EXPECT_EQ(clipEventNumber(0), -1);
    EXPECT_TRUE(isLifecycleEventSet(ClipEventEnterFrame, ClipEventEnterFrame));
    EXPECT_FALSE(isLifecycleEventSet(ClipEventLoad, ClipEventEnterFrame));
    EXPECT_FALSE(isLifecycleEventSet(0, ClipEventMouseDown));
    EXPECT_TRUE(isLifecycleEventSet(0, 0x400000));
}

TEST(ClipActions, DuplicateTakesTheSourcesLookAndActions)
{
    ClipMovie m;
    SObject* hero = m.load(heroMovie(6));
    ASSERT_NE(hero, nullptr);
    hero->matrix.a = 0x20000;
    SObject* copy = m.movie.duplicateClip(hero->timeline, "copy", 5, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(m.childAt(5), copy) << "the copy replaces what stood at the depth";
    EXPECT_EQ(copy->name, "copy");
    EXPECT_EQ(copy->matrix, hero->matrix);
    EXPECT_EQ(copy->colorTransform(), hero->colorTransform());
    EXPECT_EQ(copy->clipDepth(), 3);
    EXPECT_EQ(copy->character, hero->character);
    ASSERT_TRUE(copy->timeline && copy->timeline->hasClipActions());
    m.player.actions.clear();
    EXPECT_TRUE(copy->timeline->dispatchClipEvent(ClipEventEnterFrame));
    EXPECT_EQ(m.queuedOpcodes(), std::vector<int> {0x81});

    EXPECT_TRUE(m.movie.replaceClip(copy->timeline, false, false));
    EXPECT_EQ(m.childAt(5), nullptr);
}

TEST(ButtonClipEventsTest, ButtonEventsChooseTheirFrameLabel)
{
    struct Case {
        int event;
        bool flag;
        const char* label;
    };
    const Case cases[] = {{10, false, "_down"}, {15, false, "_down"}, {11, false, "_over"}, {13, true, "_over"},
                          {12, false, "_up"},   {14, true, "_up"},    {16, false, "_over"}, {16, true, "_up"},
                          {9, false, nullptr},  {17, true, nullptr},  {18, false, nullptr}, {-1, false, nullptr}};
    for (const Case& test : cases) {
        const char* label = buttonFrameLabel(test.event, test.flag);
        EXPECT_EQ(label ? std::string(label) : "none", test.label ? std::string(test.label) : "none") << test.event;
    }
    EXPECT_TRUE(isButtonClipEvent(0));
    EXPECT_TRUE(isButtonClipEvent(16));
    EXPECT_FALSE(isButtonClipEvent(17));
    EXPECT_TRUE(isButtonClipEvent(18));
    EXPECT_FALSE(isButtonClipEvent(19));
    EXPECT_FALSE(isButtonClipEvent(-1));
}

}  // namespace
}  // namespace displaytest
