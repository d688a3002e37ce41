#include "display/TextSnapshot.h"

#include "tests/display/MovieFixtures.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/display/TextFixtures.h"

#include "display/SObject.h"

#include <gtest/gtest.h>

#include <string>

namespace displaytest {
namespace {

struct SnapshotStage {
    RecordingPlayer player;
    ScriptPlayer movie{&player};

    explicit SnapshotStage(const std::string& body)
    {
        player.root = &movie;
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse("version 10\nstage 200 200\n" + body, writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
    }
    SObject* root() { return movie.displayObject(); }
};

// The two static texts with the frame that shows them.
const std::string twoTexts = std::string(kTwoStaticTexts) + "showframe\n";

TEST(TextSnapshot, RangesWalkTheItemsInOrder)
{
    SnapshotStage stage(twoTexts);
    SObject* clip = stage.root()->firstChild;
    ASSERT_NE(clip, nullptr);
    auto snapshot = display::TextSnapshot::create(*clip, false, stage.root());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->charCount(), 4);
    EXPECT_EQ(snapshot->itemCount(), 2);
    EXPECT_EQ(snapshot->getText(0, 3, false), u"ABBA");
    EXPECT_EQ(snapshot->getText(0, 3, true), u"AB\nBA");
    // An end below the start covers the single character at the start.
    EXPECT_EQ(snapshot->getText(2, 1, false), u"B");
    EXPECT_EQ(snapshot->findText(0, u"ba", false), 2);
    EXPECT_EQ(snapshot->findText(0, u"ba", true), -1);
    EXPECT_EQ(snapshot->findText(4, u"A", true), -1);

    snapshot->setSelected(1, 2, true);
    EXPECT_FALSE(snapshot->getSelected(0, 0));
    EXPECT_TRUE(snapshot->getSelected(0, 1));
    EXPECT_TRUE(snapshot->getSelected(2, 3));
    EXPECT_EQ(snapshot->getSelectedText(false), u"BB");
    EXPECT_EQ(snapshot->getSelectedText(true), u"B\nB");
    snapshot->destroy(false);
    auto again = display::TextSnapshot::create(*clip, true, stage.root());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->getSelected(0, 3));
}

TEST(TextSnapshot, ClipsDeeperThanThirtyTwoLevelsHaveNone)
{
    std::string body = "sprite n0\n  showframe\nend\n";
    for (int i = 1; i <= 32; ++i)
        body += "sprite n" + std::to_string(i) + "\n  place n" + std::to_string(i - 1) + " 1\n  showframe\nend\n";
    body += "place n32 1\nshowframe\n";
    SnapshotStage stage(body);
    SObject* clip = stage.root();
    for (int level = 1; level <= 32; ++level) {
        clip = clip->firstChild;
        ASSERT_NE(clip, nullptr) << level;
    }
    auto at32 = display::TextSnapshot::create(*clip, false, stage.root());
    ASSERT_NE(at32, nullptr);
    EXPECT_EQ(at32->resolve(), clip);
    EXPECT_EQ(at32->charCount(), 0);
    EXPECT_EQ(at32->getText(0, 5, false), u"");
    ASSERT_NE(clip->firstChild, nullptr);
    EXPECT_EQ(display::TextSnapshot::create(*clip->firstChild, false, stage.root()), nullptr);
}

} // namespace
} // namespace displaytest
