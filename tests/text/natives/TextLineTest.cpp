#include "tests/text/natives/TextBlockFixture.h"
#include "tests/support/TemporaryFolder.h"

#include "text/natives/TextDumpWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace text::testing {
namespace {

int count(const std::string& text, const std::string& what)
{
    int found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

TEST_F(TextBlockTest, EnumeratedPropertiesTakeOnlyTheirNames)
{
    setContent(u"some words to lay out");
    const std::vector<TextLineObject*> lines = createLines(50);
    ASSERT_GE(lines.size(), 2u);
    block->setLineRotation("rotate90");
    EXPECT_EQ(block->lineRotationCode(), 3u);
    EXPECT_EQ(std::string(block->lineRotation()), "rotate90");
    EXPECT_EQ(errorOf([&] { block->setLineRotation("Rotate90"); }), "ArgumentError 2008");
    EXPECT_EQ(errorOf([&] { block->setLineRotation(nullptr); }), "TypeError 2007");
    EXPECT_EQ(errorOf([&] { block->setBaselineZero("useDominantBaseline"); }), "ArgumentError 2008");
    EXPECT_EQ(errorOf([&] { block->setBaselineFontSize(-1); }), "ArgumentError 2004");
    EXPECT_EQ(errorOf([&] { block->setBidiLevel(-1); }), "ArgumentError 2004");

    block->setLineRotation("rotate0");
    const std::vector<TextLineObject*> fresh = createLines(50);
    block->setBaselineZero("ascent");
    block->setBaselineFontSize(20);
    for (TextLineObject* line : fresh)
        EXPECT_EQ(line->validity(), TextLineValidity::valid);
    block->setBidiLevel(1);
    for (TextLineObject* line : fresh)
        EXPECT_EQ(line->validity(), TextLineValidity::invalid);
    EXPECT_EQ(block->firstInvalidLine(), fresh[0]);
}

TEST_F(TextBlockTest, ValidityChangesOnlyTowardsInvalidAndStatic)
{
    using V = TextLineValidity;
    struct Case
    {
        V from;
        const char* to;
        const char* error;
    } cases[] = {
        {V::valid, "possiblyInvalid", "ArgumentError 2008"}, {V::valid, "bogus", "ArgumentError 2008"},
        {V::valid, "invalid", ""},                           {V::possiblyInvalid, "static", ""},
        {V::invalid, "valid", "ArgumentError 2008"},         {V::invalid, "static", ""},
        {V::staticLine, "invalid", "ArgumentError 2008"},    {V::valid, nullptr, "TypeError 2007"},
        {V::invalid, "invalid", ""},
    };
    setContent(u"one line");
    for (const Case& c : cases) {
        TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 500, 0);
        ASSERT_NE(line, nullptr);
        line->applyValidity(c.from, false);
        EXPECT_EQ(errorOf([&] { line->setValidity(c.to); }), c.error) << c.to;
    }
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 500, 0);
    line->setValidity("static");
    EXPECT_EQ(line->textBlock(), nullptr);
}

TEST_F(TextBlockTest, ReleasedLinesLeaveTheBlockInEitherOrder)
{
    setContent(u"one two three four five six seven eight");
    std::vector<TextLineObject*> lines = createLines(40);
    ASSERT_GE(lines.size(), 4u);
    TextBlockObject other(host);
    TextElementObject* otherText = textElement(u"other");
    other.setContent(otherText);
    TextLineObject* foreign = other.doCreateTextLine(nullptr, false, nullptr, 100, 0);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(errorOf([&] { block->releaseLines(lines[0], foreign); }), "ArgumentError 2004");
    EXPECT_EQ(errorOf([&] { block->releaseLines(nullptr, lines[0]); }), "TypeError 2007");

    block->releaseLines(lines[2], lines[1]);
    EXPECT_EQ(lines[0]->nextLine(), lines[3]);
    EXPECT_EQ(lines[3]->previousLine(), lines[0]);
    for (int k : {1, 2}) {
        EXPECT_EQ(lines[k]->textBlock(), nullptr);
        EXPECT_EQ(lines[k]->nextLine(), nullptr);
        EXPECT_EQ(lines[k]->validity(), TextLineValidity::invalid);
    }
    EXPECT_EQ(lines[3]->validity(), TextLineValidity::invalid) << "lines after the range stay, invalid";
    EXPECT_EQ(lines[0]->validity(), TextLineValidity::valid);
    block->releaseLines(lines[0], lines.back());
    EXPECT_EQ(block->firstLine(), nullptr);
    EXPECT_EQ(block->lastLine(), nullptr);
}

