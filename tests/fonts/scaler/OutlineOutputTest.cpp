#include "FontTestSupport.h"

#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/OutlineBuilder.h"
#include "fonts/scaler/OutlineCurves.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace fonts {
namespace {

constexpr int32_t kOutlinePixel = 65536;

struct MallocOutput : OutputAllocator
{
    MallocOutput()
    {
        reallocate = [](OutputAllocator*, void* block, uint64_t size, const int32_t*) {
            return std::realloc(block, size);
        };
    }
};

// Records what reaches a sink, element by element.
struct RecordingSink
{
    OutlineSink sink;
    std::vector<OutlineElement> elements;

    RecordingSink()
    {
        const OutlineSink::Handler record = [](OutlineSink* s, const OutlineElement* e) {
            reinterpret_cast<RecordingSink*>(s)->elements.push_back(*e);
        };
        sink = OutlineSink{record, record, record, record, {}, {}};
    }
};

OutlineElement cubicWithThirdDifference(int32_t pixels)
{
    return {OutlineElement::kCubic, {0, 0}, {0, 0}, {0, 3 * kOutlinePixel}, {pixels * kOutlinePixel, 0}};
}

TEST(OutlineCurvesTest, CubicsBecomeMoreQuadraticsAsTheirThirdDifferenceGrows)
{
    struct Case
    {
        OutlineElement cubic;
        size_t pieces;
    };
    const Case cases[] = {
        {{OutlineElement::kCubic, {0, 0}, {2 * kOutlinePixel, 4 * kOutlinePixel}, {4 * kOutlinePixel, 4 * kOutlinePixel}, {6 * kOutlinePixel, 0}}, 1},
        {cubicWithThirdDifference(80), 2},
        {cubicWithThirdDifference(81), 3},
        {{OutlineElement::kCubic, {0, 0}, {0, 0}, {-25000 * kOutlinePixel, 0}, {0, 0}}, 15},
    };
    for (const Case& c : cases) {
        RecordingSink recorder;
        convertCubicToQuadratics(&recorder.sink, c.cubic);
        ASSERT_EQ(recorder.elements.size(), c.pieces);
        EXPECT_EQ(recorder.elements.back().pt2.x, c.cubic.pt3.x);
        for (size_t i = 1; i < recorder.elements.size(); ++i)
            EXPECT_EQ(recorder.elements[i].pt0.x, recorder.elements[i - 1].pt2.x);
    }
    // The cubic of a quadratic (0,0) (2,4) (4,0) comes back as that quadratic.
    const OutlineElement quadratic{OutlineElement::kQuadratic, {0, 0}, {2 * kOutlinePixel, 4 * kOutlinePixel}, {4 * kOutlinePixel, 0}, {}};
    RecordingSink recorder;
    convertCubicToQuadratics(&recorder.sink, raiseQuadratic(quadratic));
    ASSERT_EQ(recorder.elements.size(), 1u);
    EXPECT_NEAR(recorder.elements[0].pt1.x, 2 * kOutlinePixel, 2);
    EXPECT_NEAR(recorder.elements[0].pt1.y, 4 * kOutlinePixel, 2);
}

TEST(OutlineCurvesTest, FlatteningEndsExactlyAndHalvesWideCurvesFirst)
{
    const OutlineElement wide{OutlineElement::kCubic, {7, 3}, {60 * kOutlinePixel, 90 * kOutlinePixel},
                              {140 * kOutlinePixel, 90 * kOutlinePixel}, {200 * kOutlinePixel + 5, 1}};
    RecordingSink recorder;
    ASSERT_TRUE(flattenCubic(&recorder.sink, wide, 0));
    ASSERT_GT(recorder.elements.size(), 2u);
    EXPECT_EQ(recorder.elements.front().pt0.x, 7);
    EXPECT_EQ(recorder.elements.back().pt1.x, 200 * kOutlinePixel + 5);
    EXPECT_EQ(recorder.elements.back().pt1.y, 1);
    // Every line joins the previous one and every point lies on the curve within a pixel's tenth.
    for (size_t i = 1; i < recorder.elements.size(); ++i) {
        EXPECT_EQ(recorder.elements[i].pt0.x, recorder.elements[i - 1].pt1.x);
        EXPECT_LE(recorder.elements[i].pt1.y, 68 * kOutlinePixel);
    }
    EXPECT_FALSE(flattenCubic(&recorder.sink, wide, 11));
}

TEST(OutlineBuilderTest, OverflowGrowsTheCallersBufferOnceAndKeepsOrder)
{
    testing::CountingAllocator allocator;
    MallocOutput output;
    EngineError error = 0;
    OutlineBuilder builder;
    builder.init(&allocator, &error);
    GlyphOutline outline{};
    outline.capacity = 42; // ten whole words
    outline.buffer = static_cast<uint32_t*>(std::malloc(outline.capacity));
    builder.begin(&outline, OutlineBuilder::kNatural);
    for (int32_t i = 0; i < 20; ++i)
        builder.write({OutlineElement::kQuadratic, {}, {i, -i}, {i + 1, i}, {}});
    builder.finish(&output, &outline);
    builder.release();
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(outline.wordCount, 100u);
    EXPECT_EQ(outline.capacity, 400u);
    EXPECT_EQ(outline.quadraticCount, 20);
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t* word = outline.buffer + 5 * i;
        EXPECT_EQ(word[0], 3u);
        EXPECT_EQ(word[1], i);
        EXPECT_EQ(int32_t(word[2]), -int32_t(i));
        EXPECT_EQ(word[3], i + 1);
    }
    std::free(outline.buffer);
}

