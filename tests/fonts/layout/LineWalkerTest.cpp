#include "FontFaceFixture.h"
#include "LayoutTestSupport.h"

#include "fonts/core/FontFace.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LineDisplayList.h"
#include "fonts/layout/LineRenderer.h"
#include "fonts/layout/LineWalker.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/Shaper.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fonts {
namespace {

using testing::px;

struct Recording : LineRenderer
{
    void glyph(FontFace*, uint32_t id, Fixed11, const uint8_t*, int32_t x, int32_t, uint32_t) override
    {
        glyphs.push_back(id);
        xs.push_back(x);
    }
    void cluster(const CursorCluster& c) override { clusters.push_back(c); }
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> xs;
    std::vector<CursorCluster> clusters;
};

class LineWalkerTest : public testing::FontFaceFixture
{
protected:
    LineWalkerTest() { allocator.queryFeature = testing::hostFeatures; }
    ~LineWalkerTest() override { ElementArray::destroy(array); }

    // Analysed text whose elements are glyphs with their codes as ids, each 10 px wide.
    void lay(const std::u16string& text, int32_t level = 0)
    {
        ElementArray::destroy(array);
        array = testing::makeTextArray(&allocator, &arrayError, text, level);
        ParagraphAnalyzer::analyze(array, 0, array->count);
        for (uint32_t i = 0; i < array->count; ++i) {
            array->setKind(i, ElementArray::kGlyph);
            array->setPositions(i, 0, 0, 10 * px, 0);
            array->setExtent(i, 0, 10 * px);
        }
    }