TEST_F(TextBlockTest, RecreatingAMiddleLineRevalidatesFollowersWhenItEndsWhereTheOldOneDid)
{
    setContent(u"alpha beta gamma delta epsilon zeta eta theta");
    std::vector<TextLineObject*> lines = createLines(60);
    ASSERT_GE(lines.size(), 4u);
    const int32_t oldLength = lines[1]->rawTextLength();
    const int32_t followerLength = lines[2]->rawTextLength();

    TextLineObject* same = block->doCreateTextLine(lines[0], false, host.newTextLine(), 60, 0);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(lines[0]->nextLine(), same);
    EXPECT_EQ(same->nextLine(), lines[2]);
    EXPECT_EQ(same->rawTextLength(), oldLength);
    EXPECT_EQ(lines[1]->validity(), TextLineValidity::invalid);
    for (size_t k = 2; k < lines.size(); ++k)
        EXPECT_EQ(lines[k]->validity(), TextLineValidity::valid) << k;
    EXPECT_EQ(block->firstInvalidLine(), nullptr);

    // A narrower line ends inside the line it replaced: that line follows it, invalid, holding the
    // rest of its text, and the lines after it may be invalid.
    TextLineObject* narrower = block->doCreateTextLine(lines[0], false, host.newTextLine(), 30, 0);
    ASSERT_NE(narrower, nullptr);
    ASSERT_LT(narrower->rawTextLength(), oldLength);
    EXPECT_EQ(narrower->nextLine(), same);
    EXPECT_EQ(same->validity(), TextLineValidity::invalid);
    EXPECT_EQ(same->rawTextLength(), oldLength - narrower->rawTextLength());
    for (size_t k = 2; k < lines.size(); ++k)
        EXPECT_EQ(lines[k]->validity(), TextLineValidity::possiblyInvalid) << k;
    EXPECT_EQ(block->firstInvalidLine(), same);
    EXPECT_EQ(lines[2]->rawTextLength(), followerLength);
}