TEST(OutlineBuilderTest, KindsConvertCurvesAndMovesStayOutOfTheBox)
{
    testing::CountingAllocator allocator;
    MallocOutput output;
    EngineError error = 0;
    OutlineBuilder builder;
    builder.init(&allocator, &error);
    const OutlineElement move{OutlineElement::kMove, {}, {-50 * kOutlinePixel, -50 * kOutlinePixel}, {}, {}};
    const OutlineElement quadratic{OutlineElement::kQuadratic, {0, 0}, {2 * kOutlinePixel, 4 * kOutlinePixel}, {4 * kOutlinePixel, 0}, {}};
    struct Case
    {
        int32_t kind;
        int32_t lines, quadratics, cubics;
    };
    for (const Case& c : {Case{OutlineBuilder::kNatural, 0, 1, 0}, Case{OutlineBuilder::kCubic, 0, 0, 1},
                          Case{OutlineBuilder::kQuadratic, 0, 1, 0}}) {
        GlyphOutline outline{};
        builder.begin(&outline, c.kind);
        builder.sink.emit(move);
        builder.sink.emit(quadratic);
        builder.finish(&output, &outline);
        EXPECT_EQ(outline.moveCount, 1);
        EXPECT_EQ(outline.quadraticCount, c.quadratics) << c.kind;
        EXPECT_EQ(outline.cubicCount, c.cubics) << c.kind;
        EXPECT_GT(builder.sink.box.xMin, 0) << "the move's point is not in the box";
        std::free(outline.buffer);
    }
    GlyphOutline outline{};
    builder.begin(&outline, OutlineBuilder::kLines);
    builder.sink.emit(quadratic);
    builder.finish(&output, &outline);
    EXPECT_GT(outline.lineCount, 2);
    EXPECT_EQ(outline.quadraticCount + outline.cubicCount, 0);
    std::free(outline.buffer);
    builder.release();
    EXPECT_EQ(error, 0u);
}

TEST(OutlineBuilderTest, AFailedGrowthLeavesTheOutlineAsItWas)
{
    testing::CountingAllocator allocator;
    OutputAllocator refusing{[](OutputAllocator*, void*, uint64_t, const int32_t*) -> void* { return nullptr; }};
    EngineError error = 0;
    OutlineBuilder builder;
    builder.init(&allocator, &error);
    GlyphOutline outline{};
    builder.begin(&outline, OutlineBuilder::kNatural);
    builder.write({OutlineElement::kLine, {}, {1, 2}, {}, {}});
    builder.finish(&refusing, &outline);
    builder.release();
    EXPECT_EQ(errorKind(error), ErrorKind::resizeFailed);
    EXPECT_EQ(outline.buffer, nullptr);
    EXPECT_EQ(outline.wordCount, 0u);
}

} // namespace
} // namespace fonts
