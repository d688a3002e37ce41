#include "render/soft/text/GlyphImage.h"
#include "render/soft/text/OutlineHinter.h"

#include <gtest/gtest.h>

namespace render {
namespace {

// A bar from x 1 to 9 between two heights, counter-clockwise with y up, closed back to its start.
std::vector<OutlineElement> bar(float bottom, float top)
{
    return {{OutlineElement::Move, 1, bottom, 0, 0}, {OutlineElement::Line, 9, bottom, 0, 0},
            {OutlineElement::Line, 9, top, 0, 0}, {OutlineElement::Line, 1, top, 0, 0},
            {OutlineElement::Line, 1, bottom, 0, 0}};
}

void expectHeights(const std::vector<OutlineElement>& elements, float bottom, float top)
{
    const float expected[] = {bottom, bottom, top, top, bottom};
    const float xs[] = {1, 9, 9, 1, 1};
    for (size_t i = 0; i < elements.size(); ++i) {
        EXPECT_NEAR(elements[i].y, expected[i], 1e-5f) << i;
        EXPECT_EQ(elements[i].x, xs[i]) << i;
    }
}

TEST(OutlineHinterTest, StemsMoveOntoPixelBoundariesAndThinOnesWidenWithTheSize)
{
    // A bar 1.8 pixels high at 2.3: its lower edge moves to 2.5, its width kept.
    std::vector<OutlineElement> elements = bar(2.3f, 4.1f);
    ASSERT_TRUE(hintFilledOutline(elements, 20));
    expectHeights(elements, 2.5f, 4.3f);

    // Edges farther apart than a tenth of l form no stem and stay.
    elements = bar(2.3f, 4.1f);
    ASSERT_TRUE(hintFilledOutline(elements, 10));
    expectHeights(elements, 2.3f, 4.1f);

    // A stem 0.3 wide is kept at 0.5 at small sizes and at a whole pixel from l = 30.
    elements = bar(2.3f, 2.6f);
    ASSERT_TRUE(hintFilledOutline(elements, 10));
    expectHeights(elements, 2.5f, 3.0f);
    elements = bar(2.3f, 2.6f);
    ASSERT_TRUE(hintFilledOutline(elements, 30));
    expectHeights(elements, 2.5f, 3.5f);

    std::vector<OutlineElement> none;
    EXPECT_FALSE(hintFilledOutline(none, 20));
    std::vector<OutlineElement> unmoved = {{OutlineElement::Line, 1, 1, 0, 0}};
    EXPECT_FALSE(hintFilledOutline(unmoved, 20));
}

TEST(OutlineHinterTest, NeighbourRowsStepDownOrJoin)
{
    auto rowAt = [](float position) {
        HintRow row;
        row.position = position;
        row.extentMin = 0;
        row.extentMax = 4;
        row.row = int32_t(position);
        row.alternative = position < float(row.row) + 0.5f ? row.row - 1 : row.row;
        return row;
    };
    // The lower stem may step down: it does, and the upper one keeps its row.
    std::vector<HintRow> rows = {rowAt(3.2f), rowAt(2.2f)};
    sortByPosition(rows);
    collectNeighbours(rows);
    ASSERT_EQ(rows[1].neighbourCount, 1);
    resolveRows(rows);
    EXPECT_EQ(rows[0].row, 1);
    EXPECT_EQ(rows[1].row, 3);

    // Neither can go down and the upper stem is off its alternative row: it joins its neighbour.
    rows = {rowAt(2.7f), rowAt(3.2f)};
    sortByPosition(rows);
    collectNeighbours(rows);
    resolveRows(rows);
    EXPECT_EQ(rows[0].row, 2);
    EXPECT_EQ(rows[1].row, 2);
    EXPECT_TRUE(rows[1].merged);

    // Rows that do not overlap by more than 0.2 are no neighbours.
    rows = {rowAt(2.2f), rowAt(3.2f)};
    rows[1].extentMin = 3.9f;
    rows[1].extentMax = 8;
    collectNeighbours(rows);
    EXPECT_EQ(rows[1].neighbourCount, 0);
}

TEST(OutlineHinterTest, StrokesSnapToSampleRowsAndRoundTheirWidth)
{
    struct Case {
        float width;
        float rounded;
        float shift;
    } cases[] = {{2.0f, 2, 0.5f}, {1.6f, 2, 0.5f}, {1.5f, 1, 0}, {0.3f, 1, 0}, {2.6f, 3, 0}};
    for (const Case& c : cases) {
        std::vector<OutlineElement> elements = {{OutlineElement::Move, 1.2f, 3.3f, 0, 0},
                                                {OutlineElement::Line, 7.9f, 3.3f, 0, 0},
                                                {OutlineElement::Line, 7.9f, 9.6f, 0, 0}};
        float width = c.width;
        ASSERT_TRUE(hintStrokedOutline(elements, width, {0, 0, 12, 12}));
        EXPECT_EQ(width, c.rounded) << c.width;
        // The horizontal line at 3.3 takes row 3 and the vertical one at 7.9 column 8; the end at 9.6
        // lies on no horizontal line and is placed between row 3 and the bound 12.
        EXPECT_FLOAT_EQ(elements[0].y, 3 + c.shift) << c.width;
        EXPECT_FLOAT_EQ(elements[1].x, 8 + c.shift) << c.width;
        EXPECT_FLOAT_EQ(elements[2].y, 3 + (9.6f - 3.3f) * (12 - 3) / (12 - 3.3f) + c.shift) << c.width;
    }
}

TEST(OutlineHinterTest, HintedSegmentsAreFlattenedFromTheHintedOutline)
{
    NormalizedOutline outline;
    outline.maxX = outline.maxY = 1;
    for (const OutlineElement& element : bar(2.3f, 4.1f))
        outline.elements.push_back({element.kind, element.x / 10, element.y / 10, 0, 0});
    GlyphRenderParameters parameters;
    parameters.a = parameters.d = 10;
    parameters.hinting = GlyphRenderParameters::hintOutline;
    parameters.hintingParameter = 20;
    GlyphSegments segments;
    ASSERT_TRUE(buildSegments(outline, parameters, segments));
    EXPECT_NEAR(segments.elements[0].y, 2.5f, 1e-5f);
    EXPECT_NEAR(segments.elements[2].y, 4.3f, 1e-5f);

    outline.elements.front().kind = OutlineElement::Line;
    EXPECT_FALSE(buildSegments(outline, parameters, segments));
}

} // namespace
} // namespace render