TEST_F(TextBlockTest, LineLookupAndAtomQueriesCheckTheirIndexes)
{
    setContent(u"abc def ghi jkl");
    TextLineObject* first = block->doCreateTextLine(nullptr, false, nullptr, 30, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(errorOf([&] { block->textLineAtCharIndex(15); }), "RangeError 2006");
    EXPECT_EQ(block->textLineAtCharIndex(14), first) << "past the created lines: the last line";
    EXPECT_EQ(block->lineAtCharIndex(14, true), nullptr);

    const int32_t atoms = first->atomCount();
    ASSERT_GT(atoms, 0);
    EXPECT_EQ(errorOf([&] { first->atomBounds(atoms); }), "RangeError 2006");
    EXPECT_EQ(errorOf([&] { first->atomCenter(-1); }), "RangeError 2006");
    const TextLineObject::Rect a = first->atomBounds(0);
    const TextLineObject::Rect b = first->atomBounds(1);
    EXPECT_EQ(a.x, 0);
    EXPECT_GT(a.width, 0);
    EXPECT_DOUBLE_EQ(b.x, a.x + a.width);
    EXPECT_LT(a.y, 0);
    EXPECT_GT(a.y + a.height, 0);
    EXPECT_EQ(first->atomTextBlockBeginIndex(1), 1);
    EXPECT_EQ(first->atomTextBlockEndIndex(1), 2);
    EXPECT_EQ(first->atomIndexAtCharIndex(2), 2);
    EXPECT_EQ(first->atomIndexAtCharIndex(40), -1);
    EXPECT_EQ(first->atomIndexAtPoint(b.x + b.width / 2, -1), 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(first->atomIndexAtPoint(nan, nan), 0) << "NaN tests the point (0, 0)";
    EXPECT_EQ(std::string(first->atomTextRotation(0)), "rotate0");
    EXPECT_TRUE(first->atomWordBoundaryOnLeft(0));

    EXPECT_EQ(first->baselinePosition("roman"), 0);
    EXPECT_LT(first->baselinePosition("ascent"), 0);
    EXPECT_GT(first->baselinePosition("descent"), 0);
    EXPECT_DOUBLE_EQ(first->textHeight(), first->ascent() + first->descent());
    EXPECT_EQ(errorOf([&] { first->baselinePosition("Roman"); }), "ArgumentError 2008");
    EXPECT_EQ(errorOf([&] { first->baselinePosition(nullptr); }), "TypeError 2007");
}

TEST_F(TextBlockTest, ALineWithoutGlyphsHasNoInk)
{
    GraphicElementFake picture(30, 40, &format);
    block->setContent(&picture);
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 100, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->hasGraphicElement());
    EXPECT_EQ(line->embeddedGlyphCount() + line->deviceGlyphCount(), 0u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(line->inkBounds()[k], TextLineObject::kEmptyBound) << k;
    EXPECT_GE(line->totalHeight(), 40);
    EXPECT_EQ(line->atomGraphic(0), &picture);
    ASSERT_EQ(host.placements.size(), 1u);
    EXPECT_EQ(host.placements[0].graphic, &picture);
    EXPECT_EQ(host.placements[0].x, 0);
    EXPECT_EQ(host.placements[0].alpha, 1);

    // A reused line cleared for nothing to show keeps no ink either.
    setContent(u"ink");
    TextLineObject* inked = block->doCreateTextLine(nullptr, false, nullptr, 100, 0);
    ASSERT_NE(inked, nullptr);
    EXPECT_NE(inked->inkBounds()[0], TextLineObject::kEmptyBound);
    EXPECT_LT(inked->inkBounds()[0], inked->inkBounds()[1]);
    EXPECT_EQ(block->doCreateTextLine(nullptr, false, inked, 0, 0), nullptr);
    EXPECT_EQ(inked->validity(), TextLineValidity::invalid);
    EXPECT_EQ(inked->inkBounds()[0], TextLineObject::kEmptyBound);
    EXPECT_EQ(std::string(block->textLineCreationResult()), "insufficientWidth");
}

TEST_F(TextBlockTest, SyntheticStylesWidenTheInk)
{
    // The private font folder holds no slanted DejaVu Sans: an italic request slants the upright one.
    FontDescriptionValues description;
    description.fontName = u"DejaVuSans";
    format.fontDescription = &description;
    auto inkOf = [&](uint8_t italic) {
        description.fontPosture = italic;
        setContent(u"Hg");
        TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 500, 0);
        EXPECT_NE(line, nullptr);
        return line ? std::vector<int32_t>(line->inkBounds(), line->inkBounds() + 4) : std::vector<int32_t>(4, 0);
    };
    const std::vector<int32_t> upright = inkOf(0);
    const std::vector<int32_t> slanted = inkOf(1);
    EXPECT_LT(slanted[0], upright[0]) << "the descender leans left";
    EXPECT_GT(slanted[1], upright[1]) << "the top leans right";
    EXPECT_EQ(slanted[2], upright[2]);
    EXPECT_EQ(slanted[3], upright[3]);
}

class MirrorTest : public TextBlockTest
{
protected:
    char first[6] = "first";
    char second[7] = "second";
};

TEST_F(MirrorTest, MovingBetweenMirroredWordsMovesTheOverState)
{
    TextElementObject* a = textElement(u"aaa ");
    TextElementObject* b = textElement(u"bbb");
    a->setEventMirror(first);
    b->setEventMirror(second);
    for (const char* type : {"mouseMove", "mouseOver", "mouseOut"}) {
        host.listening[first].insert(type);
        host.listening[second].insert(type);
    }
    GroupElementFake group({a, b}, nullptr);
    group.layOut();
    block->setContent(&group);
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 500, 0);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->mirrorRegions(), nullptr);
    ASSERT_EQ(line->mirrorRegions()->size(), 2u);
    EXPECT_TRUE(line->mirrorsListen("rollOut"));
    EXPECT_FALSE(line->mirrorsListen("click"));

    const TextLineObject::Rect overA = line->atomBounds(1);
    const TextLineObject::Rect overB = line->atomBounds(5);
    line->mirrorEvent("mouseMove", true, true, overA.x + 1, -1);
    EXPECT_EQ(host.mirrorLog, (std::vector<std::string>{"first mouseMove", "first mouseOver"}));
    host.mirrorLog.clear();
    line->mirrorEvent("mouseMove", true, true, overB.x + 1, -1);
    EXPECT_EQ(host.mirrorLog, (std::vector<std::string>{"second mouseMove", "second mouseOver", "first mouseOut"}))
        << "the move, then the regions entered, then those left";
    host.mirrorLog.clear();
    line->mirrorEvent("mouseOver", true, true, overB.x + 1, -1);
    EXPECT_TRUE(host.mirrorLog.empty());
    line->mirrorEvent("rollOut", true, true, 1000, 1000);
    EXPECT_EQ(host.mirrorLog, (std::vector<std::string>{"second mouseOut"}));
}

