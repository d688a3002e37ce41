#include "FontTestSupport.h"
#include "LayoutTestSupport.h"

#include "fonts/layout/ElementArray.h"
#include "fonts/layout/DecimalTokenMatcher.h"
#include "fonts/layout/EastAsianJustifierRules.h"
#include "fonts/layout/LineBreaker.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/SoftHyphenBreaker.h"
#include "fonts/layout/SpaceJustifierRules.h"
#include "fonts/layout/TabStopSource.h"
#include "fonts/layout/WidthAccumulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace fonts {
namespace {

using testing::px;

class JustificationTest : public ::testing::Test
{
protected:
    JustificationTest() { allocator.queryFeature = testing::hostFeatures; }
    ~JustificationTest() override
    {
        ElementArray::destroy(array);
        JustifierRules::destroy(rules);
    }

    // Analysed text with break opportunities; every element 10 px wide (spaces 4 px) at 12 px.
    void prepare(const std::u16string& text, const char* locale = "en", int32_t paragraphLevel = 0)
    {
        ElementArray::destroy(array);
        array = testing::makeTextArray(&allocator, &error, text, paragraphLevel);
        ParagraphAnalyzer::analyze(array, 0, array->count);
        if (!rules)
            rules = SpaceJustifierRules::create(&allocator, &error, locale);
        LineBreaker::computeBreakOpportunities(array, 0, array->count, rules);
        for (uint32_t i = 0; i < array->count; ++i) {
            array->setKind(i, ElementArray::kGlyph);
            array->setFontSize(i, 12 * px);
            const int32_t advance = array->code(i) == ' ' ? 4 * px : 10 * px;
            array->setPositions(i, 0, 0, advance, 0);
            array->setExtent(i, 0, advance);
        }
    }

    LineResult breakAt(uint32_t start, int32_t width, TabStopSource* tabs = nullptr,
                       DecimalTokenMatcher* decimal = nullptr, bool fitSomething = true)
    {
        LineResult result{};
        LineBreaker::breakLine(array, start, array->count, width, fitSomething, true, rules, tabs, decimal, nullptr,
                               &result);
        return result;
    }

