#include "FontTestSupport.h"

#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fonts {
namespace {

class ElementArrayTest : public ::testing::Test
{
protected:
    ElementArray* make(const std::u16string& text)
    {
        ElementArray* array = ElementArray::create(&allocator, &error, 0);
        array->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), decodeUtf16, 0);
        return array;
    }

    std::u16string codes(const ElementArray* array) const
    {
        std::u16string text;
        for (uint32_t i = 0; i < array->count; ++i)
            text += char16_t(array->elements[i].code);
        return text;
    }

    std::vector<uint32_t> offsets(const ElementArray* array) const
    {
        std::vector<uint32_t> result;
        for (uint32_t j = 0; j <= array->count; ++j)
            result.push_back(array->textOffset(j));
        return result;
    }

    testing::CountingAllocator allocator;
    EngineError error = 0;
};

TEST_F(ElementArrayTest, AppendedTextGetsDefaultJoints)
{
    ElementArray* array = make(u"a\U0001F600b");
    ASSERT_EQ(array->count, 3u);
    EXPECT_EQ(array->elements[1].code, 0x1F600u);
    for (uint32_t i = 0; i <= 3; ++i)
        EXPECT_EQ(array->joints[i] >> 32, 0x103u) << i;
    EXPECT_EQ(array->joints[2] & 0xFFFFFFFF, 3u | ElementArray::kAtomBoundary);
    EXPECT_EQ(array->joints[3] & 0x0FFFFFFF, 4u);
    EXPECT_EQ(array->elements[0].extras, ElementArray::defaultExtras());

    const int64_t before = allocator.live;
    array->appendText(nullptr, 5, 5, decodeUtf16, 0);
    array->setPositions(0, 0, 0, 100, 0);
    array->setTracking(0, 0, 0);
    EXPECT_EQ(allocator.live, before) << "default values allocate nothing";
    EXPECT_EQ(array->count, 3u);

    const uint16_t unpaired[] = {0xDC00};
    array->appendText(unpaired, 0, 1, decodeUtf16, 0);
    EXPECT_EQ(errorKind(array->error), ErrorKind::invalidArgument);
    ElementArray::destroy(array);
}

TEST_F(ElementArrayTest, ExpandLigateAndRemove)
{
    ElementArray* array = make(u"xyz");
    array->setTracking(1, 5, 0);
    const uint32_t codes[] = {70, 71, 72};
    array->expand(1, codes, 3);
    ASSERT_EQ(array->count, 5u);
    EXPECT_EQ(array->elements[1].code, 70u);
    EXPECT_EQ(array->elements[3].code, 72u);
    EXPECT_NE(array->elements[2].extras, array->elements[1].extras);
    EXPECT_EQ(array->elements[2].extras->trackingLeft, 5);
    EXPECT_EQ(array->joints[2] >> 32, 0x9Fu);
    EXPECT_EQ(array->joints[3] >> 32, 0x9Fu);

    array->ligate(4, 5, 99);
    EXPECT_EQ(array->count, 5u);
    EXPECT_EQ(array->elements[4].code, 99u);

    array->joints[2] |= ElementArray::kClusterBoundary;
    array->ligate(1, 4, 123);
    ASSERT_EQ(array->count, 3u);
    EXPECT_EQ(array->elements[1].code, 123u);
    const uint32_t* boundaries = array->elements[1].extras->componentBoundaries;
    ASSERT_TRUE(boundaries);
    EXPECT_EQ(boundaries[0], 1u);

    const JointWord start = array->joints[0];
    array->remove(0);
    EXPECT_EQ(array->count, 2u);
    EXPECT_EQ(array->joints[0], start);
    EXPECT_EQ(array->elements[0].code, 123u);
    ElementArray::destroy(array);
}


