#include "render/gpu/GPUFill.h"
#include "render/gpu/GPUFillRegion.h"
#include "render/gpu/GPUMorphPath.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/GPUShapeReader.h"
#include "tests/display/render/ShapeBytes.h"

#include <gtest/gtest.h>

namespace render {
namespace {

using displaytest::ShapeBytes;

// A red square of fill 1 from (40, 40) to (280, 280) and a blue triangle of fill 2, in twips;
// with newStyles the triangle comes in a second style set as its fill 1.
std::vector<uint8_t> squareAndTriangle(bool newStyles)
{
    ShapeBytes b;
    b.u8(newStyles ? 1 : 2).u8(0).rgb(255, 0, 0);
    if (!newStyles)
        b.u8(0).rgb(0, 0, 255);
    b.u8(0).styleBits(2, 0);
    b.moveTo(40, 40).useFills(0, 1, 2).line(240, 0).line(0, 240).line(-240, 0).line(0, -240);
    if (newStyles) {
        b.bits(0, 1).bits(16, 5);
        b.writer.flushBits();
        b.u8(1).u8(0).rgb(0, 0, 255).u8(0).styleBits(2, 0);
    }
    b.moveTo(360, 40).useFills(0, newStyles ? 1 : 2, 2).line(240, 0).line(-240, 400).line(0, -400).end();
    return b.bytes();
}

uint32_t solidColor(const GPUShape& shape, int32_t index)
{
    const GPUFill* fill = shape.fillStyle(index);
    return fill && fill->kind == GPUFill::kSolid ? static_cast<const GPUSolidFill*>(fill)->color : 0;
}

TEST(GPUShapeReaderTest, RecordsBecomeRegionsPerFillAndShapesPerStyleSet)
{
    GPUShapeBuilder builder;
    const auto single = squareAndTriangle(false);
    auto shape = GPUShapeReader::readShape(builder, single.data(), 0, int32_t(single.size()), {});
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->next, nullptr);
    ASSERT_EQ(shape->regions().size(), 2u);
    EXPECT_EQ(shape->regions()[0]->fillIndex, 1);
    EXPECT_EQ(shape->regions()[0]->edges.size(), 4u);
    EXPECT_EQ(shape->regions()[1]->edges.size(), 3u);
    EXPECT_EQ(solidColor(*shape, 1), 0xFFFF0000u);
    EXPECT_EQ(solidColor(*shape, 2), 0xFF0000FFu);

    const auto twoSets = squareAndTriangle(true);
    shape = GPUShapeReader::readShape(builder, twoSets.data(), 0, int32_t(twoSets.size()), {});
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->next, nullptr);
    EXPECT_EQ(shape->next->next, nullptr);
    EXPECT_EQ(solidColor(*shape, 1), 0xFFFF0000u);
    EXPECT_EQ(solidColor(*shape->next, 1), 0xFF0000FFu);
    ASSERT_EQ(shape->next->regions().size(), 1u);
    EXPECT_EQ(shape->next->edges().size(), 3u);
    // The second set starts at its own move, not where the first left the pen.
    EXPECT_EQ(shape->next->edges()[0].x0, 360);
}

// A shape that asks for non-zero winding fills its one-sided fills by winding, as the software
// rasterizer does; edges with a fill on each side pair up whatever the shape asks.
TEST(GPUShapeReaderTest, OneSidedFillsFollowTheShapesNonZeroRule)
{
    GPUShapeBuilder builder;
    GPUShapeReader::Options nonZero;
    nonZero.nonZero = true;
    const auto oneSided = squareAndTriangle(false);
    for (const bool winding : {false, true}) {
        auto shape = GPUShapeReader::readShape(builder, oneSided.data(), 0, int32_t(oneSided.size()),
                                               winding ? nonZero : GPUShapeReader::Options {});
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->regions().size(), 2u);
        for (const auto& region : shape->regions())
            EXPECT_EQ(region->evenOdd, !winding) << region->fillIndex;
    }
    ShapeBytes twoSided;
    twoSided.u8(2).u8(0).rgb(255, 0, 0).u8(0).rgb(0, 0, 255).u8(0).styleBits(2, 0);
    twoSided.moveTo(40, 40).useFills(1, 2, 2).line(240, 0).line(0, 240).line(-240, 0).line(0, -240).end();
    const auto bytes = twoSided.bytes();
    auto shape = GPUShapeReader::readShape(builder, bytes.data(), 0, int32_t(bytes.size()), nonZero);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->regions().size(), 2u);
    for (const auto& region : shape->regions())
        EXPECT_TRUE(region->evenOdd) << region->fillIndex;
}