    testing::CountingAllocator allocator;
    EngineError error = 0;
    ElementArray* array = nullptr;
    JustifierRules* rules = nullptr;
};

TEST_F(JustificationTest, WordSpacesStretchByTheirRecord)
{
    WidthAccumulator* acc = WidthAccumulator::create(&allocator, &error);
    const SpacingRecord word{0, 1024, 2048, 3072, 0, -1};
    for (int k = 0; k < 3; ++k)
        acc->add(&word, 4 * px);
    EXPECT_EQ(acc->natural(), 12 * px);
    JustificationSolution solution;
    EXPECT_EQ(acc->solve(15 * px, &solution, false), 15 * px);
    EXPECT_EQ(solution.level, 1024);
    EXPECT_EQ(SpacingRecord::spacingFor(solution, &word, 4 * px, false), 5 * px);
    EXPECT_EQ(acc->solve(19 * px, &solution, false), 18 * px); // only 6 px of stretch
    EXPECT_EQ(acc->solve(9 * px, &solution, false), 9 * px);
    EXPECT_EQ(SpacingRecord::spacingFor(solution, &word, 4 * px, false), 3 * px);
    EXPECT_EQ(SpacingRecord::spacingFor(solution, &word, 4 * px, true), 4 * px);

    WidthAccumulator::destroy(acc);

    // Leftover width goes to the lowest unlimited level only: the word spaces, not the letters.
    acc = WidthAccumulator::create(&allocator, &error);
    const SpacingRecord unlimitedWord{0, 1024, 2048, 3072, 0, 0};
    const SpacingRecord letters{2, 0, 0, 0, 2, 2};
    acc->add(&letters, 12 * px);
    acc->add(&unlimitedWord, 4 * px);
    acc->add(&unlimitedWord, 4 * px);
    EXPECT_EQ(acc->unlimitedLevel(), 0);
    EXPECT_EQ(acc->solve(20 * px, &solution, false), 20 * px); // 8 natural, 4 stretch, 8 unlimited
    EXPECT_EQ(solution.unlimitedLevel, 0);
    EXPECT_EQ(SpacingRecord::spacingFor(solution, &unlimitedWord, 4 * px, false), 10 * px);
    EXPECT_EQ(SpacingRecord::spacingFor(solution, &letters, 12 * px, false), 0);
    WidthAccumulator::destroy(acc);
}

TEST_F(JustificationTest, OddPrioritiesAreSkippedWhileFitting)
{
    WidthAccumulator* acc = WidthAccumulator::create(&allocator, &error);
    const SpacingRecord fixedShrink{1, 1024, 2048, 2048, 1, -1};
    acc->add(&fixedShrink, 10 * px);
    EXPECT_FALSE(acc->fits(6 * px));
    JustificationSolution solution;
    EXPECT_EQ(acc->solve(6 * px, &solution, false), 6 * px);
    WidthAccumulator* copy = WidthAccumulator::clone(acc);
    EXPECT_EQ(copy->solve(6 * px, nullptr, false), 6 * px);
    WidthAccumulator::destroy(copy);
    WidthAccumulator::destroy(acc);
}

TEST_F(JustificationTest, FrenchSpacesBeforePunctuation)
{
    prepare(u"oui : non ?", "fr");
    EXPECT_EQ(array->justificationClass(3), 6u);
    EXPECT_EQ(array->breakOpportunity(4), 1u);
    EXPECT_EQ(array->justificationClass(9), 7u);
    EXPECT_EQ(array->justificationClass(5), 5u);
}

TEST_F(JustificationTest, EastAsianPairSpacing)
{
    EastAsianJustifierRules* eastAsian = EastAsianJustifierRules::create(&allocator, &error, "ja");
    const uint32_t full = EastAsianJustifierRules::characterClass(0x3002, false);
    const uint32_t open = EastAsianJustifierRules::characterClass(0x300C, false);
    EXPECT_EQ(full, 13u);
    EXPECT_EQ(open, 5u);
    EXPECT_EQ(eastAsian->pairSpacing(full, open, 0), nullptr);
    const SpacingRecord* right = eastAsian->pairSpacing(open, full, 1);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->optimum, 1024); // record 5
    EXPECT_EQ(EastAsianJustifierRules::characterClass(0xFE41, false), 30u);
    EXPECT_EQ(EastAsianJustifierRules::characterClass(0xFE41, true), 5u);
    EXPECT_EQ(eastAsian->punctuationClass(0x3002, false), 2);
    JustifierRules::destroy(eastAsian);
}

TEST_F(JustificationTest, LinesBreakAtTheLastFittingSpace)
{
    prepare(u"aaa bbb ccc");
    LineResult line = breakAt(0, 75 * px);
    EXPECT_EQ(line.visibleEnd, 7u);
    EXPECT_EQ(line.lineEnd, 8u);
    EXPECT_EQ(line.naturalWidth, 64 * px); // the trailing space does not count
    EXPECT_EQ(line.justifiedWidth, 75 * px);
    EXPECT_EQ(array->spacingAfter(3), 11 * px); // the one word space takes the 11 px
    line = breakAt(8, 75 * px);
    EXPECT_EQ(line.lineEnd, 11u);
    EXPECT_EQ(line.justifiedWidth, 30 * px); // the last line is not stretched
}

TEST_F(JustificationTest, MandatoryBreakAndOverlongWords)
{
    prepare(u"ab\ncd");
    EXPECT_EQ(breakAt(0, 1000 * px).lineEnd, 3u);
    prepare(u"abcdef gh");
    EXPECT_EQ(breakAt(0, 25 * px).lineEnd, 2u);           // after the last atom that fits
    EXPECT_EQ(breakAt(0, 5 * px).lineEnd, 1u);            // fitSomething: the first atom
    EXPECT_EQ(breakAt(0, 5 * px, nullptr, nullptr, false).lineEnd, 0u);
}

