#include "tests/text/natives/TextBlockFixture.h"

#include "text/natives/BlockTabStops.h"
#include "text/natives/FontNameList.h"
#include "text/natives/SoftHyphenBreaker.h"
#include "text/natives/TabStopObject.h"

#include "fonts/core/FixedPoint.h"

namespace text::testing {
namespace {

TEST_F(TextBlockTest, LinesFollowEachOtherUntilTheContentIsComplete)
{
    setContent(u"the quick brown fox jumps over the lazy dog");
    const std::vector<TextLineObject*> lines = createLines(60);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::string(block->textLineCreationResult()), "complete");
    int32_t expectedBegin = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k]->textBlockBeginIndex(), expectedBegin) << k;
        EXPECT_GT(lines[k]->rawTextLength(), 0) << k;
        EXPECT_LE(lines[k]->unjustifiedTextWidth(), 60) << k;
        EXPECT_EQ(lines[k]->validity(), TextLineValidity::valid);
        EXPECT_EQ(lines[k]->previousLine(), k ? lines[k - 1] : nullptr);
        expectedBegin += lines[k]->rawTextLength();
    }
    EXPECT_EQ(expectedBegin, 43);
    EXPECT_EQ(block->firstLine(), lines.front());
    EXPECT_EQ(block->lastLine(), lines.back());
    EXPECT_EQ(block->firstInvalidLine(), nullptr);
    EXPECT_TRUE(host.uncaught.empty());
}