TEST(GPUShapeReaderTest, MalformedRecordsEndTheShape)
{
    GPUShapeBuilder builder;
    auto bytes = squareAndTriangle(false);
    // A fill index beyond the two styles.
    ShapeBytes bad;
    bad.u8(1).u8(0).rgb(255, 0, 0).u8(0).styleBits(2, 0).moveTo(0, 0).useFills(0, 3, 2).line(100, 100).end();
    const auto badBytes = bad.bytes();
    EXPECT_EQ(GPUShapeReader::readShape(builder, badBytes.data(), 0, int32_t(badBytes.size()), {}), nullptr);
    // An unknown fill type.
    const uint8_t unknownFill[] = {1, 0x77, 0, 0, 0, 0};
    EXPECT_EQ(GPUShapeReader::readShape(builder, unknownFill, 0, int32_t(sizeof unknownFill), {}), nullptr);
    // The builder serves the next shape as usual.
    EXPECT_NE(GPUShapeReader::readShape(builder, bytes.data(), 0, int32_t(bytes.size()), {}), nullptr);
}

// A glyph is one fill by winding, whichever side its records give it;
// a glyph whose records bring new styles is malformed.
TEST(GPUShapeReaderTest, AGlyphIsOneFillByWindingAndNewStylesAreMalformed)
{
    GPUShapeBuilder builder;
    ShapeBytes ring;
    ring.styleBits(1, 0).moveTo(0, 0).useFills(0, 1, 1).line(900, 0).line(0, 900).line(-900, 0).line(0, -900);
    ring.moveTo(300, 300).line(0, 300).line(300, 0).line(0, -300).line(-300, 0).end();
    const auto bytes = ring.bytes();
    auto glyph = GPUShapeReader::readGlyph(builder, bytes.data(), 0, int32_t(bytes.size()), false);
    ASSERT_NE(glyph, nullptr);
    ASSERT_EQ(glyph->regions().size(), 1u);
    EXPECT_EQ(glyph->regions()[0]->fillIndex, 1);
    EXPECT_FALSE(glyph->regions()[0]->evenOdd);
    EXPECT_EQ(glyph->regions()[0]->edges.size(), 8u);
    EXPECT_EQ(glyph->fillStyleCount(), 2);

    ShapeBytes restyled;
    restyled.styleBits(1, 0).moveTo(0, 0).useFills(1, 0, 1).line(100, 0).bits(0, 1).bits(16, 5);
    restyled.writer.flushBits();
    restyled.u8(0).u8(0).styleBits(1, 0).end();
    const auto restyledBytes = restyled.bytes();
    EXPECT_EQ(GPUShapeReader::readGlyph(builder, restyledBytes.data(), 0, int32_t(restyledBytes.size()), false), nullptr);
    // The builder goes on with shapes of many fills.
    const auto shapes = squareAndTriangle(false);
    auto shape = GPUShapeReader::readShape(builder, shapes.data(), 0, int32_t(shapes.size()), {});
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->regions().size(), 2u);
}

// A morph's bitmap fill whose bitmap cannot be found paints opaque blue at every ratio.
TEST(GPUShapeReaderTest, AMorphsMissingBitmapPaintsBlue)
{
    ShapeBytes styles;
    styles.u8(1).u8(0x41).u16(5).identityMatrix().identityMatrix().u8(0);
    ShapeBytes startEdges;
    startEdges.styleBits(1, 0).moveTo(0, 0).useFills(0, 1, 1).line(400, 0).line(0, 400).line(-400, 0).line(0, -400).end();
    ShapeBytes endEdges;
    endEdges.styleBits(0, 0).moveTo(0, 0).line(800, 0).line(0, 800).line(-800, 0).line(0, -800).end();
    std::vector<uint8_t> bytes = styles.bytes();
    const std::vector<uint8_t> first = startEdges.bytes(), last = endEdges.bytes();
    bytes.insert(bytes.end(), first.begin(), first.end());
    const uint32_t offset = uint32_t(bytes.size());
    bytes.insert(bytes.begin(), {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16), uint8_t(offset >> 24)});
    bytes.insert(bytes.end(), last.begin(), last.end());

    GPUShapeBuilder builder;
    GPUMorphPathRecorder recorder(builder);
    std::unique_ptr<GPUMorphPath> morph = GPUShapeReader::readMorphShape(recorder, bytes.data(), 0, int32_t(bytes.size()), {});
    ASSERT_NE(morph, nullptr);
    for (const float ratio : {0.0f, 0.5f, 1.0f}) {
        ASSERT_TRUE(morph->prepare(ratio)) << ratio;
        ASSERT_NE(morph->builtShape(), nullptr);
        EXPECT_EQ(solidColor(*morph->builtShape(), 1), 0xFF0000FFu) << ratio;
    }
}

} // namespace
} // namespace render