// Latin letters are class 8, Hebrew letters 9; only a Hebrew letter with a Latin one on its right
// gets spacing: one em of its own size after it.
class HebrewBeforeLatinRules : public JustifierRules
{
public:
    explicit HebrewBeforeLatinRules(EngineAllocator* allocator) : JustifierRules(allocator) {}
    void assignClasses(ElementArray* array, uint32_t first, uint32_t end) const override
    {
        for (uint32_t i = first; i < end; ++i)
            array->setJustificationClass(i, array->code(i) >= 0x590 ? 9 : 8);
    }
    bool isTrailingSpace(uint32_t) const override { return false; }
    const SpacingRecord* classSpacing(uint32_t) const override { return nullptr; }
    const SpacingRecord* pairSpacing(uint32_t own, uint32_t neighbour, uint32_t side) const override
    {
        return side == 0 && own == 9 && neighbour == 8 ? &oneEm_ : nullptr;
    }
    bool measuresWithoutSpacing() const override { return false; }
    bool wantsSpacingPass(const WidthAccumulator&) const override { return false; }
    const SpacingRecord* baseRecord() const override { return nullptr; }
    bool allowsTracking(uint32_t, uint32_t, uint32_t) const override { return false; }
    void chooseBreak(const WidthAccumulator&, uint32_t, const WidthAccumulator&, uint32_t, int32_t,
                     const ElementArray*, bool* useFitting, bool*) const override
    {
        *useFitting = true;
    }

private:
    SpacingRecord oneEm_{0, 2048, 2048, 2048, 0, -1};
};

TEST_F(JustificationTest, PairSpacingFollowsTheVisualOrder)
{
    struct Case
    {
        const char16_t* text;
        int32_t paragraphLevel;
        uint32_t spaced;   // the Hebrew letter with a Latin one on its right
        uint32_t unspaced; // a Hebrew letter whose right neighbour is Hebrew
    };
    // The spaced letter is 12 px, the other 24 px, so a pair taken in logical instead of visual
    // order shows in the width.
    const Case cases[] = {
        {u"\u05D0\u05D1cd", 0, 0, 1}, // LTR: seen as BET ALEF c d
        {u"ab\u05D0\u05D1", 1, 2, 3}, // RTL: seen as BET ALEF a b
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraphLevel);
        JustifierRules::destroy(rules);
        rules = new (allocator.allocate(&allocator, sizeof(HebrewBeforeLatinRules))) HebrewBeforeLatinRules(&allocator);
        rules->setLineJustification(JustifierRules::unjustified);
        prepare(c.text, "en", c.paragraphLevel);
        array->setFontSize(c.unspaced, 24 * px);
        const LineResult line = breakAt(0, 1000 * px);
        EXPECT_EQ(line.naturalWidth, (10 * int32_t(array->count) + 12) * px);
        EXPECT_EQ(array->spacingAfter(c.spaced), 12 * px);
        EXPECT_EQ(array->spacingAfter(c.unspaced), 0);
    }
}

// Every cluster has its own class (index + 3); the spacing a cluster gets on either side names
// the class of its neighbour there: (class + 1) px, class 2 standing for the line end.
class NeighbourNamingRules : public JustifierRules
{
public:
    explicit NeighbourNamingRules(EngineAllocator* allocator) : JustifierRules(allocator)
    {
        for (int32_t n = 0; n < kClasses; ++n)
            records_[n] = SpacingRecord{0, 2048 * (n + 1), 2048 * (n + 1), 2048 * (n + 1), 0, -1};
    }
    void assignClasses(ElementArray* array, uint32_t first, uint32_t end) const override
    {
        for (uint32_t i = first; i < end; ++i)
            array->setJustificationClass(i, i + 3);
    }
    bool isTrailingSpace(uint32_t) const override { return false; }
    const SpacingRecord* classSpacing(uint32_t) const override { return nullptr; }
    const SpacingRecord* pairSpacing(uint32_t, uint32_t neighbour, uint32_t) const override
    {
        return &records_[neighbour];
    }
    bool measuresWithoutSpacing() const override { return false; }
    bool wantsSpacingPass(const WidthAccumulator&) const override { return false; }
    const SpacingRecord* baseRecord() const override { return nullptr; }
    bool allowsTracking(uint32_t, uint32_t, uint32_t) const override { return false; }
    void chooseBreak(const WidthAccumulator&, uint32_t, const WidthAccumulator&, uint32_t, int32_t,
                     const ElementArray*, bool* useFitting, bool*) const override
    {
        *useFitting = true;
    }

private:
    static constexpr int32_t kClasses = 40;
    SpacingRecord records_[kClasses];
};

