#include "FontTestSupport.h"
#include "LayoutTestSupport.h"

#include "fonts/layout/ElementArray.h"
#include "fonts/layout/ParagraphAnalyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fonts {
namespace {

class ParagraphAnalyzerTest : public ::testing::Test
{
protected:
    ParagraphAnalyzerTest() { allocator.queryFeature = testing::hostFeatures; }
    ~ParagraphAnalyzerTest() override { ElementArray::destroy(array); }

    ElementArray* analyzed(const std::u16string& text, int32_t level = 0)
    {
        ElementArray::destroy(array);
        array = testing::makeTextArray(&allocator, &error, text, level);
        ParagraphAnalyzer::analyze(array, 0, array->count);
        return array;
    }

    // '|' marks joints with a cluster boundary.
    std::string clusterPicture() const
    {
        std::string picture;
        for (uint32_t j = 0; j <= array->count; ++j) {
            picture += array->hasBoundary(j, ElementArray::kClusterBoundary) ? "|" : "";
            if (j < array->count)
                picture += "x";
        }
        return picture;
    }

    testing::CountingAllocator allocator;
    EngineError error = 0;
    ElementArray* array = nullptr;
};

TEST_F(ParagraphAnalyzerTest, GraphemeClustersFollowThePairRules)
{
    const struct {
        std::u16string text;
        const char* picture;
    } cases[] = {
        {u"A\u0301", "|xx|"},
        {u"\r\n", "|xx|"},
        {u"\ra", "|x|x|"},
        {u"\uAC00\u11A8", "|xx|"},   // LV + T
        {u"\uAC00\u1100", "|x|x|"},  // LV + L
        {u"\u0915\u094D", "|xx|"},
        {u"a\u0301\u0302b", "|xxx|x|"},
    };
    for (const auto& c : cases) {
        analyzed(c.text);
        EXPECT_EQ(clusterPicture(), c.picture) << std::string(c.text.begin(), c.text.end());
    }
    analyzed(u"A\u0301");
    EXPECT_FALSE(array->hasBoundary(1, ElementArray::kAtomBoundary));
    EXPECT_TRUE(array->hasBoundary(0, ElementArray::kAtomBoundary));
}

TEST_F(ParagraphAnalyzerTest, ScriptsSpreadOverNeutralClusters)
{
    analyzed(u"12 34");
    for (uint32_t i = 0; i < array->count; ++i)
        EXPECT_EQ(array->scriptCode(i), 35u) << i;
    analyzed(u"1 \u05D0\u05D1 2 a");
    const uint32_t expected[] = {26, 26, 26, 26, 26, 26, 26, 35};
    for (uint32_t i = 0; i < array->count; ++i)
        EXPECT_EQ(array->scriptCode(i), expected[i]) << i;
}

TEST_F(ParagraphAnalyzerTest, WordsAndAutomaticKerning)
{
    analyzed(u"ab cd\u4E00");
    EXPECT_TRUE(array->hasBoundary(0, ElementArray::kWordBoundary));
    EXPECT_TRUE(array->hasBoundary(2, ElementArray::kWordBoundary));
    EXPECT_TRUE(array->hasBoundary(3, ElementArray::kWordBoundary));
    EXPECT_FALSE(array->hasBoundary(1, ElementArray::kWordBoundary));
    EXPECT_EQ(array->kerning(0), 0u); // the range start allows none
    EXPECT_EQ(array->kerning(1), 1u); // Latin-Latin
    EXPECT_EQ(array->kerning(5), 0u); // Latin-Han
}

TEST_F(ParagraphAnalyzerTest, OneParagraphWhenTheHostSaysSo)
{
    analyzed(u"\u05D0\u2029a", -1);
    EXPECT_EQ(array->bidiLevel(0), 1u);
    EXPECT_EQ(array->bidiLevel(2), 2u); // still in the right-to-left paragraph
    allocator.queryFeature = nullptr;
    EXPECT_EQ(ParagraphAnalyzer::nextParagraphEnd(array, 0, array->count), 2u);
    EXPECT_EQ(ParagraphAnalyzer::needsBidi(array, 2, 3), 1);
}

TEST_F(ParagraphAnalyzerTest, TypographicCaseMayLengthenTheRange)
{
    analyzed(u"a\u00DFb");
    EXPECT_EQ(ParagraphAnalyzer::applyTypographicCase(array, 0, 3, 1), 4u);
    ASSERT_EQ(array->count, 4u);
    const uint32_t codes[] = {'A', 'S', 'S', 'B'};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(array->code(i), codes[i]);
        EXPECT_EQ(array->caseStyle(i), 2u);
    }
    analyzed(u"aB");
    ParagraphAnalyzer::applyTypographicCase(array, 0, 2, 3);
    EXPECT_EQ(array->caseStyle(0), 3u);
    EXPECT_EQ(array->caseStyle(1), 0u);
}

TEST_F(ParagraphAnalyzerTest, AutomaticRotationByEastAsianWidth)
{
    analyzed(u"a\u4E00");
    array->setRotation(0, 4);
    array->setRotation(1, 4);
    ParagraphAnalyzer::resolveAutoRotation(array, 0, 2, 1, 0);
    EXPECT_EQ(array->rotation(0), 0u);
    EXPECT_EQ(array->rotation(1), 1u);
}

} // namespace
} // namespace fonts