    EngineError arrayError = 0;
    ElementArray* array = nullptr;
};

TEST_F(LineWalkerTest, ReordersByLevel)
{
    lay(u"abc\u05D0\u05D1\u05D2");
    Recording r;
    LineWalker::walkLine(array, 0, array->count, array->count, &r, &arrayError);
    EXPECT_EQ(r.glyphs, (std::vector<uint32_t>{'a', 'b', 'c', 0x05D2, 0x05D1, 0x05D0}));
    EXPECT_EQ(r.xs[3], 30 * px);
    ASSERT_EQ(r.clusters.size(), 6u);
    EXPECT_EQ(r.clusters[3].leadingOffset, 6u); // walked right to left: the leading side is the later offset
    EXPECT_EQ(r.clusters[5].trailingOffset, 3u);
}

TEST_F(LineWalkerTest, RightToLeftTrailingSpacesComeFirst)
{
    lay(u"\u05D0\u05D1  ", 1);
    Recording r;
    LineWalker::walkLine(array, 0, 2, 4, &r, &arrayError);
    EXPECT_EQ(r.glyphs, (std::vector<uint32_t>{' ', ' ', 0x05D1, 0x05D0}));
    EXPECT_EQ(r.xs[0], -20 * px);
    EXPECT_EQ(r.xs[2], 0);
}

TEST_F(LineWalkerTest, GapsAreSharedAndUnmappedElementsReported)
{
    lay(u"ab");
    array->setExtent(0, 0, 8 * px); // a 2-pixel gap before b
    Recording r;
    LineWalker::walkLine(array, 0, 2, 2, &r, &arrayError);
    ASSERT_EQ(r.clusters.size(), 2u);
    EXPECT_EQ(r.clusters[0].xRight, 9 * px);
    EXPECT_EQ(r.clusters[1].xLeft, 9 * px);

    array->setKind(1, ElementArray::kUnmapped);
    LineWalker::walkLine(array, 0, 2, 2, &r, &arrayError);
    EXPECT_EQ(errorKind(arrayError), ErrorKind::invalidArgument);
}

TEST_F(LineWalkerTest, LigatureCaretsSplitTheCluster)
{
    FontFace* face = openFace("ot-carets.ttf");
    ASSERT_TRUE(face) << error;
    ElementArray::destroy(array);
    array = testing::makeTextArray(&allocator, &arrayError, u"ffi");
    for (uint32_t i = 0; i < array->count; ++i) {
        array->setFace(i, face);
        array->setFontSize(i, 1000); // one layout unit per font unit
    }
    ParagraphAnalyzer::analyze(array, 0, array->count);
    Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
    ASSERT_EQ(array->count, 1u);
    Recording r;
    LineWalker::walkLine(array, 0, 1, 1, &r, &arrayError);
    ASSERT_EQ(r.clusters.size(), 3u);
    EXPECT_EQ(r.clusters[1].xLeft, 200);
    EXPECT_EQ(r.clusters[2].xLeft, 400);
    EXPECT_EQ(r.clusters[2].xRight, 600);
    EXPECT_EQ(r.clusters[1].leadingOffset, 1u);
    EXPECT_EQ(r.clusters[2].trailingOffset, 3u);
}

TEST_F(LineWalkerTest, DisplayListRecordsStateOnceAndReplaysTheWalk)
{
    lay(u"abcde");
    array->setCode(4, 300);
    const uint32_t record[2] = {7, 8};
    LineDisplayList* list = LineDisplayList::build(array, 0, 5, 5, record);
    ASSERT_NE(list, nullptr);
    std::vector<uint8_t> ops(list->opcodes, list->opcodes + list->opcodeCount);
    const std::vector<uint8_t> head{LineDisplayList::kSeparator, LineDisplayList::kFace, LineDisplayList::kSize,
                                    LineDisplayList::kY, LineDisplayList::kRotation, LineDisplayList::kClientArea,
                                    uint8_t(LineDisplayList::kGlyphBase + 'a')};
    EXPECT_EQ(std::vector<uint8_t>(ops.begin(), ops.begin() + 7), head);
    for (uint8_t state : {LineDisplayList::kFace, LineDisplayList::kSize, LineDisplayList::kY,
                          LineDisplayList::kRotation, LineDisplayList::kClientArea})
        EXPECT_EQ(std::count(ops.begin(), ops.end(), state), 1) << int(state);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), LineDisplayList::kWideGlyph), 1);
    EXPECT_EQ(ops.back(), LineDisplayList::kEnd);

    Recording walked, replayed;
    LineWalker::walkLine(array, 0, 5, 5, &walked, &arrayError);
    LineDisplayList::replay(list, &replayed);
    EXPECT_EQ(replayed.glyphs, walked.glyphs);
    EXPECT_EQ(replayed.xs, walked.xs);
    ASSERT_EQ(replayed.clusters.size(), walked.clusters.size());
    for (size_t k = 0; k < walked.clusters.size(); ++k) {
        EXPECT_EQ(replayed.clusters[k].xLeft, walked.clusters[k].xLeft) << k;
        EXPECT_EQ(replayed.clusters[k].xCenter, walked.clusters[k].xCenter) << k;
        EXPECT_EQ(replayed.clusters[k].xRight, walked.clusters[k].xRight) << k;
        EXPECT_EQ(replayed.clusters[k].trailingOffset, walked.clusters[k].trailingOffset) << k;
    }
    LineDisplayList::destroy(&allocator, list);
}

TEST_F(LineWalkerTest, EachClientAreaCopyIsFreedOnce)
{
    lay(u"abab");
    array->elements[1].clientArea[0] = 1;
    array->elements[3].clientArea[0] = 1;
    LineDisplayList* list = LineDisplayList::build(array, 0, 4, 4, nullptr);
    ASSERT_NE(list, nullptr);
    const uint8_t* ops = list->opcodes;
    EXPECT_EQ(std::count(ops, ops + list->opcodeCount, LineDisplayList::kClientArea), 4);
    LineDisplayList::destroy(&allocator, list); // the allocator checks for leaks, ASan for double frees

    allocator.failAfter = 2;
    EXPECT_EQ(LineDisplayList::build(array, 0, 4, 4, nullptr), nullptr);
    EXPECT_EQ(errorKind(array->error), ErrorKind::outOfMemory);
}

} // namespace
} // namespace fonts