// Rule L2 done the plain way: from the highest level down to the lowest odd one, every run at
// that level or above is reversed.
std::vector<uint32_t> visualOrder(const std::vector<uint32_t>& levels)
{
    std::vector<uint32_t> order(levels.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const uint32_t highest = *std::max_element(levels.begin(), levels.end());
    uint32_t lowestOdd = *std::min_element(levels.begin(), levels.end());
    lowestOdd += (lowestOdd & 1) ? 0 : 1;
    for (uint32_t level = highest; level >= lowestOdd && level > 0; --level) {
        for (size_t i = 0; i < order.size();) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && levels[order[j]] >= level)
                ++j;
            std::reverse(order.begin() + long(i), order.begin() + long(j));
            i = j;
        }
    }
    return order;
}

TEST_F(JustificationTest, PairSpacingMatchesThePlainReorderingForRandomLevels)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        const uint32_t length = 1 + random() % 24;
        const int32_t paragraphLevel = int32_t(random() % 2);
        std::u16string text;
        std::vector<uint32_t> levels;
        for (uint32_t i = 0; i < length; ++i) {
            text += char16_t('a' + i);
            levels.push_back(uint32_t(paragraphLevel) + random() % 4);
        }
        JustifierRules::destroy(rules);
        rules = new (allocator.allocate(&allocator, sizeof(NeighbourNamingRules))) NeighbourNamingRules(&allocator);
        rules->setLineJustification(JustifierRules::unjustified);
        prepare(text, "en", paragraphLevel);
        for (uint32_t i = 0; i < length; ++i) {
            array->setBidiLevel(i, levels[i]);
            array->setFontSize(i, px);
        }
        const LineResult line = breakAt(0, 100000 * px);
        ASSERT_EQ(line.lineEnd, length);
        const std::vector<uint32_t> order = visualOrder(levels);
        int32_t expectedWidth = 10 * px * int32_t(length);
        for (uint32_t v = 0; v < length; ++v) {
            const uint32_t i = order[v];
            const uint32_t left = v > 0 ? order[v - 1] + 3 : 2, right = v + 1 < length ? order[v + 1] + 3 : 2;
            ASSERT_EQ(array->spacingBefore(i), int32_t(left + 1) * px) << "trial " << trial << " element " << i;
            ASSERT_EQ(array->spacingAfter(i), int32_t(right + 1) * px) << "trial " << trial << " element " << i;
            expectedWidth += int32_t(left + right + 2) * px;
        }
        ASSERT_EQ(line.naturalWidth, expectedWidth) << "trial " << trial;
    }
}

} // namespace

// One soft hyphen per word, two letters in.
struct SoftHyphenBreaker::Points
{
    bool taken;
};