TEST_F(ElementArrayTest, FieldSettersKeepNeighbouringBits)
{
    ElementArray* array = make(u"ab");
    array->setKind(0, ElementArray::kGraphic);
    array->setElementParagraphLevel(0, 63);
    array->setBidiLevel(0, 62);
    array->setDecimalTabSide(0, 2);
    array->setRotation(0, 4);
    array->setJustificationClass(0, 127);
    array->setControl(0, true);
    EXPECT_EQ(array->kind(0), ElementArray::kGraphic);
    EXPECT_EQ(array->elementParagraphLevel(0), 63u);
    EXPECT_EQ(array->bidiLevel(0), 62u);
    EXPECT_EQ(array->effectiveLevel(0), 62u);
    array->setTrailing(0, true);
    EXPECT_EQ(array->effectiveLevel(0), 63u);
    EXPECT_EQ(array->decimalTabSide(0), 2u);
    EXPECT_EQ(array->rotation(0), 4u);
    EXPECT_EQ(array->justificationClass(0), 127u);
    EXPECT_FALSE(array->isInvisible(0));
    EXPECT_TRUE(array->isControl(0));
    EXPECT_FALSE(array->usesFallbackFont(0));

    array->setCaseStyle(1, 4);
    array->setDigitWidth(1, 2);
    array->setShapingClass(1, 255);
    EXPECT_EQ(array->punctuationClass(1), 3u);
    EXPECT_EQ(array->caseStyle(1), 4u);
    EXPECT_FALSE(array->titling(1));
    EXPECT_EQ(array->digitWidth(1), 2u);
    EXPECT_EQ(array->scriptCode(1), ElementArray::kScriptNone);
    EXPECT_EQ(array->shapingClass(1), 255u);

    array->setBreakOpportunity(1, 3);
    array->setKerning(1, 1);
    array->setAttached(1, true);
    EXPECT_EQ(array->ligaturePermissions(1), 3u);
    EXPECT_EQ(array->breakOpportunity(1), 3u);
    EXPECT_EQ(array->kerning(1), 1u);
    EXPECT_TRUE(array->isAttached(1));
    EXPECT_FALSE(array->isLineEnd(1));
    EXPECT_EQ(array->textOffset(1), 1u);
    EXPECT_TRUE(array->hasBoundary(1, ElementArray::kAtomBoundary));
    ElementArray::destroy(array);
}

TEST_F(ElementArrayTest, ExtrasCopyOnWrite)
{
    ElementArray* array = make(u"ab");
    const int64_t before = allocator.live;
    array->setAlignmentBaseline(0, 3);
    array->setDominantBaseline(0, 3);
    array->setComponentCount(0, 1);
    array->setBaselineShift(0, 0);
    EXPECT_EQ(allocator.live, before) << "default values allocate nothing";

    array->setBaselineShift(0, 300);
    array->setDominantBaseline(0, 0);
    EXPECT_EQ(allocator.live, before + 1);
    EXPECT_EQ(array->baselineShift(0), 300);
    EXPECT_EQ(array->alignmentBaseline(0), 3u);
    EXPECT_EQ(array->dominantBaseline(0), 0u);
    EXPECT_EQ(array->dominantBaseline(1), 3u) << "the shared default stays untouched";

    array->setDefaultPosition(1, true);
    array->addPositions(1, 5, 0, 10, 0);
    EXPECT_TRUE(array->defaultPosition(1));
    array->addPositions(1, 5, -7, 10, 2);
    EXPECT_FALSE(array->defaultPosition(1));
    EXPECT_EQ(array->xOffset(1), 10);
    EXPECT_EQ(array->yOffset(1), -7);
    EXPECT_EQ(array->advance(1), 20);
    EXPECT_EQ(array->yAdvance(1), 2);

    EXPECT_EQ(array->hasTracking, 0);
    array->setTracking(1, 0, 100);
    EXPECT_EQ(array->hasTracking, 1);

    array->setKind(0, ElementArray::kGraphic);
    array->setGraphicBox(0, 1, 2, 3, 4);
    array->setGraphicBox(0, 5, 6, 7, 8);
    EXPECT_EQ(array->graphicBox(0)[3], 8);
    ElementArray::destroy(array);
}

TEST_F(ElementArrayTest, LigateSparseKeepsMarksBetween)
{
    ElementArray* array = make(u"amb");
    array->setBoundary(2, ElementArray::kClusterBoundary, true);
    array->setControl(1, true);
    const uint32_t indices[] = {0, 2};
    array->ligateSparse(indices, 2, 500);
    ASSERT_EQ(codes(array), std::u16string(u"\u01F4m"));
    EXPECT_EQ(offsets(array), (std::vector<uint32_t>{0, 1, 3}));
    const uint32_t* parts = array->componentBoundaries(0);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts[0], 1u);
    EXPECT_EQ(parts[1], 1u);
    EXPECT_EQ(parts[2] & 0x0FFFFFFF, 2u);
    EXPECT_EQ(parts[3], 1u);
    ElementArray::destroy(array);
}