TEST_F(MirrorTest, RegionsOfOneElementChainAcrossLines)
{
    TextElementObject* element = setContent(u"aaaa bbbb cccc");
    element->setEventMirror(first);
    const std::vector<TextLineObject*> lines = createLines(35);
    ASSERT_EQ(lines.size(), 3u);
    const TextLineMirrorRegion* top = lines[0]->mirrorRegions()->front().get();
    const TextLineMirrorRegion* middle = lines[1]->mirrorRegions()->front().get();
    const TextLineMirrorRegion* bottom = lines[2]->mirrorRegions()->front().get();
    EXPECT_EQ(top->previousRegion, nullptr);
    EXPECT_EQ(top->nextRegion, middle);
    EXPECT_EQ(middle->previousRegion, top);
    EXPECT_EQ(middle->nextRegion, bottom);
    EXPECT_EQ(bottom->element, element);
    EXPECT_EQ(bottom->elementChecked(false, host), element);
    lines[2]->applyValidity(TextLineValidity::invalid, false);
    EXPECT_EQ(bottom->elementChecked(true, host), nullptr);
    EXPECT_EQ(errorOf([&] { bottom->elementChecked(false, host); }), "IllegalOperationError 2160");
}

TEST(TextDumpWriterTest, FixedValuesHaveElevenDecimals)
{
    EXPECT_EQ(TextDumpWriter::fixedText(3072), "1.50000000000");
    EXPECT_EQ(TextDumpWriter::fixedText(-1024), "-0.50000000000");
    EXPECT_EQ(TextDumpWriter::fixedText(-2048), "-1.00000000000");
    EXPECT_EQ(TextDumpWriter::fixedText(1), "0.00048828125");
}

TEST_F(TextBlockTest, DumpWritesValidLinesWithTheirGlyphColours)
{
    format.color = 0xFF0000;
    setContent(u"red words here");
    std::vector<TextLineObject*> lines = createLines(40);
    ASSERT_GE(lines.size(), 2u);
    const std::string all = block->dump();
    EXPECT_EQ(all.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<block>\n", 0), 0u);
    EXPECT_EQ(count(all, "<line "), int(lines.size()));
    EXPECT_GT(count(all, "color='#FFFF0000'"), 0);
    EXPECT_EQ(count(all, "<glyph") , count(all, "color='#FFFF0000'"));

    format.alpha = 0.5;
    block->invalidateAll();
    lines = createLines(40);
    EXPECT_GT(count(block->dump(), "color='#7FFF0000'"), 0) << "alpha takes the top byte";

    lines[1]->applyValidity(TextLineValidity::possiblyInvalid, false);
    EXPECT_EQ(count(block->dump(), "<line "), 1);
    EXPECT_FALSE(lines[1]->dump().has_value());
    ASSERT_TRUE(lines[0]->dump().has_value());
    EXPECT_NE(lines[0]->dump()->find("<clusters>"), std::string::npos);
}

TEST_F(TextBlockTest, ALineTurnedNinetyDegreesRunsDownwards)
{
    setContent(u"abc");
    block->setLineRotation("rotate90");
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 100, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->rotation(), 3u);
    const int32_t* box = line->drawingBox();
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], int32_t(std::ceil(line->textWidth() * 20)));
    EXPECT_LT(box[0], 0);
    EXPECT_GT(box[1], 0);
    const TextLineObject::Rect first = line->atomBounds(0);
    const TextLineObject::Rect second = line->atomBounds(1);
    EXPECT_DOUBLE_EQ(second.y, first.y + first.height) << "atoms follow each other down the line";
    EXPECT_DOUBLE_EQ(second.x, first.x);
    const std::string xml = *line->dump();
    EXPECT_EQ(count(xml, "rotation='90'"), 1 + count(xml, "<glyph")) << xml;
}

