// Morph shapes on the GPU: the recorded path replayed at a ratio, and the interpolating styles.

#include "render/gpu/GPUFill.h"
#include "render/gpu/GPUFillRegion.h"
#include "render/gpu/GPULineStyle.h"
#include "render/gpu/GPUMorphPath.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace render {
namespace {

// A square from (0, 0) to 1000 at the start and to 2000 at the end, filled with style 300 (the
// long form of a selection) and stroked with line style 1.
std::unique_ptr<GPUMorphPath> growingSquare(GPUShapeBuilder& builder)
{
    GPUMorphPathRecorder recorder(builder);
    recorder.begin(300, 1);
    recorder.setFill0(300);
    recorder.setLine(1);
    recorder.moveTo(0, 0, 0, 0);
    recorder.lineTo(1000, 0, 2000, 0);
    recorder.lineTo(1000, 1000, 2000, 2000);
    recorder.curveTo(500, 1500, 0, 1000, 1000, 3000, 0, 2000);
    recorder.lineTo(0, 0, 0, 0);
    std::unique_ptr<GPUMorphPath> path = recorder.take();
    path->setFillStyle(300, std::make_unique<GPUMorphSolidFill>(0xFF000000, 0xFFFFFFFF));
    auto line = std::make_unique<GPUMorphLineStyle>(20, 220);
    line->fill = std::make_unique<GPUMorphSolidFill>(0x00FF0000, 0xFFFF0000);
    path->setLineStyle(1, std::move(line));
    return path;
}

int32_t largestX(const GPUShape& shape)
{
    int32_t x = 0;
    for (const GPUEdge& edge : shape.edges())
        x = std::max({x, edge.x0, edge.x1});
    return x;
}

TEST(GPUMorphPathTest, ReplaysAtTheRatioAndBuildsOncePerRatio)
{
    GPUShapeBuilder builder;
    std::unique_ptr<GPUMorphPath> path = growingSquare(builder);
    ASSERT_TRUE(path->prepare(0.5f));
    const GPUShape* shape = path->builtShape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(largestX(*shape), 1500);
    ASSERT_EQ(shape->regions().size(), 1u);
    EXPECT_EQ(shape->regions()[0]->fillIndex, 300);
    EXPECT_TRUE(shape->clientMemory());
    // The styles followed the ratio and went over to the shape.
    const auto* fill = static_cast<const GPUSolidFill*>(shape->fillStyle(300));
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->color, 0xFF808080u);
    EXPECT_EQ(shape->lineStyle(1)->width, 120);
    EXPECT_EQ(static_cast<const GPUSolidFill*>(shape->lineStyle(1)->fill.get())->color, 0x80FF0000u);
    EXPECT_TRUE(shape->lineStyle(1)->fill->hasAlpha);

    ASSERT_TRUE(path->prepare(0.5f));
    EXPECT_EQ(path->buildCount(), 1);
    EXPECT_EQ(path->builtShape(), shape);
    ASSERT_TRUE(path->prepare(1.0f));
    EXPECT_EQ(path->buildCount(), 2);
    EXPECT_EQ(largestX(*path->builtShape()), 2000);
    EXPECT_EQ(static_cast<const GPUSolidFill*>(path->builtShape()->fillStyle(300))->color, 0xFFFFFFFFu);
    EXPECT_GT(path->memoryUsage(), path->builtShape()->memoryUsage());
}

// Values move by start + ((w (end - start) + 0x8000) >> 16); a gradient computes once per ratio.
TEST(GPUMorphPathTest, StylesInterpolateTheirStates)
{
    GPUMorphGradientFill gradient;
    gradient.gradientType = GPUGradientFill::kRadial;
    gradient.stopCount = 2;
    gradient.startRatios[1] = 100;
    gradient.endRatios[1] = 200;
    gradient.startColors[0] = 0xFF000000;
    gradient.endColors[0] = 0x00FFFFFF;
    gradient.endMatrix[0] = 3 * 65536;
    gradient.setRatio(0.25f);
    EXPECT_EQ(gradient.ratios[1], 125);
    EXPECT_EQ(gradient.colors[0], 0xBF404040u);
    EXPECT_TRUE(gradient.hasAlpha);
    // Radial: 16.16 scale 1.5 over the unit circle of 16384 twips.
    EXPECT_FLOAT_EQ(gradient.matrix[0], 1.5f * 16384);
    const uint32_t hash = gradient.rampHash;
    gradient.setRatio(0.25f);
    EXPECT_EQ(gradient.computeCount, 1);
    gradient.setRatio(0.75f);
    EXPECT_EQ(gradient.computeCount, 2);
    EXPECT_NE(gradient.rampHash, hash);

    GPUMorphBitmapFill bitmap;
    bitmap.endMatrix[4] = 1000;
    bitmap.endMatrix[3] = 0;
    bitmap.setRatio(0.5f);
    EXPECT_FLOAT_EQ(bitmap.matrix[4], 500);
    EXPECT_FLOAT_EQ(bitmap.matrix[3], 0.5f);
}

} // namespace
} // namespace render