TEST_F(TextBlockTest, AWordWiderThanTheLineIsCutOnlyWhenSomethingMustFit)
{
    setContent(u"abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(block->doCreateTextLine(nullptr, false, nullptr, 1, 0), nullptr);
    EXPECT_EQ(std::string(block->textLineCreationResult()), "insufficientWidth");

    TextLineObject* line = block->doCreateTextLine(nullptr, true, nullptr, 20, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(block->textLineCreationResult()), "emergency");
    EXPECT_GT(line->rawTextLength(), 0);
    EXPECT_LT(line->rawTextLength(), 26);
}

TEST_F(TextBlockTest, ContentErrorsEndAsUncaughtErrorsWithoutALine)
{
    struct Case
    {
        std::u16string text;
        bool nullFormat;
        const char* uncaught;
    } cases[] = {
        {u"abc", true, "IllegalOperationError 2175"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b", false, "Error 2192"},
    };
    for (const Case& c : cases) {
        host.uncaught.clear();
        TextElementObject* element = setContent(c.text);
        if (c.nullFormat)
            element->setElementFormat(nullptr);
        TextLineObject* line = nullptr;
        EXPECT_EQ(errorOf([&] { line = block->doCreateTextLine(nullptr, false, nullptr, 100, 0); }), "");
        EXPECT_EQ(line, nullptr);
        EXPECT_EQ(host.uncaught, std::vector<std::string>{c.uncaught});
        EXPECT_EQ(block->lineCreationState(), 0u);
    }
}

TEST_F(TextBlockTest, TabStopsAreMeasuredFromTheLineStart)
{
    TabStopObject at50, at100;
    at50.setPosition(50, host);
    at100.setPosition(100, host);
    at100.setAlignment("end", host);
    const std::vector<const TabStopObject*> stops{&at50, &at100};
    struct Case
    {
        bool withStops;
        double lineOffset;
        double widthSoFar;
        double stop;
        uint32_t alignment;
    } cases[] = {
        {true, 30, 10, 20, 1}, {true, 30, 20, 70, 4}, {true, 30, 70, 114, 1},
        {false, 10, 0, 38, 1}, {false, 10, 40, 86, 1}, {false, 0, 48, 96, 1},
    };
    for (const Case& c : cases) {
        block->setTabStops(c.withStops ? &stops : nullptr);
        BlockTabStops tabs(*block, c.lineOffset);
        fonts::TabStopSource::Stop stop{};
        ASSERT_TRUE(tabs.nextStop(fonts::toFixed11(c.widthSoFar), &stop));
        EXPECT_EQ(stop.position, fonts::toFixed11(c.stop)) << c.widthSoFar << " offset " << c.lineOffset;
        EXPECT_EQ(stop.alignment, c.alignment) << c.widthSoFar;
    }
}

TEST_F(TextBlockTest, TabStopPositionsMustNotDecrease)
{
    TabStopObject s10, s10b, s20;
    s10.setPosition(10, host);
    s10b.setPosition(10, host);
    s20.setPosition(20, host);
    const std::vector<const TabStopObject*> rising{&s10, &s10b, &s20};
    const std::vector<const TabStopObject*> falling{&s20, &s10};
    const std::vector<const TabStopObject*> withNull{&s10, nullptr};
    EXPECT_EQ(errorOf([&] { block->setTabStops(&rising); }), "");
    EXPECT_EQ(errorOf([&] { block->setTabStops(&falling); }), "ArgumentError 2004");
    EXPECT_EQ(errorOf([&] { block->setTabStops(&withNull); }), "ArgumentError 2004");
    EXPECT_EQ(block->tabStops().size(), 3u);

    TabStopObject stop;
    EXPECT_EQ(std::string(stop.alignmentName()), "start");
    EXPECT_EQ(errorOf([&] { stop.setAlignment("Decimal", host); }), "ArgumentError 2008");
    EXPECT_EQ(errorOf([&] { stop.setAlignment(nullptr, host); }), "TypeError 2007");
    EXPECT_EQ(errorOf([&] { stop.setPosition(-1, host); }), "ArgumentError 2004");
    EXPECT_EQ(errorOf([&] { stop.setPosition(-0.0, host); }), "");
}

TEST_F(TextBlockTest, ATabInTheTextMovesToTheNextStop)
{
    setContent(u"ab\tc");
    TabStopObject at50;
    at50.setPosition(50, host);
    const std::vector<const TabStopObject*> stops{&at50};
    block->setTabStops(&stops);
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 200, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->hasTabs() || line->textWidth() >= 50);
    EXPECT_GE(line->textWidth(), 50);
    EXPECT_LT(line->textWidth(), 60);
}

TEST(FontNameListTest, EntriesEndAtTheFirstEmptyOne)
{
    struct Case
    {
        const char* names;
        std::vector<std::string> entries;
    } cases[] = {
        {" Foo , Arial", {"Foo", "Arial"}},
        {"Foo,,Arial", {"Foo"}},
        {"Foo,", {"Foo"}},
        {"Arial ", {"Arial "}},
        {"  ,Arial", {}},
        {"A,B ,  C", {"A", "B", "C"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontNameList::parse(c.names).entries, c.entries) << c.names;
}

TEST_F(TextBlockTest, EmbeddedFontNamesAreTriedInOrderBeforeTheDefaultFont)
{
    FontDescriptionValues description;
    description.fontLookup = 1;
    description.fontName = u" Foo , Arial";
    format.fontDescription = &description;
    setContent(u"abc");
    ASSERT_NE(block->doCreateTextLine(nullptr, false, nullptr, 100, 0), nullptr);
    ASSERT_GE(host.fontRequests.size(), 2u);
    EXPECT_EQ(host.fontRequests[0], "Foo");
    EXPECT_EQ(host.fontRequests[1], "Arial");

    host.fontRequests.clear();
    description.fontName = u"Foo,,Arial";
    block->invalidateAll();
    ASSERT_NE(block->doCreateTextLine(nullptr, false, nullptr, 100, 0), nullptr);
    for (const std::string& request : host.fontRequests)
        EXPECT_EQ(request, "Foo");
}

TEST_F(TextBlockTest, SoftHyphensInsideAWordArePoints)
{
    setContent(std::u16string(u"co") + char16_t(0xAD) + u"op " + char16_t(0xAD) + u"ab" + char16_t(0xAD));
    SoftHyphenBreaker breaker(*block);
    fonts::SoftHyphenBreaker::Points* points = breaker.points(0, 5);
    ASSERT_NE(points, nullptr);
    EXPECT_TRUE(breaker.hasMore(points));
    breaker.nextPoint(points);
    EXPECT_FALSE(breaker.hasMore(points));
    EXPECT_EQ(breaker.points(6, 10), nullptr) << "a soft hyphen first or last in its word offers nothing";
}

TEST_F(TextBlockTest, ATakenSoftHyphenShowsAHyphenAtTheLineEnd)
{
    setContent(std::u16string(u"aaaa bbbb") + char16_t(0xAD) + u"cccc");
    const std::vector<TextLineObject*> lines = createLines(60);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->textBlockBeginIndex(), 10) << "the first line ends after the soft hyphen";
    EXPECT_EQ(lines[0]->rawTextLength(), 10);
}

TEST_F(TextBlockTest, ReplacingTextKeepsTheTextOutsideTheRange)
{
    TextElementObject* element = textElement(u"abcdef");
    element->replaceText(3, 1, u"x", 1, true);
    EXPECT_EQ(element->rawText(), u"abcxbcdef");
    element->replaceText(2, 2, u"", 0, true);
    EXPECT_EQ(element->rawText(), u"abcxbcdef");
    EXPECT_EQ(errorOf([&] { element->replaceText(0, 10, u"z", 1, true); }), "RangeError 2006");
    element->replaceText(0, 9, nullptr, 0, true);
    EXPECT_EQ(element->rawText(), u"");

    TextElementObject* empty = textElement(u"");
    empty->setText(nullptr, 0);
    EXPECT_EQ(errorOf([&] { empty->replaceText(0, 1, u"q", 1, true); }), "RangeError 2006");
    empty->replaceText(0, 0, u"q", 1, true);
    EXPECT_EQ(empty->rawText(), u"q");
}

TEST_F(TextBlockTest, ChangingTheTextInvalidatesTheLinesFromItsLine)
{
    TextElementObject* element = setContent(u"one two three four five six");
    const std::vector<TextLineObject*> lines = createLines(40);
    ASSERT_GE(lines.size(), 3u);
    element->replaceText(0, 1, u"O", 1, true);
    for (TextLineObject* line : lines)
        EXPECT_EQ(line->validity(), TextLineValidity::invalid);
    EXPECT_EQ(block->firstInvalidLine(), lines[0]);
    EXPECT_EQ(block->textLineCreationResult(), nullptr);
}

TEST_F(TextBlockTest, BoundaryFindersCheckTheirIndex)
{
    setContent(u"ab cd");
    EXPECT_EQ(block->findBoundary(0, true, true), 2);
    EXPECT_EQ(block->findBoundary(4, false, false), 3);
    EXPECT_EQ(errorOf([&] { block->findBoundary(5, true, false); }), "RangeError 2006");
    EXPECT_EQ(errorOf([&] { block->findBoundary(-1, true, false); }), "RangeError 2006");
    EXPECT_EQ(errorOf([&] { block->findBoundary(0, false, false); }), "ArgumentError 2006");

    ASSERT_NE(block->doCreateTextLine(nullptr, false, nullptr, 100, 0), nullptr);
    block->setBidiLevel(0);
    EXPECT_EQ(errorOf([&] { block->findBoundary(1, true, false); }), "IllegalOperationError 2160")
        << "an index on an invalid line";
}

} // namespace
} // namespace text::testing