TEST_F(TextBlockTest, InlineGraphicsArePlacedAfterTheTextBeforeThem)
{
    TextElementObject* words = textElement(u"ab");
    GraphicElementFake picture(10, 10, &format);
    GroupElementFake group({words, &picture}, nullptr);
    group.layOut();
    block->setContent(&group);
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 500, 0);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(host.placements.size(), 1u);
    EXPECT_DOUBLE_EQ(host.placements[0].x, line->atomBounds(2).x);
    EXPECT_GT(host.placements[0].x, 0);

    host.placements.clear();
    line->setValidity("static");
    ASSERT_EQ(host.placements.size(), 1u) << "a static line keeps its graphics as its own children";
}

TEST_F(TextBlockTest, AnElementTurnedInsideALineBecomesAnEmbeddedRun)
{
    TextElementObject* before = textElement(u"ab");
    TextElementObject* turned = textElement(u"cd");
    TextElementObject* after = textElement(u"ef");
    turned->setTextRotation(3);
    GroupElementFake group({before, turned, after}, nullptr);
    group.layOut();
    block->setContent(&group);
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 500, 0);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->rawTextLength(), 6);
    const std::string xml = *line->dump();
    EXPECT_EQ(count(xml, "<embeddedRun"), 1) << xml;
    EXPECT_EQ(count(xml, "</embeddedRun>"), 1);
    // Every character is one atom, inside the run too; the cluster standing for the whole run is
    // none, wherever the engine reports it.
    ASSERT_EQ(line->atomCount(), 6);
    std::vector<int32_t> begins;
    for (int32_t k = 0; k < line->atomCount(); ++k)
        begins.push_back(line->atomTextBlockBeginIndex(k));
    std::sort(begins.begin(), begins.end());
    EXPECT_EQ(begins, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(line->atomIndexAtCharIndex(5), 5);
}

TEST_F(TextBlockTest, FallbackGlyphsTakeTheConfiguredColour)
{
    setContent(u"abc");
    host.showFallback = true;
    host.fallbackColour = 0x00FF00;
    TextLineObject* line = block->doCreateTextLine(nullptr, false, nullptr, 100, 0);
    ASSERT_NE(line, nullptr);
    const std::string marked = *line->dump();
    EXPECT_EQ(count(marked, "<glyph"), 3);
    EXPECT_EQ(count(marked, "color='#FF00FF00'"), 3) << marked;
}

TEST_F(TextBlockTest, DumpEscapesFontNamesFromMovies)
{
    const std::string name = "a\"<b&'>";
    ASSERT_NE(embedFont(name), nullptr);
    FontDescriptionValues description;
    description.fontLookup = 1;
    description.fontName = u"a\"<b&'>";
    format.fontDescription = &description;
    setContent(u"xy z");
    ASSERT_FALSE(createLines(100).empty());
    const std::string xml = block->dump();
    EXPECT_NE(xml.find("fontName='a&quot;&lt;b&amp;&apos;&gt;'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("isEmbedded='y'"), std::string::npos);

    std::string path = tests::temporaryPattern("text-dump");
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    std::ofstream(path) << xml;
    const std::string command = std::string("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' ") + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << xml;
    std::remove(path.c_str());
}

} // namespace
} // namespace text::testing
