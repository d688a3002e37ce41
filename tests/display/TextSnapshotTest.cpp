#include "display/TextSnapshot.h"

#include "tests/display/MovieFixtures.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/display/TextFixtures.h"

#include "display/EditTextView.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/StaticText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace displaytest {
namespace {

struct SnapshotStage {
    RecordingPlayer player;
    ScriptPlayer movie{&player};

    explicit SnapshotStage(const std::string& body, int version = 10)
    {
        player.root = &movie;
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse("version " + std::to_string(version) + "\nstage 200 200\n" + body, writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
    }
    SObject* root() { return movie.displayObject(); }
    // The snapshot of the root's first clip, kept by depth.
    std::unique_ptr<display::TextSnapshot> firstClipSnapshot()
    {
        SObject* clip = root()->firstChild;
        return clip ? display::TextSnapshot::create(*clip, false, root()) : nullptr;
    }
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

// Three square glyphs of a 1024-unit em, then two of a 20480-unit em 2048 twips lower, all 1024
// twips high and wide: glyph i of the first text covers x 1024i..1024(i + 1), y 0..1024.
const std::string glyphGrid = std::string(kSquareFont) + R"(font wide version 3 name "Wide"
  glyph 65 advance 20480
  move 0 -20480
  line 10240 0
  line 0 20480
  line -10240 0
  line 0 -20480
  layout 20480 0 0
end
text first bounds 0 3072 0 1024
  run boxes 1024 color #000000 x 0 y 1024 "AAA"
end
text second bounds 0 2048 0 1024
  run wide 1024 color #000000 x 0 y 1024 "AA"
end
sprite holder
  place first 1
  place second 2 at 0 2048
  showframe
end
place holder 1 at 0 0
showframe
)";

TEST(TextSnapshot, HitTestsAnswerTheCharacterUnderThePointElseTheNearestWithinTheLimit)
{
    SnapshotStage stage(glyphGrid);
    auto snapshot = stage.firstClipSnapshot();
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->charCount(), 5);
    // Pixels: (x, y, limit) and the answer.
    const struct {
        double x, y, limit;
        int32_t expected;
        const char* what;
    } cases[] = {
        {55, 10, 0, 1, "inside the first text's second glyph"},
        {76.8, 128, 0, 4, "inside the second text's second glyph, after the first text's three"},
        {25.6, 60, 0, -1, "below the first glyph without a limit"},
        {25.6, 60, 40, 0, "34.4 pixels below the first glyph's centre"},
        {25.6, 60, 30, -1, "beyond a 30-pixel limit"},
        {25.6, 60, 1e9, 0, "a huge limit is 32767 twips"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapshot->hitTestTextNearPos(c.x, c.y, c.limit), c.expected) << c.what;
}

TEST(TextSnapshot, RunInformationGivesEachGlyphsPlaceRelativeToA1024UnitEm)
{
    SnapshotStage stage(glyphGrid);
    auto snapshot = stage.firstClipSnapshot();
    ASSERT_NE(snapshot, nullptr);
    snapshot->setSelected(2, 2, true);
    std::vector<display::GlyphRunInfo> runs;
    ASSERT_TRUE(snapshot->getTextRunInfo(1, 3, runs));
    ASSERT_EQ(runs.size(), 3u);
    const display::GlyphRunInfo& second = runs[0];
    EXPECT_EQ(second.font, "Boxes");
    EXPECT_EQ(second.indexInRun, 1);
    EXPECT_DOUBLE_EQ(second.height, 51.2);
    EXPECT_DOUBLE_EQ(second.matrix[0], 1.0);
    EXPECT_DOUBLE_EQ(second.matrix[3], 1.0);
    EXPECT_DOUBLE_EQ(second.matrix[4], 51.2);
    EXPECT_DOUBLE_EQ(second.matrix[5], 51.2);
    EXPECT_EQ(second.selected, 0);
    ASSERT_TRUE(second.hasCorners);
    // Corner 0 is the box's bottom left, corner 2 its top right.
    EXPECT_DOUBLE_EQ(second.corners[0], 51.2);
    EXPECT_DOUBLE_EQ(second.corners[1], 51.2);
    EXPECT_DOUBLE_EQ(second.corners[4], 102.4);
    EXPECT_DOUBLE_EQ(second.corners[5], 0);
    EXPECT_EQ(runs[1].selected, 1);
    // The third-form glyph's 1/20480 scale, relative to a 1024-unit em.
    const display::GlyphRunInfo& wide = runs[2];
    EXPECT_EQ(wide.font, "Wide");
    EXPECT_EQ(wide.indexInRun, 0);
    EXPECT_NEAR(wide.matrix[0], 1024.0 / 20480, 1e-6);
    EXPECT_DOUBLE_EQ(wide.matrix[5], 153.6);
    EXPECT_DOUBLE_EQ(wide.corners[1], 153.6);
}

// A text field that shows a fixed text.
class FixedField : public display::EditTextView {
public:
    void paint(display::EditTextPicture&) override {}
    bool takesInput() const override { return false; }
    std::u16string text() const override { return u"xy\rz"; }
};

TEST(TextSnapshot, FieldsMadeFromStaticTextJoinFromVersion10)
{
    for (int version : {9, 10}) {
        SnapshotStage stage(std::string(kTwoStaticTexts) + R"(edittext field bounds 0 2000 0 600 wasstatic text "xy"
edittext plain bounds 0 2000 0 600 text "ab"
sprite fields
  place first 1
  place field 2
  place plain 3
  showframe
end
place fields 2 at 0 0
showframe
)", version);
        SObject* clip = stage.root()->firstChild->nextSibling;
        ASSERT_NE(clip, nullptr);
        FixedField view;
        for (SObject* child = clip->firstChild; child; child = child->nextSibling)
            if (child->character->kind == SCharacter::EditText)
                child->makeAuxOwn().editText = &view;
        auto snapshot = display::TextSnapshot::create(*clip, false, stage.root());
        ASSERT_NE(snapshot, nullptr);
        EXPECT_EQ(snapshot->getText(0, 10, false), version == 10 ? u"ABxy\rz" : u"AB") << version;
        for (SObject* child = clip->firstChild; child; child = child->nextSibling)
            child->makeAuxOwn().editText = nullptr;
    }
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