namespace {

class OneSoftHyphen : public SoftHyphenBreaker
{
public:
    OneSoftHyphen(EngineAllocator* allocator, JustifierRules* rules) : allocator_(allocator), rules_(rules) {}
    Points* points(uint32_t, uint32_t) override { return &points_; }
    bool hasMore(Points* points) override { return !points->taken; }
    void nextPoint(Points* points) override { points->taken = true; }
    ElementArray* makeFragment(Points*, EngineError* error, uint32_t* firstOut, uint32_t* endOut) override
    {
        ElementArray* fragment = testing::makeTextArray(allocator_, error, u"bb-");
        ParagraphAnalyzer::analyze(fragment, 0, fragment->count);
        LineBreaker::computeBreakOpportunities(fragment, 0, fragment->count, rules_);
        for (uint32_t i = 0; i < fragment->count; ++i) {
            fragment->setKind(i, ElementArray::kGlyph);
            fragment->setFontSize(i, 12 * px);
            fragment->setPositions(i, 0, 0, 10 * px, 0);
            fragment->setExtent(i, 0, 10 * px);
        }
        *firstOut = 0;
        *endOut = fragment->count;
        return fragment;
    }
    void releaseFragment(ElementArray* fragment) override { ElementArray::destroy(fragment); }
    void releasePoints(Points*) override {}

private:
    EngineAllocator* allocator_;
    JustifierRules* rules_;
    Points points_{false};
};

// Word spaces are class 5 and trail; a justified line ends where chooseBreak says.
class ChoosyRules : public JustifierRules
{
public:
    ChoosyRules(EngineAllocator* allocator, bool keepsFitting) : JustifierRules(allocator), keepsFitting_(keepsFitting)
    {
    }
    void assignClasses(ElementArray* array, uint32_t first, uint32_t end) const override
    {
        for (uint32_t i = first; i < end; ++i)
            array->setJustificationClass(i, array->code(i) == ' ' ? 5 : 0);
    }
    bool isTrailingSpace(uint32_t justificationClass) const override { return justificationClass == 5; }
    const SpacingRecord* classSpacing(uint32_t) const override { return nullptr; }
    const SpacingRecord* pairSpacing(uint32_t, uint32_t, uint32_t) const override { return nullptr; }
    bool measuresWithoutSpacing() const override { return false; }
    bool wantsSpacingPass(const WidthAccumulator&) const override { return false; }
    const SpacingRecord* baseRecord() const override { return nullptr; }
    bool allowsTracking(uint32_t, uint32_t, uint32_t) const override { return false; }
    void chooseBreak(const WidthAccumulator&, uint32_t, const WidthAccumulator& overflowing, uint32_t, int32_t width,
                     const ElementArray*, bool* useFitting, bool* allowHyphenation) const override
    {
        *useFitting = keepsFitting_ || !overflowing.fits(width);
        *allowHyphenation = true;
    }

private:
    bool keepsFitting_;
};

TEST_F(JustificationTest, TheRulesJudgeSoftHyphenCandidates)
{
    for (const bool keepsFitting : {false, true}) {
        SCOPED_TRACE(keepsFitting);
        JustifierRules::destroy(rules);
        rules = new (allocator.allocate(&allocator, sizeof(ChoosyRules))) ChoosyRules(&allocator, keepsFitting);
        rules->setLineJustification(JustifierRules::allIncludingLast);
        prepare(u"aaa bbbbbb");
        OneSoftHyphen hyphens(&allocator, rules);
        LineResult line{};
        const uint32_t paragraphEnd =
            LineBreaker::breakLine(array, 0, array->count, 75 * px, true, false, rules, nullptr, nullptr, &hyphens, &line);
        if (keepsFitting) {
            // "aaa bb-" would fit, but these rules keep the line they have.
            EXPECT_EQ(line.lineEnd, 4u);
            EXPECT_EQ(paragraphEnd, 10u);
            EXPECT_EQ(array->code(4), uint32_t('b'));
        } else {
            EXPECT_EQ(line.lineEnd, 7u);
            EXPECT_EQ(paragraphEnd, 7u);
            EXPECT_EQ(array->code(6), uint32_t('-'));
            EXPECT_EQ(line.naturalWidth, 64 * px);
        }
    }
}

class OneStop : public TabStopSource
{
public:
    OneStop(int32_t position, uint32_t alignment) : stop_{position, alignment} {}
    bool nextStop(int32_t widthSoFar, Stop* stop) override
    {
        *stop = stop_;
        return widthSoFar < stop_.position;
    }
    bool givesPixelWithoutRoom(int32_t) override { return true; }

private:
    Stop stop_;
};

class DotToken : public DecimalTokenMatcher
{
public:
    explicit DotToken(uint32_t offset) : offset_(offset) {}
    bool startsToken(uint32_t textOffset) override { return textOffset == offset_; }

private:
    uint32_t offset_;
};

TEST_F(JustificationTest, AlignedTabs)
{
    prepare(u"a\tbcde");
    OneStop centre(100 * px, 2);
    breakAt(0, 300 * px, &centre);
    EXPECT_EQ(array->advance(1), (100 - 10 - 20) * px);

    prepare(u"\t12.50");
    OneStop decimal(100 * px, 3);
    DotToken dot(3);
    breakAt(0, 300 * px, &decimal, &dot);
    EXPECT_EQ(array->decimalTabSide(1), 1u);
    EXPECT_EQ(array->decimalTabSide(3), 2u);
    EXPECT_EQ(array->decimalTabSide(4), 0u);
    EXPECT_EQ(array->advance(0), (100 - 20 - 5) * px);
}

} // namespace
} // namespace fonts