TEST_F(ElementArrayTest, MoveShiftsElementsAndJoints)
{
    struct Case
    {
        uint32_t from, end, to;
        std::u16string codes;
        std::vector<uint32_t> offsets;
    };
    const Case cases[] = {
        {0, 1, 2, u"bacde", {0, 1, 2, 3, 4, 5}}, // an adjacent swap leaves the joints
        {1, 2, 0, u"bacde", {0, 1, 2, 3, 4, 5}},
        {3, 4, 0, u"dabce", {0, 1, 1, 2, 4, 5}},
        {0, 2, 5, u"cdeab", {0, 3, 4, 3, 1, 5}}, // the pair keeps its inner joint
        {3, 5, 1, u"adebc", {0, 1, 4, 3, 2, 5}},
        {1, 3, 2, u"abcde", {0, 1, 2, 3, 4, 5}}, // to inside the moved range
    };
    for (const Case& c : cases) {
        ElementArray* array = make(u"abcde");
        array->move(c.from, c.end, c.to);
        EXPECT_EQ(codes(array), c.codes) << c.from << ' ' << c.end << ' ' << c.to;
        EXPECT_EQ(offsets(array), c.offsets) << c.from << ' ' << c.end << ' ' << c.to;
        ElementArray::destroy(array);
    }
}

TEST_F(ElementArrayTest, SpliceAndUndoRestoreTheOriginals)
{
    ElementArray* array = make(u"abcd");
    ElementArray* hyphen = make(u"xyz");
    EXPECT_EQ(array->undoSplicesFrom(0), 0);

    array->setTracking(2, 9, 0);
    hyphen->setTracking(0, 4, 0);
    EXPECT_EQ(array->splice(1, 3, hyphen, 0, 3), 4u);
    EXPECT_EQ(codes(array), u"axyzd");
    EXPECT_EQ(offsets(array), (std::vector<uint32_t>{0, 1, 1, 2, 3, 4}));
    EXPECT_EQ(array->lastSplice, 1);
    EXPECT_EQ(array->spliceDelta(1), 3);
    EXPECT_EQ(array->trackingLeft(1), 4);
    EXPECT_EQ(hyphen->elements[0].extras, ElementArray::defaultExtras()) << "extras move over";
    ASSERT_TRUE(array->spliceOriginals(1));
    EXPECT_EQ(array->spliceOriginals(1)->count, 2u);

    // A second splice over the first inserted element nests the first record.
    ElementArray* single = make(u"q");
    EXPECT_EQ(array->splice(1, 2, single, 0, 1), 2u);
    EXPECT_EQ(codes(array), u"aqyzd");
    EXPECT_EQ(array->lastSplice, 1);
    ElementArray* later = make(u"r");
    array->splice(4, 5, later, 0, 1);
    EXPECT_EQ(array->lastSplice, 4);

    EXPECT_EQ(array->undoSplice(1, true), -1);
    EXPECT_EQ(codes(array), u"abcr");
    EXPECT_EQ(array->lastSplice, 3);
    EXPECT_EQ(array->trackingLeft(2), 9);
    EXPECT_EQ(array->undoSplicesFrom(0), 0);
    EXPECT_EQ(codes(array), u"abcd");
    EXPECT_EQ(offsets(array), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(array->lastSplice, -1);
    EXPECT_EQ(array->elements[1].extras, ElementArray::defaultExtras());
    for (ElementArray* each : {array, hyphen, single, later})
        ElementArray::destroy(each);
}

TEST_F(ElementArrayTest, UndoSplicesFromStopsAtTheGivenIndex)
{
    ElementArray* array = make(u"abcd");
    ElementArray* other = make(u"xy");
    array->splice(0, 1, other, 0, 1);
    array->splice(2, 3, other, 1, 2);
    EXPECT_EQ(codes(array), u"xbyd");
    EXPECT_EQ(array->undoSplicesFrom(1), 0);
    EXPECT_EQ(codes(array), u"xbcd");
    EXPECT_EQ(array->lastSplice, 0);
    ElementArray::destroy(array);
    ElementArray::destroy(other);
}

TEST_F(ElementArrayTest, FailedSpliceLeavesBothArrays)
{
    for (int64_t failing = 0; failing < 8; ++failing) {
        ElementArray* array = make(u"ab");
        ElementArray* other = make(u"xyz");
        allocator.failAfter = failing;
        array->splice(0, 1, other, 0, 3);
        const bool failed = errorKind(array->error) == ErrorKind::outOfMemory;
        allocator.failAfter = -1;
        if (failed) {
            EXPECT_EQ(codes(array), u"ab") << failing;
            EXPECT_EQ(codes(other), u"xyz") << failing;
            EXPECT_EQ(array->lastSplice, -1) << failing;
        } else {
            EXPECT_EQ(codes(array), u"xyzb") << failing;
        }
        ElementArray::destroy(array);
        ElementArray::destroy(other);
    }
}

TEST_F(ElementArrayTest, WrapAsEmbeddedRun)
{
    ElementArray* array = make(u"abcd");
    array->setTracking(1, 7, 0);
    array->wrapAsEmbeddedRun(1, 3);
    ASSERT_EQ(array->count, 3u);
    EXPECT_EQ(array->kind(1), ElementArray::kEmbeddedRun);
    EXPECT_EQ(offsets(array), (std::vector<uint32_t>{0, 1, 3, 4}));
    EXPECT_EQ(array->placement(1), nullptr);
    const ElementArray* child = array->embeddedRun(1);
    ASSERT_TRUE(child);
    EXPECT_EQ(codes(child), u"bc");
    EXPECT_EQ(offsets(child), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(child->hasTracking, 1);
    EXPECT_NE(array->elements[1].extras, child->elements[0].extras);
    EXPECT_EQ(array->trackingLeft(1), 7);

    const int32_t placement[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    array->setPlacement(1, placement);
    EXPECT_EQ(array->placement(1)[7], 8);
    ElementArray::destroy(array);
}

TEST_F(ElementArrayTest, BoundariesCoverLigaturesAndEmbeddedRuns)
{
    ElementArray* array = make(u"abcdefgh");
    for (uint32_t j = 0; j <= 8; ++j)
        array->setBoundary(j, ElementArray::kClusterBoundary, true);
    for (uint32_t j : {0u, 4u, 8u})
        array->setBoundary(j, ElementArray::kWordBoundary, true);
    array->ligate(0, 2, 100); // keeps offset 1 inside the ligature
    array->wrapAsEmbeddedRun(2, 4); // d and e: offset 4 comes from the child
    ASSERT_EQ(array->count, 6u);

    for (uint32_t offset = 0; offset < 8; ++offset)
        EXPECT_EQ(array->nextBoundary(offset, false), int32_t(offset + 1)) << offset;
    for (uint32_t offset = 1; offset <= 8; ++offset)
        EXPECT_EQ(array->previousBoundary(offset, false), int32_t(offset - 1)) << offset;
    EXPECT_EQ(array->boundaryCount, 9u);
    EXPECT_EQ(array->nextBoundary(8, false), -1);
    EXPECT_EQ(array->nextBoundary(20, false), -1);
    EXPECT_EQ(array->previousBoundary(0, false), -1);

    EXPECT_EQ(array->nextBoundary(0, true), 4);
    EXPECT_EQ(array->nextBoundary(4, true), 8);
    EXPECT_EQ(array->previousBoundary(4, true), 0);
    EXPECT_EQ(array->previousBoundary(5, true), 4);
    ElementArray::destroy(array);
}

TEST_F(ElementArrayTest, CollectAndTestAttributes)
{
    ElementArray* array = make(u"abc");
    array->setDigitCase(1, 2);
    array->setSlashedZero(2, true);
    array->setKerning(2, 0);
    array->setLigaturePermissions(2, 0x5);
    array->setEastAsianSelectors(1, 3 | (2 << 5) | (1 << 10));
    const AttributeMasks all = array->collectAttributes(0, 3);
    const AttributeMasks head = array->collectAttributes(0, 1);

    struct Case
    {
        uint32_t attribute, value;
        bool inAll, inHead;
    };
    const Case cases[] = {
        {0, 0, false, false},  {1, 0, true, true},    {1, 3, false, false}, {2, 0, true, true},
        {2, 1, false, false},  {3, 0, true, true},    {3, 2, true, false},  {3, 1, false, false},
        {4, 0, true, true},    {5, 0, true, true},    {5, 1, true, false},  {6, 2, true, false},
        {6, 0, true, false},   {6, 1, false, false},  {7, 1, true, false},  {7, 0, false, false},
        {8, 1, true, false},   {8, 0, true, false},   {9, 1, true, false},  {9, 0, true, false},
        {10, 0, true, false},  {10, 1, false, false}, {11, 3, true, false}, {11, 0, true, true},
        {13, 2, true, false},  {16, 1, true, false},  {16, 0, true, true},  {15, 1, false, false},
        {17, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ElementArray::testAttribute(all, c.attribute, c.value), c.inAll) << c.attribute << ' ' << c.value;
        EXPECT_EQ(ElementArray::testAttribute(head, c.attribute, c.value), c.inHead) << c.attribute << ' ' << c.value;
    }
    ElementArray::destroy(array);
}

} // namespace
} // namespace fonts
